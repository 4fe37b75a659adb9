#include "properties/helmholtz/steam_iapws.h"

#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/helmholtz_state.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <cmath>
#include <utility>

namespace kav {

namespace {

// The IAPS 1985 transport tables.
struct SteamTransportTables {
    real H[4] = {0, 0, 0, 0};
    real Hij[6][7] = {};
    real L[4] = {0, 0, 0, 0};
    real Lij[5][6] = {};
    // Where each fit holds, from 273.15 K (0 C) as the releases give it.
    TransportBands viscosityRange, conductivityRange;
    SteamTransportTables()
    {
        const CoefficientFile& file = CoefficientFile::Shipped("steam_iaps85_transport.tsv");
        for (auto [section, bands] : {std::pair{"viscosity_range", &viscosityRange},
                                      std::pair{"conductivity_range", &conductivityRange}}) {
            const CoefficientTable& range = file.Table(section);
            bands->lowestT = 273.15L;
            for (std::size_t r = 0; r < range.RowCount(); ++r) {
                bands->topT.push_back(range.Number(r, "T_top"));
                bands->highestP.push_back(range.Number(r, "P_max"));
            }
        }
        const CoefficientTable& h = file.Table("viscosity_dilute");
        for (std::size_t r = 0; r < h.RowCount(); ++r)
            H[static_cast<int>(h.Number(r, "k"))] = h.Number(r, "H");
        const CoefficientTable& hij = file.Table("viscosity_dense");
        for (std::size_t r = 0; r < hij.RowCount(); ++r)
            Hij[static_cast<int>(hij.Number(r, "i"))][static_cast<int>(hij.Number(r, "j"))] = hij.Number(r, "H");
        const CoefficientTable& l = file.Table("conductivity_dilute");
        for (std::size_t r = 0; r < l.RowCount(); ++r)
            L[static_cast<int>(l.Number(r, "k"))] = l.Number(r, "L");
        const CoefficientTable& lij = file.Table("conductivity_dense");
        for (std::size_t r = 0; r < lij.RowCount(); ++r)
            Lij[static_cast<int>(lij.Number(r, "i"))][static_cast<int>(lij.Number(r, "j"))] = lij.Number(r, "L");
    }
};

const SteamTransportTables& TransportTables()
{
    static const SteamTransportTables tables;
    return tables;
}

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
    TransportTables();
}

real THelmholtzSteam::SpecHeat(TPropertyArgs& a)
{
    if (ValidateOnly)
        return -999;
    RangeCheckOff = false;
    SolveHelmholtzState(*this, ArgCount, StateIndicatorForCall(), Indicators[0], Indicators[1], a[0], a[1]);
    if (ErrorNumber > 0)
        return -999;
    if (RefuseTwoPhase(HelmholtzStateBlock[6], "SpecHeat", 139))
        return -999;
    if (RefuseAtCriticalPoint(HelmholtzStateBlock[6], HelmholtzStateBlock[0], "SpecHeat"))
        return -999;
    real T = HelmholtzStateBlock[0];
    ConvertPropertyToSI(pkTemperature, T);
    real rho = 1 / HelmholtzStateBlock[5];
    ConvertPropertyToSI(pkDensity, rho);
    const bool molar = UnitSystem.MolarBasis();
    if (molar)
        rho *= M;
    // A saturated state (quality up to 0.001, or from 0.999) is computed as
    // single-phase: as the phase it is, at that phase's density in the
    // equation's own equilibrium. Its mixture's volume lies inside the dome,
    // where the equation has no state (cp 2.1E+11 at 300 K and x = 0.001).
    const real x = HelmholtzStateBlock[6];
    if (x >= 0 && x <= 1 && T < Tc)
        SaturatedPhaseDensity(x <= 0.5L, T, rho);
    const real delta = rho * vc, tau = Tc / T;
    const HelmholtzDerivatives a0 = IdealTerms(tau, delta, kAlphaTauTau);
    const HelmholtzDerivatives ar =
        ResidualTerms(tau, delta, kAlphaDelta | kAlphaDeltaDelta | kAlphaTauTau | kAlphaDeltaTau);
    constexpr real Rw = kIapwsGasConstant;
    real cv = -tau * tau * (a0.tauTau + ar.tauTau) * Rw;
    const real numerator = 1 + delta * ar.delta - delta * tau * ar.deltaTau;
    real cp = cv + Rw * numerator * numerator / (1 + 2 * delta * ar.delta + delta * delta * ar.deltaDelta);
    ConvertPropertyFromSI(pkEntropy, cv);
    ConvertPropertyFromSI(pkEntropy, cp);
    if (molar) {
        cv *= M;
        cp *= M;
    }
    LastCv = cv;
    return cp;
}

real THelmholtzSteam::IsentropicIndex(TPropertyArgs& a)
{
    const real cp = SpecHeat(a);
    // A two-phase refusal names this function; a range error keeps its range.
    if (ErrorNumber == 214)
        SetMessageParam(1, "IsentropicIndex");
    if (ErrorNumber > 0)
        return -999;
    return cp / LastCv;
}

real THelmholtzSteam::SurfaceTension(TPropertyArgs& a)
{
    if (ArgCount != 1 || Indicators[0] != hiT) {
        SetError(136, "SurfaceTension");
        return -999;
    }
    real T = a[0];
    ConvertPropertyToSI(pkTemperature, T);
    if (T < Tmin || T > Tc) {
        if (HelpId > 0)
            PendingHelpContext = HelpId;
        SetError(137, HelmholtzUserLimitWithUnit(pkTemperature, 273.15L, RangeLimit::Lower) + " < T < " +
                          HelmholtzUserLimitWithUnit(pkTemperature, 647.096L, RangeLimit::Upper),
                 HelmholtzUserValueText(pkTemperature, T, 9));
        return -999;
    }
    // The IAPWS form B y^1.256 (1 - 0.625 y), reduced with the critical
    // temperature itself, so that y falls to 0 at Tc and never below it.
    const real y = 1 - T / 647.096L;
    real sigma = 0.2358L * CalcPower(y, 1.256L) * (1 - 0.625L * y);
    ConvertPropertyFromSI(pkSurfaceTension, sigma);
    return sigma;
}

bool THelmholtzSteam::TransportAt(real T, real rho, real P, real& viscosity, real& conductivity)
{
    viscosity = conductivity = -999;
    if (P > 1e7L) {
        if (HelpId > 0)
            PendingHelpContext = HelpId;
        SetError(140, "P <= 10000 MPa");
        return false;
    }
    const real delta = rho * vc, tau = Tc / T;
    const HelmholtzDerivatives ar = ResidualTerms(tau, delta, kAlphaDelta | kAlphaDeltaDelta | kAlphaDeltaTau);
    constexpr real Rw = kIapwsGasConstant;
    const real kappa = 1000 / (rho * Rw * T * (1 + 2 * delta * ar.delta + delta * delta * ar.deltaDelta));  // 1/MPa
    const real dPdT = rho * Rw * (1 + delta * ar.delta - delta * tau * ar.deltaTau) / 1000;                 // MPa/K
    const real Tbar = T / 647.226L, rhobar = rho / 317.763L;
    const real chi = rhobar * rhobar * kappa * 22.115L;
    const real dPdTbar = dPdT * 647.226L / 22.115L;
    const SteamTransportTables& t = TransportTables();
    const real invT = 1 / Tbar;
    const real mu0 = std::sqrt(Tbar) / (t.H[0] + invT * (t.H[1] + invT * (t.H[2] + invT * t.H[3])));
    const real dt = invT - 1, dr = rhobar - 1;
    real sum = 0;
    real ti = 1;
    for (int i = 0; i < 6; ++i, ti *= dt) {
        real rj = 1;
        for (int j = 0; j < 7; ++j, rj *= dr)
            sum += t.Hij[i][j] * ti * rj;
    }
    const real mu1 = std::exp(rhobar * sum);
    real mubar = mu0 * mu1;
    if (Tbar >= 0.997L && Tbar <= 1.0082L && dr >= -0.245L && dr <= 0.29L && chi >= 21.93L)
        mubar *= 0.922L * CalcPower(chi, 0.0263L);
    viscosity = mubar * 5.5071e-5L;
    const real lambda0 = std::sqrt(Tbar) / (t.L[0] + invT * (t.L[1] + invT * (t.L[2] + invT * t.L[3])));
    sum = 0;
    ti = 1;
    for (int i = 0; i < 5; ++i, ti *= dt) {
        real rj = 1;
        for (int j = 0; j < 6; ++j, rj *= dr)
            sum += t.Lij[i][j] * ti * rj;
    }
    const real lambda1 = std::exp(rhobar * sum);
    real lambda2 = 0;
    if (rhobar < 3) {
        const real E = -18.66L * (Tbar - 1) * (Tbar - 1) - dr * dr * dr * dr;
        if (E >= -600) {
            const real slope = dPdTbar > 0 ? dPdTbar : 0;
            lambda2 = 0.0013848L / (mu0 * mu1) * (Tbar / rhobar) * (Tbar / rhobar) * slope * slope *
                      CalcPower(std::fabs(chi), 0.4678L) * std::sqrt(rhobar) * std::exp(E);
        }
    }
    conductivity = (lambda0 * lambda1 + lambda2) * 0.4945L;
    return true;
}

namespace {

// The state and both correlations for a transport call; the two-phase refusal
// names the property asked for.
bool SteamTransport(THelmholtzSteam& steam, TPropertyArgs& a, std::string_view property, real& viscosity,
                    real& conductivity)
{
    viscosity = conductivity = -999;
    real T = 0, rho = 0, P = 0;
    if (!steam.TransportState(property, a, T, rho, P))
        return false;
    if (UnitSystem.MolarBasis())
        rho *= steam.M;
    if (!steam.TransportAt(T, rho, P, viscosity, conductivity))
        return false;
    // Held to the range the releases state for the fit asked: beyond it the
    // fits extrapolate from no data (the same fits give NBS steam
    // 2.6e14 W/m-K at 1000 K and 3000 MPa).
    const SteamTransportTables& t = TransportTables();
    if (!TransportWithinBands(property == "Viscosity" ? t.viscosityRange : t.conductivityRange, T, P)) {
        if (steam.HelpId > 0)
            PendingHelpContext = steam.HelpId;
        viscosity = conductivity = -999;
        return false;
    }
    return true;
}

} // namespace

real THelmholtzSteam::Viscosity(TPropertyArgs& a)
{
    real mu = 0, k = 0;
    if (!SteamTransport(*this, a, "Viscosity", mu, k))
        return -999;
    ConvertPropertyFromSI(pkViscosity, mu);
    return mu;
}

real THelmholtzSteam::Conductivity(TPropertyArgs& a)
{
    real mu = 0, k = 0;
    if (!SteamTransport(*this, a, "Conductivity", mu, k))
        return -999;
    ConvertPropertyFromSI(pkConductivity, k);
    return k;
}

real THelmholtzSteam::SatPressure(real T)
{
    return satPressure_.At(T, [&](real t) { return Pc * fastmath::Exp(Tc / t * Ancillaries().pressure.Evaluate(1 - t / Tc)); });
}

real THelmholtzSteam::SatLiquidDensity(real T)
{
    return satLiquid_.At(T, [&](real t) { return (1 + Ancillaries().liquid.Evaluate(1 - t / Tc)) / vc; });
}

real THelmholtzSteam::SatVaporDensity(real T)
{
    return satVapour_.At(T, [&](real t) { return fastmath::Exp(Ancillaries().vapour.Evaluate(1 - t / Tc)) / vc; });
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
        PollUserBreak();
        if (ErrorNumber == 58)
            return x * Tc;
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
