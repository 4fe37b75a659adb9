// The distributable payload: what the builder writes (the whole program file,
// every write checked, an executable file or none at all), what start-up reads
// back (header, prepared documents, "/1" to "/5"), help paths and .MDI files.
#include "documents/defaults_file.h"
#include "runtime/text_utils.h"
#include "documents/distributable.h"
#include "documents/document_io.h"
#include "documents/file_io.h"
#include "evaluator/external_routines.h"
#include "runtime/paths.h"
#include "shell/engine_parts.h"
#include "tests/compiler/driver_fixture.h"
#include "variables/units.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kav {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(const fs::path& p)
{
    std::vector<std::uint8_t> b;
    int code = 0;
    ReadWholeFile(p.string(), b, code);
    return b;
}

class Distributable : public testing::DriverTest {
protected:
    fs::path folder;

    static void SetUpTestSuite() { InstallEngineParts(); }
    static void TearDownTestSuite() { FreeUnitTable(); }

    void SetUp() override
    {
        testing::DriverTest::SetUp();
        folder = fs::temp_directory_path() / ("kav_distributable_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // A "program" whose length is no multiple of 128: its tail must survive.
        std::ofstream program(folder / "program", std::ios::binary);
        for (int i = 0; i < 1000; ++i)
            program.put(static_cast<char>(i * 7));
        for (const char* name : {"one.kav", "two.kav", "three.kav"})
            std::ofstream(folder / name, std::ios::binary) << "document " << name;
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        testing::DriverTest::TearDown();
    }
    std::string P(const std::string& name) const { return (folder / name).string(); }

    DistributableSetup ThreeProblems()
    {
        DistributableSetup s;
        s.exeName = P("out.EXE");
        s.showMessage = true;
        s.message = "Welcome.";
        s.pages[0].fileName = P("one.kav");
        s.pages[0].menuText = "  One";
        s.pages[2].fileName = P("two.kav");   // page 2 empty: this is document 2
        s.pages[2].helpFile = "C:\\PROG\\HELP\\A.HLP";
        s.pages[3].fileName = P("three.kav");
        s.pages[3].flags[pfFormattedVisible] = false;
        s.pages[3].flags[pfTableMenu] = true;
        return s;
    }
};

TEST_F(Distributable, TheWrittenProgramIsTheWholeProgramFollowedByItsPayload)
{
    int io = 0;
    ASSERT_TRUE(WriteDistributableProgram(ThreeProblems(), P("program"), io)) << io;
    const std::vector<std::uint8_t> program = Bytes(folder / "program");
    const std::vector<std::uint8_t> out = Bytes(folder / "out.EXE");
    ASSERT_GT(out.size(), program.size());
    EXPECT_TRUE(std::equal(program.begin(), program.end(), out.begin()));  // all 1000 bytes, not 896
    struct stat st {};
    ASSERT_EQ(::stat(P("out.EXE").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder))
        files += e.path().filename().string().rfind("out.EXE", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 1);

    TDistributableHeaderRec h;
    ASSERT_TRUE(ReadDistributableHeader(P("out.EXE"), h, io));
    EXPECT_EQ(h.I16(TDistributableHeaderRec::kVersion), 2);
    EXPECT_EQ(h.I32(TDistributableHeaderRec::kProgramSize), 1000);
    EXPECT_EQ(h.I32(TDistributableHeaderRec::kUnitTableOffset), 1000);
    EXPECT_EQ(h.I16(TDistributableHeaderRec::kDocumentCount), 3);
    EXPECT_EQ(h.Message(), "Welcome.");
    EXPECT_EQ(h.SplashLine(0), "This is a special purpose version of KAV");
    EXPECT_EQ(h.DocumentName(2), "two.kav");
    EXPECT_EQ(h.MenuText(1), "One");
    EXPECT_EQ(h.HelpFile(2), "..\\HELP\\A.HLP");
    EXPECT_TRUE(h.Flag(pfEquationsVisible, 3));
    EXPECT_FALSE(h.Flag(pfFormattedVisible, 3));
    EXPECT_TRUE(h.Flag(pfTableMenu, 3));
    EXPECT_EQ(h.DocumentOffset(4), 0);

    // Each prepared document comes back byte for byte; "/2" opens the
    // document of page 3, "/4" steps down to 3, "/7" and no parameter give 1.
    std::vector<std::uint8_t> doc;
    ASSERT_TRUE(ReadPreparedDocument(P("out.EXE"), h, 2, doc));
    EXPECT_EQ(std::string(doc.begin(), doc.end()), "document two.kav");
    ASSERT_TRUE(ReadPreparedDocument(P("out.EXE"), h, 3, doc));
    EXPECT_EQ(std::string(doc.begin(), doc.end()), "document three.kav");
    EXPECT_FALSE(ReadPreparedDocument(P("out.EXE"), h, 4, doc));
    struct Choice {
        std::vector<std::string> parameters;
        int n;
    };
    for (const Choice& c : {Choice{{"/3"}, 3}, Choice{{"x", "/2"}, 2}, Choice{{"/4"}, 3}, Choice{{"/7"}, 1},
                            Choice{{}, 1}, Choice{{"/5", "/2"}, 3}})
        EXPECT_EQ(ChoosePreparedDocument(c.parameters, h), c.n) << (c.parameters.empty() ? "" : c.parameters[0]);

    // The defaults block and the unit table read back as written.
    const std::vector<std::uint8_t> units = StoreUnitTable();
    EXPECT_TRUE(std::equal(units.begin(), units.end(), out.begin() + 1000));
    DistributableHeader = h;
    DistributableProgramFile = P("out.EXE");
    std::vector<std::uint8_t> defaults;
    ASSERT_TRUE(ReadDistributableDefaults(defaults));
    EXPECT_EQ(defaults, EncodeDefaultsBlock(CurrentDefaultsBlock()));

    // A program built from this one copies its payload too; the new one wins.
    DistributableSetup again;
    again.exeName = P("again.EXE");
    again.pages[0].fileName = P("three.kav");
    ASSERT_TRUE(WriteDistributableProgram(again, P("out.EXE"), io));
    ASSERT_TRUE(ReadDistributableHeader(P("again.EXE"), h, io));
    EXPECT_EQ(h.I16(TDistributableHeaderRec::kDocumentCount), 1);
    ASSERT_TRUE(ReadPreparedDocument(P("again.EXE"), h, 1, doc));
    EXPECT_EQ(std::string(doc.begin(), doc.end()), "document three.kav");
}

TEST_F(Distributable, FailuresLeaveNoProgramBehind)
{
    int io = 0;
    DistributableSetup s = ThreeProblems();
    s.pages[4].fileName = P("missing.kav");
    EXPECT_FALSE(WriteDistributableProgram(s, P("program"), io));
    EXPECT_EQ(ErrorNumber, 374);
    EXPECT_EQ(LoadMessageText(374), "File " + PathParameter(P("missing.kav")) + " was not found.");
    EXPECT_FALSE(fs::exists(P("out.EXE")));

    // A folder that cannot be written: the I/O code, and no file.
    fs::create_directories(folder / "locked");
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    s = ThreeProblems();
    s.exeName = P("locked/out.EXE");
    if (::geteuid() != 0) {  // root writes anywhere
        EXPECT_FALSE(WriteDistributableProgram(s, P("program"), io));
        EXPECT_EQ(io, 5);
        EXPECT_TRUE(fs::is_empty(folder / "locked"));
    }
    fs::permissions(folder / "locked", fs::perms::owner_all);
    // A program file that cannot be read.
    s.exeName = P("out.EXE");
    EXPECT_FALSE(WriteDistributableProgram(s, P("no-such-program"), io));
    EXPECT_EQ(io, 2);
    EXPECT_FALSE(fs::exists(P("out.EXE")));

    // Files that end in no payload, or whose header points outside them.
    TDistributableHeaderRec h;
    EXPECT_FALSE(ReadDistributableHeader(P("program"), h, io));
    EXPECT_EQ(io, 0);
    ASSERT_TRUE(WriteDistributableProgram(ThreeProblems(), P("program"), io));
    std::vector<std::uint8_t> out = Bytes(folder / "out.EXE");
    PutI32LE(out.data() + out.size() - 4 - TDistributableHeaderRec::kSize + TDistributableHeaderRec::kDefaultsOffset,
             0x7fffffff);
    ASSERT_TRUE(WriteFileAtomically(P("damaged.EXE"), out, io));
    EXPECT_FALSE(ReadDistributableHeader(P("damaged.EXE"), h, io));
}

// The program is saved as every file is: another user's link planted at
// its name in a shared folder is refused, naming the link, and the file it
// leads to stays; a program the user had there keeps the user's mode, made
// executable where readable; a new one gets what the umask gives a program.
TEST_F(Distributable, TheProgramIsSavedByTheRuleOfSaves)
{
    const mode_t mask = ::umask(022);
    FileError error;
    DistributableSetup s = ThreeProblems();
    ASSERT_TRUE(WriteDistributableProgram(s, P("program"), error)) << FileErrorText(s.exeName, error, true);
    struct stat st {};
    ASSERT_EQ(::stat(s.exeName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ::chmod(s.exeName.c_str(), 0700);
    ASSERT_TRUE(WriteDistributableProgram(s, P("program"), error));
    ASSERT_EQ(::stat(s.exeName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ::umask(mask);

    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be made only as root here";
    fs::create_directory(folder / "shared");
    ::chmod((folder / "shared").c_str(), 01777);
    std::ofstream(P("private.txt")) << "private";
    s.exeName = P("shared/tool");
    fs::create_symlink(P("private.txt"), s.exeName);
    ASSERT_EQ(::lchown(s.exeName.c_str(), 4321, 4321), 0);
    EXPECT_FALSE(WriteDistributableProgram(s, P("program"), error));
    EXPECT_EQ(error.kind, FileError::Kind::ForeignLink);
    EXPECT_EQ(error.link, s.exeName);
    int io = 0;
    EXPECT_FALSE(WriteDistributableProgram(s, P("program"), io));
    EXPECT_EQ(io, 5);
    std::ifstream in(P("private.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "private");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "shared"), fs::directory_iterator{}), 1);
}

TEST_F(Distributable, HelpPathsExeNamesAndMdiFiles)
{
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"C:\\PROG\\HELP\\A.HLP", "..\\HELP\\A.HLP"},
        {"  HELP\\A.HLP  ", "..\\HELP\\A.HLP"},
        {"..\\A.HLP", "..\\A.HLP"},
        {"/home/u/prog/help/a.htm", "..\\u\\prog\\help\\a.htm"},
        {"A.TXT", "..\\A.TXT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelativeHelpPath(c.typed), c.stored) << c.typed;
    EXPECT_EQ(HelpFileOfPreparedDocument("..\\HELP\\A.HLP", "/opt/prog"), "/opt/prog/HELP/A.HLP");

    // On Linux the program has the name typed, no extension added.
    EXPECT_EQ(ProposedExeName("/docs/cycle.v2.kav"), "/docs/cycle");
    std::string exe = "/docs/run";
    EXPECT_TRUE(CompleteExeName(exe));
    EXPECT_EQ(exe, "/docs/run");
    exe = "/docs/run.exe";
    EXPECT_TRUE(CompleteExeName(exe));
    EXPECT_EQ(exe, "/docs/run.exe");
    exe = "/docs/run.bin";
    EXPECT_FALSE(CompleteExeName(exe));

    DistributableSetup s = ThreeProblems();
    s.pages[1].flags[pfMaximize] = true;
    s.pages[1].flags[pfFitDiagrams] = true;
    std::vector<std::uint8_t> mdi = EncodeMdiFile(s);
    ASSERT_EQ(mdi.size(), 256u + 3342u);
    DistributableSetup back;
    ASSERT_TRUE(DecodeMdiFile(mdi, back));
    EXPECT_EQ(back.exeName, s.exeName);
    EXPECT_EQ(back.message, "Welcome.");
    EXPECT_EQ(back.pages[2].helpFile, "C:\\PROG\\HELP\\A.HLP");  // as typed
    EXPECT_EQ(back.pages[0].menuText, "  One");
    EXPECT_EQ(back.pages[3].flags, s.pages[3].flags);
    EXPECT_TRUE(back.pages[1].flags[pfFitDiagrams]);
    // A version 1 file has no fit-to-screen flag: the dialog's stays.
    PutI16LE(mdi.data() + 256, 1);
    DistributableSetup older;
    ASSERT_TRUE(DecodeMdiFile(mdi, older));
    EXPECT_TRUE(older.pages[1].flags[pfMaximize]);
    EXPECT_FALSE(older.pages[1].flags[pfFitDiagrams]);
    EXPECT_FALSE(DecodeMdiFile(std::vector<std::uint8_t>(100), back));
}

// The notice lists what the user must ship: the program's own JANAF.DLP (its
// data folder) is not among them, one from a user library folder is.
TEST_F(Distributable, TheNoticeListsTheUsersFilesNotTheProgramsOwn)
{
    std::vector<std::unique_ptr<TExternalProcedureRec>> saved = std::move(ExternalProcedureList);
    ExternalProcedureList.clear();
    const auto listed = [](const std::string& name) {
        for (const std::string& f : ExternalFilesInUse())
            if (fs::path(f).filename() == name)
                return true;
        return false;
    };
    AddJanafProcedure(DataFolder());
    EXPECT_FALSE(listed("JANAF.DLP"));
    ExternalProcedureList.clear();
    AddJanafProcedure(folder.string());
    EXPECT_TRUE(listed("JANAF.DLP"));
    ExternalProcedureList = std::move(saved);
}

} // namespace
} // namespace kav
