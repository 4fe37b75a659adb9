// A copy that nobody looks at (started with /HIDE, as the program starts it)
// puts up no box: every question takes the answer of closing its box, a
// file dialog chooses nothing, and each says so on stderr; once a person
// brings the main window up, the boxes show again.
#include "ui_test_support.h"

#include "platform/services.h"
#include "runtime/error_state.h"
#include "settings/shell_state.h"
#include "shell/document_commands.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/owner_draw_memo.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace kav {
namespace {

// The program started with /HIDE, answering for nobody as the program does.
// A watch closes any modal box that comes up, so that a box nobody would
// answer fails the test instead of hanging it.
class UnseenCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::BeforeProgramStart();
        program = std::make_unique<KavProgram>();
        program->answerForNobody = true;
        program->askToStartAnotherCopy = [] { return true; };
        ASSERT_TRUE(program->Start({"/HIDE"}));
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [this] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            shown.push_back(box->windowTitle().toStdString());
            if (auto* dialog = qobject_cast<QDialog*>(box))
                dialog->reject();
            else
                box->close();
        });
        watch.start();
    }
    void TearDown() override
    {
        watch.stop();
        testing::EndTestProgram(program);
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    QTimer watch;
    std::vector<std::string> shown;  // the captions of the boxes that came up
};

TEST_F(UnseenCopyTest, EveryQuestionTakesTheAnswerOfClosingItsBoxAndSaysSo)
{
    TKAV_D& main = *program->MainWindow();
    ASSERT_TRUE(main.isMinimized());
    platform::Services& services = platform::Current();
    struct Case {
        int kind;
        platform::MsgButton answer;
        const char* said;
    };
    const Case cases[] = {
        {0, platform::MsgButton::OK, "KAV: Error: Q0"},
        {2, platform::MsgButton::Cancel, "KAV: Warning: Q2  (Nobody looks at this copy to answer: it takes \"Cancel\".)"},
        {3, platform::MsgButton::No, "KAV: Error: Q3  (Nobody looks at this copy to answer: it takes \"No\".)"},
        {5, platform::MsgButton::No, "KAV: Information: Q5  (Nobody looks at this copy to answer: it takes \"No\".)"},
        {6, platform::MsgButton::No, "KAV: Warning: Q6  (Nobody looks at this copy to answer: it takes \"No\".)"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ShowMessageBox("Q" + std::to_string(c.kind), c.kind, false), c.answer) << c.kind;
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(c.said), std::string::npos) << c.kind;
    }
    // The save question, with a caption of its own and a text of two lines:
    // Cancel, which keeps the unsaved changes (No would drop them).
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(services.messages->ShowCaptionedBox("File Changed", "Untitled file\rhas changed. Save?",
                                                  platform::MessageService::kQuestionYesNoCancel),
              platform::MsgButton::Cancel);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "KAV: File Changed: Untitled file  has changed. Save?  (Nobody looks at this copy to answer: it "
                  "takes \"Cancel\".)\n"),
              std::string::npos);

    // The file dialogs of the commands and of the calculation.
    platform::FileDialogRequest request;
    request.title = "Save As";
    request.filter = "KAV file (*.KAV)|*.KAV";
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(services.fileDialogs->ChooseSave(request).paths.empty());
    EXPECT_TRUE(services.fileDialogs->ChooseOpen(request).paths.empty());
    platform::CalculationHost::FileRequest select;
    select.title = "Select File";
    EXPECT_EQ(services.host->ChooseFile(select), "");
    EXPECT_EQ(services.host->ChooseFileToOpen("*.csv", "CSV (*.csv)|*.csv", 1), "");
    // Nobody presses Continue either.
    EXPECT_FALSE(services.host->WaitForEvents(5000));
    const std::string dialogs = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(dialogs.find("KAV: The file dialog \"Save As\" is not shown: nobody looks at this copy to choose a file"),
              std::string::npos)
        << dialogs;
    EXPECT_NE(dialogs.find("KAV: The file dialog \"Select File\" is not shown"), std::string::npos) << dialogs;
    EXPECT_NE(dialogs.find("KAV: The file dialog \"Open\" is not shown"), std::string::npos) << dialogs;
    EXPECT_TRUE(shown.empty()) << shown.front();
}

// The first autosave of an untitled document with changes (also after New
// from another program): no box asks for a name; autosave is disabled, as
// "Disable Autosave" disables it, and stderr says so.
TEST_F(UnseenCopyTest, TheAutosaveOfAnUntitledDocumentAsksNobody)
{
    TKAV_D& main = *program->MainWindow();
    ASSERT_TRUE(main.AutoSaveTimer->isActive());
    NewCommand();
    program->Equations()->Memo->SetText("x = 1");
    MarkDocumentChanged();
    ASSERT_TRUE(DocumentName.empty());
    ::testing::internal::CaptureStderr();
    AutoSaveTimerTick();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_FALSE(main.AutoSaveTimer->isActive());
    EXPECT_NE(said.find("KAV: Message from AutoSave: Autosave requires that you provide a name for this new file.  "
                        "(Nobody looks at this copy to answer: it takes \"Disable Autosave\""),
              std::string::npos)
        << said;
}

// A person restores the hidden copy's window: from then on the boxes show
// and wait for that person, and nothing goes to stderr.
TEST_F(UnseenCopyTest, OnceAPersonBringsTheWindowUpTheBoxesShow)
{
    TKAV_D& main = *program->MainWindow();
    main.showMaximized();
    QApplication::processEvents();
    ASSERT_FALSE(main.isMinimized());
    ::testing::internal::CaptureStderr();
    ShowMessageBox("Shown to the person", 6, false);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, std::vector<std::string>{"Warning"});
    EXPECT_EQ(said.find("Shown to the person"), std::string::npos) << said;
}

} // namespace
} // namespace kav
