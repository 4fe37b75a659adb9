// Make Distributable Program from the File menu, and the program it writes:
// started in-process it runs in distributable mode and opens the prepared
// problem that "/3" chooses; started as a process offscreen it stays up.
#include "outside_programs.h"
#include "ui_test_support.h"

#include "compiler/problem_model.h"
#include "compiler/variable_table.h"
#include "compiler/check_solve.h"
#include "documents/distributable.h"
#include "documents/document_io.h"
#include "documents/ui/stand_alone_dlg.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "settings/child_windows.h"
#include "shell/command_hooks.h"
#include "shell/command_interface.h"
#include "shell/document_commands.h"
#include "shell/ui/about_box.h"
#include "shell/print_job.h"
#include "shell/ui/main_window.h"
#include "shell/ui/print_devices.h"
#include "shell/ui/print_dlg.h"
#include "shell/ui/startup.h"
#include "windows/ui/equation_form.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace kav {
namespace {

namespace fs = std::filesystem;

QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

std::string writtenProgram;

class DistributableProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
        DocumentName.clear();
        docs = folders.root / "docs";
        fs::create_directories(docs);
    }
    void TearDown() override
    {
        if (auto* m = Messages())
            m->aboutToShow = nullptr;
        // A program that went already put back the services it found.
        if (savedDialogs && platform::Current().fileDialogs == &dialogs)
            platform::Current().fileDialogs = savedDialogs;
        program.reset();
        ProgramFileToRun = nullptr;
        CommandHooks = ShellCommandHooks{};
        DocumentName.clear();
        testing::ResetProgramState();
        ChosenDocumentNumber = 1;
    }
    static qt::QtMessages* Messages() { return dynamic_cast<qt::QtMessages*>(platform::Current().messages); }
    // Boxes shown while it starts are answered OK.
    bool Start(const std::vector<std::string>& parameters)
    {
        program = std::make_unique<KavProgram>();
        program->askToStartAnotherCopy = [] { return true; };
        AnswerOK();
        const bool started = program->Start(parameters);
        if (started) {
            savedDialogs = platform::Current().fileDialogs;
            platform::Current().fileDialogs = &dialogs;
        }
        return started;
    }
    // Every box is answered OK; its caption and text are kept.
    void AnswerOK()
    {
        Messages()->aboutToShow = [this](QMessageBox& box) {
            shown.push_back(qt::FromQString(box.windowTitle()) + ": " + qt::FromQString(box.text()));
            QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
        };
    }
    std::string Doc(const std::string& name) const { return (docs / name).string(); }
    // Writes the program the setup describes (any file stands for the program
    // whose copy heads it) and starts it with its first problem, pressing past
    // its splash box as its user would.
    void WriteAndStartFirstProblem(DistributableSetup& setup)
    {
        const fs::path base = docs / "base-program";
        std::ofstream(base, std::ios::binary) << std::string(1000, 'k');
        int io = 0;
        ASSERT_TRUE(WriteDistributableProgram(setup, base.string(), io)) << io;
        writtenProgram = setup.exeName;

        program.reset();
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
        ProgramFileToRun = [] { return writtenProgram; };
        QTimer splash;
        splash.setInterval(5);
        QObject::connect(&splash, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* about = dynamic_cast<TAboutBox*>(w); about && about->isVisible()) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                    QApplication::sendEvent(about, &press);
                }
        });
        splash.start();
        ASSERT_TRUE(Start({"/1"}));
        splash.stop();
    }
    // A program of two prepared problems, started on the first: "hidden"
    // (secret = 6*7) shows neither its equations nor their formatted form,
    // "shown" (open = 2*3) shows its equations, and its formatted ones when
    // formattedShown.
    void StartHiddenAndShownProblems(bool formattedShown)
    {
        ASSERT_TRUE(Start({"/HIDE"}));
        SaveProblem("secret = 6*7", "hidden.kav");
        SaveProblem("open = 2*3", "shown.kav");
        DistributableSetup setup;
        setup.exeName = (docs / "course").string();
        setup.pages[0].fileName = Doc("hidden.kav");
        setup.pages[0].menuText = "hidden";
        setup.pages[0].flags[pfEquationsVisible] = false;
        setup.pages[0].flags[pfFormattedVisible] = false;
        setup.pages[1].fileName = Doc("shown.kav");
        setup.pages[1].menuText = "shown";
        setup.pages[1].flags[pfFormattedVisible] = formattedShown;
        ASSERT_NO_FATAL_FAILURE(WriteAndStartFirstProblem(setup));
        ASSERT_TRUE(DistributableMode);
        ASSERT_EQ(ChosenDocumentNumber, 1);
    }
    void SaveProblem(const std::string& text, const std::string& name)
    {
        program->Equations()->Memo->SetText(text);
        ASSERT_TRUE(SaveDocument(Doc(name), false, false, false));
    }

    testing::TemporaryUserFolders folders;
    fs::path docs;
    std::unique_ptr<KavProgram> program;
    platform::testing::FakeFileDialogs dialogs;
    platform::FileDialogs* savedDialogs = nullptr;
    std::vector<std::string> shown;
};

// "Diagram Window foremost at startup": the problem opens with the Diagram
// window in front, at start-up and when it is chosen from the File menu;
// a problem without the choice keeps its own windows.
TEST_F(DistributableProgramTest, TheDiagramWindowComesForemostWhenTheBuilderAsked)
{
    ASSERT_TRUE(Start({"/HIDE"}));
    SaveProblem("a = 1", "drawing.kav");
    SaveProblem("b = 2", "plain.kav");
    DistributableSetup setup;
    setup.exeName = (docs / "problems").string();
    setup.pages[0].fileName = Doc("drawing.kav");
    setup.pages[0].menuText = "drawing";
    setup.pages[0].flags[pfDiagramForemost] = true;
    setup.pages[1].fileName = Doc("plain.kav");
    setup.pages[1].menuText = "plain";
    ASSERT_NO_FATAL_FAILURE(WriteAndStartFirstProblem(setup));
    TKAV_D& main = *program->MainWindow();
    ASSERT_TRUE(DistributableMode);
    auto* diagram = dynamic_cast<QMdiSubWindow*>(ChildWindows[wkDiagram]);
    ASSERT_NE(diagram, nullptr);
    const auto foremost = [&main] {
        QCoreApplication::processEvents();
        QMdiSubWindow* top = nullptr;
        for (QMdiSubWindow* w : main.MdiArea->subWindowList(QMdiArea::StackingOrder))
            if (w->isVisible())
                top = w;
        return top;
    };
    EXPECT_EQ(ChosenDocumentNumber, 1);
    EXPECT_TRUE(diagram->isVisible());
    EXPECT_EQ(foremost(), diagram);

    // A compile leaves the window in front where it is.
    ProblemCompiled = false;
    CompileIfChanged(false);
    EXPECT_EQ(foremost(), diagram);

    // The other problem, from the File menu: its Equations window in front.
    OpenFileItem(1);
    EXPECT_EQ(ChosenDocumentNumber, 2);
    EXPECT_NE(foremost(), diagram);
    // And back: the Diagram window again.
    OpenFileItem(0);
    EXPECT_EQ(foremost(), diagram);
}

// A builder who hides a problem's equations hides them from the printer too:
// in the Print dialog the Equations and Formatted Equations boxes follow the
// prepared problem's window flags, and a box that is off prints nothing even
// when it is ticked behind the dialog's back.
TEST_F(DistributableProgramTest, ThePrintDialogOffersOnlyTheWindowsThePreparedProblemShows)
{
    ASSERT_NO_FATAL_FAILURE(StartHiddenAndShownProblems(false));
    TKAV_D& main = *program->MainWindow();
    // The results are the user's to print; the equations that give them are not.
    main.Solve1Click();
    ASSERT_EQ(ErrorNumber, 0);
    SelectPrinter(PdfPrinterName());
    ResetPrintSelection();

    struct Expected {
        int problem;
        bool equations, formatted;
    };
    for (const Expected& e : {Expected{1, false, false}, Expected{2, true, false}}) {
        SCOPED_TRACE(e.problem);
        if (ChosenDocumentNumber != e.problem) {
            OpenFileItem(e.problem - 1);
            ASSERT_EQ(ChosenDocumentNumber, e.problem);
            main.Solve1Click();
        }
        // The Formatted Equations window exists, shown or not.
        main.FormattedEquations1Click();
        program->Equations()->Refocus();
        QCoreApplication::processEvents();
        TPrintDlg dialog(&main);
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.Equations->isEnabled(), e.equations);
        EXPECT_EQ(dialog.FormattedEquations->isEnabled(), e.formatted);
        if (!e.equations) {
            EXPECT_EQ(dialog.Equations->checkState(), Qt::Unchecked);
        }
        EXPECT_EQ(dialog.FormattedEquations->checkState(), Qt::Unchecked);
        ASSERT_TRUE(dialog.Solution->isEnabled());
        dialog.close();
    }

    // Problem 1 again: ticking its Equations box behind the dialog's back
    // prints the solution alone.
    OpenFileItem(0);
    ASSERT_EQ(ChosenDocumentNumber, 1);
    main.Solve1Click();
    const std::string pdf = (docs / "hidden.pdf").string();
    dialogs.Choose(pdf);
    TPrintDlg dialog(&main);
    dialog.show();
    QCoreApplication::processEvents();
    for (QCheckBox* box : dialog.Boxes())
        box->setCheckState(Qt::Unchecked);
    dialog.Solution->setCheckState(Qt::Checked);
    dialog.Equations->setCheckState(Qt::Checked);
    dialog.OKBtn->click();
    ASSERT_TRUE(fs::exists(pdf));
    const QString text =
        QString::fromUtf8(testing::RunOutsideProgram(testing::kPdfToText, {QString::fromStdString(pdf), QStringLiteral("-")}))
            .remove(QLatin1Char(' '));
    EXPECT_TRUE(text.contains(QStringLiteral("secret=42"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("6*7"))) << text.toStdString();
}

// Another program that drives a distributable program through the command
// interface meets the rules of its windows and menus: a hidden problem's
// equations are not printed (PRINT EQU, PRINT FOR), and no problem is saved
// as a document ([SAVE name]), whose equations anybody could then read.
TEST_F(DistributableProgramTest, CommandsFromAnotherProgramNeitherPrintNorSaveHiddenEquations)
{
    ASSERT_NO_FATAL_FAILURE(StartHiddenAndShownProblems(true));
    TKAV_D& main = *program->MainWindow();
    main.Solve1Click();
    ASSERT_EQ(ErrorNumber, 0);
    SelectPrinter(PdfPrinterName());
    const std::string pdf = (docs / "printed.pdf").string();
    dialogs.Choose(pdf);

    CommandConversation conversation;
    ASSERT_TRUE(conversation.Initiate("KAV"));
    struct Case {
        std::string command;
        std::string failure;
    };
    const std::string copy = (docs / "copy.kav").string();
    const Case cases[] = {
        {"[PRINT EQU]", "The Equations window of this distributable program is hidden: nothing was printed."},
        {"[PRINT SOL FOR]",
         "The Formatted Equations window of this distributable program is hidden: nothing was printed."},
        {"[SAVE " + copy + "]", "A distributable program does not save its problems: " + copy + " was not written."},
    };
    for (const Case& c : cases) {
        const CommandConversation::Outcome outcome = conversation.Execute(c.command);
        EXPECT_EQ(outcome.failure, c.failure) << c.command;
        EXPECT_FALSE(outcome.acknowledgement.has_value()) << c.command;
        EXPECT_FALSE(fs::exists(pdf)) << c.command;
        EXPECT_FALSE(fs::exists(copy)) << c.command;
        ErrorNumber = 0;
    }

    // A problem that shows its equations is saved no more than one that
    // hides them: the File menu offers no save in a distributable program.
    OpenFileItem(1);
    ASSERT_EQ(ChosenDocumentNumber, 2);
    EXPECT_EQ(conversation.Execute("[SAVE " + copy + "]").failure,
              "A distributable program does not save its problems: " + copy + " was not written.");
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(File1Click().documentCommandsEnabled);
}

#ifdef KAV_PROGRAM_PATH
TEST_F(DistributableProgramTest, BuiltFromTheFileMenuItStartsWithTheChosenProblemAndAsAProcess)
{
    ASSERT_TRUE(Start({"/HIDE"}));
    SaveProblem("a = 1", "one.kav");
    SaveProblem("b = 2*3", "two.kav");
    SaveProblem("c = 3*7\r\nd = c + 1", "three.kav");
    DocumentName = Doc("one.kav");

    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = dynamic_cast<TStandAloneDlg*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        poll.stop();
        seen = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Distributable Program Setup"));
        // A program on Linux has no extension.
        EXPECT_EQ(qt::FromQString(d->ExeName->text()), (docs / "one").string());
        EXPECT_EQ(qt::FromQString(d->Pages[0].FileName->text()), Doc("one.kav"));
        EXPECT_EQ(d->Pages[0].MenuText->text(), QStringLiteral("one"));
        EXPECT_FALSE(d->Pages[0].Flags[pfFitDiagrams]->isEnabled());
        // The first three boxes start checked on every page, the others not.
        for (const auto& page : d->Pages)
            for (int f = 0; f < kPreparedDocumentFlags; ++f)
                EXPECT_EQ(page.Flags[static_cast<std::size_t>(f)]->isChecked(), f <= pfFormattedVisible) << f;
        d->Pages[0].Flags[pfMaximize]->setChecked(true);
        EXPECT_TRUE(d->Pages[0].Flags[pfFitDiagrams]->isEnabled());
        d->Pages[0].Flags[pfMaximize]->setChecked(false);
        d->programFile = KAV_PROGRAM_PATH;
        d->Pages[1].FileName->setText(qt::ToQString(Doc("two.kav")));
        d->Pages[2].FileName->setText(qt::ToQString(Doc("three.kav")));
        d->Pages[2].MenuText->setText(QStringLiteral("Problems\\Three"));
        d->Pages[2].HelpFile->setText(QStringLiteral("help.txt"));
        d->Pages[2].Flags[pfFormattedVisible]->setChecked(false);
        d->ShowMessage->setChecked(true);
        d->StartupMessage->setPlainText(QStringLiteral("Welcome to the problems."));
        d->Splash[1]->setText(QStringLiteral("made for the course on cycles"));

        // A name with another extension is refused and the dialog stays.
        d->ExeName->setText(qt::ToQString((docs / "out.bin").string()));
        d->OKBtn->click();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("Distributable file name must have a .EXE extension."), std::string::npos);
        EXPECT_TRUE(d->isVisible());

        d->ExeName->setText(qt::ToQString((docs / "problems").string()));
        d->TabSet->setCurrentIndex(3);
        d->grab().save(ArtifactPath(QStringLiteral("distributable_setup.png")));
        bool noticed = false;
        d->noticeAboutToShow = [&](TStdAloneMsgDlg& notice) {
            noticed = true;
            EXPECT_EQ(notice.windowTitle(), QStringLiteral("Notice!"));
            // One paragraph per paragraph, wrapped by the box.
            const QStringList paragraphs = notice.Notice->toPlainText().split(QLatin1Char('\n'));
            ASSERT_EQ(paragraphs.size(), 3);
            EXPECT_TRUE(paragraphs[0].startsWith(QStringLiteral(
                "The external files in the list below were either read in automatically from the USERLIB "
                "subdirectory, loaded with the Load Library command, or called by KAV")));
            EXPECT_TRUE(paragraphs[0].endsWith(QStringLiteral("starts.  Note also:")));
            EXPECT_TRUE(paragraphs[1].startsWith(QStringLiteral("1.  The Distributable program is too large")));
            EXPECT_TRUE(paragraphs[1].contains(QStringLiteral("automatic file compression.")));
            EXPECT_TRUE(paragraphs[2].startsWith(QStringLiteral("2.  KAV automatically loads")));
            EXPECT_TRUE(paragraphs[2].endsWith(QStringLiteral("which external files may be needed.")));
            // No library was loaded: the program's own JANAF.DLP comes with
            // every copy and is no file for the user to ship.
            for (int i = 0; i < notice.FileList->count(); ++i)
                EXPECT_FALSE(notice.FileList->item(i)->text().endsWith(QStringLiteral("JANAF.DLP"), Qt::CaseInsensitive))
                    << qt::FromQString(notice.FileList->item(i)->text());
            notice.show();
            notice.grab().save(ArtifactPath(QStringLiteral("distributable_notice.png")));
            notice.OKBtn->click();
        };
        d->OKBtn->click();
        EXPECT_TRUE(noticed);
        EXPECT_FALSE(d->isVisible());
        // A builder that refused stays open: closed here, so that the test
        // fails instead of waiting for it.
        if (d->isVisible())
            d->reject();
    });
    poll.start();
    program->MainWindow()->File1->aboutToShow();
    ASSERT_TRUE(program->MainWindow()->MakeDistributable1->isEnabled());
    program->MainWindow()->MakeDistributable1->trigger();
    ASSERT_TRUE(seen);

    // The name as typed, without an added extension.
    writtenProgram = (docs / "problems").string();
    EXPECT_FALSE(fs::exists(docs / "problems.EXE"));
    ASSERT_TRUE(fs::exists(writtenProgram));
    struct stat st {};
    ASSERT_EQ(::stat(writtenProgram.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    EXPECT_GT(fs::file_size(writtenProgram), fs::file_size(KAV_PROGRAM_PATH));
    std::ofstream(docs / "help.txt") << "How to use problem three.";

    // The written program, started in this process with "/3".
    program.reset();
    testing::ResetProgramState();
    CommandHooks = ShellCommandHooks{};
    shown.clear();
    ProgramFileToRun = [] { return writtenProgram; };
    QTimer splash;
    splash.setInterval(5);
    QObject::connect(&splash, &QTimer::timeout, [&] {
        // The splash window waits for a key (pressed until it goes).
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* about = dynamic_cast<TAboutBox*>(w); about && about->isVisible()) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                QApplication::sendEvent(about, &press);
            }
    });
    splash.start();
    // A textbook in the user library stays out of a distributable program.
    const fs::path library = folders.root / "library";
    fs::create_directories(library);
    std::ofstream(library / "book.TXB") << "A Book\n1\n\n\n\n\n>Chapter 1\nOne|one.kav|\n";
    fs::create_directories(folders.root / "config" / "kav");
    std::ofstream(folders.root / "config" / "kav" / "KAV.DIR") << "\n" << library.string() << "\n\n";
    ASSERT_TRUE(Start({"/3"}));
    splash.stop();

    TKAV_D& main = *program->MainWindow();
    EXPECT_TRUE(DistributableMode);
    EXPECT_EQ(ChosenDocumentNumber, 3);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "problems: Welcome to the problems.");
    EXPECT_EQ(ApplicationTitle, "problems");
    EXPECT_EQ(program->Equations()->Memo->Text(), "c = 3*7\r\nd = c + 1");
    CurrentModule = MainModule;
    const TVariableRec* c = MainModule->Variable(FindVariableByName("c"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value, 21);  // the start-up compile solved it
    EXPECT_FALSE(main.Options1->menuAction()->isEnabled());
    EXPECT_FALSE(main.FormattedEquations1->isEnabled());
    main.File1->aboutToShow();
    EXPECT_FALSE(main.MakeDistributable1->isEnabled());
    EXPECT_FALSE(main.Open1->isEnabled());
    QStringList help;
    for (QAction* a : main.Help1->actions())
        help << a->text();
    EXPECT_TRUE(help.contains(QStringLiteral("Help for Three")));
    EXPECT_TRUE(help.contains(QStringLiteral("View startup message")));
    for (QAction* a : main.menuBar()->actions())
        EXPECT_NE(a->text(), QStringLiteral("A Book"));

    // The caption names the program file and the open problem.
    main.Idle();
    EXPECT_EQ(qt::FromQString(main.windowTitle()), "KAV Distributable  " + writtenProgram + "   3. three");

    // The About box says what the program is, in its builder's words.
    {
        TAboutBox about(&main);
        EXPECT_TRUE(about.Version->text().startsWith(QStringLiteral("Distributable Version ")));
        EXPECT_EQ(about.TextLines[0]->text(), QStringLiteral("This is a special purpose version of KAV"));
        EXPECT_EQ(about.TextLines[1]->text(), QStringLiteral("made for the course on cycles"));
        EXPECT_EQ(about.TextLines[2]->text(), QStringLiteral("This program may be freely distributed."));
    }

    // The prepared problems are the File menu's recent files, the first first;
    // choosing one reads it from the program file.
    const auto recentItems = [&main] {
        QList<QAction*> items;
        for (QAction* a : main.File1->actions())
            if (a->text().size() > 3 && a->text()[0].isDigit() && a->text().mid(1, 2) == QStringLiteral(". "))
                items << a;
        return items;
    };
    main.File1->aboutToShow();
    QStringList captions;
    for (QAction* a : recentItems())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("1. one.kav"), QStringLiteral("2. two.kav"),
                                     QStringLiteral("3. three.kav")}));
    ASSERT_EQ(recentItems().size(), 3);
    recentItems()[0]->trigger();
    EXPECT_EQ(ChosenDocumentNumber, 1);
    EXPECT_EQ(program->Equations()->Memo->Text(), "a = 1");
    EXPECT_TRUE(main.FormattedEquations1->isEnabled());  // problem 1 shows it
    main.Idle();
    EXPECT_EQ(qt::FromQString(main.windowTitle()), "KAV Distributable  " + writtenProgram + "   1. one");
    main.File1->aboutToShow();
    EXPECT_EQ(recentItems().size(), 3);
    recentItems()[2]->trigger();
    EXPECT_EQ(ChosenDocumentNumber, 3);
    EXPECT_FALSE(main.FormattedEquations1->isEnabled());
    // A document name read in a distributable program chooses the problem of that name.
    EXPECT_TRUE(ReadaFile(Doc("two.kav")));
    EXPECT_EQ(ChosenDocumentNumber, 2);
    EXPECT_EQ(program->Equations()->Memo->Text(), "b = 2*3");

    main.showNormal();
    main.resize(900, 600);
    main.grab().save(ArtifactPath(QStringLiteral("distributable_program.png")));
    program.reset();

    // As a process of its own, offscreen, it starts and stays up (its splash
    // window waits for a key).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((folders.root / "config").string()));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString((folders.root / "state").string()));
    env.insert(QStringLiteral("KAV_RUNTIME_DIR"), QString::fromStdString((folders.root / "run").string()));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromStdString(writtenProgram), {QStringLiteral("/3")});
    ASSERT_TRUE(child.waitForStarted(5000));
    EXPECT_FALSE(child.waitForFinished(1500)) << "ended with " << child.exitCode() << ": "
                                              << child.readAll().toStdString();
    child.kill();
    child.waitForFinished(5000);
}

#endif

} // namespace
} // namespace kav
