/*
 * Checks that a defaults block survives encoding, storing and reading, that older formats are
 * converted, and that bad values give way to factory ones. Some tests call DecodeDefaultsFile on
 * bytes in memory. Others go through ReadDefaults or InitializeProgram, which look for a per-user
 * file, fall back to the shipped one, and fill both the stored defaults and the current settings.
 * Those settings are globals, so the fixture points both folders at a temporary directory before
 * each test and puts factory values back afterwards. Messages are caught by fake services, and
 * their number is checked as closely as the values.
 */
#include "documents/defaults_file.h"

#include "compiler/compiled_code.h"
#include "documents/file_io.h"
#include "documents/startup.h"
#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "settings/shell_state.h"
#include "shell/user_folders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

namespace kav {
namespace {

namespace fs = std::filesystem;

// The error code is dropped, so a failed read is not reported here. Callers compare the returned
// bytes with an expected block.
std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    int code = 0;
    ReadWholeFile(path, bytes, code);
    return bytes;
}

// ASSERT_TRUE needs a void function and returns only from this helper: after a failed write the
// test is marked as failed, but its body runs on.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    int code = 0;
    ASSERT_TRUE(WriteFileAtomically(path, bytes, code)) << code;
}

// Per-user config folder and shipped data folder in a fresh temporary folder,
// fake services, and the settings put back afterwards.
class DefaultsFileTest : public ::testing::Test {
protected:
    // The order matters: the environment variables must be set before ShippedDefaultsFilePath() is
    // asked for, or the factory block could be written outside the temporary folder.
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // string holds the real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "kav-defaults-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "data");
        // Start-up also loads the shipped unit table.
        fs::copy_file(fs::path(KAV_SOURCE_DIR) / "data" / "UNITS.TXT", root / "data" / "UNITS.TXT");
        // The config folder is named but not created, so each test starts without a per-user file.
        // Tests that put a file there with WriteBytes call EnsureFolder first.
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("KAV_DATA_DIR", (root / "data").c_str(), 1);
        shipped = EncodeDefaultsBlock(FactoryDefaultsBlock());
        WriteBytes(ShippedDefaultsFilePath(), shipped);
    }
    // Every global that reading the defaults may change goes back to its factory value, the stored
    // copy and the current one alike. A setting left out here would leak into the next test run by
    // the same process.
    void TearDown() override
    {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("KAV_DATA_DIR");
        fs::remove_all(root);
        Preferences = FactoryPreferences();
        DefaultPreferences = FactoryPreferences();
        UnitSystem = DefaultUnitSystem = FactoryUnitSystem();
        StopCriteria = DefaultStopCriteria = FactoryStopCriteria();
        DefaultVarInfoStore = DefaultVarInfoTable = FactoryDefaultVarInfoTable();
        IntegrationSettings = DefaultIntegrationSettings = TIntegrationSettings{};
        // ReadDefaults sets this flag and InitializeProgram can switch the separators, so both are
        // put back as well.
        ProgramFolderWritable = false;
        InitializeSeparators('.');
    }

    // A file of an older format: the current block with format byte f and
    // only the preference bytes that format holds.
    std::vector<std::uint8_t> OlderFile(const DefaultsBlock& b, std::uint8_t f, std::size_t preferenceBytes)
    {
        // The format byte lies before the preferences, so cutting the tail leaves it in place.
        // With preferenceBytes 33 the file ends after preference byte 32; with 0 it ends where the
        // preferences would begin.
        std::vector<std::uint8_t> bytes = EncodeDefaultsBlock(b);
        bytes[DefaultsBlock::kFormatOffset] = f;
        bytes.resize(DefaultsBlock::kPreferencesOffset + preferenceBytes);
        return bytes;
    }

    fs::path root;
    std::vector<std::uint8_t> shipped;
    platform::testing::FakeServices services;
};

// Uses the file in the source tree and no fixture, so a change to the factory defaults fails here
// until data/KAV.DFT is remade.
TEST(ShippedDefaults, FileHoldsTheFactoryDefaults)
{
    const std::string path = std::string(KAV_SOURCE_DIR) + "/data/KAV.DFT";
    const std::vector<std::uint8_t> factory = EncodeDefaultsBlock(FactoryDefaultsBlock());
    // KAV_WRITE_FACTORY_DEFAULTS=1 remakes the shipped file from the factory defaults.
    if (std::getenv("KAV_WRITE_FACTORY_DEFAULTS")) {
        // Only the presence of the variable counts, so even the value 0 rewrites the file. The
        // comparison below then runs on the new file.
        int code = 0;
        ASSERT_TRUE(WriteFileAtomically(path, factory, code));
    }
    EXPECT_EQ(ReadBytes(path), factory) << "data/KAV.DFT differs from FactoryDefaultsBlock()";
}

TEST(ShippedDefaults, FactoryBlockHoldsTheDesignDefaults)
{
    const DefaultsBlock b = FactoryDefaultsBlock();
    // The encoded size is fixed: a field added to or dropped from the block changes this number
    // and with it the file layout.
    EXPECT_EQ(EncodeDefaultsBlock(b).size(), 1962u);
    EXPECT_FALSE(b.unitSystem.EnglishUnits());
    EXPECT_FALSE(b.unitSystem.Radians());
    // The L suffix matters because the comparison is exact: where long double is wider than
    // double, 1E-6 rounded to double is a different number.
    EXPECT_EQ(b.stopCriteria.ResidualTolerance(), 1E-6L);
    EXPECT_EQ(b.stopCriteria.ChangeTolerance(), 1E-9L);
    EXPECT_EQ(b.stopCriteria.MaxIterations(), 250);
    EXPECT_EQ(b.stopCriteria.MaxSeconds(), 3600);
    for (const auto& entry : b.varInfo.entries) {
        EXPECT_EQ(entry.Guess(), 1.0L);
        EXPECT_EQ(entry.Lower(), -InfinityValue);
        EXPECT_EQ(entry.Upper(), InfinityValue);
        EXPECT_EQ(entry.DisplayFormat(), dvAutomatic);
        EXPECT_EQ(entry.Digits(), 4);
        EXPECT_EQ(entry.Units(), "");
    }
    EXPECT_EQ(b.format, 10);
    EXPECT_TRUE(b.preferences.DisplayWarningMessages());
}

TEST_F(DefaultsFileTest, StoredDefaultsReadBackIdentically)
{
    // Each value set here differs from the factory's, so a field lost on the way to the file or
    // back shows up as a difference.
    DefaultUnitSystem.SetEnglishUnits(true);
    DefaultUnitSystem.SetRadians(true);
    DefaultStopCriteria.SetMaxIterations(77);
    DefaultStopCriteria.SetChangeTolerance(1E-6L);
    DefaultVarInfoStore.Entry(3).SetGuess(300);
    DefaultVarInfoStore.Entry(3).SetUnits("K");
    DefaultPreferences.SetWrapLongLines(true);
    // Offset 124 is the first comment colour, read below as CommentColor(0). The 5 must survive in
    // the stored defaults while the current settings get 1.
    DefaultPreferences.SetI16(124, 5);
    // Taken before the write and the reset below, as it is the reference for both the file's bytes
    // and the values read back.
    const DefaultsBlock stored = CurrentDefaultsBlock();
    ASSERT_TRUE(WriteDefaultsFile());
    EXPECT_EQ(ReadBytes(UserDefaultsFilePath()), EncodeDefaultsBlock(stored));

    // Without this reset the comparison after ReadDefaults would pass even if nothing had been
    // read, because the globals would still hold the changed values.
    DefaultUnitSystem = FactoryUnitSystem();
    DefaultStopCriteria = FactoryStopCriteria();
    DefaultVarInfoStore = FactoryDefaultVarInfoTable();
    DefaultPreferences = FactoryPreferences();
    ASSERT_TRUE(ReadDefaults());
    EXPECT_EQ(CurrentDefaultsBlock(), stored);
    // The defaults become the current settings.
    EXPECT_EQ(UnitSystem, stored.unitSystem);
    EXPECT_EQ(StopCriteria, stored.stopCriteria);
    EXPECT_EQ(DefaultVarInfoTable, stored.varInfo);
    EXPECT_TRUE(Preferences.WrapLongLines());
    // ... except the comment colours, which start as blue and red in every run.
    EXPECT_EQ(Preferences.CommentColor(0), 1);
    EXPECT_EQ(DefaultPreferences.CommentColor(0), 5);
    EXPECT_TRUE(ProgramFolderWritable);
    EXPECT_TRUE(services.messages.boxes.empty());
}

TEST_F(DefaultsFileTest, MissingOrShortUserFileFallsBackToTheShippedOne)
{
    // 99 iterations, not the factory's 250, shows that the value came from the shipped file and
    // not from built-in defaults.
    DefaultsBlock other = FactoryDefaultsBlock();
    other.stopCriteria.SetMaxIterations(99);
    WriteBytes(ShippedDefaultsFilePath(), EncodeDefaultsBlock(other));
    ASSERT_TRUE(ReadDefaults());
    EXPECT_EQ(StopCriteria.MaxIterations(), 99);

    ASSERT_TRUE(EnsureFolder(UserConfigFolder()));
    // 100 bytes are far fewer than the 1962 of a full block. Such a file is passed over without a
    // message, unlike a full-length one with values out of range, which brings a warning.
    WriteBytes(UserDefaultsFilePath(), std::vector<std::uint8_t>(100, 7));
    // Puts 250 back, so that the 99 expected below must come from the second read.
    StopCriteria = FactoryStopCriteria();
    ASSERT_TRUE(ReadDefaults());
    EXPECT_EQ(StopCriteria.MaxIterations(), 99);
    EXPECT_TRUE(services.messages.boxes.empty());
}

// Every value of the defaults file is checked as it is read: a file of 0xFF
// bytes (a recent-file count of -1, tolerances that are no numbers, flags of
// 255) reads as the factory defaults.
TEST_F(DefaultsFileTest, AFileOfOnesReadsAsTheFactoryDefaults)
{
    // The format byte is 0xFF too, and the file is still accepted. Every 16-bit field reads as -1,
    // which is why a field whose range includes -1 may keep it.
    const std::vector<std::uint8_t> bytes(DefaultsBlock::kSize, 0xFF);
    DefaultsBlock read;
    TIntegrationSettings integration;
    std::vector<std::string> replaced;
    ASSERT_TRUE(DecodeDefaultsFile(bytes, read, integration, &replaced));
    const DefaultsBlock factory = FactoryDefaultsBlock();
    EXPECT_EQ(read.unitSystem, factory.unitSystem);
    EXPECT_EQ(read.stopCriteria, factory.stopCriteria);
    for (int k = 1; k <= kDefaultVarInfoEntries; ++k) {
        const TDefaultVarInfoRec& e = read.varInfo.Entry(k);
        EXPECT_EQ(e.Guess(), 1.0L) << k;
        EXPECT_EQ(e.Lower(), -InfinityValue) << k;
        EXPECT_EQ(e.Upper(), InfinityValue) << k;
        EXPECT_EQ(e.DisplayFormat(), dvAutomatic) << k;
        EXPECT_EQ(e.Digits(), 4) << k;
        EXPECT_EQ(e.Units(), "") << k;
    }
    const PreferencesRec& p = read.preferences;
    EXPECT_EQ(p.RecentFileCount(), 8);
    EXPECT_EQ(p.AutosaveMinutes(), 10);
    EXPECT_EQ(p.PlotWidth(), 300);
    EXPECT_EQ(p.PlotHeight(), 200);
    EXPECT_EQ(p.GridStyle(), -1);
    EXPECT_EQ(p.ScreenFont(), 0);
    EXPECT_EQ(p.AxisFontSize(3), 10);
    EXPECT_EQ(p.MajorTick(), -1);  // within -10..10: a tick length the file may hold
    EXPECT_EQ(p.CommentColor(1), 2);
    EXPECT_TRUE(p.DisplayWarningMessages());
    EXPECT_FALSE(p.ComplexMode());
    EXPECT_EQ(integration, TIntegrationSettings{});
    EXPECT_EQ(GetIntegrationSettings(p), TIntegrationSettings{});
    // A lower bound, not an exact count: the variable information alone has several checked values
    // for each letter.
    EXPECT_GT(replaced.size(), 50u);

    // At start-up: the current settings are usable and the warning names the file.
    ASSERT_TRUE(EnsureFolder(UserConfigFolder()));
    // The same bytes now go through the per-user file, so the whole path is covered: decoding,
    // replacing, copying to the current settings and warning.
    WriteBytes(UserDefaultsFilePath(), bytes);
    ASSERT_TRUE(ReadDefaults());
    EXPECT_EQ(Preferences.RecentFileCount(), 8);
    EXPECT_EQ(StopCriteria, factory.stopCriteria);
    ASSERT_EQ(services.messages.boxes.size(), 1u);
    EXPECT_EQ(services.messages.boxes[0].kind, 1);
    // rfind with position 0 can match only at the start, so this tests for a prefix. The message
    // spells out the first replaced values and shortens the rest to a count ending in " more.".
    EXPECT_EQ(services.messages.boxes[0].text.rfind(UserDefaultsFilePath() +
                                                        " holds settings out of their range, which the factory "
                                                        "defaults replace: English units flag, molar basis flag, ",
                                                    0),
              0u)
        << services.messages.boxes[0].text;
    EXPECT_NE(services.messages.boxes[0].text.find(" more."), std::string::npos);
}

// One value out of its range at a time: that value alone takes the factory
// default's place and is named; values within their ranges stay.
TEST_F(DefaultsFileTest, EachValueOutOfItsRangeIsNamedAndReplaced)
{
    struct Case {
        const char* named;
        void (*spoil)(DefaultsBlock&);
        bool (*replaced)(const DefaultsBlock&);
    };
    // Each row gives the name the decoder must report, a function that spoils one value in a
    // factory block, and a check that the factory value is back. The lambdas capture nothing, so
    // they convert to plain function pointers.
    const Case cases[] = {
        {"recent-file count", [](DefaultsBlock& b) { b.preferences.SetI16(31, -1); },
         [](const DefaultsBlock& b) { return b.preferences.RecentFileCount() == 8; }},
        {"autosave interval", [](DefaultsBlock& b) { b.preferences.SetI16(162, 1000); },
         [](const DefaultsBlock& b) { return b.preferences.AutosaveMinutes() == 10; }},
        {"plot height", [](DefaultsBlock& b) { b.preferences.SetI16(35, 49); },
         [](const DefaultsBlock& b) { return b.preferences.PlotHeight() == 200; }},
        {"imaginary unit", [](DefaultsBlock& b) { b.preferences.SetU8(147, 2); },
         [](const DefaultsBlock& b) { return !b.preferences.ImaginaryJ() && b.preferences.U8(147) == 0; }},
        {"number of iterations", [](DefaultsBlock& b) { b.stopCriteria.SetMaxIterations(0); },
         [](const DefaultsBlock& b) { return b.stopCriteria.MaxIterations() == 250; }},
        {"relative residual", [](DefaultsBlock& b) { b.stopCriteria.SetResidualTolerance(-1E-6L); },
         [](const DefaultsBlock& b) { return b.stopCriteria.ResidualTolerance() == 1E-6L; }},
        {"limits of letter C",
         [](DefaultsBlock& b) {
             // 5 and 1 are at fault only as a pair, since the lower limit lies above the upper.
             // Both limits are therefore replaced, under a single name.
             b.varInfo.Entry(3).SetLower(5);
             b.varInfo.Entry(3).SetUpper(1);
         },
         [](const DefaultsBlock& b) {
             return b.varInfo.Entry(3).Lower() == -InfinityValue && b.varInfo.Entry(3).Upper() == InfinityValue;
         }},
        {"display format of letter Z", [](DefaultsBlock& b) { b.varInfo.Entry(26).SetDigits(10); },
         [](const DefaultsBlock& b) { return b.varInfo.Entry(26).Digits() == 4; }},
        {"radians flag", [](DefaultsBlock& b) { b.unitSystem.SetU8(4, 2); },
         [](const DefaultsBlock& b) { return b.unitSystem == FactoryUnitSystem(); }},
        {"angle factor", [](DefaultsBlock& b) { b.unitSystem.SetReal80(5, 3.0L); },
         [](const DefaultsBlock& b) { return b.unitSystem == FactoryUnitSystem(); }},
        {"integral step sizes", [](DefaultsBlock& b) { b.preferences.SetReal80(84, 0); },
         [](const DefaultsBlock& b) { return b.preferences.Real80(84) == 0.0005L; }},
    };
    for (const Case& c : cases) {
        // Adds the row's name to any failure below, as all rows share the same assertions.
        SCOPED_TRACE(c.named);
        DefaultsBlock b = FactoryDefaultsBlock();
        // Values within their ranges, other than the factory's, stay.
        b.preferences.SetI16(33, 500);
        // Set before spoil runs, so the row for the number of iterations can overwrite the 40 with
        // its 0.
        b.stopCriteria.SetMaxIterations(40);
        c.spoil(b);
        DefaultsBlock read;
        TIntegrationSettings integration;
        std::vector<std::string> replaced;
        ASSERT_TRUE(DecodeDefaultsFile(EncodeDefaultsBlock(b), read, integration, &replaced));
        // The whole list is compared, so a second name, from a neighbouring value wrongly
        // replaced, fails the row.
        EXPECT_EQ(replaced, std::vector<std::string>{c.named});
        EXPECT_TRUE(c.replaced(read));
        EXPECT_EQ(read.preferences.PlotWidth(), 500);
        // In that one row the 40 was overwritten with 0 and the factory's 250 takes its place,
        // which the row's own check covers.
        if (std::string(c.named) != "number of iterations")
            EXPECT_EQ(read.stopCriteria.MaxIterations(), 40);
    }
    // The factory block itself is within every range.
    DefaultsBlock read;
    TIntegrationSettings integration;
    std::vector<std::string> replaced;
    // Guards against a range too narrow for its own factory value, which would bring up a warning
    // for an untouched defaults file.
    ASSERT_TRUE(DecodeDefaultsFile(EncodeDefaultsBlock(FactoryDefaultsBlock()), read, integration, &replaced));
    EXPECT_TRUE(replaced.empty());
    EXPECT_EQ(read, FactoryDefaultsBlock());
}

TEST_F(DefaultsFileTest, NoReadableFileAtAllEndsWithMessage560)
{
    // No per-user file exists yet, so removing the shipped one leaves ReadDefaults nothing to fall
    // back on.
    fs::remove(ShippedDefaultsFilePath());
    EXPECT_FALSE(ReadDefaults());
    ASSERT_EQ(services.messages.boxes.size(), 1u);
    EXPECT_EQ(services.messages.boxes[0].text, LoadMessageText(560));
}

TEST_F(DefaultsFileTest, FailedStoreLeavesTheOldFileIntact)
{
    // A good file must exist first. The changed iteration count then makes the second write differ
    // from it, so an overwritten file would be noticed.
    ASSERT_TRUE(WriteDefaultsFile());
    const std::vector<std::uint8_t> before = ReadBytes(UserDefaultsFilePath());
    DefaultStopCriteria.SetMaxIterations(12);

    // A file size limit makes the write fail part way, as a full disk would.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error instead, so the signal must be ignored before the limit is lowered.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 512 bytes is less than the 1962-byte block, so the write cannot finish. Only the soft limit
    // is lowered, which lets the process raise it again without privileges.
    small.rlim_cur = 512;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = WriteDefaultsFile();
    // Limit and handler go back before any expectation, since the limit holds for the whole
    // process and would also hit files the test framework writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadBytes(UserDefaultsFilePath()), before);
    ASSERT_EQ(services.messages.boxes.size(), 1u);
    EXPECT_EQ(services.messages.boxes[0].kind, 0);
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(UserConfigFolder()))
        ++files;
    // Only the defaults file itself may remain; a leftover temporary file would make the count 2.
    EXPECT_EQ(files, 1);
}

TEST_F(DefaultsFileTest, Format4ReadsThirtyThreePreferenceBytesAndDefaultsTheRest)
{
    DefaultsBlock b = FactoryDefaultsBlock();
    // Starts from a bare record instead of the factory preferences, so the factory values expected
    // past byte 32 must be filled in by the decoder.
    b.preferences = PreferencesRec{};
    b.preferences.SetU8(19, 1);
    b.preferences.SetI16(31, 8);
    b.varInfo.Entry(1).SetDisplayFormat(dvFixed);
    // 33 bytes cover offsets 0 to 32. The 16-bit value at 31 is the last one held, and the one at
    // 33 is the first to take its default, 300.
    std::vector<std::uint8_t> bytes = OlderFile(b, 4, 33);
    DefaultsBlock read;
    TIntegrationSettings integration;
    // A value no default has, which shows that decoding resets the integration settings instead of
    // leaving the caller's untouched.
    integration.checkInterval = 99;
    ASSERT_TRUE(DecodeDefaultsFile(bytes, read, integration));
    EXPECT_EQ(read.preferences.U8(19), 1);
    EXPECT_EQ(read.preferences.I16(31), 8);
    EXPECT_EQ(read.preferences.I16(33), 300);
    EXPECT_EQ(read.preferences.I16(39), 30);
    EXPECT_EQ(read.preferences.I16(71), 10);
    EXPECT_EQ(read.preferences.I16(76), -1);
    EXPECT_EQ(read.preferences.I16(82), 3);
    EXPECT_EQ(read.varInfo.Entry(1).DisplayFormat(), dvFixed);  // format 4 keeps display formats
    EXPECT_EQ(integration, TIntegrationSettings{});

    // The same bytes marked as format 3 lose the fixed display format: it counts only from format
    // 4 on.
    bytes[DefaultsBlock::kFormatOffset] = 3;
    ASSERT_TRUE(DecodeDefaultsFile(bytes, read, integration));
    EXPECT_EQ(read.varInfo.Entry(1).DisplayFormat(), dvAutomatic);

    // One byte below the 33 preference bytes of this format the file is refused, not padded with
    // defaults.
    bytes.resize(bytes.size() - 1);
    EXPECT_FALSE(DecodeDefaultsFile(bytes, read, integration));
}

TEST_F(DefaultsFileTest, ChangeToleranceIsCappedBeforeFormat9)
{
    DefaultsBlock b = FactoryDefaultsBlock();
    b.stopCriteria.SetChangeTolerance(1E-6L);
    // Offsets 160 and 174 hold the check interval and the fixed step fraction, set to values that
    // are easy to recognise in the result.
    b.preferences.SetI16(160, 7);
    b.preferences.SetReal80(174, -0.01L);
    DefaultsBlock read;
    TIntegrationSettings integration;

    // Format 8 gives 1E-9 although the file holds 1E-6, and the integration settings stay at their
    // defaults although the bytes for them are present.
    ASSERT_TRUE(DecodeDefaultsFile(OlderFile(b, 8, 254), read, integration));
    EXPECT_EQ(read.stopCriteria.ChangeTolerance(), 1E-9L);
    EXPECT_EQ(integration, TIntegrationSettings{});

    // The same block as format 9 keeps 1E-6 and yields the 7 and the -0.01. The smallest step,
    // 0.0005, comes from the factory preferences in the block.
    ASSERT_TRUE(DecodeDefaultsFile(OlderFile(b, 9, 254), read, integration));
    EXPECT_EQ(read.stopCriteria.ChangeTolerance(), 1E-6L);
    EXPECT_EQ(integration.checkInterval, 7);
    EXPECT_EQ(integration.smallestStepFraction, 0.0005L);
    EXPECT_EQ(integration.fixedStepFraction, -0.01L);
}

TEST_F(DefaultsFileTest, OldestLayoutTakesTheFormatByteAsFirstPreference)
{
    DefaultsBlock b = FactoryDefaultsBlock();
    std::vector<std::uint8_t> bytes = OlderFile(b, 2, 0);
    // 7 bytes, three i16 (the second 2500), 4 bytes.
    const std::uint8_t rest[17] = {1, 1, 0, 1, 0, 1, 1, 2, 0, 0xC4, 0x09, 4, 0, 1, 1, 1, 0};
    // The format byte counts as preference 0, so rest[0] lands at offset 1 and rest[6] at offset
    // 7. The pair 0xC4, 0x09 is 2500, low byte first, and reads back as 500. The last four bytes
    // do not stay side by side: otherwise offset 17 would hold rest[16], which is 0, and not 1.
    bytes.insert(bytes.end(), rest, rest + 17);
    DefaultsBlock read;
    TIntegrationSettings integration;
    ASSERT_TRUE(DecodeDefaultsFile(bytes, read, integration));
    const PreferencesRec& p = read.preferences;
    EXPECT_EQ(p.U8(0), 2);
    EXPECT_EQ(p.U8(1), 1);
    EXPECT_EQ(p.U8(7), 1);
    EXPECT_EQ(p.I16(8), 2);
    EXPECT_EQ(p.I16(10), 500);
    EXPECT_EQ(p.I16(12), 4);
    EXPECT_EQ(p.U8(17), 1);
    EXPECT_EQ(p.U8(19), 0);
    EXPECT_EQ(p.U8(21), 1);
    EXPECT_EQ(p.I16(31), 0);
    EXPECT_EQ(p.I16(33), 300);
    EXPECT_EQ(read.varInfo.Entry(6).DisplayFormat(), dvAutomatic);
}

TEST_F(DefaultsFileTest, OlderFilesGetTheirCommentAndTableStylesConverted)
{
    DefaultsBlock b = FactoryDefaultsBlock();
    b.preferences.SetU8(1, 2);   // comment style code
    b.preferences.SetU8(4, 1);   // printed comment code
    b.preferences.SetU8(0, 3);   // table highlight code
    b.preferences.SetI16(162, 30);
    // Written as the shipped file, since the conversion is checked in the current settings that
    // ReadDefaults fills.
    WriteBytes(ShippedDefaultsFilePath(), OlderFile(b, 5, 254));
    ASSERT_TRUE(ReadDefaults());
    EXPECT_EQ(Preferences.I16(124), 1);
    EXPECT_EQ(Preferences.I16(126), 2);
    EXPECT_EQ(Preferences.I16(128), 1);
    EXPECT_EQ(Preferences.I16(130), 1);
    EXPECT_EQ(Preferences.I16(132), 2);
    EXPECT_EQ(Preferences.I16(134), 1);
    EXPECT_EQ(Preferences.I16(138), 0);
    EXPECT_EQ(Preferences.I16(142), 2);
    EXPECT_EQ(Preferences.I16(156), 2);
    EXPECT_EQ(Preferences.AutosaveMinutes(), 10);  // format below 10

    // The same block in the current format is the counterpart: the old style codes are no longer
    // converted, and the stored autosave interval of 30 is kept instead of becoming 10.
    WriteBytes(ShippedDefaultsFilePath(), EncodeDefaultsBlock(b));
    ASSERT_TRUE(ReadDefaults());
    EXPECT_EQ(Preferences.I16(128), 0);  // format 10: only the colours are reset
    EXPECT_EQ(Preferences.AutosaveMinutes(), 30);
}

TEST_F(DefaultsFileTest, InitializeProgramReadsTheDefaultVariableInformationFile)
{
    TDefaultVarInfoTable dvi = FactoryDefaultVarInfoTable();
    dvi.Entry(24).SetGuess(0.5L);  // X
    // The table starts after 11 leading bytes, and zeros there are accepted.
    std::vector<std::uint8_t> bytes(11, 0);
    const auto table = dvi.ToBytes();
    bytes.insert(bytes.end(), table.begin(), table.end());
    ASSERT_TRUE(EnsureFolder(UserConfigFolder()));
    WriteBytes(JoinPath(UserConfigFolder(), "KAV_DFLT.DVI"), bytes);

    // The .DVI file changes only the current table, where X gets 0.5. The stored defaults keep
    // 1.0, so a later store of the defaults would not pick up its values.
    ASSERT_TRUE(InitializeProgram('.'));
    EXPECT_EQ(DefaultVarInfoTable.Entry(24).Guess(), 0.5L);
    EXPECT_EQ(DefaultVarInfoStore.Entry(24).Guess(), 1.0L);  // the stored defaults are the file's
    EXPECT_TRUE(services.messages.boxes.empty());

    // A short file is reported and start-up goes on with the defaults' table.
    WriteBytes(JoinPath(UserConfigFolder(), "KAV_DFLT.DVI"), std::vector<std::uint8_t>(40, 0));
    // Start-up still succeeds after the short file. The guess of 1.0 shows that the 0.5 of the
    // first run was replaced when the defaults were read again.
    ASSERT_TRUE(InitializeProgram('.'));
    EXPECT_EQ(DefaultVarInfoTable.Entry(24).Guess(), 1.0L);
    EXPECT_EQ(services.messages.boxes.size(), 1u);
}

TEST_F(DefaultsFileTest, InitializeProgramSetsTheSeparatorConvention)
{
    // With a decimal comma, the comma can no longer separate arguments, so the semicolon takes
    // over, and equations are separated by a colon.
    ASSERT_TRUE(InitializeProgram(','));
    EXPECT_EQ(ArgumentSeparator, ';');
    EXPECT_EQ(EquationSeparator, ':');
    EXPECT_TRUE(services.messages.boxes.empty());

    // An apostrophe is not accepted as a decimal separator: the comma is used, message 396 is
    // shown, and start-up still succeeds.
    ASSERT_TRUE(InitializeProgram('\''));
    EXPECT_EQ(LocaleDecimalSeparator, ',');
    ASSERT_EQ(services.messages.boxes.size(), 1u);
    EXPECT_EQ(services.messages.boxes[0].text, LoadMessageText(396));
}

} // namespace
} // namespace kav
