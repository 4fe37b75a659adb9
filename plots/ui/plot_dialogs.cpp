/*
 * Builds the dialogs that create plots, change their axes, curves and data source, and edit their
 * text items, lines, boxes and alignment. A constructor lays out the controls, fills them from an
 * engine object, a record or a loader function, and makes most of its signal connections last, so
 * that filling rarely runs a handler. On OK or Apply the controls are read back into a plain
 * struct and handed to the engine. Where the engine names a refused field, the dialog stays open
 * and puts the focus there; otherwise it closes through accept. Dialogs whose engine has to undo
 * something override reject, which runs the engine's Cancel before closing. The dialogs share the
 * current plot, CurrentPlotNo and the table windows, whose selected tab they change while the user
 * browses columns.
 */
#include "plots/ui/plot_dialogs.h"

#include "platform/qt/qt_lists.h"
#include "platform/qt/qt_text.h"
#include "plots/plot_tables.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_form.h"
#include "plots/ui/plot_widgets.h"
#include "runtime/display_names.h"
#include "runtime/error_state.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "tables/table_services.h"
#include "tables/ui/table_form.h"
#include "variables/unit_system.h"
#include "windows/ui/painter_canvas.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace kav {

using qt::FromQString;
using qt::ToQString;

// ---- The format panels.

class TFormatPanel : public QPushButton {
public:
    // Letters "A", "F", "E" from "Automatic", "Fixed decimal", "Exponential"; or digits 0..9.
    TFormatPanel(bool digits, QWidget* parent) : QPushButton(parent), digits_(digits)
    {
        setFixedWidth(28);
        auto* menu = new QMenu(this);
        if (digits) {
            // The digit is captured by value, because the menu action runs long after the loop
            // variable is gone.
            for (int d = 0; d <= 9; ++d)
                menu->addAction(QString::number(d), this, [this, d] { SetDigits(d); });
        } else {
            menu->addAction(QStringLiteral("Automatic"), this, [this] { SetLetter('A'); });
            menu->addAction(QStringLiteral("Fixed decimal"), this, [this] { SetLetter('F'); });
            menu->addAction(QStringLiteral("Exponential"), this, [this] { SetLetter('E'); });
        }
        // With a menu attached a press opens the menu, so the caption changes through the menu
        // entries or through the two setters.
        setMenu(menu);
        setText(digits ? QStringLiteral("3") : QStringLiteral("A"));
    }
    // The caption is the panel's whole state: the first character is the format letter, and an
    // empty caption counts as automatic.
    char Letter() const { return text().isEmpty() ? 'A' : static_cast<char>(text().at(0).toLatin1()); }
    // Meant for digit panels. A caption that is no number, such as the A of a style panel, reads
    // as 0.
    int Digits() const { return text().toInt(); }
    // Sets the letter and keeps the linked digit panel in step: digits can be chosen for F and E
    // but not for A. While this panel is disabled the partner is disabled too, so a caller that
    // locks both after setting the letter has to disable the digit panel itself.
    void SetLetter(char c)
    {
        setText(QString(QLatin1Char(c)));
        if (partner)
            partner->setEnabled(c != 'A' && isEnabled());
    }
    // Keeps the caption to one figure from 0 to 9: 12 becomes 9 and -1 becomes 0.
    void SetDigits(int d) { setText(QString::number(std::clamp(d, 0, 9))); }
    TFormatPanel* partner = nullptr;  // the digit panel of a style panel

private:
    bool digits_;
};

namespace {

// The parent widget owns the button, so callers keep plain pointers and delete nothing.
QPushButton* Button(const char* text, QWidget* parent) { return new QPushButton(QString::fromLatin1(text), parent); }

// Runs the dialog in its own event loop with ModalDialogOpen raised, so that code reached from
// that loop can tell a modal dialog is up. Returns the dialog's result code, QDialog::Accepted or
// QDialog::Rejected.
int Modal(QDialog& dialog)
{
    ModalDialogOpen = true;
    const int result = dialog.exec();
    ModalDialogOpen = false;
    return result;
}

// Selecting the whole text lets the user type the new value straight over the refused one.
void FocusEdit(QLineEdit* edit)
{
    edit->setFocus();
    edit->selectAll();
}

// Turns a curve's stored format code into the letter of a format panel: 0 gives E, 1 gives F, and
// whatever else gives automatic.
char LetterOf(int code) { return code == 0 ? 'E' : code == 1 ? 'F' : 'A'; }

// Walks the kind numbers from tkParametric to tkIntegral and keeps those that have a window, in
// ascending order. The walk relies on the kinds being consecutive integers; a kind numbered
// outside that range would not be offered.
std::vector<int> Kinds()
{
    std::vector<int> kinds;
    for (int k = tkParametric; k <= tkIntegral; ++k)
        if (TableWindowOf(k))
            kinds.push_back(k);
    return kinds;
}

// Fills the box with the kinds that have a window and selects the wanted one, or the first when
// that kind has none. The kind travels as item data, because the position in the box depends on
// which windows exist. kind is a copy, so callers may pass the same member as kind and as chosen.
// With no window at all chosen simply keeps the wanted kind.
void FillKindBox(QComboBox* box, int kind, int& chosen)
{
    box->clear();
    for (int k : Kinds())
        box->addItem(ToQString(TableWindowOf(k)->Caption), k);
    int at = box->findData(kind);
    if (at < 0)
        at = 0;
    box->setCurrentIndex(at);
    chosen = box->count() > 0 ? box->itemData(at).toInt() : kind;
}

// The tab captions of a kind's window (the runs of the Integral table); empty when it shows none.
std::vector<std::string> TabCaptions(int kind)
{
    std::vector<std::string> tabs;
    const TTableWindow* w = TableWindowOf(kind);
    if (!w)
        return tabs;
    // Parametric and Lookup give a caption even for a single table, the Integral table only from
    // two runs up. For the other kinds the list stays empty, which the dialogs take as the sign to
    // hide their tab box.
    if (kind == tkParametric || kind == tkLookup) {
        for (const auto& t : w->Tables)
            tabs.push_back(t->Name);
    } else if (kind == tkIntegral && w->IntegralTabs.size() >= 2) {
        tabs = w->IntegralTabs;
    }
    return tabs;
}

// The current tab counted from 0. CurrentTable counts from 1 and is shifted down, while
// IntegralTabIndex is used as it is; a negative result, meaning nothing selected, becomes 0.
int CurrentTab(int kind)
{
    const TTableWindow* w = TableWindowOf(kind);
    if (!w)
        return 0;
    if (kind == tkIntegral)
        return std::max(0, w->IntegralTabIndex);
    return std::max(0, w->CurrentTable - 1);
}

// Switches the table window itself, not just the dialog, so callers do this before they refill the
// column lists from the kind's current table. The tab counts from 0 here and from 1 in
// SelectTable: tab 2 selects table 3.
void SelectTab(int kind, int tab)
{
    if (TTableWindow* w = TableWindowOf(kind))
        w->SelectTable(tab + 1);
}

} // namespace

// ---- Plot setup.

TPlotSetup::TPlotSetup(bool overlay, bool barPlot, QWidget* parent) : QDialog(parent), overlay_(overlay), barPlot_(barPlot && !overlay)
{
    // barPlot_ was already masked in the initializer list: an overlay is not treated as a bar
    // plot, even when both arguments are true.
    setProperty("helpContext", overlay_ ? 65 : barPlot_ ? 226 : 225);
    auto* grid = new QGridLayout(this);
    TitleEdit = new QLineEdit(this);
    TitleEdit->setMaxLength(80);
    WhichTableBox = new QComboBox(this);
    TableIDBox = new QComboBox(this);
    ListBoxX = new QListWidget(this);
    ListBoxY = new qt::MultiSelectList(this);
    XScaleBox = new QComboBox(this);
    XScaleBox->addItems({QStringLiteral(" X1 (lower X-scale)"), QStringLiteral(" X2 (upper X-scale)")});
    YScaleBox = new QComboBox(this);
    YScaleBox->addItems({QStringLiteral(" Y1 (left Y-scale)"), QStringLiteral(" Y2 (right Y-scale)")});
    MinXV = new QLineEdit(this);
    MaxXV = new QLineEdit(this);
    IntervalVX = new QLineEdit(this);
    MinYV = new QLineEdit(this);
    MaxYV = new QLineEdit(this);
    IntervalVY = new QLineEdit(this);
    LinearX = new QRadioButton(QStringLiteral("Linear"), this);
    LogX = new QRadioButton(QStringLiteral("Log"), this);
    LinearY = new QRadioButton(QStringLiteral("Linear"), this);
    LogY = new QRadioButton(QStringLiteral("Log"), this);
    // The four Linear and Log buttons share the dialog as parent and would exclude one another;
    // two groups let X be logarithmic while Y stays linear.
    auto* xGroup = new QButtonGroup(this);
    xGroup->addButton(LinearX);
    xGroup->addButton(LogX);
    auto* yGroup = new QButtonGroup(this);
    yGroup->addButton(LinearY);
    yGroup->addButton(LogY);
    XStylebox = new TFormatPanel(false, this);
    XDigitBox = new TFormatPanel(true, this);
    YStyleBox = new TFormatPanel(false, this);
    YDigitBox = new TFormatPanel(true, this);
    // The links must stand before the first SetLetter below, or the digit panels would not follow
    // the format letter.
    XStylebox->partner = XDigitBox;
    YStyleBox->partner = YDigitBox;
    GridX = new QCheckBox(QStringLiteral("Grid lines"), this);
    GridY = new QCheckBox(QStringLiteral("Grid lines"), this);
    SpinFirst = new QSpinBox(this);
    SpinLast = new QSpinBox(this);
    // A wide provisional range. FillRows narrows it to the rows of the chosen table before the
    // dialog is shown.
    SpinFirst->setRange(-99999, 99999);
    SpinLast->setRange(-99999, 99999);
    SmoothingBox = new QCheckBox(QStringLiteral("Spline fit"), this);
    AutoUpdate = new QCheckBox(QStringLiteral("Automatic update"), this);
    LegendBox = new QCheckBox(QStringLiteral("Add legend item"), this);
    ErrorBarsCB = new QCheckBox(QStringLiteral("Show error bars"), this);
    LineBox = new QComboBox(this);
    SymbolBox = new QComboBox(this);
    BarBox = new QComboBox(this);
    ColorBox = new QComboBox(this);
    FillLineStyles(LineBox);
    FillSymbols(SymbolBox, 0, 6);
    FillBarFills(BarBox);
    FillColors(ColorBox);
    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    OKBtn->setDefault(true);
    IntervalXLabel = new QLabel(QStringLiteral("Interval"), this);
    IntervalYLabel = new QLabel(QStringLiteral("Interval"), this);
    SymbolLabel = new QLabel(QStringLiteral("Symbol"), this);

    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Title"), this), row, 0);
    grid->addWidget(TitleEdit, row++, 1, 1, 5);
    grid->addWidget(WhichTableBox, row, 0, 1, 3);
    grid->addWidget(TableIDBox, row++, 3, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("X-Axis"), this), row, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Y-Axis"), this), row++, 3, 1, 3);
    grid->addWidget(ListBoxX, row, 0, 1, 3);
    grid->addWidget(ListBoxY, row++, 3, 1, 3);
    grid->addWidget(XScaleBox, row, 0, 1, 3);
    grid->addWidget(YScaleBox, row++, 3, 1, 3);
    // Lays out the scale controls of one axis in three grid columns from the given column on. It
    // works on a copy of row and returns the first free row, so that two axes can be placed side
    // by side.
    auto axisRows = [&](QLineEdit* min, QLineEdit* max, QLineEdit* interval, QLabel* intervalLabel, QRadioButton* lin,
                        QRadioButton* log, TFormatPanel* style, TFormatPanel* digits, QCheckBox* gridBox, int column) {
        int r = row;
        grid->addWidget(new QLabel(QStringLiteral("Minimum"), this), r, column);
        grid->addWidget(min, r++, column + 1, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Maximum"), this), r, column);
        grid->addWidget(max, r++, column + 1, 1, 2);
        grid->addWidget(intervalLabel, r, column);
        grid->addWidget(interval, r++, column + 1, 1, 2);
        grid->addWidget(lin, r, column);
        grid->addWidget(log, r++, column + 1);
        auto* formats = new QHBoxLayout;
        formats->addWidget(style);
        formats->addWidget(digits);
        formats->addWidget(gridBox);
        grid->addLayout(formats, r++, column, 1, 3);
        return r;
    };
    // The result for X is dropped, which leaves row where it was; the Y block then starts on the
    // same grid row three columns further right. Both blocks take five rows, so the result for Y
    // serves for both.
    axisRows(MinXV, MaxXV, IntervalVX, IntervalXLabel, LinearX, LogX, XStylebox, XDigitBox, GridX, 0);
    row = axisRows(MinYV, MaxYV, IntervalVY, IntervalYLabel, LinearY, LogY, YStyleBox, YDigitBox, GridY, 3);
    grid->addWidget(new QLabel(QStringLiteral("First Run"), this), row, 0);
    grid->addWidget(SpinFirst, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Last Run"), this), row, 2);
    grid->addWidget(SpinLast, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Line"), this), row, 0);
    grid->addWidget(LineBox, row, 1);
    grid->addWidget(SymbolLabel, row, 2);
    grid->addWidget(SymbolBox, row, 3);
    // Shares the grid cell of SymbolBox. The activation below hides one of the two, depending on
    // whether this is a bar plot.
    grid->addWidget(BarBox, row, 3);
    grid->addWidget(new QLabel(QStringLiteral("Color"), this), row, 4);
    grid->addWidget(ColorBox, row++, 5);
    grid->addWidget(SmoothingBox, row, 0, 1, 2);
    grid->addWidget(AutoUpdate, row, 2, 1, 2);
    grid->addWidget(LegendBox, row, 4, 1, 2);
    grid->addWidget(ErrorBarsCB, ++row, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, ++row, 0, 1, 6);

    // Activation.
    const int overlayTab = CurrentPlotNo >= 1 ? CurrentPlotNo - 1 : 0;
    // Must come before the reads of setup.tableKind, setup.Plot() and the stored scales below. The
    // plot is handed over counted from 0: with CurrentPlotNo 3 it is tab 2, and without a current
    // plot it is 0.
    setup.Activate(overlay, barPlot_, overlayTab);
    kind_ = setup.tableKind;
    BarBox->hide();
    if (barPlot_) {
        SymbolLabel->setText(QStringLiteral("Bar type"));
        LineBox->hide();
        SymbolBox->hide();
        BarBox->show();
        // Cleared as well as hidden, since SplinePermission and ErrorBarPermission go on working
        // on these boxes and Fields reads their state.
        SmoothingBox->setChecked(false);
        SmoothingBox->hide();
        ErrorBarsCB->setChecked(false);
        ErrorBarsCB->hide();
    }
    TPlotRec* plot = setup.Plot();
    if (overlay) {
        TitleEdit->setText(ToQString(plot ? plot->Title : std::string()));
        XScaleBox->show();
        YScaleBox->show();
    } else {
        TitleEdit->setText(QStringLiteral("Plot %1").arg(setup.plotNumber));
        XScaleBox->hide();
    }
    TitleEdit->setFocus();
    // The order matters: the kinds settle kind_, the tabs of that kind select the table, and the
    // lists and row limits are then read for that table. FillTables may change kind_ when the
    // wanted kind has no window.
    FillTables();
    FillTabs();
    FillLists(false, false);
    FillRows();
    SplinePermission();
    LinearY->show();
    LogY->show();
    // An overlay starts from the plot's last curve: same X column and axes, with the symbol and
    // colour moved on. A plot without curves gets its title in the caption and keeps the defaults
    // of the controls.
    if (overlay && plot) {
        // The title is parameter 1 of the caption, so it is set before the message text is loaded.
        SetMessageParam(1, plot->Title);
        setWindowTitle(ToQString(LoadMessageText(427)));
        if (!plot->Curves.empty()) {
            const TCurveRec& last = plot->Curves.back();
            std::vector<std::string> names;
            std::vector<std::int32_t> ids;
            PlotColumnNames(CurrentPlotTable(kind_), names, ids);
            // Curves store a column by its id while the list works with positions, hence the
            // search. If the column no longer exists, the first entry chosen by FillLists stays
            // selected.
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == last.XColumn())
                    ListBoxX->setCurrentRow(static_cast<int>(i));
            ErrorBarPermission();
            SplinePermission();
            XScaleBox->setCurrentIndex(last.XAxis() == 2 ? 1 : 0);
            ShowStored(1, last.XAxis() == 2 ? setup.upperX : setup.lowerX);
            GridX->hide();
            LinearY->setChecked(!last.LogScale(1));
            LogY->setChecked(last.LogScale(1));
            YStyleBox->SetLetter(LetterOf(last.ScaleFormat(1)));
            YDigitBox->SetDigits(last.ScaleDigits(1));
            LineBox->setCurrentIndex(last.LineStyle());
            const int symbol = last.Symbol();
            // Symbols 0 to 13 move one entry on, so 5 selects entry 6; 14 starts again at entry 1;
            // higher numbers keep their own entry, with 21 as the last, so 25 selects 21.
            SymbolBox->setCurrentIndex(symbol <= 13 ? symbol + 1 : symbol == 14 ? 1 : std::min(symbol, 21));
            // The next colour after the last curve's: 3 selects entry 4 and 14 selects entry 15.
            // Colours above 14 start again at entry 0.
            ColorBox->setCurrentIndex(last.Color() <= 14 ? last.Color() + 1 : 0);
            if (setup.rightYFlag) {
                YScaleBox->show();
                YScaleBox->setCurrentIndex(1);
                ShowStored(2, setup.rightY);
                GridY->hide();
            } else {
                YScaleBox->setCurrentIndex(0);
                ShowStored(2, setup.leftY);
                GridY->show();
            }
        }
    } else {
        setWindowTitle(ToQString(LoadMessageText(426)));
        YScaleBox->hide();
        YScaleBox->setCurrentIndex(0);
        LineBox->setCurrentIndex(1);
        if (barPlot_) {
            BarBox->setCurrentIndex(0);
            LineBox->setCurrentIndex(0);
        } else {
            SymbolBox->setCurrentIndex(1);
        }
        ColorBox->setCurrentIndex(0);
        SmoothingBox->setChecked(false);
        IntervalVX->clear();
        IntervalVY->clear();
        if (ListBoxX->count() > 0)
            ListBoxX->setCurrentRow(0);
        ErrorBarPermission();
        SplinePermission();
        LinearX->setChecked(true);
        LinearY->setChecked(true);
        XStylebox->SetLetter('A');
        YStyleBox->SetLetter('A');
        // Needs the X column, the linear button and the format letter set just above, because the
        // proposal is made from them. Y gets no range yet: none of its columns is selected, and
        // ListBoxYClick proposes one on the first choice.
        MinMax(1);
        const bool grids = Preferences.GridStyle() >= 0;
        GridX->setChecked(grids);
        GridY->setChecked(grids);
    }
    // OK needs at least one Y column; the handlers of the Y list and of the two table boxes switch
    // it on again.
    OKBtn->setEnabled(false);
    setup.curveTemplate.SetSourceTableKind(static_cast<std::int16_t>(kind_));

    // Connected after the filling above, so that selecting the first rows does not recompute
    // ranges or overwrite the stored scales just shown. The combo boxes use activated and the
    // buttons clicked, which Qt sends for the user's choices but not for setCurrentIndex or
    // setChecked.
    connect(ListBoxX, &QListWidget::itemSelectionChanged, this, &TPlotSetup::ListBoxXClick);
    connect(ListBoxY, &QListWidget::itemSelectionChanged, this, &TPlotSetup::ListBoxYClick);
    connect(WhichTableBox, &QComboBox::activated, this, [this] { WhichTableBoxChange(); });
    connect(TableIDBox, &QComboBox::activated, this, [this] { TableIDBoxChange(); });
    connect(XScaleBox, &QComboBox::activated, this, [this] { XScaleBoxChange(); });
    connect(YScaleBox, &QComboBox::activated, this, [this] { YScaleBoxChange(); });
    connect(LinearX, &QRadioButton::clicked, this, [this] { LinearLogClick(1, false); });
    connect(LogX, &QRadioButton::clicked, this, [this] { LinearLogClick(1, true); });
    connect(LinearY, &QRadioButton::clicked, this, [this] { LinearLogClick(2, false); });
    connect(LogY, &QRadioButton::clicked, this, [this] { LinearLogClick(2, true); });
    connect(SymbolBox, &QComboBox::activated, this, [this](int index) {
        // Choosing one of the entries 16 to 21 sets the line box back to its entry 0; a line can
        // still be chosen afterwards.
        if (index >= 16 && index <= 21)
            LineBox->setCurrentIndex(0);
    });
    connect(OKBtn, &QPushButton::clicked, this, &TPlotSetup::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TPlotSetup::CancelBtnClick);
}

// kind_ is both the wanted kind and the result, so it moves to another kind when its window does
// not exist.
void TPlotSetup::FillTables() { FillKindBox(WhichTableBox, kind_, kind_); }

// Fills the tab box and decides which table of the kind is used. A tab remembered from an earlier
// visit to this kind comes first, then the source table of the plot's last curve if it has the
// same kind, then the tab current in the table window.
void TPlotSetup::FillTabs()
{
    const std::vector<std::string> tabs = TabCaptions(kind_);
    TableIDBox->clear();
    for (const std::string& t : tabs)
        TableIDBox->addItem(ToQString(t));
    TableIDBox->setVisible(!tabs.empty());
    if (tabs.empty())
        return;
    // chosenTab_ counts from 1 so that 0 can mean that nothing is remembered for this kind.
    int chosen = chosenTab_[static_cast<std::size_t>(kind_)] > 0 ? chosenTab_[static_cast<std::size_t>(kind_)] - 1 : CurrentTab(kind_);
    const TPlotRec* plot = setup.Plot();
    if (chosenTab_[static_cast<std::size_t>(kind_)] == 0 && plot && !plot->Curves.empty() &&
        plot->Curves.back().SourceTableKind() == kind_) {
        std::int32_t n = plot->Curves.back().SourceTableNumber();
        // Curves from the Integral table store a run number, not a tab: with first run 4, run 5
        // gives 5 - 4 + 1 = 2, the second tab. A run or table outside the present tabs falls back
        // to the first.
        if (kind_ == tkIntegral && TableWindowOf(kind_))
            n = n - TableWindowOf(kind_)->IntegralFirstRun + 1;
        chosen = n >= 1 && n <= static_cast<std::int32_t>(tabs.size()) ? n - 1 : 0;
    }
    // A remembered tab may lie beyond the end if tables have been removed since.
    chosen = std::clamp(chosen, 0, static_cast<int>(tabs.size()) - 1);
    TableIDBox->setCurrentIndex(chosen);
    SelectTab(kind_, chosen);
}

// Refills both column lists from the kind's current table. What is kept is kept by position, not
// by column id, which suits a change between tables of one kind. X falls back to the first column;
// Y is left without a selection unless keepY is set.
void TPlotSetup::FillLists(bool keepX, bool keepY)
{
    const int x = ListBoxX->currentRow();
    std::vector<bool> selected;
    // Read before the lists are cleared. The marks of the first 100 columns are remembered;
    // columns beyond them come back unselected.
    for (int i = 0; i < ListBoxY->count() && i < 100; ++i)
        selected.push_back(ListBoxY->item(i)->isSelected());
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    PlotColumnNames(CurrentPlotTable(kind_), names, ids);
    // Clearing, filling and reselecting would each run the list handlers and propose new ranges
    // from half-filled lists. As the blockers last to the end of the method, callers refresh
    // ranges, permissions and the OK button themselves.
    const QSignalBlocker bx(ListBoxX), by(ListBoxY);
    ListBoxX->clear();
    ListBoxY->clear();
    for (const std::string& n : names) {
        ListBoxX->addItem(ToQString(n));
        ListBoxY->addItem(ToQString(n));
    }
    if (keepX && x >= 0 && x < ListBoxX->count())
        ListBoxX->setCurrentRow(x);
    else if (ListBoxX->count() > 0)
        ListBoxX->setCurrentRow(0);
    if (keepY)
        for (std::size_t i = 0; i < selected.size() && static_cast<int>(i) < ListBoxY->count(); ++i)
            ListBoxY->item(static_cast<int>(i))->setSelected(selected[i]);
}

// Sets the limits before the values, because a spin box cuts a value to the range it has at that
// moment. The upper limit is raised to the lower one if need be, so low 1 with high 0 gives the
// range 1 to 1.
void TPlotSetup::FillRows()
{
    std::int32_t first = 1, last = 1, low = 1, high = 1;
    PlotRowRange(kind_, first, last, low, high);
    SpinFirst->setRange(low, std::max(low, high));
    SpinLast->setRange(low, std::max(low, high));
    SpinFirst->setValue(first);
    SpinLast->setValue(last);
}

// Takes the check mark away where a spline is not possible, but does not put it back when it
// becomes possible again.
void TPlotSetup::SplinePermission()
{
    const bool allowed = SplineAllowedFor(kind_, ListBoxX->currentRow(), barPlot_);
    SmoothingBox->setEnabled(allowed);
    if (!allowed)
        SmoothingBox->setChecked(false);
}

// Besides enabling the box this also checks it, so error bars are proposed wherever they are
// possible and a mark the user removed returns with the next change of column. The topmost
// selected Y column decides, and -1 stands for none.
void TPlotSetup::ErrorBarPermission()
{
    const std::vector<int> ys = SelectedY();
    const bool allowed = ErrorBarsAllowedFor(kind_, ListBoxX->currentRow(), ys.empty() ? -1 : ys.front());
    ErrorBarsCB->setChecked(allowed);
    ErrorBarsCB->setEnabled(allowed);
}

// Positions in the list in ascending order, not column ids, so front() is the topmost selected
// column whatever the order of the clicks.
std::vector<int> TPlotSetup::SelectedY() const
{
    std::vector<int> ys;
    for (int i = 0; i < ListBoxY->count(); ++i)
        if (ListBoxY->item(i)->isSelected())
            ys.push_back(i);
    return ys;
}

// Shows a scale the plot already has and locks its controls, as a new curve on that axis has to
// take the scale as it is. The scale box handlers unlock them when the curve goes to an axis not
// yet in use.
void TPlotSetup::ShowStored(int axis, const StoredAxisScale& s)
{
    QLineEdit* min = axis == 1 ? MinXV : MinYV;
    QLineEdit* max = axis == 1 ? MaxXV : MaxYV;
    QLineEdit* interval = axis == 1 ? IntervalVX : IntervalVY;
    // A stored step of 0 is worked out from the range: 0 to 100 with 4 intervals gives 25, and
    // without an interval count a fifth of the range, 20.
    const real step = s.step != 0 ? s.step : (s.intervals > 0 ? (s.max - s.min) / s.intervals : (s.max - s.min) / 5);
    min->setText(ToQString(FormatValueText(s.format, s.min)));
    max->setText(ToQString(FormatValueText(s.format, s.max)));
    interval->setText(ToQString(FormatValueText(s.format, step)));
    for (QWidget* w : {static_cast<QWidget*>(min), static_cast<QWidget*>(max), static_cast<QWidget*>(interval)})
        w->setEnabled(false);
    QRadioButton* lin = axis == 1 ? LinearX : LinearY;
    QRadioButton* log = axis == 1 ? LogX : LogY;
    lin->setChecked(!s.log);
    log->setChecked(s.log);
    lin->setEnabled(false);
    log->setEnabled(false);
    TFormatPanel* style = axis == 1 ? XStylebox : YStyleBox;
    TFormatPanel* digits = axis == 1 ? XDigitBox : YDigitBox;
    // The letter is set before the panels are disabled: F or E can switch the digit panel on
    // through the partner link, and the two setEnabled calls below then lock both.
    style->SetLetter(s.format.kind == nfFixed ? 'F' : s.format.kind == nfExponential ? 'E' : 'A');
    // Digit counts a single figure cannot show are displayed as 0.
    digits->SetDigits(s.format.digits < 0 || s.format.digits > 9 ? 0 : s.format.digits);
    style->setEnabled(false);
    digits->setEnabled(false);
    (axis == 1 ? IntervalXLabel : IntervalYLabel)->setVisible(!s.log);
    interval->setVisible(!s.log);
}

// Fills the range controls of one axis, 1 for X and 2 for Y. If the curve goes to a scale the plot
// already has, that scale is shown locked; otherwise a range is proposed from the selected columns
// and the Linear or Log choice. Callers skip it while Ctrl is held, which keeps the numbers the
// user typed.
void TPlotSetup::MinMax(int axis)
{
    const bool x = axis == 1;
    bool exists = false;
    const StoredAxisScale* stored = nullptr;
    if (x) {
        // isHidden tells whether the box was hidden on purpose. isVisible would not do, since this
        // also runs in the constructor, where the dialog and all that is in it are not visible
        // yet.
        const bool upper = !XScaleBox->isHidden() && XScaleBox->currentIndex() == 1;
        if (overlay_ && !upper) {
            exists = setup.lowerX.exists;
            stored = &setup.lowerX;
        } else if (upper && setup.upperXFlag) {
            exists = true;
            stored = &setup.upperX;
        }
    } else {
        const bool right = !YScaleBox->isHidden() && YScaleBox->currentIndex() == 1;
        if (overlay_ && !right) {
            exists = setup.leftY.exists;
            stored = &setup.leftY;
        } else if (right && setup.rightYFlag) {
            exists = true;
            stored = &setup.rightY;
        }
    }
    // The scale chosen above may be missing, for example the lower X scale of a plot without one;
    // then the range is proposed as for a new axis.
    if (exists && stored) {
        ShowStored(axis, *stored);
        return;
    }
    QLineEdit* min = x ? MinXV : MinYV;
    QLineEdit* max = x ? MaxXV : MaxYV;
    QLineEdit* interval = x ? IntervalVX : IntervalVY;
    TFormatPanel* style = x ? XStylebox : YStyleBox;
    TFormatPanel* digits = x ? XDigitBox : YDigitBox;
    std::vector<int> positions;
    if (x)
        positions = {ListBoxX->currentRow()};
    else
        positions = SelectedY();
    const AxisScaleProposal p = ProposeAxisScale(kind_, positions, (x ? LogX : LogY)->isChecked());
    // Without usable numbers a message stands in the minimum field and the other two are emptied;
    // the format panels stay as they are.
    if (p.NoData()) {
        min->setText(ToQString(LoadMessageText(425)));
        max->clear();
        interval->clear();
        return;
    }
    // The digit count of the proposal is taken over where the user chose fixed or exponential; for
    // automatic the digit panel is switched off and keeps its figure.
    if (style->Letter() != 'A') {
        digits->setEnabled(true);
        digits->SetDigits(p.Digits);
    } else {
        digits->setEnabled(false);
    }
    min->setText(ToQString(FormatValueText(p.Format, p.Min)));
    max->setText(ToQString(FormatValueText(p.Format, p.Max)));
    interval->setText(ToQString(FormatValueText(p.Format, p.Step())));
    update();
}

// With Ctrl held the X range stays as typed; the permissions are worked out again in either case
// because they depend on the X column.
void TPlotSetup::ListBoxXClick()
{
    if (!(QApplication::keyboardModifiers() & Qt::ControlModifier))
        MinMax(1);
    SplinePermission();
    ErrorBarPermission();
}

// Runs on each change of the Y selection. With nothing selected it only switches OK off, and the
// last proposed range and a possible automatic entry stay.
void TPlotSetup::ListBoxYClick()
{
    const std::vector<int> ys = SelectedY();
    OKBtn->setEnabled(!ys.empty());
    if (ys.empty())
        return;
    // From two Y columns up each curve needs its own look, so an extra automatic entry is added
    // behind the 22 symbols and 16 colours, at positions 22 and 16, and selected. The symbol box's
    // count doubles as the record of whether the entry is there.
    const bool autoItems = ys.size() >= 2 && !barPlot_;
    const bool hasAuto = SymbolBox->count() > 22;
    if (autoItems && !hasAuto) {
        // Kept so that going back to one Y column can restore the symbol and colour chosen before
        // the automatic entries were selected.
        autoSymbolBefore_ = SymbolBox->currentIndex();
        autoColorBefore_ = ColorBox->currentIndex();
        SymbolBox->addItem(ToQString(LoadMessageText(428)));
        ColorBox->addItem(ToQString(LoadMessageText(428)));
        SymbolBox->setCurrentIndex(22);
        ColorBox->setCurrentIndex(16);
    } else if (!autoItems && hasAuto) {
        // The automatic entries are removed first and the earlier choice restored after, so that
        // no removed entry stays selected.
        SymbolBox->removeItem(22);
        ColorBox->removeItem(16);
        SymbolBox->setCurrentIndex(autoSymbolBefore_);
        ColorBox->setCurrentIndex(autoColorBefore_);
    }
    if (!(QApplication::keyboardModifiers() & Qt::ControlModifier))
        MinMax(2);
    ErrorBarPermission();
}

// Moves the dialog to another kind of table: tabs, rows and columns are refilled, and ranges are
// proposed afresh unless Ctrl is held.
void TPlotSetup::WhichTableBoxChange()
{
    // Must be stored before kind_ changes, because it belongs to the kind being left. It counts
    // from 1, so the second tab is 2, and a kind without tabs gets 0.
    chosenTab_[static_cast<std::size_t>(kind_)] = !TableIDBox->isHidden() ? TableIDBox->currentIndex() + 1 : 0;
    kind_ = WhichTableBox->currentData().toInt();
    setup.tableKind = kind_;
    FillTabs();
    FillRows();
    FillLists(false, false);
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    if (!ctrl)
        MinMax(1);
    if (!ctrl)
        MinMax(2);
    // The refill dropped the Y selection with the handlers blocked, so the state of OK is brought
    // up to date here.
    OKBtn->setEnabled(!SelectedY().empty());
    SplinePermission();
    ErrorBarPermission();
}

// Another table of the same kind: the selected columns are kept by position, so that matching
// columns of several tables can be looked at without choosing them again. The table is switched
// first, as rows and columns are then read for it.
void TPlotSetup::TableIDBoxChange()
{
    SelectTab(kind_, TableIDBox->currentIndex());
    FillRows();
    FillLists(true, true);
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    if (!ctrl)
        MinMax(1);
    OKBtn->setEnabled(!SelectedY().empty());
    if (!ctrl)
        MinMax(2);
}

// The lower scale and an upper scale already in use are shown locked. An upper scale not yet in
// use is the new curve's own, so its controls are opened, start out linear and get a proposed
// range.
void TPlotSetup::XScaleBoxChange()
{
    const bool upper = XScaleBox->currentIndex() == 1;
    if (!upper || setup.upperXFlag) {
        ShowStored(1, upper ? setup.upperX : setup.lowerX);
        return;
    }
    for (QWidget* w : {static_cast<QWidget*>(MinXV), static_cast<QWidget*>(MaxXV), static_cast<QWidget*>(IntervalVX),
                       static_cast<QWidget*>(XStylebox), static_cast<QWidget*>(LinearX), static_cast<QWidget*>(LogX)})
        w->setEnabled(true);
    // The digit panel is opened separately, since it has to stay off while the format is
    // automatic.
    XDigitBox->setEnabled(XStylebox->Letter() != 'A');
    // Set before MinMax, which reads the Log button to choose the kind of proposal.
    LinearX->setChecked(true);
    IntervalVX->show();
    IntervalXLabel->show();
    if (!(QApplication::keyboardModifiers() & Qt::ControlModifier))
        MinMax(1);
}

// The counterpart of XScaleBoxChange for the left and right Y scales: a scale in use is shown
// locked, while a right scale not yet in use is opened and gets a range from the selected Y
// columns.
void TPlotSetup::YScaleBoxChange()
{
    const bool right = YScaleBox->currentIndex() == 1;
    if (!right || setup.rightYFlag) {
        ShowStored(2, right ? setup.rightY : setup.leftY);
        return;
    }
    for (QWidget* w : {static_cast<QWidget*>(MinYV), static_cast<QWidget*>(MaxYV), static_cast<QWidget*>(IntervalVY),
                       static_cast<QWidget*>(YStyleBox), static_cast<QWidget*>(LinearY), static_cast<QWidget*>(LogY)})
        w->setEnabled(true);
    YDigitBox->setEnabled(YStyleBox->Letter() != 'A');
    LinearY->setChecked(true);
    IntervalVY->show();
    IntervalYLabel->show();
    if (!(QApplication::keyboardModifiers() & Qt::ControlModifier))
        MinMax(2);
}

// Linear and logarithmic ranges differ, so the range is proposed again, this time even with Ctrl
// held. A log scale has no interval. The format is reset after MinMax, which may itself change the
// digits; setting A also switches the digit panel off.
void TPlotSetup::LinearLogClick(int axis, bool log)
{
    QLineEdit* interval = axis == 1 ? IntervalVX : IntervalVY;
    QLabel* label = axis == 1 ? IntervalXLabel : IntervalYLabel;
    interval->setVisible(!log);
    label->setVisible(!log);
    MinMax(axis);
    if (log) {
        (axis == 1 ? XStylebox : YStyleBox)->SetLetter('A');
        (axis == 1 ? XDigitBox : YDigitBox)->SetDigits(3);
    }
}

// A snapshot of the controls for the engine. Columns go over as list positions and numbers as the
// text typed, so reading the numbers and refusing bad ones is left to the engine.
PlotSetupFields TPlotSetup::Fields() const
{
    PlotSetupFields f;
    f.title = FromQString(TitleEdit->text());
    f.xPosition = ListBoxX->currentRow();
    f.yPositions = SelectedY();
    f.firstRun = SpinFirst->value();
    f.lastRun = SpinLast->value();
    // Counts only where the box is offered; isHidden is true for the boxes a bar plot does
    // without.
    f.spline = SmoothingBox->isChecked() && !SmoothingBox->isHidden();
    f.splineEnabled = SmoothingBox->isEnabled();
    f.autoUpdate = AutoUpdate->isChecked();
    f.legend = LegendBox->isChecked();
    f.errorBars = ErrorBarsCB->isChecked() && !ErrorBarsCB->isHidden();
    f.lineStyle = LineBox->currentIndex();
    f.symbol = SymbolBox->currentIndex();
    f.bar = BarBox->currentIndex();
    f.color = ColorBox->currentIndex();
    f.minX = FromQString(MinXV->text());
    f.maxX = FromQString(MaxXV->text());
    f.intervalX = FromQString(IntervalVX->text());
    f.minY = FromQString(MinYV->text());
    f.maxY = FromQString(MaxYV->text());
    f.intervalY = FromQString(IntervalVY->text());
    f.intervalXEnabled = IntervalVX->isEnabled();
    f.intervalYEnabled = IntervalVY->isEnabled();
    f.xStyle = XStylebox->Letter();
    f.yStyle = YStyleBox->Letter();
    f.xDigits = XDigitBox->Digits();
    f.yDigits = YDigitBox->Digits();
    f.logX = LogX->isChecked();
    f.logY = LogY->isChecked();
    f.gridX = GridX->isChecked();
    f.gridY = GridY->isChecked();
    // Tells the engine whether the user had a choice of axis at all, as the scale boxes are hidden
    // for a new plot.
    f.xScaleVisible = !XScaleBox->isHidden();
    f.yScaleVisible = !YScaleBox->isHidden();
    f.xScale = XScaleBox->currentIndex();
    f.yScale = YScaleBox->currentIndex();
    return f;
}

void TPlotSetup::OKBtnClick()
{
    setup.tableKind = kind_;
    const SetupField refused = setup.OK(Fields());
    // A refused field is told in words before it takes the focus.
    if (refused != SetupField::None && !setup.refusal.empty())
        ShowMessageBox(setup.refusal, 0, false);
    // The dialog closes only when nothing was refused; in the other cases it stays open with what
    // was typed, and the field to correct gets the focus with its text selected.
    switch (refused) {
    case SetupField::None: accept(); return;
    case SetupField::FirstRun:
        SpinFirst->setFocus();
        SpinFirst->selectAll();
        return;
    case SetupField::LastRun:
        SpinLast->setFocus();
        SpinLast->selectAll();
        return;
    case SetupField::MinX: FocusEdit(MinXV); return;
    case SetupField::MaxX: FocusEdit(MaxXV); return;
    case SetupField::IntervalX: FocusEdit(IntervalVX); return;
    case SetupField::MinY: FocusEdit(MinYV); return;
    case SetupField::MaxY: FocusEdit(MaxYV); return;
    case SetupField::IntervalY: FocusEdit(IntervalVY); return;
    default: return;
    }
}

void TPlotSetup::CancelBtnClick() { reject(); }

// Escape and the window's close button reach reject as the Cancel button does, so the engine's
// Cancel runs on each of these ways out. OK leaves through accept and does not pass here.
void TPlotSetup::reject()
{
    setup.Cancel();
    QDialog::reject();
}

// ---- Modify Axis.

TModAxisDlg::TModAxisDlg(int axis, QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 67);
    auto* layout = new QGridLayout(this);
    auto* scale = new QGroupBox(QStringLiteral("Scale"), this);
    auto* scaleLayout = new QVBoxLayout(scale);
    static const char* const kNames[4] = {"X-axis (upper)", "X-Axis (lower)", "Y-Axis (left)", "Y-Axis (right)"};
    auto* axes = new QButtonGroup(this);
    // The list gives the order on screen, while the axis number picks the caption and the place in
    // AxisButtons; the two orders differ.
    for (int a : {paLowerX, paLeftY, paRightY, paUpperX}) {
        AxisButtons[static_cast<std::size_t>(a)] = new QRadioButton(QString::fromLatin1(kNames[a]), scale);
        scaleLayout->addWidget(AxisButtons[static_cast<std::size_t>(a)]);
        axes->addButton(AxisButtons[static_cast<std::size_t>(a)]);
    }
    AutoRescaleCB = new QCheckBox(QStringLiteral("Automatic scaling"), this);
    MinVE = new QLineEdit(this);
    MaxVE = new QLineEdit(this);
    IntervalV = new QLineEdit(this);
    LinearBox = new QRadioButton(QStringLiteral("Linear"), this);
    LogBox = new QRadioButton(QStringLiteral("Log"), this);
    // Radio buttons of one parent are exclusive together with those of its
    // boxes (the axis buttons), so the scale's pair is a group of its own.
    auto* scaleKind = new QButtonGroup(this);
    scaleKind->addButton(LinearBox);
    scaleKind->addButton(LogBox);
    LogTicks = new QCheckBox(QStringLiteral("Show ticks at 2,3..9"), this);
    GridBox = new QCheckBox(QStringLiteral("Grid lines"), this);
    ZeroBox = new QCheckBox(QStringLiteral("Zero line"), this);
    // A flat button that looks like a label: pressing it switches the number beside it between
    // ticks and grid lines per division.
    GridsorTicksC = new QPushButton(QStringLiteral("# Ticks/Division"), this);
    GridsorTicksC->setFlat(true);
    MinorTicksV = new QLineEdit(this);
    ShowScaleBox = new QCheckBox(QStringLiteral("Show scale"), this);
    DisplayBox = new QGroupBox(QStringLiteral("Display"), this);
    Stylebox = new TFormatPanel(false, DisplayBox);
    DigitBox = new TFormatPanel(true, DisplayBox);
    Stylebox->partner = DigitBox;
    SFontBox = new QComboBox(DisplayBox);
    SFontBox->addItems({QStringLiteral("Default"), QStringLiteral("Arial"), QStringLiteral("Times New Roman"),
                        QStringLiteral("Courier New"), QStringLiteral("Symbol"), QStringLiteral("Century SchoolBk"),
                        QStringLiteral("Bookman Old Style"), QStringLiteral("MS Sans Serif")});
    SizeV = new QLineEdit(DisplayBox);
    BoldBox = new QCheckBox(QStringLiteral("Bold"), DisplayBox);
    ItalicBox = new QCheckBox(QStringLiteral("Italic"), DisplayBox);
    ColorBox = new QComboBox(DisplayBox);
    FillColors(ColorBox);
    auto* display = new QGridLayout(DisplayBox);
    display->addWidget(Stylebox, 0, 0);
    display->addWidget(DigitBox, 0, 1);
    display->addWidget(SFontBox, 0, 2, 1, 2);
    display->addWidget(new QLabel(QStringLiteral("Size"), DisplayBox), 1, 0);
    display->addWidget(SizeV, 1, 1);
    display->addWidget(BoldBox, 1, 2);
    display->addWidget(ItalicBox, 1, 3);
    display->addWidget(ColorBox, 2, 0, 1, 4);
    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    OKBtn->setDefault(true);
    int row = 0;
    layout->addWidget(scale, row, 0, 4, 1);
    layout->addWidget(AutoRescaleCB, row++, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Minimum"), this), row, 1);
    layout->addWidget(MinVE, row++, 2);
    layout->addWidget(new QLabel(QStringLiteral("Maximum"), this), row, 1);
    layout->addWidget(MaxVE, row++, 2);
    layout->addWidget(new QLabel(QStringLiteral("Interval"), this), row, 1);
    layout->addWidget(IntervalV, row++, 2);
    layout->addWidget(LinearBox, row, 0);
    layout->addWidget(LogBox, row, 1);
    layout->addWidget(LogTicks, row++, 2);
    layout->addWidget(GridBox, row, 0);
    layout->addWidget(ZeroBox, row, 1);
    auto* ticks = new QHBoxLayout;
    ticks->addWidget(GridsorTicksC);
    ticks->addWidget(MinorTicksV);
    layout->addLayout(ticks, row++, 2);
    layout->addWidget(ShowScaleBox, row++, 0);
    layout->addWidget(DisplayBox, row++, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons, row, 0, 1, 3);

    // Must run before rightAxisPresent is read and before SetDefaults fills the fields.
    engine.Open(axis);
    const TPlotRec* plot = PlotWindow().Current();
    setWindowTitle(QStringLiteral("Modify Axis for ") + ToQString((plot ? plot->Title : std::string()).substr(0, 96)));
    // Axes the plot does not have cannot be chosen.
    AxisButtons[paRightY]->setEnabled(engine.rightAxisPresent);
    AxisButtons[paUpperX]->setEnabled(PlotWindow().X2ScaleExists());
    AxisFields f;
    if (engine.SetDefaults(axis, f))
        Show(f);

    for (int a = 0; a < 4; ++a)
        connect(AxisButtons[static_cast<std::size_t>(a)], &QRadioButton::clicked, this, [this, a] {
            // A press on the axis already shown must not reload the fields, which would lose what
            // has been typed.
            if (a == engine.axis)
                return;
            AxisFields next;
            // Leaving an axis hands over its fields first. If one is refused, the mark goes back
            // to the axis the engine is still on and the bad field gets the focus; otherwise the
            // fields of the new axis are shown.
            const AxisField refused = engine.ChangeAxis(Read(), a, next);
            if (refused != AxisField::None) {
                AxisButtons[static_cast<std::size_t>(engine.axis)]->setChecked(true);
                Focus(refused);
                return;
            }
            Show(next);
        });
    // These handlers hang on clicked, which setChecked does not send. Show therefore sets the
    // dependent controls itself, and a new dependency has to be added in both places.
    connect(LogBox, &QRadioButton::clicked, this, [this] {
        for (QWidget* w : {static_cast<QWidget*>(ZeroBox), static_cast<QWidget*>(IntervalV),
                           static_cast<QWidget*>(GridsorTicksC), static_cast<QWidget*>(MinorTicksV)})
            w->hide();
        Stylebox->SetLetter('A');
        LogTicks->show();
    });
    connect(LinearBox, &QRadioButton::clicked, this, [this] {
        for (QWidget* w : {static_cast<QWidget*>(ZeroBox), static_cast<QWidget*>(IntervalV),
                           static_cast<QWidget*>(GridsorTicksC), static_cast<QWidget*>(MinorTicksV)})
            w->setVisible(!bands_);
        LogTicks->hide();
    });
    connect(ShowScaleBox, &QCheckBox::clicked, this, [this](bool on) {
        DisplayBox->setVisible(on);
        // A scale being switched on starts with the fixed format, which through the partner link
        // opens the digit panel as well.
        if (on)
            Stylebox->SetLetter('F');
    });
    connect(GridBox, &QCheckBox::clicked, this, [this](bool on) {
        GridsorTicksC->setEnabled(on);
        if (!on) {
            // Without grid lines the number can only mean ticks, so the caption goes back to ticks
            // and the switch is locked.
            ticksMode_ = true;
            GridsorTicksC->setText(QStringLiteral("# Ticks/Division"));
        }
    });
    connect(GridsorTicksC, &QPushButton::clicked, this, [this] {
        ticksMode_ = !ticksMode_;
        GridsorTicksC->setText(ticksMode_ ? QStringLiteral("# Ticks/Division") : QStringLiteral("# Grids/Division"));
    });
    connect(AutoRescaleCB, &QCheckBox::clicked, this, [this](bool on) {
        // With automatic scaling the range is not the user's to type, so its three fields are
        // locked.
        MinVE->setEnabled(!on);
        MaxVE->setEnabled(!on);
        IntervalV->setEnabled(!on);
    });
    connect(OKBtn, &QPushButton::clicked, this, &TModAxisDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TModAxisDlg::CancelBtnClick);
}

void TModAxisDlg::Show(const AxisFields& f)
{
    // Kept as the starting point of Read, so that members without a control of their own come back
    // unchanged.
    shown_ = f;
    bands_ = f.bands;
    AxisButtons[static_cast<std::size_t>(engine.axis)]->setChecked(true);
    AutoRescaleCB->setChecked(f.autoScale);
    MinVE->setText(ToQString(f.min));
    MaxVE->setText(ToQString(f.max));
    IntervalV->setText(ToQString(f.interval));
    // From here on isModified reports the user's typing alone; Read passes it on as minEdited and
    // maxEdited.
    MinVE->setModified(false);
    MaxVE->setModified(false);
    LinearBox->setChecked(f.linear);
    LogBox->setChecked(!f.linear);
    LogTicks->setChecked(f.logTicks);
    LogTicks->setVisible(!f.linear);
    for (QWidget* w : {static_cast<QWidget*>(ZeroBox), static_cast<QWidget*>(IntervalV), static_cast<QWidget*>(GridsorTicksC),
                       static_cast<QWidget*>(MinorTicksV)})
        w->setVisible(f.linear && !f.bands);
    ticksMode_ = f.ticksMode;
    GridsorTicksC->setText(ticksMode_ ? QStringLiteral("# Ticks/Division") : QStringLiteral("# Grids/Division"));
    GridBox->setChecked(f.grid);
    GridsorTicksC->setEnabled(f.grid);
    ZeroBox->setChecked(f.zeroLine);
    MinorTicksV->setText(ToQString(f.minorTicks));
    ShowScaleBox->setChecked(f.showScale);
    DisplayBox->setVisible(f.showScale);
    Stylebox->SetLetter(f.style);
    DigitBox->SetDigits(f.digits);
    DigitBox->setEnabled(f.style != 'A');
    // The box has eight fonts and the colour box sixteen colours; a number outside that range is
    // brought to the nearest entry.
    SFontBox->setCurrentIndex(std::clamp(f.font, 0, 7));
    SizeV->setText(ToQString(f.size));
    BoldBox->setChecked(f.bold);
    ItalicBox->setChecked(f.italic);
    ColorBox->setCurrentIndex(std::clamp(f.color, 0, 15));
    LinearBox->setVisible(!f.bands);
    LogBox->setVisible(!f.bands);
    GridBox->setVisible(!f.bands);
    MinVE->setEnabled(!f.autoScale);
    MaxVE->setEnabled(!f.autoScale);
    IntervalV->setEnabled(!f.autoScale);
}

// Starts from the fields last shown and overwrites what has a control. Numbers stay text and are
// checked by the engine.
AxisFields TModAxisDlg::Read() const
{
    AxisFields f = shown_;
    f.autoScale = AutoRescaleCB->isChecked();
    f.min = FromQString(MinVE->text());
    f.max = FromQString(MaxVE->text());
    f.minEdited = MinVE->isModified();
    f.maxEdited = MaxVE->isModified();
    f.interval = FromQString(IntervalV->text());
    f.linear = LinearBox->isChecked();
    f.logTicks = LogTicks->isChecked();
    f.grid = GridBox->isChecked();
    f.zeroLine = ZeroBox->isChecked();
    f.minorTicks = FromQString(MinorTicksV->text());
    f.ticksMode = ticksMode_;
    f.showScale = ShowScaleBox->isChecked();
    f.style = Stylebox->Letter();
    f.digits = DigitBox->Digits();
    f.font = SFontBox->currentIndex();
    f.size = FromQString(SizeV->text());
    f.bold = BoldBox->isChecked();
    f.italic = ItalicBox->isChecked();
    f.color = ColorBox->currentIndex();
    return f;
}

void TModAxisDlg::Focus(AxisField field)
{
    switch (field) {
    case AxisField::Min: FocusEdit(MinVE); break;
    case AxisField::Max: FocusEdit(MaxVE); break;
    case AxisField::Interval: FocusEdit(IntervalV); break;
    case AxisField::MinorTicks: FocusEdit(MinorTicksV); break;
    case AxisField::Size: FocusEdit(SizeV); break;
    default: break;
    }
}

// Closes when the engine takes the fields; a refusal keeps the dialog open at the field named.
void TModAxisDlg::OKBtnClick()
{
    const AxisField refused = engine.OK(Read());
    if (refused != AxisField::None) {
        // A minimum that automatic scaling chose cannot be typed over until
        // the range is the user's again.
        if (refused == AxisField::Min && !MinVE->isEnabled()) {
            AutoRescaleCB->setChecked(false);
            for (QLineEdit* e : {MinVE, MaxVE, IntervalV})
                e->setEnabled(true);
        }
        Focus(refused);
        return;
    }
    accept();
}

void TModAxisDlg::CancelBtnClick() { reject(); }

void TModAxisDlg::reject()
{
    engine.Cancel();
    QDialog::reject();
}

// ---- Modify Plot.

TModPlot::TModPlot(QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 66);
    // Read once, so that the width and height are shown and read back in the same unit for as long
    // as the dialog is open.
    english_ = UnitSystem.EnglishUnits();
    auto* layout = new QGridLayout(this);
    TitleEdit = new QLineEdit(this);
    TitleEdit->setMaxLength(80);
    PlotListBox = new QListWidget(this);
    Delete = Button("Delete", this);
    LineGroup = new QGroupBox(QStringLiteral("Plot line"), this);
    LineBox = new QComboBox(LineGroup);
    FillLineStyles(LineBox);
    ColorBox = new QComboBox(LineGroup);
    FillColors(ColorBox);
    SymbolBox = new QComboBox(LineGroup);
    FillSymbols(SymbolBox, 0, 6);
    SizeTrack = new QSlider(Qt::Horizontal, LineGroup);
    SizeTrack->setRange(4, 18);
    SpinShow = new QSpinBox(LineGroup);
    SpinShow->setRange(0, 99999);
    SmoothingBox = new QCheckBox(QStringLiteral("Spline fit"), LineGroup);
    AutoUpdate = new QCheckBox(QStringLiteral("Automatic update"), LineGroup);
    HotWirePropsB = Button("Data", LineGroup);
    ErrorBarsXCB = new QCheckBox(QStringLiteral("X-axis"), LineGroup);
    ErrorBarsYCB = new QCheckBox(QStringLiteral("Y-axis"), LineGroup);
    X1RB = new QRadioButton(QStringLiteral("X1"), LineGroup);
    X2RB = new QRadioButton(QStringLiteral("X2"), LineGroup);
    Y1RB = new QRadioButton(QStringLiteral("Y1"), LineGroup);
    Y2RB = new QRadioButton(QStringLiteral("Y2"), LineGroup);
    // The X and Y axis choices share one parent and need a group each, or choosing X2 would clear
    // the Y choice.
    auto* xg = new QButtonGroup(this);
    xg->addButton(X1RB);
    xg->addButton(X2RB);
    auto* yg = new QButtonGroup(this);
    yg->addButton(Y1RB);
    yg->addButton(Y2RB);
    auto* line = new QGridLayout(LineGroup);
    line->addWidget(new QLabel(QStringLiteral("Line"), LineGroup), 0, 0);
    line->addWidget(LineBox, 0, 1);
    line->addWidget(new QLabel(QStringLiteral("Color"), LineGroup), 0, 2);
    line->addWidget(ColorBox, 0, 3);
    line->addWidget(new QLabel(QStringLiteral("Symbol"), LineGroup), 1, 0);
    line->addWidget(SymbolBox, 1, 1);
    line->addWidget(SizeTrack, 1, 2, 1, 2);
    line->addWidget(new QLabel(QStringLiteral("Show every"), LineGroup), 2, 0);
    line->addWidget(SpinShow, 2, 1);
    line->addWidget(new QLabel(QStringLiteral("points"), LineGroup), 2, 2);
    line->addWidget(SmoothingBox, 3, 0, 1, 2);
    line->addWidget(AutoUpdate, 3, 2);
    line->addWidget(HotWirePropsB, 3, 3);
    line->addWidget(new QLabel(QStringLiteral("Error bars"), LineGroup), 4, 0);
    line->addWidget(ErrorBarsXCB, 4, 1);
    line->addWidget(ErrorBarsYCB, 4, 2);
    line->addWidget(X1RB, 5, 0);
    line->addWidget(X2RB, 5, 1);
    line->addWidget(Y1RB, 5, 2);
    line->addWidget(Y2RB, 5, 3);
    auto* border = new QGroupBox(QStringLiteral("Border"), this);
    BorderLineBox = new QComboBox(border);
    BorderLineBox->addItems({QStringLiteral("Normal"), QStringLiteral("Thick")});
    BorderColorBox = new QComboBox(border);
    FillColors(BorderColorBox);
    Width = new QLineEdit(border);
    Height = new QLineEdit(border);
    WidthUnits = new QLabel(english_ ? QStringLiteral("in") : QStringLiteral("cm"), border);
    HeightUnits = new QLabel(english_ ? QStringLiteral("in") : QStringLiteral("cm"), border);
    auto* b = new QGridLayout(border);
    b->addWidget(BorderLineBox, 0, 0);
    b->addWidget(BorderColorBox, 0, 1, 1, 2);
    b->addWidget(new QLabel(QStringLiteral("Width"), border), 1, 0);
    b->addWidget(Width, 1, 1);
    b->addWidget(WidthUnits, 1, 2);
    b->addWidget(new QLabel(QStringLiteral("Height"), border), 2, 0);
    b->addWidget(Height, 2, 1);
    b->addWidget(HeightUnits, 2, 2);
    GridGroup = new QGroupBox(QStringLiteral("Grid lines"), this);
    GridLineBox = new QComboBox(GridGroup);
    GridLineBox->addItems({QStringLiteral("Solid"), QStringLiteral("Dotted")});
    GridColorBox = new QComboBox(GridGroup);
    FillColors(GridColorBox);
    auto* g = new QHBoxLayout(GridGroup);
    g->addWidget(GridLineBox);
    g->addWidget(GridColorBox);
    WhiteBG = new QCheckBox(QStringLiteral("White background"), this);
    XChange = new QCheckBox(QStringLiteral("Exchange X and Y"), this);
    BandedLegendBox = new QCheckBox(QStringLiteral("Include legend"), this);
    OKBtn = Button("OK", this);
    ApplyBtn = Button("Apply", this);
    CancelBtn = Button("Cancel", this);
    OKBtn->setDefault(true);
    layout->addWidget(TitleEdit, 0, 0, 1, 2);
    layout->addWidget(PlotListBox, 1, 0);
    layout->addWidget(Delete, 1, 1, Qt::AlignTop);
    layout->addWidget(LineGroup, 2, 0, 1, 2);
    layout->addWidget(border, 3, 0);
    layout->addWidget(GridGroup, 3, 1);
    layout->addWidget(WhiteBG, 4, 0);
    layout->addWidget(XChange, 4, 1);
    layout->addWidget(BandedLegendBox, 5, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons, 6, 0, 1, 2);

    // Comes before the curve list and the plot fields are asked for. FillCurveList then shows the
    // last curve of the plot.
    engine.Open();
    const TPlotRec* plot = PlotWindow().Current();
    TitleEdit->setText(ToQString(plot ? plot->Title : std::string()));
    SetMessageParam(1, std::to_string(CurrentPlotNo));
    setWindowTitle(ToQString(LoadMessageText(448) + ": " + (plot ? plot->Title : std::string())));
    FillCurveList();
    plot_ = engine.ShowPlot(english_);
    Width->setText(ToQString(plot_.width));
    Height->setText(ToQString(plot_.height));
    BorderColorBox->setCurrentIndex(std::clamp(plot_.borderColor, 0, 15));
    WhiteBG->setChecked(plot_.whiteBackground);
    GridColorBox->setCurrentIndex(std::clamp(plot_.gridColor, 0, 15));
    GridLineBox->setCurrentIndex(std::clamp(plot_.gridStyle, 0, 1));
    BorderLineBox->setCurrentIndex(plot_.thickBorder ? 1 : 0);

    connect(PlotListBox, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means the list has no current entry, and the row the engine already holds needs
        // no reload. The engine is moved first, then the controls are filled from the new curve,
        // replacing what they held.
        if (row >= 0 && row != engine.selected) {
            engine.SelectCurve(row);
            ShowCurve(row);
        }
    });
    connect(SymbolBox, &QComboBox::activated, this, [this](int index) {
        const bool none = index == 0;
        // Entry 0 is no symbol, so size and spacing make no sense for it; entries from 16 up have
        // no adjustable size and set the line box back to entry 0.
        SizeTrack->setEnabled(!none && index < 16);
        SpinShow->setEnabled(!none);
        if (index >= 16)
            LineBox->setCurrentIndex(0);
    });
    // Refills the symbol box so that its pictures show the size and colour now chosen.
    connect(SizeTrack, &QSlider::valueChanged, this, [this](int size) { FillSymbols(SymbolBox, ColorBox->currentIndex(), size); });
    connect(ColorBox, &QComboBox::activated, this, [this](int c) { FillSymbols(SymbolBox, c, SizeTrack->value()); });
    connect(AutoUpdate, &QCheckBox::clicked, this, [this](bool on) { HotWirePropsB->setEnabled(on); });
    connect(BandedLegendBox, &QCheckBox::clicked, this, [](bool on) {
        // Written to the plot at once, before OK or Apply; ReadPlot passes the same mark on as
        // well.
        if (TPlotRec* p = PlotWindow().Current())
            p->Settings.SetBandedLegend(on);
    });
    connect(HotWirePropsB, &QPushButton::clicked, this, &TModPlot::HotWirePropsBClick);
    connect(Delete, &QPushButton::clicked, this, &TModPlot::DeleteClick);
    connect(ApplyBtn, &QPushButton::clicked, this, &TModPlot::ApplyClick);
    connect(OKBtn, &QPushButton::clicked, this, &TModPlot::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TModPlot::CancelBtnClick);
}

// Rebuilds the list and the controls that depend on the set of curves, then shows the last curve.
// It runs on opening and after each deletion, since a deletion may change which axes exist and
// which choices are offered.
void TModPlot::FillCurveList()
{
    // The rebuild would otherwise report row changes for a half-filled list; because they are
    // blocked, ShowCurve is called by hand at the end.
    const QSignalBlocker block(PlotListBox);
    PlotListBox->clear();
    for (const std::string& line : engine.CurveList())
        PlotListBox->addItem(ToQString(line));
    plot_ = engine.ShowPlot(english_);
    XChange->setVisible(plot_.exchangeShown);
    // The box asks for an exchange to be carried out and does not show a state, so it starts out
    // clear.
    XChange->setChecked(false);
    GridGroup->setVisible(plot_.gridShown);
    BandedLegendBox->setVisible(plot_.bandedLegendShown);
    BandedLegendBox->setChecked(plot_.bandedLegend);
    X1RB->setEnabled(engine.upperXExists);
    X2RB->setEnabled(engine.upperXExists);
    Y1RB->setEnabled(engine.rightYExists);
    Y2RB->setEnabled(engine.rightYExists);
    // An empty list gives -1, which clears the current row and is handed on to ShowCurve.
    const int last = PlotListBox->count() - 1;
    PlotListBox->setCurrentRow(last);
    ShowCurve(last);
}

// Fills the line controls from one curve. Several setters depend on earlier ones, so their order
// has to be kept.
void TModPlot::ShowCurve(int position)
{
    curve_ = engine.ShowCurve(position);
    LineGroup->setVisible(!curve_.bands);
    // The exchange needs both: a curve that is not a band, and a plot that offers it.
    XChange->setVisible(!curve_.bands && plot_.exchangeShown);
    LineBox->setCurrentIndex(std::clamp(curve_.lineStyle, 0, 6));
    ColorBox->setCurrentIndex(std::clamp(curve_.color, 0, 15));
    // Once connected, a change of the slider refills the symbol box with the colour set on the
    // line above. Colour and size therefore come first and the symbol is selected further down,
    // after the refill.
    SizeTrack->setValue(curve_.symbolSize);
    // The largest spacing is one less than the number of points, 49 for a curve of 50, and 0
    // without a plot or a curve at this position. The limit is set before the value, which would
    // otherwise be cut to the limit of the curve shown before.
    SpinShow->setMaximum(std::max(0, static_cast<int>(PlotWindow().Current() && position >= 0 &&
                                                              position < static_cast<int>(PlotWindow().Current()->Curves.size())
                                                          ? PlotWindow().Current()->Curves[static_cast<std::size_t>(position)].PointCount() - 1
                                                          : 0)));
    SpinShow->setValue(curve_.symbolEvery);
    SmoothingBox->setEnabled(curve_.splineEnabled);
    SmoothingBox->setChecked(curve_.spline);
    SymbolBox->setCurrentIndex(std::clamp(curve_.symbol, 0, 21));
    AutoUpdate->setEnabled(curve_.autoUpdateEnabled);
    AutoUpdate->setChecked(curve_.autoUpdate);
    HotWirePropsB->setEnabled(curve_.dataEnabled);
    ErrorBarsXCB->setEnabled(curve_.errorXEnabled);
    ErrorBarsYCB->setEnabled(curve_.errorYEnabled);
    ErrorBarsXCB->setChecked(curve_.errorX);
    ErrorBarsYCB->setChecked(curve_.errorY);
    X2RB->setChecked(curve_.upperX);
    X1RB->setChecked(!curve_.upperX);
    Y2RB->setChecked(curve_.rightY);
    Y1RB->setChecked(!curve_.rightY);
}

// Starts from the fields last shown, so members without a control survive. Spline and automatic
// update count only while their boxes are enabled, whatever mark they carry.
CurveFields TModPlot::ReadCurve() const
{
    CurveFields f = curve_;
    f.lineStyle = LineBox->currentIndex();
    f.color = ColorBox->currentIndex();
    f.symbol = SymbolBox->currentIndex();
    f.symbolSize = SizeTrack->value();
    f.symbolEvery = SpinShow->value();
    f.spline = SmoothingBox->isChecked() && SmoothingBox->isEnabled();
    f.autoUpdate = AutoUpdate->isChecked() && AutoUpdate->isEnabled();
    f.errorX = ErrorBarsXCB->isChecked();
    f.errorY = ErrorBarsYCB->isChecked();
    f.upperX = X2RB->isChecked();
    f.rightY = Y2RB->isChecked();
    return f;
}

// Built on the fields the engine gave, with the controls written over them. Width and height stay
// text, in the unit fixed when the dialog opened.
PlotFields TModPlot::ReadPlot() const
{
    PlotFields f = plot_;
    f.title = FromQString(TitleEdit->text());
    f.whiteBackground = WhiteBG->isChecked();
    f.borderColor = BorderColorBox->currentIndex();
    f.gridColor = GridColorBox->currentIndex();
    f.gridStyle = GridLineBox->currentIndex();
    f.thickBorder = BorderLineBox->currentIndex() == 1;
    f.width = FromQString(Width->text());
    f.height = FromQString(Height->text());
    f.exchange = XChange->isChecked() && XChange->isEnabled();
    // The box is also hidden while a band is selected, so the plot's own flag keeps the answer
    // true in that case.
    f.exchangeShown = !XChange->isHidden() || plot_.exchangeShown;
    f.bandedLegend = BandedLegendBox->isChecked();
    return f;
}

// Returns true when nothing was refused, so that callers can go on; for a refused size it moves
// the focus first.
bool TModPlot::Focus(PlotField field)
{
    if (field == PlotField::Width)
        FocusEdit(Width);
    else if (field == PlotField::Height)
        FocusEdit(Height);
    return field == PlotField::None;
}

// Applies without closing. After success the exchange box takes the value plot holds after the
// call; after a refusal it keeps its mark.
void TModPlot::ApplyClick()
{
    PlotFields plot = ReadPlot();
    if (!Focus(engine.ApplyChanges(ReadCurve(), plot, english_)))
        return;
    XChange->setChecked(plot.exchange);
}

void TModPlot::OKBtnClick()
{
    PlotFields plot = ReadPlot();
    if (!Focus(engine.OK(ReadCurve(), plot, english_)))
        return;
    accept();
}

void TModPlot::CancelBtnClick() { reject(); }

// Cancel, Escape and the close button all end here, and the engine gets its Cancel before the
// dialog goes.
void TModPlot::reject()
{
    engine.Cancel();
    QDialog::reject();
}

void TModPlot::DeleteClick()
{
    if (PlotListBox->count() == 0)
        return;
    // FillCurveList selects the last row with signals blocked, so the engine may not have heard of
    // it; the row marked in the list is the one to delete.
    engine.selected = PlotListBox->currentRow();
    engine.DeleteCurve();
    FillCurveList();
}

// The inner dialog works on its own copy of the source; the engine receives the result only when
// that dialog was accepted.
void TModPlot::HotWirePropsBClick()
{
    THotWirePropDlg dialog(engine.CurrentSource(), this);
    if (Modal(dialog) == QDialog::Accepted)
        engine.SetDataChange(dialog.source);
}

// ---- Automatic plot data.

THotWirePropDlg::THotWirePropDlg(const CurveSource& s, QWidget* parent) : QDialog(parent), source(s)
{
    setProperty("helpContext", 321);
    setWindowTitle(QStringLiteral("Modify Automatic Plot Data"));
    auto* layout = new QGridLayout(this);
    WhichTableBox = new QComboBox(this);
    TableIDBox = new QComboBox(this);
    ListBoxX = new QListWidget(this);
    ListBoxY = new QListWidget(this);
    SpinFirst = new QSpinBox(this);
    SpinLast = new QSpinBox(this);
    SpinFirst->setRange(-99999, 99999);
    SpinLast->setRange(-99999, 99999);
    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    layout->addWidget(WhichTableBox, 0, 0);
    layout->addWidget(TableIDBox, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("X"), this), 1, 0);
    layout->addWidget(new QLabel(QStringLiteral("Y"), this), 1, 1);
    layout->addWidget(ListBoxX, 2, 0);
    layout->addWidget(ListBoxY, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("First Row"), this), 3, 0);
    layout->addWidget(SpinFirst, 3, 1);
    layout->addWidget(new QLabel(QStringLiteral("Last Row"), this), 4, 0);
    layout->addWidget(SpinLast, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons, 5, 0, 1, 2);

    kind_ = source.tableKind;
    FillKindBox(WhichTableBox, kind_, kind_);
    // The original kind has no window any more and another one was chosen, so the old table number
    // means nothing there. 0 matches no table and makes FillTabs take the first tab.
    if (kind_ != source.tableKind)
        source.tableNumber = 0;
    FillTabs();
    // Rows as the table shows them: array indexes for the Arrays table.
    const std::int32_t offset = PlotRowOffset(kind_);
    // With an offset of 1, stored row 1 is shown as 0; OKBtnClick adds the offset again.
    SpinFirst->setValue(source.firstRow - offset);
    SpinLast->setValue(source.lastRow - offset);
    FillLists();
    // Finds a column by its id in the current table and selects its position in the list. If the
    // id is gone, the first entry set by FillLists stays.
    auto select = [&](QListWidget* list, std::int32_t id) {
        std::vector<std::string> names;
        std::vector<std::int32_t> ids;
        PlotColumnNames(CurrentPlotTable(kind_), names, ids);
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                list->setCurrentRow(static_cast<int>(i));
    };
    select(ListBoxX, source.xColumn);
    select(ListBoxY, source.yColumn);
    connect(WhichTableBox, &QComboBox::activated, this, [this] {
        // Remembers the tab of the kind being left, before kind_ changes. An empty tab box has
        // index -1, which gives 0, the mark for nothing remembered.
        chosenTab_[static_cast<std::size_t>(kind_)] = TableIDBox->currentIndex() + 1;
        kind_ = WhichTableBox->currentData().toInt();
        FillTabs();
        FillLists();
    });
    connect(TableIDBox, &QComboBox::activated, this, [this](int index) {
        SelectTab(kind_, index);
        FillLists();
    });
    connect(OKBtn, &QPushButton::clicked, this, &THotWirePropDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Selects the tab remembered for this kind or, on the first visit, the one the source refers to,
// and makes it current in the table window.
void THotWirePropDlg::FillTabs()
{
    const std::vector<std::string> tabs = TabCaptions(kind_);
    TableIDBox->clear();
    for (const std::string& t : tabs)
        TableIDBox->addItem(ToQString(t));
    TableIDBox->setVisible(!tabs.empty());
    if (tabs.empty())
        return;
    int chosen = chosenTab_[static_cast<std::size_t>(kind_)] - 1;
    if (chosen < 0) {
        std::int32_t n = source.tableNumber;
        // The Integral table is referred to by run number: with first run 4, run 6 gives 6 - 4 + 1
        // = 3, the third tab. Numbers outside the tabs select the first.
        if (kind_ == tkIntegral && TableWindowOf(kind_))
            n = n - TableWindowOf(kind_)->IntegralFirstRun + 1;
        chosen = n >= 1 && n <= static_cast<std::int32_t>(tabs.size()) ? n - 1 : 0;
    }
    TableIDBox->setCurrentIndex(chosen);
    SelectTab(kind_, chosen);
}

// Keeps both selections by position across the refill, so the rows are read before the lists are
// cleared. A position that no longer exists, or no selection, becomes the first column.
void THotWirePropDlg::FillLists()
{
    const int x = ListBoxX->currentRow(), y = ListBoxY->currentRow();
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    PlotColumnNames(CurrentPlotTable(kind_), names, ids);
    ListBoxX->clear();
    ListBoxY->clear();
    for (const std::string& n : names) {
        ListBoxX->addItem(ToQString(n));
        ListBoxY->addItem(ToQString(n));
    }
    ListBoxX->setCurrentRow(x >= 0 && x < ListBoxX->count() ? x : 0);
    ListBoxY->setCurrentRow(y >= 0 && y < ListBoxY->count() ? y : 0);
}

// Checks the rows, the table and both columns on a copy, so that a refusal leaves source as it was
// and the dialog open.
void THotWirePropDlg::OKBtnClick()
{
    CurveSource s = source;
    s.tableKind = kind_;
    // The rows are shown as the table numbers them (array indexes for the
    // Arrays table); they must lie in the table.
    const std::int32_t offset = PlotRowOffset(kind_);
    s.firstRow = SpinFirst->value() + offset;
    s.lastRow = SpinLast->value() + offset;
    const PlotTable table = CurrentPlotTable(kind_);
    if (s.firstRow < 1 || s.firstRow > table.rows) {
        SoundBeep();
        SpinFirst->setFocus();
        SpinFirst->selectAll();
        return;
    }
    if (s.lastRow < s.firstRow || s.lastRow > table.rows) {
        SoundBeep();
        SpinLast->setFocus();
        SpinLast->selectAll();
        return;
    }
    // Kinds without a visible tab box keep the table number the source came with.
    if (!TableIDBox->isHidden())
        s.tableNumber = TableIDBox->currentIndex() + 1;
    TTableWindow* w = TableWindowOf(kind_);
    // A table pointer is set for Parametric and Lookup only and stays null for the other kinds, so
    // a pointer left from the earlier source cannot survive a change of kind.
    s.table = nullptr;
    if ((kind_ == tkParametric || kind_ == tkLookup) && w && s.tableNumber >= 1 && s.tableNumber <= w->TabCount())
        s.table = w->Tables[static_cast<std::size_t>(s.tableNumber - 1)].get();
    // For the Integral table the number is a run number, not a tab: tab index 2 with first run 4
    // is stored as 6. This replaces the tab number set above.
    if (kind_ == tkIntegral && w)
        s.tableNumber = std::max(0, w->IntegralTabIndex) + w->IntegralFirstRun;
    for (int axis = 0; axis < 2; ++axis) {
        QListWidget* list = axis == 0 ? ListBoxX : ListBoxY;
        std::int32_t id = 0;
        std::string name;
        // The result tells three cases apart: negative when the column cannot be used, 0 when the
        // rows are complete, and positive for the row of an empty cell.
        const std::int32_t empty = CheckDataColumn(kind_, s.tableNumber, list->currentRow(), s.firstRow, s.lastRow, id, name);
        if (empty < 0) {
            ShowMessageBox(axis == 0 ? std::string("Missing data") : "Missing data for " + name.substr(0, 47), 0, true);
            return;
        }
        if (empty > 0) {
            // The row is named as the table shows it, hence without the offset.
            SetMessageParam(1, std::to_string(empty - offset) + " for " + name + ".  Continue?");
            if (ShowMessageBox(LoadMessageText(429), 6, true) != platform::MsgButton::Yes)
                return;
            // Yes takes the rows with their empty cells (they are skipped when read).
            (axis == 0 ? s.xColumn : s.yColumn) = id;
            (axis == 0 ? s.xName : s.yName) = FromQString(list->currentItem() ? list->currentItem()->text() : QString()).substr(0, 30);
            source = s;
            accept();
            return;
        }
        (axis == 0 ? s.xColumn : s.yColumn) = id;
        (axis == 0 ? s.xName : s.yName) = FromQString(list->currentItem() ? list->currentItem()->text() : QString()).substr(0, 30);
    }
    source = s;
    accept();
}

// ---- Text items.

namespace {

// A grid of symbols that inserts the cell clicked.
class TSymbolGrid : public QWidget {
public:
    // A popup window, so a press outside closes it without a choice. chosen receives the cell,
    // counted from 1.
    TSymbolGrid(int grid, std::function<void(int)> chosen, QWidget* parent)
        : QWidget(parent, Qt::Popup), grid_(grid), chosen_(std::move(chosen))
    {
        setFixedSize(6 * 18, 4 * 18);
        // Without tracking, moves arrive only while a button is held, and the cell under the
        // pointer would not light up.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        PainterCanvas canvas(painter);
        CanvasFont symbol;
        symbol.face = "Symbol";
        symbol.height = 13;
        for (int cell = 1; cell <= 24; ++cell) {
            // Cells count from 1 along the rows of six: cell 8 is column 1, row 1, and its box
            // starts at (18, 18).
            const int c = (cell - 1) % 6, r = (cell - 1) / 6;
            const QRect box(c * 18, r * 18, 18, 18);
            if (cell == hot_)
                painter.fillRect(box, QColor(200, 220, 255));
            painter.setPen(Qt::lightGray);
            // A rectangle drawn with a one-pixel pen reaches one pixel past its width and height,
            // so it is drawn smaller to stay inside its cell.
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            const unsigned char code = PlotSymbolGrids[static_cast<std::size_t>(grid_ - 1)][static_cast<std::size_t>(cell - 1)];
            canvas.SetTextColor(kBlack);
            // The last three cells of the third grid are drawn as ordinary Unicode text instead of
            // through the symbol font; index 0 to 2 belongs to cells 22 to 24.
            if (grid_ == 3 && cell >= 22) {
                static const char* const kMarks[3] = {"\xC2\xB7", "\xC2\xAF", "^"};
                painter.setPen(Qt::black);
                painter.drawText(box, Qt::AlignCenter, QString::fromUtf8(kMarks[cell - 22]));
                continue;
            }
            canvas.SetFont(symbol);
            canvas.TextOut(c * 18 + 4, r * 18 + 1, std::string(1, static_cast<char>(code)));
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        hot_ = Cell(e->pos());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const int cell = Cell(e->pos());
        // Closed first, so that the focus the callback gives to the text field is not taken by the
        // popup. WA_DeleteOnClose deletes later, from the event loop, so chosen_ still exists on
        // the next lines.
        close();
        if (cell > 0)
            chosen_(cell);
    }

private:
    // The cell under a point, from 1 to 24, or 0 where the column or row is out of range. (40, 20)
    // is column 2, row 1 and gives 2 + 6 + 1 = 9; x = 108 gives column 6 and so 0.
    static int Cell(const QPoint& p)
    {
        const int c = p.x() / 18, r = p.y() / 18;
        return c >= 0 && c < 6 && r >= 0 && r < 4 ? c + 6 * r + 1 : 0;
    }
    int grid_;
    // The cell under the pointer, lit up by the next paint; 0 means none, as the cells count from
    // 1.
    int hot_ = 0;
    std::function<void(int)> chosen_;
};

} // namespace

TPlotTextDlg::TPlotTextDlg(bool newItem, int index, QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 73);
    setWindowTitle(QStringLiteral("Format Text Item"));
    auto* layout = new QGridLayout(this);
    TextItemRB = new QRadioButton(QStringLiteral("Text item"), this);
    VariableRB = new QRadioButton(QStringLiteral("KAV variable"), this);
    TextEdit = new QLineEdit(this);
    TextEdit->setMaxLength(80);
    VariableList = new QComboBox(this);
    ShowNameCB = new QCheckBox(QStringLiteral("Show  name"), this);
    ShowUnitsCB = new QCheckBox(QStringLiteral("Show units"), this);
    AutoUpdateCB = new QCheckBox(QStringLiteral("Auto Update"), this);
    FontBox = new QComboBox(this);
    FontBox->addItems({QStringLiteral("Default"), QStringLiteral("Arial"), QStringLiteral("Times New Roman"),
                       QStringLiteral("Courier New"), QStringLiteral("Symbol"), QStringLiteral("Century SchoolBk"),
                       QStringLiteral("Bookman Old Style"), QStringLiteral("MS Sans Serif")});
    ColorBox = new QComboBox(this);
    FillColors(ColorBox);
    SizeEdit = new QLineEdit(this);
    LegendBox = new QComboBox(this);
    HorizontalRB = new QRadioButton(QStringLiteral("Horizontal"), this);
    VerticalRB = new QRadioButton(QStringLiteral("Vertical"), this);
    InclinedRB = new QRadioButton(QStringLiteral("Inclined"), this);
    auto* kindGroup = new QButtonGroup(this);
    // Text or variable and the orientation are two independent choices among buttons of one
    // parent, so each gets its own group.
    kindGroup->addButton(TextItemRB);
    kindGroup->addButton(VariableRB);
    auto* orientationGroup = new QButtonGroup(this);
    for (QRadioButton* r : {HorizontalRB, VerticalRB, InclinedRB})
        orientationGroup->addButton(r);
    AngleBox = new QSpinBox(this);
    AngleBox->setRange(-90, 90);
    AngleBox->setSingleStep(5);
    OpaqueCB = new QCheckBox(QStringLiteral("Opaque background"), this);
    FrameCB = new QCheckBox(QStringLiteral("Frame text"), this);
    BoldCB = new QCheckBox(QStringLiteral("Bold"), this);
    ItalicCB = new QCheckBox(QStringLiteral("Italic"), this);
    UnderlineCB = new QCheckBox(QStringLiteral("Underline"), this);
    SubscriptB = new QToolButton(this);
    SubscriptB->setText(QString::fromUtf8("X\xE2\x82\x81"));
    SuperscriptB = new QToolButton(this);
    SuperscriptB->setText(QString::fromUtf8("X\xC2\xB9"));
    static const char* const kGridCaptions[3] = {"\xCE\xB4 \xCF\x89 \xCE\xB8", "\xCE\x94 \xCE\xA9 \xCE\x98",
                                                 "\xE2\x88\x9E \xE2\x88\x82 \xE2\x86\x94"};
    static const char* const kGridHints[3] = {"lowercase Greek letters", "uppercase Greek letters", "useful symbols"};
    auto* scripts = new QHBoxLayout;
    scripts->addWidget(SubscriptB);
    scripts->addWidget(SuperscriptB);
    for (int g = 0; g < 3; ++g) {
        SymbolButtons[static_cast<std::size_t>(g)] = new QToolButton(this);
        SymbolButtons[static_cast<std::size_t>(g)]->setText(QString::fromUtf8(kGridCaptions[g]));
        SymbolButtons[static_cast<std::size_t>(g)]->setToolTip(QString::fromLatin1(kGridHints[g]));
        scripts->addWidget(SymbolButtons[static_cast<std::size_t>(g)]);
        connect(SymbolButtons[static_cast<std::size_t>(g)], &QToolButton::clicked, this, [this, g] {
            // Grids count from 1. The popup deletes itself on closing, so it is made anew at each
            // press and no pointer to it is kept.
            auto* popup = new TSymbolGrid(g + 1, [this, g](int cell) { InsertSymbol(g + 1, cell); }, this);
            popup->setAttribute(Qt::WA_DeleteOnClose);
            popup->move(SymbolButtons[static_cast<std::size_t>(g)]->mapToGlobal(QPoint(0, SymbolButtons[static_cast<std::size_t>(g)]->height())));
            popup->show();
        });
    }
    scripts->addStretch();
    Preview = new QLabel(this);
    Preview->setMinimumSize(300, 60);
    Preview->setFrameShadow(QFrame::Sunken);
    Preview->setFrameShape(QFrame::Box);
    OKBtn = Button("OK", this);
    ApplyBtn = Button("Apply", this);
    CancelBtn = Button("Cancel", this);
    DeleteBtn = Button("Delete", this);
    OKBtn->setDefault(true);
    int row = 0;
    layout->addWidget(TextItemRB, row, 0);
    layout->addWidget(VariableRB, row++, 1);
    layout->addWidget(TextEdit, row++, 0, 1, 4);
    layout->addLayout(scripts, row++, 0, 1, 4);
    layout->addWidget(VariableList, row, 0, 1, 2);
    layout->addWidget(ShowNameCB, row, 2);
    layout->addWidget(ShowUnitsCB, row++, 3);
    layout->addWidget(AutoUpdateCB, row++, 2);
    layout->addWidget(new QLabel(QStringLiteral("Font"), this), row, 0);
    layout->addWidget(FontBox, row, 1);
    layout->addWidget(new QLabel(QStringLiteral("Size"), this), row, 2);
    layout->addWidget(SizeEdit, row++, 3);
    layout->addWidget(new QLabel(QStringLiteral("Color"), this), row, 0);
    layout->addWidget(ColorBox, row, 1);
    layout->addWidget(new QLabel(QStringLiteral("Legend"), this), row, 2);
    layout->addWidget(LegendBox, row++, 3);
    layout->addWidget(HorizontalRB, row, 0);
    layout->addWidget(VerticalRB, row, 1);
    layout->addWidget(InclinedRB, row, 2);
    layout->addWidget(AngleBox, row++, 3);
    layout->addWidget(BoldCB, row, 0);
    layout->addWidget(ItalicCB, row, 1);
    layout->addWidget(UnderlineCB, row++, 2);
    layout->addWidget(OpaqueCB, row, 0, 1, 2);
    layout->addWidget(FrameCB, row++, 2, 1, 2);
    layout->addWidget(Preview, row++, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DeleteBtn);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons, row, 0, 1, 4);

    std::vector<std::string> names;
    // variables_ runs parallel to the names: entry i of the box stands for variable number
    // variables_[i]. Show searches it and Read indexes it, so the box must not be sorted or
    // filtered on its own.
    TextItemDialog::VariableList(names, variables_);
    for (const std::string& n : names)
        VariableList->addItem(ToQString(n));
    // If the engine has nothing to edit, opened_ stays false, which also keeps PaintPreview from
    // running, and the controls are left unfilled.
    if (!engine.Open(newItem, index))
        return;
    opened_ = true;
    // Entry 0 is no legend and entry k the k-th curve of the plot, shown with its symbol and
    // number.
    LegendBox->addItem(QStringLiteral("None"));
    if (const TPlotRec* plot = PlotWindow().Current())
        for (const TCurveRec& c : plot->Curves)
            LegendBox->addItem(SymbolIcon(c.Symbol(), c.Color(), c.SymbolSize()), QString::number(c.CurveNumber()));
    // An item not yet made cannot be deleted, and Apply exists to place several new items one
    // after the other.
    DeleteBtn->setVisible(!newItem);
    ApplyBtn->setVisible(newItem);
    // With several items selected only their common format can be changed, so text, variable,
    // legend, Delete and Apply are taken away. This follows the visibility settings above, which
    // would otherwise bring a button back.
    if (engine.SelectedCount() > 1) {
        setWindowTitle(QStringLiteral("Format Selected Text Items"));
        TextEdit->setEnabled(false);
        for (QWidget* w : {static_cast<QWidget*>(SubscriptB), static_cast<QWidget*>(SuperscriptB),
                           static_cast<QWidget*>(LegendBox), static_cast<QWidget*>(DeleteBtn),
                           static_cast<QWidget*>(ApplyBtn), static_cast<QWidget*>(TextItemRB),
                           static_cast<QWidget*>(VariableRB), static_cast<QWidget*>(VariableList)})
            w->hide();
        for (QToolButton* b : SymbolButtons)
            b->hide();
    }
    Show(engine.Fields());

    auto changed = [this] { PaintPreview(); };
    connect(TextEdit, &QLineEdit::textChanged, this, [this] {
        // Whether text may be inclined depends on the text itself, so it is tested at each change;
        // when it no longer may, the item falls back to vertical.
        const bool inclined = InclinedAllowed(FromQString(TextEdit->text()));
        InclinedRB->setEnabled(inclined);
        if (!inclined && InclinedRB->isChecked())
            VerticalRB->setChecked(true);
        PaintPreview();
    });
    for (QCheckBox* c : {ShowNameCB, ShowUnitsCB, AutoUpdateCB, OpaqueCB, FrameCB, BoldCB, ItalicCB, UnderlineCB})
        connect(c, &QCheckBox::clicked, this, changed);
    for (QRadioButton* r : {HorizontalRB, VerticalRB, InclinedRB})
        connect(r, &QRadioButton::clicked, this, changed);
    connect(SizeEdit, &QLineEdit::textChanged, this, changed);
    connect(AngleBox, &QSpinBox::valueChanged, this, [this] {
        // Turning the angle means inclined text, so the button is marked for the user. Marking it
        // in code sends no clicked signal, hence the preview is painted here.
        InclinedRB->setChecked(true);
        PaintPreview();
    });
    // With Ctrl held the font, colour or legend goes to every text item of the plot.
    auto toAll = [this] {
        if (!(QApplication::keyboardModifiers() & Qt::ControlModifier))
            return;
        // This goes straight into the plot's own items, without waiting for OK or Apply.
        if (TPlotRec* plot = PlotWindow().Current())
            for (TPlotTextRec& t : plot->TextItemList) {
                t.SetFontIndex(static_cast<std::int16_t>(FontBox->currentIndex()));
                t.SetI32(89, 0);
            }
    };
    connect(FontBox, &QComboBox::activated, this, [this, toAll] {
        toAll();
        PaintPreview();
    });
    connect(ColorBox, &QComboBox::activated, this, [this, toAll] {
        toAll();
        PaintPreview();
    });
    connect(LegendBox, &QComboBox::activated, this, [this, toAll] {
        toAll();
        PaintPreview();
    });
    connect(TextItemRB, &QRadioButton::clicked, this, [this] {
        VariableList->setEnabled(false);
        // The symbol buttons work on the text field, so they return for plain text but stay hidden
        // while several items are selected.
        for (QToolButton* b : SymbolButtons)
            b->setVisible(engine.SelectedCount() <= 1);
        PaintPreview();
    });
    connect(VariableRB, &QRadioButton::clicked, this, [this] {
        VariableList->setEnabled(true);
        for (QToolButton* b : SymbolButtons)
            b->hide();
        PaintPreview();
    });
    connect(VariableList, &QComboBox::activated, this, changed);
    connect(SubscriptB, &QToolButton::clicked, this, [this] {
        const int start = TextEdit->selectionStart();
        // selectionStart is -1 without a selection, and then there is nothing to set as a
        // subscript.
        if (start < 0)
            return;
        TextEdit->setText(ToQString(WrapSelection(FromQString(TextEdit->text()), static_cast<std::size_t>(start),
                                                  static_cast<std::size_t>(TextEdit->selectedText().size()), false)));
    });
    connect(SuperscriptB, &QToolButton::clicked, this, [this] {
        const int start = TextEdit->selectionStart();
        if (start < 0)
            return;
        TextEdit->setText(ToQString(WrapSelection(FromQString(TextEdit->text()), static_cast<std::size_t>(start),
                                                  static_cast<std::size_t>(TextEdit->selectedText().size()), true)));
    });
    connect(OKBtn, &QPushButton::clicked, this, &TPlotTextDlg::OKBtnClick);
    connect(ApplyBtn, &QPushButton::clicked, this, &TPlotTextDlg::ApplyClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TPlotTextDlg::CancelBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TPlotTextDlg::DeleteClick);
    if (VariableRB->isChecked())
        VariableList->setFocus();
    else
        TextEdit->setFocus();
}

// Loads the engine's fields into the controls and paints the preview once they are all set.
void TPlotTextDlg::Show(const TextItemFields& f)
{
    TextEdit->setText(ToQString(f.text));
    VariableRB->setChecked(f.variable);
    TextItemRB->setChecked(!f.variable);
    VariableList->setEnabled(f.variable);
    // Stays -1 when the item's variable is not in the list, as for a plain text; the first
    // variable is then shown, with name and units on and automatic update off.
    int position = -1;
    for (std::size_t i = 0; i < variables_.size(); ++i)
        if (variables_[i] == f.variableNumber)
            position = static_cast<int>(i);
    VariableList->setCurrentIndex(position >= 0 ? position : 0);
    ShowNameCB->setChecked(position >= 0 ? f.showName : true);
    ShowUnitsCB->setChecked(position >= 0 ? f.showUnits : true);
    AutoUpdateCB->setChecked(position >= 0 ? f.autoUpdate : false);
    FontBox->setCurrentIndex(std::clamp(f.font, 0, 7));
    ColorBox->setCurrentIndex(std::clamp(f.color, 0, 15));
    SizeEdit->setText(ToQString(f.size));
    HorizontalRB->setChecked(f.orientation == 0);
    VerticalRB->setChecked(f.orientation == 1);
    InclinedRB->setChecked(f.orientation == 2);
    InclinedRB->setEnabled(InclinedAllowed(f.text));
    // The value handler would mark the text as inclined, so it is kept from running while the
    // stored angle is loaded.
    AngleBox->blockSignals(true);
    AngleBox->setValue(f.angle);
    AngleBox->blockSignals(false);
    // The stored legend may point past the curves the plot has now; it is then brought to the last
    // entry.
    LegendBox->setCurrentIndex(std::clamp(f.legend, 0, std::max(0, LegendBox->count() - 1)));
    OpaqueCB->setChecked(f.opaque);
    FrameCB->setChecked(f.framed);
    BoldCB->setChecked(f.bold);
    ItalicCB->setChecked(f.italic);
    UnderlineCB->setChecked(f.underline);
    PaintPreview();
}

// Builds the fields from the controls alone. The size stays text, and the engine's OK or Apply
// decides whether it is acceptable.
TextItemFields TPlotTextDlg::Read() const
{
    TextItemFields f;
    f.text = FromQString(TextEdit->text());
    f.variable = VariableRB->isChecked();
    const int position = VariableList->currentIndex();
    f.variableNumber = position >= 0 && position < static_cast<int>(variables_.size())
                           ? static_cast<std::int16_t>(variables_[static_cast<std::size_t>(position)])
                           : 0;
    // Without a valid variable behind the choice the item is treated as plain text.
    if (f.variable && f.variableNumber == 0)
        f.variable = false;
    f.showName = ShowNameCB->isChecked();
    f.showUnits = ShowUnitsCB->isChecked();
    f.autoUpdate = AutoUpdateCB->isChecked();
    f.font = FontBox->currentIndex();
    f.color = ColorBox->currentIndex();
    f.size = FromQString(SizeEdit->text());
    f.orientation = HorizontalRB->isChecked() ? 0 : VerticalRB->isChecked() ? 1 : 2;
    f.angle = AngleBox->value();
    f.legend = std::max(0, LegendBox->currentIndex());
    f.opaque = OpaqueCB->isChecked();
    f.framed = FrameCB->isChecked();
    f.bold = BoldCB->isChecked();
    f.italic = ItalicCB->isChecked();
    f.underline = UnderlineCB->isChecked();
    return f;
}

// Draws the item with the plot's own renderer into a picture, so the preview follows the same
// drawing rules as the plot. It does nothing until the engine has opened an item.
void TPlotTextDlg::PaintPreview()
{
    if (!opened_)
        return;
    // The label may not have its final size before the dialog is laid out, so the picture is at
    // least 300 by 60.
    QPixmap pixmap(std::max(300, Preview->width()), std::max(60, Preview->height()));
    pixmap.fill(QApplication::palette().color(QPalette::Button));
    QPainter painter(&pixmap);
    PainterCanvas canvas(painter);
    TPlotTextRec item = engine.PreviewItem(Read());
    // A stand-alone plot record that borrows only the curves, which a legend symbol refers to; the
    // real plot is not touched.
    TPlotRec scratch;
    if (const TPlotRec* plot = PlotWindow().Current())
        scratch.Curves = plot->Curves;
    PlotDrawState state;
    state.Subscripts = Preferences.Subscripts();
    PlotRenderer renderer(canvas, scratch, state);
    // Measuring comes first, because centring needs the width and height it leaves in the item's
    // bounds.
    renderer.MeasureTextItem(item);
    const TSmallRect b = item.Bounds();
    // The height is taken without its sign, so it does not matter which of top and bottom is the
    // larger.
    const int w = b.right - b.left, h = std::abs(b.bottom - b.top);
    // Centres the item with a margin of at least 5: a text 100 wide in a picture 300 wide starts
    // at (300 - 100) / 2 - 2 = 98.
    const int left = std::max(5, (pixmap.width() - w) / 2 - 2), top = std::max(5, (pixmap.height() - h) / 2 - 2);
    item.SetBounds({static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), 999, 999});
    renderer.DrawPlotTextItem(item);
    // Painting has to be finished before the picture is handed to the label.
    painter.end();
    Preview->setPixmap(pixmap);
}

void TPlotTextDlg::InsertSymbol(int grid, int cell)
{
    // Taken before the text is replaced, since setText moves the cursor to the end; the position
    // is set again afterwards, and the focus goes back to the field so that typing can go on.
    std::size_t caret = static_cast<std::size_t>(std::max(0, TextEdit->cursorPosition()));
    std::string text = FromQString(TextEdit->text());
    // The editor counts characters; the engine's text is single-byte.
    caret = std::min(caret, text.size());
    TextEdit->setText(ToQString(InsertGridSymbol(text, caret, grid, cell)));
    TextEdit->setCursorPosition(static_cast<int>(caret));
    TextEdit->setFocus();
}

void TPlotTextDlg::OKBtnClick()
{
    // The size is the one field the engine can refuse here, so a false result leads to it.
    if (!engine.OK(Read())) {
        FocusEdit(SizeEdit);
        return;
    }
    accept();
}

// Applies the fields and keeps the dialog open, with the focus in the text for the next item.
void TPlotTextDlg::ApplyClick()
{
    if (!engine.Apply(Read())) {
        FocusEdit(SizeEdit);
        return;
    }
    TextEdit->setFocus();
}

void TPlotTextDlg::CancelBtnClick() { reject(); }

void TPlotTextDlg::reject()
{
    engine.Cancel();
    QDialog::reject();
}

// Leaves through accept, because reject would run the engine's Cancel after the deletion.
void TPlotTextDlg::DeleteClick()
{
    engine.Delete();
    accept();
}

// ---- Lines and boxes.

namespace {

// The button shows its colour as an icon and holds no value; the dialogs keep the colour in a
// member beside it.
QPushButton* ColorPanel(QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setFixedSize(48, 20);
    return b;
}

void PaintPanel(QPushButton* panel, std::uint32_t rgb)
{
    QPixmap pixmap(40, 12);
    pixmap.fill(ToQColor(rgb));
    panel->setIcon(QIcon(pixmap));
    panel->setIconSize(QSize(40, 12));
}

// Returns the colour passed in when the colour dialog is cancelled, so callers can assign the
// result without a test. The parts are packed as red, green, blue: 255, 128, 0 gives 0xFF8000.
std::uint32_t AskColor(std::uint32_t rgb, QWidget* parent)
{
    const QColor chosen = QColorDialog::getColor(ToQColor(rgb), parent);
    if (!chosen.isValid())
        return rgb;
    return (static_cast<std::uint32_t>(chosen.red()) << 16) | (static_cast<std::uint32_t>(chosen.green()) << 8) |
           static_cast<std::uint32_t>(chosen.blue());
}

} // namespace

TPlotLineDlg::TPlotLineDlg(const ObjectItemScope& s, QWidget* parent) : QDialog(parent), scope(s)
{
    setProperty("helpContext", 69);
    setWindowTitle(scope.diagram ? QStringLiteral("Diagram Line Characteristics") : QStringLiteral("Plot Line Characteristics"));
    auto* layout = new QGridLayout(this);
    auto* arrows = new QVBoxLayout;
    static const char* const kNames[5] = {"Plain", "Filled", "Open", "Simple", "Stick"};
    for (int k = 0; k < 5; ++k) {
        ArrowButtons[static_cast<std::size_t>(k)] = new QRadioButton(QString::fromLatin1(kNames[k]), this);
        arrows->addWidget(ArrowButtons[static_cast<std::size_t>(k)]);
        // May be connected before the other controls exist, because clicked comes from the user
        // and not from setChecked below.
        connect(ArrowButtons[static_cast<std::size_t>(k)], &QRadioButton::clicked, this, [this] { DrawArrowHeads(); });
    }
    Preview = new QLabel(this);
    Preview->setFixedSize(80, 110);
    SizeBar = new QSpinBox(this);
    SizeBar->setRange(1, 30);
    DoubleArrow = new QCheckBox(QStringLiteral("Double arrow"), this);
    Moveable = new QCheckBox(QStringLiteral("Moveable"), this);
    LineColorBox = ColorPanel(this);
    LineBox = new QComboBox(this);
    LineBox->addItems({QStringLiteral("Normal"), QStringLiteral("Thick"), QStringLiteral("Dotted")});
    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    DeleteBtn = Button("Delete", this);
    layout->addLayout(arrows, 0, 0, 3, 1);
    layout->addWidget(Preview, 0, 1, 3, 1);
    layout->addWidget(new QLabel(QStringLiteral("Arrow size"), this), 0, 2);
    layout->addWidget(SizeBar, 0, 3);
    layout->addWidget(DoubleArrow, 1, 2, 1, 2);
    layout->addWidget(Moveable, 2, 2, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Color"), this), 3, 0);
    layout->addWidget(LineColorBox, 3, 1);
    layout->addWidget(LineBox, 3, 2, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DeleteBtn);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons, 4, 0, 1, 4);
    // The scope tells whether a plot or a diagram is edited and which line is meant; OK writes to
    // the same index later, so the list of lines must not change while the dialog is open.
    index = EditedLineIndex(scope);
    const LineFields f = OpenLineDialog(scope, index);
    SizeBar->setValue(f.arrowSize);
    DoubleArrow->setChecked(f.doubleArrow);
    ArrowButtons[static_cast<std::size_t>(f.arrowKind)]->setChecked(true);
    Moveable->setChecked(f.moveable);
    // Diagram lines do not offer this choice, but Read still returns the mark loaded above.
    Moveable->setVisible(!scope.diagram);
    color_ = f.color;
    PaintPanel(LineColorBox, color_);
    LineBox->setCurrentIndex(f.lineType);
    DrawArrowHeads();
    connect(SizeBar, &QSpinBox::valueChanged, this, [this] { DrawArrowHeads(); });
    connect(DoubleArrow, &QCheckBox::clicked, this, [this] { DrawArrowHeads(); });
    connect(LineColorBox, &QPushButton::clicked, this, [this] {
        color_ = AskColor(color_, this);
        PaintPanel(LineColorBox, color_);
    });
    connect(OKBtn, &QPushButton::clicked, this, &TPlotLineDlg::OKBtnClick);
    // Needs no undo: until OK the changes live in the controls and in color_ alone.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DeleteBtn, &QPushButton::clicked, this, &TPlotLineDlg::DeleteClick);
}

// Draws the five arrow kinds under one another as samples at the chosen size, beside their
// buttons.
void TPlotLineDlg::DrawArrowHeads()
{
    QPixmap pixmap(80, 110);
    pixmap.fill(QColor(192, 192, 192));
    QPainter painter(&pixmap);
    PainterCanvas canvas(painter);
    const int size = SizeBar->value();
    for (int k = 0; k < 5; ++k) {
        // The samples stand 22 pixels apart at y = 10, 32, 54, 76 and 98, which fits the picture's
        // height of 110.
        const int y = 10 + 22 * k;
        // For kind 3 the shaft stops short by the size of the head: with size 10 it ends at 66
        // instead of 76.
        const int end = k == 3 ? 80 - 4 - size : 80 - 4;
        canvas.Line(2, y, end, y, kBlack, 1);
        // Kind 0 is the plain line and gets no head.
        if (k > 0) {
            DrawArrowHead(canvas, {2, y}, {80 - 4, y}, static_cast<std::int16_t>(size), kBlack, k, 1);
            // The second head is the same call with the two end points exchanged.
            if (DoubleArrow->isChecked())
                DrawArrowHead(canvas, {80 - 4, y}, {2, y}, static_cast<std::int16_t>(size), kBlack, k, 1);
        }
    }
    painter.end();
    Preview->setPixmap(pixmap);
}

LineFields TPlotLineDlg::Read() const
{
    LineFields f;
    // The place of the marked button is the arrow kind, the same number DrawArrowHead takes.
    for (int k = 0; k < 5; ++k)
        if (ArrowButtons[static_cast<std::size_t>(k)]->isChecked())
            f.arrowKind = k;
    f.arrowSize = SizeBar->value();
    f.doubleArrow = DoubleArrow->isChecked();
    f.moveable = Moveable->isChecked();
    f.color = color_;
    f.lineType = LineBox->currentIndex();
    return f;
}

void TPlotLineDlg::OKBtnClick()
{
    ApplyLineDialog(scope, index, Read());
    accept();
}

void TPlotLineDlg::DeleteClick()
{
    // Goes by the selection within the scope, not by the one line shown, so several selected lines
    // go together.
    DeleteSelectedLines(scope);
    accept();
}

TPlotBoxDlg::TPlotBoxDlg(const ObjectItemScope& s, QWidget* parent) : QDialog(parent), scope(s)
{
    setProperty("helpContext", 238);
    setWindowTitle(scope.diagram ? QStringLiteral("Diagram Object Characteristics") : QStringLiteral("Plot Object Characteristics"));
    auto* layout = new QGridLayout(this);
    CurveBar = new QSpinBox(this);
    CurveBar->setRange(0, 100);
    Preview = new QLabel(this);
    Preview->setFixedSize(90, 60);
    LineColorBox = ColorPanel(this);
    FillColorBox = ColorPanel(this);
    LineBox = new QComboBox(this);
    LineBox->addItems({QStringLiteral("Normal"), QStringLiteral("Thick"), QStringLiteral("Dotted")});
    FillStyleBox = new QComboBox(this);
    FillStyleBox->addItems({QStringLiteral("None"), QStringLiteral("Solid"), QStringLiteral("BDiagonal"),
                            QStringLiteral("FDiagonal"), QStringLiteral("Cross"), QStringLiteral("DiagCross"),
                            QStringLiteral("Vertical"), QStringLiteral("Horizontal")});
    Moveable = new QCheckBox(QStringLiteral("Moveable"), this);
    LeftE = new QLineEdit(this);
    TopE = new QLineEdit(this);
    WidthE = new QLineEdit(this);
    HeightE = new QLineEdit(this);
    auto* location = new QGroupBox(QStringLiteral("Location"), this);
    auto* loc = new QFormLayout(location);
    loc->addRow(QStringLiteral("Left"), LeftE);
    loc->addRow(QStringLiteral("Top"), TopE);
    auto* sizeGroup = new QGroupBox(QStringLiteral("Size"), this);
    auto* sz = new QFormLayout(sizeGroup);
    sz->addRow(QStringLiteral("Width"), WidthE);
    sz->addRow(QStringLiteral("Height"), HeightE);
    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    DeleteBtn = Button("Delete", this);
    layout->addWidget(Preview, 0, 0, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Rounding"), this), 0, 1);
    layout->addWidget(CurveBar, 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("Line"), this), 2, 0);
    layout->addWidget(LineColorBox, 2, 1);
    layout->addWidget(LineBox, 2, 2);
    layout->addWidget(new QLabel(QStringLiteral("Fill"), this), 3, 0);
    layout->addWidget(FillColorBox, 3, 1);
    layout->addWidget(FillStyleBox, 3, 2);
    layout->addWidget(Moveable, 4, 0);
    layout->addWidget(location, 5, 0, 1, 2);
    layout->addWidget(sizeGroup, 5, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DeleteBtn);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons, 6, 0, 1, 3);

    // The index is found first, as the fields are loaded for it and OKBtnClick writes back to the
    // same one.
    index = EditedBoxIndex(scope);
    shown_ = OpenBoxDialog(scope, index);
    Moveable->setVisible(!scope.diagram);
    Moveable->setChecked(shown_.moveable);
    // Where the engine does not allow the location to be edited, the four fields still show the
    // values but cannot be typed in.
    for (QLineEdit* e : {LeftE, TopE, WidthE, HeightE})
        e->setEnabled(shown_.locationEnabled);
    location->setEnabled(shown_.locationEnabled);
    LeftE->setText(ToQString(shown_.left));
    TopE->setText(ToQString(shown_.top));
    WidthE->setText(ToQString(shown_.width));
    HeightE->setText(ToQString(shown_.height));
    lineColor_ = shown_.lineColor;
    fillColor_ = shown_.fillColor;
    PaintPanel(LineColorBox, lineColor_);
    PaintPanel(FillColorBox, fillColor_);
    LineBox->setCurrentIndex(shown_.lineType);
    FillStyleBox->setCurrentIndex(shown_.fillStyle);
    CurveBar->setValue(shown_.rounding);
    // Rounded corners have no meaning for an ellipse.
    CurveBar->setVisible(!shown_.ellipse);
    DrawPreview();
    connect(CurveBar, &QSpinBox::valueChanged, this, [this] { DrawPreview(); });
    connect(LineBox, &QComboBox::activated, this, [this] { DrawPreview(); });
    connect(FillStyleBox, &QComboBox::activated, this, [this](int style) {
        // No fill and white go together here: choosing None makes the fill colour white, and
        // choosing another colour while None is set switches to a solid fill. setCurrentIndex does
        // not send activated, so the two handlers do not call each other.
        if (style == 0) {
            fillColor_ = kWhite;
            PaintPanel(FillColorBox, fillColor_);
        }
        DrawPreview();
    });
    connect(LineColorBox, &QPushButton::clicked, this, [this] {
        lineColor_ = AskColor(lineColor_, this);
        PaintPanel(LineColorBox, lineColor_);
        DrawPreview();
    });
    connect(FillColorBox, &QPushButton::clicked, this, [this] {
        fillColor_ = AskColor(fillColor_, this);
        PaintPanel(FillColorBox, fillColor_);
        if (fillColor_ != kWhite && FillStyleBox->currentIndex() == 0)
            FillStyleBox->setCurrentIndex(1);
        DrawPreview();
    });
    connect(OKBtn, &QPushButton::clicked, this, &TPlotBoxDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DeleteBtn, &QPushButton::clicked, this, &TPlotBoxDlg::DeleteClick);
}

void TPlotBoxDlg::DrawPreview()
{
    QPixmap pixmap(90, 60);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    PainterCanvas canvas(painter);
    const BoxFields f = Read();
    // Line type 0 is one pixel solid, 1 is two pixels solid and 2 is one pixel dotted, in the
    // order of the LineBox entries.
    CanvasPen pen{f.lineColor, f.lineType == 1 ? 2 : 1, f.lineType == 2 ? PenStyle::Dotted : PenStyle::Solid};
    // In the order of the FillStyleBox entries, whose position is the index; a new fill has to be
    // added at the same place in both.
    static const BrushStyle kFills[8] = {BrushStyle::Clear,     BrushStyle::Solid, BrushStyle::BDiagonal,
                                         BrushStyle::FDiagonal, BrushStyle::Cross, BrushStyle::DiagCross,
                                         BrushStyle::Vertical,  BrushStyle::Horizontal};
    const CanvasBrush brush{kFills[std::clamp(f.fillStyle, 0, 7)], f.fillColor};
    if (shown_.ellipse)
        canvas.PenEllipse({10, 10, 80, 50}, pen, brush);
    else
        canvas.RoundRect({10, 10, 80, 50}, f.rounding, pen, brush);
    painter.end();
    Preview->setPixmap(pixmap);
}

// Starts from the fields loaded at opening, so that the shape and the location flag, which have no
// control, are kept. Position and size stay text for ApplyBoxDialog to check.
BoxFields TPlotBoxDlg::Read() const
{
    BoxFields f = shown_;
    f.rounding = CurveBar->value();
    f.lineColor = lineColor_;
    f.lineType = LineBox->currentIndex();
    f.fillColor = fillColor_;
    f.fillStyle = FillStyleBox->currentIndex();
    f.moveable = Moveable->isChecked();
    f.left = FromQString(LeftE->text());
    f.top = FromQString(TopE->text());
    f.width = FromQString(WidthE->text());
    f.height = FromQString(HeightE->text());
    return f;
}

// Applies first and closes only if no field was refused; a refused measure gets the focus with its
// text selected.
void TPlotBoxDlg::OKBtnClick()
{
    switch (ApplyBoxDialog(scope, index, Read())) {
    case BoxField::None: accept(); return;
    case BoxField::Left: FocusEdit(LeftE); return;
    case BoxField::Top: FocusEdit(TopE); return;
    case BoxField::Width: FocusEdit(WidthE); return;
    case BoxField::Height: FocusEdit(HeightE); return;
    }
}

void TPlotBoxDlg::DeleteClick()
{
    // Goes by the selection within the scope, like the deletion in the line dialog, so boxes other
    // than the one shown may go too.
    DeleteSelectedBoxes(scope);
    accept();
}

// ---- Alignment and deleting plots.

TAllignDlg::TAllignDlg(int selectedCount, QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 240);
    setWindowTitle(QStringLiteral("Alignment"));
    auto* layout = new QGridLayout(this);
    auto* h = new QGroupBox(QStringLiteral("Horizontal"), this);
    auto* v = new QGroupBox(QStringLiteral("Vertical"), this);
    auto* hl = new QVBoxLayout(h);
    auto* vl = new QVBoxLayout(v);
    static const char* const kH[5] = {"No change", "Left sides", "Right sides", "Centers", "Space Equally"};
    static const char* const kV[5] = {"No change", "Tops", "Bottoms", "Centers", "Space Equally"};
    for (int k = 0; k < 5; ++k) {
        Horizontal[static_cast<std::size_t>(k)] = new QRadioButton(QString::fromLatin1(kH[k]), h);
        Vertical[static_cast<std::size_t>(k)] = new QRadioButton(QString::fromLatin1(kV[k]), v);
        hl->addWidget(Horizontal[static_cast<std::size_t>(k)]);
        vl->addWidget(Vertical[static_cast<std::size_t>(k)]);
    }
    Horizontal[0]->setChecked(true);
    Vertical[0]->setChecked(true);
    // Equal spacing compares gaps, so it takes at least three items, which make two gaps.
    Horizontal[4]->setEnabled(selectedCount > 2);
    Vertical[4]->setEnabled(selectedCount > 2);
    auto* ok = Button("OK", this);
    auto* cancel = Button("Cancel", this);
    layout->addWidget(h, 0, 0);
    layout->addWidget(v, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 1, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &TAllignDlg::OKBtnClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Only records the choices, 0 meaning no change; the dialog moves nothing itself, and the caller
// reads the two numbers after accept. Cancel leaves them untouched.
void TAllignDlg::OKBtnClick()
{
    for (int k = 0; k < 5; ++k) {
        if (Horizontal[static_cast<std::size_t>(k)]->isChecked())
            AlignHorizontal = k;
        if (Vertical[static_cast<std::size_t>(k)]->isChecked())
            AlignVertical = k;
    }
    accept();
}

TDeletePlotDlg::TDeletePlotDlg(QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 70);
    setWindowTitle(QStringLiteral("Delete Plot Window"));
    auto* layout = new QVBoxLayout(this);
    PlotListBox = new qt::MultiSelectList(this);
    layout->addWidget(PlotListBox);
    DeleteBtn = Button("Delete", this);
    CancelBtn = Button("Cancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(DeleteBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    // One entry per plot in list order, so that a row of the box is the index of the plot; sorting
    // the box would break DeleteClick.
    for (const TPlotRec& plot : PlotRecList)
        PlotListBox->addItem(QStringLiteral(" ") + ToQString(plot.Title));
    // CurrentPlotNo counts from 1 and the rows from 0. The current plot is marked beforehand and
    // scrolled into view; without a valid one nothing is marked.
    if (CurrentPlotNo >= 1 && CurrentPlotNo <= PlotListBox->count()) {
        PlotListBox->item(CurrentPlotNo - 1)->setSelected(true);
        PlotListBox->scrollToItem(PlotListBox->item(CurrentPlotNo - 1), QAbstractItemView::PositionAtTop);
    }
    connect(DeleteBtn, &QPushButton::clicked, this, &TDeletePlotDlg::DeleteClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TDeletePlotDlg::DeleteClick()
{
    // The indexes count from 0 in ascending order and go over in one call, because deleting plots
    // one at a time would shift the rows behind each deleted one.
    std::vector<int> selected;
    for (int i = 0; i < PlotListBox->count(); ++i)
        if (PlotListBox->item(i)->isSelected())
            selected.push_back(i);
    DeletePlots(selected);
    accept();
}

} // namespace kav
