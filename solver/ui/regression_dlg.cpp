#include "solver/ui/regression_dlg.h"

#include "compiler/problem_model.h"
#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_lists.h"
#include "platform/qt/qt_text.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "tables/table_model.h"
#include "tables/table_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kav {

using qt::FromQString;
using qt::ToQString;

std::string ScientificText(real x, int significant)
{
    if (IsNotSet(x))
        return "undefined";
    return FormatNumberText({nfExponential, static_cast<std::int16_t>(significant - 1), 0}, x);
}

namespace {

const char* const kKindNames[] = {"", "Parametric", "Lookup", "Arrays", "Integral"};

QFont EquationFont(int size) { return qt::ProgramFont("Arial", size); }

} // namespace

// ---------------------------------------------------------------- small widgets

TOrderBox::TOrderBox(QWidget* parent) : QWidget(parent) { setFixedSize(24, 22); }

void TOrderBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(EquationFont(10));
    p.drawText(QPoint(4, 2 + p.fontMetrics().ascent()), QString::number(order));
}

TRegressionImage::TRegressionImage(TLinearRegressionDlg& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog)
{
    setAutoFillBackground(false);
}

QSize TRegressionImage::sizeHint() const { return {440, 160}; }

void TRegressionImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    dialog_.DrawEqn(&p, width());
}

void TRegressionImage::mousePressEvent(QMouseEvent* event) { dialog_.ImageMouseDown(event->position().toPoint()); }

// ---------------------------------------------------------------- the dialog

TLinearRegressionDlg::TLinearRegressionDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Linear Regression"));
    setProperty("helpContext", 175);
    RegressionOrder = 2;
    CrossTerms = false;

    TableBox = new QGroupBox(QStringLiteral("Table"), this);
    WhichTableBox = new QComboBox(TableBox);
    WhichTableBox->setMaxVisibleItems(4);
    TableIDBox = new QComboBox(TableBox);
    auto* tableLayout = new QVBoxLayout(TableBox);
    tableLayout->addWidget(WhichTableBox);
    tableLayout->addWidget(TableIDBox);
    ListBox1 = new QListWidget(this);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox2 = new qt::MultiSelectList(this);
    auto* form = new QGroupBox(QStringLiteral("Equation form"), this);
    PaintDIG = new TOrderBox(form);
    SpinUp = new QToolButton(form);
    SpinUp->setArrowType(Qt::UpArrow);
    SpinDown = new QToolButton(form);
    SpinDown->setArrowType(Qt::DownArrow);
    CrossTermsBox = new QCheckBox(QStringLiteral("Include cross-terms"), form);
    auto* formLayout = new QGridLayout(form);
    formLayout->addWidget(new QLabel(QStringLiteral("Polynomial order"), form), 0, 0);
    formLayout->addWidget(PaintDIG, 0, 1);
    auto* spin = new QVBoxLayout;
    spin->setSpacing(0);
    spin->addWidget(SpinUp);
    spin->addWidget(SpinDown);
    formLayout->addLayout(spin, 0, 2);
    formLayout->addWidget(CrossTermsBox, 1, 0, 1, 3);
    SpinFirst = new QSpinBox(this);
    SpinLast = new QSpinBox(this);
    SpinFirst->setRange(1, 99999);
    SpinLast->setRange(1, 99999);
    OKBtn = new QPushButton(QStringLiteral("Fit"), this);
    StatsBtn = new QPushButton(QStringLiteral("Stats"), this);
    ExcludeBtn = new QPushButton(QStringLiteral("Exclude"), this);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setProperty("helpContext", 721);
    OKBtn->setDefault(true);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setWidgetResizable(true);
    Image = new TRegressionImage(*this);
    ScrollBox->setWidget(Image);
    ScrollBox->setMinimumSize(460, 160);

    auto* grid = new QGridLayout(this);
    grid->addWidget(TableBox, 0, 0);
    auto* dependent = new QVBoxLayout;
    dependent->addWidget(new QLabel(QStringLiteral("Dependent variable"), this));
    dependent->addWidget(ListBox1);
    auto* independent = new QVBoxLayout;
    independent->addWidget(new QLabel(QStringLiteral("Independent variable(s)"), this));
    independent->addWidget(ListBox2);
    grid->addLayout(dependent, 0, 1, 2, 1);
    grid->addLayout(independent, 0, 2, 2, 1);
    grid->addWidget(form, 1, 0);
    auto* rows = new QHBoxLayout;
    rows->addWidget(new QLabel(QStringLiteral("First Row"), this));
    rows->addWidget(SpinFirst);
    rows->addWidget(new QLabel(QStringLiteral("Last Row"), this));
    rows->addWidget(SpinLast);
    rows->addStretch();
    grid->addLayout(rows, 2, 0, 1, 3);
    grid->addWidget(ScrollBox, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ExcludeBtn);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(StatsBtn);
    buttons->addWidget(Cancel);
    grid->addLayout(buttons, 4, 0, 1, 3);

    connect(WhichTableBox, qOverload<int>(&QComboBox::activated), this, &TLinearRegressionDlg::WhichTableBoxChange);
    connect(TableIDBox, qOverload<int>(&QComboBox::activated), this, &TLinearRegressionDlg::TableIDBoxChange);
    connect(ListBox1, &QListWidget::itemClicked, this, &TLinearRegressionDlg::ListBox1Click);
    connect(ListBox2, &QListWidget::itemClicked, this, &TLinearRegressionDlg::ListBox2Click);
    // A choice made with the keys (the arrows, Space, a typed name, Ctrl+A)
    // counts as a click; a click's own change waits for its release.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] {
        if (QApplication::mouseButtons() == Qt::NoButton)
            ListBox1Click();
    });
    connect(ListBox2, &QListWidget::itemSelectionChanged, this, [this] {
        if (QApplication::mouseButtons() == Qt::NoButton)
            ListBox2Click();
    });
    connect(SpinUp, &QToolButton::clicked, this, &TLinearRegressionDlg::SpinDIGUpClick);
    connect(SpinDown, &QToolButton::clicked, this, &TLinearRegressionDlg::SpinDIGDownClick);
    connect(CrossTermsBox, &QCheckBox::clicked, this, &TLinearRegressionDlg::CrossTermsBoxClick);
    connect(ExcludeBtn, &QPushButton::clicked, this, &TLinearRegressionDlg::ExcludeBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TLinearRegressionDlg::OKBtnClick);
    connect(StatsBtn, &QPushButton::clicked, this, &TLinearRegressionDlg::StatsBtnClick);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Open = this;
    FormActivate();
}

TLinearRegressionDlg::~TLinearRegressionDlg()
{
    if (Open == this)
        Open = nullptr;
}

void TLinearRegressionDlg::FormActivate()
{
    SavedTableIndex.fill(0);
    ExcludeBtn->setEnabled(false);
    ExcludeBtn->setText(QStringLiteral("Exclude"));
    Cancel->setText(QStringLiteral("Cancel"));
    OKBtn->setText(QStringLiteral("Fit"));
    EquationBuffer.clear();
    WhichTableBox->clear();
    int selected = -1;
    for (std::int32_t kind = tkParametric; kind <= tkIntegral; ++kind) {
        const TTableWindow* w = TableWindowOf(kind);
        if (!w)
            continue;
        WhichTableBox->addItem(ToQString(w->Caption.empty() ? kKindNames[kind] : w->Caption), kind);
        if (kind == RegressionTableKind)
            selected = WhichTableBox->count() - 1;
    }
    if (selected < 0 && WhichTableBox->count() > 0) {
        selected = 0;
        RegressionTableKind = WhichTableBox->itemData(0).toInt();
    }
    WhichTableBox->setCurrentIndex(selected);
    TableIDFill();
    SetList1();
    SetList2();
    SetRowsControls();
    PaintDIG->order = RegressionOrder;
    PaintDIG->update();
    CrossTermsBox->setChecked(CrossTerms);
    StatsBtn->setEnabled(false);
    if (ListBox1->count() > 0) {
        const QSignalBlocker proposed(ListBox1);
        ListBox1->setCurrentRow(0);
    }
    Fitted = false;
    // Without any table there is nothing to fit.
    OKBtn->setEnabled(WhichTableBox->count() > 0);
    SelectedTerm = -1;
    Redraw();
}

void TLinearRegressionDlg::TableIDFill()
{
    TTableWindow* w = TableWindowOf(RegressionTableKind);
    std::vector<std::string> tabs;
    if (w && w->HasTabs())
        for (std::int32_t t = 1; t <= w->TabCount(); ++t)
            tabs.push_back(w->Table(t)->Name);
    else if (w && RegressionTableKind == tkIntegral)
        tabs = w->IntegralTabs;
    const bool shown = w && RegressionTableKind != tkArrays && !(RegressionTableKind == tkIntegral && tabs.size() < 2);
    TableIDBox->setVisible(shown);
    TableIDBox->clear();
    if (!shown)
        return;
    for (const std::string& t : tabs)
        TableIDBox->addItem(ToQString(t));
    const int index = std::clamp(SavedTableIndex[static_cast<std::size_t>(RegressionTableKind)], 0,
                                 std::max(0, TableIDBox->count() - 1));
    TableIDBox->setCurrentIndex(index);
    TableIDBoxChange(index);
}

void TLinearRegressionDlg::SetList1()
{
    ColumnTexts = ColumnListTexts(RegressionTableKind);
    const QSignalBlocker filling(ListBox1);
    ListBox1->clear();
    for (const std::string& t : ColumnTexts)
        ListBox1->addItem(ToQString(t));
}

void TLinearRegressionDlg::SetList2()
{
    const QSignalBlocker filling(ListBox2);
    ListBox2->clear();
    for (const std::string& t : ColumnTexts)
        ListBox2->addItem(ToQString(t));
}

void TLinearRegressionDlg::SetRowsControls()
{
    SetRows(MinRow, MaxRow);
    if (RegressionTableKind == tkParametric) {
        const int rows = std::max(1, TableRowCounts[tkParametric]);
        SpinFirst->setRange(1, rows);
        SpinLast->setRange(1, rows);
    } else {
        SpinFirst->setRange(std::min(MinRow, MaxRow), std::max(MinRow, MaxRow));
        SpinLast->setRange(std::min(MinRow, MaxRow), std::max(MinRow, MaxRow));
    }
    SpinFirst->setValue(FirstRow);
    SpinLast->setValue(LastRow);
}

void TLinearRegressionDlg::ChoiceChanged()
{
    Fitted = false;
    SetList1();
    SetList2();
    SetRowsControls();
    OKBtn->setText(QStringLiteral("Fit"));
    OKBtn->setEnabled(false);
    StatsBtn->setEnabled(false);
    EquationBuffer.clear();
    Redraw();
}

void TLinearRegressionDlg::WhichTableBoxChange(int index)
{
    Fitted = false;
    if (TableIDBox->isVisible())
        SavedTableIndex[static_cast<std::size_t>(RegressionTableKind)] = TableIDBox->currentIndex();
    RegressionTableKind = WhichTableBox->itemData(index).toInt();
    TableIDFill();
    ChoiceChanged();
}

void TLinearRegressionDlg::TableIDBoxChange(int index)
{
    Fitted = false;
    if (TTableWindow* w = TableWindowOf(RegressionTableKind))
        w->SelectTable(index + 1);
    ChoiceChanged();
}

void TLinearRegressionDlg::ReadSelections()
{
    RegressionOrder = PaintDIG->order;
    DependentColumn = ListBox1->currentRow();
    IndependentColumnCount = 0;
    for (int i = 0; i < ListBox2->count() && IndependentColumnCount < kMaxRegressionColumns; ++i)
        if (ListBox2->item(i)->isSelected())
            IndependentColumns[static_cast<std::size_t>(IndependentColumnCount++)] = i;
}

void TLinearRegressionDlg::Redraw()
{
    SelectedTerm = -1;
    // The scroll range follows the lines the equation takes.
    const int height = DrawEqn(nullptr, std::max(Image->width(), ScrollBox->viewport()->width()));
    Image->setMinimumHeight(height + 20);
    Image->update();
}

void TLinearRegressionDlg::ListBox1Click()
{
    OKBtn->setEnabled(true);
    const int dependent = ListBox1->currentRow();
    if (dependent >= 0 && dependent < ListBox2->count() && ListBox2->item(dependent)->isSelected()) {
        const QSignalBlocker own(ListBox2);
        ListBox2->item(dependent)->setSelected(false);
        OKBtn->setEnabled(false);
    }
    bool any = false;
    for (int i = 0; i < ListBox2->count(); ++i)
        any = any || ListBox2->item(i)->isSelected();
    if (!any || dependent < 0)
        OKBtn->setEnabled(false);
    if (OKBtn->isEnabled()) {
        ReadSelections();
        Fitted = false;
        OKBtn->setText(QStringLiteral("Fit"));
        Cancel->setText(QStringLiteral("Cancel"));
        StatsBtn->setEnabled(false);
        ExcludeBtn->setEnabled(false);
        MakeEqn(false);
        Redraw();
    }
}

void TLinearRegressionDlg::ListBox2Click()
{
    bool any = false;
    for (int i = 0; i < ListBox2->count(); ++i)
        any = any || ListBox2->item(i)->isSelected();
    OKBtn->setEnabled(any);
    const int dependent = ListBox1->currentRow();
    if (dependent >= 0 && dependent < ListBox2->count() && ListBox2->item(dependent)->isSelected()) {
        const QSignalBlocker own(ListBox1);
        ListBox1->clearSelection();
        ListBox1->setCurrentRow(-1);
        OKBtn->setEnabled(false);
    }
    if (ListBox1->currentRow() < 0)
        OKBtn->setEnabled(false);
    if (OKBtn->isEnabled()) {
        ReadSelections();
        Fitted = false;
        OKBtn->setText(QStringLiteral("Fit"));
        Cancel->setText(QStringLiteral("Cancel"));
        StatsBtn->setEnabled(false);
        ExcludeBtn->setEnabled(false);
        MakeEqn(false);
        Redraw();
    }
}

void TLinearRegressionDlg::SpinDIGUpClick()
{
    PaintDIG->order = std::min(PaintDIG->order + 1, 6);
    PaintDIG->update();
    RegressionOrder = PaintDIG->order;
    if (ListBox1->currentRow() >= 0) {
        ReadSelections();
        Fitted = false;
        MakeEqn(false);
    }
    Redraw();
}

void TLinearRegressionDlg::SpinDIGDownClick()
{
    PaintDIG->order = std::max(PaintDIG->order - 1, 0);
    PaintDIG->update();
    RegressionOrder = PaintDIG->order;
    if (ListBox1->currentRow() >= 0) {
        ReadSelections();
        Fitted = false;
        MakeEqn(false);
    }
    Redraw();
}

void TLinearRegressionDlg::CrossTermsBoxClick()
{
    CrossTerms = CrossTermsBox->isChecked();
    if (ListBox1->currentRow() >= 0) {
        ReadSelections();
        Fitted = false;
        MakeEqn(false);
    }
    Redraw();
}

bool TLinearRegressionDlg::IsExponentSign(std::size_t i) const
{
    const std::string& b = EquationBuffer;
    if (i < 2 || (b[i] != '+' && b[i] != '-') || b[i - 1] != 'E')
        return false;
    const char before = b[i - 2];
    return (before >= '0' && before <= '9') || before == '.';
}

int TLinearRegressionDlg::TermTextWidth(std::size_t position, int charWidth) const
{
    std::size_t end = position + 1;
    while (end < EquationBuffer.size()) {
        const char c = EquationBuffer[end];
        if ((c == '+' || c == '-' || c == '=') && !IsExponentSign(end))
            break;
        ++end;
    }
    return static_cast<int>(end - position) * charWidth;
}

int TLinearRegressionDlg::DrawEqn(QPainter* p, int width)
{
    const QColor ink = Fitted ? Qt::black : Qt::blue;
    const QFont normal = EquationFont(10), small = EquationFont(8);
    const QFontMetrics normalMetrics(normal), smallMetrics(small);
    const int hWidth = normalMetrics.horizontalAdvance(QLatin1Char('h'));
    int x = 5, y = 5;
    int j = -1;
    bool pending = false, subscript = false;
    for (QRect& r : TermRects)
        r = QRect(-1, -1, 0, 0);
    auto storeRect = [&](int t) {
        if (t < 0 || t >= kMaxRegressionTerms)
            return;
        if (Fitted) {
            TermRects[static_cast<std::size_t>(t)] = QRect(-1, -1, 0, 0);
            return;
        }
        QRect& r = TermRects[static_cast<std::size_t>(t)];
        r.setTop(y - 2);
        r.setRight(x);
        r.setBottom(y + 18);
    };
    auto draw = [&](QChar c, int dy, bool smallText) {
        const QFontMetrics& m = smallText ? smallMetrics : normalMetrics;
        if (p) {
            p->setFont(smallText ? small : normal);
            p->setPen(ink);
            p->drawText(QPoint(x, y + dy + normalMetrics.ascent()), QString(c));
        }
        x += m.horizontalAdvance(c);
    };
    const std::string& b = EquationBuffer;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const char c = b[i];
        if (c == '*') {
            draw(QChar(0xB7), 0, false);
            subscript = false;
            pending = false;
        } else if ((c == '+' || c == '-' || c == '=') && !IsExponentSign(i)) {
            storeRect(j);
            x += 3;
            if (width - x < TermTextWidth(i, hWidth)) {
                y += 20;
                x = 25;
            }
            pending = true;
            draw(c == '-' ? QChar(0x2013) : QChar(c), 0, false);
            x += 3;
            j = std::min(j + 1, kMaxRegressionTerms - 1);
            TermRects[static_cast<std::size_t>(j)].setLeft(x);
        } else if (c >= '0' && c <= '9') {
            draw(QChar(c), subscript ? 5 : 0, subscript);
        } else if (c == '^' && i + 1 < b.size()) {
            draw(QChar(b[i + 1]), -4, true);
            ++i;
        } else if (c == 'a') {
            draw(QChar(c), 0, false);
            if (pending)
                subscript = true;
        } else {
            draw(QChar(static_cast<unsigned char>(c)), 0, subscript);
        }
    }
    storeRect(j);
    if (p) {
        // Excluded terms are crossed out in red; the selected one is framed.
        if (!Fitted)
            for (std::int32_t t = 0; t <= LastTerm && t < kMaxRegressionTerms; ++t) {
                if (!Excluded[static_cast<std::size_t>(t)])
                    continue;
                const QRect r = TermRects[static_cast<std::size_t>(t)].adjusted(-1, -1, 1, 1);
                p->setPen(QPen(Qt::red, 1));
                p->drawRect(r);
                p->drawLine(r.topLeft(), r.bottomRight());
                p->drawLine(r.bottomLeft(), r.topRight());
            }
        if (SelectedTerm >= 0 && SelectedTerm < kMaxRegressionTerms) {
            p->setPen(QPen(Qt::black, 1, Qt::DotLine));
            p->drawRect(TermRects[static_cast<std::size_t>(SelectedTerm)]);
        }
    }
    return y + 20;
}

void TLinearRegressionDlg::ImageMouseDown(const QPoint& at)
{
    if (Fitted)
        return;
    std::int32_t hit = -1;
    for (std::int32_t t = 0; t <= LastTerm && t < kMaxRegressionTerms; ++t)
        if (TermRects[static_cast<std::size_t>(t)].contains(at)) {
            hit = t;
            break;
        }
    SelectedTerm = hit == SelectedTerm ? -1 : hit;
    if (SelectedTerm >= 0) {
        ExcludeBtn->setEnabled(true);
        ExcludeBtn->setText(Excluded[static_cast<std::size_t>(SelectedTerm)] ? QStringLiteral("Include")
                                                                            : QStringLiteral("Exclude"));
    } else {
        ExcludeBtn->setEnabled(false);
        ExcludeBtn->setText(QStringLiteral("Exclude"));
    }
    Image->update();
}

void TLinearRegressionDlg::ExcludeBtnClick()
{
    if (SelectedTerm < 0 || SelectedTerm >= kMaxRegressionTerms)
        return;
    Excluded[static_cast<std::size_t>(SelectedTerm)] = Excluded[static_cast<std::size_t>(SelectedTerm)] ? 0 : 1;
    ExcludeBtn->setEnabled(false);
    ExcludeBtn->setText(QStringLiteral("Exclude"));
    Redraw();
}

void TLinearRegressionDlg::OKBtnClick()
{
    if (Fitted) {
        platform::Current().clipboard->SetText(EquationBuffer);
        accept();
        return;
    }
    ReadSelections();
    if (LastTerm == kLastRegressionTerm) {
        SetMessageParam(1, "40");
        ShowMessageBox(LoadMessageText(419), 0, true);
        return;
    }
    const int first = SpinFirst->value(), last = SpinLast->value();
    if (first < MinRow || first > MaxRow - 2) {
        SpinFirst->setFocus();
        SpinFirst->selectAll();
        SoundBeep();
        return;
    }
    if (last > MaxRow) {
        SpinLast->setFocus();
        SpinLast->selectAll();
        SoundBeep();
        return;
    }
    FirstRow = first;
    LastRow = last;
    if (DoFit()) {
        OKBtn->setText(QStringLiteral("Copy"));
        Cancel->setText(QStringLiteral("Done"));
        MakeEqn(true);
        Fitted = true;
        StatsBtn->setEnabled(true);
        ExcludeBtn->setEnabled(false);
        Redraw();
    }
    ErrorNumber = 0;
}

void TLinearRegressionDlg::StatsBtnClick()
{
    {
        TLinRegressStatsDlg stats(*this, this);
        stats.exec();
    }
    FormActivate();
}

// ---------------------------------------------------------------- statistics

TLinRegressStatsDlg::TLinRegressStatsDlg(const TRegressionState& state, QWidget* parent)
    : QDialog(parent), state_(state)
{
    setWindowTitle(QStringLiteral("Linear Regression Coefficients"));
    NoPts = new QLabel(this);
    rms = new QLabel(this);
    bias = new QLabel(this);
    R2 = new QLabel(this);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::Box);
    auto* bevelLayout = new QGridLayout(bevel);
    bevelLayout->addWidget(NoPts, 0, 0);
    bevelLayout->addWidget(R2, 0, 1);
    bevelLayout->addWidget(rms, 1, 0);
    bevelLayout->addWidget(bias, 1, 1);
    Grid = new QTableWidget(this);
    Grid->setColumnCount(3);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    Grid->verticalHeader()->setVisible(false);
    Clipbox = new QCheckBox(QStringLiteral("Copy to Clipboard"), this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bevel);
    layout->addWidget(Grid);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Clipbox);
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    layout->addLayout(bottom);
    connect(OKBtn, &QPushButton::clicked, this, &TLinRegressStatsDlg::OKBtnClick);
    FormActivate();
}

void TLinRegressStatsDlg::FormActivate()
{
    setProperty("helpContext", 175);
    const TRegressionState& s = state_;
    const std::int32_t n = s.LastRow - s.FirstRow + 1;
    const int rows = s.LastTerm + 1;
    Grid->setRowCount(rows);
    Grid->setVerticalScrollBarPolicy(rows + 1 > 7 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    NoPts->setText(ToQString("No. points = " + std::to_string(n)));
    rms->setText(ToQString("rms = " + ScientificText(s.Rms, 5)));
    bias->setText(ToQString("bias = " + ScientificText(s.Bias, 5)));
    R2->setText(ToQString(IsNotSet(s.RSquared) ? std::string("R^2 = undefined")
                                               : "R^2 = " + FormatNumberText({nfFixed, 2, 0}, s.RSquared) + "%"));
    const int ppi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    Grid->verticalHeader()->setDefaultSectionSize(20 * ppi / 96);
    Grid->setColumnWidth(0, 52 * ppi / 96);
    Grid->setColumnWidth(1, 108 * ppi / 96);
    Grid->setColumnWidth(2, 108 * ppi / 96);
    Grid->setMinimumWidth(272 * ppi / 96 + 4);
    Grid->setHorizontalHeaderLabels({QString(), QStringLiteral("         Value"), QStringLiteral("     Std. Error")});
    for (int r = 0; r < rows; ++r) {
        const std::size_t t = static_cast<std::size_t>(r);
        std::string value, error;
        if (s.Excluded[t]) {
            value = error = "  *****";
        } else {
            value = "  " + ScientificText(s.Coefficients[t], 7);
            error = s.NegativeVariance[t] ? std::string("  negative variance") : "  " + ScientificText(s.StandardErrors[t], 7);
        }
        Grid->setItem(r, 0, new QTableWidgetItem(ToQString("    a" + std::to_string(r))));
        Grid->setItem(r, 1, new QTableWidgetItem(ToQString(value)));
        Grid->setItem(r, 2, new QTableWidgetItem(ToQString(error)));
    }
}

std::string TLinRegressStatsDlg::CopyText() const
{
    std::string text;
    for (int r = 0; r < Grid->rowCount(); ++r) {
        if (r > 0)
            text += "\r\n";
        text += FromQString(Grid->item(r, 1)->text()) + "\t" + FromQString(Grid->item(r, 2)->text());
    }
    return text.substr(0, 2047);
}

void TLinRegressStatsDlg::OKBtnClick()
{
    if (Clipbox->isChecked())
        platform::Current().clipboard->SetText(CopyText());
    accept();
}

} // namespace kav
