// What a macro writes into a shared folder (sticky, as /tmp) where another
// user has planted a link to a private file of the user at the output's
// name: a print to the PDF printer, SaveSolution /APPEND and SaveTable
// /APPEND. Each is refused by the rule of saves with the link named, the
// line fails, and the private file keeps its content. The same outputs
// beside a document in the user's own folder are written. Played as root,
// which makes the other user's links.
#include "ui_test_support.h"
#include "tests/runtime/message_paths.h"

#include "documents/document_io.h"
#include "platform/qt/qt_services.h"
#include "settings/shell_state.h"
#include "shell/command_hooks.h"
#include "shell/document_commands.h"
#include "shell/macro_language.h"
#include "shell/ui/main_window.h"
#include "shell/ui/print_devices.h"
#include "shell/ui/startup.h"
#include "solver/ui/progress_window.h"
#include "tables/table_model.h"
#include "windows/ui/equation_form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kav {
namespace {

namespace fs = std::filesystem;

class SharedFolderOutputs : public ::testing::Test {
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
        SelectPrinter(PdfPrinterName());
        continuer = new QTimer(program->MainWindow());
        QObject::connect(continuer, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = dynamic_cast<TProgressWindow*>(w); progress && progress->Continue->isVisible())
                    progress->Continue->click();
        });
        continuer->start(20);
    }
    void TearDown() override
    {
        MacroRunning = false;
        for (int k = tkParametric; k <= tkIntegral; ++k)
            DestroyTableWindow(k);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.reset();
        CommandHooks = ShellCommandHooks{};
        DocumentName.clear();
        UnseenCopy = false;
        testing::ResetProgramState();
    }
    MacroRunResult Play(const fs::path& folder, const std::string& lines)
    {
        const std::string file = (folder / "run.kmf").string();
        std::ofstream(file, std::ios::binary) << lines;
        // Nothing unsaved before the run, which a person would be asked about.
        MarkDocumentSaved();
        MacroRunning = true;
        const MacroRunResult r = RunMacroFile(file, false);
        MacroRunning = false;
        QCoreApplication::processEvents();
        return r;
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A solved problem saved as calc.kav in folder, with a Parametric table.
    std::string Document(const fs::path& folder)
    {
        program->Equations()->Memo->SetText("x + y = 3\r\nx - y = 1\r\n");
        const std::string doc = (folder / "calc.kav").string();
        EXPECT_TRUE(SaveDocument(doc, false, false, false));
        return doc;
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    QTimer* continuer = nullptr;
};

TEST_F(SharedFolderOutputs, APlantedLinkIsRefusedByPrintsAndAppendsAndAPrivateFolderIsWritten)
{
    const auto macro = [](const std::string& doc, const std::string& outputs) {
        return "Open " + doc + "\nSolve\nNewTable 'Runs' Runs=2 x y\n" + outputs;
    };
    const std::string outputs[] = {"PRINT EQU\n", "SaveSolution sol.txt /APPEND\n",
                                   "SaveTable 'Runs' runs.txt /APPEND\n"};
    const char* names[] = {"calc.pdf", "sol.txt", "runs.txt"};

    // The user's own folder: every output is written.
    const fs::path own = folders.root / "own";
    fs::create_directories(own);
    std::ofstream(own / "sol.txt") << "earlier solution\n";
    const MacroRunResult written = Play(own, macro(Document(own), outputs[0] + outputs[1] + outputs[2]));
    EXPECT_EQ(written.failedLines, 0) << written.firstError;
    EXPECT_EQ(Read(own / "calc.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(Read(own / "sol.txt").rfind("earlier solution\n", 0), 0u);
    EXPECT_NE(Read(own / "sol.txt").find("x=2"), std::string::npos) << Read(own / "sol.txt");
    EXPECT_FALSE(Read(own / "runs.txt").empty());

    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be made only as root here";
    constexpr uid_t kOther = 4243;
    const fs::path home = folders.root / "home";
    fs::create_directories(home);
    ::chmod(home.c_str(), 0700);
    const fs::path secret = home / "private.txt";
    std::ofstream(secret) << "PRIVATE\n";
    const fs::path shared = folders.root / "shared";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    const std::string doc = Document(shared);
    for (std::size_t k = 0; k < 3; ++k) {
        const fs::path planted = shared / names[k];
        fs::create_symlink(secret, planted);
        ASSERT_EQ(::lchown(planted.c_str(), kOther, kOther), 0);
        const MacroRunResult refused = Play(shared, macro(doc, outputs[k]));
        EXPECT_GE(refused.failedLines, 1) << names[k];
        EXPECT_EQ(refused.firstError, kav::testing::LinkRefusal(planted.string(), planted.string(), true)) << names[k];
        EXPECT_EQ(Read(secret), "PRIVATE\n") << names[k];
        EXPECT_TRUE(fs::is_symlink(planted)) << names[k];
    }
    // Nothing new in the shared folder but the macro and the document.
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(shared))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"calc.kav", "calc.pdf", "run.kmf", "runs.txt", "sol.txt"}));
}

} // namespace
} // namespace kav
