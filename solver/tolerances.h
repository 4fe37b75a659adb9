// Stop criteria of every Newton and single-unknown iteration, and the step
// settings of equation-based integrals. Both are carried in documents and,
// as defaults, in the defaults file.
#pragma once

#include "runtime/byte_record.h"
#include "settings/preferences.h"

#include <cstddef>
#include <cstdint>

namespace kav {

// The stored 28-byte record: residual tolerance, change tolerance (80-bit
// each), maximum iterations, maximum seconds (int32 each).
struct TStopCriteriaRec : ByteRecord<28> {
    long double ResidualTolerance() const { return Real80(0); }
    long double ChangeTolerance() const { return Real80(10); }
    std::int32_t MaxIterations() const { return I32(20); }
    std::int32_t MaxSeconds() const { return I32(24); }
    void SetResidualTolerance(long double v) { SetReal80(0, v); }
    void SetChangeTolerance(long double v) { SetReal80(10, v); }
    void SetMaxIterations(std::int32_t v) { SetI32(20, v); }
    void SetMaxSeconds(std::int32_t v) { SetI32(24, v); }
};

// Relative residual 1E-6, change in variables 1E-9, 250 iterations, 3600 seconds.
TStopCriteriaRec FactoryStopCriteria();

inline TStopCriteriaRec StopCriteria = FactoryStopCriteria();
inline TStopCriteriaRec DefaultStopCriteria = FactoryStopCriteria();

// Step control of equation-based integrals; fractions are of the integration range.
struct TIntegrationSettings {
    std::int32_t checkInterval = 5;            // accumulated steps between step-size checks
    long double smallestStepFraction = 0.0005L;  // 1 / maximum number of steps
    long double largestStepFraction = 0.02L;     // 1 / minimum number of steps
    long double reduceThreshold = 0.001L;        // halve and redo above this relative error
    long double increaseThreshold = 1E-5L;       // grow fivefold below this relative error
    long double fixedStepFraction = -0.004L;     // 1 / fixed number of steps; negative when the step varies
    bool operator==(const TIntegrationSettings&) const = default;
};

inline TIntegrationSettings IntegrationSettings;
inline TIntegrationSettings DefaultIntegrationSettings;

// The stored forms of the integration settings.
//
// In the preferences record (the defaults file): the check interval as an
// int16 at 160, the smallest and largest step fractions and the reduce and
// increase thresholds as 80-bit values at 84, 94, 104 and 114, the fixed step
// fraction at 174. A check interval beyond the int16 range is stored at its limit.
void PutIntegrationSettings(PreferencesRec& preferences, const TIntegrationSettings& settings);
TIntegrationSettings GetIntegrationSettings(const PreferencesRec& preferences);

// In the 607-byte uncertainty settings block of a document: the fixed step
// fraction at 402, the smallest and largest fractions and the two thresholds
// at 412, 422, 432 and 442, the check interval as an int32 at 572. False (and
// nothing read or written) when the block is shorter than 576 bytes.
constexpr std::size_t kUncertaintyBlockIntegrationEnd = 576;
bool PutIntegrationSettings(std::uint8_t* block, std::size_t blockSize, const TIntegrationSettings& settings);
bool GetIntegrationSettings(const std::uint8_t* block, std::size_t blockSize, TIntegrationSettings& settings);

} // namespace kav
