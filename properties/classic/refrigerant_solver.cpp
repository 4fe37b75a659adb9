#include "properties/classic/refrigerant_solver.h"

#include "properties/classic/bracketed_root.h"
#include "properties/classic/refrigerant_pairs.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"

#include <array>
#include <cfenv>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kav {

std::string RefrigerantKelvinText(real K)
{
    std::string text = FormatNumberText(ChooseAutoFormat(6, K), K);
    if (text.find_first_of(".,") != std::string::npos && text.find_first_of("Ee") == std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.' || text.back() == ',')
            text.pop_back();
    }
    return text;
}

std::string RefrigerantUserTemperatureText(real K)
{
    return RefrigerantKelvinText(SIToUserUnits(pkTemperature, K)) + " " + GetPropertyUnitText(pkTemperature);
}

namespace refrigerant_pairs {

namespace {

constexpr real J2 = kRefrigerantJ2;
// How far, in psia, a pressure may lie above the saturation pressure and
// still be taken as saturated: the volume kernel's liquid test, relative
// below 1 psia (at the bottom of the range, 0.006 psia, it took a liquid
// at 1.001 times the saturation pressure for the saturated liquid).
constexpr real kSaturationMargin = 1e-5L;
real SaturationMargin(real P) { return MinExtended(kSaturationMargin, kSaturationMargin * P); }
// How far, in quality, a blend's state at P may lie from its saturated
// liquid at the bubble point and still be taken for it.
constexpr real kBlendLiquidMargin = 1e-4L;
// A quality computed at a given temperature lies outside 0..1 by rounding
// alone when the inputs are a saturated state's (the value of a saturated
// state comes back through the units and the lever rule): within this of 0
// or 1 the state is saturated, not subcooled or superheated.
constexpr real kQualityRounding = 1e-12L;

// The quality x, snapped to 0 or 1 where it lies beyond them by rounding.
real Snapped(real x)
{
    if (x < 0 && x >= -kQualityRounding)
        return 0;
    return x > 1 ? 1 : x;
}

real& S(int k) { return RefrigerantState[static_cast<std::size_t>(k)]; }
real Tc() { return RefrigerantCoefs[rcTc]; }
real Pc() { return RefrigerantCoefs[rcPc]; }
real Vc() { return RefrigerantCoefs[rcVc]; }

bool Failed() { return ErrorNumber > 0; }

// Quality outside 0..1: error 211.
bool QualityOutOfRange(real x)
{
    if (x < 0 || x > 1) {
        ErrorNumber = 211;
        return true;
    }
    return false;
}

constexpr real kRankinePerKelvin = 1.8L;

// While set, CheckStateRange refuses a vapour beyond the formulas with 140
// but leaves its limit to be named (limitPending) by the search that made
// the trial.
bool quietLimit = false;
bool limitPending = false;
// Whether the call being solved gave a quality (error 211 names it).
bool qualityGiven = false;
// Whether the call asks only for the saturation line (P from T and x, T from
// P and x), which holds where a quality's v and h do not; and whether the
// record's quality rows hold the state at all (the property diagrams draw
// the record's whole dome).
bool lineOnly = false;
bool holdQualityRows = true;
// Whether the call gave P (a refused saturated state names it).
bool pressureGiven = false;
// Set where lineOnly or holdQualityRows let through a state whose quality
// the rows do not hold: it must not stand for a later call of other
// properties with the same inputs.
bool qualityUnheld = false;
// Set where the last check refused a saturated or two-phase state for its
// temperature: beyond the record's saturation top or its quality rows.
bool qualityRefused = false;

// kPa per psia, as the unit conversions take it, for the limits that the
// range messages name.
constexpr real kKPaPerPsia = kPropertyKPaPerPsia;

// A quality this close to 0 or 1 is that saturated state: what a search's
// arithmetic leaves beyond it.
constexpr real kQualitySnap = 1e-9L;

// The molar mass of the fluid solved, for a message's values on the molar
// basis (set by SolveRefrigerantState).
real messageMolarMass = 0;

// A temperature in R as a message names it, in the user's unit, to six
// significant digits.
std::string UserTemperatureOf(real T) { return RefrigerantUserTemperatureText(T / kRankinePerKelvin); }

// A pressure limit (psia) as a message names it, in the user's unit: the
// automatic format, with more digits where it would lie outside the range.
std::string UserPressureLimitOf(real psia, RangeLimit side)
{
    return RangeLimitText(SIToUserUnits(pkPressure, psia * kKPaPerPsia), side) + " " + GetPropertyUnitText(pkPressure);
}

// The help context of the substance's row with a range error.
void RangeHelp()
{
    if (SubstanceNo > 0 && SubstanceNo < static_cast<std::int32_t>(SubstanceTable.size())) {
        const std::int32_t help = SubstanceTable[static_cast<std::size_t>(SubstanceNo)].HelpContext;
        PendingHelpContext = help > 0 ? help : 0;
    }
}

} // namespace

// The record's own range in T (the family's 0.4 to 1.5 Tc where it names
// none), each end taken outward to a thousandth of a kelvin: the messages
// name it so (R13's 0.4 Tc was "120.80444444444445 < T [K]"), and a state is
// held to exactly the limit they name (Ammonia's said "162.2 < T" while
// 162.18 K answered; now 162.171).
real RefrigerantTmax()
{
    const real K = RefrigerantCurrentRange.tmaxFactor * Tc() / kRankinePerKelvin;
    return std::ceil(K * 1000 - 1e-6L) / 1000 * kRankinePerKelvin;
}
real RefrigerantTmin()
{
    const real K = RefrigerantCurrentRange.tminFactor * Tc() / kRankinePerKelvin;
    return std::floor(K * 1000 + 1e-6L) / 1000 * kRankinePerKelvin;
}

void TemperatureOutOfRange(real T, bool given)
{
    // In the user's units, as every refusal names its limit.
    std::string provided = refrigerant_pairs::UserTemperatureOf(T);
    if (!given)
        provided = T >= RefrigerantTmax() ? "above " + refrigerant_pairs::UserTemperatureOf(RefrigerantTmax())
                                          : "below " + refrigerant_pairs::UserTemperatureOf(RefrigerantTmin());
    SetError(137, UserTemperatureRangeText(RefrigerantTmin() / kRankinePerKelvin, RefrigerantTmax() / kRankinePerKelvin),
             provided);
    RangeHelp();
}

void PressureOutOfRange(real T, real limit)
{
    SetError(140, "P < " + refrigerant_pairs::UserPressureLimitOf(limit, RangeLimit::Upper) + " at " +
                      refrigerant_pairs::UserTemperatureOf(T));
    RangeHelp();
}

namespace {

// Error 140 for a fluid at T (R) whose volume v lies in the band where the
// record fails below its density limit, when it does: the pressures on
// both sides of the band that the fluid keeps, up to the branch's limit.
bool BandOutOfRange(real T, real v)
{
    real light = 0, dense = 0;
    if (!RefrigerantVolumeBand(T, light, dense) || !(v >= dense && v <= light))
        return false;
    // The pressures on both sides that no volume in the band has (where
    // the equation has a loop there, its pressures in the band pass those
    // of its edges).
    real below = RefrigerantPressure(T, light), above = RefrigerantPressure(T, dense);
    for (int k = 1; k < 256; ++k) {
        const real P = RefrigerantPressure(T, dense * std::pow(light / dense, k / 256.0L));
        below = MinExtended(below, P);
        above = MaxExtended(above, P);
    }
    const real limit = RefrigerantGasBranchLimit(T);
    if (Failed())
        return false;
    SetError(140, "P < " + refrigerant_pairs::UserPressureLimitOf(below, RangeLimit::Upper) + " or " +
                      refrigerant_pairs::UserPressureLimitOf(above, RangeLimit::Lower) + " < P < " +
                      refrigerant_pairs::UserPressureLimitOf(limit, RangeLimit::Upper) + " at " +
                      refrigerant_pairs::UserTemperatureOf(T));
    RangeHelp();
    return true;
}

} // namespace

namespace {

// Set when a state was refused for lying beyond the liquid's pressure limit.
bool liquidLimitRefused = false;

// Error 140: the phase ("liquid", "vapour") at T holds up to the limit (psia).
void PhasePressureOutOfRange(real T, real limit, const char* phase)
{
    SetError(140, "P < " + refrigerant_pairs::UserPressureLimitOf(limit, RangeLimit::Upper) + " for the " + phase +
                      " at " + refrigerant_pairs::UserTemperatureOf(T));
    RangeHelp();
}

void LiquidPressureOutOfRange(real T, real limit)
{
    liquidLimitRefused = true;
    // Next to Tc the liquid's limit can lie below its saturation pressure
    // (R500's at 0.99 Tc, 0.4456 kPa): no liquid holds there at all. The
    // message says so, with the highest temperature at which one does.
    const real Psat = Pb(T);
    auto holds = [](real t) { return RefrigerantLiquidPressureLimit(t) > Pb(t); };
    if (!Failed() && !(limit > Psat)) {
        real low = RefrigerantTmin(), high = T;
        const bool any = holds(low);
        if (any)
            for (int k = 0; k < 80 && high - low > 1e-9L * high; ++k)
                (holds((low + high) / 2) ? low : high) = (low + high) / 2;
        ErrorNumber = 0;
        SetError(140, "P < " + refrigerant_pairs::UserPressureLimitOf(limit, RangeLimit::Upper) + " for the liquid at " +
                          refrigerant_pairs::UserTemperatureOf(T) + ", below its saturation pressure " +
                          refrigerant_pairs::UserPressureLimitOf(Psat, RangeLimit::Upper) + ": no liquid " +
                          (any ? "above " + UserTemperatureText(std::floor(low / kRankinePerKelvin * 1000 + 1e-6L) / 1000)
                               : std::string("at any temperature")));
        RangeHelp();
        return;
    }
    PhasePressureOutOfRange(T, limit, "liquid");
}

// m3/kg per ft3/lbm, for the volume that a range message names.
constexpr real kCubicMetrePerKgPerFt3PerLbm = 0.062427961L;

// A vapour at T below Tc whose volume lies where the gas branch has turned
// (dP/dv >= 0) before it reaches the dew pressure: next to Tc the equation
// of state's isotherm tops out below the saturation equation's pressure, and
// between the saturated vapour and that top it gives no stable fluid.
void VolumeOutOfRange(real T, real limit, real turn)
{
    SetError(140, "P < " + refrigerant_pairs::UserPressureLimitOf(limit, RangeLimit::Upper) + " (v > " +
                      RangeLimitText(SIToUserUnits(pkVolume, turn * kCubicMetrePerKgPerFt3PerLbm,
                                                   refrigerant_pairs::messageMolarMass),
                                     RangeLimit::Lower) +
                      " " + GetPropertyUnitText(pkVolume) +
                      ") at " + refrigerant_pairs::UserTemperatureOf(T));
    RangeHelp();
}

} // namespace

real VapourLimit(real T) { return T < Tc() ? Pd(T) : RefrigerantGasBranchLimit(T); }

namespace {

// A temperature (R) within this of Tc is the critical point: no two phases.
constexpr real kCriticalPointSnap = 1e-12L;

// Error 137 for a liquid, saturated or two-phase state at T (R) above the
// record's highest saturated temperature top (R) and below Tc: the range of
// such states, with the temperature given or the state found above it.
void SaturationBeyondTop(real T, real top, bool given)
{
    qualityRefused = true;
    SetError(137,
             UserTemperatureRangeText(RefrigerantTmin() / kRankinePerKelvin, top / kRankinePerKelvin) +
                 " for a liquid, saturated or two-phase state",
             given ? refrigerant_pairs::UserTemperatureOf(T) : "above " + UserTemperatureText(top / kRankinePerKelvin));
    RangeHelp();
}

// Error 137 for a saturated or two-phase state at T (R) whose quality x the
// record's quality rows do not hold there: the temperatures at which they
// do, and the state's own, with the digits that show it refused (and the
// pressure it is saturated at where P was given).
// A temperature (K) between rows to 0.001, taken inward.
std::string InwardThousandths(real K, RangeLimit side)
{
    const real m = K * 1000;
    return ThousandthsText((side == RangeLimit::Upper ? std::floor(m + 1e-6L) : std::ceil(m - 1e-6L)) / 1000);
}

void QualityOutOfRange(real T, real x, real top, bool given)
{
    qualityRefused = true;
    const std::vector<std::pair<real, real>> held = RefrigerantQualityTemperatures(x, top);
    std::string range;
    for (const auto& [low, high] : held) {
        if (!range.empty())
            range += " or ";
        // In the user's unit, as every refusal names its limit.
        auto user = [](real R) { return SIToUserUnits(pkTemperature, R / kRankinePerKelvin); };
        const std::string lower = low <= RefrigerantCurrentRange.wetReducedT[0] * Tc() * (1 + 1e-12L)
                                      ? ExactLimitText(user(RefrigerantTmin()), RangeLimit::Lower)
                                      : InwardThousandths(user(low), RangeLimit::Lower);
        range += lower + " < " + UserQuantityName(pkTemperature) + " < " +
                 (high >= top ? ThousandthsText(user(top)) : InwardThousandths(user(high), RangeLimit::Upper));
    }
    if (range.empty())
        range = "no temperature";
    range += " for " + QualityStateText(x);
    const real shownT = SIToUserUnits(pkTemperature, T / kRankinePerKelvin);
    std::string shown = RefrigerantKelvinText(shownT);
    for (int n = 7; n <= 20; ++n) {
        real back = 0;
        if (given ||
            (ReadShownNumber(shown, back) &&
             !RefrigerantQualityHolds(UserToSIUnits(pkTemperature, back) * kRankinePerKelvin, x)))
            break;
        shown = SignificantDigitsText(shownT, n);
    }
    shown += " " + GetPropertyUnitText(pkTemperature);
    if (pressureGiven) {
        real P = S(rsP);
        ConvertOldFluidOutput(2, P, 0);
        shown += ", saturated at " + FormatValueText(NumberFormat{}, P) + " " + GetPropertyUnitText(2);
    }
    SetError(137, range, shown);
    RangeHelp();
}

} // namespace

void CheckStateRange(bool temperatureGiven, bool answer)
{
    qualityRefused = false;
    real& x = S(rsX);
    if (std::fabs(x) <= kQualitySnap)
        x = 0;
    else if (std::fabs(x - 1) <= kQualitySnap)
        x = 1;
    const real T = S(rsT), P = S(rsP), v = S(rsV);
    // A given temperature is held to the limit itself, one a search found to
    // the precision the searches reach (a state at the top of the range comes
    // back a part in 1e8 beyond it).
    const real slack = temperatureGiven ? 1e-12L : 1e-6L;
    if (!(T <= RefrigerantTmax() * (1 + slack) && T >= RefrigerantTmin() * (1 - slack))) {
        TemperatureOutOfRange(T, temperatureGiven);
        return;
    }
    if (x != 100 && x != -100 && !(x >= 0 && x <= 1)) {
        ErrorNumber = qualityGiven ? 211 : 210;
        return;
    }
    if (x != 100) {
        // A wet state, and a liquid (the saturated liquid of its temperature),
        // exist only up to the critical temperature; next to it only up to
        // the temperature where the record's saturated phases part (the
        // critical point itself, T = Tc with a quality, stands).
        if (T > Tc() * (1 + kQualitySnap)) {
            AboveCritical();
        } else if (T < Tc() * (1 - kCriticalPointSnap)) {
            const real top = RefrigerantSaturationTop();
            if (T > top) {
                SaturationBeyondTop(T, top, temperatureGiven);
            } else if (x != -100 && answer && !RefrigerantQualityHolds(T, x)) {
                // A saturated or two-phase state whose mixture of the
                // record's phases leaves its reference (the record's quality
                // rows: R134a's saturated vapour at 0.4 Tc, v -32 % against
                // Tillner-Roth; R407C's liquid and vapour from 0.99 Tc).
                if (holdQualityRows && !lineOnly)
                    QualityOutOfRange(T, x, top, temperatureGiven);
                else
                    qualityUnheld = true;
            } else if (x == -100) {
                // The compressed liquid is the saturated liquid of T moved by
                // J2 (P - Psat) v: next to Tc and at high pressures it parts
                // from its reference equation (the record's 'range' rows
                // Pliqmax; R134a at 0.99 Tc and 3 Pc: v +39 %).
                const real limit = RefrigerantLiquidPressureLimit(T);
                if (P > limit * (1 + 1e-9L))
                    LiquidPressureOutOfRange(T, limit);
            }
        } else if (x == -100) {
            // A liquid within a part in 1e12 below Tc (a Tc typed in another
            // unit): the critical point stands, a compressed one above it is
            // held to the liquid's limit there as just below.
            const real limit = RefrigerantLiquidPressureLimit(T);
            if (P > limit * (1 + 1e-9L))
                LiquidPressureOutOfRange(T, limit);
        }
        return;
    }
    if (VapourHolds(T, P, v, true)) {
        // Next to Tc a record's vapour can part from its reference below the
        // dew pressure (the record's 'range' rows Pvapmax; R407C at 0.98 Tc
        // next to its dew pressure: v +13 %).
        if (T < Tc() * (1 - kCriticalPointSnap)) {
            const real limit = RefrigerantVapourPressureLimit(T);
            if (P > limit * (1 + 1e-9L))
                PhasePressureOutOfRange(T, limit, "vapour");
        }
        return;
    }
    if (Failed())
        return;
    if (quietLimit) {
        // A trial of a search: the limit, which takes a walk along the
        // isotherm, is named only for the state the search ends on.
        ErrorNumber = 140;
        limitPending = true;
        return;
    }
    if (T >= Tc() * (1 - 1e-12L) && std::fabs(RefrigerantPressure(T, v) - P) <= 1e-4L * P && BandOutOfRange(T, v))
        return;
    const real limit = VapourLimit(T);
    if (Failed())
        return;
    if (P > limit || std::fabs(RefrigerantPressure(T, v) - P) > 1e-4L * P) {
        PressureOutOfRange(T, limit);
        return;
    }
    if (T < Tc()) {
        real turn = 0;
        const real branch = RefrigerantGasBranchLimit(T, &turn);
        if (!Failed() && branch < limit && v < turn) {
            VolumeOutOfRange(T, branch, turn);
            return;
        }
    }
    ErrorNumber = 210;
}

bool VapourHolds(real T, real P, real v, bool atOrBelowDew)
{
    // A root of the equation of state at its pressure (not the volume
    // kernel's estimate where it found none), below Tc at or below its dew
    // pressure, and where the equation gives a possible fluid.
    if (!(T > 0) || !(P > 0) || !(T <= RefrigerantTmax() * (1 + 1e-6L)) || !(T >= RefrigerantTmin() * (1 - 1e-6L)))
        return false;
    if (!(std::fabs(RefrigerantPressure(T, v) - P) <= 1e-4L * P))
        return false;
    if (atOrBelowDew && T < Tc() && !(P <= Pd(T) * (1 + 1e-3L)))
        return false;
    return !Failed() && RefrigerantStableFrom(T, v);
}

void TwoPhaseState(real T, real x, real P)
{
    S(rsT) = T;
    S(rsP) = P;
    S(rsX) = x;
    const real vg = RefrigerantVolume(T, P);
    const real vf = Vf(T);
    const real L = RefrigerantLatentHeat(T, vf, vg, P);
    S(rsV) = vf + x * (vg - vf);
    S(rsH) = RefrigerantEnthalpy(T, vg, P) - (1 - x) * L;
    S(rsS) = RefrigerantEntropy(T, vg) - (1 - x) * L / T;
    S(rsU) = RefrigerantStateIntEnergy();
}

namespace {

// The superheated state at T, v, P.
void SuperheatedState(real T, real v, real P)
{
    S(rsT) = T;
    S(rsV) = v;
    S(rsP) = P;
    S(rsH) = RefrigerantEnthalpy(T, v, P);
    S(rsS) = RefrigerantEntropy(T, v);
    S(rsU) = RefrigerantStateIntEnergy();
    S(rsX) = 100;
}

// Scan C: T down from 0.95 Tc in steps of 0.1 Tc, at most 9.
real ScanC(RefrigerantResidual residual, real target, real extra)
{
    real T0 = 0.95L * Tc();
    real r0 = residual(T0, target, extra);
    for (int k = 0; k < 9; ++k) {
        const real T1 = T0 - 0.1L * Tc();
        const real r1 = residual(T1, target, extra);
        if (std::fabs(r1) >= std::fabs(r0))
            break;
        T0 = T1;
        r0 = r1;
    }
    return T0;
}

// Scan B: v up from v0, doubling, at most 16 times.
real ScanB(RefrigerantResidual residual, real target, real T, real v0)
{
    real r0 = residual(v0, target, T);
    for (int k = 0; k < 16; ++k) {
        const real v1 = 2 * v0;
        const real r1 = residual(v1, target, T);
        if (std::fabs(r1) >= std::fabs(r0))
            break;
        v0 = v1;
        r0 = r1;
    }
    return v0;
}

// (T, x): the two-phase state at T and x.
void SolveTX()
{
    const real T = S(rsT), x = S(rsX);
    if (QualityOutOfRange(x))
        return;
    if (T > Tc()) {
        AboveCritical();
        return;
    }
    const real P = Pmix(T, x);
    if (Failed())
        return;
    TwoPhaseState(T, x, P);
}

// (T, x) as given: at the critical temperature itself (to the rounding of a
// temperature converted from the user's units) every quality is the critical
// point, P = Pc and v = vc; the saturation equations' extrapolation to Tc
// lies beside it (R134a's vapour pressure at Tc is 5 kPa above Pc).
void SolveGivenTX()
{
    const real T = S(rsT), x = S(rsX);
    if (QualityOutOfRange(x))
        return;
    if (!(std::fabs(T - Tc()) <= 1e-12L * Tc())) {
        SolveTX();
        return;
    }
    S(rsT) = Tc();
    S(rsP) = Pc();
    S(rsV) = Vc();
    S(rsH) = RefrigerantEnthalpy(Tc(), Vc(), Pc());
    S(rsS) = RefrigerantEntropy(Tc(), Vc());
    S(rsU) = RefrigerantStateIntEnergy();
}

// A compressed liquid at T and P: the saturated liquid at T with the given P.
void CompressedLiquid(real T, real P)
{
    S(rsT) = T;
    S(rsX) = 0;
    SolveTX();
    S(rsP) = P;
    S(rsH) = S(rsU) + J2 * P * S(rsV);
    S(rsX) = -100;
}

// The vapour (T > Tc: the supercritical fluid) at T and P. Where the
// volume kernel finds no root above Tc and the pressure lies beyond what the
// equation's gas branch reaches, the range error names that limit.
void VapourAt(real T, real P)
{
    const real v = RefrigerantVolume(T, P);
    if (ErrorNumber == 210 && T >= Tc()) {
        const real limit = RefrigerantGasBranchLimit(T);
        if (P > limit)
            PressureOutOfRange(T, limit);
    }
    if (Failed())
        return;
    SuperheatedState(T, v, P);
}

void SolveTP()
{
    const real T = S(rsT), P = S(rsP);
    if (!IsBlend) {
        real Ps = -999;
        if (T < Tc()) {
            Ps = Pb(T);
            // The window of 1e-7 psia is relative below 0.1 psia: at the
            // bottom of the range it took states 1e-5 off the saturation
            // pressure for it (R123 at 0.4 Tc, 0.04 kPa).
            if (std::fabs(P - Ps) < MinExtended(1e-7L, 1e-6L * Ps))
                ErrorNumber = 204;
        }
        if (Failed())
            return;
        // At Tc itself no liquid: the fluid at P, as beyond (the saturated
        // liquid of Tc gave Ammonia v = vc at every pressure).
        if (P > Ps && T < Tc())
            CompressedLiquid(T, P);
        else
            VapourAt(T, P);
        return;
    }
    const real Pbub = Pb(T);
    const real Pdew = Pd(T);
    if (Failed())
        return;
    if (P > Pbub && T < Tc()) {
        CompressedLiquid(T, P);
    } else if (Pdew <= P && P <= Pbub && T < Tc()) {
        S(rsX) = 1 - (P - Pdew) / (Pbub - Pdew);
        SolveTX();
    } else {
        VapourAt(T, P);
    }
}

// Whether no saturation line reaches P: above Pc, or above the bubble or
// dew pressure at Tc where that lies below Pc (R141b's at 0.98 Pc, R407C's
// dew pressure): the saturation temperature at P would be the saturation
// equations' extrapolation above Tc.
bool AboveTheDome(real P)
{
    // The top itself too: a pressure typed as P_crit comes back from the
    // user's units within some ulps of it, and below the dome there is no
    // saturation temperature at it (R13's liquid at P_crit gave 211).
    const real top = MinExtended(Pc(), MinExtended(Pb(Tc()), Pd(Tc())));
    return !Failed() && P >= top * (1 - 1e-12L);
}

// The state at T on the isobar P as (T, P) gives it, with the value y of
// the state property k; false where (T, P) refuses it or the formulas do not
// hold there (with the error set).
bool OnIsobar(real T, real P, int k, real& y)
{
    if (ErrorNumber == 58)
        return false;
    ErrorNumber = 0;
    S(rsT) = T;
    S(rsP) = P;
    SolveTP();
    if (!Failed())
        CheckStateRange(false);
    if (Failed())
        return false;
    y = S(k);
    return std::isfinite(y);
}

// A state above the dome from P and its h, u, s or v (state property k).
// The pair routines below it take it through the saturation temperature at
// P, which the saturation equations extrapolate above Pc (and above their
// own pressure at Tc): a liquid came back as a vapour at another
// temperature, a supercritical state as a wet one. Here T is searched on the
// isobar, each trial the state (T, P) gives: a liquid (the saturated liquid
// of its temperature; for a blend, its wet states too) up to Tc, above it
// the supercritical fluid where the equation of state holds at P. Each
// rises with T; where the two overlap (the liquid's figures at Tc lie above
// those of the dense fluid just beyond), the supercritical state is taken.
void SolveAboveCriticalPressureTrials(int k);

void SolveAboveCriticalPressure(int k)
{
    quietLimit = true;
    limitPending = false;
    SolveAboveCriticalPressureTrials(k);
    quietLimit = false;
    // A trial's refusal that ends the search: its limit, at its temperature.
    if (ErrorNumber == 140 && limitPending) {
        const real T = S(rsT), v = S(rsV);
        ErrorNumber = 0;
        const bool band =
            T >= Tc() * (1 - 1e-12L) && std::fabs(RefrigerantPressure(T, v) - S(rsP)) <= 1e-4L * S(rsP) && BandOutOfRange(T, v);
        const real limit = band ? 0 : VapourLimit(T);
        if (!band && !Failed())
            PressureOutOfRange(T, limit);
    }
    limitPending = false;
}

void SolveAboveCriticalPressureTrials(int k)
{
    const real P = S(rsP), wanted = S(k);
    // What a state's h, u, s or v carries of its volume iteration's
    // tolerance, each on the scale of the property (Btu/lbm, Btu/lbm-R,
    // ft^3/lbm).
    const real scale = k == rsS ? 0.01L : (k == rsV ? 1e-3L : 1);
    const real tolerance = 1e-9L * (std::fabs(wanted) + scale);
    // The top of the range, and the states just at it, within the slack the
    // range check gives a state a search found.
    const real top = RefrigerantTmax() * (1 + 1e-7L);
    // The last trial refused inside a bracket: a band of the record's range
    // that the isobar crosses between two temperatures where it holds.
    real refusedTrial = 0;
    auto f = [&](real T) {
        real y = 0;
        if (OnIsobar(T, P, k, y))
            return y - wanted;
        refusedTrial = T;
        return std::numeric_limits<real>::quiet_NaN();
    };
    // The root in [a, b], each end evaluated; the state is left at it. False
    // where the bracket closed on a step of the values (no state has the one
    // wanted) or a trial failed.
    auto root = [&](real a, real fa, real b, real fb) {
        real T = 0;
        if (!BracketedRoot(f, a, fa, b, fb, tolerance, 1e-13L, T))
            return false;
        const real r = f(T);
        if (Failed() || !(std::fabs(r) <= 1e2L * tolerance))
            return false;
        S(k) = wanted;
        return true;
    };
    auto holds = [&](real T) {
        real y = 0;
        return OnIsobar(T, P, k, y);
    };
    // Between a temperature where the formulas hold and one where they do
    // not, the last one where they hold.
    auto edge = [&](real good, real bad) {
        for (int i = 0; i < 64 && std::fabs(good - bad) > 1e-10L * good && ErrorNumber != 58; ++i) {
            const real mid = (good + bad) / 2;
            (holds(mid) ? good : bad) = mid;
        }
        return good;
    };
    // The supercritical states at P where the formulas hold: intervals of T
    // above Tc. Mostly one, from Tc to the top of the range; the equations of
    // some fluids hold no fluid at pressures a little above Pc just above Tc
    // (Ammonia), or only on both sides of a band there (R410A at 1.01 Pc,
    // none at all at 3 Pc). The two ends are tried first; where a trial
    // between them fails, the intervals are found on a grid and narrowed at
    // their ends by bisection.
    struct Interval {
        real low, high, yLow, yHigh;
    };
    Interval found[8];
    int count = 0;
    auto add = [&](real low, real high) {
        Interval& i = found[count];
        if (!OnIsobar(high, P, k, i.yHigh) || !OnIsobar(low, P, k, i.yLow))
            return false;
        i.low = low;
        i.high = high;
        ++count;
        return true;
    };
    // The fast way: from the first of a few temperatures next to Tc (within
    // a part in 1000) where the formulas hold, to the top of the range. A
    // value below those supercritical states is a liquid's.
    bool liquid = false;
    {
        constexpr real kNext[] = {1e-9L, 1e-6L, 1e-4L, 1e-3L};
        real low = 0;
        for (real fraction : kNext) {
            if (holds(Tc() * (1 + fraction))) {
                low = Tc() * (1 + fraction);
                break;
            }
            if (ErrorNumber == 58)
                return;
        }
        if (low > 0 && holds(top) && add(low, top)) {
            const Interval& i = found[0];
            if (i.yLow <= wanted && wanted <= i.yHigh) {
                if (root(i.low, i.yLow - wanted, i.high, i.yHigh - wanted) || ErrorNumber == 58)
                    return;
            } else if (wanted > i.yHigh) {
                // Beyond every state up to the top of the range: h, u, s
                // and v rise with T at constant P.
                TemperatureOutOfRange(RefrigerantTmax(), false);
                return;
            } else {
                // Unless the states next to Tc failed further than a part in
                // 1000 (a band that a state of the value might lie beyond).
                liquid = true;
            }
        }
        if (ErrorNumber == 58)
            return;
        if (!liquid)
            count = 0;  // the grid follows
    }
    if (!liquid) {
        constexpr real kAbove[] = {1e-9L, 1e-4L, 1e-3L, 3e-3L, 1e-2L, 0.02L, 0.03L, 0.05L, 0.075L,
                                   0.1L,  0.15L, 0.2L,  0.25L, 0.3L,  0.35L, 0.4L,  0.45L};
        constexpr int kGrid = static_cast<int>(std::size(kAbove)) + 1;
        auto grid = [&](int i) { return i < kGrid - 1 ? Tc() * (1 + kAbove[i]) : top; };
        int first = -1;
        for (int i = 0; i <= kGrid; ++i) {
            const bool valid = i < kGrid && holds(grid(i));
            if (ErrorNumber == 58)
                return;
            if (valid && first < 0)
                first = i;
            if (!valid && first >= 0) {
                const real low = first == 0 ? grid(0) : edge(grid(first), grid(first - 1));
                const real high = i == kGrid ? top : edge(grid(i - 1), grid(i));
                if (ErrorNumber == 58 || count == 8 || !add(low, high))
                    return;
                first = -1;
            }
        }
    }
    for (int j = 0; j < count; ++j) {
        const Interval& i = found[j];
        if (i.yLow <= wanted && wanted <= i.yHigh) {
            // An interval whose ends hold can still cross a band the range
            // refuses (next to Tc, narrower than the grid): the search is
            // taken again on the side of the band that has the value.
            real low = i.low, high = i.high, yLow = i.yLow, yHigh = i.yHigh;
            for (int split = 0; split < 4; ++split) {
                refusedTrial = 0;
                if (root(low, yLow - wanted, high, yHigh - wanted) || ErrorNumber == 58)
                    return;
                const real bad = refusedTrial;
                if (!(bad > low && bad < high))
                    break;
                const real below = edge(low, bad), above = edge(high, bad);
                real yBelow = 0, yAbove = 0;
                if (ErrorNumber == 58 || !OnIsobar(below, P, k, yBelow) || !OnIsobar(above, P, k, yAbove))
                    break;
                if (wanted <= yBelow) {
                    high = below;
                    yHigh = yBelow;
                } else if (wanted >= yAbove) {
                    low = above;
                    yLow = yAbove;
                } else {
                    // In the band: refused, naming it.
                    OnIsobar(bad, P, k, yBelow);
                    if (Failed())
                        return;
                    break;
                }
            }
            if (!Failed())
                ErrorNumber = 210;
            return;
        }
    }
    // The range at P named where the value lies outside it: the liquid up
    // to Tc, the supercritical intervals.
    auto outside = [&](const std::string& where) {
        std::string range = "T < " + UserTemperatureOf(Tc());
        for (int j = 0; j < count; ++j)
            range += " or " + UserTemperatureOf(found[j].low) + " < T < " + UserTemperatureOf(found[j].high);
        SetError(137, range + " at " + UserLimitText(pkPressure, P * kKPaPerPsia, RangeLimit::Upper), where);
        RangeHelp();
    };
    // A value above the lowest supercritical state's that no interval holds:
    // beyond the last interval, or between two. The liquid below Tc can
    // still have it (its figures next to Tc lie above those of the dense
    // fluid beyond: R114's liquid at 0.999 Tc and 2.4 Pc has the u of a
    // state in a band above Tc that the formulas do not hold); else it is
    // refused naming where it lies.
    const bool aboveFirst = count > 0 && wanted > found[0].yLow;
    auto beyond = [&] {
        if (ErrorNumber == 58)
            return;
        ErrorNumber = 0;
        int j = 0;
        while (j + 1 < count && wanted > found[j + 1].yLow)
            ++j;
        if (j + 1 < count)
            outside("between " + UserTemperatureOf(found[j].high) + " and " + UserTemperatureOf(found[j + 1].low));
        else if (found[j].high >= top)
            TemperatureOutOfRange(RefrigerantTmax(), false);
        else
            outside("above " + UserTemperatureOf(found[j].high));
    };
    const bool supercritical = count > 0;
    const real low = supercritical ? found[0].low : 0;
    // Below Tc: the liquid (and, at a pressure below the saturation
    // pressure at Tc, the vapour beside it), up to the record's highest
    // liquid temperature.
    // Down in steps of 0.001 Tc, growing after the first ten: the liquid at
    // P holds only up to the temperature of its range's pressure limit
    // (R134a at 1.2 Pc to 0.95 Tc).
    real b = MinExtended(Tc() * (1 - 1e-10L), RefrigerantSaturationTop()), yb = 0;
    real down = 0.001L * Tc();
    real refused = 0;  // the last trial above b that was refused
    for (int i = 0; i < 50 && !OnIsobar(b, P, k, yb); ++i) {
        if (ErrorNumber == 58)
            return;
        refused = b;
        b -= down;
        if (i >= 10)
            down *= 1.25L;
        if (b <= RefrigerantTmin())
            break;
    }
    if (Failed()) {
        if (aboveFirst)
            beyond();
        return;
    }
    if (refused > 0 && yb < wanted) {
        // The steps passed the top of the liquid's range at P (its pressure
        // limit): the liquids between b and that top hold too (Ammonia's at
        // 33.9 MPa up to 0.64 Tc, the steps from Tc landing at 0.45 Tc).
        const real e = edge(b, refused);
        real ye = 0;
        if (ErrorNumber == 58)
            return;
        if (!OnIsobar(e, P, k, ye)) {
            if (aboveFirst)
                beyond();
            return;
        }
        b = e;
        yb = ye;
    }
    if (aboveFirst && yb < wanted) {
        beyond();
        return;
    }
    if (yb < wanted) {
        // Above the fluid's figures just below Tc and below those of the
        // lowest supercritical state that the equation of state holds:
        // beyond the formulas where that lies above Tc, else a step of the
        // liquid at Tc to the dense fluid (as of a liquid to its vapour).
        if (!supercritical)
            outside("above " + UserTemperatureOf(Tc()));
        else if (low > Tc() * (1 + 1e-6L))
            outside("between " + UserTemperatureOf(Tc()) + " and " + UserTemperatureOf(low));
        else
            AboveCritical();
        return;
    }
    // Down the isobar in steps of 0.05 Tc to a liquid below the value. The
    // liquid's range in pressure can leave a band of T where it is refused
    // (Ammonia at Pc from 0.9 to 0.9999 Tc): such a trial is stepped over,
    // and the bracket then ends at the band's lower edge.
    real a = b, ya = yb;
    bool band = false;
    while (ya >= wanted) {
        if (a <= RefrigerantTmin()) {
            // Below every liquid of the range at P.
            TemperatureOutOfRange(RefrigerantTmin(), false);
            return;
        }
        a = MaxExtended(a - 0.05L * Tc(), RefrigerantTmin());
        if (OnIsobar(a, P, k, ya)) {
            if (ya >= wanted && !band) {
                b = a;
                yb = ya;
            }
            continue;
        }
        if (!Failed())
            ErrorNumber = 210;
        if (ErrorNumber != 140 || a <= RefrigerantTmin())
            return;
        band = true;
        ya = wanted;  // on down
    }
    if (band) {
        // The highest liquid below the band, and whether the value lies
        // below it; otherwise the value's liquid is in the band: refused
        // there, naming its limit.
        const real bad = MinExtended(a + 0.05L * Tc(), b);
        const real e = edge(a, bad);
        real ye = 0;
        if (ErrorNumber == 58 || !OnIsobar(e, P, k, ye))
            return;
        if (ye < wanted) {
            OnIsobar(MinExtended(e + 1e-6L * Tc(), bad), P, k, ye);
            if (!Failed())
                ErrorNumber = 210;
            return;
        }
        b = e;
        yb = ye;
    }
    if (!root(a, ya - wanted, b, yb - wanted) && !Failed())
        AboveCritical();  // the step of a liquid to its vapour at a pressure above Pc
}

// The vapour of (T, h) by a search on v from vstart.
void SuperheatedFromTH(real T, real h, real vstart)
{
    S(rsX) = 100;
    S(rsV) = vstart;
    RefrigerantRootFinder(S(rsV), RefrigerantEnthalpyResidual, 1e-5L, h, T);
    if (Failed())
        return;
    S(rsP) = RefrigerantPressure(T, S(rsV));
    S(rsS) = RefrigerantEntropy(T, S(rsV));
    S(rsU) = RefrigerantStateIntEnergy();
}

// The pressure and vapour volume of a two-phase blend state of quality x
// (the dew-point values are passed in). A subcooled liquid (x < 0) takes
// those of quality 0, the bubble point: extrapolating the pressure by a
// negative quality would take the vapour volume at a liquid pressure, where
// the equation of state does not hold.
void BlendPressure(real T, real x, real Pbub, real Pdew, real& P, real& vg)
{
    if (!IsBlend)
        return;
    P = Pbub + MaxExtended(x, 0) * (Pdew - Pbub);
    vg = RefrigerantVolume(T, P);
}

// A blend's quality at T where (T, x) places the state: its vapour end lies
// at the pressure the quality sets between bubble and dew, not at the dew
// point (near Tc the two differ by up to 1 % in x). next(vg, P) is the
// quality that the given value implies with the vapour end at vg and P;
// passes from x until it settles. Outside 0..1 (a liquid or a vapour) x
// stands.
template <class Next>
real BlendQualityAtItsPressure(real T, real x, real Pbub, real Pdew, Next&& next)
{
    if (!IsBlend || x < 0 || x > 1)
        return x;
    auto step = [&](real q) {
        const real P = Pbub + q * (Pdew - Pbub);
        const real vg = RefrigerantVolume(T, P);
        return next(vg, P);
    };
    bool settled = false;
    real before = x, gBefore = 0;
    for (int pass = 0; pass < 50; ++pass) {
        const real following = step(x);
        if (Failed())
            return x;
        settled = std::fabs(following - x) <= 1e-14L;
        before = x;
        gBefore = following - x;
        x = following;
        if (settled)
            break;
    }
    // At the bottom of the range, where the vapour's volume changes fourfold
    // over the glide, the passes close in slowly (R407C at 0.4 Tc: 1e-6 in
    // x after 50): a secant on the pass's change settles it.
    for (int pass = 0; !settled && pass < 50; ++pass) {
        const real g = step(x) - x;
        if (Failed())
            return x;
        settled = std::fabs(g) <= 1e-14L || g == gBefore;
        if (settled)
            break;
        const real next_x = x - g * (x - before) / (g - gBefore);
        before = x;
        gBefore = g;
        x = next_x;
    }
    return MinExtended(MaxExtended(x, 0), 1);
}

// The supercritical fluid at T whose h (u with internalEnergy) is wanted,
// as the gas branch first reaches it coming in from the dilute gas: v - b
// shrinking step by step while the equation of state gives a possible
// fluid, the step where h - wanted changes sign narrowed by false position. Beyond the inversion of the Joule-Thomson effect h at constant
// T passes a minimum and a second, denser fluid has the same h (R134a's
// at 393 K and 12.2 MPa came back at 226 MPa from a search started at vc).
// False where the branch ends first.
bool FirstOnIsotherm(real T, bool internalEnergy, real wanted, real start, real& v)
{
    const real b = RefrigerantCoefs[rcB];
    auto f = [&](real lnd) {
        const real vv = b + std::exp(lnd);
        const real P = RefrigerantPressure(T, vv);
        const real h = RefrigerantEnthalpy(T, vv, P);
        return (internalEnergy ? h - J2 * P * vv : h) - wanted;
    };
    // From start, in steps of 2 down to three times the critical volume
    // (where the gas branch holds, as the range check takes it), then of 1.1.
    real outer = std::log(start - b), fOuter = f(outer);
    const real dense = std::log(3 * Vc());
    // A root in the record's band is no state of it: the walk goes on to
    // one beyond the band, and the band's root (refused by the range check,
    // naming the band) stands where there is none.
    real bandRoot = 0;
    auto none = [&] {
        if (bandRoot == 0 || Failed())
            return false;
        v = bandRoot;
        return true;
    };
    for (real lnd = outer; lnd > std::log(1e-5L);) {
        lnd -= lnd > dense ? std::log(2.0L) : std::log(1.1L);
        // The band where the record fails is stepped over: a state in it
        // is refused by the range check, one beyond it answers. A step past
        // the record's density limit ends at the limit (the stretch between
        // the band and the limit can be narrower than a step).
        const real least = RefrigerantVolumeLimit(T) * (1 + 1e-12L);
        if (lnd <= dense && b + std::exp(lnd) < least && b + std::exp(outer) > least)
            lnd = std::log(least - b);
        const real vk = b + std::exp(lnd);
        if (Failed())
            return false;
        if (lnd <= dense && !RefrigerantInVolumeBand(T, vk) && !RefrigerantStableFrom(T, vk))
            return none();
        const real fl = f(lnd);
        if (SignOfExtended(fl) != SignOfExtended(fOuter)) {
            real root = 0;
            if (!BracketedRoot(f, outer, fOuter, lnd, fl, 1e-12L * (1 + std::fabs(wanted)), 1e-15L, root))
                return none();
            const real found = b + std::exp(root);
            if (!RefrigerantInVolumeBand(T, found)) {
                v = found;
                return !Failed();
            }
            if (bandRoot == 0)
                bandRoot = found;
        }
        outer = lnd;
        fOuter = fl;
    }
    return none();
}

// A vapour at T (above Tc: the fluid) that a search found where it lies at
// or below Pc on the gas branch; otherwise (a denser fluid, a failed search,
// a state beyond the branch) the first one on the branch coming in from a
// gas a billion times the critical volume. (At low pressures h and u hardly
// change with v at constant T, and no walk could tell where they cross.)
void FirstSupercriticalFromT(real T, bool internalEnergy, real wanted)
{
    const bool found = !Failed();
    if (found && S(rsP) > 0 && S(rsP) <= Pc() && VapourHolds(T, S(rsP), S(rsV), true))
        return;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    real v = 0;
    if (!FirstOnIsotherm(T, internalEnergy, wanted, 1e9L * Vc(), v) || ErrorNumber == 58) {
        if (ErrorNumber != 58)
            ErrorNumber = error;
        return;
    }
    if (found && std::fabs(S(rsV) - v) <= 1e-9L * v)
        return;
    const real P = RefrigerantPressure(T, v);
    S(rsX) = 100;
    S(rsV) = v;
    S(rsP) = P;
    S(rsS) = RefrigerantEntropy(T, v);
    if (internalEnergy) {
        S(rsH) = wanted + J2 * P * v;
    } else {
        S(rsU) = wanted - J2 * P * v;
    }
}

void SolveTH()
{
    const real T = S(rsT), h = S(rsH);
    if (T > Tc()) {
        SuperheatedFromTH(T, h, Vc());
        if (ErrorNumber != 58)
            FirstSupercriticalFromT(T, false, h);
        return;
    }
    const real Pbub = Pb(T);
    const real Pdew = Pd(T);
    if (Failed())
        return;
    real vg = RefrigerantVolume(T, Pdew);
    const real hg = RefrigerantEnthalpy(T, vg, Pdew);
    const real vf = Vf(T);
    const real L = RefrigerantLatentHeat(T, vf, vg, Pdew);
    if (h - hg > kQualityRounding * L) {
        // Below the critical temperature the vapour lies beyond the
        // saturated vapour's volume; from vc, inside the dome, the search can
        // end on a root of the equation of state's loop at a liquid's volume.
        SuperheatedFromTH(T, h, vg);
        if (ErrorNumber != 58 && (Failed() || !VapourHolds(T, S(rsP), S(rsV), true)))
            FirstSupercriticalFromT(T, false, h);
        return;
    }
    real P = Pdew;
    real x = Snapped(1 - (hg - h) / L);
    x = BlendQualityAtItsPressure(T, x, Pbub, Pdew,
                                  [&](real vgx, real Px) { return 1 - (RefrigerantEnthalpy(T, vgx, Px) - h) / L; });
    BlendPressure(T, x, Pbub, Pdew, P, vg);
    real v = vg - (1 - x) * (vg - vf);
    real s = RefrigerantEntropy(T, vg) - (L / T) * (1 - x);
    if (x < 0) {
        x = -100;
        v = vf;
        s = RefrigerantEntropy(T, vg) - L / T;
    }
    S(rsP) = P;
    S(rsV) = v;
    S(rsS) = s;
    S(rsX) = x;
    S(rsU) = RefrigerantStateIntEnergy();
}

// u of the vapour of volume v at T minus the given u, at the pressure the
// equation of state gives there.
real IntEnergyVolumeResidual(real v, real u, real T)
{
    const real P = RefrigerantPressure(T, v);
    return RefrigerantEnthalpy(T, v, P) - J2 * P * v - u;
}

void SolveTU()
{
    const real T = S(rsT), u = S(rsU);
    // Above the critical temperature every state is a vapour: the vapour
    // pressure there is an extrapolation, which put supercritical states on
    // a two-phase line that does not exist (or refused them). As for (T, h)
    // the search runs on v from the critical volume: on P, the internal
    // energy of a dilute gas hardly changes over decades of pressure, and
    // the steps ran to negative pressures.
    if (T > Tc()) {
        S(rsX) = 100;
        S(rsV) = Vc();
        RefrigerantRootFinder(S(rsV), IntEnergyVolumeResidual, 1e-5L, u, T);
        if (!Failed()) {
            S(rsP) = RefrigerantPressure(T, S(rsV));
            if (!(S(rsP) > 0))
                ErrorNumber = 210;
        }
        if (!Failed()) {
            S(rsH) = u + J2 * S(rsP) * S(rsV);
            S(rsS) = RefrigerantEntropy(T, S(rsV));
        }
        if (ErrorNumber != 58)
            FirstSupercriticalFromT(T, true, u);
        return;
    }
    const real Pbub = Pb(T);
    if (Failed())
        return;
    const real Pdew = IsBlend ? Pd(T) : Pbub;
    if (Failed())
        return;
    real vg = RefrigerantVolume(T, Pdew);
    const real ug = RefrigerantEnthalpy(T, vg, Pdew) - J2 * Pdew * vg;
    const real vf = Vf(T);
    const real L = RefrigerantLatentHeat(T, vf, vg, Pdew);
    if (u - ug > kQualityRounding * L) {
        // Started at the bubble pressure itself, the root finder's first
        // difference step lands on the liquid side, where the volume jumps to
        // the liquid's, and it stops there with no state found: the vapour's
        // u lies below the dew pressure, so the search starts just below it.
        S(rsP) = 0.99L * Pdew;
        RefrigerantRootFinder(S(rsP), RefrigerantIntEnergyTemperatureResidual, 1e-5L, u, T);
        if (!Failed()) {
            S(rsX) = 100;
            S(rsH) = u + J2 * S(rsP) * S(rsV);
            S(rsS) = RefrigerantEntropy(T, S(rsV));
            S(rsV) = RefrigerantVolume(T, S(rsP));
        }
        // Near Tc a vapour the search missed: the first one on the gas
        // branch, as above Tc.
        if (ErrorNumber != 58 && (Failed() || !VapourHolds(T, S(rsP), S(rsV), true)))
            FirstSupercriticalFromT(T, true, u);
        return;
    }
    real P = Pdew;
    real x = Snapped(1 - (ug - u) / (L - J2 * Pdew * (vg - vf)));
    // u = h(T, vg, P) - (1 - x) L - J2 P (vf + x (vg - vf)), solved for x.
    x = BlendQualityAtItsPressure(T, x, Pbub, Pdew, [&](real vgx, real Px) {
        return (u - RefrigerantEnthalpy(T, vgx, Px) + L + J2 * Px * vf) / (L - J2 * Px * (vgx - vf));
    });
    BlendPressure(T, x, Pbub, Pdew, P, vg);
    real v = vg - (1 - x) * (vg - vf);
    real s = RefrigerantEntropy(T, vg) - (1 - x) * L / T;
    if (x < 0) {
        x = -100;
        v = vf;
        s = RefrigerantEntropy(T, vg) - L / T;
    }
    S(rsP) = P;
    S(rsV) = v;
    S(rsS) = s;
    S(rsX) = x;
    S(rsH) = u + J2 * P * v;
}

// The record's s along an isotherm is not monotonic in v everywhere (its h
// and s leave out the exponential term of its P): a root of (T, s) that lies
// in the band where the record fails is replaced by one beside the band,
// on its light side first, where there is one; else it stands (and the
// range check refuses it, naming the band).
void EntropyRootBesideBand(real T, real s)
{
    real light = 0, dense = 0;
    if (!RefrigerantVolumeBand(T, light, dense) || !RefrigerantInVolumeBand(T, S(rsV)))
        return;
    const real b = RefrigerantCoefs[rcB];
    auto f = [&](real lnd) { return RefrigerantEntropy(T, b + std::exp(lnd)) - s; };
    const real least = MaxExtended(RefrigerantVolumeLimit(T), b + 1e-5L);
    const real sides[2][2] = {{light * (1 + 1e-9L), 3 * Vc()}, {least * (1 + 1e-12L), dense * (1 - 1e-9L)}};
    for (const auto& side : sides) {
        if (!(side[1] > side[0]))
            continue;
        const real a = std::log(side[0] - b), c = std::log(side[1] - b);
        const real fa = f(a), fc = f(c);
        real root = 0;
        if (SignOfExtended(fa) != SignOfExtended(fc) &&
            BracketedRoot(f, a, fa, c, fc, 1e-12L * (1 + std::fabs(s)), 1e-15L, root) && !Failed()) {
            S(rsV) = b + std::exp(root);
            return;
        }
        if (Failed())
            return;
    }
}

// A dilute vapour at T (R) of entropy s whose volume the root finder's
// steps did not reach (next to the bottom of the range at a hundredth of
// the saturation pressure: R13 at 120.99 K, some 1e5 ft3/lbm): s rises with
// ln v along the isotherm, so the volume is bracketed on ln v outward from
// the saturated vapour's vg and narrowed. Where even the largest volume the
// kernels take (1e5 ft3/lbm beyond the co-volume) falls short, the state
// lies below the least pressure the equation reaches at T, which 140 names.
void VapourEntropyBracketed(real T, real s, real vg)
{
    ErrorNumber = 0;
    auto f = [&](real lnv) { return RefrigerantEntropy(T, std::exp(lnv)) - s; };
    const real top = std::log(1e5L);
    real a = std::log(vg), fa = f(a), b = a, fb = fa;
    while (ErrorNumber <= 0 && fb < 0 && b < top) {
        a = b;
        fa = fb;
        b = MinExtended(b + std::log(2.0L), top);
        fb = f(b);
    }
    real lnv = 0;
    if (ErrorNumber <= 0 && fa < 0 && fb >= 0 && BracketedRoot(f, a, fa, b, fb, 1e-10L * (std::fabs(s) + 1), 1e-15L, lnv) &&
        ErrorNumber <= 0) {
        S(rsV) = std::exp(lnv);
        return;
    }
    if (ErrorNumber == 58)
        return;
    ErrorNumber = 0;
    const real least = RefrigerantPressure(T, std::exp(top));
    SetError(140, "P > " + UserPressureLimitOf(least, RangeLimit::Lower) + " at " + UserTemperatureOf(T) +
                      " (the largest volume of its equation of state)");
    RangeHelp();
}

void SolveTS()
{
    const real T = S(rsT), s = S(rsS);
    // Above the critical temperature every state is a vapour (as in (T, u)).
    const bool supercritical = T > Tc();
    const real Pbub = supercritical ? 0 : Pb(T);
    const real Pdew = supercritical ? 0 : Pd(T);
    if (Failed())
        return;
    real vg = supercritical ? 0 : RefrigerantVolume(T, Pdew);
    const real sg = supercritical ? 0 : RefrigerantEntropy(T, vg);
    const real vf = Vf(T);
    const real L = supercritical ? 0 : RefrigerantLatentHeat(T, vf, vg, Pdew);
    if (supercritical || s - sg > kQualityRounding * L / T) {
        // Below the critical temperature the vapour lies beyond the saturated
        // vapour's volume; a scan from twice the liquid's volume can stop on
        // the equation of state's loop inside the dome and end on a root
        // there.
        S(rsX) = 100;
        S(rsV) = ScanB(RefrigerantEntropyResidual, s, T, T < Tc() ? vg : 2 * Vf(T));
        RefrigerantRootFinder(S(rsV), RefrigerantEntropyResidual, 1e-5L, s, T);
        if (ErrorNumber == 210 && !supercritical && vg > 0)
            VapourEntropyBracketed(T, s, vg);
        if (Failed())
            return;
        if (supercritical)
            EntropyRootBesideBand(T, s);
        S(rsP) = RefrigerantPressure(T, S(rsV));
        S(rsH) = RefrigerantEnthalpy(T, S(rsV), S(rsP));
    } else {
        real P = Pdew;
        real x = Snapped(1 - (sg - s) / (L / T));
        x = BlendQualityAtItsPressure(T, x, Pbub, Pdew,
                                      [&](real vgx, real) { return 1 - (RefrigerantEntropy(T, vgx) - s) / (L / T); });
        BlendPressure(T, x, Pbub, Pdew, P, vg);
        real v = vg - (1 - x) * (vg - vf);
        real h = RefrigerantEnthalpy(T, vg, P) - L * (1 - x);
        if (x < 0) {
            x = -100;
            v = vf;
            h = RefrigerantEnthalpy(T, vg, P) - L;
        }
        S(rsP) = P;
        S(rsV) = v;
        S(rsH) = h;
        S(rsX) = x;
    }
    S(rsU) = RefrigerantStateIntEnergy();
}

void SolveTV()
{
    const real T = S(rsT), v = S(rsV);
    auto superheated = [&] {
        const real P = RefrigerantPressure(T, v);
        SuperheatedState(T, v, P);
    };
    if (T > Tc()) {
        superheated();
        return;
    }
    const real Pbub = Pb(T);
    const real Pdew = IsBlend ? Pd(T) : Pbub;
    if (Failed())
        return;
    const real vg = RefrigerantVolume(T, Pdew);
    // The saturated vapour's own volume comes back through the units a part
    // in 1e16 or so off: that vapour, not a superheated one beside it.
    if (v > vg * (1 + 1e-9L)) {
        superheated();
        return;
    }
    const real vf = Vf(T);
    real x = BlendQualityAtItsPressure(T, (v - vf) / (vg - vf), Pbub, Pdew,
                                       [&](real vgx, real) { return (v - vf) / (vgx - vf); });
    if (Failed())
        return;
    if (x > 1 && x <= 1 + 1e-6L)
        x = 1;
    real xc = x;
    if (x < 0) {
        x = -100;
        xc = 0;
    }
    const real P = IsBlend ? Pbub + xc * (Pdew - Pbub) : Pbub;
    // A blend's vapour end is taken at the pressure of the state, as in
    // (T, x), (T, h) and (T, s): the dew-point volume with the pressure
    // between bubble and dew put the liquid's enthalpy (P v) kilojoules off
    // the same liquid's from (T, P) or (T, x).
    const real vgP = IsBlend ? RefrigerantVolume(T, P) : vg;
    const real L = RefrigerantLatentHeat(T, vf, vgP, P);
    S(rsP) = P;
    S(rsX) = x;
    S(rsH) = RefrigerantEnthalpy(T, vgP, P) - (1 - xc) * L;
    S(rsS) = RefrigerantEntropy(T, vgP) - (1 - xc) * L / T;
    S(rsU) = RefrigerantStateIntEnergy();
}

// The vapour (or supercritical fluid) at P whose h, u or s (the state index
// property) is wanted, when the root finder from the routine's start failed:
// above the critical pressure its start lies near the critical temperature,
// where at such pressures the equation of state can have no vapour root (a
// fluid's record is fitted up to the critical density) and the trials are
// refused. The temperature is bracketed upward from low by factors of 1.1,
// stepping over trials without a vapour root, and narrowed by false
// position; h, u and s rise with T at constant P. False when no trial
// brackets the value or the root lies where the kernel has no volume.
bool VapourAtPressureBracketed(real P, int property, real wanted, real low)
{
    // A trial without a vapour root leaves the kernel's error 210 set.
    auto evaluate = [&](real T) -> real {
        const real v = RefrigerantVolume(T, P);
        if (Failed())
            return 0;
        const real y = property == rsS ? RefrigerantEntropy(T, v) : RefrigerantEnthalpy(T, v, P);
        return (property == rsU ? y - J2 * P * v : y) - wanted;
    };
    if (!(low > 0) || !(P > 0))
        return false;
    bool below = false;
    real a = 0, fa = 0;
    real b = low, fb = evaluate(b);
    for (int k = 0; k < 60; ++k) {
        if (ErrorNumber == 58)
            return false;
        if (ErrorNumber == 0) {
            if (fb > 0)
                break;
            below = true;
            a = b;
            fa = fb;
        }
        ErrorNumber = 0;
        PollUserBreak();
        b *= 1.1L;
        fb = evaluate(b);
    }
    real T = 0;
    if (ErrorNumber > 0 || !below || !(fb > 0) || !BracketedRoot(evaluate, a, fa, b, fb, 1e-9L, 1e-12L, T))
        return false;
    const real f = evaluate(T);
    if (ErrorNumber > 0 || !(std::fabs(f) <= 1e-6L * MaxExtended(1, std::fabs(wanted))))
        return false;
    S(rsT) = T;
    S(rsP) = P;
    S(rsV) = RefrigerantVolume(T, P);
    S(rsX) = 100;
    const real h = RefrigerantEnthalpy(T, S(rsV), P);
    S(rsH) = property == rsU ? wanted + J2 * P * S(rsV) : h;
    S(rsS) = RefrigerantEntropy(T, S(rsV));
    S(rsU) = property == rsU ? wanted : h - J2 * P * S(rsV);
    if (property == rsH)
        S(rsH) = wanted;
    if (property == rsS)
        S(rsS) = wanted;
    return !Failed();
}

// After a vapour search at P that failed, the bracketed one from low; the
// first failure stands when that finds nothing (and Escape always).
bool RetriedAtPressure(real P, int property, real wanted, real low)
{
    if (!Failed() || ErrorNumber == 58)
        return false;
    const std::int32_t failed = ErrorNumber;
    ErrorNumber = 0;
    if (VapourAtPressureBracketed(P, property, wanted, low))
        return true;
    if (ErrorNumber != 58)
        ErrorNumber = failed;
    return false;
}

// The vapour of (P, h) by a search on T from the state's T.
// A blend's wet state at P with the given value of state property k as
// (T, x) gives it back, refined from the bubble point: where the pair's
// passes between bubble and dew leave their formulas (a pass beyond Tc, a
// quality well below 0 taken as 0, a liquid above its bubble temperature
// at P) the state they end on has neither the given value nor P at its
// temperature (R407C's saturated liquid at 0.995 Tc came back through
// (P, u) 0.32 K above its bubble point). Error 210 where the refinement
// does not settle.
bool BlendWetStateAtPressure(real P, real Tbub, int k, real wanted)
{
    ErrorNumber = 0;
    S(rsT) = Tbub;
    S(rsP) = P;
    S(rsX) = 0;
    S(k) = wanted;
    if (RefineBlendTwoPhase(rsP, P, k, wanted))
        return true;
    if (ErrorNumber != 58)
        ErrorNumber = 210;
    return false;
}

// A blend's value of state property k in its saturated liquid at the
// bubble point Tbub, as (T, x) gives it; the state is left as it was.
real BubbleLiquidValue(real Tbub, int k)
{
    const auto state = RefrigerantState;
    const real P = Pb(Tbub);
    real y = 0;
    if (!Failed()) {
        TwoPhaseState(Tbub, 0, P);
        y = S(k);
    }
    RefrigerantState = state;
    return y;
}

void SuperheatedFromPH(real P, real h)
{
    S(rsX) = 100;
    const real start = S(rsT);
    RefrigerantRootFinder(S(rsT), RefrigerantEnthalpyPressureResidual, 1e-5L, h, P);
    if (RetriedAtPressure(P, rsH, h, P >= Pc() ? Tc() : start))
        return;
    if (Failed())
        return;
    S(rsP) = P;
    S(rsV) = RefrigerantVolume(S(rsT), P);
    S(rsS) = RefrigerantEntropy(S(rsT), S(rsV));
    S(rsU) = RefrigerantStateIntEnergy();
}

void SolveHX();
void BubbleState(real T, real x, bool fromU);

// A pure fluid's state at P of enthalpy h where the liquid search ended
// above the saturation temperature Tbub: by no more than its root finder's
// step (a part in 1e5), the saturated liquid at P.
void SaturatedLiquidAt(real P, real Tbub, real h)
{
    TwoPhaseState(Tbub, 0, P);
    S(rsH) = h;
    S(rsU) = RefrigerantStateIntEnergy();
}

// Beyond that the search took another root of the liquid's enthalpy (its
// correction J2 v (P - Psat) turns negative above Tsat: R500 at 0.98 Tc and
// 0.95 Pc came back 3.8 K above the liquid's temperature): the liquid of
// that enthalpy is bracketed from Tbub downward and narrowed by false
// position. Error 210 where there is none.
void LiquidBelowSaturation(real P, real Tbub, real h)
{
    auto g = [&](real T) {
        const real Ps = Pb(T);
        const real vf = Failed() ? 0 : Vf(T);
        const real r = Failed() ? 0 : RefrigerantEnthalpyQualityResidual(T, h - J2 * vf * (P - Ps), 0);
        return Failed() ? std::numeric_limits<real>::quiet_NaN() : r;
    };
    real b = Tbub, fb = g(b), a = b, fa = fb;
    bool bracketed = false;
    for (int k = 1; k <= 40 && std::isfinite(fb); ++k) {
        PollUserBreak();
        a = Tbub - 0.01L * Tc() * k;
        if (a < RefrigerantTmin())
            break;
        fa = g(a);
        if (!std::isfinite(fa))
            break;
        if (SignOfExtended(fa) != SignOfExtended(fb)) {
            bracketed = true;
            break;
        }
        b = a;
        fb = fa;
    }
    real T = 0;
    if (ErrorNumber != 58 && bracketed &&
        BracketedRoot(g, a, fa, b, fb, 1e-10L * (1 + std::fabs(h)), 1e-15L, T) &&
        std::fabs(g(T)) <= 1e-7L * (1 + std::fabs(h))) {
        BubbleState(T, 0, false);
        if (!Failed()) {
            S(rsX) = -100;
            S(rsH) = h;
            S(rsP) = P;
            S(rsV) = Vf(T);
            return;
        }
    }
    if (ErrorNumber != 58)
        ErrorNumber = 210;
}

void SolvePH()
{
    const real P = S(rsP), h = S(rsH);
    if (P < 0) {
        ErrorNumber = 357;
        return;
    }
    if (AboveTheDome(P)) {
        SolveAboveCriticalPressure(rsH);
        return;
    }
    real Tbub = 0, Tdew = 0;
    RefrigerantSatTemperatures(P, Tbub, Tdew);
    const real Tg = IsBlend ? Tdew : Tbub;
    real vg = RefrigerantVolume(Tg, P);
    const real hg = RefrigerantEnthalpy(Tg, vg, P);
    if (h > hg) {
        S(rsT) = Tg;
        SuperheatedFromPH(P, h);
        return;
    }
    real T = 0, x = 0, v = 0, s = 0;
    if (!IsBlend) {
        T = Tbub > Tc() ? 0.99L * Tc() : Tbub;
        const real Ps = Pb(T);
        if (Failed())
            return;
        const real vf = Vf(T);
        const real L = RefrigerantLatentHeat(T, vf, vg, Ps);
        x = 1 - (hg - h) / L;
        v = vf + (vg - vf) * x;
        s = RefrigerantEntropy(T, vg) - (L / T) * (1 - x);
    } else {
        // The temperature between bubble and dew is refined by the quality three times.
        x = 1;
        bool capped = false;
        for (int pass = 0; pass < 3; ++pass) {
            if (x < 0)
                x = 0;
            T = Tbub + x * (Tdew - Tbub);
            if (T > Tc()) {
                T = 0.99L * Tc();
                capped = true;
            }
            vg = RefrigerantVolume(T, P);
            if (Failed())
                return;
            const real vf = Vf(T);
            const real L = RefrigerantLatentHeat(T, vf, vg, P);
            x = 1 - (hg - h) / L;
            v = vf + (vg - vf) * x;
            s = RefrigerantEntropy(T, vg) - (L / T) * (1 - x);
        }
        if (capped) {
            BlendWetStateAtPressure(P, Tbub, rsH, h);
            return;
        }
    }
    S(rsT) = T;
    S(rsP) = P;
    S(rsV) = v;
    S(rsS) = s;
    S(rsX) = x;
    if (x >= 0) {
        S(rsU) = RefrigerantStateIntEnergy();
        return;
    }
    // Compressed liquid: the saturated liquid with that enthalpy corrected
    // for the pressure above its saturation pressure, the liquid's enthalpy
    // being its saturated u plus P v, as (T, P) gives it. (Without the
    // correction a pure fluid's T came out up to a kelvin above the T whose
    // liquid has that h at P.)
    S(rsH) = h;
    S(rsX) = 0;
    SolveHX();
    if (Failed())
        return;
    // Corrected until its temperature settles (a blend's, corrected once
    // with the first pass's volume, stayed 0.36 mK and 7e-5 in v from the
    // liquid (T, P) gives: R407C at 0.8 Tc and 1.05 times its bubble
    // pressure).
    for (int pass = 0; pass < 8; ++pass) {
        const real Tbefore = S(rsT);
        const real Ps1 = S(rsP);
        S(rsH) = h - J2 * Vf(Tbefore) * (P - Ps1);
        S(rsX) = 0;
        SolveHX();
        if (Failed())
            return;
        if (std::fabs(S(rsT) - Tbefore) <= 1e-7L * Tbefore)
            break;
    }
    // A liquid lies at or below its bubble temperature at P: a blend's found
    // above it is wet; a pure fluid's (a "liquid" that (T, P) takes for a
    // vapour) is its saturated liquid within the search's precision (next
    // to Tc it came back a part in 1e8 above Tsat), another liquid beyond.
    const real Pliquid = Pb(S(rsT));
    if (Failed())
        return;
    if (Pliquid > P + SaturationMargin(P)) {
        if (IsBlend)
            BlendWetStateAtPressure(P, Tbub, rsH, h);
        else if (S(rsT) <= Tbub * (1 + 1e-5L))
            SaturatedLiquidAt(P, Tbub, h);
        else
            LiquidBelowSaturation(P, Tbub, h);
        return;
    }
    S(rsX) = -100;
    S(rsH) = h;
    S(rsP) = P;
    S(rsV) = Vf(S(rsT));
}

void SolveUX();

// The two-phase state of a pure fluid at its saturation temperature T at P
// whose internal energy is u, when u does not exceed the saturated vapour's;
// false (nothing written) for a vapour.
// The wet state at T and P of internal energy u and quality x (below the
// saturated liquid only by the margin of the liquid test, so taken as 0).
void WetStateFromU(real T, real P, real u, real x, real vf, real vg, real L)
{
    x = MaxExtended(0, x);
    S(rsT) = T;
    S(rsX) = x;
    S(rsV) = vf + x * (vg - vf);
    S(rsH) = u + J2 * P * S(rsV);
    S(rsS) = RefrigerantEntropy(T, vg) - (1 - x) * L / T;
}

bool TwoPhaseFromU(real T, real P, real u)
{
    const real vg = RefrigerantVolume(T, P);
    const real vf = Vf(T);
    const real ug = RefrigerantEnthalpy(T, vg, P) - J2 * P * vg;
    if (Failed() || u > ug)
        return false;
    const real L = RefrigerantLatentHeat(T, vf, vg, P);
    WetStateFromU(T, P, u, 1 - (ug - u) / (L - J2 * P * (vg - vf)), vf, vg, L);
    return true;
}

// The same for a blend between its bubble and dew temperatures at P, the
// temperature refined by the quality three times and the saturated vapour
// taken at the dew point, as (P, h) does.
bool BlendTwoPhaseFromU(real Tbub, real Tdew, real P, real u)
{
    const real vgDew = RefrigerantVolume(Tdew, P);
    const real hgDew = RefrigerantEnthalpy(Tdew, vgDew, P);
    if (Failed() || u > hgDew - J2 * P * vgDew)
        return false;
    real x = 1, T = Tdew, vg = vgDew, vf = 0, L = 0;
    bool capped = false;
    for (int pass = 0; pass < 3; ++pass) {
        x = MaxExtended(0, x);
        T = Tbub + x * (Tdew - Tbub);
        if (T > Tc()) {
            T = 0.99L * Tc();
            capped = true;
        }
        vg = RefrigerantVolume(T, P);
        if (Failed())
            return false;
        vf = Vf(T);
        L = RefrigerantLatentHeat(T, vf, vg, P);
        // h = u + J2 P v with v = vf + x (vg - vf), and x = 1 - (hg - h) / L.
        x = (u + J2 * P * vf + L - hgDew) / (L - J2 * P * (vg - vf));
    }
    // Below quality 0 the state is the saturated liquid at the bubble point
    // where that liquid has u within the margin; a state above it is wet.
    const real span = L - J2 * P * (vg - vf);
    if (capped || (x < -kBlendLiquidMargin && u - BubbleLiquidValue(Tbub, rsU) > kBlendLiquidMargin * span)) {
        if (Failed())
            return false;
        BlendWetStateAtPressure(P, Tbub, rsU, u);
        return true;
    }
    WetStateFromU(T, P, u, x, vf, vg, L);
    return true;
}

void SolvePU()
{
    const real P = S(rsP), u = S(rsU);
    if (AboveTheDome(P)) {
        SolveAboveCriticalPressure(rsU);
        return;
    }
    S(rsX) = 0;
    SolveUX();
    if (ErrorNumber == 58)
        return;
    // A pressure above that of the saturated liquid with this internal energy
    // is a compressed liquid; within the volume kernel's margin of it, the
    // state is on the saturation line (the two pressures differ there only
    // by the precision of the saturation temperature).
    if (!Failed() && P > S(rsP) + SaturationMargin(P)) {
        S(rsX) = -100;
        S(rsP) = P;
        S(rsH) = u + J2 * P * S(rsV);
        return;
    }
    ErrorNumber = 0;
    S(rsP) = P;
    S(rsU) = u;
    real T = Tc();
    if (P < Pc()) {
        real Tbub = 0, Tdew = 0;
        RefrigerantSatTemperatures(P, Tbub, Tdew);
        if (Failed())
            return;
        T = Tdew;
        // A pure fluid's internal energy up to the saturated vapour's is a
        // two-phase state at the saturation temperature: the search below
        // runs only through the liquid and vapour branches of its residual,
        // which jump across that range.
        if (!IsBlend && TwoPhaseFromU(T, P, u))
            return;
        // A blend's residual below has no two-phase branch that depends on
        // T (its state between dew and bubble is the liquid's whatever T),
        // so a wet blend was refused with 210.
        if (IsBlend && BlendTwoPhaseFromU(Tbub, Tdew, P, u))
            return;
    }
    S(rsT) = T + 1;
    S(rsX) = 100;
    RefrigerantRootFinder(S(rsT), RefrigerantIntEnergyPressureResidual, 1e-5L, u, P);
    if (RetriedAtPressure(P, rsU, u, T))
        return;
    if (Failed())
        return;
    S(rsH) = u + J2 * P * S(rsV);
    S(rsS) = RefrigerantEntropy(S(rsT), S(rsV));
    S(rsV) = RefrigerantVolume(S(rsT), P);
}

void SolvePS()
{
    const real P = S(rsP), s = S(rsS);
    if (P < 0) {
        ErrorNumber = 357;
        return;
    }
    if (AboveTheDome(P)) {
        SolveAboveCriticalPressure(rsS);
        return;
    }
    real Tbub = 0, Tdew = 0;
    RefrigerantSatTemperatures(P, Tbub, Tdew);
    const real vg = RefrigerantVolume(Tdew, P);
    const real sg = RefrigerantEntropy(Tdew, vg);
    if (s > sg || P > Pc()) {
        ErrorNumber = 0;
        S(rsX) = 100;
        S(rsT) = Tc() + 10;
        RefrigerantRootFinder(S(rsT), RefrigerantEntropyPressureResidual, 1e-5L, s, P);
        if (RetriedAtPressure(P, rsS, s, P >= Pc() ? Tc() : Tdew))
            return;
        if (Failed())
            return;
        S(rsP) = P;
        S(rsV) = RefrigerantVolume(S(rsT), P);
        S(rsH) = RefrigerantEnthalpy(S(rsT), S(rsV), P);
        S(rsU) = RefrigerantStateIntEnergy();
        return;
    }
    const real vfb = Vf(Tbub);
    const real L = RefrigerantLatentHeat(Tbub, vfb, vg, P);
    const real x = 1 - (sg - s) / (L / Tbub);
    const real T = Tbub + (Tdew - Tbub) * x;
    S(rsT) = T;
    S(rsP) = P;
    S(rsX) = x;
    S(rsV) = vfb + (vg - vfb) * x;
    S(rsH) = RefrigerantEnthalpy(T, vg, P) - L * (1 - x);
    if (x >= 0 && vfb <= vg) {
        S(rsU) = RefrigerantStateIntEnergy();
        return;
    }
    S(rsX) = 0;
    SolveSX();
    if (Failed())
        return;
    if (IsBlend && vfb <= vg && P < S(rsP) - SaturationMargin(P)) {
        // The saturated liquid of that entropy boils above P: the state is
        // wet, unless the bubble point's liquid has that entropy within the
        // margin.
        const real sf = BubbleLiquidValue(Tbub, rsS);
        if (Failed())
            return;
        if (s - sf > kBlendLiquidMargin * L / Tbub) {
            BlendWetStateAtPressure(P, Tbub, rsS, s);
            return;
        }
    }
    if (vfb <= vg && P <= S(rsP) + SaturationMargin(P)) {
        // The saturated liquid with that entropy has the given pressure
        // within the volume kernel's margin: the quality fell below 0 only by
        // the precision of the bubble temperature, and the state is the
        // saturated liquid at P.
        S(rsT) = Tbub;
        S(rsP) = P;
        S(rsX) = 0;
        S(rsV) = vfb;
        S(rsH) = RefrigerantEnthalpy(Tbub, vg, P) - L;
        S(rsU) = RefrigerantStateIntEnergy();
        return;
    }
    // The liquid of that entropy is the saturated liquid of its temperature
    // raised to P, as (T, P) gives it: its volume that liquid's, not the
    // bubble point's at P (Propane's liquid of 351.326 K and 3179.36 kPa came
    // back 2.4 % too large).
    S(rsX) = -100;
    S(rsV) = Vf(S(rsT));
    S(rsP) = P;
    S(rsH) = S(rsU) + J2 * P * S(rsV);
}

// (P, v) of a vapour: Newton on T at fixed v and P from Tc + 10.
void NewtonPV(real P, real v)
{
    S(rsX) = 100;
    real T = Tc() + 10;
    real previousResidual = 9999;
    real previousStep = 0;
    bool havePrevious = false;
    const real tol = IsBlend ? 1e-4L : 1e-5L;
    int count = 0;
    real step = 0;
    do {
        real dP = RefrigerantPressure(T, v) - P;
        // Back off while the residual grew (there is no step to back off
        // before the first one).
        for (int backoffs = 0; havePrevious && std::fabs(dP) > std::fabs(previousResidual) && backoffs < 10;
             ++backoffs) {
            T = T - previousStep / 1.7L;
            dP = RefrigerantPressure(T, v) - P;
        }
        ++count;
        CheckForUserBreak();
        const real slope = RefrigerantDPDT(T, v);
        const real Tnew = T - dP / slope;
        step = Tnew - T;
        T = Tnew;
        S(rsT) = T;
        previousResidual = dP;
        previousStep = step;
        havePrevious = true;
    } while (!(std::fabs(step) < tol || count > 50 || UserStopFlag || Failed()));
    if (count > 50) {
        ErrorNumber = 210;
        return;
    }
    if (Failed())
        return;
    S(rsH) = RefrigerantEnthalpy(T, v, P);
    S(rsS) = RefrigerantEntropy(T, v);
    S(rsU) = RefrigerantStateIntEnergy();
}

void SolvePV()
{
    const real P = S(rsP), v = S(rsV);
    if (AboveTheDome(P)) {
        // A vapour-like volume by the Newton search on T; what it does not
        // find (a liquid, a dense fluid) on the isobar.
        if (v > Vc()) {
            NewtonPV(P, v);
            if (ErrorNumber == 58 || (!Failed() && (CheckStateRange(false), !Failed())))
                return;
            ErrorNumber = 0;
            S(rsP) = P;
            S(rsV) = v;
        }
        SolveAboveCriticalPressure(rsV);
        return;
    }
    real Tbub = 0, Tdew = 0;
    RefrigerantSatTemperatures(P, Tbub, Tdew);
    const real vg = RefrigerantVolume(Tdew, P);
    if (v > vg) {
        NewtonPV(P, v);
        return;
    }
    const real vf = Vf(Tbub);
    const real x = (v - vf) / (vg - vf);
    const real T = Tbub + (Tdew - Tbub) * x;
    const real L = RefrigerantLatentHeat(T, vf, vg, P);
    S(rsT) = T;
    S(rsX) = x;
    S(rsH) = RefrigerantEnthalpy(T, vg, P) - (1 - x) * L;
    S(rsS) = RefrigerantEntropy(T, vg) - (1 - x) * L / T;
    if (x >= 0 && vf <= vg) {
        S(rsU) = RefrigerantStateIntEnergy();
        return;
    }
    S(rsX) = 0;
    SolveVX();
    if (Failed())
        return;
    // The saturated liquid of that volume stands, also where its pressure
    // falls short of P only by the precision of the bubble temperature.
    if (S(rsP) + SaturationMargin(P) >= P)
        return;
    S(rsX) = -100;
    S(rsP) = P;
    S(rsH) = S(rsU) + J2 * P * S(rsV);
}

void SolvePX()
{
    const real P = S(rsP), x = S(rsX);
    if (QualityOutOfRange(x))
        return;
    // Above Pc and above the saturation equations' pressures at Tc there is
    // no wet state. Several fluids' vapour pressure at Tc lies a little above
    // Pc (R134a 0.13 %, R407C's bubble pressure 1.2 %): their saturated
    // states just below Tc, which (T, x) gives, come back too; a state that
    // lands above Tc is refused by the range check.
    const real top = MaxExtended(Pb(Tc()), Pd(Tc()));
    if (Failed())
        return;
    if (P > MaxExtended(Pc(), top)) {
        AboveCritical();
        return;
    }
    real Tbub = 0, Tdew = 0;
    RefrigerantSatTemperatures(P, Tbub, Tdew);
    const real T = Tbub + x * (Tdew - Tbub);
    const real vf = Vf(Tbub);
    const real vg = RefrigerantVolume(T, P);
    const real L = RefrigerantLatentHeat(T, vf, vg, P);
    S(rsT) = T;
    S(rsV) = vg - (1 - x) * (vg - vf);
    S(rsH) = RefrigerantEnthalpy(T, vg, P) - L * (1 - x);
    S(rsS) = RefrigerantEntropy(T, vg) - (L / T) * (1 - x);
    S(rsU) = RefrigerantStateIntEnergy();
}

// A wet state lies at or below Tc. Where the root finder settled above it,
// on the saturation equations' extrapolation (a wet state 5 K above Tc came
// back), or failed, the highest root of the residual below Tc: bracketed
// from just below Tc downward (finely next to it, then in steps of 0.05 Tc)
// and narrowed by false position. False when there is none, with error 209
// for a root above Tc, the root finder's error otherwise.
bool WetTemperatureBelowCritical(RefrigerantResidual residual, real target, real extra)
{
    if (ErrorNumber == 58)
        return false;
    if (!Failed() && S(rsT) <= Tc())
        return true;
    const bool above = !Failed();
    const std::int32_t failed = ErrorNumber;
    ErrorNumber = 0;
    auto f = [&](real T) {
        const real r = residual(T, target, extra);
        return Failed() ? std::numeric_limits<real>::quiet_NaN() : r;
    };
    // Finely next to Tc, where the residuals of v and s can turn.
    constexpr real kBelow[] = {1e-10L, 1e-6L, 1e-5L, 3e-5L, 1e-4L, 3e-4L, 1e-3L, 3e-3L, 1e-2L, 2e-2L, 3e-2L};
    auto fraction = [&](int i) { return i < 11 ? kBelow[i] : 0.05L * (i - 10); };
    const real tolerance = 1e-12L * (1 + std::fabs(target));
    real b = Tc() * (1 - fraction(0)), fb = f(b);
    real a = b, fa = fb;
    real upper = b, fUpper = fb;  // the trial before b
    bool bracketed = false;
    for (int i = 1; i < 30 && !Failed() && std::isfinite(fb); ++i) {
        PollUserBreak();
        a = Tc() * (1 - fraction(i));
        fa = f(a);
        if (Failed() || !std::isfinite(fa))
            break;
        // A trial on the root itself (a state at 0.999 Tc).
        if (std::fabs(fa) <= 1e3L * tolerance) {
            S(rsT) = a;
            return true;
        }
        if (SignOfExtended(fa) != SignOfExtended(fb)) {
            bracketed = true;
            break;
        }
        // The residual can turn between two trials and cross zero twice
        // there (R134a's v at x = 0.5 has its least value 0.0012 Tc below
        // Tc): where b's residual is the least of three, its least value
        // between the trials beside it is found by golden section, and the
        // highest root lies above that where the sign changes there.
        if (i >= 2 && std::fabs(fb) < std::fabs(fUpper) && std::fabs(fb) < std::fabs(fa)) {
            const real sign = SignOfExtended(fb);
            constexpr real kGolden = 0.6180339887498948482L;
            real lo = a, hi = upper;
            real m1 = hi - kGolden * (hi - lo), m2 = lo + kGolden * (hi - lo);
            real f1 = sign * f(m1), f2 = sign * f(m2);
            for (int k = 0; k < 80 && !Failed() && std::isfinite(f1) && std::isfinite(f2) &&
                            f1 > 0 && f2 > 0 && hi - lo > 1e-12L * hi;
                 ++k) {
                if (f1 < f2) {
                    hi = m2;
                    m2 = m1;
                    f2 = f1;
                    m1 = hi - kGolden * (hi - lo);
                    f1 = sign * f(m1);
                } else {
                    lo = m1;
                    m1 = m2;
                    f1 = f2;
                    m2 = lo + kGolden * (hi - lo);
                    f2 = sign * f(m2);
                }
            }
            if (ErrorNumber == 58)
                return false;
            if (!Failed() && std::isfinite(f1) && std::isfinite(f2) && !(f1 > 0 && f2 > 0)) {
                // That point and the trial next above it bracket the
                // highest root.
                const real m = f2 <= 0 ? m2 : m1;
                a = m;
                fa = sign * (f2 <= 0 ? f2 : f1);
                if (m > b) {
                    b = upper;
                    fb = fUpper;
                }
                if (std::fabs(fa) <= 1e3L * tolerance) {
                    S(rsT) = a;
                    return true;
                }
                bracketed = true;
                break;
            }
            ErrorNumber = 0;
        }
        upper = b;
        fUpper = fb;
        b = a;
        fb = fa;
    }
    real T = 0;
    if (bracketed && BracketedRoot(f, a, fa, b, fb, tolerance, 1e-15L, T)) {
        const real r = f(T);
        if (!Failed() && std::fabs(r) <= 1e3L * tolerance) {
            S(rsT) = T;
            return true;
        }
    }
    if (ErrorNumber == 58)
        return false;
    ErrorNumber = 0;
    if (above)
        AboveCritical();
    else
        ErrorNumber = failed;
    return false;
}

// The saturated state at T and x with the bubble pressure (also for a blend).
void BubbleState(real T, real x, bool fromU)
{
    // A blend's wet state takes the pressure its quality gives along the
    // glide, as (T, x) does and as the search found T by: at the bubble
    // pressure (as the pair was once taken) R407C's state of h and x = 0.5
    // at 359.58 K lay 67.9 kPa above that of (T, x), its h 2.5 kJ/kg from
    // the value given.
    const real P = IsBlend && x > 0 ? Pmix(T, x) : Pb(T);
    if (Failed())
        return;
    const real vg = RefrigerantVolume(T, P);
    const real vf = Vf(T);
    const real v = vg - (1 - x) * (vg - vf);
    const real L = RefrigerantLatentHeat(T, vf, vg, P);
    S(rsT) = T;
    S(rsP) = P;
    S(rsV) = v;
    S(rsS) = RefrigerantEntropy(T, vg) - (L / T) * (1 - x);
    if (fromU)
        S(rsH) = S(rsU) + J2 * P * v;
    else
        S(rsU) = RefrigerantStateIntEnergy();
}

void SolveHX()
{
    const real h = S(rsH), x = S(rsX);
    if (QualityOutOfRange(x))
        return;
    S(rsT) = ScanC(RefrigerantEnthalpyQualityResidual, h, x);
    RefrigerantRootFinder(S(rsT), RefrigerantEnthalpyQualityResidual, 1e-5L, h, x);
    if (!WetTemperatureBelowCritical(RefrigerantEnthalpyQualityResidual, h, x))
        return;
    BubbleState(S(rsT), x, false);
}

void SolveUX()
{
    const real u = S(rsU), x = S(rsX);
    if (QualityOutOfRange(x))
        return;
    S(rsT) = 0.8L * Tc();
    RefrigerantRootFinder(S(rsT), RefrigerantIntEnergyQualityResidual, 1e-5L, u, x);
    if (!WetTemperatureBelowCritical(RefrigerantIntEnergyQualityResidual, u, x))
        return;
    BubbleState(S(rsT), x, true);
}

} // namespace

void SolveVX()
{
    const real v = S(rsV), x = S(rsX);
    if (QualityOutOfRange(x))
        return;
    S(rsT) = ScanA(RefrigerantVolumeQualityResidual, v, x);
    RefrigerantRootFinder(S(rsT), RefrigerantVolumeQualityResidual, 1e-5L, v, x);
    if (!WetTemperatureBelowCritical(RefrigerantVolumeQualityResidual, v, x))
        return;
    const real T = S(rsT);
    const real P = Pmix(T, x);
    if (Failed())
        return;
    const real vg = RefrigerantVolume(T, P);
    const real vf = Vf(T);
    const real L = RefrigerantLatentHeat(T, vf, vg, P);
    S(rsP) = P;
    S(rsV) = v;
    S(rsH) = RefrigerantEnthalpy(T, vg, P) - (1 - x) * L;
    S(rsS) = RefrigerantEntropy(T, vg) - (1 - x) * L / T;
    S(rsU) = RefrigerantStateIntEnergy();
}

void SolvePressureEntropy() { SolvePS(); }
void SolveTemperatureVolume() { SolveTV(); }

real Pb(real T) { return RefrigerantSatPressure(T); }

real Pd(real T) { return IsBlend ? RefrigerantDewPressure(T) : RefrigerantSatPressure(T); }

real Vf(real T) { return 1 / RefrigerantSatLiquidDensity(T); }

real Pmix(real T, real x)
{
    const real pb = Pb(T);
    if (!IsBlend || ErrorNumber > 0)
        return pb;
    const real pd = RefrigerantDewPressure(T);
    return pb + x * (pd - pb);
}

void AboveCritical()
{
    ErrorNumber = 209;
    if (SubstanceNo > 0 && SubstanceNo < static_cast<std::int32_t>(SubstanceTable.size())) {
        const std::int32_t help = SubstanceTable[static_cast<std::size_t>(SubstanceNo)].HelpContext;
        PendingHelpContext = help > 0 ? help : 0;
    }
}

real ScanA(RefrigerantResidual residual, real target, real extra)
{
    real T0 = 0.95L * Tc();
    real r0 = residual(T0, target, extra);
    for (int k = 0; k < 16; ++k) {
        const real T1 = T0 - 0.05L * Tc();
        const real r1 = residual(T1, target, extra);
        if (std::fabs(r1) >= std::fabs(r0))
            break;
        T0 = T1;
        r0 = r1;
    }
    return T0;
}

void SolveSX()
{
    const real s = S(rsS), x = S(rsX);
    if (QualityOutOfRange(x))
        return;
    S(rsT) = ScanA(RefrigerantEntropyQualityResidual, s, x);
    RefrigerantRootFinder(S(rsT), RefrigerantEntropyQualityResidual, 1e-5L, s, x);
    if (!WetTemperatureBelowCritical(RefrigerantEntropyQualityResidual, s, x))
        return;
    const real T = S(rsT);
    const real P = Pmix(T, x);
    if (Failed())
        return;
    const real vg = RefrigerantVolume(T, P);
    const real vf = Vf(T);
    S(rsP) = P;
    S(rsV) = vg - (1 - x) * (vg - vf);
    S(rsH) = RefrigerantEnthalpy(T, vg, P) - RefrigerantLatentHeat(T, vf, vg, P) * (1 - x);
    S(rsU) = RefrigerantStateIntEnergy();
}

// The substance's name for a message: its catalogue row's.
std::string SubstanceName()
{
    if (SubstanceNo > 0 && SubstanceNo < static_cast<std::int32_t>(SubstanceTable.size()))
        return SubstanceTable[static_cast<std::size_t>(SubstanceNo)].Name;
    return GetRefrigerantName(RefrigerantFluidNumber);
}


// A value of indicator k (h, u, s, v in working units) as a message names
// it: in the unit system the call was made in, shown on its side.
std::string WorkingValueText(int k, real value, RangeLimit side = RangeLimit::Lower)
{
    return UserLimitText(k, OldFluidWorkingToSI(-k, value, messageMolarMass), side, messageMolarMass);
}

// A saturated liquid as a table lists it, its volume rounded: (P, v), (h,
// v), (u, v) and (s, v) whose v lies within the rounding of the two values
// as written (writtenY and writtenV, in the user's units), and within a
// part in 1e3 (what the door holds a volume given back to, as (T, v) takes
// it), of the saturated liquid's of that P, h, u or s. Rounded down the search ends on a liquid, which
// v does not fix (R134a's -10 C row, h 36.21 kJ/kg and v 0.0007533 m3/kg,
// was refused with 148 while 0.0007534 answered). True with the state that
// saturated liquid, the values given kept; otherwise the state and the
// error as they were.
bool TakeRoundedSaturatedLiquid(std::int32_t k, real y, real v, real writtenY, real writtenV)
{
    const auto found = RefrigerantState;
    const std::int32_t error = ErrorNumber;
    // The temperature of the saturated liquid whose P, h, u or s is value
    // (working units); not a number where there is none.
    auto lineAt = [&](real value) {
        ErrorNumber = 0;
        real T = 0;
        if (k == rsP) {
            real Tdew = 0;
            RefrigerantSatTemperatures(value, T, Tdew);
        } else {
            S(k) = value;
            S(rsX) = 0;
            if (k == rsH)
                SolveHX();
            else if (k == rsU)
                SolveUX();
            else
                SolveSX();
            T = S(rsT);
        }
        return ErrorNumber <= 0 && !Failed() && T < Tc() ? T : std::numeric_limits<real>::quiet_NaN();
    };
    const real T = lineAt(y);
    // How far the rounding of both values as written may put v from that
    // saturated liquid's: a unit of v's last digit, and what a unit of the
    // last digit of P, h, u or s moves the saturated liquid's volume.
    real rounding = WrittenDigitUnit(writtenV) / std::fabs(writtenV) * std::fabs(v);
    const real unitY = WrittenDigitUnit(writtenY);
    if (std::isfinite(T) && unitY > 0) {
        real moved = writtenY + unitY;
        ConvertOldFluidInput(k, moved, messageMolarMass);
        const real Tmoved = ErrorNumber <= 0 ? lineAt(moved) : std::numeric_limits<real>::quiet_NaN();
        if (std::isfinite(Tmoved))
            rounding += std::fabs(Vf(Tmoved) - Vf(T));
    }
    ErrorNumber = ErrorNumber == 58 ? 58 : 0;
    // No further than the door holds a volume given back to: a liquid's
    // values given to more digits are no table's rounding, and stay a
    // liquid that v does not fix.
    std::array<real, 9> saturated{};
    if (ErrorNumber == 0 && std::isfinite(T) && !Failed() &&
        std::fabs(Vf(T) - v) <= MinExtended(rounding, 1e-3L * std::fabs(v)) &&
        RefrigerantDirectState(T, Pb(T), 0, saturated)) {
        RefrigerantState = saturated;
        S(k) = y;
        S(rsV) = v;
        return true;
    }
    RefrigerantState = found;
    ErrorNumber = ErrorNumber == 58 ? 58 : error;
    return false;
}

bool RefuseUnfixedLiquid(std::int32_t ind1, std::int32_t ind2, real given1, real given2, real written1,
                         real written2)
{
    const real T = S(rsT);
    // (Text only for a refusal: every state solved passes here.)
    auto at = [&] { return " at " + UserTemperatureOf(T); };
    // (T, v) at the saturated liquid's volume, within what the door holds a
    // volume given back to (a table's vf rounded either way): that
    // saturated liquid, the state every table lists. Below it every liquid
    // of T has the same volume, and T and v fix none.
    const bool atOrBelowLiquidVolume =
        S(rsX) == -100 || (S(rsX) >= 0 && S(rsX) <= 1e-6L && given2 <= Vf(T) * (1 + 1e-9L));
    if (ind1 == rsT && ind2 == rsV && atOrBelowLiquidVolume && T < Tc()) {
        std::array<real, 9> saturated{};
        if (GivesBack(piV, given2, Vf(T)) && RefrigerantDirectState(T, Pb(T), 0, saturated)) {
            RefrigerantState = saturated;
            S(rsV) = given2;
            return false;
        }
    }
    const bool atLiquidVolume =
        ind1 == rsT && ind2 == rsV && S(rsX) >= 0 && S(rsX) <= 1e-6L && given2 <= Vf(T) * (1 + 1e-9L);
    if (S(rsX) != -100 && !atLiquidVolume)
        return false;
    if (ind1 == rsT && ind2 >= rsH && ind2 <= rsS) {
        std::array<real, 9> saturated{};
        if (!(T < Tc()) || !RefrigerantDirectState(T, Pb(T), 0, saturated))
            return false;
        const real own = saturated[static_cast<std::size_t>(ind2)];
        const real rounding = 1e-9L * (std::fabs(own) + (ind2 == rsS ? 0.1L : 20));
        // Below the saturated liquid's value within what the door holds a
        // value given back to (a table's rounded h', s' or u'), where no
        // liquid has it, the saturated liquid is the state too.
        const std::int32_t kind = ind2 == rsH ? piH : ind2 == rsU ? piU : piS;
        auto si = [kind](real value) { return OldFluidWorkingToSI(-kind, value, 1); };
        if (std::fabs(given2 - own) <= rounding || (given2 < own && GivesBack(kind, si(given2), si(own)))) {
            // The saturated liquid itself.
            RefrigerantState = saturated;
            S(ind2) = given2;
            return false;
        }
        const std::string letter = ind2 == rsH ? "h" : ind2 == rsU ? "u" : "s";
        if (given2 > own) {
            // Above the saturated liquid's value where the lever rule of a
            // blend's glide still puts the state below its two-phase states
            // (R407C's at 208.77 K begin 0.01 kJ/kg above its bubble-point
            // liquid; its wet state of 0.001 at 204 K, at the mixture's
            // pressure as (T, x) gives it, lay in that gap): the wet state of
            // (T, x) with that value where there is one, then, a liquid's h
            // rising with P, h = hf + J2 (P - Pb) vf, that liquid; its u and
            // s are the saturated liquid's at every P, so none.
            if (IsBlend) {
                std::array<real, 9> wet{};
                auto valueAt = [&](real x) {
                    return RefrigerantDirectState(T, Pmix(T, x), x, wet) ? wet[static_cast<std::size_t>(ind2)] - given2
                                                                         : std::numeric_limits<real>::quiet_NaN();
                };
                real lo = 0, hi = 1;
                const real flo = valueAt(lo), fhi = valueAt(hi);
                if (std::isfinite(flo) && std::isfinite(fhi) && flo < 0 && fhi >= 0) {
                    for (int n = 0; n < 100 && hi - lo > 1e-13L; ++n) {
                        const real mid = (lo + hi) / 2, fm = valueAt(mid);
                        if (!std::isfinite(fm))
                            break;
                        (fm < 0 ? lo : hi) = mid;
                    }
                    if (std::isfinite(valueAt(hi))) {
                        RefrigerantState = wet;
                        S(ind2) = given2;
                        return false;
                    }
                }
            }
            std::array<real, 9> liquid{};
            const real P = Pb(T) + (given2 - own) / (J2 * Vf(T));
            if (ind2 == rsH && RefrigerantDirectState(T, P, -100, liquid) &&
                std::fabs(liquid[rsH] - given2) <= 1e-6L * (std::fabs(given2) + 20)) {
                RefrigerantState = liquid;
                S(rsH) = given2;
                return false;
            }
            SetError(148, SubstanceName(),
                     "a liquid's " + letter + " is the saturated liquid's, " + WorkingValueText(ind2, own) +
                         ", and its two-phase states" + at() + " start above the " + letter + " given");
            RangeHelp();
            return true;
        }
        SetError(148, SubstanceName(),
                 "its liquid's " + letter +
                     (ind2 == rsH ? " rises with P from the saturated liquid's: " : " is the saturated liquid's at every P: ") +
                     letter + " >= " + WorkingValueText(ind2, own) + at());
        RangeHelp();
        return true;
    }
    if (ind2 != rsV)
        return false;
    if (ind1 != rsT && TakeRoundedSaturatedLiquid(ind1, given1, given2, written1, written2))
        return false;
    if (ErrorNumber == 58)
        return true;
    if (ind1 == rsT)
        SetError(148, SubstanceName(),
                 "its liquid's v is the saturated liquid's at every P, so T and v fix no other liquid: v >= " +
                     WorkingValueText(rsV, Vf(T) / (1 + 1e-3L)) + at());
    else
        SetError(148, SubstanceName(),
                 "its liquid's v is the saturated liquid's at every P, so v fixes no liquid (this v: the saturated "
                 "liquid's at " + UserTemperatureOf(T) + ")");
    RangeHelp();
    return true;
}

} // namespace refrigerant_pairs

bool RefrigerantDirectState(real T, real P, real x, std::array<real, 9>& out)
{
    namespace rp = refrigerant_pairs;
    const auto saved = RefrigerantState;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    RefrigerantState[rsT] = T;
    RefrigerantState[rsP] = P;
    RefrigerantState[rsX] = x;
    // A blend's two-phase state at T and x has the pressure the pair took
    // along the glide (bubble, dew or between): it is judged at its own.
    if (x >= 0 && x <= 1 && rp::IsBlend && T < rp::Tc() && P > 0)
        rp::TwoPhaseState(T, x, P);
    else if (x >= 0 && x <= 1)
        rp::SolveTX();
    else if (x == -100 && T < rp::Tc())
        rp::CompressedLiquid(T, P);
    else
        rp::VapourAt(T, P);
    const bool found = ErrorNumber <= 0;
    out = RefrigerantState;
    RefrigerantState = saved;
    ErrorNumber = error;
    return found;
}

namespace {

namespace rp = refrigerant_pairs;

// Warning 147 is not given during the compiler's trial call.
bool quietWarnings = false;

} // namespace

void RefrigerantRootFinder(real& X, RefrigerantResidual residual, real tol, real target, real extra)
{
    real f = residual(X, target, extra);
    if (ErrorNumber > 0)
        return;
    int count = 0;
    real step = 0;
    do {
        ++count;
        CheckForUserBreak();
        if (ErrorNumber > 0)
            return;
        const real Xold = X;
        const real fold = f;
        X = Xold + MaxExtended(tol * Xold, tol);
        f = residual(X, target, extra);
        if (ErrorNumber > 0)
            return;
        const real slope = (f - fold) / (X - Xold);
        if (std::fabs(slope) < 1e-10L) {
            ErrorNumber = 210;
            return;
        }
        step = 2 * fold / slope;
        for (int trial = 0; trial < 11; ++trial) {
            CheckForUserBreak();
            // A cancel ends the search: the trials clear the errors of
            // their predecessors, not the user's stop.
            if (ErrorNumber == 58)
                return;
            step = step / 2;
            X = Xold - step;
            ErrorNumber = 0;
            f = residual(X, target, extra);
            if (std::fabs(f) < std::fabs(fold) && ErrorNumber <= 0)
                break;
        }
    } while (!((X != 0 && tol > std::fabs(step / X)) || std::fabs(step) < 1e-6L || count > 50 || ErrorNumber > 0));
    if (count > 50)
        ErrorNumber = 210;
}

void RefrigerantSatTemperatures(real P, real& Tbub, real& Tdew)
{
    real X = 0.8L * RefrigerantCoefs[rcTc];
    RefrigerantRootFinder(X, RefrigerantSatPressureResidual, 1e-5L, P, 0);
    Tbub = X;
    if (rp::IsBlend) {
        X = Tbub;
        RefrigerantRootFinder(X, RefrigerantDewPressureResidual, 1e-5L, P, 0);
        Tdew = X;
    } else {
        Tdew = Tbub;
    }
}

namespace rp_held {

// A pair of a quality with h, u, s or v (entry k of the state, given value)
// whose search ended on a wet state that the range refuses: next to Tc two
// wet states can share the pair (R12's u at x = 0.2 at 384.011 K and beyond
// its saturation top, 384.559 K, where the search ended). The state of the
// same pair at a temperature where the quality holds (below the top, and
// where the record's quality rows hold it), the one nearest the refused
// one; false where there is none.
bool HeldWetStateOfQualityPair(int k, real value, real x)
{
    const real refusedT = RefrigerantState[rsT];
    const real top = RefrigerantSaturationTop();
    std::vector<std::pair<real, real>> held = RefrigerantQualityTemperatures(x, top);
    if (held.empty())
        held.emplace_back(rp::RefrigerantTmin(), top);
    auto residual = [&](real T) {
        RefrigerantState[rsT] = T;
        RefrigerantState[rsX] = x;
        rp::SolveTX();
        return ErrorNumber > 0 ? std::numeric_limits<real>::quiet_NaN()
                               : RefrigerantState[static_cast<std::size_t>(k)] - value;
    };
    bool found = false;
    real best = 0;
    for (const auto& [a, b] : held) {
        // 200 steps over the interval and 100 more over its last 0.005 Tc,
        // where a pair's states crowd next to the top.
        std::vector<real> grid;
        for (int i = 0; i <= 200; ++i)
            grid.push_back(a + (b - a) * i / 200);
        const real fine = MaxExtended(a, b - 0.005L * rp::Tc());
        for (int i = 1; i < 100; ++i)
            grid.push_back(fine + (b - fine) * i / 100);
        std::sort(grid.begin(), grid.end());
        real t0 = a, f0 = residual(a);
        for (std::size_t i = 1; i < grid.size() && ErrorNumber != 58; ++i) {
            const real t1 = grid[i], f1 = residual(t1);
            if (!(t1 > t0))
                continue;
            real root = t0;
            // (A step of the record's formulas, where the volume kernel
            // changes branch, parts signs without a root: the bracket's
            // end is judged by its residual.)
            if (std::isfinite(f0) && std::isfinite(f1) &&
                (f0 == 0 || (BracketedRoot(residual, t0, f0, t1, f1, 1e-12L * (std::fabs(value) + 1), 1e-15L, root) &&
                             std::fabs(residual(root)) <= 1e-9L * std::fabs(value)) ||
                 (ErrorNumber = 0, false))) {
                if (!found || std::fabs(root - refusedT) < std::fabs(best - refusedT))
                    best = root;
                found = true;
            }
            if (ErrorNumber != 58)
                ErrorNumber = 0;
            t0 = t1;
            f0 = f1;
        }
    }
    if (!found || ErrorNumber == 58)
        return false;
    RefrigerantState[rsT] = best;
    RefrigerantState[rsX] = x;
    rp::SolveTX();
    if (ErrorNumber > 0)
        return false;
    rp::CheckStateRange(false, true);
    return ErrorNumber <= 0;
}

} // namespace rp_held

namespace {
bool TwoPhaseStateOfPair(int a, int b);
void RefuseValueBeyondQualityLine(int k, real y, real x, real given, real molarMass);
} // namespace

void SolveRefrigerantState(std::int32_t substanceNo, bool validateOnly, bool isBlend, real value1, real value2,
                           std::int32_t ind1, std::int32_t ind2, std::int32_t dependent, std::int32_t argCount,
                           real molarMass, bool holdQualityRows)
{
    refrigerant_pairs::messageMolarMass = molarMass;
    if (argCount != 2) {
        ErrorNumber = 201;
        return;
    }
    if (ind1 == ind2) {
        ErrorNumber = 202;
        return;
    }
    if (dependent == ind1 || dependent == ind2) {
        ErrorNumber = 203;
        return;
    }
    // The family has no routine for the moist-air indicators.
    if (ind1 < 1 || ind1 > 7 || ind2 < 1 || ind2 > 7) {
        ErrorNumber = 205;
        return;
    }
    if (validateOnly)
        return;
    rp::IsBlend = isBlend;
    rp::SubstanceNo = substanceNo;
    if (ind1 > ind2) {
        RefrigerantState[rsSpare] = value1;
        value1 = value2;
        value2 = RefrigerantState[rsSpare];
        std::swap(ind1, ind2);
    }

    if (dependent >= 9) {
        const real T = value1, P = value2;
        RefrigerantState[rsP] = P;
        RefrigerantLastState.fill(NotSetValue);
        RefrigerantLastState[5] = RefrigerantVolume(T, P);
        RefrigerantLastState[7] = T < RefrigerantCoefs[rcTc] ? RefrigerantSatPressure(T) : 9.99E+99L;
        RefrigerantLastFluid = -99;
        return;
    }

    // Exactly the inputs of the last state of this fluid: it stands (not for
    // (T, P), nor for a subcooled state, whose warning is raised again).
    if (RefrigerantLastFluid == RefrigerantFluidNumber &&
        RefrigerantLastState.Holds(RefrigerantFluidNumber, ind1, ind2, value1, value2) &&
        !(ind1 == 1 && ind2 == 2) && RefrigerantLastState[6] >= 0)
        return;
    const real given1 = value1, given2 = value2;
    rp::qualityGiven = ind2 == 7;
    rp::pressureGiven = ind1 == 2 || ind2 == 2;
    rp::lineOnly = ind2 == 7 && ((ind1 == 1 && dependent == 2) || (ind1 == 2 && dependent == 1));
    rp::holdQualityRows = holdQualityRows;
    rp::qualityUnheld = false;
    rp::qualityRefused = false;
    rp::liquidLimitRefused = false;

    ConvertOldFluidInput(ind1, value1, molarMass);
    ConvertOldFluidInput(ind2, value2, molarMass);
    RefrigerantState[static_cast<std::size_t>(ind1)] = value1;
    RefrigerantState[static_cast<std::size_t>(ind2)] = value2;

    constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
    const int flagsBefore = std::fetestexcept(kFaults);
    // A given temperature beyond the family's range is refused before any
    // search (from 1.5 Tc on, its polynomials give h falling with T; below
    // 0.4 Tc its saturation equations lie far from their data).
    // (A temperature at or below absolute zero reaches the kernels, which
    // refuse it with 210.)
    if (ind1 == 1 && (value1 > rp::RefrigerantTmax() * (1 + 1e-12L) ||
                      (value1 > 0 && value1 < rp::RefrigerantTmin() * (1 - 1e-12L)))) {
        rp::TemperatureOutOfRange(value1, true);
        return;
    }
    switch (ind1 * 10 + ind2) {
    case 12: rp::SolveTP(); break;
    case 13: rp::SolveTH(); break;
    case 14: rp::SolveTU(); break;
    case 15: rp::SolveTS(); break;
    case 16: rp::SolveTV(); break;
    case 17: rp::SolveGivenTX(); break;
    case 23: rp::SolvePH(); break;
    case 24: rp::SolvePU(); break;
    case 25: rp::SolvePS(); break;
    case 26: rp::SolvePV(); break;
    case 27: rp::SolvePX(); break;
    case 34: ErrorNumber = 205; break;
    case 35: rp::SearchHS(false); break;
    case 45: rp::SearchHS(true); break;
    case 36: rp::SearchHV(false); break;
    case 46: rp::SearchHV(true); break;
    case 37: rp::SolveHX(); break;
    case 47: rp::SolveUX(); break;
    case 56: rp::SearchSV(); break;
    case 57: rp::SolveSX(); break;
    case 67: rp::SolveVX(); break;
    default: ErrorNumber = 205; break;
    }
    // A blend's wet state from P and h, u, s or v: its passes between the
    // bubble and dew temperatures end beside the state (T, x) gives with
    // those values (R407C's wet state of 187.171 K and quality 0.5 came back
    // through (P, u) at 187.646 K and 0.486). Refined until (T, x) gives
    // both back; where the refinement does not settle the state stands, to
    // be judged.
    if (ErrorNumber <= 0 && rp::IsBlend && ind1 == 2 && ind2 >= 3 && ind2 <= 6 && RefrigerantState[rsX] >= 0 &&
        RefrigerantState[rsX] <= 1)
        rp::RefineBlendTwoPhase(rsP, value1, ind2, value2);
    // A liquid the record's formulas do not fix from the pair (its v, s
    // and u are the saturated liquid's at every pressure, its h rises with P
    // from the saturated liquid's): refused, naming what a state needs.
    if (ErrorNumber <= 0 && holdQualityRows && rp::RefuseUnfixedLiquid(ind1, ind2, value1, value2, given1, given2))
        return;
    if ((ErrorNumber == 209 || ErrorNumber == 210) && ind2 == 7 && ind1 >= 3 && ind1 <= 6)
        RefuseValueBeyondQualityLine(ind1, value1, value2, given1, molarMass);
    // A blend's pair of P and h, u, s or v that its routine refused where a
    // wet state has them: next to the saturation top its passes between
    // bubble and dew leave the formulas (R410A at 0.999 Tc took the vapour
    // end at the bubble temperature, beyond the gas branch, or ended on the
    // liquid beyond its range), while the wet state (T, x) gives is there.
    // The state refined from the bubble point gives both values back.
    // Another state tried in place of a refused one: the refusal stands
    // (its state and message) where the attempt finds none.
    auto insteadOfRefusal = [&](auto attempt) {
        const std::int32_t error = ErrorNumber;
        const auto refused = RefrigerantState;
        const auto params = MessageParams;
        const std::string text = ErrorText;
        const auto help = PendingHelpContext;
        ErrorNumber = 0;
        if (!attempt() && ErrorNumber != 58) {
            ErrorNumber = error;
            RefrigerantState = refused;
            MessageParams = params;
            ErrorText = text;
            PendingHelpContext = help;
        }
    };
    auto blendWetAtPressure = [&] {
        if (!((ErrorNumber == 140 || ErrorNumber == 137 || ErrorNumber == 210) && rp::IsBlend && ind1 == 2 &&
              ind2 >= 3 && ind2 <= 6))
            return;
        insteadOfRefusal([&] {
            real Tbub = 0, Tdew = 0;
            RefrigerantSatTemperatures(value1, Tbub, Tdew);
            if (!(ErrorNumber <= 0 && rp::BlendWetStateAtPressure(value1, Tbub, ind2, value2)))
                return false;
            rp::CheckStateRange(false, true);
            return ErrorNumber <= 0;
        });
    };
    // A pair of a quality with h, u, s or v whose search ended above Tc
    // (209) or on a wet state the range refuses (137) where another wet
    // state of the pair holds: that state.
    auto heldWetState = [&] {
        if (!((ErrorNumber == 137 && rp::qualityRefused) || ErrorNumber == 209) || ind2 != 7 || ind1 < 3 || ind1 > 6)
            return;
        insteadOfRefusal([&] { return rp_held::HeldWetStateOfQualityPair(ind1, value1, value2); });
    };
    // A quality out of 0..1 names the user's input only where a quality was
    // given; for another pair it is a search that found no state.
    if (ErrorNumber == 211 && ind2 != 7)
        ErrorNumber = 210;
    heldWetState();
    blendWetAtPressure();
    if (ErrorNumber > 0)
        return;
    // A search's trial points can overflow or leave the kernels' domain and
    // raise arithmetic flags that belong to no state: a state found, and
    // every value of it a number, stands without them (the evaluator would
    // take them for a fault of the equation and refuse it).
    for (int k = 1; k <= 7; ++k) {
        if (!std::isfinite(RefrigerantState[static_cast<std::size_t>(k)])) {
            ErrorNumber = 210;
            return;
        }
    }
    // The state must lie where the family's formulas hold.
    rp::CheckStateRange(ind1 == 1, true);
    heldWetState();
    // The liquid's u, s and v are the saturated liquid's of its temperature,
    // whatever its pressure: a pair of them (or one with T) that a search
    // ended on a liquid beyond the liquid's pressure limit is the saturated
    // liquid of that temperature, which gives both back.
    auto pressureFree = [](std::int32_t i) { return i == 1 || i == 4 || i == 5 || i == 6; };
    if (ErrorNumber == 140 && rp::liquidLimitRefused && pressureFree(ind1) && pressureFree(ind2) &&
        RefrigerantState[rsX] == -100) {
        ErrorNumber = 0;
        RefrigerantState[rsX] = 0;
        rp::SolveTX();
        if (ErrorNumber <= 0)
            rp::CheckStateRange(ind1 == 1, true);
    }
    // A pair of h, u, s and v whose search ended on a fluid above Tc that
    // the range refuses may belong to a wet or saturated state below Tc.
    // So may one whose search ended below the range (R407C's wet state at
    // 0.4 Tc through (h, s) ended a few hundredths of a kelvin below it).
    if (((ErrorNumber == 140 || ErrorNumber == 137) && ind1 >= 3 && ind2 <= 6 && RefrigerantState[rsX] == 100 &&
         RefrigerantState[rsT] > rp::Tc()) ||
        (ErrorNumber == 137 && ind1 >= 3 && ind2 <= 6 && RefrigerantState[rsT] < rp::RefrigerantTmin())) {
        RefrigerantState[static_cast<std::size_t>(ind1)] = value1;
        RefrigerantState[static_cast<std::size_t>(ind2)] = value2;
        if (TwoPhaseStateOfPair(ind1, ind2)) {
            ErrorNumber = 0;
            rp::CheckStateRange(false, true);
        }
    }
    blendWetAtPressure();
    if (ErrorNumber > 0)
        return;
    if (const int raised = std::fetestexcept(kFaults) & ~flagsBefore)
        std::feclearexcept(raised);

    for (int k = 1; k <= 6; ++k) {
        real value = RefrigerantState[static_cast<std::size_t>(k)];
        ConvertOldFluidOutput(k, value, molarMass);
        RefrigerantState[static_cast<std::size_t>(k)] = value;
        RefrigerantLastState[static_cast<std::size_t>(k - 1)] = value;
    }
    RefrigerantLastState[6] = RefrigerantState[rsX];
    RefrigerantLastFluid = RefrigerantFluidNumber;
    // (A state the quality rows do not hold is no last state to stand.)
    RefrigerantLastState.Remember(rp::qualityUnheld ? -1 : RefrigerantFluidNumber, ind1, ind2, given1, given2);

    if (RefrigerantState[rsX] == -100 && ErrorNumber <= 0) {
        if (!quietWarnings) {
            SetMessageParam(1, GetRefrigerantName(RefrigerantFluidNumber));
            SetErrorText(LoadMessageText(147));
            AddPropertyWarning(ErrorText);
        }
        ErrorNumber = 0;
    }
}

void SetRefrigerantWarningsQuiet(bool quiet) { quietWarnings = quiet; }

bool RefrigerantWarningsQuiet() { return quietWarnings; }

bool RefrigerantLiquidLimitRefused() { return ErrorNumber == 140 && rp::liquidLimitRefused; }

namespace {
constexpr real kRankinePerKelvinPublic = 1.8L;
} // namespace

bool RefrigerantSaturatedPhasesOrdered(real T)
{
    namespace rp = refrigerant_pairs;
    if (!(T < rp::Tc() * (1 - 1e-12L)))
        return true;
    const std::int32_t error = ErrorNumber;
    const auto working = RefrigerantState;
    ErrorNumber = 0;
    const real P = rp::Pd(T);
    const real vf = rp::Vf(T), vg = RefrigerantVolume(T, P);
    const real L = RefrigerantLatentHeat(T, vf, vg, rp::Pb(T));
    const bool ordered = ErrorNumber <= 0 && vg > vf && L > 0;
    ErrorNumber = error;
    RefrigerantState = working;
    return ordered;
}

namespace {

// The saturated liquid's internal energy at T (R): h' - J2 Psat v'.
real SaturatedLiquidIntEnergy(real T)
{
    namespace rp = refrigerant_pairs;
    const real P = rp::Pd(T), Pb = rp::Pb(T);
    const real vf = rp::Vf(T), vg = RefrigerantVolume(T, P);
    const real hf = RefrigerantEnthalpy(T, vg, P) - RefrigerantLatentHeat(T, vf, vg, Pb);
    return hf - kRefrigerantJ2 * Pb * vf;
}

// Where the record's liquid, saturated and two-phase states hold at T (R):
// the saturated phases in order, and the saturated liquid's internal energy
// rising with T over the step of a difference (a liquid's cp at any
// pressure above Psat is that rise and J2 (P - Psat) dv'/dT, which is
// positive). ErrorNumber is kept.
bool SaturatedLineHolds(real T)
{
    if (!RefrigerantSaturatedPhasesOrdered(T))
        return false;
    const std::int32_t error = ErrorNumber;
    const auto working = RefrigerantState;
    ErrorNumber = 0;
    const real step = 1e-3L;
    const bool rising = SaturatedLiquidIntEnergy(T) > SaturatedLiquidIntEnergy(T - step) && ErrorNumber <= 0;
    ErrorNumber = error;
    RefrigerantState = working;
    return rising;
}

} // namespace

namespace {

// The two-phase state with two given values of h, u, s or v (state indices
// a and b; the working state holds them), found along the saturation line
// below the record's highest saturated temperature: at each T the quality
// that gives the first, and T where it gives the second too. For a search
// that ended on a fluid beyond the range while a wet or saturated state has
// the pair (R22's saturated liquid next to Tc through (u, s) ended on a
// dense fluid above Tc; R407C's wet states at 0.999 Tc through (u, s) on one
// at 1.08 Tc). A blend's wet state lies at its pressure between the bubble
// and dew pressures (Pmix of its quality). False, with the working state
// and the error as they were, where none is found.
bool TwoPhaseStateOfPair(int a, int b)
{
    namespace rp = refrigerant_pairs;
    const std::int32_t error = ErrorNumber;
    const auto working = RefrigerantState;
    const real ya = working[static_cast<std::size_t>(a)], yb = working[static_cast<std::size_t>(b)];
    ErrorNumber = 0;
    // The residual of the second value at T, with its quality from the first
    // (at a fixed pressure the values are linear in the quality; a blend's
    // pressure moves with it, from the bubble pressure at x = 0 to the dew
    // pressure at 1 (held there beyond, where the bracket reaches a little
    // past a saturated phase): from that first estimate at the bubble
    // pressure, secant steps on the quality).
    auto pressure = [](real T, real q) { return rp::Pmix(T, MinExtended(MaxExtended(q, 0), 1)); };
    auto at = [&](real T, real& x) {
        rp::TwoPhaseState(T, 0, rp::Pb(T));
        const real a0 = RefrigerantState[static_cast<std::size_t>(a)];
        rp::TwoPhaseState(T, 1, rp::Pb(T));
        const real a1 = RefrigerantState[static_cast<std::size_t>(a)];
        x = (ya - a0) / (a1 - a0);
        if (rp::IsBlend) {
            auto off = [&](real q) {
                rp::TwoPhaseState(T, q, pressure(T, q));
                return RefrigerantState[static_cast<std::size_t>(a)] - ya;
            };
            real q0 = x, f0 = off(q0), q1 = x + 1e-3L, f1 = off(q1);
            for (int i = 0; i < 30 && ErrorNumber <= 0 && f1 != f0 && std::fabs(q1 - q0) > 1e-14L; ++i) {
                const real q2 = q1 - f1 * (q1 - q0) / (f1 - f0);
                q0 = q1;
                f0 = f1;
                q1 = q2;
                f1 = off(q1);
            }
            x = q1;
        }
        rp::TwoPhaseState(T, x, pressure(T, x));
        return RefrigerantState[static_cast<std::size_t>(b)] - yb;
    };
    const real top = MinExtended(RefrigerantSaturationTop(), rp::Tc() * (1 - 1e-9L));
    const real bottom = rp::RefrigerantTmin();
    real x = 0, lastT = top, xLast = 0;
    real last = at(top, xLast);
    bool found = false;
    for (int k = 1; k <= 400 && ErrorNumber <= 0; ++k) {
        // Finer next to the top, where the phases' values part fast.
        const real T = top - (top - bottom) * (static_cast<real>(k) * k / 160000);
        const real r = at(T, x);
        if (ErrorNumber > 0)
            break;
        // (A saturated phase's quality moves off 0 or 1 on either side of
        // its temperature: the bracket may reach a little beyond. Next to Tc
        // it moves fast: R407C's wet state at 0.9999 Tc, x = 0.5, through
        // (u, v) lies between qualities 0.53 and -0.11 of the scan's steps;
        // one end near will do, as the state found must give both values
        // back, which one across a jump of the quality does not.)
        auto near = [](real q) { return q >= -0.05L && q <= 1.05L; };
        if ((r <= 0) != (last <= 0) && (near(x) || near(xLast))) {
            real lo = T, hi = lastT, rlo = r;
            for (int i = 0; i < 200 && hi - lo > 1e-12L * hi; ++i) {
                const real mid = (lo + hi) / 2;
                const real rm = at(mid, x);
                if ((rm <= 0) == (rlo <= 0)) {
                    lo = mid;
                    rlo = rm;
                } else {
                    hi = mid;
                }
            }
            at(lo, x);
            found = ErrorNumber <= 0 && x >= -1e-7L && x <= 1 + 1e-7L;
            if (found) {
                // The state at that T and quality must give both values
                // back (a bracket across a jump of the quality gives none).
                x = MinExtended(MaxExtended(x, 0), 1);
                rp::TwoPhaseState(lo, x, pressure(lo, x));
                auto back = [&](int i, real y) {
                    return std::fabs(RefrigerantState[static_cast<std::size_t>(i)] - y) <=
                           1e-6L * MaxExtended(1, std::fabs(y));
                };
                found = ErrorNumber <= 0 && back(a, ya) && back(b, yb);
            }
            if (found)
                break;
            ErrorNumber = 0;
        }
        last = r;
        lastT = T;
        xLast = x;
    }
    if (!found) {
        ErrorNumber = error;
        RefrigerantState = working;
        return false;
    }
    RefrigerantState[rsX] = MinExtended(MaxExtended(x, 0), 1);
    RefrigerantState[static_cast<std::size_t>(a)] = ya;
    RefrigerantState[static_cast<std::size_t>(b)] = yb;
    return true;
}

} // namespace

namespace {

// (h, x), (u, x), (s, x), (v, x) whose search ended with 209 ("above the
// critical point") or 210 ("did not converge"), which name neither the
// value given nor a limit: where no saturated or two-phase state from the
// range's bottom to the record's highest saturated temperature has the
// value at that quality, 137 naming the values that line has (Ammonia's h
// at x = 0.5 beyond every wet state's said 209; R11's h at x = 1 below
// every saturated vapour's, 210). Otherwise the search's error stands.
void RefuseValueBeyondQualityLine(int k, real y, real x, real given, real molarMass)
{
    namespace rp = refrigerant_pairs;
    if (!(x >= 0 && x <= 1))
        return;
    const std::int32_t error = ErrorNumber;
    const auto working = RefrigerantState;
    ErrorNumber = 0;
    const real top = MinExtended(RefrigerantSaturationTop(), rp::Tc() * (1 - 1e-9L));
    const real bottom = rp::RefrigerantTmin();
    real low = std::numeric_limits<real>::infinity(), high = -low;
    // Finer next to the top, where the phases' values part fast.
    for (int i = 0; i <= 400 && ErrorNumber <= 0; ++i) {
        const real T = top - (top - bottom) * (static_cast<real>(i) * i / 160000);
        const real P = rp::Pmix(T, x);
        if (ErrorNumber > 0)
            break;
        rp::TwoPhaseState(T, x, P);
        const real value = RefrigerantState[static_cast<std::size_t>(k)];
        if (ErrorNumber > 0 || !std::isfinite(value))
            break;
        low = MinExtended(low, value);
        high = MaxExtended(high, value);
    }
    const bool scanned = ErrorNumber <= 0 && low < high;
    RefrigerantState = working;
    ErrorNumber = error;
    // (Between the scan's temperatures the line's values can pass its
    // extremes by a little: only a value clearly beyond them is refused.)
    const real margin = 1e-3L * (high - low);
    if (!scanned || (y >= low - margin && y <= high + margin))
        return;
    ConvertOldFluidOutput(k, low, molarMass);
    ConvertOldFluidOutput(k, high, molarMass);
    if (low > high)
        std::swap(low, high);
    const char* name = k == rsH ? "h" : k == rsU ? "u" : k == rsS ? "s" : "v";
    const std::string units = GetPropertyUnitText(k);
    const std::string quality = "x = " + FormatValueText(NumberFormat{}, x);
    SetError(137,
             ExactLimitText(SIToUserUnits(pkTemperature, bottom / kRankinePerKelvinPublic), RangeLimit::Lower) +
                 " < " + UserQuantityName(pkTemperature) + " < " +
                 ThousandthsText(SIToUserUnits(pkTemperature, top / kRankinePerKelvinPublic)) +
                 " for a saturated or two-phase state (" + name + " [" + units + "] from " +
                 RangeLimitText(low, RangeLimit::Lower) + " to " + RangeLimitText(high, RangeLimit::Upper) + " at " +
                 quality + ")",
             "that of " + std::string(name) + " = " + FormatValueText(NumberFormat{}, given) + " " + units + " at " +
                 quality);
    rp::RangeHelp();
}

} // namespace

real RefrigerantSaturationTop()
{
    namespace rp = refrigerant_pairs;
    // Found once per record (a user fluid's row may be read anew: the
    // coefficients are the key).
    struct Entry {
        std::int32_t fluid;
        std::array<real, kRefrigerantKernelCoefCount> coefs;
        real top;
    };
    static std::vector<Entry> cache;
    for (const Entry& e : cache)
        if (e.fluid == RefrigerantFluidNumber && e.coefs == RefrigerantCoefs)
            return e.top;
    const real Tc = rp::Tc();
    real top = Tc;
    // Toward Tc in steps shrinking by a twentieth from 0.02 Tc to 1e-9 Tc:
    // the first temperature where the line fails. Next to Tc the vapour
    // root and the latent heat scatter from one temperature to the next
    // (R12 at 385.122 K fails between two that hold), so the interval of the
    // last step is then searched in 200 steps up from the last temperature
    // that held, for the first that fails.
    real good = Tc - 0.02L * Tc;
    for (real d = 0.02L * Tc; d > 1e-9L * Tc; d *= 0.95L) {
        const real T = Tc - d;
        if (SaturatedLineHolds(T)) {
            good = T;
            continue;
        }
        const real step = (T - good) / 200;
        for (int k = 1; k < 200 && SaturatedLineHolds(good + step); ++k)
            good += step;
        // As the messages name it: to 0.001 K below the last that held.
        top = std::floor(good / kRankinePerKelvinPublic * 1000) / 1000 * kRankinePerKelvinPublic;
        break;
    }
    cache.push_back({RefrigerantFluidNumber, RefrigerantCoefs, top});
    return top;
}

real RefrigerantRangeTmin() { return refrigerant_pairs::RefrigerantTmin(); }
real RefrigerantRangeTmax() { return refrigerant_pairs::RefrigerantTmax(); }

} // namespace kav
