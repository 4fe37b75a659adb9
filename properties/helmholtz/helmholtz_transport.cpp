#include "properties/helmholtz/helmholtz_transport.h"

#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/helmholtz_state.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <cmath>
#include <stdexcept>

namespace kav {

namespace {

// The universal coefficients of the hard-sphere scheme (Dymond and Assael).
constexpr real kHardSphereViscosity[8] = {1.0945L, -9.26324L, 71.0385L, -301.9012L,
                                          797.69L, -1221.977L, 987.5574L, -319.4636L};
constexpr real kHardSphereConductivity[6] = {1.0655L, -3.538L, 12.12L, -12.469L, 4.562L, 0};
// The reduced collision integral of the hydrocarbon viscosity (Younglove and Ely).
constexpr real kCollisionIntegral[9] = {-3.0328138281L, 16.918880086L, -37.189364917L,
                                        41.288861858L,  -24.61592114L, 8.948843096L,
                                        -1.8739245042L, 0.209661014L,  -0.009657044L};

void RangeError(const THelmholtzFluid& fluid, real tMin, real tMax, real T)
{
    if (fluid.HelpId >= 1)
        PendingHelpContext = fluid.HelpId;
    SetError(137, HelmholtzTemperatureRangeText(tMin, tMax), HelmholtzUserValueText(pkTemperature, T, 9));
}

real Cubic(const real c[4], real T)
{
    return c[0] + T * (c[1] + T * (c[2] + T * c[3]));
}

// A fit that gives no positive value at T (n-pentane's liquid viscosity, a
// cubic in T, falls through zero at 463.6 K within its stated range up to
// 470 K): refused with the range error naming the temperatures of its range
// where it is positive (the widest such part, its ends found by bisection).
// True when the value is positive.
template <class Fit>
bool FitHolds(const THelmholtzFluid& fluid, Fit&& fit, real tMin, real tMax, real T, real value)
{
    if (value > 0)
        return true;
    constexpr int kPoints = 2000;
    auto at = [&](int i) { return tMin + (tMax - tMin) * i / kPoints; };
    int bestStart = -1, bestEnd = -1, start = -1;
    for (int i = 0; i <= kPoints + 1; ++i) {
        const bool positive = i <= kPoints && fit(at(i)) > 0;
        if (positive && start < 0)
            start = i;
        if (!positive && start >= 0) {
            if (bestStart < 0 || i - 1 - start > bestEnd - bestStart) {
                bestStart = start;
                bestEnd = i - 1;
            }
            start = -1;
        }
    }
    real lo = tMin, hi = tMax;
    if (bestStart >= 0) {
        // Each end where the fit meets zero, to the last place a text shows.
        auto edge = [&](real inside, real outside) {
            for (int k = 0; k < 80; ++k) {
                const real mid = (inside + outside) / 2;
                (fit(mid) > 0 ? inside : outside) = mid;
            }
            return inside;
        };
        lo = bestStart > 0 ? edge(at(bestStart), at(bestStart - 1)) : tMin;
        hi = bestEnd < kPoints ? edge(at(bestEnd), at(bestEnd + 1)) : tMax;
    }
    RangeError(fluid, lo, hi, T);
    return false;
}

// The common head: the state of the call, T in K, v in m^3/kg per unit mass
// and the quality; false (with the error set, or nothing while ValidateOnly)
// when there is nothing to compute.
struct TransportInput {
    real T = 0, v = 0, x = 0;
};

bool SolveTransportInput(THelmholtzFluid& fluid, TPropertyArgs& a, std::string_view property, TransportInput& in)
{
    if (fluid.ValidateOnly)
        return false;
    const std::int32_t wanted = fluid.Indicators[0] == hiU || fluid.Indicators[1] == hiU ? hiH : hiU;
    SolveHelmholtzState(fluid, fluid.ArgCount, wanted, fluid.Indicators[0], fluid.Indicators[1], a[0], a[1]);
    if (ErrorNumber > 0)
        return false;
    const real x = HelmholtzStateBlock[6];
    if (x > 0.001L && x < 0.999L) {
        SetError(214, property, HelmholtzValueText(x, 4));
        PendingHelpContext = 144;
        return false;
    }
    in.x = x;
    in.T = HelmholtzStateBlock[0];
    ConvertPropertyToSI(pkTemperature, in.T);
    in.v = HelmholtzStateBlock[5];
    ConvertPropertyToSI(pkVolume, in.v);
    if (UnitSystem.MolarBasis())
        in.v /= fluid.M;
    return true;
}

int RoundedModel(real model)
{
    return static_cast<int>(RoundHalfEven(model));
}

// Dilute-gas viscosity, Pa s; 1 with the error set when there is none.
real DiluteViscosity(const THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c, real T)
{
    if (c.GasViscosityTMin < 0) {
        SetError(215, "Viscosity");
        return 1;
    }
    if (T < c.GasViscosityTMin || T > c.GasViscosityTMax) {
        RangeError(fluid, c.GasViscosityTMin, c.GasViscosityTMax, T);
        return 1;
    }
    const real* k = c.GasViscosityCoefs;
    const bool root = RoundedModel(c.ViscosityModel / 10) == 1;
    auto fit = [&](real t) {
        return root ? 1e-12L * std::sqrt(t) / (k[0] + k[1] / t + k[2] / (t * t)) : 1e-12L * Cubic(k, t);
    };
    const real mu = fit(T);
    return FitHolds(fluid, fit, c.GasViscosityTMin, c.GasViscosityTMax, T, mu) ? mu : 1;
}

// Dilute-gas conductivity, W/m-K; 1 with the error set when there is none.
real DiluteConductivity(const THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c, real T, bool hardSphere)
{
    if (c.GasConductivityTMin < 0) {
        SetError(hardSphere ? 215 : 142, "Conductivity");
        return 1;
    }
    if (T < c.GasConductivityTMin || T > c.GasConductivityTMax) {
        RangeError(fluid, c.GasConductivityTMin, c.GasConductivityTMax, T);
        return 1;
    }
    const real* k = c.GasConductivityCoefs;
    const bool root = RoundedModel(c.GasConductivityModel) == 1;
    auto fit = [&](real t) { return root ? std::sqrt(t) / (k[0] + k[1] / t + k[2] / (t * t)) : Cubic(k, t); };
    const real lambda = fit(T);
    return FitHolds(fluid, fit, c.GasConductivityTMin, c.GasConductivityTMax, T, lambda) ? lambda : 1;
}

real LiquidViscosity(const THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c, real T)
{
    if (c.LiquidViscosityTMin < 0) {
        SetError(215, "Viscosity");
        return 1;
    }
    if (T < c.LiquidViscosityTMin || T > c.LiquidViscosityTMax) {
        RangeError(fluid, c.LiquidViscosityTMin, c.LiquidViscosityTMax, T);
        return 1;
    }
    const real* k = c.LiquidViscosityCoefs;
    const int n = RoundedModel(c.ViscosityModel / 10);
    const bool inverse = RoundedModel(c.ViscosityModel - 10 * n) == 2;
    auto fit = [&](real t) {
        return inverse ? 1e-6L * (k[0] + k[1] / t + k[2] / (t * t) + k[3] / (t * t * t)) : 1e-6L * Cubic(k, t);
    };
    const real mu = fit(T);
    return FitHolds(fluid, fit, c.LiquidViscosityTMin, c.LiquidViscosityTMax, T, mu) ? mu : 1;
}

real LiquidConductivity(const THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c, real T)
{
    if (c.LiquidConductivityTMin < 0) {
        SetError(215, "Conductivity");
        return 1;
    }
    if (T < c.LiquidConductivityTMin || T > c.LiquidConductivityTMax) {
        RangeError(fluid, c.LiquidConductivityTMin, c.LiquidConductivityTMax, T);
        return 1;
    }
    auto fit = [&](real t) { return Cubic(c.LiquidConductivityCoefs, t); };
    const real k = fit(T);
    return FitHolds(fluid, fit, c.LiquidConductivityTMin, c.LiquidConductivityTMax, T, k) ? k : 1;
}

// V in m^3/mol from v in m^3/kg; Tr = T/Tc; y = V0/V.
real HardSphereY(const THelmholtzFluid& fluid, const THardSphereCoefs& h, real T, real v, real& V)
{
    V = v * fluid.M / 1000;
    const real Tr = T / fluid.Tc;
    const real V0 = (h.HardSphereVolumeCoefs[0] + h.HardSphereVolumeCoefs[1] * Tr + h.HardSphereVolumeCoefs[2] * Tr * Tr) * 1e-6L;
    return V0 / V;
}

real Polynomial(const real* c, int n, real y)
{
    real s = 0;
    for (int i = n - 1; i >= 0; --i)
        s = s * y + c[i];
    return s;
}

real ToUserViscosity(real mu)
{
    ConvertPropertyFromSI(pkViscosity, mu);
    return mu;
}

real ToUserConductivity(real k)
{
    ConvertPropertyFromSI(pkConductivity, k);
    return k;
}

} // namespace

THelmholtzTransportCoefs THelmholtzTransportCoefs::FromTable(const CoefficientTable& table)
{
    THelmholtzTransportCoefs c;
    c.GasConductivityTMin = c.LiquidConductivityTMin = c.GasViscosityTMin = c.LiquidViscosityTMin = -1;
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        const std::string& fit = table.Text(r, "fit");
        real tMin = table.Number(r, "Tmin"), tMax = table.Number(r, "Tmax");
        real k[4] = {table.Number(r, "A"), table.Number(r, "B"), table.Number(r, "C"), table.Number(r, "D")};
        real* coefs = nullptr;
        if (fit == "gas_conductivity") {
            c.GasConductivityModel = table.Number(r, "model");
            c.GasConductivityTMin = tMin;
            c.GasConductivityTMax = tMax;
            coefs = c.GasConductivityCoefs;
        } else if (fit == "liquid_conductivity") {
            c.LiquidConductivityTMin = tMin;
            c.LiquidConductivityTMax = tMax;
            coefs = c.LiquidConductivityCoefs;
        } else if (fit == "gas_viscosity") {
            c.ViscosityModel = table.Number(r, "model");
            c.GasViscosityTMin = tMin;
            c.GasViscosityTMax = tMax;
            coefs = c.GasViscosityCoefs;
        } else if (fit == "liquid_viscosity") {
            c.LiquidViscosityTMin = tMin;
            c.LiquidViscosityTMax = tMax;
            coefs = c.LiquidViscosityCoefs;
        } else {
            throw std::logic_error("transport table " + table.name + ": unknown fit " + fit);
        }
        for (int i = 0; i < 4; ++i)
            coefs[i] = k[i];
    }
    return c;
}

// Dilute-gas viscosity plus the Stiel-Thodos term for polar gases, in micropoise.
real DefaultVapourViscosityAt(const THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c, real T, real v)
{
    const real rhoR = fluid.vc / v;
    const real xi = CalcPower(fluid.Tc, 1.0L / 6) / (std::sqrt(fluid.M) * CalcPower(fluid.Pc / 100, 2.0L / 3));
    real mu = 1e7L * DiluteViscosity(fluid, c, T);
    if (rhoR <= 0.1L) {
        mu += 1.656L * CalcPower(rhoR, 1.111L) / xi;
    } else if (rhoR <= 0.9L) {
        mu += 0.0607L * CalcPower(9.045L * rhoR + 0.63L, 1.739L) / xi;
    } else if (rhoR <= 2.2L) {
        mu += std::pow(10.0L, 4 - std::pow(10.0L, 0.6439L - 0.1005L * rhoR)) / xi;
    } else if (rhoR < 2.6L) {
        const real d = 4.75e-4L * (rhoR * rhoR * rhoR - 10.65L) * (rhoR * rhoR * rhoR - 10.65L);
        mu += std::pow(10.0L, 4 - std::pow(10.0L, 0.6439L - 0.1005L * rhoR - d)) / xi;
    } else {
        if (fluid.HelpId >= 1)
            PendingHelpContext = fluid.HelpId;
        SetError(140, "reduced density < 2.6");
    }
    return mu / 1e7L;
}

// Dilute-gas conductivity plus the Stiel-Thodos dense-gas term, W/m-K.
real DefaultVapourConductivityAt(const THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c, real T, real v,
                                 bool hardSphere)
{
    const real rhoR = fluid.vc / v;
    const real Zc = fluid.Pc * fluid.vc / (fluid.GasConstant() * fluid.Tc);
    const real gamma = CalcPower(fluid.Tc, 1.0L / 6) * CalcIntPower(5, Zc) * std::sqrt(fluid.M) /
                       CalcPower(fluid.Pc / 100, 2.0L / 3);
    real k = DiluteConductivity(fluid, c, T, hardSphere);
    // 14.0E-8, 13.1E-8 and 2.976E-8 cal/s-cm-K times 418.4
    if (rhoR <= 0.5L)
        k += 5.8576e-5L * (std::exp(0.535L * rhoR) - 1) / gamma;
    else if (rhoR <= 2.0L)
        k += 5.48104e-5L * (std::exp(0.67L * rhoR) - 1.069L) / gamma;
    else if (rhoR <= 2.8L)
        k += 1.2451584e-5L * (std::exp(1.155L * rhoR) + 2.016L) / gamma;
    else
        ErrorNumber = 141;
    return k;
}

real DefaultHelmholtzViscosity(THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c, TPropertyArgs& a)
{
    TransportInput in;
    if (!SolveTransportInput(fluid, a, "Viscosity", in))
        return -999;
    const real mu = in.x >= 0.999L ? DefaultVapourViscosityAt(fluid, c, in.T, in.v) : LiquidViscosity(fluid, c, in.T);
    return ToUserViscosity(mu);
}

real DefaultHelmholtzConductivity(THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c, TPropertyArgs& a)
{
    TransportInput in;
    if (!SolveTransportInput(fluid, a, "Conductivity", in))
        return -999;
    const real k = in.x >= 0.999L ? DefaultVapourConductivityAt(fluid, c, in.T, in.v, false)
                                  : LiquidConductivity(fluid, c, in.T);
    return ToUserConductivity(k);
}

real HardSphereHelmholtzViscosity(THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c,
                                  const THardSphereCoefs& h, TPropertyArgs& a)
{
    TransportInput in;
    if (!SolveTransportInput(fluid, a, "Viscosity", in))
        return -999;
    if (in.x >= 0.999L)
        return ToUserViscosity(DefaultVapourViscosityAt(fluid, c, in.T, in.v));
    return ToUserViscosity(HardSphereViscosityAt(fluid, h, in.T, in.v));
}

real HardSphereViscosityAt(const THelmholtzFluid& fluid, const THardSphereCoefs& h, real T, real v)
{
    real V = 0;
    const real y = HardSphereY(fluid, h, T, v, V);
    const real S = Polynomial(kHardSphereViscosity, 8, y);
    return std::pow(10.0L, S) * std::sqrt(fluid.M / 1000 * fluid.R * T) / (6.035e8L * CalcPower(V, 2.0L / 3));
}

real HardSphereHelmholtzConductivity(THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c,
                                     const THardSphereCoefs& h, TPropertyArgs& a)
{
    TransportInput in;
    if (!SolveTransportInput(fluid, a, "Conductivity", in))
        return -999;
    if (in.x >= 0.999L)
        return ToUserConductivity(DefaultVapourConductivityAt(fluid, c, in.T, in.v, true));
    if (h.ConductivityRoughness == -999) {
        SetError(142, "Conductivity");
        return ToUserConductivity(1);
    }
    return ToUserConductivity(HardSphereConductivityAt(fluid, h, in.T, in.v));
}

real HardSphereConductivityAt(const THelmholtzFluid& fluid, const THardSphereCoefs& h, real T, real v)
{
    real V = 0;
    const real y = HardSphereY(fluid, h, T, v, V);
    const real S = Polynomial(kHardSphereConductivity, 6, y);
    const real roughness = h.ConductivityRoughness + (T / fluid.Tc - 1) * h.ConductivityRoughnessSlope;
    return std::pow(10.0L, S) * roughness * std::sqrt(fluid.R * T / (fluid.M / 1000)) / (1.936e7L * CalcPower(V, 2.0L / 3));
}

namespace {

// Dilute-gas viscosity of the hydrocarbon pair, micropascal-seconds.
real HydrocarbonDiluteViscosity(const THelmholtzHydrocarbonTransport& c, real T)
{
    const real x = c.WellDepth / T;
    real sum = 0;
    for (int i = 1; i <= 9; ++i)
        sum += kCollisionIntegral[i - 1] * CalcPower(x, (4.0L - i) / 3);
    const real omega = 1 / sum;
    return c.DiluteViscosityFactor * std::sqrt(T) / (c.CollisionDiameter * c.CollisionDiameter * omega);
}

} // namespace

real HydrocarbonViscosityAt(const THelmholtzFluid& fluid, const THelmholtzHydrocarbonTransport& c, real T,
                            real rho)
{
    const real rhoC = 1 / (fluid.vc * fluid.M);
    const real eta0 = HydrocarbonDiluteViscosity(c, T);
    const real* b = c.ViscosityDensityCoefs;
    const real lnT = std::log(T / b[3]);
    const real eta1 = b[0] + b[1] * (b[2] - lnT) * (b[2] - lnT);
    const real* k = c.ExcessViscosityCoefs;
    const real G = k[0] + k[1] / T;
    const real theta = (rho - rhoC) / rhoC;
    const real excess = std::exp(G + CalcPower(rho, 0.1L) * (k[2] + k[3] * CalcPower(T, -1.5L)) +
                                 theta * CalcPower(rho, 0.5L) * (k[4] + k[5] / T + k[6] / (T * T))) -
                        std::exp(G);
    return (eta0 + eta1 * rho + excess) * 1e-6L;
}

real HydrocarbonConductivityAt(const THelmholtzFluid& fluid, const THelmholtzHydrocarbonTransport& c, real T,
                               real rho)
{
    const real* g = c.IdealCpCoefs;
    real sum = 0;
    for (int i = 1; i <= 7; ++i)
        sum += g[i - 1] * CalcIntPower(i - 4, T);
    const real u = g[8] / T;
    const real eu = std::exp(u);
    const real cp0 = fluid.R * (sum + g[7] * u * u * eu / ((eu - 1) * (eu - 1)));
    const real eta0 = HydrocarbonDiluteViscosity(c, T);
    const real lambda0 =
        (0.001L * eta0 / fluid.M) * ((cp0 - 2.5L * fluid.R) * (c.EuckenCoefs[0] + c.EuckenCoefs[1] * c.WellDepth / T) +
                                     3.75L * fluid.R);
    const real* k = c.ConductivityCoefs;
    const real L1 = k[0] + k[1] / T + k[2] / (T * T);
    const real L2 = k[3] + k[4] / T + k[5] / (T * T);
    const real L3 = k[6] + k[7] / T;
    return lambda0 + (L1 + L2 * rho) * rho / (1 + L3 * rho);
}

namespace {

bool HydrocarbonInput(THelmholtzFluid& fluid, TPropertyArgs& a, std::string_view property, real& T, real& rho)
{
    TransportInput in;
    if (!SolveTransportInput(fluid, a, property, in))
        return false;
    T = in.T;
    rho = 1 / (in.v * fluid.M);  // mol/L
    return true;
}

} // namespace

real HydrocarbonViscosity(THelmholtzFluid& fluid, const THelmholtzHydrocarbonTransport& c, TPropertyArgs& a)
{
    real T = 0, rho = 0;
    if (!HydrocarbonInput(fluid, a, "Viscosity", T, rho))
        return -999;
    return ToUserViscosity(HydrocarbonViscosityAt(fluid, c, T, rho));
}

real HydrocarbonConductivity(THelmholtzFluid& fluid, const THelmholtzHydrocarbonTransport& c, TPropertyArgs& a)
{
    real T = 0, rho = 0;
    if (!HydrocarbonInput(fluid, a, "Conductivity", T, rho))
        return -999;
    return ToUserConductivity(HydrocarbonConductivityAt(fluid, c, T, rho));
}

} // namespace kav
