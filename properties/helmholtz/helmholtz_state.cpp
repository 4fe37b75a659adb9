#include "properties/helmholtz/helmholtz_state.h"

#include "properties/helmholtz/helmholtz_pairs.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <cmath>
#include <utility>

namespace kav {

namespace {

std::string Automatic4(real x)
{
    return FormatValueText(NumberFormat{nfAutomatic, 4, 0}, x);
}

void SetRangeHelpContext(const THelmholtzFluid& fluid)
{
    if (fluid.HelpId >= 1)
        PendingHelpContext = fluid.HelpId;
}

} // namespace

void CheckHelmholtzRange(THelmholtzFluid& fluid, std::int32_t indicator, real value)
{
    if (indicator == hiT) {
        if (value < fluid.Tmin || value > fluid.Tmax) {
            SetRangeHelpContext(fluid);
            SetError(137, Automatic4(fluid.Tmin) + " < T [K] < " + Automatic4(fluid.Tmax), Automatic4(value) + " K");
        }
    } else if (indicator == hiP) {
        if (value < 1e-6L || value > fluid.Pmax) {
            SetRangeHelpContext(fluid);
            SetError(140, "0 < P [kPa] < " + Automatic4(fluid.Pmax));
        }
    }
}

void SolveHelmholtzState(THelmholtzFluid& fluid, std::int32_t argCount, std::int32_t wanted,
                         std::int32_t indicator1, std::int32_t indicator2, real value1, real value2)
{
    const std::int32_t savedError = ErrorNumber;
    ErrorNumber = 0;
    if (argCount != 2) {
        ErrorNumber = 201;
        return;
    }
    if (indicator1 == indicator2) {
        ErrorNumber = 202;
        return;
    }
    if (wanted == indicator1 || wanted == indicator2) {
        ErrorNumber = 203;
        return;
    }
    // Only T, P, h, u, s, v and x describe a state of these fluids (the
    // moist-air indicators do not), refused already when the call is checked.
    auto known = [](std::int32_t k) { return k >= hiT && k <= hiX; };
    if (!known(indicator1) || !known(indicator2)) {
        ErrorNumber = 28;
        return;
    }
    if (fluid.ValidateOnly)
        return;
    if (indicator2 < indicator1) {
        std::swap(indicator1, indicator2);
        std::swap(value1, value2);
    }
    // A call of this fluid with the inputs of the last state is answered
    // from it; (T, P) is always solved afresh.
    std::array<real, 10>& block = HelmholtzStateBlock;
    if (block[9] == fluid.FluidId && std::fabs(value1 - block[indicator1 - 1]) < 1e-9L &&
        std::fabs(value2 - block[indicator2 - 1]) < 1e-9L && !(indicator1 == hiT && indicator2 == hiP)) {
        ErrorNumber = savedError;
        return;
    }
    ConvertPropertyToSI(indicator1, value1);
    ConvertPropertyToSI(indicator2, value2);
    if (!fluid.RangeCheckOff) {
        CheckHelmholtzRange(fluid, indicator1, value1);
        if (ErrorNumber <= 0)
            CheckHelmholtzRange(fluid, indicator2, value2);
        if (ErrorNumber > 0)
            return;
    }
    // The pair routines work per unit mass.
    const bool molar = UnitSystem.MolarBasis();
    auto perMass = [&](std::int32_t indicator, real& value) {
        if (molar && indicator >= hiH && indicator <= hiV)
            value /= fluid.M;
    };
    perMass(indicator1, value1);
    perMass(indicator2, value2);
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(fluid, w);
    solver.Run(indicator1, indicator2, value1, value2);
    if (ErrorNumber > 0) {
        block.fill(999);
        return;
    }
    real T = w.T, P = w.P, h = w.h, u = w.u, s = w.s, v = w.v;
    ConvertPropertyFromSI(hiT, T);
    ConvertPropertyFromSI(hiP, P);
    ConvertPropertyFromSI(hiH, h);
    ConvertPropertyFromSI(hiU, u);
    ConvertPropertyFromSI(hiS, s);
    ConvertPropertyFromSI(hiV, v);
    if (molar) {
        h *= fluid.M;
        u *= fluid.M;
        s *= fluid.M;
        v *= fluid.M;
    }
    block[0] = T;
    block[1] = P;
    block[2] = h;
    block[3] = u;
    block[4] = s;
    block[5] = v;
    block[6] = w.x;
    block[9] = fluid.FluidId;
}

} // namespace kav
