/*
 * Lets the user edit the global Preferences record on seven tabbed pages and, on request, make the
 * result the default for later runs. The constructor builds the pages and then fills them through
 * FormActivate. Until OK, edits stay in the widgets and in plotWidth and plotHeight, so Cancel has
 * nothing in Preferences to undo. OKBtnClick first checks the typed fields, then writes the
 * record, brings the globals that mirror it into line, repaints the child windows and accepts.
 * StoreClick runs that same path and goes on to the defaults file only when the dialog was
 * accepted.
 */
#include "shell/ui/preferences_dlg.h"

#include "compiler/problem_model.h"
#include "documents/defaults_file.h"
#include "documents/startup.h"
#include "platform/qt/qt_fields.h"
#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_text.h"
#include "runtime/arithmetic.h"
#include "runtime/display_names.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "settings/child_windows.h"
#include "settings/compiler_flags.h"
#include "settings/shell_state.h"
#include "variables/unit_system.h"
#include "windows/ui/painter_canvas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kav {

namespace {

// The position of an item is the code kept in the preferences record. Inserting or reordering
// items in a caller's list therefore changes the meaning of values already stored; new items
// belong at the end.
QComboBox* Choice(QWidget* parent, std::initializer_list<const char*> items)
{
    auto* box = new QComboBox(parent);
    for (const char* item : items)
        box->addItem(QString::fromLatin1(item));
    return box;
}

// Colour codes 0 to 15 as swatches framed in white.
QComboBox* ColorChoice(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setIconSize(QSize(36, 12));
    // Items are added in code order, so the index of the box is the colour code itself and needs
    // no translation when it is loaded or stored.
    for (int code = 0; code <= 15; ++code) {
        QPixmap pixmap(36, 12);
        // A new QPixmap has undefined content, so it is filled first. The colour then covers 32 by
        // 8 pixels from (2, 2), which leaves 2 white pixels on each side: 2 + 32 + 2 = 36 across
        // and 2 + 8 + 2 = 12 down.
        pixmap.fill(Qt::white);
        QPainter p(&pixmap);
        p.fillRect(QRect(2, 2, 32, 8), ToQColor(ColorIndexToRGB(code)));
        box->addItem(QIcon(pixmap), QString());
    }
    return box;
}

// A stored code outside the list selects the first item. With 3 items, codes 0 to 2 are taken as
// they are, while -1 and 3 both give 0. Without this a bad code could leave no selection, and the
// -1 of an empty selection would be written back by OK.
void SetIndex(QComboBox* box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
}

QCheckBox* Check(QWidget* parent, const char* caption)
{
    return new QCheckBox(QString::fromLatin1(caption), parent);
}

// Indexed by the value of the Resolution spin box, whose range of 0 to 4 must match the five
// entries.
const char* const kResolutionTexts[5] = {"Default", "100 dpi", "300 dpi", "600 dpi", "1200 dpi"};

} // namespace

// Builds every page before it loads a value, since FormActivate touches widgets on all the pages.
// Ownership follows the Qt parents, so nothing here is deleted by hand.
TPreferencesDlg::TPreferencesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Preferences"));
    setProperty("helpContext", 41);
    // Stays true for the lifetime of the dialog object, not just while it is visible; the
    // destructor clears it.
    ModalDialogOpen = true;
    // Plot sizes are converted between plot units and lengths with this value, so it is kept at 1
    // or more.
    pixelsPerInch = std::max(1, logicalDpiX());

    Notebook = new QStackedWidget(this);
    TabSet = new QTabBar(this);
    // Adds a page and its tab together, so that a tab index is also the index of its page in
    // Notebook. The tab handler below relies on the two orders being equal. The page carries its
    // own help context for the same handler.
    auto page = [this](const char* caption, int help) {
        auto* w = new QWidget;
        w->setProperty("helpContext", help);
        Notebook->addWidget(w);
        TabSet->addTab(QString::fromLatin1(caption));
        return w;
    };

    // Options.
    QWidget* options = page("Options", 210);
    auto* optionsLayout = new QVBoxLayout(options);
    auto* autosaveRow = new QHBoxLayout;
    AutosaveB = Check(options, "Autosave every");
    MinuteEd = new QLineEdit(options);
    MinuteEd->setMaximumWidth(50);
    autosaveRow->addWidget(AutosaveB);
    autosaveRow->addWidget(MinuteEd);
    autosaveRow->addWidget(new QLabel(QStringLiteral("minutes"), options));
    autosaveRow->addStretch();
    optionsLayout->addLayout(autosaveRow);
    AllowEqualsB = Check(options, "Allow = in function/procedure equations");
    FunctionValuesB = Check(options, "Show function/procedure/module values");
    HideSolutionB = Check(options, "Hide Solution window after change");
    SumRowB = Check(options, "Include a Sum row in the Parametric table");
    ArraysB = Check(options, "Place array variables in the Arrays Window");
    WarningsB = Check(options, "Display warning messages");
    RecentFilesB = Check(options, "Maintain list of most recent files in File menu");
    SpeedbarB = Check(options, "Display menu speedbar");
    for (QCheckBox* b : {AllowEqualsB, FunctionValuesB, HideSolutionB, SumRowB, ArraysB, WarningsB, RecentFilesB,
                         SpeedbarB})
        optionsLayout->addWidget(b);
    optionsLayout->addStretch();

    // General.
    QWidget* general = page("General", 211);
    auto* generalLayout = new QFormLayout(general);
    FontBox = Choice(general, {"MS Sans Serif", "Arial", "Times New Roman", "Courier New", "MS LineDraw",
                               "Century SchoolBk", "Bookman Old Style", "System"});
    SizeBox = Choice(general, {"Default", "8", "10", "12", "14", "18", "24"});
    subscriptsB = Check(general, "Display subscripts and Greek symbols");
    CalcColorBox = ColorChoice(general);
    CalcStyleBox = Choice(general, {"plain", "italic", "bold"});
    EnteredColorBox = ColorChoice(general);
    EnteredStyleBox = Choice(general, {"plain", "italic", "bold"});
    // Puts two widgets side by side in a holder of their own, which becomes their parent. For the
    // radio buttons this matters: buttons with the same parent exclude one another, so thin and
    // thick form a group apart from the rest of the page.
    auto pair = [](QWidget* parent, QWidget* a, QWidget* b) {
        auto* row = new QHBoxLayout;
        row->addWidget(a);
        row->addWidget(b);
        auto* holder = new QWidget(parent);
        holder->setLayout(row);
        row->setContentsMargins(0, 0, 0, 0);
        return holder;
    };
    generalLayout->addRow(QStringLiteral("Font"), pair(general, FontBox, SizeBox));
    FontUsed = new QLabel(general);
    generalLayout->addRow(QStringLiteral("Shown with"), FontUsed);
    // Both boxes feed the same label, so a change of either recomputes it. The label is created
    // before the connections because the slot writes to it.
    connect(FontBox, &QComboBox::currentIndexChanged, this, &TPreferencesDlg::ShowFontUsed);
    connect(SizeBox, &QComboBox::currentIndexChanged, this, &TPreferencesDlg::ShowFontUsed);
    const std::vector<qt::FaceSubstitute>& substitutes = qt::FaceSubstitutes();
    FontTable = new QTableWidget(static_cast<int>(substitutes.size()), 2, general);
    FontTable->setHorizontalHeaderLabels({QStringLiteral("Font"), QStringLiteral("Shown with")});
    FontTable->verticalHeader()->hide();
    FontTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FontTable->setSelectionMode(QAbstractItemView::NoSelection);
    FontTable->setFocusPolicy(Qt::NoFocus);
    FontTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < FontTable->rowCount(); ++row) {
        const qt::FaceSubstitute& s = substitutes[static_cast<std::size_t>(row)];
        FontTable->setItem(row, 0, new QTableWidgetItem(QString::fromLatin1(s.face)));
        // Shows the family that really results for the face on this system, found by building the
        // font at 10 points. The table takes ownership of the items.
        FontTable->setItem(row, 1, new QTableWidgetItem(qt::FamilyUsed(qt::ProgramFont(s.face, 10))));
    }
    // Every row in sight, without a scroll bar.
    FontTable->verticalHeader()->setDefaultSectionSize(FontTable->fontMetrics().height() + 4);
    // Header, rows and the frame above and below. With a header of 24, 5 rows of 20 and a frame of
    // 1, the height is 24 + 100 + 2 = 126 pixels.
    FontTable->setFixedHeight(FontTable->horizontalHeader()->sizeHint().height() +
                              FontTable->rowCount() * FontTable->verticalHeader()->defaultSectionSize() + 2 * FontTable->frameWidth());
    generalLayout->addRow(FontTable);
    generalLayout->addRow(subscriptsB);
    generalLayout->addRow(QStringLiteral("Calculated table values"), pair(general, CalcColorBox, CalcStyleBox));
    generalLayout->addRow(QStringLiteral("Entered table values"), pair(general, EnteredColorBox, EnteredStyleBox));

    // Equations.
    QWidget* equations = page("Equations", 212);
    auto* equationsLayout = new QFormLayout(equations);
    Comment1ColorBox = ColorChoice(equations);
    // On screen, code 1 is italic and code 2 is bold. The printed styles on the Printer page use
    // the opposite order, so a code can't be copied from one group to the other.
    Comment1StyleBox = Choice(equations, {"plain", "italic", "bold", "underline"});
    Comment2ColorBox = ColorChoice(equations);
    Comment2StyleBox = Choice(equations, {"plain", "italic", "bold", "underline"});
    FunctionCaseBox = Choice(equations, {"as typed", "in lower case", "in upper case"});
    KeywordCaseBox = Choice(equations, {"as typed", "in lower case", "in upper case"});
    WordwrapB = Check(equations, "Wrap long lines in the Equations window");
    LineBreakB = Check(equations, "Display line-break indicator");
    UniformCaseB = Check(equations, "Display uniform case for variable names");
    equationsLayout->addRow(QStringLiteral("Comment type 1"), pair(equations, Comment1ColorBox, Comment1StyleBox));
    equationsLayout->addRow(QStringLiteral("Comment type 2"), pair(equations, Comment2ColorBox, Comment2StyleBox));
    equationsLayout->addRow(QStringLiteral("Display function names "), FunctionCaseBox);
    equationsLayout->addRow(QStringLiteral("Display keyword names "), KeywordCaseBox);
    equationsLayout->addRow(WordwrapB);
    equationsLayout->addRow(LineBreakB);
    equationsLayout->addRow(UniformCaseB);

    // Printer.
    QWidget* printer = page("Printer", 213);
    auto* printerLayout = new QFormLayout(printer);
    PFontBox = Choice(printer, {"Default", "Arial", "Times New Roman", "Courier New", "Symbol", "Century Schoolbook",
                                "Bookman Old Style", "MS Sans Serif"});
    PSizeBox = Choice(printer, {"Default", "9", "10", "11", "12", "14", "16"});
    SpacingBox = Choice(printer, {"Single", "1.5", "Double"});
    // Here code 1 is bold and code 2 is italic, unlike the screen styles on the General and
    // Equations pages.
    PComment1Box = Choice(printer, {"plain", "bold", "italic", "underline"});
    PComment2Box = Choice(printer, {"plain", "bold", "italic", "underline"});
    PCalcStyleBox = Choice(printer, {"plain", "bold", "italic"});
    PEnteredStyleBox = Choice(printer, {"plain", "bold", "italic"});
    printerLayout->addRow(QStringLiteral("Font"), pair(printer, PFontBox, PSizeBox));
    printerLayout->addRow(QStringLiteral("Printed output line spacing"), SpacingBox);
    printerLayout->addRow(QStringLiteral("Printed comment style 1"), PComment1Box);
    printerLayout->addRow(QStringLiteral("Printed comment style 2"), PComment2Box);
    printerLayout->addRow(QStringLiteral("Printed calculated table values"), PCalcStyleBox);
    printerLayout->addRow(QStringLiteral("Printed entered table values"), PEnteredStyleBox);

    // Plots.
    QWidget* plots = page("Plots", 214);
    auto* plotsLayout = new QFormLayout(plots);
    // Wraps a length field with up and down buttons that step the stored size by one plot unit,
    // between low and 32000, and then rewrite the text. The buttons work on the member behind the
    // pointer, not on the text, so a typed length counts once the field has been read. The
    // pointers stay valid because they refer to members of this dialog.
    auto spinButtons = [this, plots](QLineEdit* edit, int* units, int low) {
        auto* up = new QToolButton(plots);
        up->setArrowType(Qt::UpArrow);
        auto* down = new QToolButton(plots);
        down->setArrowType(Qt::DownArrow);
        connect(up, &QToolButton::clicked, this, [this, units] {
            *units = std::min(32000, *units + 1);
            ShowPlotSize();
        });
        connect(down, &QToolButton::clicked, this, [this, units, low] {
            *units = std::max(low, *units - 1);
            ShowPlotSize();
        });
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(edit);
        row->addWidget(up);
        row->addWidget(down);
        return row;
    };
    PWidth = new QLineEdit(plots);
    PHeight = new QLineEdit(plots);
    WidthUnits = new QLabel(plots);
    HeightUnits = new QLabel(plots);
    QHBoxLayout* widthRow = spinButtons(PWidth, &plotWidth, 1);
    widthRow->addWidget(WidthUnits);
    QHBoxLayout* heightRow = spinButtons(PHeight, &plotHeight, 50);
    heightRow->addWidget(HeightUnits);
    plotsLayout->addRow(QStringLiteral("Width"), widthRow);
    plotsLayout->addRow(QStringLiteral("Height"), heightRow);
    PlotFontSize = new QLineEdit(plots);
    PlotFontBox = Choice(plots, {"Default", "Arial", "Times New Roman", "Courier New", "Symbol", "Century SchoolBk",
                                 "Bookman Old Style", "MS Sans Serif"});
    plotsLayout->addRow(QStringLiteral("Axis size"), pair(plots, PlotFontSize, PlotFontBox));
    BoldB = Check(plots, "Bold");
    ItalicB = Check(plots, "Italic");
    GridB = Check(plots, "Gridlines");
    plotsLayout->addRow(pair(plots, BoldB, ItalicB));
    plotsLayout->addRow(GridB);
    ThinRB = new QRadioButton(QStringLiteral("thin"), plots);
    ThickRB = new QRadioButton(QStringLiteral("thick"), plots);
    plotsLayout->addRow(QStringLiteral("Border"), pair(plots, ThinRB, ThickRB));
    MajorTick = new QSpinBox(plots);
    MajorTick->setRange(-10, 10);
    MinorTick = new QSpinBox(plots);
    MinorTick->setRange(-10, 10);
    plotsLayout->addRow(QStringLiteral("Tick size         Major"), MajorTick);
    plotsLayout->addRow(QStringLiteral("Minor  (pts)"), MinorTick);
    auto* clipboard = new QGroupBox(QStringLiteral("Clipboard Copy"), plots);
    auto* clipboardLayout = new QFormLayout(clipboard);
    Resolution = new QSpinBox(clipboard);
    // The five values are the indexes of kResolutionTexts.
    Resolution->setRange(0, 4);
    ResolutionBox = new QLabel(clipboard);
    // Runs only when the value changes; FormActivate therefore sets the label itself, for a stored
    // value equal to the one the spin box starts with.
    connect(Resolution, &QSpinBox::valueChanged, this,
            [this](int v) { ResolutionBox->setText(QString::fromLatin1(kResolutionTexts[std::clamp(v, 0, 4)])); });
    CopyColorB = Check(clipboard, "Copy in color");
    CopyBitmapB = Check(clipboard, "Copy as bitmap");
    clipboardLayout->addRow(QStringLiteral("Resolution "), pair(clipboard, ResolutionBox, Resolution));
    clipboardLayout->addRow(CopyColorB);
    clipboardLayout->addRow(CopyBitmapB);
    plotsLayout->addRow(clipboard);

    // Complex.
    QWidget* complex = page("Complex", 215);
    auto* complexLayout = new QVBoxLayout(complex);
    ComplexB = Check(complex, "Do complex algebra");
    auto* unitGroup = new QGroupBox(QStringLiteral("Imaginary operator symbol"), complex);
    auto* unitLayout = new QHBoxLayout(unitGroup);
    IRB = new QRadioButton(QStringLiteral("i"), unitGroup);
    JRB = new QRadioButton(QStringLiteral("j"), unitGroup);
    unitLayout->addWidget(IRB);
    unitLayout->addWidget(JRB);
    complexLayout->addWidget(ComplexB);
    complexLayout->addWidget(unitGroup);
    complexLayout->addStretch();

    // Directories.
    QWidget* directories = page("Directories", 233);
    auto* directoriesLayout = new QFormLayout(directories);
    // Static, so the browse handlers can still use these tables after the constructor has
    // returned.
    static const char* const kFolderCaptions[3] = {"Default file folder", "Additional user library folder",
                                                   "Default macro folder"};
    static const char* const kBrowseTitles[3] = {"Select Default File Folder", "Select User Library Folder",
                                                 "Select Macro File Folder"};
    for (int k = 0; k < 3; ++k) {
        FolderEdits[static_cast<std::size_t>(k)] = new QLineEdit(directories);
        BrowseButtons[static_cast<std::size_t>(k)] = new QPushButton(QStringLiteral("Browse"), directories);
        directoriesLayout->addRow(QString::fromLatin1(kFolderCaptions[k]),
                                  pair(directories, FolderEdits[static_cast<std::size_t>(k)],
                                       BrowseButtons[static_cast<std::size_t>(k)]));
        // The index k is captured by value, which gives each button its own folder; a reference
        // would outlive the loop variable.
        connect(BrowseButtons[static_cast<std::size_t>(k)], &QPushButton::clicked, this, [this, k] {
            QLineEdit* edit = FolderEdits[static_cast<std::size_t>(k)];
            const std::string start = qt::FromQString(edit->text());
            std::string chosen;
            // When the hook SelectDirectory is set, it replaces the Qt folder dialog and gets the
            // same title and starting folder.
            if (SelectDirectory)
                chosen = SelectDirectory(kBrowseTitles[k], start);
            else
                chosen = qt::FromQString(QFileDialog::getExistingDirectory(
                    this, QString::fromLatin1(kBrowseTitles[k]), qt::ToQString(start)));
            // An empty answer, as from a cancelled dialog, leaves the folder as it was. To clear a
            // folder the user empties the field.
            if (!chosen.empty())
                edit->setText(qt::ToQString(chosen));
        });
    }

    // Connected after the tabs exist, so adding the first tab doesn't trigger it: the dialog keeps
    // its own help context 41 until the user changes the page, and from then on takes that of the
    // page shown.
    connect(TabSet, &QTabBar::currentChanged, this, [this](int index) {
        Notebook->setCurrentIndex(index);
        setProperty("helpContext", Notebook->widget(index)->property("helpContext"));
    });

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    Store = new QPushButton(QStringLiteral("Store"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(Store);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabSet);
    layout->addWidget(Notebook);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TPreferencesDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Store, &QPushButton::clicked, this, &TPreferencesDlg::StoreClick);
    // The clicked signal comes from the user and not from setChecked, so FormActivate has to set
    // the state of the line-break box itself.
    connect(WordwrapB, &QCheckBox::clicked, this, &TPreferencesDlg::WordwrapBClick);
    // A field is read when the focus leaves it for anything but Cancel, while
    // the dialog is up (not as it closes).
    const auto onExit = [this](QLineEdit* edit, auto exit) {
        // The handler's type is left open because MinuteEdExit returns nothing while the others
        // return bool. The result is dropped here; OKBtnClick runs the checks again and acts on
        // it.
        connect(edit, &QLineEdit::editingFinished, this, [this, exit] {
            if (isVisible() && !CancelBtn->hasFocus())
                (this->*exit)();
        });
    };
    onExit(MinuteEd, &TPreferencesDlg::MinuteEdExit);
    onExit(PWidth, &TPreferencesDlg::PWidthExit);
    onExit(PHeight, &TPreferencesDlg::PHeightExit);
    onExit(PlotFontSize, &TPreferencesDlg::PlotFontSizeExit);
    // Last, since it needs the widgets, the connections and pixelsPerInch. The dialog isn't
    // visible yet, so the field handlers do nothing meanwhile.
    FormActivate();
}

TPreferencesDlg::~TPreferencesDlg()
{
    // The fields lose the focus as the dialog goes: nothing is read then.
    for (QLineEdit* edit : {MinuteEd, PWidth, PHeight, PlotFontSize})
        edit->disconnect(this);
    ModalDialogOpen = false;
}

// Writes both sizes as lengths with two decimals, in inches or centimetres by the current unit
// system. OK reads these texts back into plot units, so what is shown here is what gets stored,
// rounding included.
void TPreferencesDlg::ShowPlotSize()
{
    const bool english = UnitSystem.EnglishUnits();
    PWidth->setText(QString::number(PlotUnitsToLength(plotWidth, pixelsPerInch, english), 'f', 2));
    PHeight->setText(QString::number(PlotUnitsToLength(plotHeight, pixelsPerInch, english), 'f', 2));
    const QString unit = english ? QStringLiteral("in") : QStringLiteral("cm");
    WidthUnits->setText(unit);
    HeightUnits->setText(unit);
}

// Builds the font that the two choices ask for and names the family and point size that result,
// which may differ from the face chosen.
void TPreferencesDlg::ShowFontUsed()
{
    const QFont font = qt::ProgramFont(ScreenFontName(FontBox->currentIndex()), ScreenFontPoints(SizeBox->currentIndex()));
    FontUsed->setText(qt::FamilyUsed(font) + QStringLiteral(" ") + QString::number(font.pointSize()));
}

// Loads the widgets from Preferences. Most stored codes go through SetIndex or a clamp, so a
// damaged or foreign record still gives a usable dialog.
void TPreferencesDlg::FormActivate()
{
    PreferencesRec& p = Preferences;
    // Without write access to the program folder there is nowhere to keep defaults, recent files
    // or folders, so their controls are hidden or disabled. The later steps test the same flag, so
    // as not to fill these controls again or write them back.
    if (!ProgramFolderWritable) {
        Store->hide();
        RecentFilesB->setChecked(false);
        RecentFilesB->setEnabled(false);
        for (std::size_t k = 0; k < 3; ++k) {
            FolderEdits[k]->setEnabled(false);
            BrowseButtons[k]->setEnabled(false);
        }
    }
    saved_ = p;

    // Plots.
    MajorTick->setValue(p.MajorTick());
    MinorTick->setValue(p.MinorTick());
    // The members must be set before ShowPlotSize, which makes the texts from them.
    plotWidth = p.PlotWidth();
    plotHeight = p.PlotHeight();
    ShowPlotSize();
    // One axis stands for all here, while ApplyPlotPreferences writes the values shown to four
    // axes. Settings that differ between axes become equal on OK.
    PlotFontSize->setText(QString::number(p.AxisFontSize(1)));
    SetIndex(PlotFontBox, p.AxisFont(1));
    bool bold = false, italic = false, underline = false;
    // The dialog has no box for underline: the value unpacked here is dropped, and OK packs the
    // style with underline off.
    UnpackStyleCode(p.AxisStyle(1), bold, italic, underline);
    BoldB->setChecked(bold);
    ItalicB->setChecked(italic);
    // Any style from 0 up counts as gridlines on. OK writes back just 0 or -1, so a stored style
    // of 2 becomes 0.
    GridB->setChecked(p.GridStyle() >= 0);
    ThickRB->setChecked(p.ThickBorder());
    ThinRB->setChecked(!p.ThickBorder());
    // Keeps the value within the spin box and within the table of texts read on the next line.
    Resolution->setValue(std::clamp<int>(p.ClipboardResolution(), 0, 4));
    ResolutionBox->setText(QString::fromLatin1(kResolutionTexts[Resolution->value()]));
    CopyColorB->setChecked(p.CopyPlotInColor());
    CopyBitmapB->setChecked(p.CopyPlotAsBitmap());

    // Options.
    SpeedbarB->setChecked(!p.HideToolBar());
    // An interval outside 0 to 999 is shown as 0, which also unticks Autosave: a stored 1000 or -5
    // reads as off, while 10 shows 10 with the box ticked.
    int minutes = p.AutosaveMinutes();
    if (minutes < 0 || minutes >= 1000)
        minutes = 0;
    MinuteEd->setText(QString::number(minutes));
    AutosaveB->setChecked(minutes > 0);
    AllowEqualsB->setChecked(p.AllowEqualsInRoutines());
    FunctionValuesB->setChecked(p.ShowRoutineValues());
    HideSolutionB->setChecked(p.HideSolutionAfterChange());
    SumRowB->setChecked(p.SumRow());
    ArraysB->setChecked(p.ArraysWindow());
    WarningsB->setChecked(p.DisplayWarningMessages());
    if (ProgramFolderWritable)
        RecentFilesB->setChecked(p.RecentFileCount() > 0);

    // General and Equations.
    SetIndex(FontBox, p.ScreenFont());
    SetIndex(SizeBox, p.ScreenFontSize());
    // Called directly because the boxes signal only a change of index; with the first item stored
    // for both, nothing would have filled the label.
    ShowFontUsed();
    subscriptsB->setChecked(p.Subscripts());
    SetIndex(CalcColorBox, p.CalculatedTableColor());
    SetIndex(CalcStyleBox, p.CalculatedTableStyle());
    SetIndex(EnteredColorBox, p.EnteredTableColor());
    SetIndex(EnteredStyleBox, p.EnteredTableStyle());
    SetIndex(Comment1ColorBox, p.CommentColor(0));
    SetIndex(Comment1StyleBox, p.CommentStyle(0));
    SetIndex(Comment2ColorBox, p.CommentColor(1));
    SetIndex(Comment2StyleBox, p.CommentStyle(1));
    SetIndex(FunctionCaseBox, p.FunctionNameCase());
    SetIndex(KeywordCaseBox, p.KeywordCase());
    WordwrapB->setChecked(p.WrapLongLines());
    LineBreakB->setChecked(p.LineBreakIndicator());
    LineBreakB->setEnabled(p.WrapLongLines());
    UniformCaseB->setChecked(p.UniformVariableCase());

    // Printer.
    SetIndex(PFontBox, p.PrinterFont());
    SetIndex(PSizeBox, p.PrinterFontSize());
    SetIndex(SpacingBox, p.PrintLineSpacing());
    SetIndex(PComment1Box, p.PrintedCommentStyle(0));
    SetIndex(PComment2Box, p.PrintedCommentStyle(1));
    SetIndex(PCalcStyleBox, p.PrintedCalculatedTableStyle());
    SetIndex(PEnteredStyleBox, p.PrintedEnteredTableStyle());

    // Complex.
    ComplexB->setChecked(p.ComplexMode());
    IRB->setChecked(!p.ImaginaryJ());
    JRB->setChecked(p.ImaginaryJ());

    // Directories.
    while (FolderList.size() < 3)
        FolderList.emplace_back();
    // The list has been padded to three entries, so the indexes exist. With a folder that can't be
    // written the fields stay empty, and OKBtnClick must then leave FolderList alone.
    for (std::size_t k = 0; k < 3; ++k)
        FolderEdits[k]->setText(ProgramFolderWritable ? qt::ToQString(FolderList[k]) : QString());
}

// Reads a length in the current unit into plot units. On text that is no number, or on a size out
// of range, it reports at the field, returns false and leaves plotUnits as it was, so the last
// good size survives.
bool TPreferencesDlg::ReadLength(QLineEdit* edit, int& plotUnits)
{
    bool ok = false;
    const real length = ParseNumberText(qt::FromQString(edit->text()), ok);
    if (!ok) {
        qt::RefuseNumberText(edit);
        return false;
    }
    const bool english = UnitSystem.EnglishUnits();
    const int units = LengthToPlotUnits(static_cast<double>(length), pixelsPerInch, english);
    // The limits apply to plot units, after the conversion, so they are the same for inches and
    // centimetres. The upper one also keeps the size within the 16-bit field of the record, which
    // ends at 32767.
    if (units < 50 || units > 32000) {
        // Turns a limit back into the unit in use, so the message gives it the way the user types
        // it.
        const auto text = [&](int u) {
            return qt::FromQString(QString::number(PlotUnitsToLength(u, pixelsPerInch, english), 'f', 2));
        };
        // Any field other than PWidth is called the height, so a third length field would need its
        // own wording.
        qt::RefuseField(edit, std::string("The plot ") + (edit == PWidth ? "width" : "height") + " must lie between " +
                                  text(50) + " and " + text(32000) + (english ? " in." : " cm."));
        return false;
    }
    plotUnits = units;
    return true;
}

// Used when the focus leaves the field and again by OK, as are the height and font size checks
// below.
bool TPreferencesDlg::PWidthExit()
{
    return ReadLength(PWidth, plotWidth);
}

bool TPreferencesDlg::PHeightExit()
{
    return ReadLength(PHeight, plotHeight);
}

// Only checks the text: 4 and 128 pass, 3 and 129 are refused. The number isn't kept;
// ApplyPlotPreferences reads the field again.
bool TPreferencesDlg::PlotFontSizeExit()
{
    bool ok = false;
    const std::int32_t size = TextToInteger(qt::FromQString(PlotFontSize->text()), ok);
    if (!ok) {
        qt::RefuseNumberText(PlotFontSize);
        return false;
    }
    if (size < 4 || size > 128) {
        qt::RefuseField(PlotFontSize, "The axis font size must lie between 4 and 128.");
        return false;
    }
    return true;
}

// The caller may use minutes only when this returns true, since a refused number out of range has
// already been stored in it.
bool TPreferencesDlg::ReadMinutes(int& minutes)
{
    bool ok = false;
    minutes = TextToInteger(qt::FromQString(MinuteEd->text()), ok);
    if (!ok) {
        qt::RefuseNumberText(MinuteEd);
        return false;
    }
    if (minutes < 0 || minutes > 999) {
        qt::RefuseField(MinuteEd, "The autosave interval must lie between 0 and 999 minutes.");
        return false;
    }
    return true;
}

// Ticks Autosave for an interval above 0 and unticks it for 0. The user can still untick the box
// afterwards; OK then stores 0 whatever the field says.
void TPreferencesDlg::MinuteEdExit()
{
    int minutes = 0;
    if (ReadMinutes(minutes))
        AutosaveB->setChecked(minutes > 0);
}

// Only enables or disables the line-break box. Its tick is kept while disabled, and OK stores it
// all the same.
void TPreferencesDlg::WordwrapBClick()
{
    LineBreakB->setEnabled(WordwrapB->isChecked());
}

// Copies the Plots page into Preferences without checking ranges, so the fields must have passed
// their checks first, as OKBtnClick sees to. The 16-bit casts hold because the sizes end at 32000.
void TPreferencesDlg::ApplyPlotPreferences()
{
    PreferencesRec& p = Preferences;
    p.SetI16(PreferencesRec::kMajorTick, static_cast<std::int16_t>(MajorTick->value()));
    p.SetI16(PreferencesRec::kMinorTick, static_cast<std::int16_t>(MinorTick->value()));
    p.SetI16(PreferencesRec::kPlotWidth, static_cast<std::int16_t>(plotWidth));
    p.SetI16(PreferencesRec::kPlotHeight, static_cast<std::int16_t>(plotHeight));
    p.SetFlag(PreferencesRec::kCopyPlotInColor, CopyColorB->isChecked());
    p.SetI16(PreferencesRec::kClipboardResolution, static_cast<std::int16_t>(Resolution->value()));
    p.SetFlag(PreferencesRec::kCopyPlotAsBitmap, CopyBitmapB->isChecked());
    p.SetFlag(PreferencesRec::kThickBorder, ThickRB->isChecked());
    bool ok = false;
    const std::int32_t size = TextToInteger(qt::FromQString(PlotFontSize->text()), ok);
    const std::int16_t style = PackStyleCode(BoldB->isChecked(), ItalicB->isChecked(), false);
    // The axis entries are 16-bit values lying two bytes apart, so axis 3 is at offset 6 from the
    // first. If the size text isn't a number, the stored sizes stay while font and style are still
    // written.
    for (std::size_t axis = 0; axis < 4; ++axis) {
        p.SetI16(PreferencesRec::kAxisFonts + 2 * axis, static_cast<std::int16_t>(PlotFontBox->currentIndex()));
        if (ok)
            p.SetI16(PreferencesRec::kAxisFontSizes + 2 * axis, static_cast<std::int16_t>(size));
        p.SetI16(PreferencesRec::kAxisStyles + 2 * axis, style);
    }
    p.SetI16(PreferencesRec::kGridStyle, static_cast<std::int16_t>(GridB->isChecked() ? 0 : -1));
}

// Checks, then commits. Nothing goes into Preferences until the four typed fields have passed, so
// a refusal can't leave the record half changed.
void TPreferencesDlg::OKBtnClick()
{
    // Fields refused at their edits keep the dialog open.
    int minutes = 0;
    // Stops at the first refusal, so the user gets one message at a time. ReadMinutes is used
    // rather than MinuteEdExit because it hands over the number and leaves the Autosave box as the
    // user set it.
    if (!ReadMinutes(minutes) || !PWidthExit() || !PHeightExit() || !PlotFontSizeExit())
        return;
    PreferencesRec& p = Preferences;
    ApplyPlotPreferences();
    MajorTick->update();
    MinorTick->update();

    p.SetI16(PreferencesRec::kCommentColor1, static_cast<std::int16_t>(Comment1ColorBox->currentIndex()));
    p.SetI16(PreferencesRec::kCommentColor2, static_cast<std::int16_t>(Comment2ColorBox->currentIndex()));
    p.SetI16(PreferencesRec::kCommentStyle1, static_cast<std::int16_t>(Comment1StyleBox->currentIndex()));
    p.SetI16(PreferencesRec::kCommentStyle2, static_cast<std::int16_t>(Comment2StyleBox->currentIndex()));
    p.SetWrapLongLines(WordwrapB->isChecked());
    p.SetLineBreakIndicator(LineBreakB->isChecked());
    p.SetI16(PreferencesRec::kEnteredTableStyle, static_cast<std::int16_t>(EnteredStyleBox->currentIndex()));
    p.SetI16(PreferencesRec::kCalculatedTableStyle, static_cast<std::int16_t>(CalcStyleBox->currentIndex()));
    p.SetI16(PreferencesRec::kEnteredTableColor, static_cast<std::int16_t>(EnteredColorBox->currentIndex()));
    p.SetI16(PreferencesRec::kCalculatedTableColor, static_cast<std::int16_t>(CalcColorBox->currentIndex()));
    p.SetI16(PreferencesRec::kScreenFont, static_cast<std::int16_t>(FontBox->currentIndex()));
    p.SetI16(PreferencesRec::kScreenFontSize, static_cast<std::int16_t>(SizeBox->currentIndex()));
    p.SetU8(PreferencesRec::kClearedByOK, 0);
    CreateDisplayFonts();

    p.SetI16(PreferencesRec::kPrinterFont, static_cast<std::int16_t>(PFontBox->currentIndex()));
    p.SetI16(PreferencesRec::kPrinterFontSize, static_cast<std::int16_t>(PSizeBox->currentIndex()));
    p.SetI16(PreferencesRec::kPrintLineSpacing, static_cast<std::int16_t>(SpacingBox->currentIndex()));
    p.SetI16(PreferencesRec::kPrintedCommentStyle1, static_cast<std::int16_t>(PComment1Box->currentIndex()));
    p.SetI16(PreferencesRec::kPrintedCommentStyle2, static_cast<std::int16_t>(PComment2Box->currentIndex()));
    p.SetI16(PreferencesRec::kPrintedCalculatedTableStyle, static_cast<std::int16_t>(PCalcStyleBox->currentIndex()));
    p.SetI16(PreferencesRec::kPrintedEnteredTableStyle, static_cast<std::int16_t>(PEnteredStyleBox->currentIndex()));

    // The autosave timer reads the interval from the preferences when it runs.
    p.SetI16(PreferencesRec::kAutosaveMinutes, static_cast<std::int16_t>(AutosaveB->isChecked() ? minutes : 0));

    // The record holds the opposite of the box: it stores hiding, the box offers showing.
    p.SetFlag(PreferencesRec::kHideToolBar, !SpeedbarB->isChecked());
    p.SetFlag(PreferencesRec::kAllowEqualsInRoutines, AllowEqualsB->isChecked());
    p.SetFlag(PreferencesRec::kShowRoutineValues, FunctionValuesB->isChecked());
    p.SetFlag(PreferencesRec::kHideSolutionAfterChange, HideSolutionB->isChecked());
    p.SetFlag(PreferencesRec::kSumRow, SumRowB->isChecked());
    p.SetFlag(PreferencesRec::kArraysWindow, ArraysB->isChecked());
    p.SetDisplayWarningMessages(WarningsB->isChecked());
    // The box can only say on or off, so a stored count of 4 becomes 8 on OK. When the program
    // folder can't be written the box is unticked and 0 is stored.
    p.SetI16(PreferencesRec::kRecentFileCount, static_cast<std::int16_t>(RecentFilesB->isChecked() ? 8 : 0));
    p.SetU8(PreferencesRec::kFunctionNameCase, static_cast<std::uint8_t>(FunctionCaseBox->currentIndex()));
    p.SetU8(PreferencesRec::kKeywordCase, static_cast<std::uint8_t>(KeywordCaseBox->currentIndex()));
    p.SetFlag(PreferencesRec::kUniformVariableCase, UniformCaseB->isChecked());
    p.SetFlag(PreferencesRec::kSubscripts, subscriptsB->isChecked());

    p.SetFlag(PreferencesRec::kComplexMode, ComplexB->isChecked());
    // Complex mode with angles in degrees asks whether to change to radians. Only Yes changes the
    // unit system; with another answer complex mode is still turned on and the angles stay as they
    // are.
    if (ComplexB->isChecked() && !UnitSystem.Radians())
        if (ShowMessageBox(LoadMessageText(263), 6, false) == platform::MsgButton::Yes)
            UnitSystem.SetRadians(true);
    // The module keeps its own copy of the mode, which has to follow the preference when there is
    // a module.
    if (MainModule)
        MainModule->complexMode = p.ComplexMode() ? 1 : 0;
    p.SetFlag(PreferencesRec::kImaginaryJ, JRB->isChecked());
    // Mirrors the flag just stored; the two must change together.
    ImaginaryUnitChar = JRB->isChecked() ? 'j' : 'i';

    // With a folder that can't be written the fields are empty, and storing them would wipe the
    // list. Otherwise the list is replaced as a whole, in the order of the fields.
    if (ProgramFolderWritable)
        FolderList = {qt::FromQString(FolderEdits[0]->text()), qt::FromQString(FolderEdits[1]->text()),
                      qt::FromQString(FolderEdits[2]->text())};

    // The windows take the new look.
    for (int kind : {wkSolution, wkResiduals, wkFormattedEquations, wkDiagram, wkPlot, wkEquations})
        if (auto* w = dynamic_cast<QWidget*>(ChildWindows[kind]))
            w->update();
    // An optional hook, called once the record and the globals hold their new values, so a
    // listener sees the final state.
    if (PreferencesApplied)
        PreferencesApplied();
    // Set on each OK, even when no value was changed, since the old and new settings aren't
    // compared.
    DocumentSaved = false;
    accept();
}

// Applies the dialog as OK does and closes it as well, then makes the result the default.
void TPreferencesDlg::StoreClick()
{
    OKBtnClick();
    // After a refused field the dialog hasn't been accepted and is still open, so the defaults
    // must not be touched.
    if (result() != QDialog::Accepted)
        return;
    DefaultPreferences = Preferences;
    // The assignment above replaces the whole default record, so the default integration settings
    // are put in after it and before the file is written. In the other order the copy would
    // overwrite them.
    PutIntegrationSettings(DefaultPreferences, DefaultIntegrationSettings);
    WriteDefaultsFile();
}

} // namespace kav
