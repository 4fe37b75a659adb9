// What the door every property call goes through (substance.h) asks of a
// Helmholtz fluid about the answer it has just given.
#include "properties/helmholtz/helmholtz_fluid.h"
#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/helmholtz_state.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"

#include <cmath>
#include <limits>

namespace kav {

bool THelmholtzFluid::AnswerTemperatureRange(real& lowK, real& highK)
{
    lowK = Tmin;
    highK = Tmax;
    return true;
}

real THelmholtzFluid::AnswerStateTemperature()
{
    const PropertyStateBlock& block = HelmholtzStateBlock;
    if (block[9] != FluidId || block[0] == 999)
        return std::numeric_limits<real>::quiet_NaN();
    real T = block[0];
    ConvertPropertyToSI(pkTemperature, T);
    return T;
}

bool THelmholtzFluid::AnswerSaturatedPhasesHold()
{
    const real x = HelmholtzStateBlock[6];
    const real T = AnswerStateTemperature();
    if (!(x >= 0 && x <= 1) || !(T < Tc * (1 - 1e-12L)))
        return true;
    // Both saturated states as the wet state's lever rule takes them.
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    HelmholtzWorkingState liquid, vapour;
    HelmholtzPairSolver(*this, liquid).Run(hiT, hiX, T, 0);
    const bool liquidFound = ErrorNumber <= 0;
    ErrorNumber = 0;
    HelmholtzPairSolver(*this, vapour).Run(hiT, hiX, T, 1);
    const bool found = liquidFound && ErrorNumber <= 0;
    ErrorNumber = error;
    return !found || (vapour.v > liquid.v && vapour.h > liquid.h);
}

PropertyStateBlock* THelmholtzFluid::AnswerStateBlock() { return &HelmholtzStateBlock; }

bool THelmholtzFluid::AnswerSolvedState(SolvedState& state, std::int32_t& indicator1, real& input1,
                                        std::int32_t& indicator2, real& input2)
{
    const PropertyStateBlock& block = HelmholtzStateBlock;
    if (block[9] != FluidId || block[0] == 999)
        return false;
    auto toSI = [&](std::int32_t k, real value) { return UserBlockValueToSI(k, value, M); };
    ReadBlockState(block, FluidId, toSI, state, indicator1, input1, indicator2, input2);
    return true;
}

real THelmholtzFluid::AnswerSaturationPressure(real TK, bool liquidSide, real P)
{
    if (!(TK < Tc))
        return std::numeric_limits<real>::quiet_NaN();
    const real ancillary = SatPressure(TK);
    if (liquidSide ? !(P < ancillary * (1 - 1e-4L)) : !(P > ancillary * (1 + 1e-4L)))
        return ancillary;
    // Beyond the ancillary pressure: the equation's own phase equilibrium
    // (helium's lies 0.56 % below the ancillary pressure at 5.15 K).
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(*this, w);
    HelmholtzPairSolver::OwnSaturation own;
    const std::int32_t error = ErrorNumber;
    const bool found = solver.OwnSaturationAt(TK, own);
    ErrorNumber = error;
    if (!found)
        return ancillary;
    return liquidSide ? std::min(ancillary, own.P) : std::max(ancillary, own.P);
}

bool THelmholtzFluid::AnswerDirectState(SolvedState& state)
{
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(*this, w);
    ErrorNumber = 0;
    // At Tc itself (to the rounding of the user's units) the state is the
    // critical point as the type states it, whatever the quality, which the
    // (T, x) routine gives; its equation's own pressure there lies beside Pc.
    const bool critical = std::fabs(state.T - Tc) <= 1e-9L * Tc;
    const bool wet = critical || (state.x >= 0 && state.x <= 1);
    if (critical)
        solver.Run(hiT, hiX, Tc, 0.5L);
    else if (wet)
        solver.Run(hiT, hiX, state.T, state.x);
    else if (state.v > 0)
        solver.SinglePhase(Tc / state.T, vc / state.v);  // its own phase, at its own density
    else
        return false;
    if (ErrorNumber > 0)
        return false;
    state.P = w.P;
    state.h = w.h;
    state.u = w.u;
    state.s = w.s;
    state.v = w.v;
    return true;
}

} // namespace kav
