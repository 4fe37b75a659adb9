#include "documents/defaults_file.h"

#include "compiler/problem_model.h"
#include "documents/distributable.h"
#include "documents/file_io.h"
#include "documents/startup.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/paths.h"
#include "settings/compiler_flags.h"
#include "settings/shell_state.h"
#include "shell/user_folders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace kav {
namespace {

// Preference bytes that files of format 4 and older do not hold.
void SetLaterPreferenceDefaults(PreferencesRec& p)
{
    p.SetI16(33, 300);
    p.SetI16(35, 200);
    p.SetI16(37, 90);
    p.SetI16(39, 30);
    for (std::size_t k = 0; k < 4; ++k) {
        p.SetI16(41 + 2 * k, 0);
        p.SetI16(49 + 2 * k, 0);
        p.SetI16(57 + 2 * k, 0);
        p.SetI16(65 + 2 * k, 10);
    }
    p.SetI16(73, 0);
    p.SetU8(75, 0);
    p.SetI16(76, -1);
    p.SetI16(78, 9);
    p.SetI16(80, 5);
    p.SetI16(82, 3);
    for (std::size_t b = 144; b <= 155; ++b)
        p.SetU8(b, 0);
    p.SetI16(158, 0);
    p.SetI16(162, 0);
    for (std::size_t k = 0; k < 5; ++k)
        p.SetI16(164 + 2 * k, 0);
    for (std::size_t b = 184; b <= 253; ++b)
        p.SetU8(b, 0);
}

// The settings the running program takes from the preferences read.
void ConvertCurrentPreferences(PreferencesRec& p, int format)
{
    p.SetI16(124, 1);
    p.SetI16(126, 2);
    if (format < 6) {
        static constexpr std::int16_t kComment[4][4] = {{0, 0, 0, 0}, {1, 2, 0, 0}, {1, 2, 1, 1}, {1, 2, 2, 2}};
        if (const int c = p.U8(1); c <= 3)
            for (std::size_t k = 0; k < 4; ++k)
                p.SetI16(124 + 2 * k, kComment[c][k]);
        p.SetI16(154, 0);
        p.SetI16(156, 2);
        const int printed = p.U8(4);
        p.SetI16(132, printed == 1 || printed == 2 ? 2 : 0);
        p.SetI16(134, printed == 1 || printed == 2 ? 1 : 0);
        p.SetI16(136, 0);
        p.SetI16(140, 0);
        static constexpr std::int16_t kTable[4][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 2}};
        if (const int t = p.U8(0); t <= 3) {
            p.SetI16(138, kTable[t][0]);
            p.SetI16(142, kTable[t][1]);
        }
    }
    if (format < 10)
        p.SetI16(162, 10);
}

// A stored 80-bit value the arithmetic can use: no NaN, no infinity of the
// hardware, no unnormal (which every operation turns into a NaN).
bool UsableReal(long double x)
{
    return std::isfinite(x) && x - x == 0;
}

// Every value of the block within the range its field allows; a value
// outside it takes the factory default's place and its name is added to
// replaced. A stored value the program cannot use is never used.
class DefaultsChecker {
public:
    explicit DefaultsChecker(std::vector<std::string>& replaced) : replaced_(replaced) {}

    void UnitSystem(TUnitSystemRec& u)
    {
        static const char* const kFlags[5] = {"English units flag", "molar basis flag", "absolute temperature flag",
                                              "bar/atm flag", "radians flag"};
        const TUnitSystemRec factory = FactoryUnitSystem();
        for (std::size_t b = 0; b < 5; ++b)
            if (u.U8(b) > 1) {
                u.SetU8(b, factory.U8(b));
                replaced_.push_back(kFlags[b]);
            }
        // The stored angle factor is the one its flag writes.
        TUnitSystemRec written = u;
        written.SetRadians(u.Radians());
        if (written.Real80(5) != u.Real80(5) || !UsableReal(u.Real80(5))) {
            u.SetRadians(u.Radians());
            replaced_.push_back("angle factor");
        }
    }

    void StopCriteria(TStopCriteriaRec& s)
    {
        const TStopCriteriaRec factory = FactoryStopCriteria();
        if (!PositiveReal(s.ResidualTolerance())) {
            s.SetResidualTolerance(factory.ResidualTolerance());
            replaced_.push_back("relative residual");
        }
        if (!PositiveReal(s.ChangeTolerance())) {
            s.SetChangeTolerance(factory.ChangeTolerance());
            replaced_.push_back("change in variables");
        }
        if (s.MaxIterations() < 1) {
            s.SetMaxIterations(factory.MaxIterations());
            replaced_.push_back("number of iterations");
        }
        if (s.MaxSeconds() < 1) {
            s.SetMaxSeconds(factory.MaxSeconds());
            replaced_.push_back("elapsed time");
        }
    }

    void VarInfo(TDefaultVarInfoTable& table)
    {
        const TDefaultVarInfoTable factory = FactoryDefaultVarInfoTable();
        for (int k = 1; k <= kDefaultVarInfoEntries; ++k) {
            TDefaultVarInfoRec& e = table.Entry(k);
            const TDefaultVarInfoRec& f = factory.Entry(k);
            const std::string letter(1, static_cast<char>('A' + k - 1));
            const auto limit = [](long double x) { return UsableReal(x) && std::fabs(x) <= InfinityValue; };
            if (!limit(e.Lower()) || !limit(e.Upper()) || e.Lower() > e.Upper()) {
                e.SetLower(f.Lower());
                e.SetUpper(f.Upper());
                replaced_.push_back("limits of letter " + letter);
            }
            if (!limit(e.Guess())) {
                e.SetGuess(f.Guess());
                replaced_.push_back("guess of letter " + letter);
            }
            if (e.DisplayFormat() > dvAutomatic || e.Digits() < 0 || e.Digits() > 9) {
                e.SetDisplayFormat(f.DisplayFormat());
                e.SetDigits(f.Digits());
                replaced_.push_back("display format of letter " + letter);
            }
            if (e.U8(33) > 30) {
                e.SetUnits(f.Units());
                replaced_.push_back("units of letter " + letter);
            }
        }
    }

    // oldest: a file of the oldest layout, whose printer font the
    // conversion leaves at up to 1000.
    void Preferences(PreferencesRec& p, bool oldest)
    {
        const PreferencesRec factory = FactoryPreferences();
        const auto byte = [&](std::size_t at, int high, const char* name) {
            if (p.U8(at) > high) {
                p.SetU8(at, factory.U8(at));
                replaced_.push_back(name);
            }
        };
        const auto word = [&](std::size_t at, int low, int high, const char* name) {
            if (p.I16(at) < low || p.I16(at) > high) {
                p.SetI16(at, factory.I16(at));
                replaced_.push_back(name);
            }
        };
        byte(2, 2, "case of function names");
        byte(3, 1, "uniform case of variable names");
        byte(5, 1, "= in functions and procedures");
        byte(6, 2, "case of keywords");
        byte(7, 1, "hiding the Solution window");
        word(8, 0, 2, "printed line spacing");
        word(10, 0, oldest ? 1000 : 7, "printer font");
        word(12, 0, 6, "printer font size");
        byte(14, 1, "Arrays window");
        byte(15, 1, "function values");
        byte(16, 1, "Sum row");
        byte(17, 1, "subscripts and Greek symbols");
        byte(19, 1, "warning messages");
        byte(20, 1, "wrapping long lines");
        byte(21, 1, "line-break indicator");
        word(25, 0, 7, "screen font");
        word(27, 0, 6, "screen font size");
        word(31, 0, 8, "recent-file count");
        word(33, 1, 32000, "plot width");
        word(35, 50, 32000, "plot height");
        word(37, -32000, 32000, "plot left");
        word(39, -32000, 32000, "plot top");
        for (std::size_t k = 0; k < 4; ++k) {
            word(41 + 2 * k, 0, 15, "axis colour");
            word(49 + 2 * k, 0, 3, "axis text style");
            word(57 + 2 * k, 0, 7, "axis font");
            word(65 + 2 * k, 4, 128, "axis font size");
        }
        word(73, 0, 15, "border colour");
        byte(75, 1, "thick border");
        word(76, -1, 0, "gridlines");
        word(78, 0, 15, "grid colour");
        word(80, -10, 10, "major tick");
        word(82, -10, 10, "minor tick");
        word(124, 0, 15, "comment colour");
        word(126, 0, 15, "comment colour");
        word(128, 0, 3, "comment style");
        word(130, 0, 3, "comment style");
        word(132, 0, 3, "printed comment style");
        word(134, 0, 3, "printed comment style");
        word(136, 0, 15, "entered table colour");
        word(138, 0, 15, "calculated table colour");
        word(140, 0, 2, "entered table style");
        word(142, 0, 2, "calculated table style");
        byte(144, 1, "print in colour");
        byte(145, 1, "hiding the tool bar");
        byte(146, 1, "complex algebra");
        byte(147, 1, "imaginary unit");
        byte(149, 1, "copy in colour");
        byte(150, 1, "copy as bitmap");
        byte(151, 1, "clipboard prompt");
        word(154, 0, 2, "printed entered table style");
        word(156, 0, 2, "printed calculated table style");
        word(158, 0, 4, "clipboard resolution");
        word(162, 0, 999, "autosave interval");
    }

    // True when a value was replaced.
    bool Integration(TIntegrationSettings& s)
    {
        const TIntegrationSettings factory;
        const std::size_t before = replaced_.size();
        const auto fraction = [](long double x) { return UsableReal(x) && x > 0 && x <= 1; };
        if (s.checkInterval < 1) {
            s.checkInterval = factory.checkInterval;
            replaced_.push_back("integral step check interval");
        }
        if (!fraction(s.smallestStepFraction) || !fraction(s.largestStepFraction)) {
            s.smallestStepFraction = factory.smallestStepFraction;
            s.largestStepFraction = factory.largestStepFraction;
            replaced_.push_back("integral step sizes");
        }
        if (!PositiveReal(s.reduceThreshold) || !PositiveReal(s.increaseThreshold)) {
            s.reduceThreshold = factory.reduceThreshold;
            s.increaseThreshold = factory.increaseThreshold;
            replaced_.push_back("integral step thresholds");
        }
        if (!fraction(std::fabs(s.fixedStepFraction))) {
            s.fixedStepFraction = factory.fixedStepFraction;
            replaced_.push_back("integral fixed step");
        }
        return replaced_.size() != before;
    }

private:
    static bool PositiveReal(long double x) { return UsableReal(x) && x > 0; }

    std::vector<std::string>& replaced_;
};

} // namespace

std::string DefaultsReplacedText(const std::string& fileName, const std::vector<std::string>& replaced)
{
    // Each name once, in the order met; a long list ends with how many more.
    std::vector<std::string> names;
    for (const std::string& n : replaced)
        if (std::find(names.begin(), names.end(), n) == names.end())
            names.push_back(n);
    std::string list;
    const std::size_t shown = std::min<std::size_t>(names.size(), 8);
    for (std::size_t k = 0; k < shown; ++k)
        list += (k == 0 ? "" : ", ") + names[k];
    if (names.size() > shown)
        list += " and " + std::to_string(names.size() - shown) + " more";
    return fileName + " holds settings out of their range, which the factory defaults replace: " + list + ".";
}

DefaultsBlock FactoryDefaultsBlock()
{
    DefaultsBlock b;
    b.unitSystem = FactoryUnitSystem();
    b.stopCriteria = FactoryStopCriteria();
    b.varInfo = FactoryDefaultVarInfoTable();
    b.format = DefaultsBlock::kCurrentFormat;
    b.preferences = FactoryPreferences();
    return b;
}

std::vector<std::uint8_t> EncodeDefaultsBlock(const DefaultsBlock& block)
{
    std::vector<std::uint8_t> out(DefaultsBlock::kSize);
    std::memcpy(out.data() + DefaultsBlock::kUnitSystemOffset, block.unitSystem.bytes.data(), TUnitSystemRec::kSize);
    std::memcpy(out.data() + DefaultsBlock::kStopCriteriaOffset, block.stopCriteria.bytes.data(), TStopCriteriaRec::kSize);
    const auto varInfo = block.varInfo.ToBytes();
    std::memcpy(out.data() + DefaultsBlock::kVarInfoOffset, varInfo.data(), varInfo.size());
    out[DefaultsBlock::kFormatOffset] = block.format;
    std::memcpy(out.data() + DefaultsBlock::kPreferencesOffset, block.preferences.bytes.data(), PreferencesRec::kSize);
    return out;
}

bool DecodeDefaultsFile(const std::vector<std::uint8_t>& bytes, DefaultsBlock& block,
                        TIntegrationSettings& integration, std::vector<std::string>* replaced)
{
    const std::size_t size = bytes.size();
    if (size < DefaultsBlock::kFormatOffset + 1)
        return false;
    const std::uint8_t* p = bytes.data();
    DefaultsBlock b;
    std::memcpy(b.unitSystem.bytes.data(), p + DefaultsBlock::kUnitSystemOffset, TUnitSystemRec::kSize);
    std::memcpy(b.stopCriteria.bytes.data(), p + DefaultsBlock::kStopCriteriaOffset, TStopCriteriaRec::kSize);
    b.varInfo.FromBytes(p + DefaultsBlock::kVarInfoOffset);
    const int format = p[DefaultsBlock::kFormatOffset];
    b.format = static_cast<std::uint8_t>(format);
    b.preferences = PreferencesRec{};
    std::size_t at = DefaultsBlock::kPreferencesOffset;
    auto take = [&](std::size_t n) -> const std::uint8_t* {
        if (at + n > size)
            return nullptr;
        const std::uint8_t* q = p + at;
        at += n;
        return q;
    };
    PreferencesRec& prefs = b.preferences;
    if (format >= 5) {
        const std::uint8_t* q = take(PreferencesRec::kSize);
        if (!q)
            return false;
        std::memcpy(prefs.bytes.data(), q, PreferencesRec::kSize);
    } else if (format >= 3) {
        const std::uint8_t* q = take(33);
        if (!q)
            return false;
        std::memcpy(prefs.bytes.data(), q, 33);
        SetLaterPreferenceDefaults(prefs);
    } else {
        // The oldest layout: the format byte is the first preference byte.
        const std::uint8_t* q = take(17);
        if (!q)
            return false;
        prefs.SetU8(0, static_cast<std::uint8_t>(format));
        std::memcpy(prefs.bytes.data() + 1, q, 7);
        prefs.SetI16(8, GetI16LE(q + 7));
        prefs.SetI16(10, GetI16LE(q + 9));
        prefs.SetI16(12, GetI16LE(q + 11));
        std::memcpy(prefs.bytes.data() + 14, q + 13, 4);
        prefs.SetU8(18, 0);
        if (std::int16_t v = prefs.I16(10); v >= 1000) {
            do
                v = static_cast<std::int16_t>(v - 1000);
            while (v > 1000);
            prefs.SetI16(10, v);
        }
        prefs.SetU8(17, 1);
        prefs.SetU8(19, 0);
        prefs.SetU8(20, 0);
        for (std::size_t k = 21; k <= 24; ++k)
            prefs.SetU8(k, 1);
        for (std::size_t off : {25, 27, 31, 154, 156})
            prefs.SetI16(off, 0);
        SetLaterPreferenceDefaults(prefs);
    }
    if (format < 4)
        for (auto& entry : b.varInfo.entries)
            entry.SetDisplayFormat(dvAutomatic);
    if (format >= 9) {
        integration.checkInterval = prefs.I16(160);
        integration.smallestStepFraction = prefs.Real80(84);
        integration.largestStepFraction = prefs.Real80(94);
        integration.reduceThreshold = prefs.Real80(104);
        integration.increaseThreshold = prefs.Real80(114);
        integration.fixedStepFraction = prefs.Real80(174);
    } else {
        integration = TIntegrationSettings{};
        if (b.stopCriteria.ChangeTolerance() > 1E-9L)
            b.stopCriteria.SetChangeTolerance(1E-9L);
    }
    std::vector<std::string> outOfRange;
    DefaultsChecker check(outOfRange);
    check.UnitSystem(b.unitSystem);
    check.StopCriteria(b.stopCriteria);
    check.VarInfo(b.varInfo);
    check.Preferences(prefs, format <= 2);
    if (check.Integration(integration) && format >= 9)
        PutIntegrationSettings(prefs, integration);
    if (replaced)
        *replaced = std::move(outOfRange);
    block = b;
    return true;
}

std::string UserDefaultsFilePath()
{
    return JoinPath(UserConfigFolder(), "KAV.DFT");
}

std::string ShippedDefaultsFilePath()
{
    return JoinPath(DataFolder(), "KAV.DFT");
}

bool ReadDefaults()
{
    DefaultsBlock block;
    TIntegrationSettings integration;
    std::vector<std::string> replaced;
    std::string readFrom = DistributableProgramFile;
    bool read = false;
    if (DistributableMode) {
        // A distributable program carries its defaults in its own file.
        std::vector<std::uint8_t> bytes;
        if (!ReadDistributableDefaults(bytes) || !DecodeDefaultsFile(bytes, block, integration, &replaced)) {
            SetMessageParam(1, "100");
            SetMessageParam(2, DistributableProgramFile);
            ShowMessageBox(LoadMessageText(355), 0, true);
            return false;
        }
        read = true;
    }
    for (const std::string& path : {UserDefaultsFilePath(), ShippedDefaultsFilePath()}) {
        if (read)
            break;
        std::vector<std::uint8_t> bytes;
        int code = 0;
        if (ReadWholeFile(path, bytes, code) && DecodeDefaultsFile(bytes, block, integration, &replaced)) {
            read = true;
            readFrom = path;
            break;
        }
    }
    if (!read) {
        ShowMessageBox(LoadMessageText(560), 0, true);
        return false;
    }
    if (!replaced.empty())
        ShowMessageBox(DefaultsReplacedText(readFrom, replaced), 1, false);
    DefaultUnitSystem = block.unitSystem;
    DefaultStopCriteria = block.stopCriteria;
    DefaultVarInfoStore = block.varInfo;
    DefaultPreferences = block.preferences;
    IntegrationSettings = integration;
    DefaultIntegrationSettings = integration;

    UnitSystem = DefaultUnitSystem;
    StopCriteria = DefaultStopCriteria;
    DefaultVarInfoTable = DefaultVarInfoStore;
    Preferences = DefaultPreferences;
    CreateDisplayFonts();

    const std::string folder = UserConfigFolder();
    ProgramFolderWritable = EnsureFolder(folder) && ::access(folder.c_str(), W_OK) == 0;

    if (MainModule)
        MainModule->complexMode = Preferences.ComplexMode() ? 1 : 0;
    ImaginaryUnitChar = Preferences.ImaginaryJ() ? 'j' : 'i';
    PolarOperatorChar = '<';
    ConvertCurrentPreferences(Preferences, block.format);
    return true;
}

DefaultsBlock CurrentDefaultsBlock()
{
    DefaultsBlock b;
    b.unitSystem = DefaultUnitSystem;
    b.stopCriteria = DefaultStopCriteria;
    b.varInfo = DefaultVarInfoStore;
    b.format = DefaultsBlock::kCurrentFormat;
    b.preferences = DefaultPreferences;
    return b;
}

bool WriteDefaultsFile()
{
    int code = 0;
    const std::string folder = UserConfigFolder();
    if (!EnsureFolder(folder)) {
        ReportIOError(5);
        return false;
    }
    if (!WriteFileAtomically(UserDefaultsFilePath(), EncodeDefaultsBlock(CurrentDefaultsBlock()), code)) {
        ReportIOError(code);
        return false;
    }
    return true;
}

} // namespace kav
