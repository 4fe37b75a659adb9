#include "recording_printer.h"
#include "tests/runtime/message_paths.h"

#include "compiler/variable_info.h"
#include "platform/testing/fakes.h"
#include "shell/print_engine.h"
#include "shell/print_job.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "settings/child_windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace kav {
namespace {

// A window that prints `lines` numbered lines, or several items of that many lines.
class LinesSource : public PrintSource {
public:
    LinesSource(std::string prefix, int lines, int items = 1) : prefix_(std::move(prefix)), lines_(lines)
    {
        flags.assign(static_cast<std::size_t>(items) + 1, false);
    }
    bool exists = true;
    bool showing = false;
    int current = 1;
    std::vector<bool> flags;  // entry i for item i
    std::vector<int> printed;
    int afterPrinting = 0;

    bool Exists() const override { return exists; }
    bool Showing() const override { return showing; }
    int ItemCount() const override { return static_cast<int>(flags.size()) - 1; }
    std::string ItemName(int item) const override { return prefix_ + std::to_string(item); }
    bool ItemFlag(int item) const override { return flags[static_cast<std::size_t>(item)]; }
    void SetItemFlag(int item, bool on) override { flags[static_cast<std::size_t>(item)] = on; }
    int CurrentItem() const override { return current; }
    void PrintItem(int item) override
    {
        printed.push_back(item);
        for (int k = 1; k <= lines_ && PrintRunGoesOn(); ++k) {
            PrintState.Canvas->TextOut(PrintMetrics.LeftMargin, PrintLineY(PrintState.CurrentLine),
                                       prefix_ + std::to_string(item) + " line " + std::to_string(k));
            AdvancePrintLines(1);
        }
    }
    void AfterPrinting() override { ++afterPrinting; }

private:
    std::string prefix_;
    int lines_;
};

class PrintEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences = FactoryPreferences();
        savedDocument_ = CurrentDocumentPath;
        CurrentDocumentPath = [] { return std::string("/home/user/cycle.kav"); };
        PrintSources.fill(nullptr);
        ResetPrintSelection();
    }
    void TearDown() override
    {
        CurrentDocumentPath = savedDocument_;
        PrintSources.fill(nullptr);
        Preferences = FactoryPreferences();
        MacroRecording = false;
        AppendMacroLine = nullptr;
    }
    bool Start()
    {
        PrintMetrics.Printing = true;
        return StartPrinting("cycle.kav", 1);
    }

    platform::testing::FakeServices fakes;
    testing::ScopedRecordingDevices devices;

private:
    std::string (*savedDocument_)() = nullptr;
};

TEST_F(PrintEngineTest, EveryPageStartsWithTheTwoLineHeader)
{
    ASSERT_TRUE(Start());
    // 3150 printable pixels over 11 inches of paper.
    EXPECT_EQ(PrintMetrics.PixelsPerInch, 286);
    EXPECT_EQ(PrintMetrics.LeftMargin, 143);
    EXPECT_EQ(PrintMetrics.RightMargin, 143);
    const int lineHeight = PrintMetrics.LineHeight;
    ASSERT_GT(lineHeight, 0);
    EXPECT_EQ(PrintState.LinesPerPage, 3150 / lineHeight);
    EXPECT_EQ(PrintState.CurrentLine, 4);
    AdvancePrintLines(1);
    EXPECT_EQ(PrintState.CurrentLine, 5);  // where the first page's caller starts
    EndPrinting();

    ASSERT_EQ(devices.printer.pages.size(), 1u);
    const auto& texts = devices.printer.pages[0].texts;
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "File:/home/user/cycle.kav");
    EXPECT_EQ(texts[0].x, 143);
    EXPECT_EQ(texts[0].y, 2 * lineHeight);
    EXPECT_EQ(texts[1].text, "1/2/2024 10:20:30  Page 1");
    const int charWidth = PrintMetrics.PrintFonts[0].height / 2;
    EXPECT_EQ(texts[1].x + static_cast<int>(texts[1].text.size()) * charWidth, 2400 - 143);
    EXPECT_EQ(texts[1].y, 2 * lineHeight);
    EXPECT_EQ(texts[2].text, "KAV Ver. 6.111");
    EXPECT_EQ(texts[2].y, 3 * lineHeight);
    const int width = static_cast<int>(texts[2].text.size()) * charWidth;
    EXPECT_EQ(texts[2].x, 143 + (2400 - 143 - 143 - width) / 2);
    EXPECT_EQ(devices.printer.title, "cycle.kav");
}

// A document deep in folders: its path gives way in the middle, keeping its
// start and its name, so that it ends before the date and page number.
TEST_F(PrintEngineTest, ADeepPathInTheHeaderEndsBeforeTheDate)
{
    std::string deep = "/home/user";
    for (int k = 0; k < 12; ++k)
        deep += "/project-folder-" + std::to_string(k);
    static std::string document;
    document = deep + "/cycle.kav";
    CurrentDocumentPath = [] { return document; };
    ASSERT_TRUE(Start());
    EndPrinting();
    ASSERT_EQ(devices.printer.pages.size(), 1u);
    const auto& texts = devices.printer.pages[0].texts;
    ASSERT_EQ(texts.size(), 3u);
    const std::string& file = texts[0].text;
    const int charWidth = PrintMetrics.PrintFonts[0].height / 2;
    EXPECT_LT(texts[0].x + static_cast<int>(file.size()) * charWidth, texts[1].x) << file;
    EXPECT_EQ(file.rfind("File:/home/user/project-folder-0", 0), 0u) << file;
    EXPECT_TRUE(file.ends_with("/cycle.kav")) << file;
    EXPECT_NE(file.find("..."), std::string::npos) << file;
    // Short of the date only by a few characters: the room is used.
    EXPECT_GT(texts[0].x + static_cast<int>(file.size() + 6) * charWidth, texts[1].x) << file;
}

TEST_F(PrintEngineTest, AFullPageStartsTheNextOneByItself)
{
    ASSERT_TRUE(Start());
    PrintState.LinesPerPage = 60;
    PrintState.CurrentLine = 56;
    AdvancePrintLines(1);
    EXPECT_EQ(PrintState.CurrentLine, 57);
    EXPECT_EQ(PrintState.PageCount, 1);
    // Line 58 passes the last usable line: the header of page 2 takes lines 2
    // and 3, the page start leaves the counter at 5 and the pending advance gives 6.
    AdvancePrintLines(1);
    EXPECT_EQ(PrintState.PageCount, 2);
    EXPECT_EQ(PrintState.CurrentLine, 6);
    EndPrinting();
    ASSERT_EQ(devices.printer.pages.size(), 2u);
    EXPECT_TRUE(devices.printer.pages[1].Has("1/2/2024 10:20:30  Page 2"));
    EXPECT_EQ(devices.printer.pages[1].texts[0].y, 2 * PrintMetrics.LineHeight);
}

TEST_F(PrintEngineTest, PageMetricsEdgeCases)
{
    struct Case {
        const char* what;
        int pageHeight;
        double paperMm;
        int spacing;
        bool alt;
        int linesPerPage;  // -1: PageHeight div LineHeight
        int lineAfterStart;
    };
    const Case cases[] = {
        {"a page of a few lines still holds five", 100, 8.0, 0, false, 5, 4},
        {"double spacing", 3150, 279.4, 2, false, -1, 4},
        {"Alt held leaves three empty header lines", 3150, 279.4, 0, true, -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        devices.printer.pageHeight = c.pageHeight;
        devices.printer.heightMm = c.paperMm;
        devices.printer.widthMm = std::min(c.paperMm, 215.9);
        Preferences.SetI16(PreferencesRec::kPrintLineSpacing, static_cast<std::int16_t>(c.spacing));
        fakes.keyboard.alt = c.alt;
        ASSERT_TRUE(Start());
        const int h = PrintMetrics.PrintFonts[0].height;
        if (c.spacing == 2) {
            EXPECT_EQ(PrintMetrics.LineHeight, 2 * h);
        }
        const int expectedLines = c.linesPerPage > 0 ? c.linesPerPage : c.pageHeight / PrintMetrics.LineHeight;
        EXPECT_EQ(PrintState.LinesPerPage, expectedLines);
        EXPECT_EQ(PrintState.CurrentLine, c.lineAfterStart);
        if (expectedLines == 5) {
            // Too short for its header and a line: each line starts a page.
            for (int k = 0; k < 3; ++k)
                AdvancePrintLines(1);
            EXPECT_EQ(PrintState.PageCount, 4);
            EndPrinting();
            EXPECT_EQ(devices.printer.pages.size(), 4u);
            continue;
        }
        EndPrinting();
        ASSERT_EQ(devices.printer.pages.size(), 1u);
        EXPECT_EQ(devices.printer.pages[0].texts.empty(), c.alt);
        fakes.keyboard.alt = false;
    }
}

TEST_F(PrintEngineTest, APrinterThatCannotStartEndsTheJobWithAMessage)
{
    devices.printer.refuse = true;
    EXPECT_FALSE(Start());
    EXPECT_FALSE(PrintState.JobActive);
    EXPECT_FALSE(PrintMetrics.Printing);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "Printer initialization failed");

    // A fault while the job opens is reported by the print job with message 412.
    devices.printer.refuse = false;
    devices.printer.faultOnBegin = true;
    LinesSource equations("Equ", 3);
    equations.showing = true;
    RegisterPrintSource(wkEquations, &equations);
    std::string macro;
    EXPECT_FALSE(RunPrintJob({{{wkEquations, 1}}, false, 1, false, {}}, "", macro));
    EXPECT_EQ(devices.printer.aborted, 1);
    EXPECT_EQ(fakes.messages.boxes.back().text, "Printer exception encountered.  Please check the printer and try again.");
    EXPECT_FALSE(PrintMetrics.Printing);
    EXPECT_TRUE(equations.printed.empty());
}

TEST_F(PrintEngineTest, TheJobPrintsTheChosenWindowsInTheDialogsOrderAndRecordsTheMacroLine)
{
    LinesSource equations("Equ", 3), solution("Sol", 2), plots("Plot", 1, 2), parametric("Table", 2, 3);
    RegisterPrintSource(wkEquations, &equations);
    RegisterPrintSource(wkSolution, &solution);
    RegisterPrintSource(wkPlot, &plots);
    RegisterPrintSource(wkParametricTable, &parametric);
    plots.flags = {false, false, true};
    parametric.flags = {false, true, false, true};
    std::vector<std::string> recorded;
    MacroRecording = true;
    static std::vector<std::string>* sink = nullptr;
    sink = &recorded;
    AppendMacroLine = [](const std::string& line) { sink->push_back(line); };

    struct Case {
        std::vector<std::pair<int, int>> boxes;
        std::string macro;
    };
    const Case cases[] = {
        {{{wkEquations, 1}}, "PRINT  Equ"},
        {{{wkPlot, 2}}, "PRINT  PLOT2"},
        {{{wkEquations, 1}, {wkSolution, 1}, {wkParametricTable, 2}, {wkPlot, 2}}, "PRINT  Equ Sol PAR1 PAR3 PLOT2"},
        {{{wkEquations, 0}, {wkSolution, 1}}, "PRINT  Sol"},
    };
    for (const Case& c : cases) {
        std::string macro;
        ASSERT_TRUE(RunPrintJob({c.boxes, false, 1, false, {}}, "cycle.kav", macro));
        EXPECT_EQ(macro, c.macro);
        EXPECT_EQ(recorded.back(), c.macro);
    }
    EXPECT_EQ(plots.printed, (std::vector<int>{2, 2}));
    EXPECT_EQ(plots.afterPrinting, 2);
    // The boxes remember their choice.
    EXPECT_EQ(PrintMetrics.PrintSelection[wkEquations - 1], 0);
    EXPECT_EQ(PrintMetrics.PrintSelection[wkSolution - 1], 1);
    EXPECT_EQ(PrintMetrics.PrintSelection[wkPlot - 1], 1);
}

TEST_F(PrintEngineTest, PageBreaksRoomForTablesAndAbort)
{
    LinesSource equations("Equ", 3), solution("Sol", 2), parametric("Table", 2, 1);
    parametric.flags = {false, true};
    RegisterPrintSource(wkEquations, &equations);
    RegisterPrintSource(wkSolution, &solution);
    RegisterPrintSource(wkParametricTable, &parametric);
    std::string macro;

    // Page breaks: the Solution starts on a page of its own.
    ASSERT_TRUE(RunPrintJob({{{wkEquations, 1}, {wkSolution, 1}}, true, 2, false, {}}, "", macro));
    EXPECT_EQ(devices.printer.copies, 2);
    ASSERT_EQ(devices.printer.pages.size(), 2u);
    EXPECT_TRUE(devices.printer.pages[0].Has("Equ1 line 3"));
    EXPECT_TRUE(devices.printer.pages[1].Has("Sol1 line 1"));
    EXPECT_EQ(devices.printer.title, "(Untitled)");

    // A table with fewer than seven lines left on the page starts on the next.
    LinesSource filler("Fill", 0);
    RegisterPrintSource(wkEquations, &filler);
    ASSERT_TRUE(Start());
    const int linesPerPage = PrintState.LinesPerPage;
    EndPrinting();
    LinesSource nearlyFull("Equ", linesPerPage - 11);
    RegisterPrintSource(wkEquations, &nearlyFull);
    ASSERT_TRUE(RunPrintJob({{{wkEquations, 1}, {wkParametricTable, 1}}, false, 1, false, {}}, "", macro));
    ASSERT_EQ(devices.printer.pages.size(), 2u);
    EXPECT_FALSE(devices.printer.pages[0].Has("Table1 line 1"));
    EXPECT_TRUE(devices.printer.pages[1].Has("Table1 line 1"));

    // Abort stops the job after the thing being printed.
    int polls = 0;
    RegisterPrintSource(wkEquations, &equations);
    equations.printed.clear();
    solution.printed.clear();
    ASSERT_TRUE(RunPrintJob({{{wkEquations, 1}, {wkSolution, 1}}, false, 1, false, [&polls] { return ++polls > 1; }},
                            "", macro));
    EXPECT_EQ(equations.printed.size(), 1u);
    EXPECT_TRUE(solution.printed.empty());
    EXPECT_EQ(macro, "PRINT  Equ");
}

TEST_F(PrintEngineTest, BackInThePreviewRunsTheJobAgainSilentlyToThePageBefore)
{
    ASSERT_TRUE(Start());
    // The lines the first page holds: from line 4 under the header to the
    // last usable line, LinesPerPage - 3.
    const int perPage = PrintState.LinesPerPage - 6;
    EndPrinting();
    const int printerJobs = devices.printer.jobs;
    LinesSource equations("Equ", 3 * perPage + 2);  // four pages
    RegisterPrintSource(wkEquations, &equations);
    devices.preview.answers = {kPreviewNext, kPreviewNext, kPreviewBack, kPreviewDone};
    devices.preview.zoomed = true;
    std::string macro;
    ASSERT_TRUE(RunPrintJob({{{wkEquations, 1}}, false, 5, true, {}}, "", macro));

    const auto& shown = devices.preview.shown;
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(shown[0].Has("1/2/2024 10:20:30  Page 1"));
    EXPECT_TRUE(shown[1].Has("1/2/2024 10:20:30  Page 2"));
    EXPECT_TRUE(shown[2].Has("1/2/2024 10:20:30  Page 3"));
    // Back on page 3: page 1 is drawn and discarded, page 2 shown again.
    EXPECT_TRUE(shown[3].Has("1/2/2024 10:20:30  Page 2"));
    EXPECT_TRUE(shown[3].Has("Equ1 line " + std::to_string(perPage + 1))) << shown[3].Joined();
    EXPECT_EQ(devices.preview.created, 2);
    EXPECT_TRUE(PrintState.ZoomOnStart == false);  // used by the second preview
    EXPECT_EQ(devices.printer.jobs, printerJobs);  // nothing went to the printer
    EXPECT_FALSE(PrintState.PrintPreview);
    EXPECT_FALSE(PrintMetrics.Printing);
}

TEST_F(PrintEngineTest, TheLastPageOfAPreviewOffersDone)
{
    LinesSource equations("Equ", 2);
    RegisterPrintSource(wkEquations, &equations);
    std::string macro;
    ASSERT_TRUE(RunPrintJob({{{wkEquations, 1}}, false, 1, true, {}}, "", macro));
    EXPECT_TRUE(devices.preview.lastPageMarked);
    ASSERT_EQ(devices.preview.shown.size(), 1u);
    EXPECT_TRUE(devices.preview.shown[0].Has("Equ1 line 2"));
}

TEST_F(PrintEngineTest, TheBoxesOfTheDialogWhenItOpens)
{
    LinesSource equations("Equ", 1), solution("Sol", 1), parametric("Table", 1, 3), plots("Plot", 1, 2),
        diagram("Diagram", 1, 3), integral("Int", 1);
    RegisterPrintSource(wkEquations, &equations);
    RegisterPrintSource(wkSolution, &solution);
    RegisterPrintSource(wkParametricTable, &parametric);
    RegisterPrintSource(wkPlot, &plots);
    RegisterPrintSource(wkDiagram, &diagram);
    RegisterPrintSource(wkIntegralTable, &integral);
    bool results = false;
    PrintResultsAvailable = [&results] { return results; };

    // A window showing is chosen; one hidden is offered unchecked.
    equations.showing = true;
    EXPECT_EQ(RefreshPrintBox(wkEquations).state, 1);
    EXPECT_TRUE(RefreshPrintBox(wkEquations).enabled);
    // The Solution is offered only with results or while it shows.
    EXPECT_FALSE(RefreshPrintBox(wkSolution).enabled);
    results = true;
    EXPECT_TRUE(RefreshPrintBox(wkSolution).enabled);
    EXPECT_EQ(RefreshPrintBox(wkSolution).state, 0);
    // A remembered choice wins.
    PrintMetrics.PrintSelection[wkEquations - 1] = 0;
    EXPECT_EQ(RefreshPrintBox(wkEquations).state, 0);
    PrintMetrics.PrintSelection[wkSolution - 1] = 1;
    EXPECT_EQ(RefreshPrintBox(wkSolution).state, 1);
    // A missing window: disabled and unchecked.
    equations.exists = false;
    EXPECT_FALSE(RefreshPrintBox(wkEquations).enabled);
    EXPECT_EQ(RefreshPrintBox(wkEquations).state, 0);

    // Tables: the current tab of a showing window is flagged when nothing was chosen.
    parametric.showing = true;
    parametric.current = 2;
    EXPECT_EQ(RefreshPrintBox(wkParametricTable).state, 2);  // one of three: grey
    EXPECT_TRUE(parametric.flags[2]);
    parametric.flags = {false, true, true, true};
    EXPECT_EQ(RefreshPrintBox(wkParametricTable).state, 1);
    parametric.flags = {false, false, false, false};
    PrintMetrics.PrintSelection[wkParametricTable - 1] = 0;
    EXPECT_EQ(RefreshPrintBox(wkParametricTable).state, 0);

    // The diagram: checked with every child window, grey with some, unchecked without the main one.
    diagram.showing = true;
    EXPECT_EQ(RefreshPrintBox(wkDiagram).state, 2);
    diagram.flags = {false, true, true, true};
    EXPECT_EQ(RefreshPrintBox(wkDiagram).state, 1);
    diagram.flags = {false, false, true, true};
    PrintMetrics.PrintSelection[wkDiagram - 1] = 0;
    EXPECT_EQ(RefreshPrintBox(wkDiagram).state, 0);
    diagram.exists = false;  // an empty diagram
    EXPECT_FALSE(RefreshPrintBox(wkDiagram).enabled);

    // One plot flag toggles by a click.
    LinesSource onePlot("Plot", 1, 1);
    RegisterPrintSource(wkPlot, &onePlot);
    EXPECT_EQ(TogglePrintItem(wkPlot), 1);
    EXPECT_EQ(TogglePrintItem(wkPlot), 0);

    // The Integral table follows its remembered choice only.
    integral.showing = true;
    EXPECT_EQ(RefreshPrintBox(wkIntegralTable).state, 0);
    PrintMetrics.PrintSelection[wkIntegralTable - 1] = 1;
    EXPECT_EQ(RefreshPrintBox(wkIntegralTable).state, 1);
    PrintResultsAvailable = nullptr;
}

// A print file (the PDF printer's) is drawn into a private folder of its
// own and only then saved at its name, as every file is: another user's
// link planted at the name in a shared folder is refused before the job
// starts, and one planted while the job runs is refused at its end; the
// private file it leads to keeps its content, the private folder goes.
TEST_F(PrintEngineTest, APrintFileIsSavedAtItsNameAsEveryFileIsOrRefused)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "kav-print-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    ::chmod(root.c_str(), 0755);
    const fs::path home = root / "home";
    fs::create_directory(home);
    ::chmod(home.c_str(), 0700);
    const std::string secret = (home / "private.txt").string();
    std::ofstream(secret) << "private";
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // Written: at the name, from the private file; nothing left behind.
    const std::string pdf = (shared / "calc.pdf").string();
    {
        PrivatePrintFile file;
        const std::string drawn = file.Begin(pdf);
        ASSERT_FALSE(drawn.empty()) << (fakes.messages.boxes.empty() ? "" : fakes.messages.boxes[0].text);
        struct stat st {};
        ASSERT_EQ(::stat(fs::path(drawn).parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_NE(fs::path(drawn).parent_path(), shared);
        std::ofstream(drawn, std::ios::binary) << "%PDF-1.4 pages";
        EXPECT_TRUE(file.Finish());
        EXPECT_EQ(read(pdf), "%PDF-1.4 pages");
        EXPECT_FALSE(fs::exists(fs::path(drawn).parent_path()));
        EXPECT_TRUE(fakes.messages.boxes.empty());
    }

    if (::geteuid() != 0) {
        fs::remove_all(root);
        GTEST_SKIP() << "a link of another user can be made only as root here";
    }
    constexpr uid_t kOther = 4243;
    const std::string refused = kav::testing::LinkRefusal(pdf, pdf, true);
    // Planted before the job: refused at once.
    fs::remove(pdf);
    fs::create_symlink(secret, pdf);
    ASSERT_EQ(::lchown(pdf.c_str(), kOther, kOther), 0);
    EXPECT_EQ(PrivatePrintFile::Refusal(pdf), refused);
    {
        PrivatePrintFile file;
        EXPECT_EQ(file.Begin(pdf), "");
        EXPECT_FALSE(file.Active());
    }
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, refused);
    // Planted while the job runs: refused at its end.
    fs::remove(pdf);
    fakes.messages.boxes.clear();
    {
        PrivatePrintFile file;
        const std::string drawn = file.Begin(pdf);
        ASSERT_FALSE(drawn.empty());
        std::ofstream(drawn, std::ios::binary) << "%PDF-1.4 pages";
        fs::create_symlink(secret, pdf);
        ASSERT_EQ(::lchown(pdf.c_str(), kOther, kOther), 0);
        EXPECT_FALSE(file.Finish());
        EXPECT_FALSE(fs::exists(fs::path(drawn).parent_path()));
    }
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, refused);
    EXPECT_EQ(read(secret), "private");
    EXPECT_TRUE(fs::is_symlink(pdf));
    fs::remove_all(root);
}

} // namespace
} // namespace kav
