#include "properties/helmholtz/carbon_dioxide.h"

#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/helmholtz_state.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <cmath>
#include <numbers>

namespace kav {

namespace {

const char kFile[] = "co2_span_wagner_1996.tsv";

struct CO2Tables {
    AncillaryTerms pressure, liquid, vapour;
    std::vector<real> viscosityDilute, viscosityDensity;  // a_0..a_4; e_1..e_7
    std::vector<real> conductivityC, conductivityB;       // c_1..c_5; b_0..b_7
    std::vector<real> conductivityExcess;                 // d_1..d_4
    CO2Tables()
    {
        const CoefficientFile& file = CoefficientFile::Shipped(kFile);
        pressure = AncillaryTerms(file.Table("saturation_pressure"), "a");
        liquid = AncillaryTerms(file.Table("saturated_liquid_density"), "a");
        vapour = AncillaryTerms(file.Table("saturated_vapour_density"), "a");
        const CoefficientTable& vd = file.Table("viscosity_dilute");
        for (std::size_t r = 0; r < vd.RowCount(); ++r)
            viscosityDilute.push_back(vd.Number(r, "a"));
        const CoefficientTable& vr = file.Table("viscosity_density");
        for (std::size_t r = 0; r < vr.RowCount(); ++r)
            viscosityDensity.push_back(vr.Number(r, "e"));
        const CoefficientTable& cd = file.Table("conductivity_dilute");
        for (std::size_t r = 0; r < cd.RowCount(); ++r) {
            if (cd.Text(r, "c") != "-")
                conductivityC.push_back(cd.Number(r, "c"));
            conductivityB.push_back(cd.Number(r, "b"));
        }
        const CoefficientTable& ce = file.Table("conductivity_excess");
        for (std::size_t r = 0; r < ce.RowCount(); ++r)
            conductivityExcess.push_back(ce.Number(r, "d"));
    }
};

const CO2Tables& Tables()
{
    static const CO2Tables tables;
    return tables;
}

real ToUser(std::int32_t kind, real v)
{
    ConvertPropertyFromSI(kind, v);
    return v;
}

real ToSI(std::int32_t kind, real v)
{
    ConvertPropertyToSI(kind, v);
    return v;
}

} // namespace

THelmholtzCO2::THelmholtzCO2()
{
    static const Equation& equation = LoadEquation(kFile);
    UseEquation(equation);
    FluidId = 29;
    PlotTmin = 220;
    PlotTmax = 400;
    SigmaTmin = 233.15L;
    SigmaTmax = 304.1L;
    Sigma[0] = 0.0759675L;
    Sigma[1] = -0.0050913L;
    Sigma[2] = 0.0039907L;
    SigmaExp[0] = 1.25L;
    SigmaExp[1] = 2.25L;
    SigmaExp[2] = 3.25L;
    R = 8.3144L;
    Tc = 304.128L;
    Pc = 7377.3L;
    vc = 1 / 467.6L;
    M = 44.01L;
    Tmin = 216.591L;
    Tmax = 1100;
    Pmax = 800000;
}

real THelmholtzCO2::ResidualTerm(int kind, real tau, real delta)
{
    switch (kind) {
    case 0: return ResidualAlpha(tau, delta);
    case 1: return ResidualAlphaTau(tau, delta);
    case 2: return ResidualAlphaDelta(tau, delta);
    default: return 0;
    }
}

real THelmholtzCO2::ComputeSatPressure(real T)
{
    return Pc * std::exp(Tc / T * Tables().pressure.Sum({1 - T / Tc}));
}

// The start values reduce with the publication's 304.1282 K and 467.6 kg/m3.
real THelmholtzCO2::ComputeSatLiquidDensity(real T)
{
    return SatDensityAtT(T, 467.6L * std::exp(Tables().liquid.Sum({1 - T / 304.1282L})), true);
}

real THelmholtzCO2::ComputeSatVaporDensity(real T)
{
    return SatDensityAtT(T, 467.6L * std::exp(Tables().vapour.Sum({1 - T / 304.1282L})), false);
}

void THelmholtzCO2::RangeError(real lower, real upper, real T)
{
    if (HelpId >= 1)
        PendingHelpContext = HelpId;
    SetError(137, HelmholtzValueText(SIToUserUnits(pkTemperature, lower), 4) + " " + GetPropertyUnitText(pkTemperature) +
                      " <= T <= " + HelmholtzValueText(SIToUserUnits(pkTemperature, upper), 4) + " " +
                      GetPropertyUnitText(pkTemperature),
             HelmholtzUserValueText(pkTemperature, T, 9));
}

real THelmholtzCO2::CO2Viscosity(real T, real rho)
{
    if (T < 200 || T > 1500) {
        RangeError(200, 1500, T);
        return -999;
    }
    const CO2Tables& t = Tables();
    const real lnT = std::log(T / 251.196L);
    real lnS = 0, power = 1;
    for (real a : t.viscosityDilute) {
        lnS += a * power;
        power *= lnT;
    }
    const real eta0 = 1.00697L * std::sqrt(T) / std::exp(lnS);
    real Pd = 0;
    power = 1;
    for (real e : t.viscosityDensity) {
        power *= rho;
        Pd += e * power;
    }
    const real etaL = 1 / ((1 / rho - (7.41e-4L - 3.3e-7L * T)) * (18.56L + 0.014L * T));
    // Logistic switches of unit steepness; in extended precision their
    // exponentials stay finite over every state of the range.
    const real sT = 1 / (1 + std::exp(-(T - 302)));
    const real sR = 1 / (1 + std::exp(-(rho - 467.689L)));
    return (eta0 + Pd * sT + Pd * (1 - sR) * (1 - sT) + (etaL - eta0) * sR * (1 - sT)) * 1e-6L;
}

real THelmholtzCO2::Viscosity(TPropertyArgs& a)
{
    real T = 0, rho = 0, P = 0;
    if (!TransportState("Viscosity", a, T, rho, P)) {
        if (ErrorNumber == 214)
            PendingHelpContext = 144;
        return -999;
    }
    if (P > 100000) {
        if (HelpId >= 1)
            PendingHelpContext = HelpId;
        SetError(140, "P <= 100 MPa");
        return -999;
    }
    if (UnitSystem.MolarBasis())
        rho *= M;
    real eta = CO2Viscosity(T, rho);
    if (ErrorNumber > 0)
        return -999;
    ConvertPropertyFromSI(pkViscosity, eta);
    return eta;
}

real THelmholtzCO2::Conductivity(TPropertyArgs& a)
{
    if (ValidateOnly)
        return -999;
    SolveHelmholtzState(*this, ArgCount, StateIndicatorForCall(), Indicators[0], Indicators[1], a[0], a[1]);
    if (ErrorNumber > 0)
        return -999;
    const real x = HelmholtzStateBlock[6];
    if (RefuseTwoPhase(x, "Conductivity", 130))
        return -999;
    // Its critical enhancement diverges there.
    if (RefuseAtCriticalPoint(x, HelmholtzStateBlock[0], "Conductivity"))
        return -999;
    // Off the saturation boundary into the phase of the state (x is -100 for
    // a compressed liquid and 100 for a vapour) by 0.001 kPa in every unit
    // system (0.001 bar or psia is another state); a vapour below 10 kPa by
    // 1e-4 of its pressure, which 0.001 would take below zero.
    real P = ToSI(pkPressure, HelmholtzStateBlock[1]);
    if (x <= 0.001L)
        P += 0.001L;
    else if (x >= 0.999L)
        P -= std::min<real>(0.001L, 1e-4L * P);
    const real T = ToSI(pkTemperature, HelmholtzStateBlock[0]);
    real rho = ToSI(pkDensity, 1 / HelmholtzStateBlock[5]);
    if (UnitSystem.MolarBasis())
        rho *= M;
    real lambda = CO2Conductivity(rho, P, T);
    if (ErrorNumber > 0)
        return -999;
    ConvertPropertyFromSI(pkConductivity, lambda);
    return lambda;
}

bool THelmholtzCO2::StateAt(std::int32_t wanted, std::int32_t i1, real v1, std::int32_t i2, real v2, real& value,
                            real& x)
{
    SolveHelmholtzState(*this, 2, wanted, i1, i2, v1, v2);
    if (ErrorNumber > 0)
        return false;
    value = HelmholtzStateBlock[static_cast<std::size_t>(wanted - 1)];
    x = HelmholtzStateBlock[6];
    return true;
}

// cp at (T, P): h at T +- 1e-4 K (in every unit system); when the two
// states lie on either side of the saturation line, the one whose density is
// farther from rho is moved to the other side of T.
bool THelmholtzCO2::Cp(real T, real P, real rho, real& cp)
{
    const real Pu = ToUser(pkPressure, P);
    // At the range's lowest temperature both states lie above it.
    auto at = [&](real dK) { return ToUser(pkTemperature, T + dK); };
    real T1 = at(1e-4L), T2 = BelowRange(at(-1e-4L)) ? at(2e-4L) : at(-1e-4L);
    real h1 = 0, h2 = 0, x1 = 0, x2 = 0, v1 = 0, v2 = 0, dummy = 0;
    if (!StateAt(hiH, hiT, T1, hiP, Pu, h1, x1))
        return false;
    v1 = HelmholtzStateBlock[5];
    if (!StateAt(hiH, hiT, T2, hiP, Pu, h2, x2))
        return false;
    v2 = HelmholtzStateBlock[5];
    if (x1 != x2) {
        const real rho1 = ToSI(pkDensity, 1 / v1), rho2 = ToSI(pkDensity, 1 / v2);
        const real scale = UnitSystem.MolarBasis() ? M : 1;
        if (std::fabs(rho1 * scale - rho) >= std::fabs(rho2 * scale - rho)) {
            T1 = at(-2e-4L);
            if (!StateAt(hiH, hiT, T1, hiP, Pu, h1, dummy))
                return false;
        } else {
            T2 = at(2e-4L);
            if (!StateAt(hiH, hiT, T2, hiP, Pu, h2, dummy))
                return false;
        }
    }
    real dh = ToSI(pkEnthalpy, h1) - ToSI(pkEnthalpy, h2);
    if (UnitSystem.MolarBasis())
        dh /= M;
    cp = dh / (ToSI(pkTemperature, T1) - ToSI(pkTemperature, T2));
    return true;
}

// cv at (T, rho): u at T and T - 1e-5 K at the volume 1/rho (T + 1e-5 K when
// the two states differ in phase).
bool THelmholtzCO2::CvAt(real T, real rho, real& cv)
{
    const real Tu = ToUser(pkTemperature, T);
    real vu = ToUser(pkVolume, 1 / rho);
    if (UnitSystem.MolarBasis())
        vu *= M;
    real u1 = 0, u2 = 0, x1 = 0, x2 = 0;
    auto at = [&](real dK) { return ToUser(pkTemperature, T + dK); };
    real T2 = BelowRange(at(-1e-5L)) ? at(1e-5L) : at(-1e-5L);
    if (!StateAt(hiU, hiT, Tu, hiV, vu, u1, x1) || !StateAt(hiU, hiT, T2, hiV, vu, u2, x2))
        return false;
    if (x1 != x2) {
        T2 = at(1e-5L);
        if (!StateAt(hiU, hiT, T2, hiV, vu, u2, x2))
            return false;
    }
    real du = ToSI(pkIntEnergy, u1) - ToSI(pkIntEnergy, u2);
    if (UnitSystem.MolarBasis())
        du /= M;
    cv = du / (ToSI(pkTemperature, Tu) - ToSI(pkTemperature, T2));
    return true;
}

// K = d rho/d P at T (kg/m3 per MPa) from the densities at 0.9999 P and 1.0001 P;
// below Tc, when the saturation pressure lies between those two, from two
// pressures 2e-4 P apart on the side of P, so that both densities are of the
// state's own phase.
bool THelmholtzCO2::Compressibility(real T, real P, real& K)
{
    const real Tu = ToUser(pkTemperature, T);
    real low = 0.9999L, high = 1.0001L;
    if (T < Tc) {
        const real Psat = SatPressure(T);
        if (low * P <= Psat && Psat <= high * P) {
            low = P < Psat ? 0.9998L : 1;
            high = low + 0.0002L;
        }
    }
    real vLow = 0, vHigh = 0, x = 0;
    if (!StateAt(hiV, hiT, Tu, hiP, ToUser(pkPressure, low * P), vLow, x) ||
        !StateAt(hiV, hiT, Tu, hiP, ToUser(pkPressure, high * P), vHigh, x))
        return false;
    real rhoLow = ToSI(pkDensity, 1 / vLow), rhoHigh = ToSI(pkDensity, 1 / vHigh);
    if (UnitSystem.MolarBasis()) {
        rhoLow *= M;
        rhoHigh *= M;
    }
    const real PMPa = P / 1000;
    K = (rhoLow - rhoHigh) / (PMPa * -0.0002L);
    return true;
}

real THelmholtzCO2::CO2Conductivity(real rho, real P, real T)
{
    if (T < 200 || T > 1000) {
        RangeError(200, 1000, T);
        return -999;
    }
    if (P > 100000) {
        if (HelpId >= 1)
            PendingHelpContext = HelpId;
        SetError(140, "P <= 100 MPa");
        return -999;
    }
    const CO2Tables& t = Tables();
    // Dilute gas, mW/m-K.
    real sum = 0;
    for (std::size_t i = 1; i <= t.conductivityC.size(); ++i)
        sum += t.conductivityC[i - 1] * CalcIntPower(2 - static_cast<std::int32_t>(i), T / 100);
    const real cint = 1 + std::exp(-183.5L / T) * sum;
    const real r2 = 0.4L * cint;
    const real Tstar = T / 251.196L;
    real Z = 0;
    for (std::size_t i = 0; i < t.conductivityB.size(); ++i)
        Z += t.conductivityB[i] / CalcIntPower(static_cast<std::int32_t>(i), Tstar);
    const real lambda0 = 0.475598L * std::sqrt(T) * (1 + r2) / Z;
    // Excess.
    real excess = 0, power = 1;
    for (real d : t.conductivityExcess) {
        power *= rho;
        excess += d * power;
    }
    // Critical enhancement. Its heat capacities and compressibilities are
    // differences of states solved beside (T, P); where such a state has no
    // value (next to Tc the isobar 1e-4 K away crosses the saturation
    // pressure, beyond which the phase's branch of the equation does not
    // reach), or the difference is no slope of a stable state, the slope of
    // the equation of state itself at the state's density: a difference
    // that failed left no number (cp came out 0, the conductivity NaN) or,
    // its error lost to the next state solved, a compressibility of 0.
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(*this, w);
    bool ownSlopes = false;
    HelmholtzPairSolver::PhaseSlopes own;
    auto slopesHere = [&]() -> const HelmholtzPairSolver::PhaseSlopes& {
        if (!ownSlopes) {
            own = solver.SlopesAt(T, rho);
            ownSlopes = true;
        }
        return own;
    };
    // Within 5 % of Tc, where cp and the compressibility change so fast that
    // a difference over 1e-4 K stands several per cent off the slope at the
    // state, the slope is taken when the difference parts from it by more than
    // 1 %, as SpecHeat does.
    const bool nearCritical = std::fabs(T / Tc - 1) < 0.05L;
    auto closeTo = [](real difference, real slope) { return std::fabs(difference - slope) <= 0.01L * std::fabs(slope); };
    auto K = [&](real t, real& k) {
        if (Compressibility(t, P, k) && k > 0 && std::isfinite(k) &&
            !(nearCritical && t == T && !closeTo(k, 1000 / slopesHere().pRho)))
            return true;
        ErrorNumber = 0;
        real r = rho;
        if (t != T) {
            solver.Run(hiT, hiP, t, P);
            if (ErrorNumber > 0)
                return false;
            r = 1 / w.v;
        }
        const real pRho = t != T ? solver.SlopesAt(t, r).pRho : slopesHere().pRho;
        k = 1000 / pRho;  // kg/m3 per MPa
        return k > 0 && std::isfinite(k);
    };
    auto unavailable = [&] {
        ErrorNumber = 0;
        SetError(142, "Conductivity");
        return -999;
    };
    constexpr real pc = 7.3721L, rhoc = 467.69L;
    real critical = 0;
    real X, K1 = 0, K2 = 0;
    if (T < 445) {
        if (!K(T, K1) || !K(450, K2))
            return unavailable();
        X = pc * rho / (rhoc * rhoc) * ((T / Tc) * K1 - (450 / Tc) * (450 / T) * K2);
    } else {
        if (!K(445, K1) || !K(450, K2))
            return unavailable();
        X = pc * rho / (rhoc * rhoc) * (K1 - (450.0L / 445) * K2);
    }
    if (X > 0) {
        real xi = 1.5e-10L * CalcPower(X / 0.052L, 0.63L / 1.2415L);
        if (T >= 445)
            xi *= std::exp(-(T - 445) / 10);
        const real y = 2.5e9L * xi;
        const real pi = std::numbers::pi_v<real>;
        const real omega0 = (2 / pi) * (1 - std::exp(-1 / (1 / y + (y * rhoc / rho) * (y * rhoc / rho) / 3)));
        real cp = 0, cv = 0;
        if (!Cp(T, P, rho, cp) || !CvAt(T, rho, cv) || !(cv > 0 && cp >= cv && std::isfinite(cp)) ||
            (nearCritical && !(closeTo(cp, slopesHere().cp) && closeTo(cv, slopesHere().cv)))) {
            ErrorNumber = 0;
            cp = slopesHere().cp;
            cv = slopesHere().cv;
            if (!(cv > 0 && cp >= cv && std::isfinite(cp)))
                return unavailable();
        }
        const real eta = CO2Viscosity(T, rho) * 1e6L;
        if (ErrorNumber > 0)
            return -999;
        const real omega = (2 / pi) * (((cp - cv) / cp) * std::atan(y) + (cv / cp) * y);
        critical = 1.39446862e-23L * T * rho * cp * 1e12L / (18.84955592154L * eta * xi) * (omega - omega0);
    }
    return (lambda0 + excess + critical) / 1000;
}

} // namespace kav
