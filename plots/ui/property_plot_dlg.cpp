#include "plots/ui/property_plot_dlg.h"

#include "evaluator/function_info.h"
#include "platform/qt/qt_menus.h"
#include "platform/qt/qt_text.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_form.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "shell/ui/main_window.h"
#include "solver/solver_state.h"
#include "tables/table_model.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace kav {

using qt::FindItem;
using qt::FromQString;
using qt::ToQString;

namespace {

QPushButton* Button(const char* text, QWidget* parent) { return new QPushButton(QString::fromLatin1(text), parent); }

void FocusEdit(QLineEdit* e)
{
    if (!e)
        return;
    e->setFocus();
    e->selectAll();
}

bool CtrlHeld() { return QApplication::keyboardModifiers() & Qt::ControlModifier; }

} // namespace

// ---- Property Plot Information.

TPropPlotDlg::TPropPlotDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Property Plot Information"));
    setProperty("helpContext", 71);
    auto* grid = new QGridLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setMinimumWidth(150);
    FluidInfo = Button("Fluid Info", this);
    auto* left = new QVBoxLayout;
    left->addWidget(ListBox1, 1);
    left->addWidget(FluidInfo);
    grid->addLayout(left, 0, 0, 4, 1);

    TypeGroup = new QGroupBox(QStringLiteral("Plot type"), this);
    auto* types = new QHBoxLayout(TypeGroup);
    auto* typeButtons = new QButtonGroup(this);
    const char* typeNames[] = {"T - s", "T - v", "P - v", "P - h", "", "h - s", "T - h"};
    for (std::uint8_t t = 0; t < 7; ++t) {
        if (t == pptPsychrometric)
            continue;
        TypeButtons[t] = new QRadioButton(QString::fromLatin1(typeNames[t]), TypeGroup);
        types->addWidget(TypeButtons[t]);
        typeButtons->addButton(TypeButtons[t], t);
        connect(TypeButtons[t], &QRadioButton::clicked, this, [this, t] { TypeClick(t); });
    }
    grid->addWidget(TypeGroup, 0, 1, 1, 2);

    for (int g = 0; g < 2; ++g) {
        QGroupBox* box = new QGroupBox(this);
        (g == 0 ? GroupBox1 : GroupBox2) = box;
        box->installEventFilter(this);
        auto* rows = new QGridLayout(box);
        for (int k = 1; k <= 6; ++k) {
            Boxes[g][k] = new QCheckBox(box);
            Captions[g][k] = new QLabel(box);
            Edits[g][k] = new QLineEdit(box);
            Edits[g][k]->setMaxLength(30);
            Edits[g][k]->setMinimumWidth(70);
            Edits[g][k]->installEventFilter(this);
            UnitLabels[g][k] = new QLabel(box);
            UnitLabels[g][k]->setMinimumWidth(90);
            rows->addWidget(Boxes[g][k], k, 0);
            rows->addWidget(Captions[g][k], k, 1);
            rows->addWidget(Edits[g][k], k, 2);
            rows->addWidget(UnitLabels[g][k], k, 3);
            connect(Edits[g][k], &QLineEdit::editingFinished, this, [this, g, k] {
                Read();
                engine.EditExit(g + 1, k);
                Show();
            });
        }
        grid->addWidget(box, 1, 1 + g);
    }
    doQualityB = new QCheckBox(QStringLiteral("Show lines of constant quality"), this);
    connect(doQualityB, &QCheckBox::clicked, this, [this] {
        engine.QualityChecked = doQualityB->isChecked();
        engine.doQualityBClick();
    });
    grid->addWidget(doQualityB, 2, 1, 1, 2);

    PressureGB = new QGroupBox(QStringLiteral("Pressure"), this);
    auto* p = new QHBoxLayout(PressureGB);
    PressureV = new QLineEdit(PressureGB);
    PressureUnits = new QLabel(PressureGB);
    p->addWidget(PressureV);
    p->addWidget(PressureUnits);
    TemperatureGB = new QGroupBox(QStringLiteral("Temperature range"), this);
    auto* t = new QHBoxLayout(TemperatureGB);
    TLowEB = new QLineEdit(TemperatureGB);
    THighEB = new QLineEdit(TemperatureGB);
    TempUnits1 = new QLabel(TemperatureGB);
    TempUnits2 = new QLabel(TemperatureGB);
    t->addWidget(new QLabel(QStringLiteral("Low"), TemperatureGB));
    t->addWidget(TLowEB);
    t->addWidget(TempUnits1);
    t->addWidget(new QLabel(QStringLiteral("High"), TemperatureGB));
    t->addWidget(THighEB);
    t->addWidget(TempUnits2);
    MollierCB = new QCheckBox(QStringLiteral("Mollier format"), this);
    auto* chart = new QHBoxLayout;
    chart->addWidget(PressureGB);
    chart->addWidget(TemperatureGB);
    chart->addWidget(MollierCB);
    grid->addLayout(chart, 3, 1, 1, 2);

    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    HelpBtn = Button("Help", this);
    OKBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    grid->addLayout(buttons, 4, 0, 1, 3);

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int) {
        if (!showing_)
            ListBox1Click();
    });
    connect(FluidInfo, &QPushButton::clicked, this, &TPropPlotDlg::FluidInfoClick);
    connect(OKBtn, &QPushButton::clicked, this, &TPropPlotDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [] {
        if (OpenHelpContext)
            OpenHelpContext(71);
        else
            SoundBeep();
    });
    engine.FormCreate();
}

void TPropPlotDlg::FormActivate()
{
    engine.FormActivate();
    showing_ = true;
    ListBox1->clear();
    for (std::int32_t row : engine.ListRows)
        ListBox1->addItem(ToQString(SubstanceTable[static_cast<std::size_t>(row)].Name));
    showing_ = false;
    Show();
}

void TPropPlotDlg::ListBox1Click()
{
    Read();
    engine.ListBox1Click();
    Show();
}

void TPropPlotDlg::TypeClick(std::uint8_t type)
{
    Read();
    engine.TypeClick(type);
    Show();
}

void TPropPlotDlg::FluidInfoClick()
{
    Read();
    if (engine.ListRows.empty())
        return;
    const std::int32_t row = engine.ListRows[static_cast<std::size_t>(std::clamp<std::int32_t>(
        engine.ListIndex, 0, static_cast<std::int32_t>(engine.ListRows.size()) - 1))];
    const std::int32_t help = SubstanceTable[static_cast<std::size_t>(row)].HelpContext;
    if (help > 0) {
        if (OpenHelpContext)
            OpenHelpContext(help);
        else
            SoundBeep();
    } else if (help < 0 && static_cast<std::size_t>(-help) <= SubstanceDescriptionList.size()) {
        ShowMessageBox(SubstanceDescriptionList[static_cast<std::size_t>(-help - 1)], 1, false);
    }
}

void TPropPlotDlg::OKBtnClick()
{
    Read();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PropPlotOutcome out = engine.OKBtnClick();
    QApplication::restoreOverrideCursor();
    switch (out.field) {
    case PropPlotField::FirstEdit: FocusEdit(Edits[0][out.position]); return;
    case PropPlotField::SecondEdit: FocusEdit(Edits[1][out.position]); return;
    case PropPlotField::Pressure: FocusEdit(PressureV); return;
    case PropPlotField::TLow: FocusEdit(TLowEB); return;
    case PropPlotField::THigh: FocusEdit(THighEB); return;
    case PropPlotField::None: break;
    }
    accept();
}

void TPropPlotDlg::Show()
{
    showing_ = true;
    const PropertyPlotDialog& e = engine;
    if (e.ListIndex >= 0 && e.ListIndex < ListBox1->count())
        ListBox1->setCurrentRow(e.ListIndex);
    TypeGroup->setVisible(e.TypeGroupVisible);
    for (std::uint8_t t = 0; t < 7; ++t)
        if (TypeButtons[t]) {
            TypeButtons[t]->setEnabled(t != pptTh || e.TypeEnabled[pptTh]);
            TypeButtons[t]->setChecked(e.PlotType == t);
        }
    const PropPlotGroup* groups[] = {&e.First, &e.Second};
    for (int g = 0; g < 2; ++g) {
        QGroupBox* box = g == 0 ? GroupBox1 : GroupBox2;
        box->setTitle(ToQString(groups[g]->Title));
        box->setVisible(groups[g]->Visible);
        for (int k = 1; k <= 6; ++k) {
            Boxes[g][k]->setChecked(groups[g]->Checked[k]);
            Captions[g][k]->setText(ToQString(groups[g]->Caption[k]));
            Edits[g][k]->setText(ToQString(groups[g]->Text[k]));
            UnitLabels[g][k]->setText(ToQString(groups[g]->Units[k]));
        }
    }
    doQualityB->setVisible(e.QualityVisible);
    doQualityB->setChecked(e.QualityChecked);
    PressureGB->setVisible(e.PsychrometricControlsVisible);
    TemperatureGB->setVisible(e.PsychrometricControlsVisible);
    MollierCB->setVisible(e.PsychrometricControlsVisible);
    MollierCB->setChecked(e.MollierChecked);
    PressureUnits->setText(ToQString(e.PressureUnits));
    TempUnits1->setText(ToQString(e.TempUnits1));
    TempUnits2->setText(ToQString(e.TempUnits2));
    PressureV->setText(ToQString(e.PressureText));
    TLowEB->setText(ToQString(e.TLowText));
    THighEB->setText(ToQString(e.THighText));
    showing_ = false;
}

void TPropPlotDlg::Read()
{
    PropertyPlotDialog& e = engine;
    if (ListBox1->currentRow() >= 0)
        e.ListIndex = ListBox1->currentRow();
    PropPlotGroup* groups[] = {&e.First, &e.Second};
    for (int g = 0; g < 2; ++g)
        for (int k = 1; k <= 6; ++k) {
            groups[g]->Checked[k] = Boxes[g][k]->isChecked();
            groups[g]->Text[k] = FromQString(Edits[g][k]->text());
        }
    e.QualityChecked = doQualityB->isChecked();
    e.MollierChecked = MollierCB->isChecked();
    e.PressureText = FromQString(PressureV->text());
    e.TLowText = FromQString(TLowEB->text());
    e.THighText = FromQString(THighEB->text());
}

bool TPropPlotDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A press in a group box's caption strip toggles its lines.
    if (event->type() == QEvent::MouseButtonPress && (watched == GroupBox1 || watched == GroupBox2)) {
        const int g = watched == GroupBox1 ? 1 : 2;
        const int y = static_cast<QMouseEvent*>(event)->position().toPoint().y();
        Read();
        engine.GroupBoxMouseDown(g, y);
        engine.GroupBoxClick(g);
        Show();
        return false;
    }
    // Entering an edit checks its box.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress)
        for (int g = 0; g < 2; ++g)
            for (int k = 1; k <= 6; ++k)
                if (watched == Edits[g][k]) {
                    Boxes[g][k]->setChecked(true);
                    engine.EditMouseDown(g + 1, k);
                }
    return QDialog::eventFilter(watched, event);
}

// ---- Contour Plot Setup.

namespace {

class DialogProgress : public ContourProgress {
public:
    explicit DialogProgress(TContourSetup& d) : d_(d) {}
    void SetPosition(int percent) override { d_.ProgressBar->setValue(percent); }
    bool Aborted() override
    {
        QCoreApplication::processEvents();
        return d_.AbortRequested;
    }

private:
    TContourSetup& d_;
};

QComboBox* StyleBox(QWidget* parent)
{
    auto* b = new QComboBox(parent);
    b->addItems({QStringLiteral("A"), QStringLiteral("F"), QStringLiteral("E")});
    b->setToolTip(QStringLiteral("Automatic, Fixed decimal, Exponential"));
    return b;
}

QComboBox* DigitBox(QWidget* parent)
{
    auto* b = new QComboBox(parent);
    for (int d = 0; d <= 9; ++d)
        b->addItem(QString::number(d));
    b->setCurrentIndex(3);
    return b;
}

} // namespace

TContourSetup::TContourSetup(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Contour Plot Setup"));
    setProperty("helpContext", 227);
    auto* grid = new QGridLayout(this);
    TitleEdit = new QLineEdit(this);
    TitleEdit->setMaxLength(80);
    WhichTableBox = new QComboBox(this);
    TableIDBox = new QComboBox(this);
    ColumnsRB = new QRadioButton(QStringLiteral("3-column data"), this);
    TableRB = new QRadioButton(QStringLiteral("2-D table data"), this);
    ColumnsRB->setChecked(true);
    ListBoxX = new QListWidget(this);
    ListBoxY = new QListWidget(this);
    ListBoxZ = new QListWidget(this);

    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Title"), this), row, 0);
    grid->addWidget(TitleEdit, row++, 1, 1, 5);
    grid->addWidget(WhichTableBox, row, 0, 1, 2);
    grid->addWidget(TableIDBox, row, 2, 1, 2);
    grid->addWidget(ColumnsRB, row, 4);
    grid->addWidget(TableRB, row++, 5);
    grid->addWidget(new QLabel(QStringLiteral("X-Axis"), this), row, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Y-Axis"), this), row, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Contour variable"), this), row++, 4, 1, 2);
    grid->addWidget(ListBoxX, row, 0, 1, 2);
    grid->addWidget(ListBoxY, row, 2, 1, 2);
    grid->addWidget(ListBoxZ, row++, 4, 1, 2);

    GroupRowBox = new QWidget(this);
    auto* rows = new QHBoxLayout(GroupRowBox);
    SpinFirst = new QSpinBox(GroupRowBox);
    SpinLast = new QSpinBox(GroupRowBox);
    SpinFirst->setRange(1, 99999);
    SpinLast->setRange(1, 99999);
    rows->addWidget(new QLabel(QStringLiteral("First row"), GroupRowBox));
    rows->addWidget(SpinFirst);
    rows->addWidget(new QLabel(QStringLiteral("Last row"), GroupRowBox));
    rows->addWidget(SpinLast);
    RowBox2D = new QWidget(this);
    auto* rows2 = new QHBoxLayout(RowBox2D);
    FirstRow2D = new QLineEdit(RowBox2D);
    LastRow2D = new QLineEdit(RowBox2D);
    rows2->addWidget(new QLabel(QStringLiteral("Rows"), RowBox2D));
    rows2->addWidget(FirstRow2D);
    rows2->addWidget(new QLabel(QStringLiteral("to"), RowBox2D));
    rows2->addWidget(LastRow2D);
    ColBox2D = new QWidget(this);
    auto* cols = new QHBoxLayout(ColBox2D);
    FirstCol2D = new QLineEdit(ColBox2D);
    LastCol2D = new QLineEdit(ColBox2D);
    cols->addWidget(new QLabel(QStringLiteral("Columns"), ColBox2D));
    cols->addWidget(FirstCol2D);
    cols->addWidget(new QLabel(QStringLiteral("to"), ColBox2D));
    cols->addWidget(LastCol2D);
    grid->addWidget(GroupRowBox, row, 0, 1, 3);
    grid->addWidget(RowBox2D, row, 3, 1, 3);
    grid->addWidget(ColBox2D, row + 1, 3, 1, 3);
    row += 2;

    auto edit = [this] { return new QLineEdit(this); };
    MinXV = edit();
    MaxXV = edit();
    IntervalVX = edit();
    MinYV = edit();
    MaxYV = edit();
    IntervalVY = edit();
    MinZV = edit();
    MaxZV = edit();
    IntervalVZ = edit();
    IntervalXLabel = new QLabel(QStringLiteral("Interval"), this);
    IntervalYLabel = new QLabel(QStringLiteral("Interval"), this);
    LinearX = new QRadioButton(QStringLiteral("Linear"), this);
    LogX = new QRadioButton(QStringLiteral("Log"), this);
    LinearY = new QRadioButton(QStringLiteral("Linear"), this);
    LogY = new QRadioButton(QStringLiteral("Log"), this);
    auto* xGroup = new QButtonGroup(this);
    xGroup->addButton(LinearX);
    xGroup->addButton(LogX);
    auto* yGroup = new QButtonGroup(this);
    yGroup->addButton(LinearY);
    yGroup->addButton(LogY);
    XStylebox = StyleBox(this);
    XDigitBox = DigitBox(this);
    YStyleBox = StyleBox(this);
    YDigitBox = DigitBox(this);
    GridX = new QCheckBox(QStringLiteral("Grid lines"), this);
    GridY = new QCheckBox(QStringLiteral("Grid lines"), this);
    auto axis = [&](int column, QLineEdit* mn, QLineEdit* mx, QLineEdit* iv, QLabel* il) {
        grid->addWidget(new QLabel(QStringLiteral("Minimum"), this), row, column);
        grid->addWidget(mn, row, column + 1);
        grid->addWidget(new QLabel(QStringLiteral("Maximum"), this), row + 1, column);
        grid->addWidget(mx, row + 1, column + 1);
        grid->addWidget(il ? static_cast<QWidget*>(il) : new QLabel(QStringLiteral("Interval"), this), row + 2, column);
        grid->addWidget(iv, row + 2, column + 1);
    };
    axis(0, MinXV, MaxXV, IntervalVX, IntervalXLabel);
    axis(2, MinYV, MaxYV, IntervalVY, IntervalYLabel);
    axis(4, MinZV, MaxZV, IntervalVZ, nullptr);
    row += 3;
    auto scaleRow = [&](int column, QRadioButton* lin, QRadioButton* log, QComboBox* style, QComboBox* digits,
                        QCheckBox* gridBox) {
        auto* w = new QWidget(this);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(lin);
        l->addWidget(log);
        l->addWidget(style);
        l->addWidget(digits);
        l->addWidget(gridBox);
        grid->addWidget(w, row, column, 1, 2);
    };
    scaleRow(0, LinearX, LogX, XStylebox, XDigitBox, GridX);
    scaleRow(2, LinearY, LogY, YStyleBox, YDigitBox, GridY);
    LinesB = new QRadioButton(QStringLiteral("Isometric lines"), this);
    BandsB = new QRadioButton(QStringLiteral("Colour bands"), this);
    LegendBox = new QCheckBox(ToQString(LoadMessageText(435)), this);
    auto* style = new QWidget(this);
    auto* sl = new QVBoxLayout(style);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(LinesB);
    sl->addWidget(BandsB);
    sl->addWidget(LegendBox);
    grid->addWidget(style, row++, 4, 1, 2);
    SmoothIndic = new QSlider(Qt::Horizontal, this);
    SmoothIndic->setRange(0, 5);
    ResolutionInd = new QSlider(Qt::Horizontal, this);
    ResolutionInd->setRange(12, 32);
    grid->addWidget(new QLabel(QStringLiteral("Smoothing"), this), row, 0);
    grid->addWidget(SmoothIndic, row, 1, 1, 2);
    // Beside its slider, not at the far side of the wide column before it.
    grid->addWidget(new QLabel(QStringLiteral("Resolution"), this), row, 3, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(ResolutionInd, row++, 4, 1, 2);

    ProgressPanel = new QWidget(this);
    auto* pl = new QHBoxLayout(ProgressPanel);
    ProgressBar = new QProgressBar(ProgressPanel);
    ProgressBar->setRange(0, 100);
    AbortBtn = Button("Abort", ProgressPanel);
    pl->addWidget(new QLabel(QStringLiteral("Calculations in progress...."), ProgressPanel));
    pl->addWidget(ProgressBar, 1);
    pl->addWidget(new QLabel(QStringLiteral("% Completed"), ProgressPanel));
    pl->addWidget(AbortBtn);
    grid->addWidget(ProgressPanel, row++, 0, 1, 6);
    ProgressPanel->hide();

    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    OKBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, row, 0, 1, 6);

    auto styleChange = [](QComboBox* s, QComboBox* d) { d->setEnabled(s->currentText() != QStringLiteral("A")); };
    connect(XStylebox, &QComboBox::currentIndexChanged, this, [this, styleChange] { styleChange(XStylebox, XDigitBox); });
    connect(YStyleBox, &QComboBox::currentIndexChanged, this, [this, styleChange] { styleChange(YStyleBox, YDigitBox); });
    connect(WhichTableBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_)
            WhichTableBoxChange();
    });
    connect(TableIDBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_)
            TableIDBoxChange();
    });
    connect(ColumnsRB, &QRadioButton::clicked, this, &TContourSetup::ColumnsRBClick);
    connect(TableRB, &QRadioButton::clicked, this, &TContourSetup::TableRBClick);
    connect(BandsB, &QRadioButton::clicked, this, &TContourSetup::BandsBClick);
    connect(LinesB, &QRadioButton::clicked, this, &TContourSetup::LinesBClick);
    connect(LogX, &QRadioButton::clicked, this, [this] { LogClick(1); });
    connect(LinearX, &QRadioButton::clicked, this, [this] { LogClick(1); });
    connect(LogY, &QRadioButton::clicked, this, [this] { LogClick(2); });
    connect(LinearY, &QRadioButton::clicked, this, [this] { LogClick(2); });
    // The ranges follow the chosen column however it is chosen: a click
    // (also on the column already chosen) or the keys.
    for (int a = 1; a <= 3; ++a) {
        QListWidget* list = a == 1 ? ListBoxX : a == 2 ? ListBoxY : ListBoxZ;
        const auto propose = [this, a] {
            if (!fillingLists_ && !CtrlHeld())
                MinMax(a);
        };
        connect(list, &QListWidget::currentRowChanged, this, propose);
        connect(list, &QListWidget::itemClicked, this, propose);
    }
    connect(AbortBtn, &QPushButton::clicked, this, &TContourSetup::AbortBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TContourSetup::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TContourSetup::FormActivate()
{
    SmoothIndic->setValue(ContourSmoothing);
    ResolutionInd->setValue(ContourResolution);
    LegendBox->setChecked(ContourLabels);
    kinds_ = ContourSetup::TableKinds();
    filling_ = true;
    WhichTableBox->clear();
    for (int kind : kinds_)
        WhichTableBox->addItem(ToQString(TableWindowOf(kind)->Caption), kind);
    const int proposed = ContourSetup::ProposedKind();
    const auto at = std::find(kinds_.begin(), kinds_.end(), proposed);
    WhichTableBox->setCurrentIndex(at == kinds_.end() ? 0 : static_cast<int>(at - kinds_.begin()));
    filling_ = false;
    setup.ChosenKind = kinds_.empty() ? 1 : WhichTableBox->currentData().toInt();
    setup.TableChoice[static_cast<std::size_t>(setup.ChosenKind)] = ContourSetup::ProposedTab(setup.ChosenKind);
    FillTabs();
    setup.ChooseTable(setup.ChosenKind, std::max(0, TableIDBox->currentIndex()));
    SetRows();
    FillLists(false);
    (ContourBands ? BandsB : LinesB)->setChecked(true);
    ContourBands ? BandsBClick() : LinesBClick();
    LinearX->setChecked(true);
    LinearY->setChecked(true);
    XStylebox->setCurrentIndex(0);
    YStyleBox->setCurrentIndex(0);
    XDigitBox->setCurrentIndex(3);
    YDigitBox->setCurrentIndex(3);
    XDigitBox->setEnabled(false);
    YDigitBox->setEnabled(false);
    const bool grids = Preferences.GridStyle() >= 0;
    GridX->setChecked(grids);
    GridY->setChecked(grids);
    TitleEdit->setText(QStringLiteral("Plot %1").arg(PlotRecList.size() + 1));
    if (ContourFromTable2D) {
        TableRB->setChecked(true);
        TableRBClick();
    } else {
        ColumnsRBClick();
    }
    MinMax(1);
    MinMax(2);
    MinMax(3);
}

void TContourSetup::FillTabs()
{
    filling_ = true;
    TableIDBox->clear();
    const std::vector<std::string> names = ContourSetup::TableNames(setup.ChosenKind);
    for (const std::string& n : names)
        TableIDBox->addItem(ToQString(n));
    TableIDBox->setVisible(!names.empty());
    const int chosen = setup.TableChoice[static_cast<std::size_t>(setup.ChosenKind)];
    TableIDBox->setCurrentIndex(chosen >= 0 && chosen < TableIDBox->count() ? chosen : 0);
    filling_ = false;
}

void TContourSetup::FillLists(bool keepX)
{
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    setup.ColumnNames(names, ids);
    const int x = ListBoxX->currentRow();
    // The callers propose the ranges the new lists call for.
    fillingLists_ = true;
    for (QListWidget* list : {ListBoxX, ListBoxY, ListBoxZ}) {
        list->clear();
        for (const std::string& n : names)
            list->addItem(ToQString(n));
    }
    ListBoxX->setCurrentRow(keepX && x >= 0 && x < ListBoxX->count() ? x : 0);
    ListBoxY->setCurrentRow(ListBoxY->count() > 1 ? 1 : 0);
    ListBoxZ->setCurrentRow(ListBoxZ->count() > 2 ? 2 : 0);
    fillingLists_ = false;
}

void TContourSetup::SetRows()
{
    std::int32_t first = 1, last = 1;
    setup.ProposedRows(first, last);
    SpinFirst->setValue(first);
    SpinLast->setValue(last);
    FirstRow2D->setText(QString::number(first));
    LastRow2D->setText(QString::number(last));
    FirstCol2D->setText(QStringLiteral("1"));
    LastCol2D->setText(QString::number(setup.ColumnCount()));
    setup.FirstColumn = 1;
    setup.LastColumn = setup.ColumnCount();
}

void TContourSetup::WhichTableBoxChange()
{
    setup.TableChoice[static_cast<std::size_t>(setup.ChosenKind)] = std::max(0, TableIDBox->currentIndex());
    setup.ChosenKind = WhichTableBox->currentData().toInt();
    FillTabs();
    setup.ChooseTable(setup.ChosenKind, std::max(0, TableIDBox->currentIndex()));
    SetRows();
    FillLists(false);
    if (TableRB->isChecked())
        TableRBClick();
    else {
        MinMax(1);
        MinMax(2);
        MinMax(3);
    }
}

void TContourSetup::TableIDBoxChange()
{
    setup.ChooseTable(setup.ChosenKind, std::max(0, TableIDBox->currentIndex()));
    SetRows();
    FillLists(true);
    if (!CtrlHeld()) {
        MinMax(1);
        MinMax(2);
    }
}

void TContourSetup::ColumnsRBClick()
{
    const bool from2D = setup.TwoDimensional;
    for (QWidget* w : {static_cast<QWidget*>(ListBoxX), static_cast<QWidget*>(ListBoxY),
                       static_cast<QWidget*>(ListBoxZ), GroupRowBox})
        w->show();
    RowBox2D->hide();
    ColBox2D->hide();
    if (from2D) {
        MinMax(1);
        MinMax(2);
    }
    setup.TwoDimensional = false;
    if (!CtrlHeld())
        MinMax(3);
}

void TContourSetup::TableRBClick()
{
    for (QWidget* w : {static_cast<QWidget*>(ListBoxX), static_cast<QWidget*>(ListBoxY),
                       static_cast<QWidget*>(ListBoxZ), GroupRowBox})
        w->hide();
    const std::int32_t columns = setup.ColumnCount(), rows = setup.RowCount();
    MinXV->setText(QStringLiteral("1"));
    MaxXV->setText(QString::number(columns));
    IntervalVX->setText(QString::number(std::max(1, columns / 10)));
    MinYV->setText(QStringLiteral("1"));
    MaxYV->setText(QString::number(rows));
    IntervalVY->setText(QString::number(std::max(1, rows / 10)));
    setup.TwoDimensional = true;
    RowBox2D->show();
    ColBox2D->show();
    FirstRow2D->setText(QString::number(SpinFirst->value()));
    LastRow2D->setText(QString::number(SpinLast->value()));
    FirstCol2D->setText(QString::number(setup.FirstColumn));
    LastCol2D->setText(QString::number(setup.LastColumn));
    if (!CtrlHeld())
        MinMax(3);
}

void TContourSetup::BandsBClick()
{
    ContourBands = true;
    GridX->hide();
    GridY->hide();
    LegendBox->setText(ToQString(LoadMessageText(434)));
}

void TContourSetup::LinesBClick()
{
    ContourBands = false;
    GridX->show();
    GridY->show();
    LegendBox->setText(ToQString(LoadMessageText(435)));
}

void TContourSetup::LogClick(int axis)
{
    const bool log = axis == 1 ? LogX->isChecked() : LogY->isChecked();
    (axis == 1 ? IntervalXLabel : IntervalYLabel)->setVisible(!log);
    (axis == 1 ? IntervalVX : IntervalVY)->setVisible(!log);
    if (log)
        (axis == 1 ? XStylebox : YStyleBox)->setCurrentIndex(0);
    MinMax(axis);
}

void TContourSetup::MinMax(int axis)
{
    QListWidget* list = axis == 1 ? ListBoxX : axis == 2 ? ListBoxY : ListBoxZ;
    const bool twoD = TableRB->isChecked();
    if (twoD && axis != 3)
        return;
    const bool log = axis == 1 ? LogX->isChecked() : axis == 2 ? LogY->isChecked() : false;
    const AxisScaleProposal p = setup.ProposeRange(axis, list->currentRow(), twoD, log);
    QLineEdit* mn = axis == 1 ? MinXV : axis == 2 ? MinYV : MinZV;
    QLineEdit* mx = axis == 1 ? MaxXV : axis == 2 ? MaxYV : MaxZV;
    QLineEdit* iv = axis == 1 ? IntervalVX : axis == 2 ? IntervalVY : IntervalVZ;
    if (p.NoData()) {
        mn->setText(ToQString(LoadMessageText(425)));
        mx->clear();
        iv->clear();
        return;
    }
    mn->setText(ToQString(FormatValueText(p.Format, p.Min)));
    mx->setText(ToQString(FormatValueText(p.Format, p.Max)));
    iv->setText(ToQString(FormatValueText(p.Format, p.Step())));
    if (axis != 3)
        (axis == 1 ? XDigitBox : YDigitBox)->setCurrentIndex(std::clamp(p.Digits, 0, 9));
}

ContourSetupFields TContourSetup::Fields() const
{
    ContourSetupFields f;
    f.title = FromQString(TitleEdit->text());
    f.twoDimensional = TableRB->isChecked();
    f.xPosition = ListBoxX->currentRow();
    f.yPosition = ListBoxY->currentRow();
    f.zPosition = ListBoxZ->currentRow();
    f.firstRow = f.twoDimensional ? FromQString(FirstRow2D->text()) : std::to_string(SpinFirst->value());
    f.lastRow = f.twoDimensional ? FromQString(LastRow2D->text()) : std::to_string(SpinLast->value());
    f.firstColumn = FromQString(FirstCol2D->text());
    f.lastColumn = FromQString(LastCol2D->text());
    f.minX = FromQString(MinXV->text());
    f.maxX = FromQString(MaxXV->text());
    f.intervalX = FromQString(IntervalVX->text());
    f.minY = FromQString(MinYV->text());
    f.maxY = FromQString(MaxYV->text());
    f.intervalY = FromQString(IntervalVY->text());
    f.minZ = FromQString(MinZV->text());
    f.maxZ = FromQString(MaxZV->text());
    f.intervalZ = FromQString(IntervalVZ->text());
    f.xStyle = static_cast<char>(XStylebox->currentText().at(0).toLatin1());
    f.yStyle = static_cast<char>(YStyleBox->currentText().at(0).toLatin1());
    f.xDigits = XDigitBox->currentIndex();
    f.yDigits = YDigitBox->currentIndex();
    f.logX = LogX->isChecked();
    f.logY = LogY->isChecked();
    f.gridX = GridX->isChecked();
    f.gridY = GridY->isChecked();
    f.bands = BandsB->isChecked();
    f.legend = LegendBox->isChecked();
    f.smoothing = SmoothIndic->value();
    f.resolution = ResolutionInd->value();
    return f;
}

void TContourSetup::Focus(ContourField field)
{
    QWidget* w = nullptr;
    const bool twoD = TableRB->isChecked();
    switch (field) {
    case ContourField::FirstRow: w = twoD ? static_cast<QWidget*>(FirstRow2D) : SpinFirst; break;
    case ContourField::LastRow: w = twoD ? static_cast<QWidget*>(LastRow2D) : SpinLast; break;
    case ContourField::LastColumn: w = LastCol2D; break;
    case ContourField::MinX: w = MinXV; break;
    case ContourField::MaxX: w = MaxXV; break;
    case ContourField::MinY: w = MinYV; break;
    case ContourField::MaxY: w = MaxYV; break;
    case ContourField::MinZ: w = MinZV; break;
    case ContourField::MaxZ: w = MaxZV; break;
    case ContourField::IntervalZ: w = IntervalVZ; break;
    default: return;
    }
    w->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->selectAll();
    else if (auto* s = qobject_cast<QSpinBox*>(w))
        s->selectAll();
    SoundBeep();
}

void TContourSetup::OKBtnClick()
{
    AbortRequested = false;
    ProgressBar->setValue(0);
    ProgressPanel->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DialogProgress progress(*this);
    const ContourField stop = setup.OK(Fields(), progress);
    QApplication::restoreOverrideCursor();
    ProgressPanel->hide();
    if (stop == ContourField::None) {
        accept();
        return;
    }
    Focus(stop);
}

void TContourSetup::AbortBtnClick()
{
    SoundBeep();
    AbortRequested = true;
    ProgressPanel->hide();
}

// ---- The commands.

namespace {

template <typename Dialog>
void RunModal(Dialog& dialog)
{
    ModalDialogOpen = true;
    dialog.exec();
    ModalDialogOpen = false;
}

void ContourPlot1Click()
{
    if (ContourSetup::TableKinds().empty()) {
        SoundBeep();
        return;
    }
    TContourSetup dialog(QApplication::activeWindow());
    dialog.FormActivate();
    RunModal(dialog);
}

void PropertyPlot1Click()
{
    TPropPlotDlg dialog(QApplication::activeWindow());
    dialog.FormActivate();
    RunModal(dialog);
}

} // namespace

void InstallContourAndPropertyPlotCommands(TKAV_D& main)
{
    auto hook = [](QAction* action, void (*handler)()) {
        if (!action)
            return;
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, action, [handler] {
            if (ProgramBusy()) {
                SoundBeep();
                return;
            }
            handler();
        });
    };
    hook(FindItem(main.Plots1, QStringLiteral("Contour Plot"), true), ContourPlot1Click);
    hook(FindItem(main.Plots1, QStringLiteral("Property Plot"), true), PropertyPlot1Click);
    if (main.Speedbar)
        for (QAction* a : main.Speedbar->actions())
            if (a->toolTip() == QStringLiteral("Property Plot"))
                hook(a, PropertyPlot1Click);
}

} // namespace kav
