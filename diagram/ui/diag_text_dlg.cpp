// The text item dialog: plain texts with their mark-up, input and output
// fields bound to variables, drop-downs with their strings, and the look of
// one item or of every selected item of a window.
#include "compiler/problem_model.h"
#include "diagram/diagram_draw.h"
#include "diagram/diagram_model.h"
#include "diagram/ui/diagram_dialogs.h"
#include "diagram/ui/diagram_form.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "settings/shell_state.h"
#include "windows/ui/painter_canvas.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kav {

using qt::FromQString;
using qt::ToQString;

namespace {

// The Symbol font's characters of the grid's third page; cells 22 to 24 are
// the dot, bar and hat accents.
const unsigned char kUsefulSymbols[21] = {177, 165, 213, 229, 242, 168, 176, 182, 183, 185, 187,
                                          163, 171, 172, 173, 174, 175, 179, 219, 222, 208};
const char kGreekSmall[] = "abgdezhqiklmnxoprstufcyw";
const char kGreekCapital[] = "ABGDEZHQIKLMNXOPRSTUFCYW";

void SetButtonColour(QPushButton* b, std::uint32_t stored)
{
    const QColor c = ToQColor(RGBFromStoredColor(stored));
    b->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(c.name()));
}

void ReplaceFirstWord(std::string& text, const char* word, const char* code)
{
    const auto at = UpperCase(text).find(word);
    if (at != std::string::npos)
        text.replace(at, std::char_traits<char>::length(word), code);
}

// The grid of symbols: 6 columns of 4 rows, 18 pixels each.
class SymbolGridWidget : public QWidget {
public:
    SymbolGridWidget(TDiagTextDlg& dialog, int& tag) : QWidget(&dialog), dialog_(dialog), tag_(tag)
    {
        setFixedSize(6 * 18 + 1, 4 * 18 + 1);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().button());
        PainterCanvas canvas(painter);
        CanvasFont f;
        f.face = "Symbol";
        f.height = 13;
        for (int cell = 0; cell < 24; ++cell) {
            const QRect r((cell % 6) * 18, (cell / 6) * 18, 18, 18);
            if (cell == hover_)
                painter.fillRect(r, palette().highlight());
            painter.setPen(Qt::gray);
            painter.drawRect(r);
            std::string text;
            if (tag_ == 1)
                text = std::string(1, kGreekSmall[cell]);
            else if (tag_ == 2)
                text = std::string(1, kGreekCapital[cell]);
            else if (cell < 21)
                text = std::string(1, static_cast<char>(kUsefulSymbols[cell]));
            if (!text.empty()) {
                canvas.SetFont(f);
                canvas.SetTextColor(kBlack);
                canvas.TextOut(r.left() + 4, r.top() + 1, text);
            } else {
                CanvasFont plain;
                plain.height = 13;
                canvas.SetFont(plain);
                canvas.TextOut(r.left() + 4, r.top() + 2, "X");
                if (cell == 21)
                    painter.drawEllipse(QPoint(r.left() + 8, r.top() + 2), 1, 1);
                else if (cell == 22)
                    painter.drawLine(r.left() + 4, r.top() + 2, r.left() + 13, r.top() + 2);
                else
                    painter.drawPolyline(QPolygon({QPoint(r.left() + 4, r.top() + 4), QPoint(r.left() + 8, r.top() + 1),
                                                   QPoint(r.left() + 12, r.top() + 4)}));
            }
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        hover_ = Cell(e->pos());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const int cell = Cell(e->pos());
        if (cell >= 0)
            dialog_.InsertSymbol(tag_, cell + 1);
    }

private:
    int Cell(QPoint p) const
    {
        if (!rect().contains(p))
            return -1;
        return std::min(3, p.y() / 18) * 6 + std::min(5, p.x() / 18);
    }
    TDiagTextDlg& dialog_;
    int& tag_;
    int hover_ = -1;
};

} // namespace

// ---------------------------------------------------------------- Strings

TGetDiagramStrings::TGetDiagramStrings(QWidget* parent, const std::string& variableName,
                                       const std::vector<std::string>& strings)
    : QDialog(parent)
{
    setWindowTitle(ToQString(("Enter allowable strings for " + variableName).substr(0, 58)));
    auto* layout = new QVBoxLayout(this);
    theChoices = new QPlainTextEdit;
    theChoices->setLineWrapMode(QPlainTextEdit::NoWrap);
    QString text;
    for (const std::string& s : strings)
        text += ToQString(s) + QLatin1Char('\n');
    theChoices->setPlainText(text);
    layout->addWidget(theChoices);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(360, 260);
}

std::vector<std::string> TGetDiagramStrings::Strings() const
{
    std::vector<std::string> strings;
    for (const QString& line : theChoices->toPlainText().split(QLatin1Char('\n'))) {
        const std::string s = FromQString(line).substr(0, 255);
        if (!s.empty())
            strings.push_back(s);
    }
    return strings;
}

// ---------------------------------------------------------------- TDiagTextDlg

TDiagTextDlg::TDiagTextDlg(TDiagramForm& target, int position, bool multiple)
    : QDialog(&target), target_(target), item_(position), multiple_(multiple)
{
    ModalDialogOpen = true;
    setWindowTitle(QStringLiteral("Add Diagram Text Item"));
    setProperty("helpContext", 525);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    auto* grid = new QGridLayout(this);

    TypeGroup = new QGroupBox;
    auto* type = new QHBoxLayout(TypeGroup);
    TextRB = new QRadioButton(QStringLiteral("Text"));
    InputRB = new QRadioButton(QStringLiteral("Input variable"));
    OutputRB = new QRadioButton(QStringLiteral("Output variable"));
    type->addWidget(TextRB);
    type->addWidget(InputRB);
    type->addWidget(OutputRB);
    grid->addWidget(TypeGroup, 0, 0, 1, 4);

    ShowVarNameB = new QCheckBox(QStringLiteral("Include variable name"));
    ShowUnitsB = new QCheckBox(QStringLiteral("Include units"));
    grid->addWidget(ShowVarNameB, 1, 0, 1, 2);
    grid->addWidget(ShowUnitsB, 1, 2, 1, 2);
    textL = new QLabel(QStringLiteral("Text"));
    TextEdit = new QLineEdit(QStringLiteral("New Text"));
    grid->addWidget(textL, 2, 0);
    grid->addWidget(TextEdit, 2, 1, 1, 3);
    EditButton = new QPushButton(QStringLiteral("Edit"));
    DrawSubsB = new QCheckBox(QStringLiteral("Format display"));
    grid->addWidget(EditButton, 3, 0);
    grid->addWidget(DrawSubsB, 3, 1);
    TabLabel = new QLabel(QStringLiteral("Tab order"));
    TabEdit = new QSpinBox;
    grid->addWidget(TabLabel, 3, 2);
    grid->addWidget(TabEdit, 3, 3);

    VariableList = new QGroupBox(QStringLiteral("Select input variable"));
    auto* vl = new QVBoxLayout(VariableList);
    ListBox1 = new QListWidget;
    HideArrayVarsCB = new QCheckBox(QStringLiteral("Hide array variables"));
    vl->addWidget(ListBox1);
    vl->addWidget(HideArrayVarsCB);
    grid->addWidget(VariableList, 4, 0, 1, 4);

    TextFormatBox = new QGroupBox;
    auto* tf = new QGridLayout(TextFormatBox);
    SubscriptB = new QPushButton(QStringLiteral("subscript"));
    SuperscriptB = new QPushButton(QStringLiteral("superscript"));
    Symbol1B = new QPushButton(QStringLiteral("lowercase Greek letters"));
    Symbol2B = new QPushButton(QStringLiteral("uppercase Greek letters"));
    Symbol3B = new QPushButton(QString::fromUtf8("\u221e \u2202 \u2194"));
    Symbol3B->setToolTip(QStringLiteral("useful symbols"));
    tf->addWidget(SubscriptB, 0, 0);
    tf->addWidget(SuperscriptB, 0, 1);
    tf->addWidget(Symbol1B, 1, 0);
    tf->addWidget(Symbol2B, 1, 1);
    tf->addWidget(Symbol3B, 2, 0);
    SymbolGrid = new SymbolGridWidget(*this, symbolTag_);
    SymbolGrid->hide();
    tf->addWidget(SymbolGrid, 0, 2, 3, 1);
    grid->addWidget(TextFormatBox, 5, 0, 1, 4);

    auto* look = new QGroupBox;
    auto* lg = new QGridLayout(look);
    SFontBox = new QComboBox;
    for (const char* face : {"Default", "Arial", "Times New Roman", "Courier New", "Symbol", "Century SchoolBk",
                             "Bookman Old Style", "MS Sans Serif"})
        SFontBox->addItem(QString::fromLatin1(face));
    SizeV = new QLineEdit(QStringLiteral("10"));
    SizeV->setMaximumWidth(40);
    TextColorBox = new QPushButton;
    FillColorBox = new QPushButton;
    TextColorBox->setFixedSize(24, 18);
    FillColorBox->setFixedSize(24, 18);
    OpaqueBox = new QCheckBox(QStringLiteral("Background"));
    FrameBox = new QCheckBox(QStringLiteral("Frame text"));
    BoldBox = new QCheckBox(QStringLiteral("Bold"));
    ItalicBox = new QCheckBox(QStringLiteral("Italic"));
    UnderlineBox = new QCheckBox(QStringLiteral("Underline"));
    HorizontalB = new QRadioButton(QStringLiteral("Horizontal"));
    VerticalB = new QRadioButton(QStringLiteral("Vertical"));
    lg->addWidget(SFontBox, 0, 0, 1, 2);
    lg->addWidget(SizeV, 0, 2);
    lg->addWidget(new QLabel(QStringLiteral("Text color")), 1, 0);
    lg->addWidget(TextColorBox, 1, 1);
    lg->addWidget(OpaqueBox, 2, 0);
    lg->addWidget(FillColorBox, 2, 1);
    lg->addWidget(FrameBox, 3, 0);
    lg->addWidget(BoldBox, 0, 3);
    lg->addWidget(ItalicBox, 1, 3);
    lg->addWidget(UnderlineBox, 2, 3);
    lg->addWidget(HorizontalB, 3, 2);
    lg->addWidget(VerticalB, 3, 3);
    grid->addWidget(look, 6, 0, 1, 4);

    PositionBox = new QGroupBox;
    auto* pg = new QHBoxLayout(PositionBox);
    LeftEdit = new QSpinBox;
    TopEdit = new QSpinBox;
    pg->addWidget(new QLabel(QStringLiteral("Left")));
    pg->addWidget(LeftEdit);
    pg->addWidget(new QLabel(QStringLiteral("Top")));
    pg->addWidget(TopEdit);
    grid->addWidget(PositionBox, 7, 0, 1, 4);

    auto* row = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    DeleteBtn = new QPushButton(QStringLiteral("Delete"));
    Apply = new QPushButton(QStringLiteral("Apply"));
    row->addWidget(OKBtn);
    row->addWidget(CancelBtn);
    row->addWidget(DeleteBtn);
    row->addWidget(Apply);
    grid->addLayout(row, 8, 0, 1, 4);
    OKBtn->setDefault(true);

    connect(TextRB, &QRadioButton::clicked, this, [this] { TypeClick(dtLabel); });
    connect(InputRB, &QRadioButton::clicked, this, [this] { TypeClick(dtInput); });
    connect(OutputRB, &QRadioButton::clicked, this, [this] { TypeClick(dtOutput); });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] {
        blank_ = false;
        SetStringList();
    });
    connect(TextEdit, &QLineEdit::textEdited, this, [this] { blank_ = false; });
    connect(HideArrayVarsCB, &QCheckBox::toggled, this, [this] { FillList(); });
    connect(ShowUnitsB, &QCheckBox::clicked, this, [this] { SetStringList(); });
    connect(EditButton, &QPushButton::clicked, this, &TDiagTextDlg::EditStrings);
    connect(SizeV, &QLineEdit::editingFinished, this, [this] { TakeSize(); });
    connect(TextColorBox, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(ToQColor(RGBFromStoredColor(textColour_)), this);
        if (c.isValid()) {
            textColour_ = StoredColorFromRGB((static_cast<std::uint32_t>(c.red()) << 16) | (c.green() << 8) | c.blue());
            SetButtonColour(TextColorBox, textColour_);
        }
    });
    connect(FillColorBox, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(ToQColor(RGBFromStoredColor(fillColour_)), this);
        if (c.isValid()) {
            fillColour_ = StoredColorFromRGB((static_cast<std::uint32_t>(c.red()) << 16) | (c.green() << 8) | c.blue());
            SetButtonColour(FillColorBox, fillColour_);
            OpaqueBox->setChecked(true);
        }
    });
    connect(SubscriptB, &QPushButton::clicked, this, [this] {
        if (TextEdit->hasSelectedText())
            TextEdit->insert(QStringLiteral("\\d") + TextEdit->selectedText() + QStringLiteral("\\"));
    });
    connect(SuperscriptB, &QPushButton::clicked, this, [this] {
        if (TextEdit->hasSelectedText())
            TextEdit->insert(QStringLiteral("\\u") + TextEdit->selectedText() + QStringLiteral("\\"));
    });
    const std::pair<QPushButton*, int> symbols[] = {{Symbol1B, 1}, {Symbol2B, 2}, {Symbol3B, 3}};
    for (const auto& [button, tag] : symbols)
        connect(button, &QPushButton::clicked, this, [this, tag = tag] {
            symbolTag_ = tag;
            SymbolGrid->show();
            SymbolGrid->update();
        });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (OKBtnClick()) {
            accepted_ = true;
            accept();
        }
    });
    connect(Apply, &QPushButton::clicked, this, &TDiagTextDlg::ApplyClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TDiagTextDlg::DeleteBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TDiagTextDlg::CancelBtnClick);
    FormActivate();
}

TDiagTextDlg::~TDiagTextDlg()
{
    FormDestroy();
    ModalDialogOpen = false;
}

TDiagramTextRec& TDiagTextDlg::Rec()
{
    return DiagramTextItems[static_cast<std::size_t>(item_)];
}

void TDiagTextDlg::FormActivate()
{
    copy_ = DiagramTextItems;
    HideArrayVarsCB->setChecked(false);
    const int selected = SelectedTextCount(target_.WindowIndex);
    if (!multiple_ || selected < 2) {
        multiple_ = false;
        blank_ = false;
        PositionBox->show();
        setProperty("helpContext", 40);
        FillList();
        if (item_ >= 0 && item_ < static_cast<int>(DiagramTextItems.size())) {
            setWindowTitle(QStringLiteral("Modify Diagram Text Item"));
            Apply->hide();
            DeleteBtn->show();
        } else {
            newItem_ = true;
            item_ = NewDiagramText("new text", dtLabel, target_.WindowIndex);
            DeleteBtn->hide();
            Apply->show();
        }
        const bool variables = MainModule && !MainModule->firstUseList.empty();
        if (!variables && ListBox1->count() == 0) {
            Rec().SetKind(dtLabel);
            InputRB->setEnabled(false);
            OutputRB->setEnabled(false);
        }
        firstKind_ = Rec().Kind();
        LoadItem();
        SetStringList();
        before_ = Rec();
        return;
    }
    TypeGroup->hide();
    PositionBox->hide();
    Apply->hide();
    textL->hide();
    setWindowTitle(QStringLiteral("Change Selected Diagram Text Items"));
    if (target_.FirstSelectedItem >= 0 && target_.FirstSelectedItem < static_cast<int>(DiagramTextItems.size()))
        item_ = target_.FirstSelectedItem;
    if (item_ < 0)
        for (std::size_t k = 0; k < DiagramTextItems.size(); ++k)
            if (DiagramTextItems[k].WindowIndex() == target_.WindowIndex && DiagramTextItems[k].Selected())
                item_ = static_cast<int>(k);
    LoadItem();
    before_ = Rec();
    for (QWidget* w : std::initializer_list<QWidget*>{TextFormatBox, VariableList, ShowVarNameB, ShowUnitsB, TextEdit,
                                                      DeleteBtn, Apply, EditButton, DrawSubsB, TabLabel, TabEdit})
        w->hide();
    HorizontalB->setEnabled(false);
    VerticalB->setEnabled(false);
}

void TDiagTextDlg::LoadItem()
{
    const TDiagramTextRec& r = Rec();
    LeftEdit->setRange(-1000, target_.Page->width() + 2000);
    TopEdit->setRange(-1000, target_.Page->height() + 2000);
    LeftEdit->setValue(r.Bounds().left);
    TopEdit->setValue(r.Bounds().top);
    textColour_ = r.TextColour();
    fillColour_ = r.FillColour();
    SetButtonColour(TextColorBox, textColour_);
    SetButtonColour(FillColorBox, fillColour_);
    SizeV->setText(QString::number(r.FontSize()));
    SFontBox->setCurrentIndex(std::clamp<int>(r.FontNumber(), 0, 7));
    bool b = false, i = false, u = false;
    UnpackStyleCode(r.StyleCode(), b, i, u);
    BoldBox->setChecked(b);
    ItalicBox->setChecked(i);
    UnderlineBox->setChecked(u);
    OpaqueBox->setChecked(r.Opaque());
    FrameBox->setChecked(r.Framed());
    strings_ = r.dropDownItems;
    if (r.Kind() == dtLabel) {
        TextRB->setChecked(true);
        TextEdit->setText(ToQString(r.Text()));
        (r.Orientation() == 1 ? VerticalB : HorizontalB)->setChecked(true);
        TextEdit->setFocus();
        ShowVarNameB->setChecked(true);
        ShowUnitsB->setChecked(true);
        TypeClick(dtLabel);
        return;
    }
    (r.Kind() == dtInput ? InputRB : OutputRB)->setChecked(true);
    const int variable = r.VariableNumber();
    TypeClick(r.Kind());
    for (int k = 0; k < ListBox1->count(); ++k)
        if (ListBox1->item(k)->data(Qt::UserRole).toInt() == variable)
            ListBox1->setCurrentRow(k);
    ShowVarNameB->setChecked(r.ShowName());
    ShowUnitsB->setChecked(r.ShowUnits());
    DrawSubsB->setChecked(r.FormattedChoices() > 0);
    if (r.Kind() == dtInput) {
        TabEdit->setRange(1, std::max(1, InputCount(target_.WindowIndex)));
        tabShown_ = InputTabPosition(item_);
        TabEdit->setValue(tabShown_);
    }
}

void TDiagTextDlg::FillList()
{
    const QSignalBlocker block(ListBox1);
    const int current = SelectedVariable();
    ListBox1->clear();
    std::vector<int> listed;
    auto add = [&](int n) {
        if (!MainModule || n < 1 || n > MainModule->variableCount ||
            std::find(listed.begin(), listed.end(), n) != listed.end())
            return;
        const TVariableRec* v = MainModule->Variable(n);
        if (!v || v->name.empty() || v->name[0] == '@')
            return;
        if (HideArrayVarsCB->isChecked() && v->name.back() == ']')
            return;
        auto* entry = new QListWidgetItem(ToQString(v->name));
        entry->setData(Qt::UserRole, n);
        ListBox1->addItem(entry);
        listed.push_back(n);
    };
    if (MainModule)
        for (std::int16_t n : MainModule->firstUseList)
            add(n);
    // The variables the diagram's fields name stay choosable (they leave the
    // list of unknowns while they are inputs).
    for (const TDiagramTextRec& t : DiagramTextItems)
        if (t.Kind() == dtInput || t.Kind() == dtOutput)
            add(t.VariableNumber());
    if (ListBox1->count() == 0 && HideArrayVarsCB->isChecked()) {
        const QSignalBlocker again(HideArrayVarsCB);
        HideArrayVarsCB->setChecked(false);
        HideArrayVarsCB->setEnabled(false);
        FillList();
        return;
    }
    for (int k = 0; k < ListBox1->count(); ++k)
        if (ListBox1->item(k)->data(Qt::UserRole).toInt() == current)
            ListBox1->setCurrentRow(k);
}

int TDiagTextDlg::SelectedVariable() const
{
    const QListWidgetItem* entry = ListBox1->currentItem();
    return entry ? entry->data(Qt::UserRole).toInt() : 0;
}

bool TDiagTextDlg::ChooseVariable(const std::string& name)
{
    for (int k = 0; k < ListBox1->count(); ++k)
        if (UpperCase(FromQString(ListBox1->item(k)->text())) == UpperCase(name)) {
            ListBox1->setCurrentRow(k);
            return true;
        }
    return false;
}

void TDiagTextDlg::SetStrings(const std::vector<std::string>& strings)
{
    strings_ = strings;
    stringsSet_ = true;
}

void TDiagTextDlg::TypeClick(int kind)
{
    blank_ = false;
    if (item_ >= 0)
        Rec().SetKind(kind);
    if (kind == dtLabel) {
        VariableList->hide();
        TextFormatBox->show();
        textL->show();
        TextEdit->show();
        TextEdit->setFocus();
        ShowVarNameB->hide();
        ShowUnitsB->hide();
        HorizontalB->setEnabled(true);
        VerticalB->setEnabled(true);
        TabLabel->hide();
        TabEdit->hide();
    } else {
        TextFormatBox->hide();
        textL->hide();
        TextEdit->hide();
        VariableList->setTitle(kind == dtInput ? QStringLiteral("Select input variable")
                                               : QStringLiteral("Select output variable"));
        VariableList->show();
        ShowVarNameB->show();
        ShowUnitsB->show();
        HorizontalB->setChecked(true);
        HorizontalB->setEnabled(false);
        VerticalB->setEnabled(false);
        if (ListBox1->count() == 0)
            FillList();
        if (!ListBox1->currentItem() && ListBox1->count() > 0)
            ListBox1->setCurrentRow(0);
        TabLabel->setVisible(kind == dtInput);
        TabEdit->setVisible(kind == dtInput);
        if (kind == dtInput)
            TabEdit->setRange(1, std::max(1, InputCount(target_.WindowIndex)));
    }
    SetStringList();
}

void TDiagTextDlg::SetStringList()
{
    if (multiple_)
        return;
    const int n = SelectedVariable();
    const TVariableRec* v = MainModule && n >= 1 && n <= MainModule->variableCount ? MainModule->Variable(n) : nullptr;
    const bool text = TextRB->isChecked();
    const bool input = InputRB->isChecked();
    const bool isString = v && v->stringVariable;
    if (text) {
        EditButton->hide();
        ShowUnitsB->hide();
    } else if (input) {
        ShowUnitsB->show();
        ShowUnitsB->setText(isString ? QStringLiteral("Use string list") : QStringLiteral("Include units"));
        EditButton->setVisible(isString && ShowUnitsB->isChecked());
    } else {
        EditButton->hide();
        ShowUnitsB->setVisible(!isString);
        ShowUnitsB->setText(QStringLiteral("Include units"));
    }
    DrawSubsB->setVisible(EditButton->isVisible());
}

void TDiagTextDlg::EditStrings()
{
    const int n = SelectedVariable();
    const TVariableRec* v = MainModule && n >= 1 && n <= MainModule->variableCount ? MainModule->Variable(n) : nullptr;
    TGetDiagramStrings dialog(this, v ? v->name : std::string(), strings_);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    strings_ = dialog.Strings();
    stringsSet_ = true;
}

void TDiagTextDlg::InsertSymbol(int tag, int cell)
{
    QString insert;
    if (tag == 3 && cell == 7) {
        insert = QString(QChar(0xB0));
    } else if (tag == 3 && cell >= 22) {
        insert = cell == 22 ? QStringLiteral("\\.") : cell == 23 ? QStringLiteral("\\_") : QStringLiteral("\\^");
    } else {
        char c = 0;
        if (tag == 1)
            c = kGreekSmall[cell - 1];
        else if (tag == 2)
            c = kGreekCapital[cell - 1];
        else if (cell <= 21)
            c = static_cast<char>(kUsefulSymbols[cell - 1]);
        insert = QStringLiteral("\\s") + ToQString(std::string(1, c)) + QStringLiteral("\\");
    }
    TextEdit->insert(insert);
    SymbolGrid->hide();
    blank_ = false;
}

bool TDiagTextDlg::TakeSize()
{
    bool ok = false;
    const int size = SizeV->text().trimmed().toInt(&ok);
    if (!ok || size < 6 || size > 99) {
        SoundBeep();
        SizeV->setFocus();
        SizeV->selectAll();
        return false;
    }
    if (item_ >= 0 && Rec().FontSize() != size && !multiple_) {
        Rec().SetFontSize(static_cast<std::int16_t>(size));
        TSmallRect b = Rec().Bounds();
        b.right = b.bottom = TDiagramTextRec::kNotMeasured;
        Rec().SetBounds(b);
    }
    return true;
}

bool TDiagTextDlg::OKBtnClick()
{
    if (!TakeSize())
        return false;
    const int size = SizeV->text().trimmed().toInt();
    const std::int16_t style = PackStyleCode(BoldBox->isChecked(), ItalicBox->isChecked(), UnderlineBox->isChecked());
    const int font = std::max(0, SFontBox->currentIndex());
    auto unmeasure = [](TDiagramTextRec& t) {
        TSmallRect b = t.Bounds();
        b.right = b.bottom = TDiagramTextRec::kNotMeasured;
        t.SetBounds(b);
    };
    if (multiple_) {
        for (TDiagramTextRec& t : DiagramTextItems) {
            if (t.WindowIndex() != target_.WindowIndex || !t.Selected())
                continue;
            if (font != before_.FontNumber())
                t.SetFontNumber(static_cast<std::int16_t>(font));
            if (size != before_.FontSize())
                t.SetFontSize(static_cast<std::int16_t>(size));
            if (textColour_ != before_.TextColour())
                t.SetTextColour(textColour_);
            if (fillColour_ != before_.FillColour() && OpaqueBox->isChecked()) {
                t.SetFillColour(fillColour_);
                t.SetOpaque(true);
            }
            if (style != before_.StyleCode())
                t.SetStyleCode(style);
            if (OpaqueBox->isChecked() != before_.Opaque())
                t.SetOpaque(OpaqueBox->isChecked());
            if (FrameBox->isChecked() != before_.Framed())
                t.SetFramed(FrameBox->isChecked());
            unmeasure(t);
        }
        MarkDocumentChanged();
        return true;
    }
    if (blank_ && item_ >= 0) {
        DiagramTextItems.erase(DiagramTextItems.begin() + item_);
        item_ = -1;
        return true;
    }
    TDiagramTextRec& r = Rec();
    r.SetHidden(false);
    r.SetTextColour(textColour_);
    r.SetFillColour(OpaqueBox->isChecked() ? fillColour_ : StoredColorFromRGB(kWhite));
    r.SetOpaque(OpaqueBox->isChecked());
    r.SetFramed(FrameBox->isChecked());
    r.SetFontNumber(static_cast<std::int16_t>(font));
    r.SetFontSize(static_cast<std::int16_t>(size));
    r.SetStyleCode(style);
    if (PositionBox->isVisible() || PositionBox->isVisibleTo(this)) {
        TSmallRect b = r.Bounds();
        if (b.left != LeftEdit->value() || b.top != TopEdit->value()) {
            b = {static_cast<std::int16_t>(LeftEdit->value()), static_cast<std::int16_t>(TopEdit->value()),
                 TDiagramTextRec::kNotMeasured, TDiagramTextRec::kNotMeasured};
            r.SetBounds(b);
        }
    }
    unmeasure(r);
    const int kind = TextRB->isChecked() ? dtLabel : InputRB->isChecked() ? dtInput : dtOutput;
    r.SetKind(kind);
    if (kind == dtLabel) {
        std::string text = FromQString(TextEdit->text()).substr(0, 255);
        ReplaceFirstWord(text, "_DOT", "\\.");
        ReplaceFirstWord(text, "_STAR", "*");
        ReplaceFirstWord(text, "_BAR", "\\_");
        ReplaceFirstWord(text, "_HAT", "\\^");
        r.SetText(text);
        r.SetOrientation(VerticalB->isChecked() ? 1 : 0);
        r.SetVariableNumber(0);
        r.SetHasDropDown(false);
        r.dropDownItems.clear();
        r.SetFormattedChoices(0);
    } else {
        const int n = SelectedVariable();
        if (n == 0) {
            ShowMessageBox("Please select a variable from the list.", 4, false);
            return false;
        }
        if (!MainModule || n < 1 || n > MainModule->variableCount) {
            SoundBeep();
            return false;
        }
        TVariableRec* v = MainModule->Variable(n);
        r.SetOrientation(0);
        r.SetVariableNumber(static_cast<std::int16_t>(n));
        r.SetShowName(ShowVarNameB->isChecked());
        r.SetShowUnits(ShowUnitsB->isChecked());
        if (v->stringVariable && (v->value < 0 || v->value > StringValueCount() || IsNotSet(v->value))) {
            v->value = 1;
            r.SetValue(1);
        }
        const bool dropDown = kind == dtInput && v->stringVariable && ShowUnitsB->isChecked();
        if (dropDown) {
            r.SetFormattedChoices(DrawSubsB->isChecked() ? 1 : 0);
            if (!r.HasDropDown() && strings_.empty() && !stringsSet_)
                EditStrings();
            r.SetHasDropDown(true);
            r.dropDownItems = strings_;
            int choice = r.DropDownChoice();
            if (choice < 0 || choice >= static_cast<int>(strings_.size()))
                choice = 0;
            r.SetDropDownChoice(static_cast<std::int16_t>(choice));
            if (!strings_.empty()) {
                const std::string& chosen = strings_[static_cast<std::size_t>(choice)];
                const std::int32_t index = StoreStringValue(chosen);
                v->value = index;
                r.SetValue(index);
                r.SetText(chosen);
            }
        } else {
            r.SetHasDropDown(false);
            r.dropDownItems.clear();
            r.SetFormattedChoices(0);
            const real shown = IsNotSet(v->value) ? real(v->guess) : v->value;
            r.SetText(DiagramValueText(*v, shown));
            if (!v->stringVariable)
                r.SetValue(shown);
        }
        if (kind == dtInput && TabEdit->value() != tabShown_ && tabShown_ > 0)
            item_ = SetInputTabPosition(item_, TabEdit->value());
    }
    ShowEmptyDiagramHint = false;
    MarkDocumentChanged();
    return true;
}

void TDiagTextDlg::ApplyClick()
{
    if (!OKBtnClick())
        return;
    accepted_ = true;
    item_ = NewDiagramText("new text", firstKind_, target_.WindowIndex);
    TextEdit->setText(QStringLiteral("new text"));
    blank_ = true;
    target_.Page->update();
}

void TDiagTextDlg::DeleteBtnClick()
{
    if (item_ >= 0 && item_ < static_cast<int>(DiagramTextItems.size()))
        DiagramTextItems.erase(DiagramTextItems.begin() + item_);
    item_ = -1;
    accepted_ = true;
    MarkDocumentChanged();
    accept();
}

void TDiagTextDlg::CancelBtnClick()
{
    // Everything done through the dialog, Apply included, is undone.
    DiagramTextItems = copy_;
    item_ = -1;
    accepted_ = false;
    reject();
}

void TDiagTextDlg::FormDestroy()
{
    if (!accepted_ && result() != QDialog::Accepted)
        DiagramTextItems = copy_;
    for (TDiagramTextRec& t : DiagramTextItems) {
        if (t.WindowIndex() != target_.WindowIndex)
            continue;
        t.SetHidden(false);
        TSmallRect b = t.Bounds();
        if (b.left < 0 || b.top < 0) {
            const int dx = b.left < 0 ? 5 - b.left : 0, dy = b.top < 0 ? 5 - b.top : 0;
            b.left = static_cast<std::int16_t>(b.left + dx);
            b.top = static_cast<std::int16_t>(b.top + dy);
            if (b.right != TDiagramTextRec::kNotMeasured)
                b.right = static_cast<std::int16_t>(b.right + dx);
            if (b.bottom != TDiagramTextRec::kNotMeasured)
                b.bottom = static_cast<std::int16_t>(b.bottom + dy);
            t.SetBounds(b);
        }
    }
    UnselectAllItems(target_.WindowIndex);
}

bool RunDiagramTextDialog(TDiagramForm& form, int position, bool multiple)
{
    TDiagTextDlg dialog(form, position, multiple);
    dialog.exec();
    return dialog.Accepted();
}

} // namespace kav
