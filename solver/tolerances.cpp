/*
 * Builds the starting stop criteria and converts the integral step settings to and from two stored
 * layouts, the preferences record and a raw block of document settings. Each Put has a Get that
 * reads the same offsets, so an offset must change in both at once or stored values come back in
 * the wrong fields. The block versions report a missing or short block by returning false.
 */
#include "solver/tolerances.h"

#include <limits>

namespace kav {

TStopCriteriaRec FactoryStopCriteria()
{
    TStopCriteriaRec s;
    s.SetResidualTolerance(1E-6L);
    s.SetChangeTolerance(1E-9L);
    s.SetMaxIterations(250);
    s.SetMaxSeconds(3600);
    return s;
}

void PutIntegrationSettings(PreferencesRec& p, const TIntegrationSettings& s)
{
    std::int32_t interval = s.checkInterval;
    // The preferences field holds 16 bits, so the value is limited before the cast: 40000 is
    // stored as 32767, where a bare cast would wrap it to -25536.
    if (interval > std::numeric_limits<std::int16_t>::max())
        interval = std::numeric_limits<std::int16_t>::max();
    if (interval < std::numeric_limits<std::int16_t>::min())
        interval = std::numeric_limits<std::int16_t>::min();
    p.SetI16(160, static_cast<std::int16_t>(interval));
    p.SetReal80(84, s.smallestStepFraction);
    p.SetReal80(94, s.largestStepFraction);
    p.SetReal80(104, s.reduceThreshold);
    p.SetReal80(114, s.increaseThreshold);
    p.SetReal80(174, s.fixedStepFraction);
}

TIntegrationSettings GetIntegrationSettings(const PreferencesRec& p)
{
    TIntegrationSettings s;
    s.checkInterval = p.I16(160);
    s.smallestStepFraction = p.Real80(84);
    s.largestStepFraction = p.Real80(94);
    s.reduceThreshold = p.Real80(104);
    s.increaseThreshold = p.Real80(114);
    s.fixedStepFraction = p.Real80(174);
    return s;
}

bool PutIntegrationSettings(std::uint8_t* block, std::size_t blockSize, const TIntegrationSettings& s)
{
    // The limit of 576 is the int32 at 572 plus its four bytes, the furthest field touched, so
    // this one test covers the accesses below.
    if (!block || blockSize < kUncertaintyBlockIntegrationEnd)
        return false;
    PutReal80(block + 402, s.fixedStepFraction);
    PutReal80(block + 412, s.smallestStepFraction);
    PutReal80(block + 422, s.largestStepFraction);
    PutReal80(block + 432, s.reduceThreshold);
    PutReal80(block + 442, s.increaseThreshold);
    PutI32LE(block + 572, s.checkInterval);
    return true;
}

bool GetIntegrationSettings(const std::uint8_t* block, std::size_t blockSize, TIntegrationSettings& s)
{
    if (!block || blockSize < kUncertaintyBlockIntegrationEnd)
        return false;
    s.fixedStepFraction = GetReal80(block + 402);
    s.smallestStepFraction = GetReal80(block + 412);
    s.largestStepFraction = GetReal80(block + 422);
    s.reduceThreshold = GetReal80(block + 432);
    s.increaseThreshold = GetReal80(block + 442);
    s.checkInterval = GetI32LE(block + 572);
    return true;
}

} // namespace kav
