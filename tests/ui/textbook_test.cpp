// Textbook files in the running program: Load Textbook adds the book's menu
// with its chapters, a chapter lists its problems, the chosen problem opens
// as the document and its help joins the Help menu; the files the menu
// refuses.
#include "ui_test_support.h"
#include "runtime/text_utils.h"

#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "shell/command_hooks.h"
#include "shell/document_commands.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "shell/ui/textbook.h"
#include "windows/ui/equation_form.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace kav {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class TextbookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
        DocumentName.clear();
        program = std::make_unique<KavProgram>();
        program->askToStartAnotherCopy = [] { return true; };
        ASSERT_TRUE(program->Start({"/HIDE"}));
        main = program->MainWindow();
        savedDialogs = platform::Current().fileDialogs;
        platform::Current().fileDialogs = &dialogs;
        book = folders.root / "books" / "thermo.TXB";
        Write(book, "Thermo Problems\n1\nnot read\nEngineering Thermodynamics\nWorked problems\nChoose one\n"
                    ">Chapter 1: Cycles\n"
                    "; a comment line\n"
                    "  Problem 1-1 Rankine|ch1/p1.txt|ch1/p1help.txt|spare|\n"
                    "\n"
                    "Problem 1-2 Brayton|ch1/p2.txt||\n"
                    ">Chapter 2: Single\n"
                    "Problem 2-1|" + (folders.root / "elsewhere" / "p3.txt").string() + "|\n"
                    ">Chapter 3: Broken\n"
                    "Good one|ch3/a.txt|\n"
                    "no bars here\n"
                    "Never listed|ch3/b.txt|\n");
        Write(book.parent_path() / "ch1" / "p1.txt", "x = 2*3\r\n");
        Write(book.parent_path() / "ch1" / "p1help.txt", "Rankine cycle: help text.\r\n");
        Write(folders.root / "elsewhere" / "p3.txt", "q = 7\r\n");
        if (auto* m = dynamic_cast<qt::QtMessages*>(platform::Current().messages))
            m->aboutToShow = [this](QMessageBox& box) {
                boxes.push_back(qt::FromQString(box.text()));
                // A question to save the open document is answered No.
                QTimer::singleShot(0, &box, [&box] {
                    if (QAbstractButton* no = box.button(QMessageBox::No))
                        no->click();
                    else
                        box.close();
                });
            };
    }
    void TearDown() override
    {
        if (auto* m = dynamic_cast<qt::QtMessages*>(platform::Current().messages))
            m->aboutToShow = nullptr;
        platform::Current().fileDialogs = savedDialogs;
        program.reset();
        CommandHooks = ShellCommandHooks{};
        DocumentName.clear();
        testing::ResetProgramState();
    }
    QMenu* BookMenu() const
    {
        for (QAction* a : main->menuBar()->actions())
            if (a->text() == QStringLiteral("Thermo Problems"))
                return a->menu();
        return nullptr;
    }
    // Runs a chapter's item; the index dialog is handed to `act` when it shows.
    void Choose(int chapter, std::function<void(TIndexDlg&)> act)
    {
        // The index is handed over once it is the modal window (a message
        // box of its own reading goes first).
        QPointer<QTimer> poll = new QTimer(main);
        int tries = 0;
        QObject::connect(poll, &QTimer::timeout, main, [poll, act, &tries] {
            auto* index = qobject_cast<TIndexDlg*>(QApplication::activeModalWidget());
            if (!index && ++tries < 200)
                return;
            poll->stop();
            poll->deleteLater();
            if (!index) {
                if (QWidget* other = QApplication::activeModalWidget())
                    other->close();
                ADD_FAILURE() << "no problem index";
                return;
            }
            act(*index);
        });
        poll->start(10);
        BookMenu()->actions()[chapter - 1]->trigger();
        if (poll)
            poll->deleteLater();
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    TKAV_D* main = nullptr;
    platform::testing::FakeFileDialogs dialogs;
    platform::FileDialogs* savedDialogs = nullptr;
    fs::path book;
    std::vector<std::string> boxes;
};

TEST_F(TextbookTest, AProblemChosenFromTheBooksMenuOpensAsTheDocument)
{
    dialogs.Choose(book.string());
    LoadTextbook1Click();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Load Textbook (.TXB) File");
    QMenu* menu = BookMenu();
    ASSERT_NE(menu, nullptr);
    // After Help, checked, one item per chapter.
    EXPECT_EQ(main->menuBar()->actions().back(), menu->menuAction());
    EXPECT_TRUE(menu->menuAction()->isChecked());
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Chapter 1: Cycles"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Chapter 2: Single"));

    // Chapter 1: the comment and the empty line are not listed; Help follows the chosen problem.
    Choose(1, [](TIndexDlg& index) {
        EXPECT_EQ(index.Heading[0]->text(), QStringLiteral("Engineering Thermodynamics"));
        EXPECT_EQ(index.Heading[2]->text(), QStringLiteral("Choose one"));
        ASSERT_EQ(index.theList->count(), 2);
        EXPECT_EQ(index.theList->item(0)->text(), QStringLiteral("Problem 1-1 Rankine"));
        EXPECT_FALSE(index.OKBtn->isEnabled());
        index.theList->setCurrentRow(1);
        EXPECT_TRUE(index.OKBtn->isEnabled());
        EXPECT_FALSE(index.HelpBtn->isEnabled());  // no help file
        index.theList->setCurrentRow(0);
        EXPECT_TRUE(index.HelpBtn->isEnabled());
        index.OKBtn->click();
    });
    EXPECT_EQ(DocumentName, (book.parent_path() / "ch1" / "p1.txt").string());
    EXPECT_EQ(program->Equations()->Memo->Text(), "x = 2*3\r\n");
    const QList<QAction*> help = main->Help1->actions();
    ASSERT_FALSE(help.isEmpty());
    EXPECT_EQ(help.back()->text(), QStringLiteral("Help for Problem 1-1 Rankine"));

    // Chapter 2: a single problem is chosen at once; its document is named with its folder.
    Choose(2, [](TIndexDlg& index) {
        ASSERT_EQ(index.theList->count(), 1);
        EXPECT_EQ(index.theList->currentRow(), 0);
        EXPECT_TRUE(index.OKBtn->isEnabled());
        index.OKBtn->click();
    });
    EXPECT_EQ(DocumentName, (folders.root / "elsewhere" / "p3.txt").string());
    // The help item went with the problem that had it.
    EXPECT_NE(main->Help1->actions().back()->text(), QStringLiteral("Help for Problem 1-1 Rankine"));

    // Chapter 3: the malformed line is reported and ends the list.
    Choose(3, [](TIndexDlg& index) {
        EXPECT_EQ(index.theList->count(), 1);
        index.CancelBtn->click();
    });
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Error in file " + PathParameter(book.string()) + ".");
    // Its listed problem has no document: message 374, the open document stays.
    Choose(3, [](TIndexDlg& index) {
        index.theList->setCurrentRow(0);
        index.OKBtn->click();
    });
    EXPECT_EQ(boxes.back(), "File " + PathParameter((book.parent_path() / "ch3" / "a.txt").string()) + " was not found.");
    EXPECT_EQ(DocumentName, (folders.root / "elsewhere" / "p3.txt").string());

    // Loading another book replaces the menu.
    dialogs.Choose(book.string());
    LoadTextbook1Click();
    int books = 0;
    for (QAction* a : main->menuBar()->actions())
        books += a->text() == QStringLiteral("Thermo Problems") ? 1 : 0;
    EXPECT_EQ(books, 1);
}

// A textbook file in the user library folder becomes the book's menu when
// the program starts: the first one of the folder by name, working as a
// loaded one does.
TEST_F(TextbookTest, TheUserLibrarysTextbookBecomesTheMenuAtStartUp)
{
    const fs::path library = folders.root / "library";
    fs::create_directories(library);
    fs::copy_file(book, library / "a-thermo.TXB");
    fs::create_directories(library / "ch1");
    fs::copy_file(book.parent_path() / "ch1" / "p1.txt", library / "ch1" / "p1.txt");
    Write(library / "b-other.txb", "Other Book\n1\n\n\n\n\n>Chapter\n");
    Write(folders.root / "config" / "kav" / "KAV.DIR", "\n" + library.string() + "\n\n");
    program.reset();
    program = std::make_unique<KavProgram>();
    program->askToStartAnotherCopy = [] { return true; };
    ASSERT_TRUE(program->Start({"/HIDE"}));
    main = program->MainWindow();

    QMenu* menu = BookMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(main->menuBar()->actions().back(), menu->menuAction());
    for (QAction* a : main->menuBar()->actions())
        EXPECT_NE(a->text(), QStringLiteral("Other Book"));
    ASSERT_EQ(menu->actions().size(), 3);
    Choose(1, [](TIndexDlg& index) {
        ASSERT_EQ(index.theList->count(), 2);
        index.theList->setCurrentRow(0);
        index.OKBtn->click();
    });
    EXPECT_EQ(DocumentName, (library / "ch1" / "p1.txt").string());
    EXPECT_EQ(program->Equations()->Memo->Text(), "x = 2*3\r\n");
}

TEST_F(TextbookTest, AFileOfAnotherFormatAddsNoMenu)
{
    const fs::path other = folders.root / "other.TXB";
    Write(other, "Other Book\n2\n\n\n\n\n>Chapter\n");
    dialogs.Choose(other.string());
    LoadTextbook1Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Incorrect textbook file format.");
    for (QAction* a : main->menuBar()->actions())
        EXPECT_NE(a->text(), QStringLiteral("Other Book"));
}

TEST(TextbookFiles, NamesAreTakenFromTheBooksFolderUnlessTheyStandAlone)
{
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"ch1/p1.kav", "/books/ch1/p1.kav"},
        {"/abs/p.kav", "/abs/p.kav"},
        {"\\abs\\p.kav", "\\abs\\p.kav"},
        {"C:\\p.kav", "C:\\p.kav"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextbookFilePath("/books/", c.name), c.path) << c.name;
}

} // namespace
} // namespace kav
