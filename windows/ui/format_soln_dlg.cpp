/*
 * Edits the display format of one variable and hands the result to ApplyFormatSelection, which
 * also gets the undo list. FormActivate loads the variable into choice and keeps a copy of it in
 * snapshot_. Presses on the panels open popup menus whose items change choice at once through the
 * Set methods, while colours and units stay in their controls until Apply collects them. Update
 * writes the captions and ShowExample then settles which controls are enabled, so they run in that
 * order. The format reaches the variables only through OK; Cancel just rejects.
 */
#include "windows/ui/format_soln_dlg.h"

#include "platform/qt/qt_text.h"
#include "settings/shell_state.h"
#include "windows/ui/painter_canvas.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace kav {

namespace {

// The index is the highlight code held in choice and in the tags of the menu items, so the order
// must not change. The same holds for the complex forms below.
const char* const kHighlightCaptions[5] = {"Hidden", "Normal", "Underline", "Bold", "Box"};
const char* const kComplexCaptions[3] = {"Rectangular", "Polar (deg)", "Polar (rad)"};

// The colour fills 24 by 8 pixels from (2, 2) of a white 28 by 12 picture, which leaves a white
// rim of 2 pixels on each side.
QIcon Swatch(RGBColor color)
{
    QPixmap pixmap(28, 12);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.fillRect(QRect(2, 2, 24, 8), ToQColor(color));
    return QIcon(pixmap);
}

// Entries go in by ascending code, so the index of an entry is its colour code; Apply relies on
// this when it stores currentIndex.
QComboBox* ColorBox(QWidget* parent, RGBColor (*colorOf)(int))
{
    auto* box = new QComboBox(parent);
    box->setIconSize(QSize(28, 12));
    for (int k = 0; k <= 9; ++k)
        box->addItem(Swatch(colorOf(k)), QString::number(k));
    return box;
}

// Changes the text colour only, not whether the widget is enabled. setColor without a colour group
// covers the disabled state too, so callers set both.
void SetGrey(QWidget* w, bool grey)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, grey ? Qt::gray : Qt::black);
    w->setPalette(palette);
}

} // namespace

TClickPanel::TClickPanel(QWidget* parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setMinimumWidth(90);
    setAlignment(Qt::AlignCenter);
}

// Any mouse button counts. The event is accepted even when nothing is emitted, so it does not
// travel on to the parent.
void TClickPanel::mousePressEvent(QMouseEvent* event)
{
    if (isEnabled())
        emit pressed();
    event->accept();
}

// The undo list is kept by reference and must outlive the dialog. FormActivate comes last because
// it needs every widget, and it also runs only here, so a dialog object serves one variable.
TFormatSolnDlg::TFormatSolnDlg(std::int32_t variable, std::vector<FormatUndoEntry>& undoList, QWidget* parent)
    : QDialog(parent), variable_(variable), undoList_(undoList)
{
    setWindowTitle(QStringLiteral("Format Selected Variables"));
    setProperty("helpContext", 170);
    GroupBox1 = new QGroupBox(this);
    auto* grid = new QGridLayout(GroupBox1);
    FormatL = new QLabel(QStringLiteral("Format:"), GroupBox1);
    Stylebox = new TClickPanel(GroupBox1);
    DigitBox = new TClickPanel(GroupBox1);
    ComplexStyleBox = new TClickPanel(GroupBox1);
    HiliteL = new QLabel(QStringLiteral("Hilite:"), GroupBox1);
    HiliteBox = new TClickPanel(GroupBox1);
    FColorBox = ColorBox(GroupBox1, ForegroundCodeColor);
    BColorBox = ColorBox(GroupBox1, BackgroundCodeColor);
    Unitstr = new QLineEdit(GroupBox1);
    // This counts the characters typed; Apply cuts once more, because the converted string may be
    // longer.
    Unitstr->setMaxLength(kMaxNameLength);
    grid->addWidget(FormatL, 0, 0);
    grid->addWidget(Stylebox, 0, 1);
    grid->addWidget(DigitBox, 0, 2);
    grid->addWidget(ComplexStyleBox, 0, 3);
    grid->addWidget(HiliteL, 1, 0);
    grid->addWidget(HiliteBox, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("FG:"), GroupBox1), 1, 2);
    grid->addWidget(FColorBox, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("BG:"), GroupBox1), 2, 2);
    grid->addWidget(BColorBox, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Units:"), GroupBox1), 2, 0);
    grid->addWidget(Unitstr, 2, 1);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);

    StylePopUp = new QMenu(this);
    // The tag is the value the item stands for, and OpenPopup compares it with choice to place the
    // check mark. It must match the value passed to the Set method.
    auto item = [](QMenu* menu, const char* caption, int tag) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setCheckable(true);
        a->setData(tag);
        return a;
    };
    connect(item(StylePopUp, "Auto format", nfAutomatic), &QAction::triggered, this, [this] { SetKind(nfAutomatic); });
    connect(item(StylePopUp, "&Fixed decimal", nfFixed), &QAction::triggered, this, [this] { SetKind(nfFixed); });
    connect(item(StylePopUp, "&Exponential", nfExponential), &QAction::triggered, this,
            [this] { SetKind(nfExponential); });
    DigitPopUp = new QMenu(this);
    for (int d = 0; d <= 9; ++d)
        connect(item(DigitPopUp, std::to_string(d).c_str(), d), &QAction::triggered, this, [this, d] { SetDigits(d); });
    ComplexStylePopUp = new QMenu(this);
    connect(item(ComplexStylePopUp, "Rectangular", 0), &QAction::triggered, this, [this] { SetComplexForm(0); });
    connect(item(ComplexStylePopUp, "Polar (degrees)", 1), &QAction::triggered, this, [this] { SetComplexForm(1); });
    connect(item(ComplexStylePopUp, "Polar (radians)", 2), &QAction::triggered, this, [this] { SetComplexForm(2); });
    HilitePopup = new QMenu(this);
    connect(item(HilitePopup, "Normal", 1), &QAction::triggered, this, [this] { SetHighlight(1); });
    connect(item(HilitePopup, "Underline", 2), &QAction::triggered, this, [this] { SetHighlight(2); });
    connect(item(HilitePopup, "Bold", 3), &QAction::triggered, this, [this] { SetHighlight(3); });
    connect(item(HilitePopup, "Box", 4), &QAction::triggered, this, [this] { SetHighlight(4); });
    HilitePopup->addSeparator();
    connect(item(HilitePopup, "Hidden", 0), &QAction::triggered, this, [this] { SetHighlight(0); });

    connect(Stylebox, &TClickPanel::pressed, this, [this] { OpenPopup(StylePopUp, Stylebox); });
    connect(DigitBox, &TClickPanel::pressed, this, [this] { OpenPopup(DigitPopUp, DigitBox); });
    connect(ComplexStyleBox, &TClickPanel::pressed, this, [this] { OpenPopup(ComplexStylePopUp, ComplexStyleBox); });
    connect(HiliteBox, &TClickPanel::pressed, this, [this] { OpenPopup(HilitePopup, HiliteBox); });
    // Already connected when FormActivate fills in the units, so ShowExample may run there before
    // complexMode is known; the call at the end of FormActivate settles the controls.
    connect(Unitstr, &QLineEdit::textChanged, this, [this] { ShowExample(); });
    connect(OKBtn, &QPushButton::clicked, this, &TFormatSolnDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    FormActivate();
}

void TFormatSolnDlg::FormActivate()
{
    TVariableRec* v = CurrentModule ? CurrentModule->Variable(variable_) : nullptr;
    // Without a module or variable the controls keep their initial state and choice its defaults.
    if (!v)
        return;
    choice.format = v->Format();
    // The sign is dropped in the variable itself, before unpacking and before the snapshot, so
    // snapshot_ holds the positive code as well.
    v->displayStyle = static_cast<std::int16_t>(std::abs(v->displayStyle));
    UnpackDisplayStyleCode(v->displayStyle, choice.complexForm, choice.foreground, choice.background,
                           choice.highlight);
    // The boxes have ten entries, so a code of 12 would show as 9. Apply reads the box, not the
    // unpacked code, and would then store 9.
    FColorBox->setCurrentIndex(std::clamp(choice.foreground, 0, 9));
    BColorBox->setCurrentIndex(std::clamp(choice.background, 0, 9));
    snapshot_ = *v;
    Unitstr->setText(qt::ToQString(v->units));
    Update();
    complexMode = ComplexModeOn();
    // Outside complex mode the form is forced to rectangular, so that a polar setting unpacked
    // from the variable is not carried on.
    if (!complexMode) {
        ComplexStyleBox->hide();
        choice.complexForm = 0;
    }
    ShowExample();
    Unitstr->setFocus();
}

// Sets captions from choice, with clamps that keep odd codes inside the caption tables. The
// enabling done here ignores a hidden highlight, which is why callers follow with ShowExample.
void TFormatSolnDlg::Update()
{
    HiliteBox->setText(QString::fromLatin1(kHighlightCaptions[std::clamp(choice.highlight, 0, 4)]));
    switch (choice.format.kind) {
    case nfFixed:
        Stylebox->setEnabled(true);
        Stylebox->setText(QStringLiteral("Fixed decimal"));
        DigitBox->setEnabled(true);
        SetGrey(DigitBox, false);
        break;
    case nfAutomatic:
        Stylebox->setEnabled(true);
        Stylebox->setText(QStringLiteral("Auto format"));
        DigitBox->setEnabled(false);
        SetGrey(DigitBox, true);
        break;
    case nfString:
        Stylebox->setText(QStringLiteral("String Var"));
        Stylebox->setEnabled(false);
        SetGrey(Stylebox, true);
        DigitBox->setEnabled(false);
        SetGrey(DigitBox, true);
        break;
    // Exponential, and any kind not named above.
    default:
        Stylebox->setEnabled(true);
        Stylebox->setText(QStringLiteral("Exponential"));
        DigitBox->setEnabled(true);
        SetGrey(DigitBox, false);
        break;
    }
    DigitBox->setText(QString::number(choice.format.digits));
    ComplexStyleBox->setText(QString::fromLatin1(kComplexCaptions[std::clamp(choice.complexForm, 0, 2)]));
}

void TFormatSolnDlg::ShowExample()
{
    // A hidden variable needs no number format, so those controls go grey. The highlight panel is
    // left alone: it is the way back from Hidden.
    if (choice.highlight == 0) {
        for (QWidget* w : {static_cast<QWidget*>(Stylebox), static_cast<QWidget*>(FormatL),
                           static_cast<QWidget*>(ComplexStyleBox), static_cast<QWidget*>(DigitBox)}) {
            w->setEnabled(false);
            SetGrey(w, true);
        }
    } else {
        const bool string = choice.format.kind == nfString;
        Stylebox->setEnabled(!string);
        SetGrey(Stylebox, string);
        FormatL->setEnabled(true);
        SetGrey(FormatL, false);
        ComplexStyleBox->setEnabled(complexMode);
        SetGrey(ComplexStyleBox, !complexMode);
        // Automatic format and strings take no digit count; fixed and exponential do.
        const bool noDigits = choice.format.kind == nfAutomatic || string;
        DigitBox->setEnabled(!noDigits);
        SetGrey(DigitBox, noDigits);
    }
    FColorBox->setEnabled(true);
    BColorBox->setEnabled(true);
    Unitstr->setEnabled(true);
}

void TFormatSolnDlg::SetKind(std::uint8_t kind)
{
    choice.format.kind = kind;
    Update();
    ShowExample();
}

// One caption changes here, so Update is not needed. The same goes for the highlight and the
// complex form, whereas a new kind also changes which panels make sense.
void TFormatSolnDlg::SetDigits(int digits)
{
    choice.format.digits = static_cast<std::int16_t>(digits);
    DigitBox->setText(QString::number(digits));
    ShowExample();
}

void TFormatSolnDlg::SetHighlight(int highlight)
{
    choice.highlight = highlight;
    HiliteBox->setText(QString::fromLatin1(kHighlightCaptions[std::clamp(highlight, 0, 4)]));
    ShowExample();
}

void TFormatSolnDlg::SetComplexForm(int form)
{
    choice.complexForm = form;
    ComplexStyleBox->setText(QString::fromLatin1(kComplexCaptions[std::clamp(form, 0, 2)]));
    ShowExample();
}

void TFormatSolnDlg::OpenPopup(QMenu* menu, QWidget* panel)
{
    // Matches no tag, so nothing is checked if the menu is none of the four.
    int current = -1;
    if (menu == StylePopUp)
        current = choice.format.kind;
    else if (menu == DigitPopUp)
        current = choice.format.digits;
    else if (menu == ComplexStylePopUp)
        current = choice.complexForm;
    else if (menu == HilitePopup)
        current = choice.highlight;
    // All marks are set anew at each opening, since a click toggles only the item clicked: after
    // going from 3 digits to 5, both would be checked. setChecked does not emit triggered, so no
    // Set method runs from here.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            a->setChecked(a->data().toInt() == current);
    menu->popup(panel->mapToGlobal(QPoint(0, 0)));
}

// Kind, digits, highlight and complex form are already in choice; the rest is read from the
// controls now. The snapshot goes along as the state before editing.
void TFormatSolnDlg::Apply()
{
    choice.foreground = FColorBox->currentIndex();
    choice.background = BColorBox->currentIndex();
    choice.units = qt::FromQString(Unitstr->text()).substr(0, kMaxNameLength);
    if (!complexMode)
        choice.complexForm = 0;
    ApplyFormatSelection(variable_, snapshot_, choice, undoList_);
}

void TFormatSolnDlg::OKBtnClick()
{
    Apply();
    // Set on every OK, even when no value was changed.
    DocumentUnchanged = false;
    accept();
}

} // namespace kav
