#include "shell/ui/startup.h"

#include "documents/document_io.h"
#include "documents/startup.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text_encoding.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "shell/command_hooks.h"
#include "shell/document_commands.h"
#include "shell/macro_language.h"
#include "platform/headless/headless.h"
#include "platform/qt/qt_services.h"
#include "shell/ui/about_box.h"
#include "shell/ui/command_server.h"
#include "shell/ui/distributable_program.h"
#include "shell/ui/main_window.h"
#include "shell/ui/warn_mult_copy.h"
#include "shell/user_folders.h"
#include "solver/tolerances.h"
#include "windows/ui/equation_form.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMdiArea>
#include <QMessageBox>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

namespace kav {

char LocaleDecimalSeparatorOfUser()
{
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point[0].unicode() < 0x80)
        return static_cast<char>(point[0].unicode());
    return '?';
}

void ShowMinimizedAtStart(QWidget& window)
{
    // The window is mapped minimised (iconic) from the first, and comes back
    // maximised. Its size is fixed before it is shown: on X11 a window that
    // still takes its size while it is shown is mapped as a normal window
    // first, which flashes it on the screen.
    if (!window.testAttribute(Qt::WA_Resized)) {
        QSize size = window.sizeHint().expandedTo(QSize(640, 480));
        if (const QScreen* screen = window.screen())
            size = screen->availableGeometry().size();
        window.resize(size);
    }
    // The platform window takes the widget's size now, not while it is shown.
    window.winId();
    if (QWindow* handle = window.windowHandle(); handle && handle->size() != window.size())
        handle->resize(window.size());
    window.setWindowState((window.windowState() & ~Qt::WindowActive) | Qt::WindowMaximized | Qt::WindowMinimized);
    window.show();
}

void EndProgram(int exitCode)
{
    RequestedExitCode = exitCode;
    QCoreApplication::exit(exitCode);
}

KavProgram::KavProgram() : askToStartAnotherCopy(AskToStartAnotherCopy), locks_(UserRuntimeFolder()) {}

KavProgram::~KavProgram()
{
    if (auto* host = dynamic_cast<qt::QtHost*>(platform::Current().host))
        host->compilingWindowWanted = nullptr;
    server_.reset();
    DisplayFontsChanged = nullptr;
    // The child windows go with the main window; the Equations editor leaves the services first.
    main_.reset();
}

void KavProgram::TellOfEmergencyDocuments(bool unseen)
{
    // Earlier runs ended on fatal errors: the user learns where each one's
    // problem was saved. Nothing waits for the answer: a run without windows
    // and a hidden copy that a script drives say it on the standard error
    // stream, a window shows a box that blocks no command. A note goes only
    // once a person has closed its box.
    for (const EmergencyNote& note : WaitingEmergencyNotes()) {
        if (unseen) {
            std::cerr << AnsiToUtf8(EmergencyNoteText(note)) << std::endl;
            continue;
        }
        auto* box = new QMessageBox(QMessageBox::Warning, qt::ToQString(note.caption), QString(), QMessageBox::Ok,
                                    main_.get());
        qt::SetPlainText(*box, qt::ToQString(note.text));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->setObjectName(QStringLiteral("EmergencyNote"));
        QObject::connect(box, &QDialog::finished, box, [note] { DismissEmergencyNote(note); });
        box->show();
    }
}

bool KavProgram::Start(const std::vector<std::string>& parameters)
{
    const StartupCommandLine line = ParseStartupCommandLine(parameters);
    const bool batch = line.macroFile;
    // A copy started hidden or running a macro file is unseen from the
    // first: what start-up would put in a box (the copy warning, a bad line
    // of Constants.txt, a missing UNITS.TXT) goes to the standard error
    // stream, until a person brings the main window up.
    UnseenCopy = batch || line.hide;
    if (answerForNobody)
        services_.messages.nobodyLooks = [this] {
            return UnseenCopy && (!main_ || !main_->isVisible() || main_->isMinimized());
        };
    // A run of a macro file never waits on the copy warning, whoever looks.
    const bool unseen = batch || !services_.messages.PersonPresent();
    std::function<bool()> ask = askToStartAnotherCopy;
    if (unseen)
        ask = [batch] {
            // Nobody answers: No, the answer that starts nothing beside the other copy.
            qt::SayToNobody(LoadMessageText(391) +
                            (batch ? "  A run of a macro file answers No: the macro did not run.  Add /MULT to run it "
                                     "beside the other copy."
                                   : "  A hidden copy answers No: it did not start.  Add /MULT to start it beside "
                                     "the other copy."));
            return false;
        };
    if (!CheckOtherRunningCopies(parameters, locks_, ask)) {
        if (locks_.Refusal().empty()) {
            exitCode_ = unseen ? 1 : 0;
            return false;
        }
        // Without its locks no copy can tell whether another one runs or has
        // a document open: the copy does not start unless /MULT asks for a
        // copy beside the others.
        ShowMessageBox("KAV cannot keep its locks in " + locks_.Refusal() +
                           ".  Nobody can tell whether another copy of KAV runs or has a document open, so this one "
                           "does not start.  Start it with /MULT to run it all the same, without locks.",
                       0, true);
        exitCode_ = 1;
        return false;
    }
    // /MULT: the copy runs beside the others, but it says when it cannot lock
    // its documents either.
    const std::string runtimeRefusal = RuntimeFolderRefusal();
    if (!runtimeRefusal.empty())
        ShowMessageBox("KAV cannot keep its locks in " + runtimeRefusal +
                           ".  Documents this copy opens are not locked against other copies, and other programs "
                           "cannot reach it.",
                       0, true);

    DistributableMode = false;
    ChosenDocumentNumber = 1;
    ProgramParameters = parameters;
    for (int k = 1; k <= 11; ++k)
        ChildWindows[k] = nullptr;

    main_ = std::make_unique<TKAV_D>(LocaleDecimalSeparatorOfUser());
    if (!main_->InitializedOK()) {
        exitCode_ = 1;
        return false;
    }
    // A program that is minimised (a hidden start, a run of a macro file)
    // compiles without putting up its Compiling box.
    if (auto* host = dynamic_cast<qt::QtHost*>(platform::Current().host))
        host->compilingWindowWanted = [window = main_.get()] { return window->isVisible() && !window->isMinimized(); };

    equations_ = new TEquationForm;
    main_->MdiArea->addSubWindow(equations_);
    equations_->Hide();
    main_->SetEquationForm(equations_);
    DisplayFontsChanged = [] {
        if (auto* form = dynamic_cast<TEquationForm*>(ChildWindows[wkEquations]))
            form->SetFontInfo();
    };
    equations_->SetFontInfo();

    MacroRunning = false;
    MacroWindowPlaying = false;
    DDECommandActive = false;

    commandLine_ = StartupCommandLine{};
    if (!DistributableMode) {
        commandLine_ = ParseStartupCommandLine(parameters);
        MacroRunning = commandLine_.macroFile;
    }
    const bool macro = commandLine_.macroFile;
    UnseenCopy = macro || commandLine_.hide;
    // A run from the command line shows no box: what start-up reports goes
    // to the standard error stream, and the macro's own log takes the rest.
    std::unique_ptr<MacroMessageScope> quiet;
    if (macro)
        quiet = std::make_unique<MacroMessageScope>();
    if (macro || commandLine_.hide)
        ShowMinimizedAtStart(*main_);
    else
        main_->showMaximized();

    // Other programs of the same user reach this copy from every start, also
    // one whose splash window waits for a key that nobody may press (a start
    // without a screen): the socket is made now, a command that arrives ends
    // the splash window's wait as a key does, and commands are served once
    // the start-up document stands compiled.
    server_ = std::make_unique<TCommandServer>();
    bool listening = server_->Listen(ApplicationTitle);
    // A copy without its locks (/MULT) takes the first number whose socket
    // no live copy holds.
    for (int n = 2; !listening && !locks_.Refusal().empty() && runtimeRefusal.empty() && n <= kMaxCopies; ++n)
        if (server_->Listen(CopyTitle(n))) {
            listening = true;
            ApplicationTitle = CopyTitle(n);
            main_->setCaption("");
        }
    if (!listening) {
        // Said, unless the runtime folder's refusal said it already; a
        // hidden copy is there for other programs only: it ends.
        if (runtimeRefusal.empty() && locks_.AllNumbersTaken())
            ShowMessageBox("KAV cannot listen at a command socket of its own: all ten copy numbers are in use (ten "
                           "copies of KAV run), so this copy shares number 2, and the socket " +
                               server_->Path() + ", with the running copy 2.  Other programs (kav-send) cannot "
                                                 "reach this copy.",
                           4, true);
        else if (runtimeRefusal.empty())
            ShowMessageBox("KAV cannot listen at its command socket " + server_->Path() + ": " +
                               server_->Refusal() + ".  Other programs (kav-send) cannot reach this copy.",
                           4, true);
        server_.reset();
        if (commandLine_.hide) {
            std::cerr << "KAV: a copy started with /HIDE that other programs cannot reach ends." << std::endl;
            exitCode_ = 1;
            return false;
        }
    } else if (commandLine_.hide) {
        // The script that started it learns which copy it drives.
        const int number = CopyNumberOf(ApplicationTitle);
        std::cerr << "KAV: this copy is number " << number << " (kav-send -c " << number << " reaches it)."
                  << std::endl;
    }
    {
        TAboutBox splash(main_.get());
        if (server_)
            server_->Hold([&splash] { splash.EndWait(); });
        if (Preferences.HideToolBar() || DistributableMode)
            main_->Speedbar->hide();
        // A hidden start shows nothing: not the splash window either.
        if (!macro && !commandLine_.hide)
            splash.show();
        const bool distributable = DistributableMode;
        DistributableMode = false;
        splash.ReadExternals();
        if (!macro && !commandLine_.hide)
            splash.WaitEvent();
        splash.close();
        DistributableMode = distributable;
        if (server_)
            server_->Hold(nullptr);
    }
    ShowStartupMessage(*main_);

    if (CommandHooks.resetForNewProblem)
        CommandHooks.resetForNewProblem();
    equations_->FormResize();
    equations_->Memo->ClearWithDefaultFont();

    main_->ApplyFactoryLayout();
    if (!macro) {
        equations_->Show();
        equations_->Memo->setFocus();
        equations_->Memo->SetSelection(0, 0);
        main_->MdiArea->setActiveSubWindow(equations_);
        equations_->raise();
        equations_->Memo->Repaint();
    }
    MarkDocumentSaved();

    const std::string& first = commandLine_.firstParameter;
    // A document named here that is refused (damaged, locked, not a
    // document) is not compiled either, as the Open command leaves it: what
    // a damaged file left in the editor is no problem to compile.
    bool refused = false;
    if ((!macro || commandLine_.documentBeforeMacro) && !first.empty() && !commandLine_.hide && !DistributableMode &&
        CommandHooks.readDocument && !CommandHooks.readDocument(first))
        refused = true;
    if (refused && macro) {
        // The macro of a document that did not open would run on an empty
        // problem and write empty results: the run ends here, and says why
        // (the reader's own words went to stderr before).
        std::cerr << AnsiToUtf8("The document " + first + " was not opened; the macro " + commandLine_.macroFileName +
                                " did not run.")
                  << std::endl;
        exitCode_ = 1;
        return false;
    }
    if (first.empty() && !DistributableMode && !IsShiftKeyDown() && !IsEscapeKeyDown()) {
        const std::string hello = JoinPath(DataFolder(), "HELLO.KAV");
        std::error_code ec;
        if (std::filesystem::exists(hello, ec) && CommandHooks.readDocument)
            CommandHooks.readDocument(hello);
    }
    if (!refused && !IsControlKeyDown() && CommandHooks.compileIfChangedQuietly) {
        ErrorNumber = 0;
        // The start-up pass only shows the values of the equations of one
        // unknown, and a document may hold any time limit. A run of a macro
        // file shows nothing and nobody can stop it: its pass is held to a
        // limit of its own, and the document's comes back for the macro.
        // Its limit counts the processor time the pass takes, so that a
        // busy machine does not cut it shorter.
        const std::int32_t documentLimit = StopCriteria.MaxSeconds();
        const bool held = macro && documentLimit > kStartupPassSecondsOfARun;
        platform::ProcessorClock processor;
        std::optional<platform::ScopedServices> counted;
        if (held) {
            StopCriteria.SetMaxSeconds(kStartupPassSecondsOfARun);
            platform::Services clock;
            clock.clock = &processor;
            counted.emplace(clock);
        }
        CommandHooks.compileIfChangedQuietly();
        counted.reset();
        StopCriteria.SetMaxSeconds(documentLimit);
        if (held && ErrorNumber == 50)
            std::cerr << AnsiToUtf8("KAV: the start-up pass over the equations of " + first + " stopped after " +
                                    std::to_string(kStartupPassSecondsOfARun) +
                                    " seconds of processor time, its limit in a run of a macro file; the macro runs "
                                    "on the document as it stands.")
                      << std::endl;
    }
    // Autosave copies that an earlier run's end left behind are offered
    // before any command of another program can open something else.
    if (!refused)
        OfferWaitingAutosaveCopies();
    if (ActiveChildWindow == equations_)
        equations_->Memo->setFocus();
    // Commands of other programs are served from now on.
    if (server_)
        server_->Release();
    TellOfEmergencyDocuments(macro || commandLine_.hide);
    if (macro && CommandHooks.runMacroFile)
        CommandHooks.runMacroFile(commandLine_.macroFileName);
    OpenPreparedProblem(*main_, equations_, parameters);

    equations_->Memo->document()->clearUndoRedoStacks();
    return true;
}

} // namespace kav
