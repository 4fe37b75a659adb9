#include "shell/ui/macro_window.h"

#include "compiler/check_solve.h"
#include "diagram/diagram_services.h"
#include "diagram/ui/diagram_menus.h"
#include "documents/file_io.h"
#include "platform/qt/qt_in_use.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/text_encoding.h"
#include "runtime/text_files.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "shell/command_interface.h"
#include "shell/command_line.h"
#include "shell/document_commands.h"
#include "shell/help_topics.h"
#include "shell/macro_language.h"
#include "shell/macro_plots.h"
#include "shell/report_writer.h"
#include "shell/ui/main_window.h"
#include "shell/ui/print_devices.h"
#include "shell/ui/startup.h"
#include "solver/solver_state.h"
#include "solver/ui/analysis_commands.h"
#include "tables/table_model.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTextBlock>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace kav {

namespace {

void AppendToMacroWindow(const std::string& line)
{
    if (MacroWindow)
        MacroWindow->AppendLine(line);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

TMacroWindow::TMacroWindow(QWidget* parent) : QMdiSubWindow(parent)
{
    setObjectName(QStringLiteral("MacroWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("helpContext", 337);
    auto* client = new QWidget;
    MacroMemo = new QPlainTextEdit(client);
    MacroMemo->setObjectName(QStringLiteral("MacroMemo"));
    MacroMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MacroMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The selection stays visible when the memo loses the focus (a failing line).
    QPalette palette = MacroMemo->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    MacroMemo->setPalette(palette);
    PlayB = new QPushButton(QStringLiteral("Play"), client);
    HelpB = new QPushButton(QStringLiteral("Help"), client);
    HelpB->setProperty("helpContext", 337);
    connect(PlayB, &QPushButton::clicked, this, &TMacroWindow::PlayBClick);
    connect(HelpB, &QPushButton::clicked, this, &TMacroWindow::HelpButtonClick);
    setWidget(client);
    MacroWindow = this;
}

TMacroWindow::~TMacroWindow()
{
    FormDestroy();
}

int TMacroWindow::Kind() const
{
    return wkMacro;
}

void TMacroWindow::Show()
{
    show();
}

void TMacroWindow::Refocus()
{
    show();
    if (mdiArea())
        mdiArea()->setActiveSubWindow(this);
    raise();
    MacroMemo->setFocus();
}

void TMacroWindow::AppendLine(const std::string& line)
{
    // A change of the memo's text, as typing would make it.
    QTextCursor cursor(MacroMemo->document());
    cursor.movePosition(QTextCursor::End);
    if (!MacroMemo->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(qt::ToQString(line));
    MacroMemo->ensureCursorVisible();
}

void TMacroWindow::PlayBClick()
{
    MacroRecording = false;
    MacroWindowPlaying = true;
    {
        // The window whose lines run stays while they run: closed meanwhile
        // (by its close box, between lines), it goes once the run is over,
        // having ended the run at the next line.
        const qt::InUse held(this);
        RunMacroFile("MACROWINDOW", false);
    }
    MacroWindowPlaying = false;
    // The window may have gone with a command of its lines.
    MacroRecording = MacroWindow != nullptr;
}

void TMacroWindow::SelectLine(int n)
{
    const QTextBlock block = MacroMemo->document()->findBlockByNumber(n);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    MacroMemo->setTextCursor(cursor);
}

void TMacroWindow::HelpButtonClick()
{
    OpenHelpTopic(337);
}

void TMacroWindow::FormResize()
{
    const QWidget* client = widget();
    if (!client)
        return;
    const int w = client->width();
    const int h = client->height();
    PlayB->adjustSize();
    HelpB->resize(PlayB->size());
    PlayB->move(w - PlayB->width() - 10, (h - PlayB->height()) / 4);
    HelpB->move(PlayB->x(), PlayB->y() + 40);
    MacroMemo->setGeometry(0, 0, std::max(0, w - PlayB->width() - 20), h);
}

void TMacroWindow::resizeEvent(QResizeEvent* event)
{
    QMdiSubWindow::resizeEvent(event);
    FormResize();
}

void TMacroWindow::closeEvent(QCloseEvent* event)
{
    // Closing frees the window (and ends recording).
    FormDestroy();
    QMdiSubWindow::closeEvent(event);
}

void TMacroWindow::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    if (MacroMemo->document()->isModified() && !MacroFileName.empty() &&
        ShowMessageBox("Save macro in file " + MacroFileName + "?", 5, false) == platform::MsgButton::Yes) {
        std::string text;
        for (QTextBlock b = MacroMemo->document()->begin(); b.isValid(); b = b.next())
            text += qt::FromQString(b.text()) + "\r\n";
        // A text file for people: UTF-8, with the line ends of the file it replaces.
        const std::string bytes = TextFileBytesFor(MacroFileName, text);
        int code = 0;
        if (!WriteFileAtomically(MacroFileName, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), code))
            ShowMessageBox("The macro could not be written to " + MacroFileName + ".", 0, true);
    }
    if (MacroWindow == this)
        MacroWindow = nullptr;
    if (ActiveChildWindow == this)
        ActiveChildWindow = nullptr;
    MacroRecording = false;
}

void CreateMacroWindow(TKAV_D& main)
{
    if (MacroWindow) {
        TMacroWindow* old = MacroWindow;
        old->close();
    }
    auto* window = new TMacroWindow;
    main.MdiArea->addSubWindow(window);
    window->setWindowTitle(qt::ToQString((SetMessageParam(1, MacroFileName), LoadMessageText(538))));
    window->show();
    // At the bottom of the frame's area, its full width, 86 pixels of lines.
    const QRect area = main.MdiArea->viewport()->rect();
    const int frame = window->widget() ? window->height() - window->widget()->height() : 0;
    const int height = 86 + std::max(frame, 0);
    window->setGeometry(0, std::max(0, area.height() - height), std::max(100, area.width() - 4), height);
    // The Equations window ends where the Macro window begins.
    if (auto* equations = dynamic_cast<QMdiSubWindow*>(ChildWindows[wkEquations]);
        equations && equations->isVisible() && equations->geometry().bottom() > window->y())
        equations->resize(equations->width(), std::max(60, window->y() - equations->y()));
    std::vector<std::string> lines;
    std::error_code ec;
    if (std::filesystem::exists(MacroFileName, ec))
        lines = ReadTextLines(MacroFileName);
    for (const std::string& line : lines)
        window->AppendLine(line);
    window->MacroMemo->document()->setModified(false);
    window->Refocus();
    MacroRecording = true;
}

void CloseMacroWindow()
{
    if (MacroWindow)
        MacroWindow->close();
    MacroRecording = false;
}

void MakeMacro1Click(TKAV_D& main)
{
    if (MacroRecording || MacroWindow) {
        CloseMacroWindow();
        return;
    }
    platform::FileDialogRequest request;
    request.title = "Enter filename of new or existing macro file";
    request.defaultExtension = "kmf";
    request.filter = "KAV Macro Files (*.kmf)|*.kmf|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
    // An existing file is opened and its lines recorded after: nothing to confirm.
    request.overwritePrompt = false;
    if (ProgramFolderWritable && FolderList.size() > 2)
        request.initialFolder = FolderList[2];
    const platform::FileDialogResult chosen = platform::Current().fileDialogs->ChooseSave(request);
    if (chosen.paths.empty())
        return;
    std::string name = chosen.paths.front();
    AddIncludeDirectory(FolderOf(name));
    if (UpperExtension(name).empty())
        name += ".kmf";
    MacroFileName = name;
    CreateMacroWindow(main);
}

namespace {

// False, with the reason, when the window named is not there to be shown.
bool Show(TKAV_D& main, MacroShowTarget target, int plot, std::string& why)
{
    switch (target) {
    case MacroShowTarget::Equations: main.Equations1Click(); return true;
    case MacroShowTarget::Formatted: main.FormattedEquations1Click(); return true;
    case MacroShowTarget::Solution:
    case MacroShowTarget::Residuals: {
        const bool solution = target == MacroShowTarget::Solution;
        main.Window1Click();
        if (!(solution ? main.Solution1 : main.Residuals1)->isEnabled()) {
            why = std::string("there is no ") + (solution ? "Solution" : "Residuals") +
                  " window to show before a calculation.";
            return false;
        }
        solution ? main.Solution1Click() : main.Residuals1Click();
        return true;
    }
    case MacroShowTarget::Parametric:
    case MacroShowTarget::Lookup:
    case MacroShowTarget::Arrays:
    case MacroShowTarget::Integral: {
        const int kind = target == MacroShowTarget::Parametric ? tkParametric
                         : target == MacroShowTarget::Lookup   ? tkLookup
                         : target == MacroShowTarget::Arrays   ? tkArrays
                                                               : tkIntegral;
        TTableWindow* w = TableWindowOf(kind);
        if (!w) {
            static const char* const kNames[] = {"", "Parametric", "Lookup", "Arrays", "Integral"};
            why = std::string("the ") + kNames[kind] + " table window does not exist.";
            return false;
        }
        w->Child().Refocus();
        ActiveChildWindow = &w->Child();
        return true;
    }
    case MacroShowTarget::Plot:
        if (!ShowMacroPlot(plot)) {
            why = plot == 0 ? std::string("there is no plot to show.")
                            : "plot " + std::to_string(plot) + " does not exist.";
            return false;
        }
        return true;
    case MacroShowTarget::Diagram: ShowDiagramFromMacro(); return true;
    }
    return true;
}

// PRINTSETUP PRINTER='name' ORIENTATION=PORTRAIT COPIES=n.
bool PrintSetupLine(const std::string& text, const std::string& upper)
{
    std::string rest = text;
    NextMacroToken(rest);
    QPrinter& printer = ThePrinter().printer;
    while (!rest.empty()) {
        const std::string keyword = UpperCase(NextMacroToken(rest));
        if (keyword == "PRINTER") {
            // The name between apostrophes; " ON " and what follows is the port.
            std::size_t start = rest.find_first_not_of(" =");
            start = start == std::string::npos ? rest.size() : start + 1;
            const std::size_t end = rest.find('\'', start);
            std::string name = UpperCase(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
            rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
            if (const std::size_t on = name.find(" ON "); on != std::string::npos)
                name.resize(on);
            QString chosen;
            for (const QString& candidate : PrinterNames())
                if (UpperCase(qt::FromQString(candidate)) == name)
                    chosen = candidate;
            if (chosen.isEmpty()) {
                // The system's default printer, or the PDF printer without one.
                const QPrinterInfo system = QPrinterInfo::defaultPrinter();
                chosen = system.isNull() ? PdfPrinterName() : system.printerName();
            }
            SelectPrinter(chosen);
        } else if (keyword == "ORIENTATION") {
            const bool portrait = UpperCase(NextMacroToken(rest)) == "PORTRAIT";
            printer.setPageOrientation(portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
        } else if (keyword == "COPIES") {
            std::int32_t n = 0;
            if (!MacroInteger(NextMacroToken(rest), n) || n < 1) {
                SetError(361, text);
                return true;
            }
            printer.setCopyCount(n);
        }
    }
    return true;
}

} // namespace

void InstallMacroCommands(TKAV_D& main)
{
    AppendMacroLine = AppendToMacroWindow;
    MacroCommands.solve = [&main] { main.Solve1Click(); };
    MacroCommands.exit = [&main] { main.Exit1Click(); };
    MacroCommands.resetGuesses = [&main] { main.ResetGuesses1Click(); };
    MacroCommands.minMax = [](const std::function<bool()>& choose) {
        // The macro line stands in for the Min/Max dialog for this one run.
        static const std::function<bool()>* chooser = nullptr;
        struct DialogRestored {
            bool (*saved)() = RunMinMaxDialog;
            ~DialogRestored()
            {
                RunMinMaxDialog = saved;
                chooser = nullptr;
            }
        } restored;
        chooser = &choose;
        RunMinMaxDialog = [] { return (*chooser)(); };
        MinMax1Click();
    };
    MacroCommands.saveSolution = [&main](const std::string& path, bool append, std::string& error) {
        return main.SolutionForm->view.SaveSolution(path, append, error);
    };
    MacroCommands.copySolution = [&main] { main.SolutionForm->CopytoClip(); };
    MacroCommands.show = [&main](MacroShowTarget target, int plot, std::string& why) {
        return Show(main, target, plot, why);
    };
    MacroCommands.macroWindowLine = [](int index, std::string& line) {
        if (!MacroWindow || index < 0 || index >= MacroWindow->MacroMemo->document()->blockCount())
            return false;
        line = qt::FromQString(MacroWindow->MacroMemo->document()->findBlockByNumber(index).text());
        return true;
    };
    MacroCommands.selectMacroLine = [](int index) {
        if (MacroWindow)
            MacroWindow->SelectLine(index);
    };
    MacroCommands.terminate = [](int exitCode) { EndProgram(exitCode); };
    // QUIT of another program ends the program at once: through the message
    // loop when nothing runs, else then and there, so that no calculation,
    // macro or box that is under way goes on. What was unsaved has been saved
    // before (SaveUnsavedWorkBeforeQuit); nothing else is.
    QuitProgramNow = [] {
        if (!ProgramBusy() && !QApplication::activeModalWidget() && !ModalDialogOpen && !MacroRunning &&
            !MacroWindowPlaying && !DDEBusy && QThread::currentThread()->loopLevel() <= 1) {
            EndProgram(0);
            return;
        }
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(0);
    };
    // A macro link button of a diagram window: the file played with its
    // arguments ("%%1" ..), the program going on afterwards. The caller sets
    // MacroRunning around the call.
    DiagramCommands.playMacro = [](const std::string& path, const std::vector<std::string>& arguments) {
        if (!arguments.empty())
            MacroArguments = arguments;
        struct ArgumentsFreed {
            ~ArgumentsFreed() { MacroArguments.reset(); }
        } freed;
        RunMacroFile(path, false);
    };
    SetMacroCommand(MacroSlot::PrintSetup, PrintSetupLine);

    main.MakeMacro1->setEnabled(!DistributableMode);
    QObject::connect(main.MakeMacro1, &QAction::triggered, &main, [&main] { MakeMacro1Click(main); });
    // The Macro window is a child window like the others: the Windows menu
    // brings it to the front while it exists (behind a maximised window it
    // cannot be reached otherwise).
    auto* macroItem = new QAction(QStringLiteral("&Macro Window"), main.Windows1);
    macroItem->setObjectName(QStringLiteral("MacroWindow1"));
    macroItem->setVisible(false);
    QAction* separator = nullptr;
    for (QAction* a : main.Windows1->actions())
        if (a->isSeparator()) {
            separator = a;
            break;
        }
    main.Windows1->insertAction(separator, macroItem);
    QObject::connect(macroItem, &QAction::triggered, &main, [] {
        if (MacroWindow)
            MacroWindow->Refocus();
    });
    QObject::connect(main.Windows1, &QMenu::aboutToShow, macroItem, [macroItem] {
        macroItem->setVisible(MacroWindow != nullptr);
        macroItem->setEnabled(MacroWindow != nullptr);
    });
    QObject::connect(main.File1, &QMenu::aboutToShow, &main, [&main] {
        const FileMenuState s = File1Click();
        // Alt+F R: M is Merge's key.
        QString caption = qt::ToQString(s.macroItemCaption);
        caption.replace(QStringLiteral("Macro"), QStringLiteral("Mac&ro"));
        main.MakeMacro1->setText(caption);
        main.MakeMacro1->setEnabled(s.documentCommandsEnabled);
    });
}

void UninstallMacroCommands()
{
    if (MacroWindow)
        delete MacroWindow;
    AppendMacroLine = nullptr;
    MacroCommands = MacroHooks{};
    QuitProgramNow = nullptr;
    DiagramCommands.playMacro = nullptr;
    SetMacroCommand(MacroSlot::PrintSetup, nullptr);
    WordServer.reset();
}

bool MacroWindowEdit(QAction* command, TKAV_D& main)
{
    if (!MacroWindow || ActiveChildWindow != MacroWindow)
        return false;
    QPlainTextEdit* memo = MacroWindow->MacroMemo;
    if (command == main.Cut1)
        memo->cut();
    else if (command == main.Copy1)
        memo->copy();
    else if (command == main.Paste1)
        memo->paste();
    else if (command == main.Clear1)
        memo->textCursor().removeSelectedText();
    else if (command == main.Undo1)
        memo->undo();
    else if (command == main.SelectAll1)
        memo->selectAll();
    return true;
}

bool UpdateMacroEditItems(TKAV_D& main)
{
    if (!MacroWindow || ActiveChildWindow != MacroWindow)
        return false;
    const bool active = main.MdiArea->activeSubWindow() == MacroWindow;
    const bool selection = MacroWindow->MacroMemo->textCursor().hasSelection();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    main.Copy1->setEnabled(active && selection);
    main.Cut1->setEnabled(active && selection);
    main.Clear1->setEnabled(active && selection);
    main.Paste1->setEnabled(active && data && data->hasText());
    main.Undo1->setEnabled(active && MacroWindow->MacroMemo->document()->isUndoAvailable());
    main.SelectAll1->setEnabled(active);
    main.CutButton->setEnabled(main.Cut1->isEnabled());
    main.CopyButton->setEnabled(main.Copy1->isEnabled());
    main.PasteButton->setEnabled(main.Paste1->isEnabled());
    return true;
}

} // namespace kav
