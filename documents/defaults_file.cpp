#include "documents/defaults_file.h"

#include "compiler/problem_model.h"
#include "documents/distributable.h"
#include "documents/file_io.h"
#include "documents/startup.h"
#include "runtime/error_state.h"
#include "runtime/paths.h"
#include "settings/compiler_flags.h"
#include "settings/shell_state.h"
#include "shell/user_folders.h"

#include <algorithm>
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

} // namespace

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
                        TIntegrationSettings& integration)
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
    bool read = false;
    if (DistributableMode) {
        // A distributable program carries its defaults in its own file.
        std::vector<std::uint8_t> bytes;
        if (!ReadDistributableDefaults(bytes) || !DecodeDefaultsFile(bytes, block, integration)) {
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
        if (ReadWholeFile(path, bytes, code) && DecodeDefaultsFile(bytes, block, integration)) {
            read = true;
            break;
        }
    }
    if (!read) {
        ShowMessageBox(LoadMessageText(560), 0, true);
        return false;
    }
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
