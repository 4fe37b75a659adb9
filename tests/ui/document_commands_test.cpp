// The File menu's document commands in the running program: New, Open,
// Save, Save As, Merge, the recent-file items and Exit with its question,
// a document named on the command line, and the Save As and autosave dialogs.
#include "ui_test_support.h"
#include "runtime/text_utils.h"

#include "compiler/check_solve.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "documents/document_file.h"
#include "documents/document_io.h"
#include "documents/file_io.h"
#include "settings/shell_state.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "shell/command_hooks.h"
#include "shell/document_commands.h"
#include "shell/ui/about_box.h"
#include "shell/ui/document_dialogs.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "windows/ui/equation_form.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QMdiArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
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

class DocumentMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
        DocumentName.clear();
        RecentFileList.clear();
        docs = folders.root / "docs";
        fs::create_directories(docs);
    }
    void TearDown() override
    {
        if (savedDialogs)
            platform::Current().fileDialogs = savedDialogs;
        if (auto* m = Messages())
            m->aboutToShow = nullptr;
        program.reset();
        CommandHooks = ShellCommandHooks{};
        DocumentName.clear();
        RecentFileList.clear();
        testing::ResetProgramState();
    }
    bool Start(std::vector<std::string> parameters = {"/HIDE"})
    {
        program = std::make_unique<KavProgram>();
        program->askToStartAnotherCopy = [] { return true; };
        const bool started = program->Start(parameters);
        if (started) {
            savedDialogs = platform::Current().fileDialogs;
            platform::Current().fileDialogs = &dialogs;
        }
        return started;
    }
    static qt::QtMessages* Messages() { return dynamic_cast<qt::QtMessages*>(platform::Current().messages); }
    // Answers the next boxes with these buttons, recording their texts.
    void Answer(std::vector<QMessageBox::StandardButton> buttons)
    {
        answers = std::move(buttons);
        Messages()->aboutToShow = [this](QMessageBox& box) {
            shown.push_back(qt::FromQString(box.text()));
            const QMessageBox::StandardButton b = answers.empty() ? QMessageBox::Cancel : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            QTimer::singleShot(0, &box, [&box, b] { box.button(b)->click(); });
        };
    }
    TKAV_D& Main() { return *program->MainWindow(); }
    TEquationForm& Equations() { return *program->Equations(); }
    std::string Doc(const std::string& name) { return (docs / name).string(); }

    testing::TemporaryUserFolders folders;
    fs::path docs;
    std::unique_ptr<KavProgram> program;
    platform::testing::FakeFileDialogs dialogs;
    platform::FileDialogs* savedDialogs = nullptr;
    std::vector<QMessageBox::StandardButton> answers;
    std::vector<std::string> shown;
};

TEST_F(DocumentMenuTest, SaveNewOpenAndMergeFromTheFileMenu)
{
    ASSERT_TRUE(Start());
    Equations().Memo->SetText("x = 2\r\ny = x^2");
    DocumentSaved = false;
    Main().Idle();
    EXPECT_TRUE(Main().SaveButton->isEnabled());

    // Save of an untitled document is Save As.
    dialogs.Choose(Doc("square.kav"));
    Main().Save1->trigger();
    ASSERT_TRUE(fs::exists(Doc("square.kav")));
    EXPECT_TRUE(DocumentSaved);
    EXPECT_EQ(qt::FromQString(Main().windowTitle()), "KAV: " + Doc("square.kav"));
    EXPECT_EQ(qt::FromQString(Main().Save1->text()), "Save " + Doc("square.kav"));
    Main().Idle();
    EXPECT_FALSE(Main().SaveButton->isEnabled());
    // The recent file follows the fixed items after a separator.
    QList<QAction*> items = Main().File1->actions();
    ASSERT_EQ(items.size(), 18);
    EXPECT_TRUE(items[16]->isSeparator());
    EXPECT_EQ(qt::FromQString(items[17]->text()), "1. " + Doc("square.kav"));

    // New asks about a changed document: Cancel keeps it, No empties it.
    Equations().Memo->SetText("x = 3");
    DocumentSaved = false;
    Answer({QMessageBox::Cancel});
    Main().New1->trigger();
    EXPECT_EQ(Equations().Memo->Text(), "x = 3");
    EXPECT_EQ(shown, std::vector<std::string>{"File " + PathParameter(Doc("square.kav")) + " has changed.  Save?"});
    Answer({QMessageBox::No});
    Main().New1->trigger();
    EXPECT_EQ(Equations().Memo->Text(), "");
    EXPECT_TRUE(DocumentName.empty());
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("KAV"));

    // Open reads the document back and compiles it quietly.
    dialogs.Choose(Doc("square.kav"));
    Main().Open1->trigger();
    EXPECT_EQ(Equations().Memo->Text(), "x = 2\r\ny = x^2");
    EXPECT_TRUE(Equations().Shown());
    EXPECT_EQ(DocumentName, Doc("square.kav"));
    EXPECT_EQ(MainModule->variableCount, 2);

    // Merge inserts another document's text at the caret.
    Equations().Memo->SetSelection(0, 0);
    dialogs.Choose(Doc("square.kav"));
    Main().Merge1->trigger();
    EXPECT_EQ(Equations().Memo->Text(), "x = 2\r\ny = x^2x = 2\r\ny = x^2");
    EXPECT_FALSE(DocumentSaved);
    // As a paste, the editor's Undo takes it back.
    EXPECT_TRUE(Equations().Memo->document()->isUndoAvailable());
    Equations().Memo->undo();
    EXPECT_EQ(Equations().Memo->Text(), "x = 2\r\ny = x^2");
    // A macro file is refused with a word why, and nothing is inserted.
    std::ofstream(Doc("run.KMF")) << "Solve\nQuit\n";
    shown.clear();
    Answer({QMessageBox::Ok});
    dialogs.Choose(Doc("run.KMF"));
    Main().Merge1->trigger();
    EXPECT_EQ(Equations().Memo->Text(), "x = 2\r\ny = x^2");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("is a macro file"), std::string::npos) << shown[0];
    shown.clear();

    // Exit asks; Cancel stays, No leaves.
    Answer({QMessageBox::Cancel});
    Main().Exit1Click();
    EXPECT_FALSE(Main().ExitingFlag);
    Answer({QMessageBox::No});
    Main().Exit1Click();
    EXPECT_TRUE(Main().ExitingFlag);
}

// Message 70's remedy from the menus: after a one-line solve, a problem of
// 10,000 unknowns typed in its place stops at the limit; File > Save As then
// offers to purge the variable left unused, and the purged file holds only
// what is used.
TEST_F(DocumentMenuTest, SaveAsOffersThePurgeThatMessage70Advises)
{
    ASSERT_TRUE(Start());
    Answer({QMessageBox::Ok});
    Equations().Memo->SetText("a = 2\r\n");
    Main().Solve1Click();
    ASSERT_EQ(ErrorNumber, 0);
    Equations().Memo->SetText("DUPLICATE k=1,10000\r\n  T[k] = k\r\nEND\r\n");
    Main().Solve1Click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].substr(0, 43), "KAV provides memory space for up to 10000 v");
    dialogs.Choose(Doc("plate.kav"), false, true);
    Main().SaveAs1->trigger();
    ASSERT_FALSE(dialogs.requests.empty());
    EXPECT_EQ(dialogs.requests.back().purgeCaption, "Purge 1 unused variables");
    ASSERT_TRUE(fs::exists(Doc("plate.kav")));
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, Doc("plate.kav")));
    EXPECT_EQ(MainModule->variableCount, 0);
}

// File > Open of a file that is not a document, or of a later version the
// user does not want: one message, and the open document stays as it was,
// with its name, its title, its file and the macro recorder untouched.
TEST_F(DocumentMenuTest, OpeningAFileThatIsNoDocumentKeepsTheOpenOne)
{
    ASSERT_TRUE(Start());
    Equations().Memo->SetText("x = 2\r\ny = x^2");
    dialogs.Choose(Doc("mine.kav"));
    Main().SaveAs1->trigger();
    ASSERT_EQ(DocumentName, Doc("mine.kav"));
    ProblemCompiled = false;
    CompileIfChanged(false);
    ASSERT_EQ(MainModule->variableCount, 2);
    const QString title = Main().windowTitle();

    const std::string foreign = "hello world, this is text\n";
    {
        std::FILE* f = std::fopen(Doc("bad.kav").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(foreign.data(), 1, foreign.size(), f);
        std::fclose(f);
    }
    static std::vector<std::string> recorded;
    recorded.clear();
    AppendMacroLine = [](const std::string& line) { recorded.push_back(line); };
    MacroRecording = true;
    Answer({QMessageBox::Ok});
    dialogs.Choose(Doc("bad.kav"));
    Main().Open1->trigger();
    MacroRecording = false;
    AppendMacroLine = nullptr;
    EXPECT_EQ(shown, std::vector<std::string>{Doc("bad.kav") + " is damaged or is not a KAV document."});
    EXPECT_EQ(Equations().Memo->Text(), "x = 2\r\ny = x^2");
    EXPECT_EQ(DocumentName, Doc("mine.kav"));
    EXPECT_EQ(Main().windowTitle(), title);
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(MainModule->variableCount, 2);

    // Save writes the open document to its own file; the foreign file and
    // the recent-file list are left alone.
    Equations().Memo->SetText("x = 3");
    DocumentSaved = false;
    Main().Save1->trigger();
    EXPECT_EQ(ReadTextLines(Doc("bad.kav")), std::vector<std::string>{"hello world, this is text"});
    EXPECT_FALSE(fs::exists(Doc("~bad.kav")));
    EXPECT_EQ(std::count(RecentFileList.begin(), RecentFileList.end(), Doc("bad.kav")), 0);

    // A later version asks; Cancel keeps the open document too.
    std::vector<std::uint8_t> later = EncodeDocument(Doc("later.kav"), false, false);
    const auto header = EncodeDocumentHeader("X9.5");
    std::copy(header.begin(), header.end(), later.begin());
    int code = 0;
    ASSERT_TRUE(WriteFileAtomically(Doc("later.kav"), later, code));
    ASSERT_TRUE(DocumentSaved);
    shown.clear();
    Answer({QMessageBox::Cancel});
    dialogs.Choose(Doc("later.kav"));
    Main().Open1->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("KAV version 9.5."), std::string::npos);
    EXPECT_EQ(Equations().Memo->Text(), "x = 3");
    EXPECT_EQ(DocumentName, Doc("mine.kav"));
    EXPECT_EQ(Main().windowTitle(), title);
}

TEST_F(DocumentMenuTest, ADocumentNamedOnTheCommandLineOpensAtStartUp)
{
    // Made by a first run of the program.
    ASSERT_TRUE(Start());
    Equations().Memo->SetText("a = 1 + 1");
    ASSERT_TRUE(SaveDocument(Doc("start.kav"), false, false, false));
    Main().Exit1Click();
    program.reset();

    // The splash window waits for a key or a click when a document is named;
    // its OK button shows once the user library is loaded, however long that takes.
    QTimer ok;
    ok.setInterval(20);
    QObject::connect(&ok, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* splash = dynamic_cast<TAboutBox*>(w); splash && splash->isVisible() && splash->OKButton->isVisible())
                splash->OKButton->click();
    });
    ok.start();
    ASSERT_TRUE(Start({Doc("start.kav")}));
    ok.stop();
    EXPECT_EQ(Equations().Memo->Text(), "a = 1 + 1");
    EXPECT_EQ(DocumentName, Doc("start.kav"));
    EXPECT_EQ(qt::FromQString(Main().windowTitle()), "KAV: " + Doc("start.kav"));
    // Compiled quietly, with the single unknown solved.
    ASSERT_EQ(MainModule->variableCount, 1);
    EXPECT_EQ(MainModule->Variable(1)->value, 2);
}

// A document damaged after its equations is said to be damaged, and what
// was read of it is not compiled: the start-up ends at an idle window, not
// in a calculation of a file nobody could read.
TEST_F(DocumentMenuTest, ADamagedDocumentNamedOnTheCommandLineIsNotCompiled)
{
    ASSERT_TRUE(Start());
    std::string equations;
    for (int i = 1; i <= 200; ++i)
        equations += "a" + std::to_string(i) + " = " + std::to_string(i) + "\r\n";
    Equations().Memo->SetText(equations);
    std::vector<std::uint8_t> bytes = EncodeDocument(Doc("cut.kav"), false, false);
    DocumentSaved = true;
    Main().Exit1Click();
    program.reset();
    // The equations are whole; what follows them is cut off.
    const std::string last = "a200 = 200";
    const auto at = std::search(bytes.begin(), bytes.end(), last.begin(), last.end());
    ASSERT_NE(at, bytes.end());
    bytes.erase(at + static_cast<std::ptrdiff_t>(last.size()) + 16, bytes.end());
    int code = 0;
    ASSERT_TRUE(WriteFileAtomically(Doc("cut.kav"), bytes, code));

    // The splash window's OK, and the boxes of the start, answered as they show.
    shown.clear();
    QTimer ok;
    ok.setInterval(20);
    QObject::connect(&ok, &QTimer::timeout, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* splash = dynamic_cast<TAboutBox*>(w); splash && splash->isVisible() && splash->OKButton->isVisible())
                splash->OKButton->click();
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->button(QMessageBox::Ok)) {
                shown.push_back(qt::FromQString(box->text()));
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    ok.start();
    ProblemCompiled = false;
    ASSERT_TRUE(Start({Doc("cut.kav")}));
    ok.stop();
    ASSERT_EQ(shown.size(), 1u) << (shown.empty() ? std::string() : shown.back());
    EXPECT_NE(shown[0].find(Doc("cut.kav")), std::string::npos) << shown[0];
    // What was read is shown, for the user to see what is left.
    EXPECT_NE(Equations().Memo->Text().find("a200 = 200"), std::string::npos);
    EXPECT_FALSE(ProblemCompiled);
    EXPECT_EQ(MainModule->variableCount, 0);

    // Open refuses it alike.
    shown.clear();
    Answer({QMessageBox::Ok});
    dialogs.Choose(Doc("cut.kav"));
    Main().Open1->trigger();
    EXPECT_EQ(shown, std::vector<std::string>{Doc("cut.kav") + " is damaged or is not a KAV document."});
    EXPECT_FALSE(ProblemCompiled);
    EXPECT_EQ(MainModule->variableCount, 0);

    // And so does its entry of the recent files.
    const auto recent = std::find(RecentFileList.begin(), RecentFileList.end(), Doc("cut.kav"));
    ASSERT_NE(recent, RecentFileList.end());
    shown.clear();
    Answer({QMessageBox::Ok});
    OpenFileItem(static_cast<int>(recent - RecentFileList.begin()));
    EXPECT_EQ(shown, std::vector<std::string>{Doc("cut.kav") + " is damaged or is not a KAV document."});
    EXPECT_FALSE(ProblemCompiled);
    EXPECT_EQ(MainModule->variableCount, 0);
}

TEST_F(DocumentMenuTest, AnExampleOpensWithItsEquationsWindowInPlace)
{
    ASSERT_TRUE(Start());
    Main().showNormal();
    Main().resize(900, 650);
    const std::string example = (fs::path(KAV_SOURCE_DIR) / "examples" / "rankine_cycle.kav").string();
    dialogs.Choose(example);
    Main().Open1->trigger();
    EXPECT_TRUE(Equations().Shown());
    // Where the document put it; its height is then fitted to whole lines.
    EXPECT_EQ(Equations().geometry().topLeft(), QPoint(20, 20));
    EXPECT_EQ(Equations().width(), 600);
    EXPECT_NEAR(Equations().height(), 400, 30);
    EXPECT_NE(Equations().Memo->Text().find("W_dot_net = 100000"), std::string::npos);
    EXPECT_EQ(RecentFileList.back(), example);
    QApplication::processEvents();
    Main().grab().save(ArtifactPath(QStringLiteral("example_opened.png")));
}

TEST_F(DocumentMenuTest, AnOpenedDocumentShowsItsFirstLineAtTheTop)
{
    ASSERT_TRUE(Start());
    Main().showNormal();
    Main().resize(900, 650);
    QApplication::processEvents();
    const std::string catalogue = (fs::path(KAV_SOURCE_DIR) / "tests" / "fixtures" / "functions_catalogue.txt").string();
    TOwnerDrawMemo* memo = Equations().Memo;
    // The first line's top left corner is the view's.
    auto firstLineAtTop = [memo] {
        QTextCursor first(memo->document());
        const QRect caret = memo->cursorRect(first);
        return memo->verticalScrollBar()->value() == 0 && memo->horizontalScrollBar()->value() == 0 &&
               caret.top() >= 0 && caret.top() < memo->fontMetrics().lineSpacing() &&
               memo->cursorForPosition(QPoint(1, 1)).blockNumber() == 0;
    };
    // A text file is no document: the questions to save it as one are answered No.
    Answer({QMessageBox::No, QMessageBox::No, QMessageBox::No});
    for (const std::string& next : {catalogue, (fs::path(KAV_SOURCE_DIR) / "examples" / "rankine_cycle.kav").string()}) {
        // The user has read the previous document to its end (and to the right).
        dialogs.Choose(catalogue);
        Main().Open1->trigger();
        QApplication::processEvents();
        memo->SetSelection(memo->TextLength(), 0);
        memo->ensureCursorVisible();
        memo->horizontalScrollBar()->setValue(memo->horizontalScrollBar()->maximum());
        QApplication::processEvents();
        ASSERT_GT(memo->verticalScrollBar()->value(), 0);

        dialogs.Choose(next);
        Main().Open1->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(firstLineAtTop()) << next;
        EXPECT_EQ(memo->SelStart(), 0);
    }
    Main().grab().save(ArtifactPath(QStringLiteral("opened_after_scrolling.png")));
}

TEST_F(DocumentMenuTest, FittingTheEquationsWindowToWholeLinesKeepsItInTheFrame)
{
    ASSERT_TRUE(Start());
    Main().showNormal();
    const std::string catalogue = (fs::path(KAV_SOURCE_DIR) / "tests" / "fixtures" / "functions_catalogue.txt").string();
    // A text file keeps the window where the factory layout put it, the
    // frame's whole height; whatever that height, the fitted window stays inside.
    Answer(std::vector<QMessageBox::StandardButton>(20, QMessageBox::No));
    for (int height = 600; height < 620; ++height) {
        Main().resize(900, height);
        Main().ApplyFactoryLayout();
        QApplication::processEvents();
        dialogs.Choose(catalogue);
        Main().Open1->trigger();
        QApplication::processEvents();
        const QSize area = Main().MdiArea->viewport()->size();
        EXPECT_LE(Equations().geometry().bottom(), area.height() - 1) << height;
        EXPECT_FALSE(Main().MdiArea->verticalScrollBar()->isVisible()) << height;
        // Still whole lines, as near the frame's height as they come.
        EXPECT_GT(Equations().height(), area.height() - Equations().Memo->fontMetrics().lineSpacing() - 8) << height;
    }
}

// File dialogs that their command gives no folder start in the open
// document's folder, and after a choice in the folder last used; not in HOME.
TEST_F(DocumentMenuTest, FileDialogsStartInTheDocumentsFolderThenInTheLastOneUsed)
{
    ASSERT_TRUE(Start());
    Equations().Memo->SetText("x = 1");
    dialogs.Choose(Doc("here.kav"));
    Main().SaveAs1->trigger();
    ASSERT_EQ(DocumentName, Doc("here.kav"));

    QtFileDialogs real;
    QString started;
    std::string choose;
    real.aboutToShow = [&](QFileDialog& d) {
        started = d.directory().absolutePath();
        QTimer::singleShot(0, &d, [&d, &choose] {
            if (choose.empty()) {
                d.reject();
            } else {
                d.selectFile(qt::ToQString(choose));
                QMetaObject::invokeMethod(&d, "accept");
            }
        });
    };
    platform::FileDialogRequest open;
    open.title = "Open KAV file";
    open.filter = "KAV (*.KAV)|*.KAV|All types (*.*)|*.*";
    real.ChooseOpen(open);
    EXPECT_EQ(qt::FromQString(started), docs.string());

    // A file chosen in another folder: the next dialog starts there.
    const fs::path other = folders.root / "other";
    fs::create_directories(other);
    std::FILE* f = std::fopen((other / "t.kav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    choose = (other / "t.kav").string();
    EXPECT_EQ(real.ChooseOpen(open).paths, std::vector<std::string>{(other / "t.kav").string()});
    choose.clear();
    real.ChooseOpen(open);
    EXPECT_EQ(qt::FromQString(started), other.string());
    // A folder the command names still comes first.
    open.initialFolder = docs.string();
    real.ChooseOpen(open);
    EXPECT_EQ(qt::FromQString(started), docs.string());
}

TEST_F(DocumentMenuTest, TheSaveAsAndAutosaveDialogs)
{
    testing::App();
    platform::FileDialogRequest request;
    request.title = "Save As";
    request.filter = "KAV file (*.KAV)|*.KAV|Text files (*.TXT)|*.TXT";
    request.purgeCaption = "Purge 120 unused variables";
    request.olderFormatBox = true;
    TMySaveDialog save(nullptr, request);
    ASSERT_NE(save.OlderFormatBox, nullptr);
    ASSERT_NE(save.PurgeBox, nullptr);
    EXPECT_EQ(save.PurgeBox->text(), QStringLiteral("Purge 120 unused variables"));
    EXPECT_EQ(save.nameFilters(), (QStringList{QStringLiteral("KAV file (*.KAV *.kav)"), QStringLiteral("Text files (*.TXT *.txt)")}));
    save.PurgeBox->click();
    save.OlderFormatBox->click();
    EXPECT_TRUE(save.PurgeUnusedVariables);
    EXPECT_TRUE(save.SaveInOlderFormat);
    save.resize(640, 420);
    save.show();
    QApplication::processEvents();
    save.grab().save(ArtifactPath(QStringLiteral("save_as_dialog.png")));

    // Other saves (a PDF, a picture, a table) offer no document format.
    platform::FileDialogRequest pdf;
    pdf.title = "Print to PDF file";
    pdf.filter = "PDF files (*.pdf)|*.pdf";
    TMySaveDialog other(nullptr, pdf);
    EXPECT_EQ(other.OlderFormatBox, nullptr);
    EXPECT_EQ(other.PurgeBox, nullptr);
    EXPECT_TRUE(other.findChildren<QCheckBox*>().isEmpty());

    // The autosave question: "Save File As..." accepts, "Disable Autosave"
    // refuses. A person answers it (no program runs, whose boxes would).
    platform::testing::FakeMessages person;
    platform::ScopedServices answered(platform::Services{&person});
    QtFileDialogs dialogs;
    for (const bool saveAs : {true, false}) {
        dialogs.autosaveAboutToShow = [saveAs](TAutoSaveDlg& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Message from AutoSave"));
            if (saveAs) {
                d.show();
                QApplication::processEvents();
                d.grab().save(ArtifactPath(QStringLiteral("autosave_question.png")));
            }
            QTimer::singleShot(0, &d, [&d, saveAs] { (saveAs ? d.SaveAsButton : d.DisableButton)->click(); });
        };
        EXPECT_EQ(dialogs.AskAutosaveName(), saveAs);
    }
}

// Save As with a type chosen: a name typed without an extension takes the
// chosen type's (Export file gives pump.xpt, not pump.kav), as does a name
// that ends in another type's extension.
TEST_F(DocumentMenuTest, TheChosenTypeOfSaveAsGivesTheExtension)
{
    testing::App();
    struct Case {
        int type;  // position in the Save As types
        const char* typed;
        const char* saved;
    };
    const Case cases[] = {
        {2, "pump", "pump.xpt"},      // Export file
        {2, "pump.kav", "pump.xpt"},  // the first type's extension, typed before choosing
        {3, "pump", "pump.txt"},      // Text files
        {1, "pump", "pump.lib"},      // Library file
        {0, "pump", "pump.kav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        platform::FileDialogRequest request;
        request.title = "Save As";
        request.defaultExtension = "KAV";
        request.filter = "KAV file (*.KAV)|*.KAV|Library file (*.LIB)|*.LIB|Export file (*.XPT)|*.XPT|Text files (*.TXT)|*.TXT";
        request.initialFolder = folders.root.string();
        TMySaveDialog save(nullptr, request);
        save.show();
        QApplication::processEvents();
        auto* name = save.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* types = save.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(types, nullptr);
        name->setText(QString::fromLatin1(c.typed));
        // As a choice in the list: the index and the text activated.
        types->setCurrentIndex(c.type);
        emit types->activated(c.type);
        emit types->textActivated(types->itemText(c.type));
        QApplication::processEvents();
        QMetaObject::invokeMethod(&save, "accept", Qt::DirectConnection);
        ASSERT_EQ(save.selectedFiles().size(), 1);
        EXPECT_EQ(qt::FromQString(QFileInfo(save.selectedFiles().front()).fileName().toLower()), c.saved);
    }
}

// Two earlier runs ended on fatal errors, each leaving its document and its
// note: a start with windows tells of both, the older first, in boxes that
// block nothing (no modal box: commands of other programs are served
// meanwhile). A note goes once its box is closed; the next start tells of
// the one left. A hidden copy shows no box (it says it on stderr).
TEST_F(DocumentMenuTest, TheStartTellsOfEveryEmergencyDocumentWithoutBlocking)
{
    const fs::path state = folders.root / "state" / "kav";
    fs::create_directories(state);
    const std::string older = (state / "KAVERROR-20240305-140709-11.KAV").string();
    const std::string newer = (state / "KAVERROR-20240305-140709-12.KAV").string();
    ASSERT_TRUE(WriteTextLines(EmergencyNotePath(older), {"Unexpected fatal error #139", "\rYour file has been saved in " + older}));
    ASSERT_TRUE(WriteTextLines(EmergencyNotePath(newer), {"Unexpected fatal error #134", "\rYour file has been saved in " + newer}));
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(EmergencyNotePath(older), hourAgo);
    const auto notes = [] {
        std::vector<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() &&
                                                          box->objectName() == QLatin1String("EmergencyNote"))
                boxes.push_back(box);
        return boxes;
    };

    // A hidden copy: no box.
    ASSERT_TRUE(Start());
    EXPECT_TRUE(notes().empty());
    program.reset();

    // The splash window of a start with windows waits for its OK.
    QTimer ok;
    ok.setInterval(20);
    QObject::connect(&ok, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* splash = dynamic_cast<TAboutBox*>(w); splash && splash->isVisible() && splash->OKButton->isVisible())
                splash->OKButton->click();
    });
    ok.start();
    ASSERT_TRUE(Start({}));
    ok.stop();
    QApplication::processEvents();
    std::vector<QMessageBox*> shown = notes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    std::vector<std::pair<std::string, std::string>> texts;
    shown[0]->grab().save(ArtifactPath(QStringLiteral("emergency_note.png")));
    for (QMessageBox* box : shown) {
        EXPECT_FALSE(box->isModal());
        texts.emplace_back(qt::FromQString(box->windowTitle()), qt::FromQString(box->text()));
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts[0], std::make_pair(std::string("Unexpected fatal error #134"),
                                       std::string("\rYour file has been saved in ") + newer));
    EXPECT_EQ(texts[1], std::make_pair(std::string("Unexpected fatal error #139"),
                                       std::string("\rYour file has been saved in ") + older));
    // Still waiting: nobody has closed a box yet.
    EXPECT_EQ(WaitingEmergencyNotes().size(), 2u);
    QMessageBox* first = shown[0];
    const std::string caption = qt::FromQString(first->windowTitle());
    first->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    const std::vector<EmergencyNote> left = WaitingEmergencyNotes();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].caption, caption);
}

} // namespace
} // namespace kav
