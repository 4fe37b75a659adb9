// A run of a document and a macro file, started as a user starts it, draws
// the Diagram where a line asks for it: Show Diagram and PRINT DIAG say of
// each picture left out why, on the standard error stream and in the log; a
// run whose lines draw nothing says nothing of the pictures.
#include "started_program_test.h"
#include "ui_test_support.h"

#include "diagram/diagram_model.h"
#include "documents/document_io.h"
#include "diagram/ui/diagram_form.h"
#include "diagram/ui/diagram_menus.h"
#include "tests/runtime/crafted_picture_bytes.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <string>

namespace kav {
namespace {

#ifdef KAV_PROGRAM_PATH

namespace fs = std::filesystem;

class DiagramRunTest : public testing::StartedProgramTest {
protected:
    DiagramRunTest() : StartedProgramTest(10) {}

    testing::TemporaryUserFolders folders;

    void TearDown() override
    {
        DiagramObjectItems.clear();
        StartedProgramTest::TearDown();
    }

    // The run, in folders of its own (the program of the test holds the
    // test's): its exit status and its standard error stream.
    struct Run {
        int status = -1;
        std::string errors;
        std::string log;
    };
    Run RunMacro(const fs::path& document, const std::string& lines)
    {
        const fs::path own = folders.root / "run-folders";
        fs::remove_all(own);
        fs::create_directories(own);
        const fs::path macro = folders.root / "run.kmf";
        std::ofstream(macro, std::ios::binary) << lines;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((own / "config").string()));
        env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString((own / "state").string()));
        env.insert(QStringLiteral("KAV_RUNTIME_DIR"), QString::fromStdString((own / "run").string()));
        env.remove(QStringLiteral("KAV_DATA_DIR"));
        QProcess kav;
        kav.setProcessEnvironment(env);
        kav.start(QStringLiteral(KAV_PROGRAM_PATH),
                  {QString::fromStdString(document.string()), QString::fromStdString(macro.string())});
        Run run;
        if (!kav.waitForFinished(120000)) {
            kav.kill();
            kav.waitForFinished(5000);
            ADD_FAILURE() << "the run did not end";
            return run;
        }
        run.status = kav.exitStatus() == QProcess::NormalExit ? kav.exitCode() : -1;
        run.errors = kav.readAllStandardError().toStdString();
        QFile log(QString::fromStdString((own / "state" / "kav" / "KAVMacro.log").string()));
        if (log.open(QIODevice::ReadOnly))
            run.log = log.readAll().toStdString();
        return run;
    }
};

// A document whose Diagram holds a drawing past a bound (an SVG path of
// 200,000 segments: 400,002 numbers, the bound 100,000), saved once with the
// Diagram window closed and once with it shown. Opening either in a run
// draws nothing; Show Diagram and PRINT DIAG draw the Diagram and say why
// the picture was left out; the run goes on and ends with status 0.
TEST_F(DiagramRunTest, ShowDiagramAndPrintDiagSayWhyAPictureWasLeftOut)
{
    Type("x = 1");
    TObjectItemRec picture;
    picture.SetObjectKind(okPicture);
    picture.SetPoints({20, 20, 420, 220});
    picture.Picture = testing::Bytes(testing::SvgPath(200000));
    DiagramObjectItems.push_back(picture);
    const fs::path closed = folders.root / "closed.kav";
    ASSERT_TRUE(SaveDocument(closed.string(), false, false, false));
    DiagramWindow1Click();
    ASSERT_TRUE(TDiagramForm::MainDiagram()->isVisible());
    const fs::path shown = folders.root / "shown.kav";
    ASSERT_TRUE(SaveDocument(shown.string(), false, false, false));

    const std::string note = "A picture of the Diagram window was left out: its paths hold 400,002 numbers, more "
                             "than the 100,000 that an SVG picture may hold.";
    const struct Case {
        const fs::path& document;
        const char* lines;
        bool said;
    } cases[] = {
        {closed, "Solve\n", false},
        {shown, "Solve\n", false},
        {closed, "Show Diagram\n", true},
        {closed, "PRINTSETUP PRINTER='Print to PDF file'\nPRINT DIAG\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document.filename().string() + ": " + c.lines);
        const Run run = RunMacro(c.document, c.lines);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors.find(note) != std::string::npos, c.said) << run.errors;
        EXPECT_EQ(run.log.find(note) != std::string::npos, c.said) << run.log;
    }
}

#endif

} // namespace
} // namespace kav
