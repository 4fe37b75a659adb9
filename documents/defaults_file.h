// The defaults file KAV.DFT: the default unit system, tolerances, default
// variable information and preferences, kept between runs.
//
// The per-user copy lives in the per-user config folder and is written by the
// Store buttons; the program ships a copy holding the factory defaults in its
// data folder, read when the per-user copy is missing or unreadable.
#pragma once

#include "documents/default_var_info_store.h"
#include "settings/preferences.h"
#include "solver/tolerances.h"
#include "variables/unit_system.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// The block as stored: unit system (15 bytes), stop criteria (28), default
// variable information (1664), format byte, preferences (254).
struct DefaultsBlock {
    TUnitSystemRec unitSystem;
    TStopCriteriaRec stopCriteria;
    TDefaultVarInfoTable varInfo;
    std::uint8_t format = kCurrentFormat;
    PreferencesRec preferences;

    static constexpr std::uint8_t kCurrentFormat = 10;
    static constexpr std::size_t kUnitSystemOffset = 0;
    static constexpr std::size_t kStopCriteriaOffset = 15;
    static constexpr std::size_t kVarInfoOffset = 43;
    static constexpr std::size_t kFormatOffset = 1707;
    static constexpr std::size_t kPreferencesOffset = 1708;
    static constexpr std::size_t kSize = 1962;

    bool operator==(const DefaultsBlock&) const = default;
};

// The stored copy of the preferences (the current ones are Preferences).
inline PreferencesRec DefaultPreferences = FactoryPreferences();

// The program's factory defaults, the one definition the shipped file is made from.
DefaultsBlock FactoryDefaultsBlock();

std::vector<std::uint8_t> EncodeDefaultsBlock(const DefaultsBlock& block);

// Reads a defaults file's bytes in any of its formats, bringing older layouts
// to the current one (preference defaults, display formats, tolerances);
// integration receives the step settings the file implies. Every value is
// checked against its field's range: one outside it takes the factory
// default's place, and replaced (when given) names each value replaced. False
// when the bytes end before the block does.
bool DecodeDefaultsFile(const std::vector<std::uint8_t>& bytes, DefaultsBlock& block,
                        TIntegrationSettings& integration, std::vector<std::string>* replaced = nullptr);
// The warning that names the values of a defaults file replaced by the
// factory defaults.
std::string DefaultsReplacedText(const std::string& fileName, const std::vector<std::string>& replaced);

// The per-user defaults file and the shipped one.
std::string UserDefaultsFilePath();
std::string ShippedDefaultsFilePath();

// Start-up: reads the per-user file, else the shipped one, makes its contents
// the defaults and the current settings, and tests whether the per-user
// folder can be written. False (after message 560) when neither file can be
// read: the program cannot go on.
bool ReadDefaults();

// The block of the current defaults (DefaultUnitSystem, DefaultStopCriteria,
// DefaultVarInfoStore, DefaultPreferences).
DefaultsBlock CurrentDefaultsBlock();

// Stores the current defaults in the per-user file atomically. A failure is
// reported (ReportIOError) and leaves the old file as it was.
bool WriteDefaultsFile();

} // namespace kav
