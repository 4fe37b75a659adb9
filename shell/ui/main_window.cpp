#include "shell/ui/main_window.h"

#include "compiler/check_solve.h"
#include "compiler/compile_summary.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/text_scanning.h"
#include "compiler/variable_info.h"
#include "diagram/diagram_services.h"
#include "diagram/ui/diagram_form.h"
#include "diagram/ui/diagram_menus.h"
#include "evaluator/math_runtime.h"
#include "documents/distributable.h"
#include "documents/file_io.h"
#include "documents/startup.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "plots/ui/plot_menus.h"
#include "plots/ui/property_plot_dlg.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/paths.h"
#include "runtime/text_encoding.h"
#include "shell/command_hooks.h"
#include "shell/document_commands.h"
#include "shell/help_topics.h"
#include "shell/instances.h"
#include "settings/preferences.h"
#include "settings/pending_edits.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "shell/ui/about_box.h"
#include "shell/ui/distributable_program.h"
#include "shell/ui/document_menu.h"
#include "shell/ui/macro_window.h"
#include "shell/ui/preferences_dlg.h"
#include "shell/ui/help_commands.h"
#include "shell/ui/print_commands.h"
#include "shell/ui/textbook.h"
#include "shell/ui/tool_icons.h"
#include "shell/ui/ui_parts.h"
#include "shell/ui/window_arrangement.h"
#include "tables/ui/table_dialogs.h"
#include "solver/progress.h"
#include "solver/solve_sequence.h"
#include "solver/single_unknown.h"
#include "solver/solver_state.h"
#include "solver/ui/analysis_commands.h"
#include "solver/ui/debug_form.h"
#include "solver/ui/stop_crit_dlg.h"
#include "tables/table_model.h"
#include "tables/ui/table_form.h"
#include "tables/ui/table_menus.h"
#include "shell/user_folders.h"
#include "variables/constants.h"
#include "variables/ui/constant_dlg.h"
#include "variables/ui/convert_info_dlg.h"
#include "variables/ui/dvar_info_dlg.h"
#include "variables/ui/unit_sys_dlg.h"
#include "variables/ui/var_info_dlg.h"
#include "settings/child_windows.h"
#include "windows/compiled_text_state.h"
#include "windows/ui/equation_form.h"
#include "runtime/text_search.h"
#include "windows/ui/find_dialogs.h"
#include "windows/ui/formatted_form.h"
#include "windows/ui/insert_array_dlg.h"
#include "evaluator/ui/func_info_dlg.h"
#include "windows/ui/gform.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>

#include <algorithm>
#include <system_error>

namespace kav {
namespace {

QAction* Item(QMenu* menu, const char* caption, int helpContext, const QKeySequence& shortcut = {})
{
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setProperty("helpContext", helpContext);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    // Enabled by the command that joins it.
    a->setEnabled(false);
    return a;
}

QMenu* Menu(QMenuBar* bar, const char* caption, int helpContext)
{
    QMenu* m = bar->addMenu(QString::fromLatin1(caption));
    m->menuAction()->setProperty("helpContext", helpContext);
    return m;
}

TEquationForm* ActiveEquations()
{
    return ActiveChildWindow && ActiveChildWindow->Kind() == wkEquations ? dynamic_cast<TEquationForm*>(ActiveChildWindow)
                                                                         : nullptr;
}

} // namespace

TKAV_D::TKAV_D(char localeDecimalSeparator, QWidget* parent) : QMainWindow(parent)
{
    KAV_D = this;
    // No application display name: the window system would add it to every
    // window's title ("Error — KAV", the document's title twice).
    setWindowTitle(qt::ToQString(ApplicationTitle));
    setProperty("helpContext", 81);

    // The shared colour dialog's custom colours.
    static const QRgb kCustomColors[16] = {0x000000, 0xFF0000, 0x0000FF, 0x408000, 0x800080, 0x004080, 0x00FFFF, 0x00FF00,
                                           0x008080, 0xFFFF80, 0x808080, 0xFF80FF, 0xC0C0C0, 0x800000, 0x808040, 0x4080FF};
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, QColor(kCustomColors[i]));

    ExitingFlag = false;
    MdiArea = new QMdiArea(this);
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MdiArea);
    // A window that a command opens or brings forward takes the keyboard:
    // whatever the command's path, the area makes that window active, and the
    // keys go where its content wants them (a table's grid, the values of the
    // Solution window). While a dialog is up, the window receives the keys
    // when the dialog closes.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* window) {
        if (!window || !window->isVisible())
            return;
        const QWidget* focus = QApplication::focusWidget();
        if (focus && window->isAncestorOf(focus))
            return;
        if (QWidget* content = window->widget())
            content->setFocus(Qt::OtherFocusReason);
        else
            window->setFocus(Qt::OtherFocusReason);
    });
    BuildMenus();
    BuildToolBar();

    initializedOK_ = InitializeProgram(localeDecimalSeparator);
    if (!initializedOK_)
        return;
    InstallUiParts();
    // Without a constants file there is nothing to list.
    Constants1->setEnabled(ConstantsFileFound);

    if (SuppressCopyWarning && ProgramFolderWritable)
        WriteCopyWarningMarker();

    ReadFolderAndRecentLists();

    FindDialog = new TFindDialog(this);
    ReplaceDialog = new TReplaceDialog(this);
    FindDialog->replaceForm = ReplaceDialog;
    ReplaceDialog->findForm = FindDialog;
    CreateResultWindows();
    InstallTableCommands(*this);
    InstallDiagramCommands(*this);
    InstallPlotCommands(*this);
    InstallAnalysisCommands(*this);
    InstallContourAndPropertyPlotCommands(*this);
    InstallVariableInfoDialog(this);
    InstallPrintCommands(*this);
    InstallHelpCommands(*this);
    InstallTextbookCommands(*this);

    QClipboard* clipboard = QGuiApplication::clipboard();
    auto clipboardChanged = [this, clipboard] {
        const QMimeData* data = clipboard->mimeData();
        clipboardHasText_ = data && data->hasText();
    };
    connect(clipboard, &QClipboard::dataChanged, this, clipboardChanged);
    clipboardChanged();

    qApp->installEventFilter(this);
    idleConnection_ = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                              &TKAV_D::Idle);
    CalculatingMark = false;
    DDEBusy = false;
    AutosaveFileName.clear();
    InstallDocumentMenu(*this);
    InstallMacroCommands(*this);
    InstallDistributableCommand(*this);
    StartAutosaveTimer(*this);

    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->size().width() < 700) {
        // Plot Window, Integral Table and Arrays Table buttons do not fit.
        for (QAction* a : Speedbar->actions())
            if (a->toolTip() == QStringLiteral("Plot Window") || a->toolTip() == QStringLiteral("Integral Table") ||
                a->toolTip() == QStringLiteral("Arrays Table"))
                a->setVisible(false);
    }
    // The manual is the help pages as one document, shipped with them.
    Manual1->setEnabled(!HelpManualPath().empty());
}

TKAV_D::~TKAV_D()
{
    // The hooks into the result windows go with them.
    CreateDebugWindow = nullptr;
    ReleaseDebugWindow = nullptr;
    PreferencesApplied = nullptr;
    UninstallMacroCommands();
    disconnect(idleConnection_);
    qApp->removeEventFilter(this);
    if (KAV_D == this)
        KAV_D = nullptr;
}

void TKAV_D::SetEquationForm(TEquationForm* form)
{
    equations_ = form;
    if (form)
        form->variableInformation = [this] { VariableInformation1Click(); };
    if (FindDialog)
        FindDialog->equations = form;
    if (ReplaceDialog)
        ReplaceDialog->equations = form;
}

void TKAV_D::BuildMenus()
{
    QMenuBar* bar = menuBar();
    File1 = Menu(bar, "&File", 14);
    Open1 = Item(File1, "&Open", 13);
    New1 = Item(File1, "&New", 169);
    Merge1 = Item(File1, "&Merge", 15);
    Save1 = Item(File1, "&Save", 16, QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveAs1 = Item(File1, "Save &As...", 17);
    File1->addSeparator();
    Item(File1, "&Print", 18, QKeySequence(Qt::CTRL | Qt::Key_P));
    Item(File1, "Print Set&up", 19);
    File1->addSeparator();
    LoadLibrary1 = Item(File1, "&Load Library", 20);
    Item(File1, "Load &Textbook", 192);
    File1->addSeparator();
    MakeDistributable1 = Item(File1, "Make &Distributable Program", 187);
    MakeMacro1 = Item(File1, "Open or Create Mac&ro File", 221);
    File1->addSeparator();
    Exit1 = Item(File1, "E&xit", 21, QKeySequence(Qt::CTRL | Qt::Key_Q));
    Exit1->setEnabled(true);
    connect(Exit1, &QAction::triggered, this, &TKAV_D::Exit1Click);

    Edit1 = Menu(bar, "&Edit", 23);
    Undo1 = Item(Edit1, "Und&o", 24, QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Steps forward again over what Undo took back in the Equations window
    // (Ctrl+Y opens the Arrays window).
    Redo1 = Item(Edit1, "&Redo", 24, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    Cut1 = Item(Edit1, "C&ut", 25, QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy1 = Item(Edit1, "&Copy", 26, QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste1 = Item(Edit1, "&Paste", 27, QKeySequence(Qt::CTRL | Qt::Key_V));
    Clear1 = Item(Edit1, "&Delete", 28);
    SelectAll1 = Item(Edit1, "&Select All", 29, QKeySequence(Qt::CTRL | Qt::Key_A));
    InsertArray1 = Item(Edit1, "&Insert/Modify Array", 220);
    connect(Undo1, &QAction::triggered, this, &TKAV_D::Undo1Click);
    connect(Redo1, &QAction::triggered, this, &TKAV_D::Redo1Click);
    connect(Cut1, &QAction::triggered, this, &TKAV_D::Cut1Click);
    connect(Copy1, &QAction::triggered, this, &TKAV_D::Copy1Click);
    connect(Paste1, &QAction::triggered, this, &TKAV_D::Paste1Click);
    connect(Clear1, &QAction::triggered, this, &TKAV_D::Clear1Click);
    connect(SelectAll1, &QAction::triggered, this, &TKAV_D::SelectAll1Click);
    connect(InsertArray1, &QAction::triggered, this, &TKAV_D::InsertArray1Click);
    connect(Edit1, &QMenu::aboutToShow, this, &TKAV_D::Edit1Click);

    Search1 = Menu(bar, "&Search", 30);
    Find1 = Item(Search1, "&Find", 31, QKeySequence(Qt::Key_F10));
    Replace1 = Item(Search1, "&Replace", 32, QKeySequence(Qt::Key_F11));
    Next1 = Item(Search1, "&Next", 33, QKeySequence(Qt::Key_F12));
    connect(Find1, &QAction::triggered, this, &TKAV_D::Find1Click);
    connect(Replace1, &QAction::triggered, this, &TKAV_D::Replace1Click);
    connect(Next1, &QAction::triggered, this, &TKAV_D::Next1Click);
    connect(Search1, &QMenu::aboutToShow, this, &TKAV_D::Search1Click);

    Options1 = Menu(bar, "&Options", 34);
    VariableInformation1 = Item(Options1, "&Variable Info", 35, QKeySequence(Qt::Key_F9));
    FunctionInfo1 = Item(Options1, "&Function Info", 36);
    FunctionInfo1->setEnabled(true);
    connect(FunctionInfo1, &QAction::triggered, this, &TKAV_D::FunctionInfo1Click);
    UnitConversionInfo1 = Item(Options1, "Unit &Conversion Info", 182);
    Constants1 = Item(Options1, "C&onstants", 0);
    UnitSystem1 = Item(Options1, "&Unit System", 37);
    Tolerances1 = Item(Options1, "To&lerances", 38);
    Tolerances1->setEnabled(true);
    connect(Tolerances1, &QAction::triggered, this, &TKAV_D::Tolerances1Click);
    DefaultInfo1 = Item(Options1, "&Default Info", 39);
    for (QAction* a : {VariableInformation1, UnitConversionInfo1, UnitSystem1, DefaultInfo1})
        a->setEnabled(true);
    connect(VariableInformation1, &QAction::triggered, this, &TKAV_D::VariableInformation1Click);
    connect(UnitConversionInfo1, &QAction::triggered, this, &TKAV_D::UnitConversionInfo1Click);
    connect(Constants1, &QAction::triggered, this, &TKAV_D::Constants1Click);
    connect(UnitSystem1, &QAction::triggered, this, &TKAV_D::UnitSystem1Click);
    connect(DefaultInfo1, &QAction::triggered, this, &TKAV_D::DefaultInfo1Click);
    ShowDiagramToolBar1 = Item(Options1, "Show Diagram &Tool Bar", 197);
    connect(Options1, &QMenu::aboutToShow, this, &TKAV_D::Options1Click);
    Preferences1 = Item(Options1, "&Preferences", 41);
    Preferences1->setEnabled(true);
    connect(Preferences1, &QAction::triggered, this, &TKAV_D::Preferences1Click);

    Calculate1 = Menu(bar, "&Calculate", 42);
    CheckFormat1 = Item(Calculate1, "&Check/Format", 43, QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(CheckFormat1, &QAction::triggered, this, &TKAV_D::CheckFormat1Click);
    Solve1 = Item(Calculate1, "&Solve", 44, QKeySequence(Qt::Key_F2));
    Solve1->setEnabled(true);
    connect(Solve1, &QAction::triggered, this, &TKAV_D::Solve1Click);
    Item(Calculate1, "Solve &Table", 45, QKeySequence(Qt::Key_F3));
    Item(Calculate1, "&Min/Max", 46, QKeySequence(Qt::Key_F4));
    Item(Calculate1, "Min/Max T&able", 47, QKeySequence(Qt::Key_F5));
    Item(Calculate1, "Uncertainty &Propagation", 203, QKeySequence(Qt::Key_F6));
    Item(Calculate1, "Uncertainty Propagation Ta&ble", 204, QKeySequence(Qt::Key_F7));
    CheckUnits1 = Item(Calculate1, "Check &Units", 259, QKeySequence(Qt::Key_F8));
    CheckUnits1->setEnabled(true);
    connect(CheckUnits1, &QAction::triggered, this, &TKAV_D::CheckUnitsClick);
    // F8 while the item is off in complex mode says why, rather than nothing
    // (a disabled item's key reaches nothing).
    auto* checkUnitsOff = new QShortcut(QKeySequence(Qt::Key_F8), this);
    checkUnitsOff->setEnabled(false);
    connect(checkUnitsOff, &QShortcut::activated, this, [this] {
        if (ComplexModeOn() && !DistributableMode)
            SayCheckUnitsIsOff();
    });
    connect(CheckUnits1, &QAction::changed, checkUnitsOff,
            [this, checkUnitsOff] { checkUnitsOff->setEnabled(!CheckUnits1->isEnabled()); });
    UpdateGuesses1 = Item(Calculate1, "Update &Guesses", 48, QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(UpdateGuesses1, &QAction::triggered, this, &TKAV_D::UpdateGuesses1Click);
    ResetGuesses1 = Item(Calculate1, "&Reset Guesses", 49);
    connect(ResetGuesses1, &QAction::triggered, this, &TKAV_D::ResetGuesses1Click);
    connect(Calculate1, &QMenu::aboutToShow, this, &TKAV_D::Calculate1Click);

    Tables1 = Menu(bar, "&Tables", 50);
    Item(Tables1, "&New Parametric Table", 51);
    Item(Tables1, "&Alter Values", 52);
    Item(Tables1, "&Retrieve Parametic Table", 0);
    Item(Tables1, "&Store Parametric Table", 0);
    Item(Tables1, "Insert/Delete R&uns", 54);
    Item(Tables1, "Insert/Delete &Vars", 55);
    Item(Tables1, "&Delete Parametric Table", 56);
    Tables1->addSeparator();
    Item(Tables1, "New &Lookup Table", 57);
    Item(Tables1, "&Open Lookup Table", 58);
    Item(Tables1, "Save Lookup &Table", 59);
    Item(Tables1, "Insert/Delete Lookup Ro&ws", 60);
    Item(Tables1, "Insert/Delete Lookup &Cols", 61);
    Item(Tables1, "Delete Loo&kup Table", 62);
    Tables1->addSeparator();
    Item(Tables1, "Linear Re&gression", 0);

    Plots1 = Menu(bar, "&Plots", 63);
    QMenu* newPlot = Plots1->addMenu(QStringLiteral("&New Plot Window"));
    newPlot->menuAction()->setProperty("helpContext", 64);
    newPlot->menuAction()->setEnabled(false);
    Item(newPlot, "&X-Y Plot", 225);
    Item(newPlot, "&Bar Plot", 226);
    Item(newPlot, "&Contour Plot", 227);
    Item(Plots1, "&Overlay Plot", 65);
    Item(Plots1, "&Modify Plot", 66);
    Item(Plots1, "Modify &Axes", 67);
    Item(Plots1, "Show &Tool Bar", 231);
    Item(Plots1, "&Delete Plot Window", 70);
    Item(Plots1, "&Property Plot", 71);
    Item(Plots1, "&Curve Fit", 72);

    Windows1 = Menu(bar, "&Windows", 77);
    Equations1 = Item(Windows1, "&Equations", 0, QKeySequence(Qt::CTRL | Qt::Key_E));
    Equations1->setEnabled(true);
    connect(Equations1, &QAction::triggered, this, &TKAV_D::Equations1Click);
    FormattedEquations1 = Item(Windows1, "&Formatted Equations", 0, QKeySequence(Qt::CTRL | Qt::Key_F));
    FormattedEquations1->setEnabled(true);
    connect(FormattedEquations1, &QAction::triggered, this, &TKAV_D::FormattedEquations1Click);
    Solution1 = Item(Windows1, "&Solution", 0, QKeySequence(Qt::CTRL | Qt::Key_U));
    connect(Solution1, &QAction::triggered, this, &TKAV_D::Solution1Click);
    Item(Windows1, "&Arrays", 0, QKeySequence(Qt::CTRL | Qt::Key_Y));
    Residuals1 = Item(Windows1, "&Residuals", 0, QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(Residuals1, &QAction::triggered, this, &TKAV_D::Residuals1Click);
    Item(Windows1, "&Parametric Tables", 0, QKeySequence(Qt::CTRL | Qt::Key_T));
    Item(Windows1, "&Integral Tables", 0, QKeySequence(Qt::CTRL | Qt::Key_I));
    Item(Windows1, "Plot &Windows", 0, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    Item(Windows1, "&Lookup Tables", 0, QKeySequence(Qt::CTRL | Qt::Key_L));
    Item(Windows1, "&Diagram Window", 0, QKeySequence(Qt::CTRL | Qt::Key_D));
    DebugWindow1 = Item(Windows1, "De&bug Window", 0, QKeySequence(Qt::CTRL | Qt::Key_B));
    connect(DebugWindow1, &QAction::triggered, this, &TKAV_D::DebugWindow1Click);
    connect(Windows1, &QMenu::aboutToShow, this, &TKAV_D::Window1Click);
    Windows1->addSeparator();
    QAction* tile = Item(Windows1, "&Tile", 78);
    tile->setEnabled(true);
    connect(tile, &QAction::triggered, this, [this] { TileChildWindows(*MdiArea); });
    QAction* cascade = Item(Windows1, "&Cascade", 79);
    cascade->setEnabled(true);
    connect(cascade, &QAction::triggered, this, [this] { CascadeChildWindows(*MdiArea); });

    Help1 = Menu(bar, "&Help", 80);
    Item(Help1, "&Help Index", 81, QKeySequence(Qt::Key_F1));
    Item(Help1, "&Using Help", 82);
    Manual1 = Item(Help1, "KAV &Manual", 0);
    connect(Manual1, &QAction::triggered, this, &TKAV_D::Manual1Click);
    QAction* about = Item(Help1, "&About KAV", 83);
    about->setEnabled(true);
    connect(about, &QAction::triggered, this, &TKAV_D::About1Click);
}

void TKAV_D::BuildToolBar()
{
    Speedbar = addToolBar(QStringLiteral("Tool bar"));
    Speedbar->setMovable(false);
    Speedbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Speedbar->setIconSize(QSize(16, 16));
    auto button = [this](const char* label, const char* hint) {
        // The label names the button where no picture can be shown (the
        // tool bar's overflow menu); the hint is its tool tip.
        QAction* a = Speedbar->addAction(ToolIcon(QString::fromLatin1(hint)), QString::fromLatin1(label));
        a->setToolTip(QString::fromLatin1(hint));
        a->setEnabled(false);
        return a;
    };
    OpenButton = button("Open", "Open");
    SaveButton = button("Save", "Save file");
    button("Print", "Print");
    Speedbar->addSeparator();
    CutButton = button("Cut", "Cut");
    CopyButton = button("Copy", "Copy");
    PasteButton = button("Paste", "Paste");
    connect(CutButton, &QAction::triggered, this, &TKAV_D::Cut1Click);
    connect(CopyButton, &QAction::triggered, this, &TKAV_D::Copy1Click);
    connect(PasteButton, &QAction::triggered, this, &TKAV_D::Paste1Click);
    Speedbar->addSeparator();
    QAction* variableInfo = button("Var", "Variable Info");
    variableInfo->setEnabled(true);
    connect(variableInfo, &QAction::triggered, this, &TKAV_D::VariableInformation1Click);
    QAction* functionInfo = button("Fn", "Function Info");
    functionInfo->setEnabled(true);
    connect(functionInfo, &QAction::triggered, this, &TKAV_D::FunctionInfo1Click);
    UnitSystemButton = button("Units", "Unit System");
    UnitSystemButton->setEnabled(!DistributableMode);
    connect(UnitSystemButton, &QAction::triggered, this, &TKAV_D::UnitSystem1Click);
    Speedbar->addSeparator();
    CheckButton = button("Check", "Check Equations");
    connect(CheckButton, &QAction::triggered, this, &TKAV_D::CheckFormat1Click);
    SolveButton = button("Solve", "Solve");
    SolveButton->setEnabled(true);
    connect(SolveButton, &QAction::triggered, this, &TKAV_D::Solve1Click);
    button("Table", "Solve Table");
    button("Min", "Min/Max");
    UpdateGuessesButton = button("Guess", "Update Guesses");
    connect(UpdateGuessesButton, &QAction::triggered, this, &TKAV_D::UpdateGuesses1Click);
    Speedbar->addSeparator();
    button("NewTbl", "New Parametric Table");
    button("Plot", "New Plot Window");
    button("Ovly", "Overlay Plot");
    button("PlotTB", "Show/Hide Tool Bar");
    button("Prop", "Property Plot");
    Speedbar->addSeparator();
    QAction* equations = button("Eqns", "Equations Window");
    equations->setEnabled(true);
    connect(equations, &QAction::triggered, this, &TKAV_D::Equations1Click);
    QAction* formatted = button("Fmt", "Formatted Equations");
    formatted->setEnabled(true);
    connect(formatted, &QAction::triggered, this, &TKAV_D::FormattedEquations1Click);
    SolutionButton = button("Sol", "Solution Window");
    connect(SolutionButton, &QAction::triggered, this, &TKAV_D::Solution1Click);
    button("Arr", "Arrays Table");
    button("Par", "Parametric Table");
    button("Int", "Integral Table");
    button("Plots", "Plot Window");
    button("Lkp", "Lookup Tables");
    button("Diag", "Diagram Window");
    Speedbar->addSeparator();
    button("Help", "Help Index");
}

void TKAV_D::setCaption(const std::string& documentName)
{
    // File dialogs start in the open document's folder until one is used.
    qt::SetDocumentDialogFolder(documentName.empty()
                                    ? QString()
                                    : QFileInfo(qt::ToQString(documentName)).absolutePath());
    // An untitled document shows the label alone; a distributable program
    // names its file and the prepared problem that is open.
    std::string caption = documentName.empty() ? ApplicationTitle : ApplicationTitle + ": " + documentName;
    // A copy opened read-only (another copy has the document) says so in
    // every caption, the idle handler's too.
    static const std::string kReadOnly = " (read-only)";
    if (DocumentReadOnly && !documentName.empty() &&
        (caption.size() < kReadOnly.size() || caption.compare(caption.size() - kReadOnly.size(), kReadOnly.size(), kReadOnly) != 0))
        caption += kReadOnly;
    if (DistributableMode) {
        const int n = ChosenDocumentNumber;
        std::string problem = n >= 1 && n <= kMaxPreparedDocuments ? DistributableHeader.DocumentName(n) : std::string();
        if (const std::size_t kav = UpperCase(problem).find(".KAV"); kav != std::string::npos)
            problem.erase(kav);
        caption = "KAV Distributable  " + DistributableProgramFile + "   " + std::to_string(n) + ". " + problem;
    }
    if (MainModule && MainModule->complexMode) {
        // Message 505 begins with a blank of its own: one blank after the dash.
        std::string mode = LoadMessageText(505);
        mode.erase(0, std::min(mode.size(), mode.find_first_not_of(' ')));
        caption += " - " + mode;
    }
    if (caption == LastCaption)
        return;
    LastCaption = caption;
    setWindowTitle(qt::ToQString(caption));
}

void TKAV_D::UpdateEditButtons()
{
    if (!ActiveChildWindow) {
        CutButton->setEnabled(false);
        CopyButton->setEnabled(false);
        PasteButton->setEnabled(false);
        return;
    }
    if (UpdateMacroEditItems(*this)) {
    } else if (TEquationForm* equations = ActiveEquations()) {
        const bool selection = equations->Memo->textCursor().hasSelection();
        if (!DistributableMode)
            CutButton->setEnabled(selection);
        CopyButton->setEnabled(selection && !DistributableMode);
        PasteButton->setEnabled(clipboardHasText_ && !DistributableMode);
    } else if (ActiveChildWindow->Kind() == wkSolution || ActiveChildWindow->Kind() == wkResiduals) {
        CutButton->setEnabled(false);
        CopyButton->setEnabled(true);
    } else if (ActiveChildWindow->Kind() == wkFormattedEquations && FormattedForm) {
        CutButton->setEnabled(false);
        CopyButton->setEnabled(FormattedForm->IsSelected());
    } else if (!UpdatePlotEditItems(*this)) {
        UpdateTableEditItems(*this);
    }
    SaveButton->setEnabled(!DocumentSaved && !DistributableMode);
    if (DistributableMode)
        PasteButton->setEnabled(false);
    setCaption(DocumentName);
}

void TKAV_D::Idle()
{
    // Modal boxes and dialogs run their own loop; the idle pass waits for the main one.
    if (inIdle_ || closing_ || QApplication::activeModalWidget())
        return;
    inIdle_ = true;
    if (auto* active = dynamic_cast<platform::ChildWindow*>(MdiArea->activeSubWindow()))
        ActiveChildWindow = active;
    // Every menu's items kept current: their shortcuts work without the
    // menu having been opened.
    Edit1Click();
    Search1Click();
    Calculate1Click();
    Window1Click();
    CheckFormat1->setEnabled(true);
    if (!Preferences.HideToolBar()) {
        UpdateEditButtons();
        CheckButton->setEnabled(true);
        const bool variables = MainModule && MainModule->variableCount > 0;
        UpdateGuessesButton->setEnabled(variables && LastSolveSucceeded);
        SolutionButton->setEnabled(variables && LastSolveSucceeded);
        // A calculation waiting for events (its summary, a question) is still running.
        if (!CalculationRunning)
            CalculatingMark = false;
        DDEBusy = false;
    }
    inIdle_ = false;
}

namespace {

// A window manager cuts a title that is wider than its window's title bar
// in the middle; dialogs and boxes are made wide enough for theirs. The
// title bar's font is the window system's and often larger and wider than
// the application's: the application font in bold and a fifth larger stands
// in for it, with room for the icon and the three buttons (each about as
// wide as the title bar is high) and the frame's padding.
void FitWidthToTitle(QWidget& window)
{
    const QString title = window.windowTitle();
    if (title.isEmpty())
        return;
    QFont font = window.font();
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.2);
    else
        font.setPixelSize(font.pixelSize() * 6 / 5);
    const QFontMetrics metrics(font);
    int needed = metrics.horizontalAdvance(title) + 4 * (metrics.height() + 8) + 2 * metrics.height();
    if (const QScreen* screen = window.screen())
        needed = std::min(needed, screen->availableGeometry().width());
    if (window.width() >= needed && window.minimumWidth() >= needed)
        return;
    if (window.maximumWidth() < needed)
        window.setMaximumWidth(needed);
    window.setMinimumWidth(std::max(window.minimumWidth(), needed));
    if (window.width() < needed)
        window.resize(needed, window.height());
}

// A command chosen by its key, from the menu bar or from a tool bar: every
// edit in progress (a table cell, a Diagram field) is handed to the document
// first; a value refused keeps the person in its editor, and the command
// waits for it (the event is taken). The menu bar and the tool bars take no
// focus from an editor, so nothing else would hand it over. While a
// calculation runs nothing is taken: the commands wait for it; nor while a
// modal dialog or box is up: its own keys are its buttons', and the main
// window's commands wait for it.
bool CommandCommitsPendingEdits(QObject* watched, QEvent* event)
{
    if (QApplication::activeModalWidget())
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !(qobject_cast<QMenuBar*>(widget) ||
                         (qobject_cast<QAbstractButton*>(widget) && qobject_cast<QToolBar*>(widget->parentWidget()))))
            return false;
    } else if (event->type() != QEvent::Shortcut) {
        return false;
    }
    return !ProgramBusy() && !CommitPendingEdits();
}

} // namespace

bool TKAV_D::eventFilter(QObject* watched, QEvent* event)
{
    if (TableCellCommandFilter(watched, event))
        return true;
    if (CommandCommitsPendingEdits(watched, event))
        return true;
    if (CheckMessage(watched, event))
        return true;
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowTitleChange)
        if (auto* window = qobject_cast<QWidget*>(watched);
            window && window->isWindow() && window != this && !(window->windowFlags() & Qt::FramelessWindowHint) &&
            (window->windowType() == Qt::Dialog || window->windowType() == Qt::Window))
            FitWidthToTitle(*window);
    if (followFactoryLayout_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (MdiArea && watched == MdiArea->viewport() && event->type() == QEvent::Resize) {
            ApplyFactoryLayout();
        } else if (auto* window = dynamic_cast<TGForm*>(watched); window && window->mdiArea() == MdiArea) {
            // A window placed anywhere but its factory place ends the following.
            const QRect factory = FactoryGeometry(*window);
            if (factory.isValid() && window->isVisible() && window->geometry() != factory)
                followFactoryLayout_ = false;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QRect TKAV_D::FactoryGeometry(const TGForm& window) const
{
    const QRect area = MdiArea->viewport()->rect();
    const int left = area.width() * 60 / 100;
    QRect r;
    switch (window.Kind()) {
    case wkEquations:
        r = QRect(0, 0, left, area.height());
        break;
    case wkSolution:
    case wkResiduals:
        r = QRect(left, 0, area.width() - left, area.height());
        break;
    default:
        return {};
    }
    // Never smaller than the window can be made (a very small frame).
    r.setSize(r.size().expandedTo(window.minimumSizeHint()));
    return r;
}

void TKAV_D::ApplyFactoryLayout()
{
    // Until the frame is shown its area has no size worth sharing out.
    if (!isVisible())
        return;
    for (int kind : {wkEquations, wkSolution, wkResiduals})
        if (auto* window = dynamic_cast<TGForm*>(ChildWindows[kind]); window && window->mdiArea() == MdiArea)
            window->setGeometry(FactoryGeometry(*window));
}

bool TKAV_D::CheckMessage(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || KeyHandlingSuspended)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Escape stops a calculation; a dialog that waits for the person before
    // its calculation starts (Solve Table's) takes its own Escape.
    if (key->key() == Qt::Key_Escape && CalculatingMark && !QApplication::activeModalWidget()) {
        ErrorNumber = 58;
        UserStopFlag = true;
        return true;
    }
    if (DiagramKeyFilter(watched, key))
        return true;
    // The numeric keypad's decimal key types the program's decimal separator.
    if ((key->modifiers() & Qt::KeypadModifier) &&
        (key->key() == Qt::Key_Period || key->key() == Qt::Key_Comma)) {
        const QString separator = QString(QLatin1Char(LocaleDecimalSeparator));
        if (key->text() != separator) {
            QKeyEvent replacement(QEvent::KeyPress, LocaleDecimalSeparator == ',' ? Qt::Key_Comma : Qt::Key_Period,
                                  key->modifiers(), separator, key->isAutoRepeat(), key->count());
            QCoreApplication::sendEvent(watched, &replacement);
            return true;
        }
    }
    return false;
}

void TKAV_D::Edit1Click()
{
    Clear1->setText(QStringLiteral("&Delete"));
    SelectAll1->setText(qt::ToQString(LoadMessageText(516)));
    Copy1->setText(qt::ToQString(LoadMessageText(517)));
    Cut1->setText(qt::ToQString(LoadMessageText(518)));
    Paste1->setText(qt::ToQString(LoadMessageText(519)));
    for (QAction* a : {Undo1, Redo1, Copy1, Paste1, Cut1, Clear1, SelectAll1, InsertArray1})
        a->setEnabled(false);
    if (UpdateMacroEditItems(*this))
        return;
    const int kind = ActiveChildWindow ? ActiveChildWindow->Kind() : 0;
    InsertArray1->setEnabled(ActiveChildWindow && !DistributableMode);
    if (kind == wkFormattedEquations && FormattedForm) {
        SelectAll1->setText(qt::ToQString(LoadMessageText(522)));
        SelectAll1->setEnabled(true);
        Copy1->setEnabled(FormattedForm->IsSelected());
        return;
    }
    if (kind == wkSolution || kind == wkResiduals) {
        Copy1->setText(kind == wkSolution ? QStringLiteral("Copy Solution") : qt::ToQString(LoadMessageText(521)));
        SelectAll1->setText(qt::ToQString(LoadMessageText(522)));
        Undo1->setEnabled(kind == wkSolution);
        SelectAll1->setEnabled(true);
        Copy1->setEnabled(true);
        return;
    }
    if (UpdateTableEditItems(*this) || UpdatePlotEditItems(*this))
        return;
    if (UpdateDiagramEditItems(*this))
        return;
    TEquationForm* equations = ActiveEquations();
    if (!equations)
        return;
    const bool selection = equations->Memo->textCursor().hasSelection();
    SelectAll1->setEnabled(true);
    Copy1->setEnabled(selection && !DistributableMode);
    Cut1->setEnabled(selection);
    Clear1->setEnabled(selection);
    Paste1->setEnabled(clipboardHasText_ && !DistributableMode);
    Undo1->setEnabled(equations->Memo->document()->isUndoAvailable());
    Redo1->setEnabled(equations->Memo->document()->isRedoAvailable());
}

void TKAV_D::Search1Click()
{
    const int kind = ActiveChildWindow ? ActiveChildWindow->Kind() : 0;
    if ((kind != wkEquations && kind != wkResiduals) || CalculatingMark) {
        Find1->setEnabled(false);
        Replace1->setEnabled(false);
        Next1->setEnabled(false);
        return;
    }
    Find1->setEnabled(true);
    Next1->setEnabled(true);
    Replace1->setEnabled(kind == wkEquations);
}

// The Edit menu's commands go to the Macro window when it has the focus,
// else to the active child window.
void TKAV_D::Cut1Click()
{
    if (MacroWindowEdit(Cut1, *this))
        return;
    if (auto* window = dynamic_cast<TGForm*>(ActiveChildWindow))
        window->EditCut();
}

void TKAV_D::Copy1Click()
{
    if (MacroWindowEdit(Copy1, *this))
        return;
    if (auto* window = dynamic_cast<TGForm*>(ActiveChildWindow))
        window->EditCopy();
}

void TKAV_D::Paste1Click()
{
    if (MacroWindowEdit(Paste1, *this))
        return;
    if (auto* window = dynamic_cast<TGForm*>(ActiveChildWindow))
        window->EditPaste();
}

void TKAV_D::Clear1Click()
{
    if (MacroWindowEdit(Clear1, *this))
        return;
    if (auto* window = dynamic_cast<TGForm*>(ActiveChildWindow))
        window->EditDelete();
}

void TKAV_D::Undo1Click()
{
    if (MacroWindowEdit(Undo1, *this))
        return;
    if (auto* window = dynamic_cast<TGForm*>(ActiveChildWindow))
        window->EditUndo();
}

void TKAV_D::Redo1Click()
{
    if (TEquationForm* equations = ActiveEquations())
        equations->Redo();
}

void TKAV_D::SelectAll1Click()
{
    if (MacroWindowEdit(SelectAll1, *this))
        return;
    if (auto* window = dynamic_cast<TGForm*>(ActiveChildWindow))
        window->EditSelectAll();
}

void TKAV_D::Find1Click()
{
    if (!ActiveChildWindow)
        return;
    platform::ChildWindow* searched = ActiveChildWindow;
    FindDialog->TargetKind = searched->Kind();
    lastSearchWasReplace_ = false;
    ModalDialogOpen = true;
    FindDialog->exec();
    ModalDialogOpen = false;
    ReturnFocusTo(searched);
}

void TKAV_D::Replace1Click()
{
    lastSearchWasReplace_ = true;
    ModalDialogOpen = true;
    ReplaceDialog->exec();
    ModalDialogOpen = false;
    ReturnFocusTo(equations_);
}

void TKAV_D::ReturnFocusTo(platform::ChildWindow* window)
{
    // However the dialog closed (Escape, Cancel, its border), the frame is
    // active again and typing goes on in the window searched.
    activateWindow();
    if (window && window->Shown())
        window->Refocus();
}

void TKAV_D::Next1Click()
{
    if (ActiveChildWindow && ActiveChildWindow == ResidualForm) {
        ResidualForm->Find(FindDialog->FindText, true, FindDialog->FirstSearch, false,
                           FindDialog->Options & kFormMatchCase);
        return;
    }
    TEquationForm* equations = ActiveEquations();
    if (!equations)
        return;
    // A selected match is stepped past first, so that Next finds the next one.
    if (lastSearchWasReplace_) {
        equations->Replace(*ReplaceDialog, false);
        StepPastSelectionStart(*equations);
        equations->Find(ReplaceDialog->FindText, ReplaceDialog->Options);
    } else {
        StepPastSelectionStart(*equations);
        equations->Find(FindDialog->FindText, FindDialog->Options);
    }
}

void TKAV_D::CheckFormat1Click()
{
    if (!ProblemMayChange())
        return;
    if (CommandHooks.checkFormat)
        CommandHooks.checkFormat();
    else
        CheckEquations();
}

void TKAV_D::Equations1Click()
{
    if (!equations_)
        return;
    equations_->Show();
    MdiArea->setActiveSubWindow(equations_);
    equations_->raise();
    RecordMacroLine("Show EquationWindow");
}

void TKAV_D::About1Click()
{
    TAboutBox box(this);
    box.show();
    box.WaitEvent();
    box.close();
}

void TKAV_D::Manual1Click()
{
    // Where the desktop opens no browser, the program's own help window shows it.
    const std::string manual = HelpManualPath();
    if (manual.empty() ||
        (!platform::Current().desktop->OpenDocument(manual) && !(ShowHelpPage && ShowHelpPage(manual))))
        SoundBeep();
}

void TKAV_D::Exit1Click()
{
    // The problem is not freed under a running calculation.
    if (!ProblemMayChange())
        return;
    if (!DistributableMode && !MacroRunning && CommandHooks.canClear && !CommandHooks.canClear())
        return;
    // Recording ends, with the Macro window's own question.
    CloseMacroWindow();
    ExitingFlag = true;
    if (CommandHooks.resetForNewProblem)
        CommandHooks.resetForNewProblem();
    SaveListsAndForgetAutosave();
    for (int kind = 1; kind <= 11; ++kind)
        if (platform::ChildWindow* w = ChildWindows[kind]; w && w->Shown())
            w->Hide();
    if (!closing_)
        close();
}

void TKAV_D::closeEvent(QCloseEvent* event)
{
    if (!ExitingFlag) {
        closing_ = true;
        Exit1Click();
        closing_ = false;
    }
    if (ExitingFlag) {
        closing_ = true;
        event->accept();
    } else {
        event->ignore();
    }
}

void TKAV_D::CreateResultWindows()
{
    SolutionForm = new TSolutionForm;
    MdiArea->addSubWindow(SolutionForm);
    SolutionForm->Hide();
    ResidualForm = new TResidualForm;
    MdiArea->addSubWindow(ResidualForm);
    ResidualForm->Hide();
    FormattedForm = new TFormattedForm;
    MdiArea->addSubWindow(FormattedForm);
    FormattedForm->Hide();
    FuncInfoDlg = new TFuncInfoDlg(this);
    InstallDebugWindow(MdiArea);
    FindDialog->residualFind = [this](const std::string& text, bool fromCursor, bool& firstSearch, bool wholeWord,
                                      bool matchCase) {
        ResidualForm->Find(text, fromCursor, firstSearch, wholeWord, matchCase);
    };
    // The results windows say what they show as the record of results
    // changes, and draw it (a compile repaints the Formatted Equations too).
    ResultsChanged = [] {
        if (!KAV_D)
            return;
        KAV_D->SolutionForm->setWindowTitle(qt::ToQString(ResultsCaption(ComplexModeOn())));
        KAV_D->ResidualForm->setWindowTitle(qt::ToQString(ResidualsCaption()));
        for (int kind : {tkArrays, tkIntegral})
            if (TTableForm* table = TableFormOf(kind))
                table->setWindowTitle(qt::ToQString(table->Title()));
        for (TGForm* w : std::initializer_list<TGForm*>{KAV_D->SolutionForm, KAV_D->ResidualForm, KAV_D->FormattedForm})
            if (w->isVisible())
                w->RepaintContent();
    };
    PreferencesApplied = [] {
        if (KAV_D) {
            KAV_D->SolutionForm->ResetDisplay();
            KAV_D->ResidualForm->ResetDisplay();
            KAV_D->FormattedForm->Area->viewport()->update();
            StartAutosaveTimer(*KAV_D);
            FixFileNameList(*KAV_D);
        }
        if (auto* equations = dynamic_cast<TEquationForm*>(ChildWindows[wkEquations])) {
            equations->SetFontInfo();
            equations->Memo->Repaint();
        }
    };
}

bool TKAV_D::ProblemMayChange()
{
    if (!ProgramBusy())
        return true;
    SoundBeep();
    return false;
}

namespace {

// A child window made while the frame was small may lie outside its area.
void PlaceInside(QMdiSubWindow* window)
{
    if (window->x() < 0 || window->y() < 0)
        window->move(std::max(0, window->x()), std::max(0, window->y()));
}

// Shows a result window in front with the focus: when the frame is activated
// again (a box or the progress window closing), the window that holds the
// focus is the one brought to the front, so it must not stay in the editor.
void ShowInFront(TGForm* window)
{
    window->Refocus();
    PlaceInside(window);
}

// Marks a Check or Solve command as running for as long as it runs.
class CalculationScope {
public:
    explicit CalculationScope(bool& running) : running_(running) { running_ = true; }
    ~CalculationScope()
    {
        running_ = false;
        CalculatingMark = false;
    }
    CalculationScope(const CalculationScope&) = delete;
    CalculationScope& operator=(const CalculationScope&) = delete;

private:
    bool& running_;
};

void CloseResultsStale()
{
    if (auto* equations = dynamic_cast<TEquationForm*>(ChildWindows[wkEquations])) {
        equations->ResultsClosed = false;
        equations->CloseResultWindows();
    }
}

} // namespace

void TKAV_D::CheckEquations()
{
    CalculationScope scope(CalculationRunning);
    CalculatingMark = true;
    UncertaintyRun = false;
    UncertaintyTableRun = false;
    TableUncertaintyDisplay = false;
    UseDiagramInputs = true;
    if (ReleaseDebugWindow)
        ReleaseDebugWindow();
    RecycleCommentList();
    CloseResultsStale();
    if (platform::ChildWindow* formatted = ChildWindows[wkFormattedEquations])
        formatted->Hide();
    ActiveChildWindow = nullptr;
    ClearSolutionState();
    CheckOnlyMode = true;
    ErrorNumber = 0;
    // The unit settings line reports only what this calculation used.
    UnitSettingsUsed = false;
    CompileAndSolveEquations(true, false);
    CalculatingMark = false;
}

void TKAV_D::Solve1Click()
{
    ErrorNumber = 0;
    if (ProgramBusy())
        return;
    CalculationScope scope(CalculationRunning);
    UncertaintyRun = false;
    UncertaintyTableRun = false;
    TableUncertaintyDisplay = false;
    UseDiagramInputs = true;
    if (ReleaseDebugWindow)
        ReleaseDebugWindow();
    platform::ChildWindow* remembered = ActiveChildWindow;
    // A table cell being edited is committed first; a solve is no table run.
    for (int kind : {tkParametric, tkLookup})
        if (TTableForm* table = TableFormOf(kind); table && !table->RegisterEdit())
            return;
    CurrentTableRun = 0;
    // A value being typed into a diagram input field is committed first.
    if (CommitDiagramInputEdit && !CommitDiagramInputEdit())
        return;
    CalculatingMark = true;
    MinMaxRequested = false;
    MinMaxResults.done = false;
    UncertaintyResults.shown = false;
    for (int kind : {wkSolution, wkResiduals, wkArraysTable, wkIntegralTable})
        if (platform::ChildWindow* w = ChildWindows[kind])
            w->Hide();
    CheckOnlyMode = false;
    RecordMacroLine("Solve");

    platform::Services& services = platform::Current();
    CalculationStartTick = services.clock->TickCount();
    const std::uint32_t summaries = ProgressSummaryCount;
    const std::uint32_t questionsBefore = SaveQuestionTime.open;
    UnitSettingsUsed = false;
    CompileAndSolveEquations(false, true);
    // The end of the solve itself (its summary), not of the questions after
    // it; without a progress summary, the end of the command. Either way
    // less the time boxes (an error's, a question's, the offer of the
    // warnings and their list) stood open within it: the person's time.
    CalculationEndTick = ProgressSummaryCount != summaries ? ProgressFinishTick : services.clock->TickCount();
    CalculationEndTick -= PersonWaitWithin(CalculationStartTick, CalculationEndTick);
    // A save question of the recorder asked on the way (the Arrays table's)
    // is the person's time, not the calculation's.
    if (const std::uint32_t asked = SaveQuestionTime.open - questionsBefore;
        asked > 0 && SaveQuestionTime.lastClosed - CalculationStartTick <= CalculationEndTick - CalculationStartTick &&
        asked <= CalculationEndTick - CalculationStartTick)
        CalculationEndTick -= asked;

    const bool diagramShown = ChildWindows[wkDiagram] && ChildWindows[wkDiagram]->Shown();
    if (LastSolveSucceeded) {
        if (diagramShown && InvalidateAllDiagramWindows)
            InvalidateAllDiagramWindows();
        // Input or output fields, not labels alone, keep the diagram in front.
        const bool fields = std::any_of(DiagramTextItems.begin(), DiagramTextItems.end(), [](const TDiagramTextRec& item) {
            return item.Kind() == dtInput || item.Kind() == dtOutput;
        });
        const bool diagramInFront = remembered && remembered->Kind() == wkDiagram && fields;
        if (diagramInFront) {
            remembered->Refocus();
        } else if (TSolutionForm::VarinSolution()) {
            if (platform::ChildWindow* integral = ChildWindows[wkIntegralTable])
                integral->Show();
            ShowInFront(SolutionForm);
            SolutionForm->Area->viewport()->update();
            // While recording: where the solution is to be saved.
            std::string file;
            bool append = false;
            if (MacroRecording && AppendMacroLine && AskSaveAppend && AskSaveAppend(LoadMessageText(513), file, append))
                AppendMacroLine("SaveSolution " + file + (append ? "  /APPEND" : ""));
        }
    }
    solveAttempted_ = true;
}

void TKAV_D::UpdateGuesses1Click()
{
    if (!ProblemMayChange())
        return;
    if (ShowMessageBox(LoadMessageText(241), 5, false) != platform::MsgButton::Yes)
        return;
    UpdateGuessesFromValues(-1, -1);
    // The document keeps the guesses.
    MarkDocumentChanged();
    RecordMacroLine("UpdateGuesses");
}

void TKAV_D::ResetGuesses1Click()
{
    if (!ProblemMayChange())
        return;
    if (MacroRunning) {
        ApplyDefaultVarInfoToModules(0);
        MarkDocumentChanged();
        return;
    }
    if (ShowMessageBox(LoadMessageText(242), 5, false) != platform::MsgButton::Yes)
        return;
    ApplyDefaultVarInfoToModules(0);
    MarkDocumentChanged();
    RecordMacroLine("ResetGuesses");
}

void TKAV_D::Tolerances1Click()
{
    ModalDialogOpen = true;
    TStopCritDlg dialog(this);
    const bool ok = dialog.exec() == QDialog::Accepted;
    ModalDialogOpen = false;
    if (ok && MacroRecording && AppendMacroLine)
        AppendMacroLine("StopCrit  It=" + std::to_string(StopCriteria.MaxIterations()) +
                        "  Time=" + std::to_string(StopCriteria.MaxSeconds()) +
                        "  Res=" + FormatNumberText({nfExponential, 2, 0}, StopCriteria.ResidualTolerance()) +
                        "  Var=" + FormatNumberText({nfExponential, 2, 0}, StopCriteria.ChangeTolerance()));
}

void TKAV_D::VariableInformation1Click()
{
    if (!ProblemMayChange())
        return;
    RunVariableInfoCommand(this);
}

namespace {

// The dialogs of the Options menu: made for each use, shown modally, freed.
template <typename Dialog>
bool RunModal(QWidget* parent)
{
    ModalDialogOpen = true;
    bool ok = false;
    {
        Dialog dialog(parent);
        ok = dialog.exec() == QDialog::Accepted;
    }
    ModalDialogOpen = false;
    return ok;
}

} // namespace

void TKAV_D::UnitConversionInfo1Click() { RunModal<TConvertInfoDlg>(this); }

void TKAV_D::Constants1Click() { RunModal<TConstantDlg>(this); }

void TKAV_D::UnitSystem1Click()
{
    // Accepting discards the compiled problem: not under a running calculation.
    if (!ProblemMayChange())
        return;
    RunModal<TUnitSysDlg>(this);
}

void TKAV_D::DefaultInfo1Click()
{
    if (!ProblemMayChange())
        return;
    RunModal<TDVarInfoDlg>(this);
}

void TKAV_D::CheckUnitsClick()
{
    if (!ProblemMayChange())
        return;
    // (Its menu item is disabled in complex mode; the key says why.)
    if (ComplexModeOn()) {
        SayCheckUnitsIsOff();
        return;
    }
    // The text is checked as it stands: compiled again, whatever was
    // compiled before. The solution stays current (the diagram's outputs).
    const std::uint8_t solved = LastSolveSucceeded;
    bool compiled = false;
    {
        CalculationScope scope(CalculationRunning);
        ErrorNumber = 0;
        ProblemCompiled = false;
        CompileIfChanged(false);
        compiled = ErrorNumber <= 0;
        // A $COMPLEX ON the compile has just met turns complex mode on.
        if (compiled && !ComplexModeOn())
            SolveOneUnknownPass();
    }
    LastSolveSucceeded = solved;
    if (ErrorNumber > 0) {
        // The compiler said its own errors. An equation of one unknown that
        // cannot be solved stops the check too: it is shown at its equation,
        // as Solve shows it, saying that no units were checked.
        if (compiled)
            ReportSolveError("The units were not checked: Check Units solves the equations of one unknown first, "
                             "and this one could not be solved.  ");
        ErrorNumber = 0;
        return;
    }
    ErrorNumber = 0;
    if (ComplexModeOn()) {
        SayCheckUnitsIsOff();
        return;
    }
    OpenDebugWindow(2);
}

void TKAV_D::SayCheckUnitsIsOff()
{
    ShowMessageBox("Check Units is not available in complex mode: the units of complex equations are not checked.  "
                   "Turn complex mode off ($COMPLEX OFF, or Do complex algebra in Options > Preferences) to check "
                   "the units.",
                   1, true);
}

void TKAV_D::Preferences1Click()
{
    // The compile after the dialog would replace the problem under the solver.
    if (!ProblemMayChange())
        return;
    bool ok = false;
    {
        TPreferencesDlg dialog(this);
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (ok) {
        ClearSolutionState();
        if (platform::ChildWindow* formatted = ChildWindows[wkFormattedEquations])
            formatted->Hide();
        CloseResultsStale();
        ActiveChildWindow = nullptr;
        CheckOnlyMode = true;
        ErrorNumber = 0;
        CompileAndSolveEquations(false, false);
        ErrorNumber = 0;
    }
    if (Preferences.HideToolBar() || DistributableMode)
        Speedbar->hide();
    else
        Speedbar->show();
}

void TKAV_D::Solution1Click()
{
    ShowInFront(SolutionForm);
    RecordMacroLine("Show Solution");
}

void TKAV_D::Residuals1Click()
{
    ShowInFront(ResidualForm);
    RecordMacroLine("Show Residuals");
}

void TKAV_D::FormattedEquations1Click()
{
    if (!ProblemMayChange())
        return;
    const std::uint8_t solved = LastSolveSucceeded;
    UserStopFlag = false;
    ErrorNumber = 0;
    // Equations changed since the last compile are compiled again.
    const bool current = CompiledTextIsCurrent() && ProblemCompiled;
    if (!current)
        ProblemCompiled = false;
    {
        CalculationScope scope(CalculationRunning);
        CalculatingMark = true;
        CompileIfChanged(false);
    }
    if (ErrorNumber > 0)
        return;
    SetCompiledTextCurrent(true);
    // A compile of unchanged equations leaves the solution as it was.
    if (current)
        LastSolveSucceeded = solved;
    FormattedForm->Show();
    PlaceInside(FormattedForm);
    MdiArea->setActiveSubWindow(FormattedForm);
    FormattedForm->raise();
    FormattedForm->Area->viewport()->update();
}

void TKAV_D::InsertArray1Click()
{
    if (!ProblemMayChange() || !equations_)
        return;
    ErrorNumber = 0;
    if (!CompiledTextIsCurrent())
        ProblemCompiled = false;
    {
        CalculationScope scope(CalculationRunning);
        CalculatingMark = true;
        if (CommandHooks.compileIfChangedQuietly)
            CommandHooks.compileIfChangedQuietly();
    }
    if (ErrorNumber > 0)
        return;
    ModalDialogOpen = true;
    {
        TInsertArrayDlg dialog(equations_->Memo, this);
        dialog.exec();
    }
    ModalDialogOpen = false;
    // The text may have changed: the next command compiles again.
    ProblemCompiled = false;
}

void TKAV_D::FunctionInfo1Click()
{
    FuncInfoDlg->memo = equations_ ? equations_->Memo : nullptr;
    ModalDialogOpen = true;
    FuncInfoDlg->exec();
    ModalDialogOpen = false;
}

void TKAV_D::DebugWindow1Click()
{
    if (platform::ChildWindow* debug = ChildWindows[wkDebug])
        debug->Refocus();
}

void TKAV_D::Options1Click()
{
    // The diagram's tool bar item serves an active Diagram window only; the
    // Diagram window names the item by its tool bar's state.
    const bool diagram = ActiveChildWindow && ActiveChildWindow->Kind() == wkDiagram;
    ShowDiagramToolBar1->setEnabled(diagram);
    if (!diagram)
        ShowDiagramToolBar1->setText(qt::ToQString(LoadMessageText(534)));
    if (DistributableMode)
        for (QAction* a : {UnitSystem1, UnitConversionInfo1, ShowDiagramToolBar1, Tolerances1, Preferences1, DefaultInfo1})
            a->setEnabled(false);
}

void TKAV_D::Calculate1Click()
{
    CheckUnits1->setEnabled(!ComplexModeOn() && !DistributableMode);
    const bool variables = MainModule && MainModule->variableCount > 0;
    UpdateGuesses1->setEnabled(variables && LastSolveSucceeded);
    ResetGuesses1->setEnabled(variables);
}

void TKAV_D::Window1Click()
{
    const bool variables = MainModule && MainModule->variableCount > 0;
    // A calculation that stopped (a Min/Max, a table run) leaves values to show too.
    const bool results = variables && (LastSolveSucceeded || solveAttempted_ || Results.kind != ResultsKind::None);
    Solution1->setEnabled(results);
    Residuals1->setEnabled(results);
    DebugWindow1->setEnabled(ChildWindows[wkDebug] != nullptr);
}

} // namespace kav
