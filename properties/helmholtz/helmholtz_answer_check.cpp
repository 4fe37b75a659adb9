// What the door every property call goes through (substance.h) asks of a
// Helmholtz fluid about the answer it has just given.
#include "properties/helmholtz/helmholtz_fluid.h"
#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/helmholtz_state.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"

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

} // namespace kav
