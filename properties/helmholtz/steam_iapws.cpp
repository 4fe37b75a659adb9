#include "properties/helmholtz/steam_iapws.h"

#include "runtime/error_state.h"

#include <cmath>

namespace kav {

namespace {

struct SteamAncillaries {
    AncillarySum pressure, liquid, vapour;
    SteamAncillaries()
    {
        const CoefficientFile& file = CoefficientFile::Shipped("steam_iapws95.tsv");
        pressure.Load(file.Table("saturation_pressure"), "a");
        liquid.Load(file.Table("saturated_liquid_density"), "b");
        vapour.Load(file.Table("saturated_vapour_density"), "c");
    }
};

const SteamAncillaries& Ancillaries()
{
    static const SteamAncillaries tables;
    return tables;
}

} // namespace

THelmholtzSteam::THelmholtzSteam()
{
    static const Equation& equation = LoadEquation("steam_iapws95.tsv");
    UseEquation(equation);
    FluidId = 56;
    PlotTmin = 300;
    PlotTmax = 900;
    R = 8.3144L;
    Tc = 647.096L;
    Pc = 22064;
    vc = 1.0L / 322;
    M = 18.015268L;
    Tmin = 273.15L;
    Tmax = 5000;
    Pmax = 1000000;
    Ancillaries();
}

real THelmholtzSteam::SatPressure(real T)
{
    const real theta = 1 - T / Tc;
    return Pc * std::exp(Tc / T * Ancillaries().pressure.Evaluate(theta));
}

real THelmholtzSteam::SatLiquidDensity(real T)
{
    return (1 + Ancillaries().liquid.Evaluate(1 - T / Tc)) / vc;
}

real THelmholtzSteam::SatVaporDensity(real T)
{
    return std::exp(Ancillaries().vapour.Evaluate(1 - T / Tc)) / vc;
}

void THelmholtzSteam::SatPressureRatio(real x, real& p, real& derivative) const
{
    real f = 0, fPrime = 0;
    Ancillaries().pressure.Evaluate(1 - x, f, fPrime);
    p = std::exp(f / x);
    // d/dx of exp(f(1 - x)/x)
    derivative = -p * (fPrime + f / x) / x;
}

real THelmholtzSteam::SatTemperature(real P)
{
    const real pr = P / Pc;
    const real L = std::log(pr);
    const real c = 2.302585L * L + 7.1226152L;
    real x = 0.57602L + c * (0.042887L + c * (0.00368L + c * (3.837e-4L + c * 3e-5L)));
    if (x < 0.422L)
        x = 0.422L;
    if (x > 0.9996L)
        x = 0.9996L;
    bool converged = false;
    for (int evaluations = 1; evaluations <= 201; ++evaluations) {
        real p = 0, dp = 0;
        SatPressureRatio(x, p, dp);
        if (std::fabs(p - pr) / pr < 8e-6L) {
            converged = true;
            break;
        }
        if (evaluations == 201)
            break;
        // Newton step on ln p against 1/x.
        const real inverse = 1 / x + (L - std::log(p)) / (-x * x * dp / p);
        x = 1 / inverse;
        if (x >= 1)
            x = 0.999999L;
    }
    // Only a search that never converged is a failure, also when the limit
    // was reached on the evaluation that converged.
    if (!converged)
        ErrorNumber = 210;
    return x * Tc;
}

} // namespace kav
