// The property functions of the Helmholtz fluids: constants, state getters,
// derived properties by finite differences in kelvin (each given per the
// user's degree), surface tension, and the transport state.
#include "properties/helmholtz/helmholtz_fluid.h"
#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/helmholtz_state.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <cfenv>
#include <cmath>

namespace kav {

namespace {

// Keeps the call's arguments, indicators and the shared state block, and puts
// them back when the derived property is done, so that the cached state is
// again the call's own.
class CallRestorer {
public:
    CallRestorer(THelmholtzFluid& fluid, TPropertyArgs& args)
        : fluid_(fluid), args_(args), savedArgs_(args), savedIndicators_(fluid.Indicators),
          savedBlock_(HelmholtzStateBlock)
    {
    }
    ~CallRestorer()
    {
        args_ = savedArgs_;
        fluid_.Indicators = savedIndicators_;
        HelmholtzStateBlock = savedBlock_;
    }
    CallRestorer(const CallRestorer&) = delete;
    CallRestorer& operator=(const CallRestorer&) = delete;

    // The volume of the call's own state (the user's unit).
    real SavedVolume() const { return savedBlock_[5]; }

private:
    THelmholtzFluid& fluid_;
    TPropertyArgs& args_;
    TPropertyArgs savedArgs_;
    std::array<std::int32_t, 3> savedIndicators_;
    PropertyStateBlock savedBlock_;
};

} // namespace

// ---------------------------------------------------------------------------
// Constants

real THelmholtzFluid::isIdealGas()
{
    return 0;
}

real THelmholtzFluid::MolarMass()
{
    return M;
}

real THelmholtzFluid::T_crit()
{
    PropertyConversionOn = true;
    real t = Tc;
    ConvertPropertyFromSI(pkTemperature, t);
    return t;
}

real THelmholtzFluid::P_crit()
{
    real p = Pc;
    ConvertPropertyFromSI(pkPressure, p);
    return p;
}

real THelmholtzFluid::v_crit()
{
    real v = vc;
    ConvertPropertyFromSI(pkVolume, v);
    if (UnitSystem.MolarBasis())
        v *= M;
    return v;
}

// ---------------------------------------------------------------------------
// State getters

real THelmholtzFluid::StateValue(TPropertyArgs& a, std::int32_t k)
{
    RangeCheckOff = false;
    SolveHelmholtzState(*this, ArgCount, k, Indicators[0], Indicators[1], a[0], a[1]);
    return HelmholtzStateBlock[static_cast<std::size_t>(k - 1)];
}

real THelmholtzFluid::Temperature(TPropertyArgs& a) { return StateValue(a, hiT); }
real THelmholtzFluid::Pressure(TPropertyArgs& a) { return StateValue(a, hiP); }
real THelmholtzFluid::Enthalpy(TPropertyArgs& a) { return StateValue(a, hiH); }
real THelmholtzFluid::IntEnergy(TPropertyArgs& a) { return StateValue(a, hiU); }
real THelmholtzFluid::Entropy(TPropertyArgs& a) { return StateValue(a, hiS); }
real THelmholtzFluid::Volume(TPropertyArgs& a) { return StateValue(a, hiV); }
real THelmholtzFluid::Quality(TPropertyArgs& a) { return StateValue(a, hiX); }

// ---------------------------------------------------------------------------
// Shared steps of the derived properties

std::int32_t THelmholtzFluid::StateIndicatorForCall() const
{
    return Indicators[0] == hiU || Indicators[1] == hiU ? hiH : hiU;
}

bool THelmholtzFluid::RefuseTwoPhase(real x, std::string_view property, std::int32_t helpContext)
{
    if (!(x > 0.001L && x < 0.999L))
        return false;
    SetError(214, property, HelmholtzValueText(x, 4));
    PendingHelpContext = helpContext;
    return true;
}

real THelmholtzFluid::Positive(real value, std::string_view property)
{
    if (value > 0)
        return value;
    // A heat capacity the equation gives at or below zero is no property of
    // the state.
    SetError(142, property);
    return -999;
}

bool THelmholtzFluid::BelowRange(real T) const
{
    ConvertPropertyToSI(pkTemperature, T);
    return T < Tmin;
}

void THelmholtzFluid::SlopesAtState(real T, real v, real& cp, real& cv, real& beta)
{
    ConvertPropertyToSI(pkTemperature, T);
    ConvertPropertyToSI(pkVolume, v);
    if (UnitSystem.MolarBasis())
        v /= M;
    HelmholtzWorkingState w;
    const HelmholtzPairSolver::PhaseSlopes slopes = HelmholtzPairSolver(*this, w).SlopesAt(T, 1 / v);
    cp = slopes.cp;
    cv = slopes.cv;
    beta = slopes.beta;
}

real THelmholtzFluid::PerUserDegree(real perKelvin, real T) const
{
    real t1 = T, t2 = T + 1;
    ConvertPropertyToSI(pkTemperature, t1);
    ConvertPropertyToSI(pkTemperature, t2);
    return perKelvin * (t2 - t1);
}

real THelmholtzFluid::UserTemperatureStep(real T, real dK)
{
    ConvertPropertyToSI(pkTemperature, T);
    T += dK;
    ConvertPropertyFromSI(pkTemperature, T);
    return T;
}

real THelmholtzFluid::UserDegreesPerKelvin()
{
    return PropertyConversionOn && UnitSystem.EnglishUnits() ? 1.8L : 1;
}

real THelmholtzFluid::UserHeatCapacity(real difference, real dK) const
{
    ConvertPropertyToSI(pkEnthalpy, difference);
    if (UnitSystem.MolarBasis())
        difference /= M;
    real c = difference / dK;
    ConvertPropertyFromSI(pkEntropy, c);
    if (UnitSystem.MolarBasis())
        c *= M;
    return c;
}

void THelmholtzFluid::RefuseSaturatedSlopes(real x, real T, std::string_view property)
{
    // Near Tc the saturated density of some fluids' ancillary equations lies
    // between the equation's spinodals, where its heat capacities are
    // negative: the nearest lower temperature at which they are positive
    // bounds the message's range.
    real Tk = T;
    ConvertPropertyToSI(pkTemperature, Tk);
    real edge = Tk;
    const real step = 1e-4L * Tc;
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    for (edge = Tk - step; edge > Tmin; edge -= step) {
        real t = edge, cp = 0, cv = 0, beta = 0;
        ConvertPropertyFromSI(pkTemperature, t);
        SaturatedPhaseSlopes(x, t, cp, cv, beta);
        if (cp > 0 && cv > 0)
            break;
    }
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    if (HelpId >= 1)
        PendingHelpContext = HelpId;
    SetError(137,
             HelmholtzTemperatureRangeText(Tmin, std::max(edge, Tmin)) + " for " + std::string(property) +
                 " of a saturated state",
             HelmholtzUserValueText(pkTemperature, Tk, 9));
}

bool THelmholtzFluid::RefuseAtCriticalPoint(real x, real T, std::string_view property)
{
    if (!(x >= 0 && x <= 1))
        return false;
    ConvertPropertyToSI(pkTemperature, T);
    if (!(std::fabs(T - Tc) <= 1e-12L * Tc))
        return false;
    if (HelpId >= 1)
        PendingHelpContext = HelpId;
    SetError(137,
             HelmholtzTemperatureRangeText(Tmin, Tc) + " for " + std::string(property) +
                 " of a saturated state (it diverges at the critical point)",
             HelmholtzUserLimitWithUnit(pkTemperature, Tc, RangeLimit::Upper));
    return true;
}

bool THelmholtzFluid::SaturatedPhaseSlopes(real x, real T, real& cp, real& cv, real& beta)
{
    const bool liquid = x >= 0 && x <= 0.001L;
    if (!liquid && !(x >= 0.99L && x <= 1))
        return false;
    ConvertPropertyToSI(pkTemperature, T);
    real rho = 0;
    SaturatedPhaseDensity(liquid, T, rho);
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(*this, w);
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    const HelmholtzPairSolver::PhaseSlopes slopes = solver.SlopesAt(T, rho);
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    cp = slopes.cp;
    cv = slopes.cv;
    beta = slopes.beta;
    return true;
}

bool THelmholtzFluid::SaturatedPhaseDensity(bool liquid, real T, real& rho)
{
    // The densities at which the equation of state's own phases are in
    // equilibrium, where they can be found; the ancillary ones otherwise.
    const real ancillaryL = SatLiquidDensity(T), ancillaryV = SatVaporDensity(T);
    real rhoL = ancillaryL, rhoV = ancillaryV;
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(*this, w);
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    // A pair Newton's method finds within 10 % of the ancillary densities is
    // the equation's own (an equation may hold other pairs of equal pressure
    // and Gibbs energy far from its phases). Near Tc the ancillary densities
    // of some types lie further from the equation's phases (helium's vapour
    // 11 % at 0.99 Tc, neon's 10 % at 0.999 Tc): there the pair followed
    // from a lower temperature where they are that near is the equation's,
    // whose phases each have a pressure rising with density.
    bool found = solver.EquilibriumDensities(T, rhoL, rhoV);
    if (found && (std::fabs(rhoL / ancillaryL - 1) > 0.1L || std::fabs(rhoV / ancillaryV - 1) > 0.1L)) {
        rhoL = ancillaryL;
        rhoV = ancillaryV;
        found = solver.EquilibriumByContinuation(T, rhoL, rhoV) && solver.SlopesAt(T, rhoL).pRho > 0 &&
                solver.SlopesAt(T, rhoV).pRho > 0;
    }
    if (!found) {
        rhoL = ancillaryL;
        rhoV = ancillaryV;
    }
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    rho = liquid ? rhoL : rhoV;
    return found;
}

// ---------------------------------------------------------------------------
// Derived properties

real THelmholtzFluid::SpecHeat(TPropertyArgs& a)
{
    const std::int32_t wanted = StateIndicatorForCall();
    if (ValidateOnly)
        return 1;
    RangeCheckOff = false;
    SolveHelmholtzState(*this, ArgCount, wanted, Indicators[0], Indicators[1], a[0], a[1]);
    if (ErrorNumber > 0)
        return -999;
    CallRestorer restore(*this, a);
    const real x = HelmholtzStateBlock[6];
    if (RefuseTwoPhase(x, "SpecHeat", 139))
        return -999;
    const real T = HelmholtzStateBlock[0];
    if (RefuseAtCriticalPoint(x, T, "SpecHeat"))
        return -999;
    real cp = 0, beta = 0;
    real cv = 0;
    if (SaturatedPhaseSlopes(x, T, cp, cv, beta)) {
        if (!(cp > 0 && cv > 0)) {
            RefuseSaturatedSlopes(x, T, "SpecHeat");
            return -999;
        }
        ConvertPropertyFromSI(pkEntropy, cp);
        if (UnitSystem.MolarBasis())
            cp *= M;
        return cp;
    }
    const real P = HelmholtzStateBlock[1];
    RangeCheckOff = false;
    Indicators[0] = hiT;
    Indicators[1] = hiP;
    auto enthalpyAt = [&](real t, real& quality) {
        a[0] = t;
        a[1] = P;
        const real h = Enthalpy(a);
        quality = HelmholtzStateBlock[6];
        return h;
    };
    // Within 5 % of Tc cp changes so fast with T that a difference over
    // 0.001 K can stand several per cent off the slope at the state
    // (helium's, whose Tc is 5.2 K): there the slope at the state's own
    // density is taken when the difference parts from it by more than 1 %.
    real Tk = T;
    ConvertPropertyToSI(pkTemperature, Tk);
    const bool nearCritical = std::fabs(Tk / Tc - 1) < 0.05L;
    auto difference = [&](real cpDifference) {
        if (nearCritical) {
            real slope = 0, slopeCv = 0, slopeBeta = 0;
            SlopesAtState(T, restore.SavedVolume(), slope, slopeCv, slopeBeta);
            ConvertPropertyFromSI(pkEntropy, slope);
            if (UnitSystem.MolarBasis())
                slope *= M;
            if (slope > 0 && std::fabs(cpDifference - slope) > 0.01L * slope)
                return slope;
        }
        return Positive(cpDifference, "SpecHeat");
    };
    // Steps of 0.001 K in every unit system: one of 0.001 degree F is
    // another difference, and near Tc it moved cp by up to 1 %.
    const real below = UserTemperatureStep(T, -0.001L), above = UserTemperatureStep(T, 0.001L);
    real x1 = 0, x2 = 0;
    const real h1 = enthalpyAt(T, x1);
    if (!BelowRange(below)) {
        const real h2 = enthalpyAt(below, x2);
        if (x1 == x2)
            return difference(UserHeatCapacity(h1 - h2, 0.001L));
    }
    // The step crossed a phase boundary or left the range: step the other way.
    real x3 = 0;
    const real h3 = enthalpyAt(above, x3);
    if (x3 == x1 || ErrorNumber > 0)
        return ErrorNumber > 0 ? UserHeatCapacity(h3 - h1, 0.001L) : difference(UserHeatCapacity(h3 - h1, 0.001L));
    // Neither step stays in the state's phase (a state nearer its saturation
    // line than 0.001 K): the slope at the state's own density.
    SlopesAtState(T, restore.SavedVolume(), cp, cv, beta);
    ConvertPropertyFromSI(pkEntropy, cp);
    if (UnitSystem.MolarBasis())
        cp *= M;
    return Positive(cp, "SpecHeat");
}

real THelmholtzFluid::VolExpCoef(TPropertyArgs& a)
{
    const std::int32_t wanted = StateIndicatorForCall();
    // The state is solved even in the compiler's trial call.
    const std::uint8_t validate = ValidateOnly;
    ValidateOnly = 0;
    RangeCheckOff = false;
    SolveHelmholtzState(*this, ArgCount, wanted, Indicators[0], Indicators[1], a[0], a[1]);
    ValidateOnly = validate;
    if (ErrorNumber > 0)
        return -999;
    CallRestorer restore(*this, a);
    const real x = HelmholtzStateBlock[6];
    if (RefuseTwoPhase(x, "VolExpCoef", 347))
        return -999;
    if (ValidateOnly)
        return -999;
    const real T = HelmholtzStateBlock[0];
    if (RefuseAtCriticalPoint(x, T, "VolExpCoef"))
        return -999;
    real cp = 0, beta = 0;
    real cv = 0;
    if (SaturatedPhaseSlopes(x, T, cp, cv, beta)) {
        if (!(cp > 0 && cv > 0)) {
            RefuseSaturatedSlopes(x, T, "VolExpCoef");
            return -999;
        }
        return PerUserDegree(beta, T);
    }
    const real P = HelmholtzStateBlock[1];
    RangeCheckOff = false;
    Indicators[0] = hiT;
    Indicators[1] = hiP;
    auto densityAt = [&](real t, real& quality) {
        a[0] = t;
        a[1] = P;
        const real rho = 1 / Volume(a);
        quality = HelmholtzStateBlock[6];
        return rho;
    };
    // Steps of 0.001 K, as SpecHeat's.
    const real below = UserTemperatureStep(T, -0.001L), above = UserTemperatureStep(T, 0.001L);
    const real degrees = UserDegreesPerKelvin();
    real x1 = 0, x2 = 0;
    const real rho1 = densityAt(T, x1);
    if (!BelowRange(below)) {
        const real rho2 = densityAt(below, x2);
        if (x1 == x2)
            return -(rho1 - rho2) / (0.001L * rho1) / degrees;
    }
    real x3 = 0;
    const real rho3 = densityAt(above, x3);
    if (x3 == x1 || ErrorNumber > 0)
        return (rho1 - rho3) / (0.001L * rho1) / degrees;
    SlopesAtState(T, restore.SavedVolume(), cp, cv, beta);
    return PerUserDegree(beta, T);
}

real THelmholtzFluid::Cv(TPropertyArgs& a)
{
    CallRestorer restore(*this, a);
    RangeCheckOff = false;
    if (ValidateOnly || ErrorNumber > 0)
        return -999;
    const real T = HelmholtzStateBlock[0];
    const real u = HelmholtzStateBlock[3];
    const real v = HelmholtzStateBlock[5];
    auto phase = [](real q) { return q < 1e-6L ? -100 : q; };
    const real x = phase(HelmholtzStateBlock[6]);
    real Tk = T;
    ConvertPropertyToSI(pkTemperature, Tk);
    // In kelvin whatever the user's unit, as SpecHeat's step.
    const real dT = std::fabs(Tk - Tc) <= 10 ? 0.01L : 0.1L;
    // Along the saturated liquid when the state lies on it, else at constant volume.
    const bool alongLiquid = std::fabs(x) < 0.001L;
    Indicators[0] = hiT;
    Indicators[1] = alongLiquid ? hiX : hiV;
    auto energyAt = [&](real t, real& quality) {
        a[0] = t;
        a[1] = alongLiquid ? 0 : v;
        const real value = IntEnergy(a);
        quality = phase(HelmholtzStateBlock[6]);
        return value;
    };
    // A single-phase state whose step lands on a wet state (of a quality
    // below 1e-6, which the replacement above would take for liquid) has
    // crossed the saturation line.
    const bool singlePhase = std::fabs(HelmholtzStateBlock[6]) == 100;
    real wet = 0;
    auto crossed = [&](real quality) { return quality != x || (singlePhase && wet >= 0 && wet <= 1); };
    const real below = UserTemperatureStep(T, -dT), above = UserTemperatureStep(T, dT);
    real x2 = 0;
    if (!BelowRange(below)) {
        const real u2 = energyAt(below, x2);
        wet = HelmholtzStateBlock[6];
        if (!crossed(x2))
            return UserHeatCapacity(u - u2, dT);
    }
    // The step crossed a phase boundary or left the range: step the other way.
    real x3 = 0;
    const real u3 = energyAt(above, x3);
    wet = HelmholtzStateBlock[6];
    if (!singlePhase || !crossed(x3) || ErrorNumber > 0)
        return UserHeatCapacity(u3 - u, dT);
    // Neither step stays in the single phase (a liquid beside its saturation
    // line, whose volume meets the saturated liquid's within dT): the slope
    // at the state's own density.
    real cp = 0, cv = 0, beta = 0;
    SlopesAtState(T, v, cp, cv, beta);
    ConvertPropertyFromSI(pkEntropy, cv);
    if (UnitSystem.MolarBasis())
        cv *= M;
    return cv;
}

real THelmholtzFluid::IsentropicIndex(TPropertyArgs& a)
{
    const real cp = SpecHeat(a);
    // A two-phase refusal names this function; any other error keeps the
    // parameters it set (a range error its range).
    if (ErrorNumber == 214)
        SetMessageParam(1, "IsentropicIndex");
    if (ErrorNumber > 0)
        return -999;
    const TPropertyArgs saved = a;
    const std::array<std::int32_t, 3> savedIndicators = Indicators;
    const real x = HelmholtzStateBlock[6], T = HelmholtzStateBlock[0], v = HelmholtzStateBlock[5];
    real slopeCp = 0, slopeCv = 0, beta = 0;
    // A saturated phase: the ratio of its own single-phase slopes at its
    // density in the phase equilibrium, as its cp is. A step along the
    // saturation line (the liquid's cv by quality) is not cv, and its ratio
    // to that cp came out near 1 for liquids and depended on the size of
    // the user's temperature degree.
    if (SaturatedPhaseSlopes(x, T, slopeCp, slopeCv, beta)) {
        if (!(slopeCp > 0 && slopeCv > 0 && slopeCp / slopeCv > 1)) {
            SetError(142, "IsentropicIndex");
            return -999;
        }
        return slopeCp / slopeCv;
    }
    const real cv = Cv(a);
    a = saved;
    Indicators = savedIndicators;
    if (cp / cv > 1 || ErrorNumber > 0)
        return cp / cv;
    // cp/cv of every fluid is above 1: finite differences of different
    // steps (0.001 for cp, 0.01 or 0.1 for cv) gave a ratio at or below it
    // where cv changes steeply with T (helium beside its lambda line). Both
    // from the slopes at the state's own density.
    SlopesAtState(T, v, slopeCp, slopeCv, beta);
    if (!(slopeCv > 0 && slopeCp / slopeCv > 1)) {
        SetError(142, "IsentropicIndex");
        return -999;
    }
    return slopeCp / slopeCv;
}

real THelmholtzFluid::Prandtl(TPropertyArgs& a)
{
    SetMessageParam(1, "Prandtl");
    if (ValidateOnly)
        return -999;
    if (ArgCount != 2) {
        ErrorNumber = 117;
        return -999;
    }
    real mu = Viscosity(a);
    if (ErrorNumber > 0)
        return -999;
    real cp = SpecHeat(a);
    if (ErrorNumber > 0)
        return -999;
    real k = Conductivity(a);
    if (ErrorNumber > 0)
        return -999;
    // In SI (kJ against W): the English viscosity, heat capacity and
    // conductivity units are not in the ratio of their SI ones (2419.1 /
    // (4.18689 x 0.57782) is 999.93, not 1000), and a number without
    // dimension is the same in every unit system.
    real muUnit = 1, kUnit = 1;
    ConvertPropertyFromSI(pkViscosity, muUnit);
    ConvertPropertyFromSI(pkConductivity, kUnit);
    mu /= muUnit;
    k /= kUnit;
    ConvertPropertyToSI(pkEntropy, cp);
    if (UnitSystem.MolarBasis())
        cp /= M;
    return mu * cp / (k / 1000);
}

real THelmholtzFluid::SurfaceTension(TPropertyArgs& a)
{
    if (SigmaTmin < 0) {
        SetError(215, "Surface tension");
        return -999;
    }
    if (ArgCount != 1 || Indicators[0] != hiT) {
        SetError(136, "SurfaceTension");
        return -999;
    }
    real T = a[0];
    ConvertPropertyToSI(pkTemperature, T);
    if (T < SigmaTmin || T > SigmaTmax) {
        if (HelpId >= 1)
            PendingHelpContext = HelpId;
        SetError(137, HelmholtzUserLimitWithUnit(pkTemperature, SigmaTmin, RangeLimit::Lower) + " < T < " +
                          HelmholtzUserLimitWithUnit(pkTemperature, SigmaTmax, RangeLimit::Upper),
                 HelmholtzUserValueText(pkTemperature, T, 9));
        return -999;
    }
    real sigma = 0;
    for (int i = 0; i < 3; ++i)
        sigma += Sigma[i] * CalcPower(1 - T / Tc, SigmaExp[i]);
    ConvertPropertyFromSI(pkSurfaceTension, sigma);
    return sigma;
}

// ---------------------------------------------------------------------------
// The state of a transport correlation

bool THelmholtzFluid::TransportState(std::string_view property, TPropertyArgs& a, real& T, real& rho, real& P)
{
    if (ValidateOnly)
        return false;
    SolveHelmholtzState(*this, ArgCount, StateIndicatorForCall(), Indicators[0], Indicators[1], a[0], a[1]);
    if (ErrorNumber > 0)
        return false;
    const real x = HelmholtzStateBlock[6];
    if (x > 0.001L && x < 0.999L) {
        SetError(214, property, HelmholtzValueText(x, 4));
        return false;
    }
    T = HelmholtzStateBlock[0];
    rho = 1 / HelmholtzStateBlock[5];
    P = HelmholtzStateBlock[1];
    ConvertPropertyToSI(pkTemperature, T);
    ConvertPropertyToSI(pkDensity, rho);
    ConvertPropertyToSI(pkPressure, P);
    return true;
}

} // namespace kav
