// Stop criteria of every Newton and single-unknown iteration, and the step
// settings of equation-based integrals. Both are carried in documents and,
// as defaults, in the defaults file.
#pragma once

#include "runtime/byte_record.h"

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

} // namespace kav
