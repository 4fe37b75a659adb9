// External routines of the user libraries: registration from the folders and
// from $INCLUDE, the refusals (another interface version, no entry point, a
// folder outside the user library), calls of functions and of both
// procedure styles with their caches and messages, and the example calls
// the Function Information dialog shows.
#include "evaluator/external_routines.h"
#include "evaluator/janaf.h"
#include "evaluator/kavrefp6.h"
#include "evaluator/library_check.h"
#include "properties/substance_table.h"
#include "runtime/byte_record.h"
#include "runtime/number_text.h"
#include "runtime/paths.h"
#include "runtime/string_values.h"
#include "shell/engine_parts.h"
#include "tests/compiler/driver_fixture.h"
#include "variables/units.h"
#include "windows/formatted_view.h"

#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace kav {
namespace {

namespace fs = std::filesystem;

const fs::path kBuilt = KAV_EXTERNAL_TEST_LIBRARIES;
const fs::path kExamples = KAV_EXAMPLE_USERLIB;

std::string userFolder;

class ExternalRoutines : public testing::DriverTest {
protected:
    fs::path folder;

    static void SetUpTestSuite() { InstallEngineParts(); }
    static void TearDownTestSuite() { FreeUnitTable(); }

    void SetUp() override
    {
        testing::DriverTest::SetUp();
        UnloadExternalLibraries();
        folder = fs::temp_directory_path() /
                 ("kav_external_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "userlib");
        userFolder = (folder / "userlib").string();
        UserLibraryFolder = [] { return userFolder; };
    }
    void TearDown() override
    {
        UnloadExternalLibraries();
        UserLibraryFolder = nullptr;
        fs::remove_all(folder);
        testing::DriverTest::TearDown();
    }

    fs::path Library() const { return folder / "userlib"; }
    void Put(const fs::path& from, const std::string& name, const fs::path& into = {})
    {
        const fs::path target = (into.empty() ? Library() : into) / name;
        fs::create_directories(target.parent_path());
        fs::copy_file(from, target, fs::copy_options::overwrite_existing);
    }
    void PutExamples()
    {
        Put(kExamples / "Heron.dlf", "Heron.dlf");
        Put(kExamples / "PolarCoords.dlp", "PolarCoords.dlp");
    }

    static std::vector<std::string> Names(bool procedures) { return ExternalRoutineNameList(procedures); }

    // A counter of the loaded Listed.so.
    int Counter(const char* name)
    {
        void* h = dlopen((Library() / "Listed.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h)
            return -1;
        const int value = *static_cast<int*>(dlsym(h, name));
        dlclose(h);
        return value;
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& b : fakes.messages.boxes)
            texts.push_back(b.text);
        return texts;
    }
};

TEST_F(ExternalRoutines, FolderScanRegistersFilesListsAndSubfoldersButNotDottedOnes)
{
    PutExamples();
    Put(kBuilt / "Listed.so", "Listed.so");
    Put(kBuilt / "PlusOne.so", "PlusOne.dlf", Library() / "more");
    Put(kBuilt / "PlusOne.so", "PlusOne.dlf", Library() / "old.versions");  // never visited
    ReadExternalLibraries();

    EXPECT_TRUE(fakes.messages.boxes.empty()) << fakes.messages.boxes.front().text;
    // Listed.so first (its names as listed, a long one cut to 30 characters,
    // a second TWICE skipped), then the .dlf files of the folder and of "more".
    EXPECT_EQ(Names(false),
              (std::vector<std::string>{"Twice", "SumAll", "ANameLongerThanThirtyCharacter", "HERON", "PLUSONE"}));
    EXPECT_EQ(Names(true), (std::vector<std::string>{"MinMax", "Counted", "Fails3", "FailsMsg", "POLARCOORDS", "JANAF",
                                                      "KAVREFP6"}));
    ASSERT_EQ(ExternalFunctionList.size(), 5u);
    EXPECT_EQ(ExternalFunctionList[0]->firstInLibrary, 1);
    EXPECT_EQ(ExternalFunctionList[1]->firstInLibrary, 0);
    EXPECT_EQ(ExternalFunctionList[0]->module, ExternalProcedureList[0]->module);
    EXPECT_EQ(ExternalProcedureList[0]->firstInLibrary, 0);
    EXPECT_EQ(ExternalFunctionList[3]->firstInLibrary, 1);
    // Sequence numbers count registrations; help files sit beside the library.
    EXPECT_EQ(ExternalFunctionList[4]->serial, 5);
    EXPECT_EQ(ExternalFunctionList[3]->helpFile, (Library() / "HERON.HTM").string());
    EXPECT_EQ(ExternalFunctionList[4]->folder, (Library() / "more").string());
    // The shipped JANAF data, KAVREFP6 without a library of its own.
    EXPECT_EQ(ExternalProcedureList[5]->folder, DataFolder());
    EXPECT_EQ(ExternalProcedureList[6]->fdlStyle, 1);
    EXPECT_EQ(ExternalProcedureList[6]->module, nullptr);
}

TEST_F(ExternalRoutines, FilesAreJudgedFromTheirSymbolsBeforeAnythingRuns)
{
    std::ofstream(folder / "text.so") << "not a library";
    {
        // A shared object cut short inside its section headers.
        std::ifstream in(kBuilt / "Listed.so", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(folder / "cut.so", std::ios::binary) << bytes.substr(0, bytes.size() - 200);
    }
    struct Case {
        fs::path file;
        LibraryFileKind kind;
    };
    const Case cases[] = {
        {kBuilt / "Listed.so", LibraryFileKind::HasSymbol},
        {kBuilt / "OldVersion.so", LibraryFileKind::HasSymbol},
        {kBuilt / "NoVersion.so", LibraryFileKind::NoSymbol},
        {folder / "text.so", LibraryFileKind::NotSharedObject},
        {folder / "missing.so", LibraryFileKind::NotSharedObject},
        {folder / "cut.so", LibraryFileKind::NotSharedObject},
        {folder, LibraryFileKind::NotSharedObject},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExamineLibraryFile(c.file.string(), "kav_interface_version"), c.kind) << c.file;
    // An undefined reference is not an export.
    EXPECT_EQ(ExamineLibraryFile((kBuilt / "Listed.so").string(), "strcpy"), LibraryFileKind::NoSymbol);

    // A shared object that is no library of external routines (one the
    // routines may need) is passed over in silence, and never loaded.
    Put(kBuilt / "NoVersion.so", "helper.so");
    ReadExternalLibraries();
    EXPECT_TRUE(fakes.messages.boxes.empty());
    EXPECT_EQ(dlopen((Library() / "helper.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(ExternalRoutines, CtrlHeldLoadsNoUserLibraryButTheBuiltInProcedures)
{
    PutExamples();
    fakes.keyboard.ctrl = true;
    ReadExternalLibraries();
    EXPECT_TRUE(Names(false).empty());
    EXPECT_EQ(Names(true), (std::vector<std::string>{"JANAF", "KAVREFP6"}));
}

TEST_F(ExternalRoutines, LibrariesThatCannotServeAreRefusedWithTheirMessage)
{
    struct Case {
        fs::path built;
        std::string name;
        int message;
        std::string text;
    };
    std::ofstream(folder / "Broken.so") << "not a shared object";
    const Case cases[] = {
        {kBuilt / "OldVersion.so", "OldVersion.dlf", 457,
         "OldVersion.dlf was not loaded: it declares version 2 of the KAV external routine interface; this KAV "
         "expects version 1."},
        {kBuilt / "NoVersion.so", "NoVersion.dlp", 457,
         "NoVersion.dlp was not loaded: it declares version (none) of the KAV external routine interface; this KAV "
         "expects version 1."},
        {kBuilt / "NoEntry.so", "NoEntry.dlf", 407, "Did not find function NOENTRY"},
        {kBuilt / "PlusOne.so", "Other.fdl", 408, "Did not find procedure OTHER"},
        {folder / "Broken.so", "Broken.dlf", 368, "Unexpected error "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.messages.boxes.clear();
        Put(c.built, c.name);
        LoadExternalRoutineFileAt((Library() / c.name).string(), false);
        ASSERT_EQ(fakes.messages.boxes.size(), 1u);
        EXPECT_EQ(fakes.messages.boxes[0].text.substr(0, c.text.size()), c.text);
        EXPECT_EQ(fakes.messages.boxes[0].kind, 0);
        EXPECT_TRUE(Names(false).empty());
        EXPECT_TRUE(Names(true).empty());
        fs::remove(Library() / c.name);
    }
    // A listing library that cannot be loaded is skipped silently.
    fakes.messages.boxes.clear();
    Put(folder / "Broken.so", "Broken.so");
    LoadExternalRoutineFileAt((Library() / "Broken.so").string(), false);
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

TEST_F(ExternalRoutines, NativeCodeOutsideTheUserLibraryFoldersIsNeverLoaded)
{
    // The same libraries that load from the user library folder.
    const fs::path elsewhere = folder / "elsewhere";
    Put(kExamples / "Heron.dlf", "Heron.dlf", elsewhere);
    Put(kBuilt / "Listed.so", "Listed.so", elsewhere);
    Put(kExamples / "Heron.dlf", "Heron.dlf", Library() / "nested" / "deeper");
    for (const fs::path& p : {elsewhere / "Heron.dlf", elsewhere / "Listed.so", Library() / "nested" / "deeper" / "Heron.dlf"}) {
        SCOPED_TRACE(p.string());
        fakes.messages.boxes.clear();
        LoadExternalRoutineFileAt(p.string(), false);
        ASSERT_EQ(fakes.messages.boxes.size(), 1u);
        // The refusal names the folders it allows.
        // The folders come first so that a message cut to its 255 characters
        // still names them; the refused path the user gave stands last.
        const std::string whole = "External routines are loaded only from the user library folders and their "
                                  "subfolders: " +
                                  AllowedLibraryFolder(false) + " (USERLIB beside the program) and " + userFolder +
                                  " (the Preferences' user library folder); " + p.string() + " was not loaded.";
        // Whole where it fits; else each path gives way in its middle and
        // the message stays whole (a long TMPDIR makes the folders long).
        const std::string& said = fakes.messages.boxes[0].text;
        if (whole.size() <= 255) {
            EXPECT_EQ(said, whole);
        } else {
            EXPECT_LE(said.size(), 255u) << said;
            EXPECT_EQ(said.rfind("External routines are loaded only from the user library folders and their "
                                 "subfolders: ",
                                 0),
                      0u)
                << said;
            EXPECT_NE(said.find(" (USERLIB beside the program) and "), std::string::npos) << said;
            EXPECT_NE(said.find(" (the Preferences' user library folder); "), std::string::npos) << said;
            EXPECT_EQ(said.substr(said.size() - 16 - p.filename().string().size()),
                      p.filename().string() + " was not loaded.");
        }
        EXPECT_EQ(dlopen(p.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
    EXPECT_TRUE(Names(false).empty());
    // A folder that is not there is named as none.
    UserLibraryFolder = [] { return userFolder + "/gone"; };
    EXPECT_EQ(AllowedLibraryFolder(true), "none");
    UserLibraryFolder = [] { return userFolder; };
    // A path that climbs out of the user library folder is judged by where it ends.
    EXPECT_FALSE(IsInUserLibraryFolder((Library() / ".." / "elsewhere" / "Heron.dlf").string()));
    EXPECT_TRUE(IsInUserLibraryFolder((Library() / "nested" / ".." / "Heron.dlf").string()));

    // $INCLUDE of a library in a user library folder loads it; a .so named by
    // $INCLUDE goes to the same check instead of being read as equations.
    PutExamples();
    Solve("$INCLUDE " + (Library() / "Heron.dlf").string() + "\nA = Heron(3, 4, 5)");
    EXPECT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("A"), 6);
    fakes.messages.boxes.clear();
    Solve("$INCLUDE " + (elsewhere / "Listed.so").string() + "\nx = 1");
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_EQ(fakes.messages.boxes[0].text.rfind("External routines are loaded only from", 0), 0u);
    EXPECT_EQ(Names(false), (std::vector<std::string>{"HERON"}));
}

TEST_F(ExternalRoutines, FunctionsReturnValuesAndTheirMessagesBecomeErrors)
{
    PutExamples();
    Put(kBuilt / "Listed.so", "Listed.so");
    ReadExternalLibraries();
    Solve("y = Twice(21) + SumAll(1, 2, 3)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("y"), 48);

    Solve("z = Heron(1, 1, 5)");
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, "The sides given to Heron do not form a triangle.");
}

// The Formatted Equations window names an external call by its sequence
// number; without the engine's lookup every call showed as "????".
TEST_F(ExternalRoutines, FormattedEquationsFindTheRoutineBySequenceNumber)
{
    PutExamples();
    ReadExternalLibraries();
    ASSERT_NE(ExternalRoutineName, nullptr);
    const TExternalRoutineInfo* heron = FindExternalFunctionInfo("HERON");
    const TExternalRoutineInfo* polar = FindExternalProcedureInfo("POLARCOORDS");
    ASSERT_NE(heron, nullptr);
    ASSERT_NE(polar, nullptr);
    EXPECT_EQ(ExternalRoutineName(false, heron->serial), "HERON");
    EXPECT_EQ(ExternalRoutineName(true, polar->serial), "POLARCOORDS");
    EXPECT_EQ(ExternalRoutineName(false, -12345), "");
}

TEST_F(ExternalRoutines, ValueListProcedureRunsOncePerDistinctInputs)
{
    Put(kBuilt / "Listed.so", "Listed.so");
    ReadExternalLibraries();
    Solve("CALL MinMax(3, 1, 2 : lo, hi)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("lo"), 1);
    EXPECT_EQ(Value("hi"), 3);
    const int afterFirst = Counter("minmax_calls");
    EXPECT_EQ(afterFirst, 1);  // the second output came from the cache

    Solve("CALL MinMax(3, 1, 2 : lo, hi)");
    EXPECT_EQ(Counter("minmax_calls"), afterFirst);
    Solve("CALL MinMax(3, 1, 2.0000001 : lo, hi)");
    EXPECT_EQ(Counter("minmax_calls"), afterFirst + 1);

    // The string argument given back unchanged is no message; another text is.
    Solve("CALL MinMax('ok', 5, 4 : lo, hi)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("lo"), 4);
    Solve("CALL MinMax('fail', 5, 4 : lo, hi)");
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, "MinMax was told to fail.");
}

TEST_F(ExternalRoutines, ArrayProcedureCachesStatusesAndUnsetInputs)
{
    Put(kBuilt / "Listed.so", "Listed.so");
    ReadExternalLibraries();
    Solve("CALL Counted(1, 2, 3 : s, n, f)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("s"), 6);
    EXPECT_EQ(Value("n"), 3);
    EXPECT_EQ(Counter("counted_calls"), 1);

    const std::int32_t sequence = FindExternalProcedureInfo("COUNTED")->serial;
    const real blank = StoreStringValue(" ");
    real r = 0;
    // A value that is not set reaches the routine as 1E+99.
    ASSERT_TRUE(CallExternalProcedure(sequence, {blank, NotSetValue, 2}, 3, 3, r));
    EXPECT_EQ(r, static_cast<real>(1E+99));  // as the double the routine got
    // A call with fewer inputs is not answered from the last call's results.
    ASSERT_TRUE(CallExternalProcedure(sequence, {blank, NotSetValue}, 3, 2, r));
    EXPECT_EQ(r, 1);

    struct Case {
        const char* call;
        int error;
        const char* text;
    };
    const Case cases[] = {
        {"CALL Fails3(1 : a)", 324, "Error 3 in external routine Fails3."},
        {"CALL FailsMsg(1 : a)", 100, "Input out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        fakes.messages.boxes.clear();
        Solve(c.call);
        EXPECT_EQ(ErrorNumber, c.error);
        ASSERT_FALSE(fakes.messages.boxes.empty());
        EXPECT_EQ(fakes.messages.boxes.back().text, c.text);
    }
    // After a failure the routine runs again for the same inputs.
    const TExternalProcedureRec* fails = nullptr;
    for (const auto& p : ExternalProcedureList)
        if (p->name == "FailsMsg")
            fails = p.get();
    ASSERT_NE(fails, nullptr);
    EXPECT_TRUE(std::isinf(fails->cachedInputs[0]));
}

TEST_F(ExternalRoutines, ExamplesOfEveryKindForTheFunctionInformationDialog)
{
    PutExamples();
    Put(kBuilt / "Listed.so", "Listed.so");
    ReadExternalLibraries();
    Solve("CALL Counted(1, 2 : s)");
    const std::vector<std::string> functions = Names(false), procedures = Names(true);
    auto example = [&](bool procedure, const std::string& name) {
        const auto& list = procedure ? procedures : functions;
        const auto at = std::find(list.begin(), list.end(), name);
        return ExternalRoutineExampleText(procedure, static_cast<std::int32_t>(at - list.begin()) + 1);
    };
    EXPECT_EQ(example(false, "HERON"), "Heron(a,b,c)");
    EXPECT_EQ(example(false, "Twice"), "Twice(x)");
    EXPECT_EQ(example(false, "SumAll"), "");  // "no example available"
    EXPECT_EQ(example(true, "POLARCOORDS"), "CALL PolarCoords(x,y:r,theta)");
    EXPECT_EQ(example(true, "Counted"), "CALL Counted(2 inputs:1 outputs)");
    EXPECT_EQ(example(true, "JANAF"), "CALL JANAF('Substance',T:CP,H,S)");
    EXPECT_EQ(example(true, "KAVREFP6"),
              "Call KAVREFP6('fluid1+fluid2+...' or 'mixture',Code,V1,V2 : T,P,rho,v,h,s,Q,Cv,Cp,w)  {Press Info to "
              "see other calling options.}");
    EXPECT_EQ(ExternalRoutineExampleText(true, 99), "");
    EXPECT_EQ(ExternalRoutineHelpFileText(false, 1), (Library() / "Twice.HTM").string());
}

// ---- Library files

TEST_F(ExternalRoutines, LibraryFilesAddTheirRoutinesMarkedAndSorted)
{
    std::ofstream(Library() / "shapes.lib") << "FUNCTION Ztriangle(b, h)\r\n  Ztriangle := b*h/2\r\nEND\r\n"
                                               "FUNCTION Hyp(a, b)\r\n  Hyp := sqrt(a^2 + b^2)\r\nEND\r\n";
    std::ofstream(Library() / "shapes.htm") << "<p>help</p>";
    ReadExternalLibraries();
    ASSERT_EQ(FunctionCount, 2);
    // Sorted by name, marked as library routines with the library's help file.
    EXPECT_EQ(FunctionTable[1]->name, "Hyp");
    EXPECT_EQ(FunctionTable[2]->name, "Ztriangle");
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(FunctionTable[k]->fromLibrary, 1);
        EXPECT_EQ(FunctionTable[k]->libraryFile, (Library() / "shapes.lib").string());
        EXPECT_EQ(FunctionTable[k]->helpFile, (Library() / "shapes.htm").string());
    }
    EXPECT_TRUE(fakes.editor.Text().empty());

    fakes.editor.SetText("c = 1");
    Solve("c = Hyp(3, 4) + Ztriangle(2, 3)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("c"), 8);

    // From the menu a second load asks first; Cancel leaves it as it is.
    fakes.messages.boxes.clear();
    fakes.messages.answers.push_back(platform::MsgButton::Cancel);
    LoadExternalRoutineFileAt((Library() / "shapes.lib").string(), false);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "Library file shapes.lib has been previously loaded.  Reload?");
    EXPECT_EQ(fakes.messages.boxes[0].kind, 2);
    // $INCLUDE of a loaded library skips it without a question.
    fakes.messages.boxes.clear();
    Solve("$INCLUDE " + (Library() / "shapes.lib").string() + "\nd = Hyp(6, 8)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_NEAR(Value("d"), 10, 1e-12);
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

// ---- JANAF

TEST_F(ExternalRoutines, JanafPolynomialsOfTheShippedData)
{
    long double cp = 0, h = 0, s = 0;
    // CO2 at 1000 K: the upper-range polynomial of GRI-Mech 3.0 with R = 8.314.
    ASSERT_EQ(JanafLookup(DataFolder(), "co2", 1000, cp, h, s), "");
    EXPECT_NEAR(cp, 54.3178419132L, 1e-9L);
    EXPECT_NEAR(h, -360090.655877L, 1e-5L);
    EXPECT_NEAR(s, 269.271234764L, 1e-8L);
    // C3H8's two ranges differ most at 1000 K: 1000 K takes the upper one,
    // 999.999 K the lower one.
    ASSERT_EQ(JanafLookup(DataFolder(), "C3H8", 1000, cp, h, s), "");
    EXPECT_NEAR(cp, 174.606015L, 2e-6L);
    ASSERT_EQ(JanafLookup(DataFolder(), "C3H8", 999.999L, cp, h, s), "");
    EXPECT_NEAR(cp, 174.606646L, 2e-6L);

    struct Case {
        const char* name;
        long double T;
        std::string message;
    };
    const Case cases[] = {
        {"CO2", 200, ""},
        {"CO2", 3500, ""},
        {"CO2", 3500.001L, "The data for CO2 are valid for temperatures between  200 and 3500 K"},
        {"N2", 299, "The data for N2 are valid for temperatures between  300 and 5000 K"},
        {"Unobtainium", 1000, "UNOBTAINIUM was not found in the database."},
        {"CO", 1000, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JanafLookup(DataFolder(), c.name, c.T, cp, h, s), c.message) << c.name;
    EXPECT_EQ(JanafLookup((folder / "none").string(), "CO2", 1000, cp, h, s), "JANAF.DLP was not found or unreadable. ");
    // An offset that the file cannot hold.
    std::ofstream(folder / "JANAF.DLP", std::ios::binary) << std::string("\x10\x00\x00\x7f", 4);
    EXPECT_EQ(JanafLookup(folder.string(), "CO2", 1000, cp, h, s), "JANAF.DLP was not found or unreadable. ");
}

TEST_F(ExternalRoutines, JanafChecksItsCountsAndAUserCopyOfItsDataReplacesTheShippedOne)
{
    ReadExternalLibraries();
    Solve("CALL JANAF('CO2', 1000 : a, b)");
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, "Wrong number of outputs for JANAF.");
    Solve("CALL JANAF('CO2', 1000, 2 : a, b, c)");
    EXPECT_EQ(ErrorText, "Wrong number of inputs for JANAF.");
    UnloadExternalLibraries();

    // A JANAF.DLP in the user library is data, never loaded as code.
    Put(DataFolder() + "/JANAF.DLP", "janaf.dlp");
    ReadExternalLibraries();
    ASSERT_EQ(Names(true).front(), "JANAF");
    EXPECT_EQ(ExternalProcedureList.front()->folder, Library().string());
    EXPECT_EQ(ExternalProcedureList.front()->module, nullptr);
    Solve("CALL JANAF('H2O', 500 : cp, h, s)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_NEAR(Value("cp"), 35.2, 0.1);  // NIST-JANAF: 35.226 kJ/kmol-K
}

// ---- KAVREFP6 with a stand-in for the outside library

class OutsideLibrary : public ExternalRoutines {
protected:
    static inline std::string outsideFolder;

    void SetUp() override
    {
        ExternalRoutines::SetUp();
        outsideFolder = (folder / "props").string();
        OutsidePropertyLibraryFolder = [] { return outsideFolder; };
        fs::create_directories(folder / "props" / "fluids");
        fs::create_directories(folder / "props" / "mixtures");
        for (const char* f : {"R134A.FLD", "A.fld", "B.FLD", "C.FLD", "D.FLD", "E.FLD", "F.FLD", "BAD.FLD", "HMX.BNC"})
            std::ofstream(folder / "props" / "fluids" / f) << "x";
        WriteMixture("Air-like", {"A", "B"}, {0.25L, 0.75L});
    }
    void TearDown() override
    {
        OutsidePropertyLibraryFolder = nullptr;
        ExternalRoutines::TearDown();
    }

    void InstallLibrary() { Put(kBuilt / "REFP32.so", "REFP32.so", folder / "props"); }

    void WriteMixture(const std::string& name, const std::vector<std::string>& components,
                      const std::vector<long double>& fractions)
    {
        std::vector<std::uint8_t> bytes(581 + 32 * components.size(), 0);
        bytes[1] = static_cast<std::uint8_t>(name.size());
        std::memcpy(bytes.data() + 2, name.data(), name.size());
        PutI16LE(bytes.data() + 257, static_cast<std::int16_t>(components.size()));
        for (std::size_t k = 0; k < fractions.size(); ++k)
            PutReal80(bytes.data() + 309 + 10 * k, fractions[k]);
        for (std::size_t k = 0; k < components.size(); ++k) {
            bytes[581 + 32 * k] = static_cast<std::uint8_t>(components[k].size());
            std::memcpy(bytes.data() + 582 + 32 * k, components[k].data(), components[k].size());
        }
        std::ofstream(folder / "props" / "mixtures" / (name + ".mix"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    struct Result {
        std::int32_t status = 0;
        std::string message;
        std::vector<double> inputs;
        std::vector<double> outputs;
    };
    Result Run(const std::string& fluid, std::vector<double> inputs, int outputs)
    {
        char message[256] = {};
        std::strncpy(message, fluid.c_str(), 255);
        Result r;
        std::int32_t count = static_cast<std::int32_t>(inputs.size());
        std::int32_t outCount = outputs;
        inputs.resize(20, 0.0);
        std::vector<double> out(20, -999.0);
        RunKAVREFP6(message, static_cast<std::int32_t>(fluid.size()), &r.status, &count, inputs.data(), &outCount,
                    out.data(), 20);
        r.message = message;
        r.inputs = inputs;
        out.resize(static_cast<std::size_t>(outputs));
        r.outputs = out;
        return r;
    }
};

TEST_F(OutsideLibrary, WithoutTheLibraryTheCallSaysWhereItLooked)
{
    const Result r = Run("R134A", {12, 300, 100}, 10);
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.message, "Error 2 while reading " + outsideFolder + "/REFP32.so.");
    // The template needs no library.
    char message[256] = {};
    std::int32_t mode = -1, n = 0, m = 0;
    double in[20] = {}, out[20] = {};
    RunKAVREFP6(message, 0, &mode, &n, in, &m, out);
    EXPECT_EQ(std::string(message).substr(0, 14), "Call KAVREFP6(");

    // Through an equation: the library's absence is the calculation's error.
    ReadExternalLibraries();
    Solve("CALL KAVREFP6('R134A', 12, 300, 100 : T, P)");
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, "Error 2 while reading " + outsideFolder + "/REFP32.so.");
}

TEST_F(OutsideLibrary, CodesChooseRequestsInputsAndOutputs)
{
    InstallLibrary();
    // A pure fluid with code 12 reaches the library as 1.01, T, P, 1; the
    // stand-in echoes its inputs as y1..y4 and gives V2 as the quality y11.
    Result r = Run("R134A", {12, 300, 100}, 11);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.outputs, (std::vector<double>{1.01, 300, 100, 1, 1006, 1007, 100, 1008, 1009, 1010, 100}));
    // 21 is 12 with the values exchanged; 14 sends 2.01 with 1/V2.
    r = Run("R134A", {21, 300, 100}, 3);
    EXPECT_EQ(r.outputs, (std::vector<double>{1.01, 100, 300}));
    r = Run("R134A", {14, 300, 4}, 3);
    EXPECT_EQ(r.outputs, (std::vector<double>{2.01, 300, 0.25}));

    struct Case {
        std::string fluid;
        std::vector<double> inputs;
        int outputs;
        std::int32_t status;
        std::string message;
    };
    const Case cases[] = {
        {"R134A", {15, 1, 2}, 2, 99, "KAVREFP6 does not recognize a calculation code of 15."},
        {"A+B+C+D+E+F", {12, 1, 2, .1, .1, .1, .1, .1}, 2, 3,
         "KAVREFP6 expects 1 to 5 components to be specified in the first calling parameter."},
        {"A++B", {12, 1, 2, .5, .5}, 2, 5, " is not a recognized fluid name."},
        {"R134A", {12, 1}, 2, 1, "KAVREFP6 expects 3 inputs."},
        {"A+B", {12, 1, 2, 1.2}, 2, 2, "Mole fractions must be greater than 0 and sum to unity."},
        {"R134A", {12, 1, 2}, 12, 4, "KAVREFP6 expects to return11 (or fewer) outputs."},
        {"Nothing", {12, 1, 2}, 2, 5, "Nothing is not a recognized fluid name."},
        {"BAD", {12, 1, 2}, 2, 7, "The stand-in library refuses BAD."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fluid + " " + std::to_string(c.inputs[0]));
        r = Run(c.fluid, c.inputs, c.outputs);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.message, c.message);
    }
    // A given fraction of 1 leaves 0 for the last component.
    r = Run("A+B", {12, 1, 2, 1}, 4);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.inputs[4], 0);
}

TEST_F(OutsideLibrary, MixtureFilesQualityAndTheFolderOfTheSettings)
{
    InstallLibrary();
    // A mixture named in any letter case: Code, V1, V2 only; the file's
    // fractions complete the inputs. The stand-in echoes them as y4, y5.
    Result r = Run("AIR-LIKE", {12, 1, 2}, 4);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.outputs, (std::vector<double>{1.01, 1, 2, 0.25}));
    EXPECT_EQ(r.inputs[4], 0.75);

    // A quality in 0..1 becomes a mass quality from the molar masses of the
    // two phases' compositions: x M3 / (x M3 + (1 - x) M2) with M2 = 18, M3 = 14.
    r = Run("A+B", {12, 1, 0.5, 0.2}, 11);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_DOUBLE_EQ(r.outputs[10], 0.4375);
    EXPECT_EQ(r.outputs[6], 0.5);
    for (double q : {-1.0, 2.0}) {
        r = Run("A+B", {12, 1, q, 0.2}, 11);
        EXPECT_EQ(r.outputs[10], q);
    }
    // Two-phase codes read the blocks: code 1 gives B2[2], B2[3], B3[2], B3[3] and B3's composition.
    r = Run("A+B", {1, 7, 0.2}, 8);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.outputs, (std::vector<double>{1019, 1020, 1036, 1037, 0.6, 0.4, -999, -999}));

    // A folder written into the argument is ignored: the settings' folder is used.
    r = Run("D:\\REFPROP\\R134A", {12, 300, 100}, 2);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.outputs[1], 300);
    r = Run("/tmp/R134A", {12, 300, 100}, 2);
    EXPECT_EQ(r.status, 0) << r.message;

    // A mixture file claiming more components than a calculation takes.
    WriteMixture("Crowd", {"A", "B", "C", "D", "E", "F"}, {0.1L, 0.1L, 0.1L, 0.1L, 0.1L});
    r = Run("crowd", {12, 1, 2}, 2);
    EXPECT_EQ(r.status, 3);
}

TEST_F(OutsideLibrary, SolvesThroughACallStatement)
{
    InstallLibrary();
    ReadExternalLibraries();
    Solve("CALL KAVREFP6('R134A', 12, 300, 100 : T, P, rho)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("T"), static_cast<real>(1.01));  // the request number, a double
    EXPECT_EQ(Value("P"), 300);
    EXPECT_EQ(Value("rho"), 100);
}

} // namespace
} // namespace kav
