#include "properties/classic/water.h"

#include "properties/classic/bracketed_root.h"
#include "properties/classic/coefficient_table.h"
#include "properties/classic/pair_bands.h"
#include "properties/classic/steam_nbs.h"
#include "properties/quality_rows.h"
#include "properties/classic/water_correlations.h"
#include "properties/classic/water_saturation_roots.h"
#include "properties/substance_factory.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

extern const unsigned char kav_iaps1985_water_transport_tsv[];
extern const std::size_t kav_iaps1985_water_transport_tsv_size;
extern const unsigned char kav_water_range_tsv[];
extern const std::size_t kav_water_range_tsv_size;

namespace kav {

namespace {

constexpr real kBtuPerPsiaFt3 = 0.18509L;
constexpr real kCriticalF = 705.44L;
// The lowest temperature of the ice correlations, 100 K.
constexpr real kLowestF = -279.67L;
// The highest pressure of the vapour volume correlation, psia.
constexpr real kVolumeCorrelationTopP = 14700;
constexpr std::int32_t kMaxSteps = 25;
// The substance of Water's state key (its substance-table row).
constexpr std::int32_t kWaterStateKey = 30;

// The working state of one solution, in working units.
struct WaterStateResult {
    real T = 0, P = 0, h = 0, s = 0, v = 0, u = 0, x = 0;
    std::int32_t IterationCount = 0;
    real Scratch = 0;  // the mean quality of the two-phase searches
};

// Short names of the correlations, as the pair routines read.
real Psat(real T) { return WaterSatPressure(T); }
real Tsat(real P) { return WaterSatTemperature(P); }
real hf(real T) { return WaterSatLiquidEnthalpy(T); }
real sf(real T) { return WaterSatLiquidEntropy(T); }
real vf(real T) { return WaterSatLiquidVolume(T); }
real uf(real T) { return WaterSatLiquidIntEnergy(T); }
real hg(real T) { return WaterSatVaporEnthalpy(T); }
real sg(real T) { return WaterSatVaporEntropy(T); }
real ug(real T) { return WaterSatVaporIntEnergy(T); }
real hTP(real T, real P) { return WaterVaporEnthalpy(T, P); }
real sTP(real T, real P) { return WaterVaporEntropy(T, P); }
real vTP(real T, real P) { return WaterVaporVolume(T, P); }
real uTP(real T, real P) { return WaterVaporIntEnergy(T, P); }
real ThP(real h, real P) { return WaterVaporTemperatureFromEnthalpy(h, P); }
real hPs(real P, real s) { return WaterEnthalpyFromEntropy(P, s); }

// The highest pressure of the correlations in the user's units: 350 of the
// pressure unit when it is bar or atm, otherwise 350 times 100 kPa (bar) or
// 14.7 psia (an atmosphere as the limit takes it, 5145 psia).
real PressureLimit()
{
    if (UnitSystem.BarOrAtm())
        return 350;
    return UnitSystem.EnglishUnits() ? 350 * 14.7L : 350 * 100;
}

// Whether a state of pressure P (psia) lies beyond that limit, as the
// solver judges it in the user's unit once the state is found.
bool BeyondPressureLimit(real P)
{
    ConvertOldFluidOutput(-2, P, kWaterMolarMass);
    if (!UnitSystem.BarOrAtm())
        P = UnitSystem.EnglishUnits() ? P / 14.7L : P / 100;
    return P > 350;
}

// Error 151, naming the limit in the user's pressure unit.
void PressureLimitError()
{
    SetError(151, RangeLimitText(PressureLimit(), RangeLimit::Upper) + " " + GetPropertyUnitText(2));
}

// Where the correlations hold beyond Tc (data/water_range.tsv): the highest
// pressure by temperature, and the highest temperature, in K and kPa.
struct WaterRange {
    std::vector<real> T, P;
    std::vector<real> vapourT, vapourP;  // below Tc
    real Tmax = 0;
    real SatTmax = 0;  // the highest temperature of the saturated vapour
    real LiqTmax = 0;  // and of the liquid (the saturated liquid is a quality row's)
    // The lowest and highest quality of the wet states that hold, by
    // temperature from SatTmax on.
    std::vector<real> wetLowT, wetLow, wetHighT, wetHigh;
    std::vector<real> liquidT, liquidP;  // the liquid's highest pressure by T
    std::vector<real> liquidLowT, liquidLowP;  // above LiqTmax its lowest
    // The lowest pressure of a liquid found from h and s relative to the
    // saturation pressure, less 1, by T.
    std::vector<real> liquidHSLowT, liquidHSLowRatio;
    // IAPWS-95's saturation pressure relative to Water's, by T: between the
    // two curves Water gives the other phase.
    std::vector<real> bandT, bandRatio;
    // cp: the saturated liquid's highest temperature; the liquid's lowest and
    // the vapour's highest pressure by T where it fails beside saturation.
    real CpSatLiqTmax = 0;
    std::vector<real> cpLiquidT, cpLiquidP, cpVapourT, cpVapourP;
    // The qualities refused to a wet state found from a pair beyond what the
    // wet rows refuse.
    PairBands pairBands;
};

const WaterRange& WaterRangeTable()
{
    static const WaterRange table = [] {
        RangeRows rows = ReadRangeRows(kav_water_range_tsv, kav_water_range_tsv_size);
        WaterRange r;
        r.Tmax = rows.Value("Tmax_K");
        r.SatTmax = rows.Value("SatTmax_K");
        r.LiqTmax = rows.Value("LiqTmax_K");
        r.CpSatLiqTmax = rows.Value("CpSatLiqTmax_K");
        rows.MoveLine("Pmax_kPa", r.T, r.P);
        rows.MoveLine("Pvap_kPa", r.vapourT, r.vapourP);
        rows.MoveLine("Pliq_kPa", r.liquidT, r.liquidP);
        rows.MoveLine("PliqLow_kPa", r.liquidLowT, r.liquidLowP);
        rows.MoveLine("PliqHSLow_rel", r.liquidHSLowT, r.liquidHSLowRatio);
        rows.MoveLine("WetXmin", r.wetLowT, r.wetLow);
        rows.MoveLine("WetXmax", r.wetHighT, r.wetHigh);
        rows.MoveLine("PsatIAPWS_rel", r.bandT, r.bandRatio);
        rows.MoveLine("CpLiqPmin_kPa", r.cpLiquidT, r.cpLiquidP);
        rows.MoveLine("CpVapPmax_kPa", r.cpVapourT, r.cpVapourP);
        r.pairBands = std::move(rows.pairBands);
        return r;
    }();
    return table;
}

constexpr real kKPaPerPsia = 6.894757293168361L;
// Where a refused state of Water's correlations is answered: for the
// conductivity (and Prandtl) only where that fluid's conductivity holds.
constexpr const char* kTurnToSteam = "; use Steam or Steam_IAPWS there";
std::string TurnToSteam(real TF, real Ppsia, real x)
{
    if (ConductivityAdviceDepth == 0)
        return kTurnToSteam;
    return WaterConductivityAdvice(true, (TF - 32) / 1.8L + 273.15L, Ppsia * 6.894757293168361L, x);
}
// Between the two vapour-pressure curves Steam's own curve lies beside
// IAPWS-95's as Water's does: the saturated state itself answers, and
// Steam_IAPWS gives the single phase.
constexpr const char* kGiveTheQuality = "; give the quality, or use Steam_IAPWS";
real KelvinOf(real TF) { return (TF - 32) / 1.8L + 273.15L; }
real FahrenheitOf(real TK) { return (TK - 273.15L) * 1.8L + 32; }

// The highest pressure (psia) at which the superheated-steam equation holds
// at TF beyond Tc; infinite where only the 350 bar limit applies.
real SupercriticalPressureLimit(real TF)
{
    const WaterRange& r = WaterRangeTable();
    const real TK = KelvinOf(TF);
    if (TF <= kCriticalF || r.T.empty() || TK >= r.T.back())
        return std::numeric_limits<real>::infinity();
    const real P = TK <= r.T[0] ? r.P[0] : RowsAt(r.T, r.P, TK);
    // Rows beyond 350 atm of 14.7 psia, the highest pressure limit of any
    // unit system, stand for none (from 699.3 K to 1270 K).
    if (P / kKPaPerPsia >= 350 * 14.7L)
        return std::numeric_limits<real>::infinity();
    return P / kKPaPerPsia;
}

// The highest pressure (psia) of a vapour at TF below Tc where the
// superheated-steam equation holds (next to Tc it gives the vapour beside
// its saturation pressure a volume up to 59 % too large); infinite below the
// first row, where it holds up to the saturation pressure.
real VapourPressureLimit(real TF)
{
    const WaterRange& r = WaterRangeTable();
    const real TK = KelvinOf(TF);
    if (TF > kCriticalF || r.vapourT.empty() || TK < r.vapourT[0])
        return std::numeric_limits<real>::infinity();
    std::size_t k = 0;
    while (k + 1 < r.vapourT.size() && TK > r.vapourT[k + 1])
        ++k;
    // Beyond the last row below Tc, on to the first row at Tc.
    const real T1 = k + 1 < r.vapourT.size() ? r.vapourT[k + 1] : r.T.empty() ? KelvinOf(kCriticalF) : r.T[0];
    const real P1 = k + 1 < r.vapourT.size() ? r.vapourP[k + 1] : r.P.empty() ? r.vapourP[k] : r.P[0];
    const real P = r.vapourP[k] + (P1 - r.vapourP[k]) * (TK - r.vapourT[k]) / (T1 - r.vapourT[k]);
    return P / kKPaPerPsia;
}

// The highest pressure (psia) at which the liquid at TF (the saturated
// liquid's correlations moved by P) holds; infinite below the first row,
// where it holds up to the correlations' own pressure limit.
real LiquidPressureLimit(real TF)
{
    const WaterRange& r = WaterRangeTable();
    const real TK = KelvinOf(TF);
    if (r.liquidT.empty() || TK < r.liquidT[0])
        return std::numeric_limits<real>::infinity();
    return RowsAt(r.liquidT, r.liquidP, TK) / kKPaPerPsia;
}

// The lowest pressure (psia) of a liquid at TF found from h and s; zero
// outside the rows, where every such liquid holds.
real LiquidFromHSLowestPressure(real TF)
{
    const WaterRange& r = WaterRangeTable();
    const real TK = KelvinOf(TF);
    if (r.liquidHSLowT.size() < 2 || TK < r.liquidHSLowT.front() || TK > r.liquidHSLowT.back())
        return 0;
    return Psat(TF) * (1 + std::max<real>(0, RowsAt(r.liquidHSLowT, r.liquidHSLowRatio, TK)));
}

// The highest temperature (K) of a liquid found from h and s: where its
// lowest pressure meets the liquid's highest.
real LiquidFromHSTopTemperature()
{
    static const real top = [] {
        real low = 613.3L, high = WaterRangeTable().LiqTmax;
        auto open = [](real TK) {
            const real TF = FahrenheitOf(TK);
            return LiquidFromHSLowestPressure(TF) < LiquidPressureLimit(TF);
        };
        if (open(high))
            return high;
        for (int n = 0; n < 60 && high - low > 1e-6L; ++n) {
            const real mid = (low + high) / 2;
            (open(mid) ? low : high) = mid;
        }
        return low;
    }();
    return top;
}

// The highest temperature (K) at which the liquid at pressure P (psia)
// holds: up to LiqTmax at any pressure, above it from the lowest pressure by
// temperature (its rows rise with T), read backwards.
real LiquidTopTemperature(real P)
{
    const WaterRange& r = WaterRangeTable();
    const real PkPa = P * kKPaPerPsia;
    if (r.liquidLowT.size() < 2 || PkPa <= r.liquidLowP[0])
        return r.LiqTmax;
    return std::min(RowsAt(r.liquidLowP, r.liquidLowT, PkPa), r.liquidLowT.back());
}

// The lowest temperature (F) beyond Tc at which pressure P (psia) is within
// that limit: the limit curve read backwards.
real LowestFluidTemperature(real P)
{
    const WaterRange& r = WaterRangeTable();
    const real PkPa = P * kKPaPerPsia;
    if (r.T.empty() || PkPa <= r.P[0])
        return kCriticalF;
    // The rows rise up to beyond the highest pressure of the correlations
    // (the dip about 1400 K lies above that first crossing).
    std::size_t k = 0;
    for (; k + 1 < r.T.size() && r.P[k + 1] >= r.P[k]; ++k)
        if (PkPa <= r.P[k + 1])
            return FahrenheitOf(r.T[k] + (r.T[k + 1] - r.T[k]) * (PkPa - r.P[k]) / (r.P[k + 1] - r.P[k]));
    return FahrenheitOf(r.T[k]);
}

std::string TemperatureText(real TF)
{
    ConvertOldFluidOutput(-1, TF, kWaterMolarMass);
    // Six digits: the limit moves by some 170 kPa a kelvin.
    const NumberFormat format = ChooseAutoFormat(6, TF);
    std::string text = FormatNumberText(format, TF);
    if (format.kind == nfFixed && text.find(LocaleDecimalSeparator) != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == LocaleDecimalSeparator)
            text.pop_back();
    }
    return text + " " + GetPropertyUnitText(1);
}

std::string PressureText(real P, RangeLimit side)
{
    ConvertOldFluidOutput(-2, P, kWaterMolarMass);
    return RangeLimitText(P, side) + " " + GetPropertyUnitText(2);
}

// Error 151 for a fluid beyond Tc above the pressure up to which the
// superheated-steam equation holds at its temperature: next to Tc it gives
// the dense fluid a gas-like volume (twice the true one at 647.7 K and
// 24.3 MPa), and beyond some 28 MPa volumes that fall to zero.
void SupercriticalLimitError(real TF)
{
    SetError(151, PressureText(SupercriticalPressureLimit(TF), RangeLimit::Upper) + " at " + TemperatureText(TF));
}

// Error 151 for a pair with P above that limit at Tc whose values lie
// between the liquid's at Tc and the fluid's at the lowest temperature the
// limit allows at P: the state would lie where the correlations do not hold.
void NearCriticalError(real P)
{
    SetError(151, PressureText(SupercriticalPressureLimit(kCriticalF + 1e-9L), RangeLimit::Upper) +
                      " near the critical point (at " + PressureText(P, RangeLimit::Upper) + ", below " +
                      TemperatureText(LowestFluidTemperature(P)) + ")");
}

// The highest temperature of the correlations, F (the ideal-gas part of the
// superheated-steam equation turns away beyond it).
real HighestTemperature() { return FahrenheitOf(WaterRangeTable().Tmax); }

void TemperatureAboveRange(real TF)
{
    SetError(137, UserTemperatureRangeText(100, WaterRangeTable().Tmax),
             UserValueText(pkTemperature, KelvinOf(TF), kWaterMolarMass, 7));
}

// Whether a saturated or wet state of quality x at TK (K) holds: below the
// first wet row every quality does, beyond the last none; between them the
// qualities between the rows' lowest and highest (data/water_range.tsv, its
// h within 5 % of the latent heat and its v within 10 % of IAPWS-95's: the
// saturated vapour up to 600.68 K, the saturated liquid up to 637.14 K, a
// band of qualities about the critical density up to the top).
bool WetStateHolds(real TK, real x)
{
    const WaterRange& r = WaterRangeTable();
    if (r.wetLowT.size() < 2 || r.wetHighT.size() < 2)
        return TK <= r.SatTmax;
    if (TK <= std::min(r.wetLowT.front(), r.wetHighT.front()))
        return true;
    if (TK > r.wetLowT.back() || TK > r.wetHighT.back())
        return false;
    return x >= RowsAt(r.wetLowT, r.wetLow, TK) && x <= RowsAt(r.wetHighT, r.wetHigh, TK);
}

// The temperatures (K) at which a wet state of quality x holds, as the rows'
// lines give them: intervals, rising. Most qualities hold up to one
// temperature; those about the critical density (0.2 to 0.3) again in the
// band next to the top.
std::vector<std::pair<real, real>> WetStateTemperatures(real x)
{
    const WaterRange& r = WaterRangeTable();
    if (r.wetLowT.size() < 2 || r.wetHighT.size() < 2)
        return {{KelvinOf(kLowestF), r.SatTmax}};
    std::vector<real> T = r.wetLowT;
    T.insert(T.end(), r.wetHighT.begin(), r.wetHighT.end());
    std::sort(T.begin(), T.end());
    T.erase(std::unique(T.begin(), T.end()), T.end());
    const real top = std::min(r.wetLowT.back(), r.wetHighT.back());
    T.erase(std::upper_bound(T.begin(), T.end(), top), T.end());
    return QualityTemperatures(
        T, [&](real a) { return RowsAt(r.wetLowT, r.wetLow, a); }, [&](real a) { return RowsAt(r.wetHighT, r.wetHigh, a); },
        x, KelvinOf(kLowestF), true);
}

// The temperatures of held intervals (K) as a range message names them in
// the user's unit, each end inward to 0.01 K (the rows' own temperatures are
// given to it): "100 < T [K] < 632.98 or 646.92 < T [K] < 647.05", in C
// "-173.15 < T [C] < 359.83 or ...".
std::string HeldTemperaturesText(const std::vector<std::pair<real, real>>& held)
{
    auto inward = [](real T, RangeLimit side) {
        const real hundredths = side == RangeLimit::Upper ? std::floor(T * 100 + 1e-9L) : std::ceil(T * 100 - 1e-9L);
        return hundredths / 100;
    };
    std::string text;
    for (std::size_t k = 0; k < held.size(); ++k) {
        if (k > 0)
            text += " or ";
        // From the lowest temperature of the ice correlations: "100 < T".
        text += UserTemperatureRangeText(k == 0 && held[k].first <= KelvinOf(kLowestF) + 1e-9L
                                             ? 100
                                             : inward(held[k].first, RangeLimit::Lower),
                                         inward(held[k].second, RangeLimit::Upper));
    }
    return text;
}

// The range message of a saturated or wet state of quality x: the
// temperatures at which that quality holds.
std::string WetRangeText(real x)
{
    return HeldTemperaturesText(WetStateTemperatures(x)) + " for " + QualityStateText(x);
}

// --- wet states by the pair they are found from ----------------------------

// Whether a saturated or wet state of quality x at TK (K) found from the
// pair of indicators i < j (code i * 10 + j) holds against IAPWS-95's state
// of the same pair: its temperature within 2 K, its quality within 0.05 and
// its h within 5 % of the latent heat (data/water_range.tsv, the bands of
// qualities refused beyond the wet rows). Where the pair fixes the state
// poorly (h and s next to the saturated liquid, a property near its extremum
// along a line of constant quality), Water's small errors move it by kelvins.
bool PairStateHolds(std::int32_t code, real TK, real x) { return WaterRangeTable().pairBands.Holds(code, TK, x); }

// The temperatures (K) at which a wet state of quality x found from the pair
// holds: the wet rows' less the pair's bands.
std::vector<std::pair<real, real>> PairStateTemperatures(std::int32_t code, real x)
{
    return WaterRangeTable().pairBands.HeldTemperatures(code, x, WetStateTemperatures(x));
}

// The temperature of a refused state, as its message names it: the user's
// own value where T was given, otherwise the temperature found, each to five
// significant digits or as many more as it takes to show one the range
// refuses too (refusedAt, K: 637.05 K is no "637 K" beside a limit of
// 637.04); where P was given, a saturated state's with that pressure
// ("614.98 K, saturated at 15000 kPa").
template <class Refused>
std::string RefusedTemperatureText(real TF, Refused refusedAt, bool temperatureGiven, bool pressureGiven, real P,
                                   bool saturated)
{
    // In the user's unit; the value shown read back in kelvin.
    const real TK = KelvinOf(TF), user = SIToUserUnits(pkTemperature, TK);
    auto kelvin = [](real shownValue) { return UserToSIUnits(pkTemperature, shownValue); };
    std::string shown = SignificantDigitsText(user, 5);
    for (int n = 6; n <= 20; ++n) {
        real back = 0;
        if (ReadShownNumber(shown, back) && refusedAt(kelvin(back)))
            break;
        shown = SignificantDigitsText(user, n);
    }
    shown += " " + GetPropertyUnitText(pkTemperature);
    if (temperatureGiven || !saturated || !pressureGiven)
        return shown;
    ConvertOldFluidOutput(-2, P, kWaterMolarMass);
    return shown + ", saturated at " + FormatValueText(NumberFormat{}, P) + " " + GetPropertyUnitText(2);
}

// Error 137 for a saturated or wet state where its quality does not hold
// (data/water_range.tsv): the temperatures at which it does, and the state's,
// with the formulations that do hold there.
void SaturationAboveRange(const WaterStateResult& w, bool temperatureGiven, bool pressureGiven)
{
    const real x = w.x;
    SetError(137, WetRangeText(x),
             RefusedTemperatureText(
                 w.T, [x](real TK) { return !WetStateHolds(TK, x); }, temperatureGiven, pressureGiven, w.P, true) +
                 TurnToSteam(w.T, w.P, x));
}

// Error 137 for a wet state found from a pair where the pair's state does
// not hold: the temperatures at which it does (the two beside the state's
// where the whole list would not fit the message), the state's temperature
// and where to turn.
void PairRangeError(const WaterStateResult& w, std::int32_t ind1, std::int32_t ind2)
{
    const std::int32_t code = ind1 * 10 + ind2;
    const real x = w.x, TK = KelvinOf(w.T);
    const std::vector<std::pair<real, real>> held = PairStateTemperatures(code, x);
    const std::string from = " from " + std::string(PropertyLetter(ind1)) + " and " + PropertyLetter(ind2);
    std::string range = HeldTemperaturesText(held);
    if (range.size() + from.size() + 40 > kMaxMessageParam) {
        std::vector<std::pair<real, real>> beside;
        for (std::size_t k = 0; k < held.size(); ++k)
            if ((held[k].second <= TK && (k + 1 == held.size() || held[k + 1].first > TK)) ||
                (held[k].first >= TK && (k == 0 || held[k - 1].second < TK)))
                beside.push_back(held[k]);
        range = HeldTemperaturesText(beside) + " (beside it)";
    }
    SetError(137, range + " for " + QualityStateText(x) + from,
             RefusedTemperatureText(
                 w.T, [&](real T) { return !WetStateHolds(T, x) || !PairStateHolds(code, T, x); }, ind1 == piT,
                 ind1 == piP, w.P, true) +
                 TurnToSteam(w.T, w.P, x));
}

// Whether the cp SpecHeat gives for a state (T in F, P in psia, quality x;
// two-phase states refused before) holds against IAPWS-95's cp of the same
// state within 25 %, as v and h are judged (data/water_range.tsv): the
// saturated liquid's (taken at 1.0001 of its pressure) up to 620.69 K (40 %
// low at 630 K), the liquid next to its saturation pressure from 621 K
// from the pressure where it comes within 25 % (the liquid's is its
// saturated liquid's slope moved by P, while IAPWS-95's rises toward Tc), the
// vapour next to it from 601 K up to the pressure where it leaves 25 %. The
// saturated vapour's holds wherever that state answers (24 % low at
// 600.68 K, its own limit). Otherwise the error, naming the limit.
bool SpecHeatHolds(real TF, real P, real x, bool temperatureGiven, bool pressureGiven)
{
    const WaterRange& r = WaterRangeTable();
    const real TK = KelvinOf(TF);
    if (x >= 0 && x <= 0.001L) {
        const real top = r.CpSatLiqTmax;
        if (top <= 0 || TK <= top * (1 + 1e-12L))
            return true;
        SetError(137, UserTemperatureRangeText(100, top) + " for SpecHeat of the saturated liquid",
                 RefusedTemperatureText(
                     TF, [top](real T) { return T > top; }, temperatureGiven, pressureGiven, P, true) +
                     TurnToSteam(TF, P, x));
        return false;
    }
    const bool liquid = x == -100;
    const std::vector<real>& Ts = liquid ? r.cpLiquidT : r.cpVapourT;
    const std::vector<real>& Ps = liquid ? r.cpLiquidP : r.cpVapourP;
    if ((!liquid && (x != 100 || TF > kCriticalF)) || Ts.size() < 2 || TK < Ts.front() || TK > Ts.back())
        return true;
    // Through the unit conversion's own factor: a limit kept in whole kPa
    // is compared and named as it stands.
    const real limit = RowsAt(Ts, Ps, TK) / kPropertyKPaPerPsia;
    if (liquid ? P >= limit : P <= limit)
        return true;
    SetError(140, std::string(liquid ? "P >= " : "P <= ") +
                      PressureText(limit, liquid ? RangeLimit::Lower : RangeLimit::Upper) + " for SpecHeat of the " +
                      (liquid ? "liquid" : "vapour") + " at " + TemperatureText(TF) + TurnToSteam(TF, P, x));
    return false;
}

// Above the pressure of the vapour-pressure curve at Tc no dome exists:
// a state there is liquid up to Tc (the saturated liquid's correlations
// moved by P) and beyond Tc the fluid of the superheated-steam equation.
bool AboveCriticalPressure(real P) { return P > WaterCriticalPressure(); }

// The liquid at Tc and P, as a (T, P) state gives it.
struct LiquidAtTc {
    real h, u, s, v;
};
LiquidAtTc LiquidAtCriticalTemperature(real P)
{
    LiquidAtTc l{};
    l.v = vf(kCriticalF);
    l.s = sf(kCriticalF);
    l.u = hf(kCriticalF) - kBtuPerPsiaFt3 * Psat(kCriticalF) * l.v;
    l.h = l.u + kBtuPerPsiaFt3 * P * l.v;
    return l;
}

// Where, above the critical pressure P, a given h, u, s or v lies: at or
// below the liquid's at Tc (-1), at or beyond the fluid's at its lowest
// temperature (+1), or in between, where the correlations, which do not
// meet at Tc, give no state (0, with NearCriticalError). The property is
// named by its member of LiquidAtTc and by the fluid's (T, P) function.
int SideAboveCriticalPressure(real P, real given, real LiquidAtTc::*liquidOf, real (*fluidAt)(real, real))
{
    const real liquid = LiquidAtCriticalTemperature(P).*liquidOf;
    const real fluid = fluidAt(LowestFluidTemperature(P), P);
    if (given <= liquid)
        return -1;
    if (given >= fluid)
        return 1;
    NearCriticalError(P);
    return 0;
}

// The end points of a pair iteration: the solution X1 and the point the
// last step left behind.
struct IterationEnd {
    real X0, X1;
};

// The secant iteration every pair routine uses: at most 26 steps, each
// followed by up to 19 halvings toward the point left behind while the
// residual grew; ends when |r| < 1e-7, after the 26th step or on an error.
// guard(X1, X0) may move each new trial point before it is evaluated.
template <typename Guard, typename Residual>
IterationEnd GuardedIteration(WaterStateResult& w, real X0, real X1, Guard guard, Residual residual)
{
    SecantState bracket;
    real r0 = residual(X0);
    real r1 = residual(X1);
    w.IterationCount = 0;
    bracket.xOld = X0;
    bracket.fOld = r0;
    do {
        ++w.IterationCount;
        TakeSecantStep(w.IterationCount, X1, r1, bracket);
        X0 = bracket.xOld;
        r0 = bracket.fOld;
        if (ErrorNumber > 0)
            break;
        guard(X1, X0);
        r1 = residual(X1);
        for (int evaluations = 1; std::fabs(r1) > std::fabs(r0) && evaluations < 20 && ErrorNumber <= 0;
             ++evaluations) {
            X1 = X0 + (X1 - X0) / 2;
            r1 = residual(X1);
        }
    } while (std::fabs(r1) >= 1e-7L && w.IterationCount <= kMaxSteps && ErrorNumber <= 0);
    return {X0, X1};
}

// The iteration of most pairs: the pressure searches raise a trial pressure
// below 0.001 psia to 0.001 when pressureFloor is set.
template <typename Residual>
IterationEnd PairIteration(WaterStateResult& w, real X0, real X1, bool pressureFloor, Residual residual)
{
    return GuardedIteration(
        w, X0, X1,
        [pressureFloor](real& X, real) {
            if (pressureFloor && X < 0.001L)
                X = 0.001L;
        },
        residual);
}

// The vapour searches from entropy evaluate h(P, s), which fails below the
// pressure at which s is the saturated vapour's entropy (its temperature
// iteration runs below the ice correlations' 100 K). Such a trial counts as
// a residual larger than any other, so that the iteration halves back toward
// the last point, on the vapour's side, instead of ending on the error.
template <typename Residual>
auto RetryingFailedTrials(Residual residual)
{
    return [residual](real X) mutable {
        const real r = residual(X);
        if (ErrorNumber > 0 && ErrorNumber != 58) {
            ErrorNumber = 0;
            return static_cast<real>(1e30L);
        }
        return r;
    };
}

// After a pair iteration: 25 steps or more is error 210.
bool Converged(const WaterStateResult& w)
{
    if (w.IterationCount >= kMaxSteps) {
        ErrorNumber = 210;
        return false;
    }
    return true;
}

// A pair that accepts its state discards an error that ended its iteration
// early, but never the user's stop.
void ClearError()
{
    if (ErrorNumber != 58)
        ErrorNumber = 0;
}

bool QualityOutOfRange(real x)
{
    if (x < 0 || x > 1) {
        ErrorNumber = 211;
        return true;
    }
    return false;
}

// How far a value may lie beyond a saturated state's and still be that
// state's: what conversions of units and the inverse of the vapour-pressure
// curve leave of it.
real LineAgreement(std::int32_t indicator, real y)
{
    switch (indicator) {
    case piH:
    case piU: return 1e-9L * (std::fabs(y) + 50);
    case piS: return 1e-9L * (std::fabs(y) + 0.5L);
    default: return 1e-9L * std::fabs(y);
    }
}

// The saturation temperature of a pressure, for the pairs with P. Over ice
// the pressures are small, and the inverse of the vapour-pressure curve,
// which ends within 1e-7 psia, can leave its temperature far off (it named
// 164 K for the pressure of 150 K, 3.4e-9 psia): there, where it does not
// give P back within a millionth, secant steps on ln P settle it.
real SaturationTemperatureOf(real P)
{
    const real T = Tsat(P);
    if (ErrorNumber > 0 || !(T < 32) || !(P > 0))
        return T;
    // From the ice's highest sublimation pressure (just below 32 F) up the
    // saturation temperature is 32 F itself: the liquid's vapour pressure at
    // 32 F lies above it, and its iteration ends a rounding below 32 F, on
    // ice (the saturated liquid of 0 C from (P, h) came out a state of
    // quality 0.118 over ice).
    const real iceTop = Psat(32 - 1e-9L);
    if (ErrorNumber > 0)
        return T;
    if (P >= iceTop)
        return 32;
    const real first = Psat(T);
    if (ErrorNumber > 0 || std::fabs(first - P) <= 1e-6L * P)
        return T;
    auto f = [P](real trial) { return std::log(Psat(trial) / P); };
    real T0 = T, f0 = std::log(first / P);
    real T1 = T0 > kLowestF + 2 ? T0 - 1 : T0 + 1, f1 = f(T1);
    for (int step = 0; step < 60 && ErrorNumber <= 0 && std::fabs(f1) > 1e-15L && f1 != f0; ++step) {
        const real Tn = std::clamp(T1 - f1 * (T1 - T0) / (f1 - f0), kLowestF, 32 - 1e-9L);
        T0 = T1;
        f0 = f1;
        T1 = Tn;
        f1 = f(T1);
    }
    if (ErrorNumber > 0 || !(std::fabs(f1) <= 1e-12L)) {
        if (ErrorNumber != 58)
            ErrorNumber = 0;
        return T;
    }
    return T1;
}

// IAPWS-95's saturation pressure at TF relative to Water's, less 1, from
// the rows; false outside them (below 273.16 K, above IAPWS-95's critical
// temperature).
bool ReferenceSaturationRatio(real TF, real& ratio)
{
    const WaterRange& r = WaterRangeTable();
    const real TK = KelvinOf(TF);
    if (r.bandT.size() < 2 || TK < r.bandT.front() || TK > r.bandT.back())
        return false;
    ratio = RowsAt(r.bandT, r.bandRatio, TK);
    return true;
}

// A pressure limit (psia) as a message names it, to six significant digits
// at least (the two curves lie 0.01 to 0.41 % apart), in the user's unit.
std::string CloseLimitText(real P, RangeLimit side)
{
    ConvertOldFluidOutput(-2, P, kWaterMolarMass);
    auto accepted = [&](const std::string& text) {
        real shown = 0;
        return !ReadShownNumber(text, shown) || (side == RangeLimit::Lower ? shown >= P : shown <= P);
    };
    std::string text = SignificantDigitsText(P, 6);
    for (int n = 7; n <= 20 && !accepted(text); ++n)
        text = SignificantDigitsText(P, n);
    return text + " " + GetPropertyUnitText(2);
}

// Error 140 for a single phase between the two vapour-pressure curves
// (data/water_range.tsv, PsatIAPWS_rel): Water's vapour below its own
// saturation pressure but above IAPWS-95's, where water is liquid (Water's
// curve the higher: 0.35 % at 600 K), or its liquid above its own but below
// IAPWS-95's, where water is vapour (0.17 % at 300 K). Volume(Water, T=590,
// P=10832) gave a vapour 11 times the liquid's volume.
void RefuseOtherPhase(const WaterStateResult& w)
{
    real ratio = 0;
    if (w.T >= kCriticalF || !ReferenceSaturationRatio(w.T, ratio))
        return;
    const real Ps = Psat(w.T);
    if (ErrorNumber > 0)
        return;
    // IAPWS-95's saturation pressure.
    const real Pr = Ps * (1 + ratio);
    const bool vapour = w.x == 100;
    if (vapour ? !(Pr < Ps && w.P > Pr && w.P < Ps * (1 - 1e-9L)) : !(Pr > Ps && w.P > Ps * (1 + 1e-9L) && w.P < Pr))
        return;
    SetError(140, std::string(vapour ? "P <= " : "P >= ") +
                      CloseLimitText(Pr, vapour ? RangeLimit::Upper : RangeLimit::Lower) +
                      " (IAPWS-95's saturation pressure) for the " + (vapour ? "vapour" : "liquid") + " at " +
                      TemperatureText(w.T) + kGiveTheQuality);
}

// --- pairs with T ---------------------------------------------------------

// The pressure of the vapour (above the critical temperature, the fluid) at
// T whose residual(P) is 0, searched from P0 and 1.01 P0. A trial pressure at
// or below 0 goes halfway back toward the last one, and one above the 14700
// psia of the vapour correlations is held there, so that every trial is
// evaluated; a state beyond that lies outside Water's range (151). An error
// that ends the search stands: the state is then not found. False on error.
template <typename Residual>
bool VapourPressureAtT(WaterStateResult& w, real P0, Residual residual)
{
    // Beyond Tc the trials stay within the pressure where the fluid's
    // equation holds at T.
    const real fluidTop = SupercriticalPressureLimit(w.T);
    const real top = std::min(kVolumeCorrelationTopP, fluidTop);
    auto guard = [top](real& P, real previous) {
        if (P <= 0)
            P = previous / 2;
        else if (P > top)
            P = top;
    };
    w.P = GuardedIteration(w, std::min(P0, top / 1.01L), std::min(1.01L * P0, top), guard, residual).X1;
    if (ErrorNumber > 0)
        return false;
    if (w.IterationCount >= kMaxSteps) {
        if (w.P >= top && fluidTop < kVolumeCorrelationTopP)
            SupercriticalLimitError(w.T);
        else if (w.P >= top)
            PressureLimitError();
        else
            ErrorNumber = 210;
        return false;
    }
    return true;
}


void StateTP(WaterStateResult& w)
{
    const real Ts = Tsat(w.P);
    // Beyond Tc the fluid is the superheated steam's at any pressure (the
    // start polynomial's temperature above the critical pressure is no
    // saturation temperature).
    if (w.T > kCriticalF || w.T - Ts > 1e-7L) {
        w.h = hTP(w.T, w.P);
        w.s = sTP(w.T, w.P);
        w.v = vTP(w.T, w.P);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
        w.x = 100;
    } else if (Ts - w.T > 1e-7L) {
        w.s = sf(w.T);
        w.v = vf(w.T);
        w.u = hf(w.T) - kBtuPerPsiaFt3 * Psat(w.T) * w.v;
        w.h = w.u + kBtuPerPsiaFt3 * w.P * w.v;
        w.x = -100;
    } else {
        ErrorNumber = 204;
    }
}

// The vapour of enthalpy h at T, above the critical temperature.
void VapourAtTH(WaterStateResult& w)
{
    if (!VapourPressureAtT(w, 100, [&](real P) { return w.h - hTP(w.T, P); }))
        return;
    w.s = sTP(w.T, w.P);
    w.v = vTP(w.T, w.P);
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    w.x = 100;
}

// The vapour of entropy s at T, above the critical temperature.
void VapourAtTS(WaterStateResult& w)
{
    if (!VapourPressureAtT(w, 100, [&](real P) { return w.s - sTP(w.T, P); }))
        return;
    w.h = hTP(w.T, w.P);
    w.v = vTP(w.T, w.P);
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    w.x = 100;
}

void StateTH(WaterStateResult& w)
{
    // No dome above the critical temperature (see StateTV).
    if (w.T > kCriticalF) {
        VapourAtTH(w);
        return;
    }
    const real hfT = hf(w.T);
    const real hgT = hg(w.T);
    if (w.h <= hfT) {
        w.P = Psat(w.T);
        w.s = sf(w.T);
        w.v = vf(w.T);
        w.u = uf(w.T);
        w.x = -100;
    } else if (w.h <= hgT + LineAgreement(piH, hgT)) {
        w.x = std::min<real>(1, (w.h - hfT) / (hgT - hfT));
        w.P = Psat(w.T);
        const real vfT = vf(w.T);
        w.v = vfT + w.x * (vTP(w.T, w.P) - vfT);
        const real sfT = sf(w.T);
        w.s = sfT + w.x * (sg(w.T) - sfT);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    } else {
        w.P = PairIteration(w, 100, 101, false, [&](real P) { return w.h - hTP(w.T, P); }).X1;
        if (!Converged(w))
            return;
        w.s = sTP(w.T, w.P);
        w.v = vTP(w.T, w.P);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
        w.x = 100;
    }
}

// The vapour of internal energy u at T.
void VapourAtTU(WaterStateResult& w)
{
    if (!VapourPressureAtT(w, 100, [&](real P) { return w.u - uTP(w.T, P); }))
        return;
    w.s = sTP(w.T, w.P);
    w.v = vTP(w.T, w.P);
    w.h = w.u + kBtuPerPsiaFt3 * w.P * w.v;
    w.x = 100;
}

void StateTU(WaterStateResult& w)
{
    // No dome above the critical temperature (see StateTV).
    if (w.T > kCriticalF) {
        VapourAtTU(w);
        return;
    }
    // A temperature the saturation correlations refuse (below 100 K) has no
    // state: the error stands, before the vapour's correlations overflow
    // there.
    const real ufT = uf(w.T);
    if (ErrorNumber > 0)
        return;
    const real ugT = ug(w.T);
    if (ErrorNumber > 0)
        return;
    if (w.u <= ufT) {
        w.P = Psat(w.T);
        w.s = sf(w.T);
        w.v = vf(w.T);
        w.h = hf(w.T);
        w.x = -100;
    } else if (w.u <= ugT + LineAgreement(piU, ugT)) {
        w.x = std::min<real>(1, (w.u - ufT) / (ugT - ufT));
        w.P = Psat(w.T);
        const real vfT = vf(w.T);
        w.v = vfT + w.x * (vTP(w.T, w.P) - vfT);
        const real sfT = sf(w.T);
        w.s = sfT + w.x * (sg(w.T) - sfT);
        w.h = w.u + kBtuPerPsiaFt3 * w.P * w.v;
    } else {
        VapourAtTU(w);
    }
}

void StateTS(WaterStateResult& w)
{
    // No dome above the critical temperature (see StateTV).
    if (w.T > kCriticalF) {
        VapourAtTS(w);
        return;
    }
    const real sfT = sf(w.T);
    if (w.s <= sfT) {
        w.P = Psat(w.T);
        w.v = vf(w.T);
        w.h = hf(w.T);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
        w.x = -100;
        return;
    }
    const real sgT = sg(w.T);
    if (w.s <= sgT + LineAgreement(piS, sgT)) {
        w.x = std::min<real>(1, (w.s - sfT) / (sgT - sfT));
        w.P = Psat(w.T);
        const real vfT = vf(w.T);
        w.v = vfT + w.x * (vTP(w.T, w.P) - vfT);
        const real hfT = hf(w.T);
        w.h = hfT + w.x * (hg(w.T) - hfT);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
        return;
    }
    const real P0 = Psat(w.T) * std::exp(-(w.s - sgT) / 0.110388L);
    w.P = PairIteration(w, P0, 1.01L * P0, false, [&](real P) { return w.s - sTP(w.T, P); }).X1;
    if (!Converged(w))
        return;
    w.h = hTP(w.T, w.P);
    w.v = vTP(w.T, w.P);
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    w.x = 100;
    ClearError();
}

void VapourAtTV(WaterStateResult& w)
{
    // A volume below the vapour's at the correlations' top pressure belongs
    // to a state beyond Water's range; the search could only fail there.
    // Beyond Tc the top is where the fluid's equation holds at T.
    const real fluidTop = SupercriticalPressureLimit(w.T);
    if (fluidTop < kVolumeCorrelationTopP && w.v < vTP(w.T, fluidTop)) {
        SupercriticalLimitError(w.T);
        return;
    }
    if (w.v < vTP(w.T, kVolumeCorrelationTopP)) {
        PressureLimitError();
        return;
    }
    if (!VapourPressureAtT(w, 0.596L * (w.T + 460) / w.v, [&](real P) { return w.v - vTP(w.T, P); }))
        return;
    w.h = hTP(w.T, w.P);
    w.s = sTP(w.T, w.P);
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    w.x = 100;
}

void StateTV(WaterStateResult& w)
{
    // Above the critical temperature there is no dome; the saturation
    // correlations, carried on there, would give a vapour volume beyond the
    // volume correlation's pressures and a liquid volume of no meaning.
    if (w.T > kCriticalF) {
        VapourAtTV(w);
        return;
    }
    w.P = Psat(w.T);
    const real vgT = vTP(w.T, w.P);
    const real vfT = vf(w.T);
    if (w.v <= vfT) {
        w.s = sf(w.T);
        w.h = hf(w.T);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
        w.x = -100;
    } else if (w.v <= vgT + LineAgreement(piV, vgT)) {
        w.x = std::min<real>(1, (w.v - vfT) / (vgT - vfT));
        const real sfT = sf(w.T);
        w.s = sfT + w.x * (sg(w.T) - sfT);
        const real hfT = hf(w.T);
        w.h = hfT + w.x * (hg(w.T) - hfT);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    } else {
        VapourAtTV(w);
    }
}

void StateTX(WaterStateResult& w)
{
    if (w.T > kCriticalF) {
        ErrorNumber = 209;
        return;
    }
    if (QualityOutOfRange(w.x))
        return;
    // Below 100 K the saturation pressure is refused (137), which the
    // vapour's volume at that refused pressure turned into 210.
    w.P = Psat(w.T);
    if (ErrorNumber > 0)
        return;
    const real hfT = hf(w.T), sfT = sf(w.T), vfT = vf(w.T);
    w.h = hfT + w.x * (hg(w.T) - hfT);
    w.s = sfT + w.x * (sg(w.T) - sfT);
    w.v = vfT + w.x * (vTP(w.T, w.P) - vfT);
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
}

// --- pairs with P ---------------------------------------------------------

// The two-phase properties at the saturation temperature Ts by the quality x.
void TwoPhaseAt(WaterStateResult& w, real Ts)
{
    w.T = Ts;
    const real vfT = vf(Ts), sfT = sf(Ts), hfT = hf(Ts);
    w.v = vfT + w.x * (vTP(Ts, w.P) - vfT);
    w.s = sfT + w.x * (sg(Ts) - sfT);
    w.h = hfT + w.x * (hg(Ts) - hfT);
}

void StatePH(WaterStateResult& w)
{
    const real Ts = SaturationTemperatureOf(w.P);
    const real hgP = hg(Ts);
    const bool above = AboveCriticalPressure(w.P);
    const int side = above ? SideAboveCriticalPressure(w.P, w.h, &LiquidAtTc::h, hTP) : 0;
    if (above && side == 0)
        return;
    if (above ? side > 0 : w.h > hgP + LineAgreement(piH, hgP)) {
        w.T = ThP(w.h, w.P);
        w.v = vTP(w.T, w.P);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
        w.s = sTP(w.T, w.P);
        w.x = 100;
        return;
    }
    const real hfT = hf(Ts);
    // The saturated liquid's own h, to the rounding of the user's units, is
    // that saturated state.
    if (!above && w.h > hfT - LineAgreement(piH, hfT)) {
        w.x = std::clamp<real>((w.h - hfT) / (hgP - hfT), 0, 1);
        w.T = Ts;
        const real vfT = vf(Ts);
        w.v = vfT + w.x * (vTP(Ts, w.P) - vfT);
        const real sfT = sf(Ts);
        w.s = sfT + w.x * (sg(Ts) - sfT);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
        return;
    }
    w.T = PairIteration(w, w.h + 32, Ts, false,
                        [&](real T) { return w.h - kBtuPerPsiaFt3 * w.P * vf(T) - uf(T); })
              .X1;
    if (!Converged(w))
        return;
    w.s = sf(w.T);
    w.v = vf(w.T);
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    w.x = -100;
    ClearError();
}

void StatePU(WaterStateResult& w)
{
    const real Ts = SaturationTemperatureOf(w.P);
    const real ugP = hg(Ts) - kBtuPerPsiaFt3 * w.P * vTP(Ts, w.P);
    const real ufT = uf(Ts);
    const bool above = AboveCriticalPressure(w.P);
    const int side = above ? SideAboveCriticalPressure(w.P, w.u, &LiquidAtTc::u, uTP) : 0;
    if (above && side == 0)
        return;
    if (!above && ufT - LineAgreement(piU, ufT) < w.u && w.u <= ugP + LineAgreement(piU, ugP)) {
        w.x = std::clamp<real>((w.u - ufT) / (ugP - ufT), 0, 1);
        w.T = Ts;
        const real vfT = vf(Ts);
        w.v = vfT + w.x * (vTP(Ts, w.P) - vfT);
        const real sfT = sf(Ts);
        w.s = sfT + w.x * (sg(Ts) - sfT);
        w.h = w.u + kBtuPerPsiaFt3 * w.P * w.v;
        return;
    }
    if (above ? side < 0 : w.u <= ufT) {
        w.T = PairIteration(w, Ts, 0.99L * Ts, false, [&](real T) { return w.u - uf(T); }).X1;
        if (!Converged(w))
            return;
        w.s = sf(w.T);
        w.v = vf(w.T);
        w.x = -100;
    } else {
        w.T = PairIteration(w, Ts, 1500, false, [&](real T) { return w.u - uTP(T, w.P); }).X1;
        if (!Converged(w))
            return;
        w.s = sTP(w.T, w.P);
        w.v = vTP(w.T, w.P);
        w.x = 100;
    }
    w.h = w.u + kBtuPerPsiaFt3 * w.P * w.v;
    ClearError();
}

void StatePS(WaterStateResult& w)
{
    const real Ts = SaturationTemperatureOf(w.P);
    const real sfT = sf(Ts);
    const real sgT = sg(Ts);
    const bool above = AboveCriticalPressure(w.P);
    const int side = above ? SideAboveCriticalPressure(w.P, w.s, &LiquidAtTc::s, sTP) : 0;
    if (above && side == 0)
        return;
    if (!above && sfT - LineAgreement(piS, sfT) < w.s && w.s <= sgT + LineAgreement(piS, sgT)) {
        w.x = std::clamp<real>((w.s - sfT) / (sgT - sfT), 0, 1);
        w.T = Ts;
        const real vfT = vf(Ts);
        w.v = vfT + w.x * (vTP(Ts, w.P) - vfT);
        const real hfT = hf(Ts);
        w.h = hfT + w.x * (hg(Ts) - hfT);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
        return;
    }
    if (above ? side < 0 : w.s <= sfT) {
        w.T = PairIteration(w, Ts, 0.99L * Ts, false, [&](real T) { return w.s - sf(T); }).X1;
        if (!Converged(w))
            return;
        w.v = vf(w.T);
        w.h = hf(w.T) + kBtuPerPsiaFt3 * (w.P - Psat(w.T)) * w.v;
        w.x = -100;
    } else {
        w.T = PairIteration(w, Ts, 1.01L * Ts, false, [&](real T) { return w.s - sTP(T, w.P); }).X1;
        if (!Converged(w))
            return;
        w.h = hTP(w.T, w.P);
        w.v = vTP(w.T, w.P);
        w.x = 100;
    }
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    ClearError();
}

void StatePV(WaterStateResult& w)
{
    const real Ts = SaturationTemperatureOf(w.P);
    const real vfT = vf(Ts);
    const real vgT = vTP(Ts, w.P);
    const bool above = AboveCriticalPressure(w.P);
    const int side = above ? SideAboveCriticalPressure(w.P, w.v, &LiquidAtTc::v, vTP) : 0;
    if (above && side == 0)
        return;
    if (!above && vfT < w.v && w.v <= vgT + LineAgreement(piV, vgT)) {
        w.x = std::min<real>(1, (w.v - vfT) / (vgT - vfT));
        w.T = Ts;
        const real sfT = sf(Ts), hfT = hf(Ts);
        w.s = sfT + w.x * (sg(Ts) - sfT);
        w.h = hfT + w.x * (hg(Ts) - hfT);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
        return;
    }
    if (above ? side < 0 : w.v <= vfT) {
        w.T = PairIteration(w, Ts, 0.99L * Ts, false, [&](real T) { return w.v - vf(T); }).X1;
        if (!Converged(w))
            return;
        w.s = sf(w.T);
        w.h = hf(w.T);
        w.x = -100;
    } else {
        w.T = PairIteration(w, Ts, 1.01L * Ts, false, [&](real T) { return w.v - vTP(T, w.P); }).X1;
        if (!Converged(w))
            return;
        w.s = sTP(w.T, w.P);
        w.h = hTP(w.T, w.P);
        w.x = 100;
    }
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    ClearError();
}

void StatePX(WaterStateResult& w)
{
    if (QualityOutOfRange(w.x))
        return;
    // No wet state above the critical point.
    if (AboveCriticalPressure(w.P)) {
        ErrorNumber = 209;
        return;
    }
    TwoPhaseAt(w, SaturationTemperatureOf(w.P));
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
}

// --- pairs with x (search on T along the saturation line) -----------------

// The search from 100 F and 101 F. Along the saturation line h, u, s and v
// at a given quality need not be monotonic (hg has a maximum near 460 F, s
// at x = 0.5 a minimum near 240 F, vf one at 39 F), so the inputs can name
// two saturation temperatures; the search, started on the line over liquid
// water, gives the one nearest its start, and its answer there stands. Where
// it ends on an error of its trials, does not converge, leaves the range, or
// crosses 32 F onto the ice correlations (whose states join the liquid's with
// a jump), the line over liquid water is scanned for the root nearest 100 F;
// only where that line holds none is the state one over ice: the search's
// own, or else the root nearest 32 F down to 100 K. A state that neither
// line holds (beyond Tc) is error 210.
constexpr SaturationLineScan kLiquidLine{32, kCriticalF, 2, kCriticalF - 5, 0.05L};
constexpr SaturationLineScan kIceLine{kLowestF, 32 - 1e-9L, 2, 32, 2};

// Error 137 for a value of h, u, s or v (indicator k) that no saturated or
// two-phase state of quality x has, over ice or liquid water from 100 K to
// Tc: the values the line has (y(T) = given - residual(T)). Otherwise the
// error stands.
template <typename Residual>
void RefuseBeyondQualityLine(std::int32_t k, real x, real given, Residual residual)
{
    const std::int32_t error = ErrorNumber;
    real low = std::numeric_limits<real>::infinity(), high = -low;
    bool scanned = true;
    // Finer next to Tc, where the phases' values part fast.
    for (int i = 0; i <= 400 && scanned; ++i) {
        const real T = kCriticalF - (kCriticalF - kLowestF) * (static_cast<real>(i) * i / 160000);
        ErrorNumber = 0;
        const real y = given - residual(T);
        if (ErrorNumber == 58 || (ErrorNumber <= 0 && !std::isfinite(y)))
            scanned = false;
        else if (ErrorNumber <= 0) {
            low = std::min(low, y);
            high = std::max(high, y);
        }
    }
    ErrorNumber = error;
    scanned = scanned && low < high;
    // (Between the scan's temperatures the line's values can pass its
    // extremes by a little: only a value clearly beyond them is refused.)
    const real margin = 1e-3L * (high - low);
    if (!scanned || (given >= low - margin && given <= high + margin))
        return;
    real shown = given;
    ConvertOldFluidOutput(-k, low, kWaterMolarMass);
    ConvertOldFluidOutput(-k, high, kWaterMolarMass);
    ConvertOldFluidOutput(-k, shown, kWaterMolarMass);
    if (low > high)
        std::swap(low, high);
    const char* name = k == piH ? "h" : k == piU ? "u" : k == piS ? "s" : "v";
    const std::string units = GetPropertyUnitText(k);
    const std::string quality = "x = " + FormatValueText(NumberFormat{}, x);
    SetError(137,
             UserTemperatureRangeText(100, KelvinOf(kCriticalF)) + " for a saturated or two-phase state (" +
                 name + " [" + units + "] from " + RangeLimitText(low, RangeLimit::Lower) + " to " +
                 RangeLimitText(high, RangeLimit::Upper) + " at " + quality + ")",
             "that of " + std::string(name) + " = " + FormatValueText(NumberFormat{}, shown) + " " + units + " at " +
                 quality);
}

template <typename Residual>
bool QualitySearch(WaterStateResult& w, std::int32_t k, real given, Residual residual)
{
    w.T = PairIteration(w, 100, 101, false, residual).X1;
    if (ErrorNumber == 58)
        return false;
    const bool ended = ErrorNumber <= 0 && w.IterationCount < kMaxSteps && std::isfinite(w.T);
    if (ended && w.T >= 32 && w.T <= kCriticalF)
        return true;
    const bool onIce = ended && w.T >= kLowestF && w.T < 32;
    const real iceT = w.T;
    ErrorNumber = 0;
    // The search's own test, or what the extended precision holds of a
    // large value (the volume of the vapour over ice at 100 K is 1e18).
    const real accept = std::max(1e-7L, 1e-12L * std::fabs(given));
    real T = 0;
    bool found = NearestRootOnLine(residual, kLiquidLine, 100, accept, T);
    if (!found && onIce && ErrorNumber != 58) {
        T = iceT;
        found = true;
    }
    if (!found && ErrorNumber != 58)
        found = NearestRootOnLine(residual, kIceLine, 32, accept, T);
    if (ErrorNumber == 58)
        return false;
    if (!found) {
        // No state on either line: where the value lies beyond every state
        // of that quality, 137 naming the values the line has (h = 3500
        // kJ/kg at x = 0.5 said only "did not converge"); otherwise 210.
        ErrorNumber = 210;
        RefuseBeyondQualityLine(k, w.x, given, residual);
        return false;
    }
    // Once more at the root, for what the residual leaves behind (v-x's P).
    w.T = T;
    residual(T);
    return ErrorNumber <= 0;
}

void StateHX(WaterStateResult& w)
{
    if (QualityOutOfRange(w.x))
        return;
    if (!QualitySearch(w, piH, w.h, [&](real T) {
            const real hfT = hf(T);
            return w.h - (hfT + w.x * (hg(T) - hfT));
        }))
        return;
    w.P = Psat(w.T);
    const real sfT = sf(w.T), vfT = vf(w.T);
    w.s = sfT + w.x * (sg(w.T) - sfT);
    w.v = vfT + w.x * (vTP(w.T, w.P) - vfT);
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    ClearError();
}

void StateUX(WaterStateResult& w)
{
    if (QualityOutOfRange(w.x))
        return;
    if (!QualitySearch(w, piU, w.u, [&](real T) {
            const real ufT = uf(T);
            return w.u - (ufT + w.x * (ug(T) - ufT));
        }))
        return;
    w.P = Psat(w.T);
    const real sfT = sf(w.T), vfT = vf(w.T);
    w.s = sfT + w.x * (sg(w.T) - sfT);
    w.v = vfT + w.x * (vTP(w.T, w.P) - vfT);
    w.h = w.u + kBtuPerPsiaFt3 * w.P * w.v;
}

void StateSX(WaterStateResult& w)
{
    if (QualityOutOfRange(w.x))
        return;
    if (!QualitySearch(w, piS, w.s, [&](real T) {
            const real sfT = sf(T);
            return w.s - (sfT + w.x * (sg(T) - sfT));
        }))
        return;
    w.P = Psat(w.T);
    const real hfT = hf(w.T), vfT = vf(w.T);
    w.h = hfT + w.x * (hg(w.T) - hfT);
    w.v = vfT + w.x * (vTP(w.T, w.P) - vfT);
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    ClearError();
}

void StateVX(WaterStateResult& w)
{
    if (QualityOutOfRange(w.x))
        return;
    if (!QualitySearch(w, piV, w.v, [&](real T) {
            w.P = Psat(T);
            const real vfT = vf(T);
            return w.v - (vfT + w.x * (vTP(T, w.P) - vfT));
        }))
        return;
    const real hfT = hf(w.T), sfT = sf(w.T);
    w.h = hfT + w.x * (hg(w.T) - hfT);
    w.s = sfT + w.x * (sg(w.T) - sfT);
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    ClearError();
}

// --- pairs without T and P (pressure searches) ----------------------------

// Compressed liquid, where the two-phase search finds no state (the
// difference of the two qualities need not cross zero below the
// saturated-liquid line) or a negative mean quality: the liquid's T follows
// from its entropy or volume, which depend on T alone, between 32 F and the
// critical temperature; its enthalpy, above the saturated liquid's at that
// T, then gives P. False, with no error set, when the values belong to no
// liquid state.
bool LiquidAttempt(WaterStateResult& w, bool fromEntropy)
{
    auto property = [&](real T) { return fromEntropy ? sf(T) : vf(T); };
    const real given = fromEntropy ? w.s : w.v;
    const std::int32_t before = ErrorNumber;
    if (given < property(32) || given > property(kCriticalF))
        return false;
    WaterStateResult trial = w;
    auto residual = [&](real T) { return given - property(T); };
    const IterationEnd end = PairIteration(trial, 100, 300, false, residual);
    trial.T = end.X1;
    if (trial.IterationCount >= kMaxSteps || ErrorNumber > 0 || trial.T < 32 || trial.T > kCriticalF) {
        if (ErrorNumber != 58)
            ErrorNumber = before;
        return false;
    }
    // The iteration stops within 1e-7 of the given value, which leaves T
    // hundredths of a degree open where the liquid's volume hardly changes;
    // P follows from the small difference of h and the liquid's own energy
    // at T and needs T to its last digits: secant steps settle it.
    real Ta = end.X0, Tb = end.X1, ra = residual(Ta), rb = residual(Tb);
    for (int step = 0; step < 40 && rb != 0 && ra != rb && ErrorNumber <= 0; ++step) {
        const real Tn = Tb - rb * (Tb - Ta) / (rb - ra);
        Ta = Tb;
        ra = rb;
        Tb = Tn;
        rb = residual(Tb);
        if (std::fabs(Tb - Ta) <= 1e-16L * std::fabs(Tb))
            break;
    }
    if (std::fabs(rb) <= std::fabs(residual(trial.T)) && Tb >= 32 && Tb <= kCriticalF)
        trial.T = Tb;
    const real T = trial.T;
    const real PsatT = Psat(T);
    const real vfT = vf(T);
    const real P = fromEntropy ? PsatT + (w.h - hf(T)) / (kBtuPerPsiaFt3 * vfT) : (w.h - uf(T)) / (kBtuPerPsiaFt3 * vfT);
    if (ErrorNumber > 0 || !(P >= PsatT)) {
        if (ErrorNumber != 58)
            ErrorNumber = before;
        return false;
    }
    w.T = T;
    w.P = P;
    w.v = vfT;
    w.s = sf(T);
    w.u = w.h - kBtuPerPsiaFt3 * P * vfT;
    w.x = -100;
    return true;
}

// The vapour (beyond Tc, the fluid) of a pair without T and P, found along
// the superheated-steam equation's isentrope (s given) or isochore (v
// given), where the other property rises with T: at a trial T the pressure
// of the given s or v (below the saturation pressure, or beyond Tc below the
// pressure where the volume reaches the critical one), then the residual of
// the other property. The temperatures from 3000 F down are scanned for the
// first interval where the residual changes sign, and the root bracketed
// there. For the pairs whose own searches end without a state, and for the
// states beyond Tc that the two-phase search would give a wet state for.
// False, with no error set, when no such vapour exists.
enum class Along { Isentrope, Isochore };
enum class Other { h, u, v };

bool PressureOnVapourLine(real T, real given, Along along, real& P)
{
    real top = 0;
    if (T > kCriticalF) {
        top = std::min(kVolumeCorrelationTopP, SupercriticalPressureLimit(T));
    } else {
        top = Psat(T) * (1 - 1e-12L);
    }
    if (ErrorNumber > 0 || !(top > 0.001L))
        return false;
    auto f = [&](real trial) { return along == Along::Isentrope ? given - sTP(T, trial) : given - vTP(T, trial); };
    const real fLow = f(0.001L), fTop = f(top);
    if (ErrorNumber > 0 || SignOfExtended(fLow) == SignOfExtended(fTop))
        return false;
    return BracketedRoot(f, 0.001L, fLow, top, fTop, 0, 1e-15L, P) && ErrorNumber <= 0;
}

bool VapourAlong(WaterStateResult& w, Along along, Other other, real otherValue)
{
    const std::int32_t before = ErrorNumber;
    const real given = along == Along::Isentrope ? w.s : w.v;
    real P = 0;
    bool reached = false;
    auto residual = [&](real T) -> real {
        reached = PressureOnVapourLine(T, given, along, P);
        if (!reached)
            return std::numeric_limits<real>::quiet_NaN();
        switch (other) {
        case Other::h: return otherValue - hTP(T, P);
        case Other::u: return otherValue - uTP(T, P);
        default: return otherValue - vTP(T, P);
        }
    };
    // Trial temperatures where no vapour has the given s or v (the
    // isentrope beyond the correlations' highest pressure at high T, below
    // the saturation pressure at low T) are passed over.
    constexpr real kTop = 3000;
    real b = kTop, fb = residual(b);
    real T = 0;
    bool found = false;
    for (int k = 1; k <= 240 && ErrorNumber <= 0; ++k) {
        PollUserBreak();
        const real a = kTop - (kTop - 32) * k / 240;
        const real fa = residual(a);
        if (ErrorNumber > 0)
            break;
        // Where the vapour line ends between two trials (the isentrope meets
        // the saturation line), its lowest temperature is bisected for, so
        // that a root just above it is not passed over.
        real lo = a, fLo = fa;
        if (!std::isfinite(fa) && std::isfinite(fb)) {
            real none = a, some = b, fSome = fb;
            for (int i = 0; i < 60 && ErrorNumber <= 0; ++i) {
                const real mid = (none + some) / 2;
                const real fMid = residual(mid);
                if (std::isfinite(fMid)) {
                    some = mid;
                    fSome = fMid;
                } else {
                    none = mid;
                }
            }
            lo = some;
            fLo = fSome;
        }
        if (std::isfinite(fLo) && std::isfinite(fb) && SignOfExtended(fLo) != SignOfExtended(fb)) {
            found = BracketedRoot(residual, lo, fLo, b, fb, 1e-10L * std::max<real>(1, std::fabs(otherValue)), 1e-15L,
                                  T) &&
                    ErrorNumber <= 0 && std::isfinite(residual(T)) && reached;
            break;
        }
        b = a;
        fb = fa;
    }
    if (!found) {
        if (ErrorNumber != 58)
            ErrorNumber = before;
        return false;
    }
    w.T = T;
    w.P = P;
    if (along == Along::Isentrope)
        w.v = vTP(T, P);
    else
        w.s = sTP(T, P);
    w.h = hTP(T, P);
    w.u = w.h - kBtuPerPsiaFt3 * P * w.v;
    w.x = 100;
    return ErrorNumber <= 0;
}

// The entropy at the critical point: a fluid beyond Tc above it has more.
real CriticalEntropy() { return sf(kCriticalF); }

// A wet state of a pair without T and P whose pressure search ended
// without one (at the saturated liquid, where the two qualities' difference
// changes by little and the search from 100 psia runs below the line): the
// saturation line over liquid water is scanned for a temperature where the
// two qualities agree (twoPhase(T) gives their difference and sets Scratch
// to their mean). A mean quality a hair below 0 (what the differences leave
// of a saturated liquid) counts as 0. False, with the error as it was, when
// the line holds no such state.
template <typename Residual>
bool WetStateOnLine(WaterStateResult& w, Residual twoPhase)
{
    const std::int32_t before = ErrorNumber;
    ErrorNumber = 0;
    real T = 0;
    const bool found = NearestRootOnLine(twoPhase, kLiquidLine, 100, 1e-7L, T);
    if (ErrorNumber != 58 && found) {
        twoPhase(T);
        if (ErrorNumber <= 0 && w.Scratch >= -1e-9L && w.Scratch <= 1) {
            w.T = T;
            w.P = Psat(T);
            w.x = std::max<real>(0, w.Scratch);
            return ErrorNumber <= 0;
        }
    }
    if (ErrorNumber != 58)
        ErrorNumber = before;
    return false;
}

// h-s and u-s.
void StateHS(WaterStateResult& w, bool uGiven)
{
    const WaterStateResult given = w;
    // The fluid beyond Tc of these values, where the saturated states'
    // correlations, which do not meet the superheated steam's near Tc, also
    // give a wet state of them.
    auto beyondCritical = [&](WaterStateResult& state) {
        state = given;
        return VapourAlong(state, Along::Isentrope, uGiven ? Other::u : Other::h, uGiven ? given.u : given.h);
    };
    const real u = w.u;
    real h = uGiven ? u + 60 : w.h;
    auto twoPhase = [&](real P) {
        const real T = Tsat(P);
        const real hfT = hf(T), sfT = sf(T);
        const real xs = (w.s - sfT) / (sg(T) - sfT);
        if (uGiven) {
            const real vfT = vf(T);
            const real v = vfT + xs * (vTP(T, P) - vfT);
            h = u + kBtuPerPsiaFt3 * P * v;
        }
        const real xh = (h - hfT) / (hg(T) - hfT);
        w.Scratch = (xh + xs) / 2;
        return xh - xs;
    };
    const real P = PairIteration(w, 100, 105, true, twoPhase).X1;
    const bool found = w.IterationCount <= kMaxSteps && ErrorNumber == 0;
    // (No wet state above the critical pressure.)
    if (found && w.Scratch >= 0 && w.Scratch <= 1 && !AboveCriticalPressure(P)) {
        WaterStateResult fluid;
        if (given.s > CriticalEntropy() && beyondCritical(fluid) && fluid.T > kCriticalF) {
            w = fluid;
            return;
        }
        w.P = P;
        w.T = Tsat(P);
        w.x = w.Scratch;
        const real vfT = vf(w.T);
        w.v = vfT + w.x * (vTP(w.T, P) - vfT);
        if (uGiven)
            w.h = u + kBtuPerPsiaFt3 * P * w.v;
        else
            w.u = w.h - kBtuPerPsiaFt3 * P * w.v;
        return;
    }
    if (ErrorNumber == 58)
        return;
    ErrorNumber = 0;
    // The wet state of u and s found along the saturation line (see
    // WetStateOnLine), with v and h as the two-phase search gives them.
    auto wetOnLine = [&]() {
        real hLine = 0;
        auto atT = [&](real T) {
            const real P = Psat(T);
            const real hfT = hf(T), sfT = sf(T), vfT = vf(T);
            const real xs = (w.s - sfT) / (sg(T) - sfT);
            hLine = u + kBtuPerPsiaFt3 * P * (vfT + xs * (vTP(T, P) - vfT));
            const real xh = (hLine - hfT) / (hg(T) - hfT);
            w.Scratch = (xh + xs) / 2;
            return xh - xs;
        };
        if (!WetStateOnLine(w, atT))
            return false;
        const real vfT = vf(w.T);
        w.v = vfT + w.x * (vTP(w.T, w.P) - vfT);
        w.h = u + kBtuPerPsiaFt3 * w.P * w.v;
        return true;
    };
    // Below the saturated-liquid line: never a negative quality. The
    // liquid's u depends on T alone, so u and s leave P open.
    if (uGiven && found && w.Scratch < 0) {
        if (!wetOnLine())
            ErrorNumber = 213;
        return;
    }
    if (!uGiven && LiquidAttempt(w, true))
        return;
    // Vapour: the pressure at which the vapour of entropy s has the enthalpy
    // h, so that the state found has both given values.
    real T = 0;
    auto vapour = [&](real Ptrial) {
        if (uGiven) {
            T = ThP(h, Ptrial);
            const real v = vTP(T, Ptrial);
            h = u + kBtuPerPsiaFt3 * Ptrial * v;
        }
        return h - hPs(Ptrial, w.s);
    };
    w.P = PairIteration(w, 100, 105, true, RetryingFailedTrials(vapour)).X1;
    if (uGiven && w.IterationCount >= kMaxSteps && ErrorNumber != 58) {
        // That residual carries h from one trial to the next, a fixed-point
        // step inside the secant one that need not settle within its steps:
        // the search is made again on the vapour's own u at (P, s).
        ErrorNumber = 0;
        auto internalEnergy = [&](real Ptrial) {
            h = hPs(Ptrial, w.s);
            T = ThP(h, Ptrial);
            return u - (h - kBtuPerPsiaFt3 * Ptrial * vTP(T, Ptrial));
        };
        w.P = PairIteration(w, 100, 105, true, RetryingFailedTrials(internalEnergy)).X1;
    }
    if (w.IterationCount >= kMaxSteps) {
        // Near and beyond Tc the estimate of h from (P, s) that the search
        // evaluates can fail at every trial: the vapour is then found along
        // its isentrope.
        if (ErrorNumber != 58) {
            ErrorNumber = 0;
            WaterStateResult fluid;
            if (beyondCritical(fluid)) {
                w = fluid;
                return;
            }
            if (uGiven && wetOnLine())
                return;
        }
        ErrorNumber = 213;
        return;
    }
    if (!uGiven)
        T = ThP(w.h, w.P);
    w.v = vTP(T, w.P);
    if (uGiven)
        w.h = u + kBtuPerPsiaFt3 * w.P * w.v;
    else
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    w.T = ThP(w.h, w.P);
    w.x = 100;
}

// h-v and u-v.
void StateHV(WaterStateResult& w, bool uGiven)
{
    const real u = w.u;
    real h = w.h;
    auto twoPhase = [&](real P) {
        const real T = Tsat(P);
        if (uGiven)
            h = u + kBtuPerPsiaFt3 * P * w.v;
        const real hfT = hf(T), vfT = vf(T);
        const real xh = (h - hfT) / (hg(T) - hfT);
        const real xv = (w.v - vfT) / (vTP(T, P) - vfT);
        w.Scratch = (xh + xv) / 2;
        return xh - xv;
    };
    const IterationEnd end = PairIteration(w, 100, 105, true, twoPhase);
    const bool found = w.IterationCount < kMaxSteps;
    if (found && w.Scratch >= 0 && w.Scratch <= 1 && !AboveCriticalPressure(end.X1)) {
        w.P = end.X1;
        w.T = Tsat(w.P);
        w.x = w.Scratch;
        const real sfT = sf(w.T);
        w.s = sfT + w.x * (sg(w.T) - sfT);
        if (uGiven)
            w.h = h;
        else
            w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
        return;
    }
    // The wet state of u and v found along the saturation line (see
    // WetStateOnLine), with h and s as the two-phase search gives them.
    auto wetOnLine = [&]() {
        auto atT = [&](real T) {
            const real P = Psat(T);
            h = u + kBtuPerPsiaFt3 * P * w.v;
            const real hfT = hf(T), vfT = vf(T);
            const real xh = (h - hfT) / (hg(T) - hfT);
            const real xv = (w.v - vfT) / (vTP(T, P) - vfT);
            w.Scratch = (xh + xv) / 2;
            return xh - xv;
        };
        if (!WetStateOnLine(w, atT))
            return false;
        const real sfT = sf(w.T);
        w.s = sfT + w.x * (sg(w.T) - sfT);
        w.h = u + kBtuPerPsiaFt3 * w.P * w.v;
        return true;
    };
    // Below the saturated-liquid line: never a negative quality. The
    // liquid's u and v depend on T alone, so u and v leave P open.
    if (uGiven && found && w.Scratch < 0 && ErrorNumber <= 0) {
        if (!wetOnLine())
            ErrorNumber = 210;
        return;
    }
    if (ErrorNumber == 58)
        return;
    ErrorNumber = 0;
    real T = 0;
    auto vapour = [&](real P) {
        if (uGiven)
            h = u + kBtuPerPsiaFt3 * P * w.v;
        T = ThP(h, P);
        return w.v - vTP(T, P);
    };
    const real P0 = end.X0;
    w.P = PairIteration(w, P0, 1.01L * P0, true, vapour).X1;
    if (w.IterationCount >= kMaxSteps || (ErrorNumber > 0 && ErrorNumber != 58)) {
        // No vapour state has these values: a compressed liquid may.
        const bool stopped = ErrorNumber == 58;
        ErrorNumber = 0;
        if (!stopped && !uGiven && LiquidAttempt(w, false))
            return;
        if (!stopped && uGiven && wetOnLine())
            return;
        ErrorNumber = stopped ? 58 : 210;
        return;
    }
    if (uGiven)
        w.h = u + kBtuPerPsiaFt3 * w.P * w.v;
    w.T = ThP(w.h, w.P);
    w.s = sTP(w.T, w.P);
    if (!uGiven)
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    w.x = 100;
    ClearError();
}

void StateSV(WaterStateResult& w)
{
    if (w.v < 0) {
        ErrorNumber = 210;
        return;
    }
    auto twoPhaseAt = [&](real T, real P) {
        const real sfT = sf(T), vfT = vf(T);
        const real xs = (w.s - sfT) / (sg(T) - sfT);
        const real xv = (w.v - vfT) / (vTP(T, P) - vfT);
        w.Scratch = (xv + xs) / 2;
        return xv - xs;
    };
    auto twoPhase = [&](real P) { return twoPhaseAt(Tsat(P), P); };
    const WaterStateResult given = w;
    // The fluid beyond Tc of these values (see StateHS).
    auto beyondCritical = [&](WaterStateResult& state) {
        state = given;
        return VapourAlong(state, Along::Isentrope, Other::v, given.v);
    };
    // The wet state of s and v found along the saturation line (see
    // WetStateOnLine), with h as the two-phase search gives it.
    auto wetOnLine = [&]() {
        auto atT = [&](real T) { return twoPhaseAt(T, Psat(T)); };
        if (!WetStateOnLine(w, atT))
            return false;
        const real hfT = hf(w.T);
        w.h = hfT + w.x * (hg(w.T) - hfT);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
        return true;
    };
    const real P = PairIteration(w, 100, 105, true, twoPhase).X1;
    if (ErrorNumber > 0) {
        // The two-phase search can meet trials far outside the correlations
        // (a saturation temperature below 100 K): a vapour of these values
        // may still exist.
        if (ErrorNumber != 58) {
            const std::int32_t failed = ErrorNumber;
            ErrorNumber = 0;
            WaterStateResult fluid;
            if (beyondCritical(fluid)) {
                w = fluid;
                return;
            }
            ErrorNumber = failed;
        }
        return;
    }
    const bool found = w.IterationCount < kMaxSteps;
    if (found && w.Scratch >= 0 && w.Scratch <= 1 && !AboveCriticalPressure(P)) {
        WaterStateResult fluid;
        if (given.s > CriticalEntropy() && beyondCritical(fluid) && fluid.T > kCriticalF) {
            w = fluid;
            return;
        }
        w.P = P;
        w.T = Tsat(P);
        w.x = w.Scratch;
        const real hfT = hf(w.T);
        w.h = hfT + w.x * (hg(w.T) - hfT);
        w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
        return;
    }
    if (found && w.Scratch < 0) {
        // Below the saturated-liquid line the liquid's s and v depend on T
        // alone and leave P open: no negative quality. (Near Tc, where the
        // saturated states' correlations part from the superheated steam's,
        // the search can end there for a vapour too.)
        WaterStateResult fluid;
        if (beyondCritical(fluid)) {
            w = fluid;
            return;
        }
        if (!wetOnLine())
            ErrorNumber = 210;
        return;
    }
    real T = 0, h = 0;
    auto vapour = [&](real Ptrial) {
        h = hPs(Ptrial, w.s);
        T = ThP(h, Ptrial);
        return w.v - vTP(T, Ptrial);
    };
    w.P = PairIteration(w, 100, 101, true, RetryingFailedTrials(vapour)).X1;
    if (w.IterationCount >= kMaxSteps) {
        // As in StateHS: the vapour along its isentrope.
        if (ErrorNumber != 58) {
            ErrorNumber = 0;
            WaterStateResult fluid;
            if (beyondCritical(fluid)) {
                w = fluid;
                return;
            }
            if (wetOnLine())
                return;
        }
        ErrorNumber = 210;
        return;
    }
    w.T = T;
    w.h = h;
    w.u = w.h - kBtuPerPsiaFt3 * w.P * w.v;
    w.x = 100;
    ClearError();
}

real& Field(WaterStateResult& w, std::int32_t indicator)
{
    switch (indicator) {
    case piT: return w.T;
    case piP: return w.P;
    case piH: return w.h;
    case piU: return w.u;
    case piS: return w.s;
    case piV: return w.v;
    default: return w.x;
    }
}


// The saturated states at the points the lines are scanned at, made once:
// a pair far from the line is told so from them without the scan.
struct LineSamples {
    std::vector<WaterStateResult> states[2];  // x = 0, x = 1
};

const LineSamples& SampledLine()
{
    static const LineSamples samples = [] {
        LineSamples l;
        const std::int32_t saved = ErrorNumber;
        for (const SaturationLineScan& line : {kIceLine, kLiquidLine})
            for (real T = line.lo;; T = std::min(T + (T < line.fineFrom ? line.step : line.fineStep), line.hi)) {
                for (int side = 0; side < 2; ++side) {
                    WaterStateResult w;
                    w.T = T;
                    w.x = side;
                    ErrorNumber = 0;
                    StateTX(w);
                    if (ErrorNumber <= 0)
                        l.states[side].push_back(w);
                }
                if (T >= line.hi)
                    break;
            }
        ErrorNumber = saved;
        return l;
    }();
    return samples;
}

// Whether a side of the sampled line comes near both values at once:
// between two neighbouring samples where the first value is crossed or
// nearly met, the second lies near the line's there, by more than what
// drawing a line between the samples leaves (the vapour's volume over ice
// changes by a sixth from one sample to the next).
bool NearTheLine(real y1, std::int32_t ind1, real y2, std::int32_t ind2)
{
    for (int side = 0; side < 2; ++side) {
        auto near = [side](std::int32_t ind, real y) {
            return ind == piV && side == 1 ? 2e-2L * std::fabs(y)
                                           : 1e-4L * (std::fabs(y) + (ind == piS ? 0.5L : ind == piV ? 0 : 50));
        };
        const real near1 = near(ind1, y1), near2 = near(ind2, y2);
        const std::vector<WaterStateResult>& states = SampledLine().states[side];
        for (std::size_t k = 0; k + 1 < states.size(); ++k) {
            WaterStateResult a = states[k], b = states[k + 1];
            const real fa = y1 - Field(a, ind1), fb = y1 - Field(b, ind1);
            const real ga = y2 - Field(a, ind2), gb = y2 - Field(b, ind2);
            if (std::fabs(fa) <= near1 && std::fabs(ga) <= near2)
                return true;
            if ((fa < 0) != (fb < 0) && fa != fb) {
                const real t = fa / (fa - fb);
                if (std::fabs(ga + t * (gb - ga)) <= near2)
                    return true;
            }
        }
    }
    return false;
}

// The saturated states whose two given properties (a pair without T and P)
// are those (T, x) gives them: the saturated liquid (ice below 32 F) or the
// saturated vapour. Their correlations do not meet those of the compressed
// liquid and of the superheated steam, so the pair's own searches can end
// beside the line: on another state of the same values (near Tc a wet state
// hundreds of psia away, or the fluid beyond Tc) or on none. A pair taken
// from the line is the saturated state there. Each side of the line over
// liquid water, then over ice, is scanned for the temperature where one
// given property has its value, and the state taken where the other agrees
// within what conversions of units leave of it.
bool SaturatedStateOfPair(const WaterStateResult& given, std::int32_t ind1, std::int32_t ind2,
                          WaterStateResult& found)
{
    WaterStateResult g = given;
    const real y1 = Field(g, ind1), y2 = Field(g, ind2);
    if (!NearTheLine(y1, ind1, y2, ind2) && !NearTheLine(y2, ind2, y1, ind1))
        return false;
    for (const SaturationLineScan& line : {kLiquidLine, kIceLine}) {
        for (real x : {0.0L, 1.0L}) {
            for (int k = 0; k < 2; ++k) {
                const std::int32_t scanned = k == 0 ? ind1 : ind2, other = k == 0 ? ind2 : ind1;
                const real wanted = k == 0 ? y1 : y2, check = k == 0 ? y2 : y1;
                WaterStateResult trial;
                auto residual = [&](real T) {
                    trial = WaterStateResult{};
                    trial.T = T;
                    trial.x = x;
                    StateTX(trial);
                    return wanted - Field(trial, scanned);
                };
                real T = 0;
                const bool onLine = NearestRootOnLine(residual, line, line.lo == 32 ? 100 : 32,
                                                      LineAgreement(scanned, wanted), T);
                if (ErrorNumber == 58)
                    return false;
                ErrorNumber = 0;
                if (!onLine)
                    continue;
                residual(T);
                if (ErrorNumber > 0) {
                    if (ErrorNumber != 58)
                        ErrorNumber = 0;
                    continue;
                }
                if (std::fabs(Field(trial, other) - check) <= LineAgreement(other, check)) {
                    found = trial;
                    return true;
                }
            }
        }
    }
    return false;
}

// The wet states of a pair along the saturation line from lo to hi (F) in
// steps of step: where the qualities the pair's two values give at T agree,
// every change of sign of their difference sampled and bracketed. Of the
// roots whose mean quality accept(T, x) takes, the one nearest near (the
// first of equals) goes to T and x. 1 found, 0 none, -1 the user's stop
// (error 58, which stays).
template <class Accept>
int WetStateAlongLine(const WaterStateResult& given, std::int32_t ind1, std::int32_t ind2, real lo, real hi,
                      real step, real near, Accept&& accept, real& T, real& x)
{
    WaterStateResult g = given;
    const real y1 = Field(g, ind1), y2 = Field(g, ind2);
    real mean = 0;
    // A trial whose saturated states are not computed (an error, pending or
    // raised by them) is no number, and no division is made of it: a
    // floating-point fault raised on the way refuses the call's answer.
    auto qualities = [&](real t) {
        WaterStateResult liquid, vapour;
        liquid.T = vapour.T = t;
        liquid.x = 0;
        vapour.x = 1;
        StateTX(liquid);
        StateTX(vapour);
        const real d1 = Field(vapour, ind1) - Field(liquid, ind1), d2 = Field(vapour, ind2) - Field(liquid, ind2);
        if (ErrorNumber > 0 || d1 == 0 || d2 == 0)
            return std::numeric_limits<real>::quiet_NaN();
        const real x1 = (y1 - Field(liquid, ind1)) / d1;
        const real x2 = (y2 - Field(liquid, ind2)) / d2;
        mean = (x1 + x2) / 2;
        return x1 - x2;
    };
    // The search starts afresh: an error the caller holds (the pair's own
    // search refused) is its to put back.
    if (ErrorNumber == 58)
        return -1;
    ErrorNumber = 0;
    bool have = false, any = false;
    real a = 0, fa = 0;
    for (real t = lo;; t = std::min(t + step, hi)) {
        PollUserBreak();
        if (ErrorNumber == 58)
            return -1;
        const real f = qualities(t);
        const bool valid = ErrorNumber <= 0 && std::isfinite(f);
        ErrorNumber = 0;
        if (valid && have && SignOfExtended(fa) != SignOfExtended(f)) {
            real root = t;
            const bool bracketed = f == 0 || BracketedRoot(qualities, a, fa, t, f, 1e-14L, 1e-15L, root);
            if (ErrorNumber == 58)
                return -1;
            const real fr = bracketed ? qualities(root) : 1;
            if (bracketed && ErrorNumber <= 0 && std::fabs(fr) <= 1e-10L && accept(root, mean) &&
                (!any || std::fabs(root - near) < std::fabs(T - near))) {
                any = true;
                T = root;
                x = mean;
            }
            ErrorNumber = 0;
        }
        have = valid;
        a = t;
        fa = f;
        if (t >= hi)
            break;
    }
    return any ? 1 : 0;
}

// A wet state of a pair without T and P that its own search refused: over
// ice its pressures lie below the 0.001 psia its two-phase search is held
// above. Along the line over liquid water, then over ice, the temperature
// where the qualities the two values give at it agree, their mean within
// 0..1; the state is the one (T, x) gives there.
bool WetStateOfPair(const WaterStateResult& given, std::int32_t ind1, std::int32_t ind2, WaterStateResult& found)
{
    // Next to the saturated liquid the difference has two zeros about a
    // kelvin apart, one of them at a negative mean: the line is sampled
    // finely, and of the zeros whose mean lies within 0..1 the one nearest
    // the start of each line taken.
    for (const SaturationLineScan& line : {kLiquidLine, kIceLine}) {
        const real preferred = line.lo == 32 ? 100 : 32;
        real T = 0, x = 0;
        const int wet = WetStateAlongLine(given, ind1, ind2, line.lo, line.hi, 0.25L, preferred,
                                          [](real, real m) { return m >= -1e-9L && m <= 1 + 1e-9L; }, T, x);
        if (wet < 0)
            return false;
        if (wet == 0)
            continue;
        found = WaterStateResult{};
        found.T = T;
        found.x = std::clamp<real>(x, 0, 1);
        StateTX(found);
        if (ErrorNumber > 0) {
            if (ErrorNumber != 58)
                ErrorNumber = 0;
            continue;
        }
        return true;
    }
    return false;
}

// A pair without T and P whose search ended on a wet state that its quality
// does not hold at: next to Tc Water's fits give two wet states the same h
// and s (or u and s, h and v) some kelvins apart, one of them where its
// quality holds (the wet state of 640 K and quality 0.18 and one of 624.8 K
// and 0.276 share h and s). Below, where a pair's band refuses the state
// found, the one of the same values may hold (h and s of the saturated
// liquid at 559.3 K also name 554.96 K and quality 0.015, refused there). The
// wet states of the pair along the line over liquid water from the triple
// point to the last wet row, and of those whose quality holds (for the pair,
// code pair) the one nearest nearF (F, the state the search found); false
// where none holds.
bool HeldWetStateOfPair(const WaterStateResult& given, std::int32_t ind1, std::int32_t ind2, std::int32_t pair,
                        real nearF, WaterStateResult& found)
{
    const WaterRange& r = WaterRangeTable();
    if (r.wetLowT.empty() || r.wetHighT.empty())
        return false;
    const real lo = kLiquidLine.lo;
    const real hi = FahrenheitOf(std::min(r.wetLowT.back(), r.wetHighT.back()));
    real T = 0, x = 0;
    if (WetStateAlongLine(given, ind1, ind2, lo, hi, 0.1L, nearF,
                          [pair](real t, real m) {
                              return m >= 0 && m <= 1 && WetStateHolds(KelvinOf(t), m) &&
                                     PairStateHolds(pair, KelvinOf(t), m);
                          },
                          T, x) <= 0)
        return false;
    found = WaterStateResult{};
    found.T = T;
    found.x = x;
    StateTX(found);
    if (ErrorNumber > 0) {
        if (ErrorNumber != 58)
            ErrorNumber = 0;
        return false;
    }
    return true;
}

// A pair of h, u, s or v with the quality whose search ended on a state
// refused at its temperature (the search takes the root nearest 100 F, and
// h, u, s and v at a quality turn along the line, so that the values can
// name two temperatures): another root of the same values along the line
// over liquid water where that quality holds, the nearest to nearF (F, the
// state the search found); false where none holds.
bool HeldQualityStateOfPair(const WaterStateResult& given, std::int32_t ind1, std::int32_t pair, real nearF,
                            WaterStateResult& found)
{
    WaterStateResult g = given;
    const real y = Field(g, ind1), x = given.x;
    auto residual = [&](real T) {
        WaterStateResult trial;
        trial.T = T;
        trial.x = x;
        StateTX(trial);
        return y - Field(trial, ind1);
    };
    auto holds = [&](real T) {
        const real TK = KelvinOf(T);
        return WetStateHolds(TK, x) && PairStateHolds(pair, TK, x);
    };
    const std::int32_t before = ErrorNumber;
    ErrorNumber = 0;
    real T = 0;
    const bool held =
        NearestRootOnLine(residual, kLiquidLine, nearF, std::max(1e-7L, 1e-12L * std::fabs(y)), T, holds);
    if (ErrorNumber == 58)
        return false;
    if (held) {
        found = WaterStateResult{};
        found.T = T;
        found.x = x;
        StateTX(found);
        if (ErrorNumber <= 0)
            return true;
    }
    ErrorNumber = before;
    return false;
}

// After a pair's own search: the saturated state of its values where they
// are one's, unless the search gave that state already (the same T, P and
// side of the line); its error, if any, then goes. A pair the search
// refused may still be a wet state found along the line.
void OnTheLine(WaterStateResult& w, const WaterStateResult& given, std::int32_t ind1, std::int32_t ind2)
{
    if (ErrorNumber == 58)
        return;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    WaterStateResult line;
    const bool found = SaturatedStateOfPair(given, ind1, ind2, line);
    if (ErrorNumber == 58)
        return;
    ErrorNumber = error;
    // A fluid beyond Tc above the pressure where its equation holds, or
    // beyond 350 bar, is refused after the search (SupercriticalLimitError,
    // PressureLimitError): a wet state of the same values is sought as for a
    // refusal.
    // A vapour below Tc above the saturation pressure of its temperature
    // (near Tc the superheated steam's equation gives (u, v) of a wet state
    // at 608 K and 19090 kPa, where the saturation pressure is 13500 kPa)
    // lies in the liquid's region: no state; the wet state of its values,
    // if any, is the one.
    const bool inLiquidRegion =
        error == 0 && w.x == 100 && w.T < kCriticalF && w.P > Psat(w.T) * (1 + 1e-6L) && ErrorNumber <= 0;
    if (ErrorNumber > 0 && ErrorNumber != 58)
        ErrorNumber = error;
    const bool refused = error > 0 || inLiquidRegion ||
                         (w.x == 100 && w.T > kCriticalF &&
                          (w.P > SupercriticalPressureLimit(w.T) || BeyondPressureLimit(w.P)));
    if (!found) {
        if (refused && WetStateOfPair(given, ind1, ind2, line)) {
            w = line;
            ErrorNumber = 0;
        } else if (ErrorNumber != 58) {
            ErrorNumber = inLiquidRegion ? 210 : error;
        }
        return;
    }
    const real R = line.T + 459.67L;
    const bool sameSide = std::fabs(w.x - line.x) <= 1e-6L || (line.x == 0 && w.x == -100) ||
                          (line.x == 1 && w.x == 100);
    if (error == 0 && std::fabs(w.T - line.T) <= 1e-6L * R && std::fabs(w.P - line.P) <= 1e-6L * line.P &&
        sameSide)
        return;
    w = line;
    ErrorNumber = 0;
}

} // namespace

bool WaterStateArguments(bool validateOnly, std::int32_t argCount, std::int32_t dependent, std::int32_t& ind1,
                         std::int32_t& ind2, real& val1, real& val2)
{
    ErrorNumber = 0;
    if (argCount != 2) {
        ErrorNumber = 201;
        return false;
    }
    if (ind1 == ind2) {
        ErrorNumber = 202;
        return false;
    }
    if (dependent == ind1 || dependent == ind2) {
        ErrorNumber = 203;
        return false;
    }
    // Only moist air knows the psychrometric letters; a substance named at
    // run time can still bring them here.
    if (ind1 < piT || ind1 > piX || ind2 < piT || ind2 > piX) {
        ErrorNumber = 205;
        return false;
    }
    if (validateOnly)
        return false;
    if (ind2 < ind1) {
        std::swap(ind1, ind2);
        std::swap(val1, val2);
    }
    return true;
}

namespace {

// A value of indicator k (working units) as a message names it, in the
// user's units.
std::string WorkingValueText(std::int32_t k, real value, RangeLimit side)
{
    ConvertOldFluidOutput(-k, value, kWaterMolarMass);
    return RangeLimitText(value, side) + " " + GetPropertyUnitText(k);
}

// A liquid the correlations cannot fix from the pair given (error 148).
// Water's liquid is the saturated liquid of its temperature moved by P: its
// v, s and u are the saturated liquid's at every pressure and its h rises
// with P from the saturated liquid's. So (T, h), (T, u) and (T, s) below the
// saturated liquid's value have no state (IAPWS-95's compressed liquid at
// 600 K and 40 MPa has s and h below them, which gave the saturated liquid,
// h 10-17 % of the latent heat off), and v fixes no liquid at all: (T, v) at
// or below the saturated liquid's volume, and a pair of v without T ending
// on a liquid (Temperature(Water, P=20000, v=0.00099472099), IAPWS-95's
// liquid of 300 K, gave 273.56 K). The saturated liquid itself is taken
// before (TakeSaturatedLiquid). False where the state stands.
bool RefuseUnfixedLiquid(WaterStateResult& w, std::int32_t ind1, std::int32_t ind2, real given2)
{
    if (w.x != -100)
        return false;
    // (Text only for a refusal: every liquid solved passes here.)
    auto at = [&] { return " at " + TemperatureText(w.T); };
    if (ind1 == piT && ind2 >= piH && ind2 <= piS) {
        const real own = ind2 == piH ? hf(w.T) : ind2 == piU ? uf(w.T) : sf(w.T);
        if (ErrorNumber > 0)
            return false;
        const std::string letter = PropertyLetter(ind2);
        SetError(148, "Water",
                 "its liquid's " + letter +
                     (ind2 == piH ? " rises with P from the saturated liquid's: "
                                  : " is the saturated liquid's at every P: ") +
                     letter + " >= " + WorkingValueText(ind2, own, RangeLimit::Lower) + at());
        return true;
    }
    if (ind2 != piV)
        return false;
    if (ind1 == piT)
        SetError(148, "Water",
                 "its liquid's v is the saturated liquid's at every P, so T and v fix no other liquid: v >= " +
                     WorkingValueText(piV, vf(w.T) / (1 + 1e-3L), RangeLimit::Lower) + at());
    else
        SetError(148, "Water",
                 "its liquid's v is the saturated liquid's at every P, so v fixes no liquid (this v: the "
                 "saturated liquid's at " + TemperatureText(w.T) + ")");
    return true;
}

// A liquid a pair found that is the saturated liquid itself, to the
// rounding of the user's units: (T, h), (T, u), (T, s) at the saturated
// liquid's value, (T, v) within a part in 1e3 of its volume (what the door
// holds a volume given back to), (P, v) at the saturated liquid's volume of the
// saturation temperature of P, and (h, v), (u, v), (s, v) ending at the
// saturation pressure with the saturated liquid's volume. It becomes that
// saturated state (x = 0), judged as the wet states are; the other liquids
// of these pairs are refused (RefuseUnfixedLiquid).
void TakeSaturatedLiquid(WaterStateResult& w, std::int32_t ind1, std::int32_t ind2, real given2)
{
    if (w.x != -100 || ErrorNumber > 0)
        return;
    const std::int32_t error = ErrorNumber;
    if (ind1 == piT && ind2 >= piH && ind2 <= piS) {
        // Below the saturated liquid's value no liquid has it (Water's h
        // rises with P from it, its u and s keep it), and within what the
        // door holds a value given back to (IAPWS-95's h' lies within
        // 1 kJ/kg of Water's below 600 K) the saturated liquid is the state.
        const real own = ind2 == piH ? hf(w.T) : ind2 == piU ? uf(w.T) : sf(w.T);
        auto si = [ind2](real value) { return OldFluidWorkingToSI(-ind2, value, kWaterMolarMass); };
        if (ErrorNumber <= 0 && (given2 >= own - LineAgreement(ind2, own) || GivesBack(ind2, si(given2), si(own))))
            w.x = 0;
    } else if (ind1 == piT && ind2 == piV) {
        // Within what the door holds a volume given back to (a table's vf
        // rounded down): every liquid of T has the saturated liquid's
        // volume, and that saturated liquid is the state.
        if (GivesBack(piV, given2, vf(w.T)) && ErrorNumber <= 0)
            w.x = 0;
    } else if (ind1 == piP && ind2 == piV) {
        const real Ts = SaturationTemperatureOf(w.P);
        if (ErrorNumber <= 0 && std::fabs(given2 - vf(Ts)) <= 1e-9L * vf(Ts)) {
            w.T = Ts;
            w.x = 0;
        }
    } else if (ind2 == piV && ind1 >= piH) {
        const real P = Psat(w.T), v = vf(w.T);
        if (ErrorNumber <= 0 && std::fabs(w.v - v) <= 1e-9L * v && std::fabs(w.P - P) <= 1e-6L * P) {
            w.P = P;
            w.x = 0;
        }
    }
    ErrorNumber = error;
}

// A saturated liquid as a table lists it, its volume rounded: (P, v), (h,
// v), (u, v) and (s, v) whose v lies within the rounding of the two values
// as written (writtenY and writtenV, in the user's units), and within a
// part in 1e3 (what the door holds a volume given back to, as (T, v) takes
// it), of the saturated liquid's of that P, h, u or s. Rounded down, no state has the pair (a
// liquid's v is the saturated liquid's at every P, and the saturated liquid
// of that v has another h, u or s): the 100 C row, u 419.06 kJ/kg and v
// 0.001043 m3/kg, was refused with 148. The state becomes that saturated
// liquid with the values given; true when it did. Where it is no such
// state, w and the error stand.
bool TakeRoundedSaturatedLiquid(WaterStateResult& w, WaterStateResult given, std::int32_t ind1,
                                std::int32_t ind2, real writtenY, real writtenV)
{
    if (ind2 != piV || ind1 < piP || ind1 > piS || ErrorNumber == 58)
        return false;
    if (!(ErrorNumber == 210 || ErrorNumber == 213 || (ErrorNumber <= 0 && w.x == -100)))
        return false;
    const std::int32_t error = ErrorNumber;
    // The saturated liquid whose P, h, u or s is y (working units).
    auto lineAt = [&](real y, WaterStateResult& line) {
        ErrorNumber = 0;
        line = WaterStateResult{};
        Field(line, ind1) = y;
        line.x = 0;
        switch (ind1) {
        case piP: StatePX(line); break;
        case piH: StateHX(line); break;
        case piU: StateUX(line); break;
        default: StateSX(line); break;
        }
        return ErrorNumber <= 0 && line.T >= 32 && line.T < kCriticalF;
    };
    WaterStateResult line;
    bool found = lineAt(Field(given, ind1), line);
    // How far the rounding of both values as written may put v from that
    // saturated liquid's: a unit of v's last digit, and what a unit of the
    // last digit of P, h, u or s moves the saturated liquid's volume.
    real rounding = WrittenDigitUnit(writtenV) / std::fabs(writtenV) * std::fabs(given.v);
    const real unitY = WrittenDigitUnit(writtenY);
    if (found && unitY > 0) {
        real yMoved = writtenY + unitY;
        ConvertOldFluidInput(-ind1, yMoved, kWaterMolarMass);
        WaterStateResult moved;
        if (ErrorNumber <= 0 && lineAt(yMoved, moved))
            rounding += std::fabs(moved.v - line.v);
    }
    if (ErrorNumber == 58)
        return false;
    // No further than the door holds a volume given back to: a liquid's
    // (h, v) given to more digits is no table's rounding, and stays a
    // liquid that v does not fix.
    if (!found || !(std::fabs(line.v - given.v) <= std::min(rounding, 1e-3L * std::fabs(given.v)))) {
        ErrorNumber = error;
        return false;
    }
    ErrorNumber = 0;
    w = line;
    Field(w, ind1) = Field(given, ind1);
    w.v = given.v;
    return true;
}

// A search that found no state (210, 213 "did not converge") names the
// limit the values lie beyond (error 148). Of 163 states of IAPWS-95 given
// to Water through 13 pairs, 271 calls ended so: a temperature with the h
// or u of a gas above its value at zero pressure (800 K and 1 kPa: the
// superheated-steam equation's gas lies below IAPWS-95's there), or beyond
// Tc below the fluid's at its highest pressure; a volume with another
// property where the state would be a liquid (IAPWS-95's compressed liquid
// is denser than the saturated liquid, whose volume Water's liquid keeps);
// u and s of a liquid (the saturated liquid's at every pressure). Each is
// named; any other, the correlations' range the search covered.
void NameFailedSearch(WaterStateResult given, std::int32_t ind1, std::int32_t ind2)
{
    ErrorNumber = 0;
    std::string what;
    auto valueText = [&](std::int32_t k) {
        return std::string(PropertyLetter(k)) + " = " + WorkingValueText(k, Field(given, k), RangeLimit::Lower);
    };
    const std::string values = valueText(ind1) + " and " + valueText(ind2);
    if (ind1 == piT && (ind2 == piH || ind2 == piU || ind2 == piS)) {
        const real T = given.T, y = Field(given, ind2);
        const std::string letter = PropertyLetter(ind2);
        auto valueAt = [&](real P) { return ind2 == piH ? hTP(T, P) : ind2 == piU ? uTP(T, P) : sTP(T, P); };
        // A gas's h and u rise as its pressure falls, to the ideal gas's.
        constexpr real kZeroPressure = 1e-9L;  // psia
        const real top = ind2 == piS ? std::numeric_limits<real>::infinity() : valueAt(kZeroPressure);
        if (ErrorNumber <= 0 && y > top)
            what = "its gas at " + TemperatureText(T) + " has " + letter + " <= " +
                   WorkingValueText(ind2, top, RangeLimit::Upper) + " (as its pressure goes to zero)";
        ErrorNumber = 0;
        if (what.empty() && T > kCriticalF) {
            const real Ptop = std::min(SupercriticalPressureLimit(T), kVolumeCorrelationTopP);
            const real low = valueAt(Ptop);
            if (ErrorNumber <= 0 && y < low)
                what = "its fluid at " + TemperatureText(T) + " has " + letter + " >= " +
                       WorkingValueText(ind2, low, RangeLimit::Lower) + " (at its highest pressure, " +
                       PressureText(Ptop, RangeLimit::Upper) + ")";
            ErrorNumber = 0;
        }
    }
    // The critical volume, 0.0508 ft3/lbm: a volume below it would be a
    // liquid's (or a two-phase state's next to the saturated liquid).
    constexpr real kCriticalV = 0.0508L;
    if (what.empty() && (ind1 == piV || ind2 == piV) && given.v < kCriticalV)
        what = "v fixes no liquid (a liquid's v is the saturated liquid's) and no two-phase state has " +
               valueText(ind1 == piV ? ind2 : ind1);
    if (what.empty() && ind1 == piU && ind2 == piS)
        what = "a liquid's u and s are the saturated liquid's, and no state has " + values;
    if (what.empty())
        what = "no state of " + UserTemperatureText(100) + " to " +
               UserLimitText(pkTemperature, WaterRangeTable().Tmax, RangeLimit::Upper) + " up to 350 bar has " + values;
    SetError(148, "Water", what);
}

// (T, y) and (P, y), y h, u or s, of a vapour beside its saturated vapour:
// Water's saturated vapour is a fit of its own beside the superheated-steam
// equation, which gives the vapour at the saturation pressure a higher h, u
// and s (at 273.16 K its h lies 0.77 kJ/kg below IAPWS-95's saturated
// vapour's, the equation's above it). A value between the two has no vapour
// at or below the saturation pressure: (T, h) ended on a vapour at 3.8 times
// it, (P, h) and (P, s) found none (210). It is the saturated vapour, which
// keeps the value given. False where the value lies elsewhere.
bool SaturatedVapourBesideTheFits(WaterStateResult& w, const WaterStateResult& given, std::int32_t ind1,
                                  std::int32_t ind2)
{
    const real y = ind2 == piH ? given.h : ind2 == piU ? given.u : given.s;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    const real Ts = ind1 == piT ? given.T : SaturationTemperatureOf(given.P);
    if (ErrorNumber > 0 || !(Ts < kCriticalF) || !(Ts >= 32)) {
        ErrorNumber = error;
        return false;
    }
    const real Ps = ind1 == piT ? Psat(Ts) : given.P;
    const real own = ind2 == piH ? hg(Ts) : ind2 == piU ? ug(Ts) : sg(Ts);
    const real equation = ind2 == piH ? hTP(Ts, Ps) : ind2 == piU ? uTP(Ts, Ps) : sTP(Ts, Ps);
    if (ErrorNumber > 0 || !(own < y && y <= equation + LineAgreement(ind2, equation))) {
        ErrorNumber = error;
        return false;
    }
    w = given;
    w.T = Ts;
    w.P = Ps;
    w.x = 1;
    w.v = vTP(Ts, Ps);
    w.h = ind2 == piH ? y : hg(Ts);
    w.s = ind2 == piS ? y : sg(Ts);
    w.u = ind2 == piU ? y : w.h - kBtuPerPsiaFt3 * Ps * w.v;
    if (ind2 == piU)
        w.h = w.u + kBtuPerPsiaFt3 * Ps * w.v;
    if (ErrorNumber > 0) {
        ErrorNumber = error;
        return false;
    }
    return true;
}

} // namespace

void SolveWaterState(bool validateOnly, std::int32_t argCount, std::int32_t dependent, std::int32_t ind1,
                     std::int32_t ind2, real val1, real val2, bool holdSaturatedRange)
{
    const std::int32_t saved = ErrorNumber;
    if (!WaterStateArguments(validateOnly, argCount, dependent, ind1, ind2, val1, val2))
        return;
    PropertyStateBlock& last = WaterLastState;
    const real given1 = val1, given2 = val2;
    // With an error pending, a repeat of exactly the last inputs (not (T, P))
    // keeps the stored state and the error.
    if (last[9] > 0 && last.Holds(kWaterStateKey, ind1, ind2, val1, val2) && !(ind1 == piT && ind2 == piP))
        ErrorNumber = saved;
    ConvertOldFluidInput(-ind1, val1, kWaterMolarMass);
    ConvertOldFluidInput(-ind2, val2, kWaterMolarMass);
    if (ErrorNumber > 0)
        return;

    WaterStateResult w;
    Field(w, ind1) = val1;
    Field(w, ind2) = val2;
    const WaterStateResult given = w;
    // A temperature given beyond the correlations' range (the vapour's
    // volume would refuse only 10000 F and up, with 210).
    const bool hotGiven = ind1 == piT && val1 > HighestTemperature();
    // Below 100 K, the lowest temperature of the ice correlations, the
    // saturation pressure they refuse (137) went on into a logarithm (error
    // 6, (T, h)) or the vapour's volume (210, (T, v)): the refusal of that
    // saturation pressure, naming the temperature given.
    const bool coldGiven = ind1 == piT && KelvinOf(val1) < 100 * (1 - 1e-15L);
    switch (hotGiven || coldGiven ? 0 : ind1 * 10 + ind2) {
    case 0:
        if (hotGiven)
            TemperatureAboveRange(val1);
        else
            Psat(val1);
        break;
    case 12: StateTP(w); break;
    case 13: StateTH(w); break;
    case 14: StateTU(w); break;
    case 15: StateTS(w); break;
    case 16: StateTV(w); break;
    case 17: StateTX(w); break;
    case 23: StatePH(w); break;
    case 24: StatePU(w); break;
    case 25: StatePS(w); break;
    case 26: StatePV(w); break;
    case 27: StatePX(w); break;
    case 34: ErrorNumber = 212; break;
    case 35: StateHS(w, false); OnTheLine(w, given, piH, piS); break;
    case 36: StateHV(w, false); OnTheLine(w, given, piH, piV); break;
    case 37: StateHX(w); break;
    case 45: StateHS(w, true); OnTheLine(w, given, piU, piS); break;
    case 46: StateHV(w, true); OnTheLine(w, given, piU, piV); break;
    case 47: StateUX(w); break;
    case 56: StateSV(w); OnTheLine(w, given, piS, piV); break;
    case 57: StateSX(w); break;
    case 67: StateVX(w); break;
    default: ErrorNumber = 205; break;
    }

    if (holdSaturatedRange)
        TakeSaturatedLiquid(w, ind1, ind2, val2);
    if (holdSaturatedRange)
        TakeRoundedSaturatedLiquid(w, given, ind1, ind2, given1, given2);
    if (holdSaturatedRange && (ind1 == piT || ind1 == piP) && ind2 >= piH && ind2 <= piS &&
        (ErrorNumber == 210 || ErrorNumber == 213 ||
         (ErrorNumber == 0 && w.x == 100 && w.T < kCriticalF && w.P > Psat(w.T) * (1 + 1e-9L)))) {
        WaterStateResult found;
        if (SaturatedVapourBesideTheFits(found, given, ind1, ind2)) {
            w = found;
            ErrorNumber = 0;
        }
    }
    // A pressure given beyond the vapour volume's 14700 psia, which that
    // correlation refuses with 210, lies beyond the 350 bar limit.
    const real givenP = ind1 == piP ? val1 : ind2 == piP ? val2 : 0;
    if (ErrorNumber == 210 && givenP > kVolumeCorrelationTopP)
        PressureLimitError();
    else if ((ErrorNumber == 210 || ErrorNumber == 213) && holdSaturatedRange)
        NameFailedSearch(given, ind1, ind2);
    // The fluid beyond Tc above the pressure where its equation holds, and
    // temperatures beyond the correlations' range: see
    // SupercriticalLimitError and TemperatureAboveRange.
    if (ErrorNumber == 0 && w.x == 100 && w.T > kCriticalF && w.P > SupercriticalPressureLimit(w.T))
        SupercriticalLimitError(w.T);
    if (ErrorNumber == 0 && w.x == 100 && w.T <= kCriticalF && w.P > VapourPressureLimit(w.T) * (1 + 1e-9L))
        SetError(151, PressureText(VapourPressureLimit(w.T), RangeLimit::Upper) + " for the vapour at " +
                          TemperatureText(w.T));
    // A saturated or wet state whose quality does not hold at its temperature
    // (the saturated vapour above 600.68 K, the saturated liquid above
    // 637.14 K, a wet state where its mixture of the two leaves IAPWS-95).
    // The saturation pressure and temperature themselves hold to Tc (within
    // 0.42 % of the reference's pressure), so P from (T, x) and T from (P, x)
    // still answer; every other property of such a state is refused.
    if (ErrorNumber == 0 && holdSaturatedRange && w.x >= 0 && w.x <= 1) {
        const bool lineOnly = ind2 == piX && ((ind1 == piT && dependent == piP) || (ind1 == piP && dependent == piT));
        const bool temperatureGiven = ind1 == piT;
        const real slack = temperatureGiven ? 1e-12L : 1e-9L;
        // A state found from another pair than (T, x) and (P, x) is judged
        // as the direct state is, against IAPWS-95's state of the same pair
        // (PairStateHolds).
        const bool direct = ind2 == piX && (ind1 == piT || ind1 == piP);
        const std::int32_t pair = direct ? 0 : ind1 * 10 + ind2;
        WaterStateResult held;
        const bool wetHolds = WetStateHolds(KelvinOf(w.T) / (1 + slack), w.x);
        if (!lineOnly && (!wetHolds || !PairStateHolds(pair, KelvinOf(w.T) / (1 + slack), w.x))) {
            // A pair of h, u, s, v: another wet state of the same values
            // where its quality holds, if any.
            if (ind1 >= piH && ind2 <= piV && HeldWetStateOfPair(given, ind1, ind2, pair, w.T, held))
                w = held;
            else if (ind1 >= piH && ind2 == piX && ErrorNumber != 58 &&
                     HeldQualityStateOfPair(given, ind1, pair, w.T, held))
                w = held;
            else if (ErrorNumber != 58 && !wetHolds)
                SaturationAboveRange(w, temperatureGiven, ind1 == piP || ind2 == piP);
            else if (ErrorNumber != 58)
                PairRangeError(w, ind1, ind2);
        }
    }
    // The liquid is the saturated liquid's correlations moved by P: above
    // the temperature where the liquid at its saturation pressure leaves
    // IAPWS-95 (637.04 K) it holds only from a pressure that rises with T
    // (its h is low next to the line); below that pressure it is refused,
    // naming the highest temperature of the liquid at its pressure (beyond
    // 350 bar that limit is named).
    if (ErrorNumber == 0 && holdSaturatedRange && w.x == -100 && KelvinOf(w.T) > WaterRangeTable().LiqTmax * (1 + 1e-12L) &&
        !BeyondPressureLimit(w.P)) {
        const real top = LiquidTopTemperature(w.P);
        if (KelvinOf(w.T) > top * (1 + 1e-12L)) {
            SetError(137, UserTemperatureRangeText(100, top) + " for the liquid at " + PressureText(w.P, RangeLimit::Upper),
                     RefusedTemperatureText(
                         w.T, [top](real TK) { return TK > top; }, ind1 == piT, ind1 == piP || ind2 == piP, w.P,
                         false));
        }
    }
    // Below it the liquid leaves IAPWS-95 at high pressure (its volume is
    // the saturated liquid's whatever P, its h moved by P v): from 480 K the
    // pressure where h leaves 25 kJ/kg falls below 350 bar, to 18.4 MPa
    // (1.49 of the saturation pressure) at 600 K.
    if (ErrorNumber == 0 && holdSaturatedRange && w.x == -100 && !BeyondPressureLimit(w.P) &&
        w.P > LiquidPressureLimit(w.T) * (1 + 1e-12L))
        SetError(151, PressureText(LiquidPressureLimit(w.T), RangeLimit::Upper) + " for the liquid at " +
                          TemperatureText(w.T));
    // A liquid found from h and s has its saturated liquid's entropy (T
    // comes from s alone) and h moved by P v. Next to its saturation line
    // from 613.3 K IAPWS-95's state of the same h and s is a wet state
    // kelvins below it (IAPWS-95's wet state of 625 K and quality 0.05 came
    // back a liquid at 630.56 K, 22 % above that state's pressure, its v 17 %
    // low): below the pressure from which the liquid lies within 2 K of
    // IAPWS-95's state (PliqHSLow_rel by temperature, tools/water_reference.py
    // hs-liquid) it is refused, naming that pressure.
    // Where that pressure lies above the liquid's highest (Pliq), from
    // 628.6 K, no liquid from h and s holds: 137 names the temperatures.
    if (ErrorNumber == 0 && holdSaturatedRange && ind1 == piH && ind2 == piS && w.x == -100) {
        const real low = LiquidFromHSLowestPressure(w.T);
        if (w.P < low * (1 - 1e-12L)) {
            if (low < LiquidPressureLimit(w.T))
                SetError(140, "P >= " + PressureText(low, RangeLimit::Lower) + " for the liquid at " +
                                  TemperatureText(w.T) + " from h and s; a search ended on " +
                                  PressureText(w.P, RangeLimit::Upper));
            else
                SetError(137, UserTemperatureRangeText(100, LiquidFromHSTopTemperature()) +
                                  " for the liquid from h and s",
                         TemperatureText(w.T) + TurnToSteam(w.T, w.P, w.x));
        }
    }
    // Between Water's vapour-pressure curve and IAPWS-95's (0.41 % apart at
    // most) Water gives the other phase: its vapour where water is liquid,
    // its liquid where it is vapour. A single phase given by T and P there
    // is refused; the saturation line itself (P = Psat(T)) is not. Found
    // from another pair the state lies beside IAPWS-95's of the same values
    // and answers (590 K with Water's vapour volume there: 10832 kPa against
    // IAPWS-95's 10774; P with h a little below the saturated liquid's gives
    // a liquid some millikelvins below saturation).
    const bool fromTP = ind1 == piT && ind2 == piP;  // the arguments come sorted
    if (ErrorNumber == 0 && holdSaturatedRange && fromTP && (w.x == 100 || w.x == -100))
        RefuseOtherPhase(w);
    // A saturated, wet or liquid state (ice below 32 F) below the
    // sublimation pressure of 100 K, the lowest temperature of the ice
    // correlations: its temperature would lie below 100 K ((P, x) at 1e-20
    // kPa gave 163.62 K, a temperature whose saturation pressure is 1e-8
    // kPa). Error 140 naming that pressure.
    if (ErrorNumber == 0 && w.x != 100) {
        const real lowest = Psat(kLowestF);
        if (w.P < lowest * (1 - 1e-9L))
            SetError(140, "P >= " + PressureText(lowest, RangeLimit::Lower) + " for a saturated state or ice (100 K)");
    }
    // A liquid the correlations do not fix from the pair, where no limit
    // above refused it.
    if (ErrorNumber == 0 && holdSaturatedRange && !(givenP > 0 && BeyondPressureLimit(givenP)))
        RefuseUnfixedLiquid(w, ind1, ind2, val2);
    // A state found beyond the highest temperature from a pressure given
    // beyond the 350 bar limit: the limit of the input is the one named.
    if (ErrorNumber == 0 && w.T > HighestTemperature()) {
        if (givenP > 0 && BeyondPressureLimit(givenP))
            PressureLimitError();
        else
            TemperatureAboveRange(w.T);
    }
    if (ErrorNumber == 0) {
        const real values[6] = {w.T, w.P, w.h, w.u, w.s, w.v};
        for (std::int32_t k = 1; k <= 6; ++k) {
            real x = values[k - 1];
            ConvertOldFluidOutput(-k, x, kWaterMolarMass);
            last[static_cast<std::size_t>(k - 1)] = x;
        }
        last[6] = w.x;
        last[9] = 1.0L;
        last.Remember(kWaterStateKey, ind1, ind2, given1, given2);
        real P = last[1];
        if (!UnitSystem.BarOrAtm())
            P = UnitSystem.EnglishUnits() ? P / 14.7L : P / 100;
        // 350 in atmospheres (14.7 psia) in English units, in bar in SI;
        // PressureLimit gives it in the user's unit.
        if (P > 350)
            PressureLimitError();
    }
    if (saved > 0)
        ErrorNumber = saved;
}

// ---- TWater ----------------------------------------------------------------

namespace {

// The lowest temperature of both fits, K: the releases begin at 0 C, and
// below it the state is ice or vapour over ice (at 200 K the dilute term
// alone is 40 % high).
constexpr real kTransportLowestK = 273.15L;

// The IAPS 1985 tables, read once from the data compiled into the program.
struct IapsTransportTables {
    real H[4]{};
    real Hij[6][7]{};
    real L[4]{};
    real Lij[5][6]{};
    // Where each fit holds.
    TransportBands viscosityRange, conductivityRange;
    bool complete = false;
};

const IapsTransportTables& IapsTables()
{
    static const IapsTransportTables tables = [] {
        IapsTransportTables t;
        int count = 0;
        for (const CoefficientRow& row :
             ReadCoefficientRows(kav_iaps1985_water_transport_tsv, kav_iaps1985_water_transport_tsv_size)) {
            real i = 0, j = 0, value = 0;
            if (row.fields.empty() || !row.Number(1, i) || !row.Number(3, value))
                continue;
            const int ii = static_cast<int>(i);
            const bool pair = row.Number(2, j);
            const int jj = static_cast<int>(j);
            const std::string& name = row.fields[0];
            if (name == "Vrange" || name == "Lrange") {
                TransportBands& bands = name == "Vrange" ? t.viscosityRange : t.conductivityRange;
                bands.topT.push_back(i);
                bands.highestP.push_back(value);
                continue;
            }
            if (name == "H" && ii >= 0 && ii < 4)
                t.H[ii] = value;
            else if (name == "L" && ii >= 0 && ii < 4)
                t.L[ii] = value;
            else if (name == "Hij" && pair && ii >= 0 && ii < 6 && jj >= 0 && jj < 7)
                t.Hij[ii][jj] = value;
            else if (name == "Lij" && pair && ii >= 0 && ii < 5 && jj >= 0 && jj < 6)
                t.Lij[ii][jj] = value;
            else
                continue;
            ++count;
        }
        t.viscosityRange.lowestT = t.conductivityRange.lowestT = kTransportLowestK;
        t.complete = count == 4 + 42 + 4 + 30 && !t.viscosityRange.topT.empty() && !t.conductivityRange.topT.empty();
        return t;
    }();
    return tables;
}

// The indicator of the property the transport slots ask: u, or h when u is
// one of the arguments.
std::int32_t TransportDependent(const TPropertyCallNode& node)
{
    return node.Indicators[0] == piU || node.Indicators[1] == piU ? piH : piU;
}

std::string AutoText(real x) { return FormatValueText(NumberFormat{}, x); }

// Saves the call's indicators and arguments, and the family's state block,
// and puts all three back when it goes. While it lives the object's states
// are a property's own steps (depth counts them): the state asked for has
// passed the range checks, and a step beside it is not refused by them.
class NestedCalls {
public:
    NestedCalls(TPropertyCallNode& node, TPropertyArgs& a, PropertyStateBlock& block, int& depth)
        : node_(node), args_(a), block_(block), depth_(depth), count_(node.ArgCount), indicators_(node.Indicators),
          savedArgs_(a), savedState_(block)
    {
        ++depth_;
    }
    ~NestedCalls()
    {
        --depth_;
        node_.ArgCount = count_;
        node_.Indicators = indicators_;
        args_ = savedArgs_;
        block_ = savedState_;
    }
    void Set(std::int32_t ind1, real val1, std::int32_t ind2, real val2)
    {
        node_.ArgCount = 2;
        node_.Indicators = {ind1, ind2, 0};
        args_ = {val1, val2, 0};
    }

private:
    TPropertyCallNode& node_;
    TPropertyArgs& args_;
    PropertyStateBlock& block_;
    int& depth_;
    std::int32_t count_;
    std::array<std::int32_t, 3> indicators_;
    TPropertyArgs savedArgs_;
    PropertyStateBlock savedState_;
};

} // namespace

real TWater::isIdealGas() { return 0; }
real TWater::MolarMass() { return kWaterMolarMass; }

real TWater::T_crit()
{
    real T = kCriticalF;
    ConvertOldFluidOutput(-1, T, kWaterMolarMass);
    return T;
}

real TWater::P_crit()
{
    real P = 3200;
    ConvertOldFluidOutput(-2, P, kWaterMolarMass);
    return P;
}

real TWater::v_crit()
{
    real v = 0.05055L;
    ConvertOldFluidOutput(-6, v, kWaterMolarMass);
    return v;
}

PropertyStateBlock& TWater::StateBlock() { return WaterLastState; }

bool TWater::AnswerTemperatureRange(real& lowK, real& highK)
{
    lowK = KelvinOf(kLowestF);
    highK = WaterRangeTable().Tmax;
    return true;
}

real TWater::AnswerStateTemperature()
{
    const PropertyStateBlock& block = StateBlock();
    const real x = block[6];
    if (!(x == 100 || x == -100 || (x >= 0 && x <= 1)))
        return std::numeric_limits<real>::quiet_NaN();
    real T = block[0];
    ConvertPropertyToSI(pkTemperature, T);
    return T;
}

bool TWater::AnswerSaturatedPhasesHold()
{
    const real x = StateBlock()[6];
    if (!(x >= 0 && x <= 1))
        return true;
    const real T = AnswerStateTemperature();
    real Tc = T_crit();
    ConvertPropertyToSI(pkTemperature, Tc);
    return !(T < Tc) || SaturatedPhasesOrderedAt(T);
}

namespace {

// Between Water's working units (F, psia, Btu/lb_m, Btu/lb_m-R, ft^3/lb_m)
// and SI per unit mass, by the factors of its unit conversions.
real WorkingToSI(std::int32_t k, real x) { return OldFluidWorkingToSI(-k, x, kWaterMolarMass); }

real SIToWorking(std::int32_t k, real x) { return SIToOldFluidWorking(-k, x, kWaterMolarMass); }

// A value of the user's units (as the state block keeps them) in SI.
real UserToSI(std::int32_t k, real x)
{
    if (k < piT || k > piV)
        return x;
    ConvertOldFluidInput(-k, x, kWaterMolarMass);
    return WorkingToSI(k, x);
}

} // namespace

PropertyStateBlock* TWater::AnswerStateBlock() { return &StateBlock(); }

bool TWater::AnswerSolvedState(SolvedState& state, std::int32_t& indicator1, real& input1, std::int32_t& indicator2,
                               real& input2)
{
    const PropertyStateBlock& block = WaterLastState;
    const real x = block[6];
    if (!(block[9] > 0) || block[9] == 999 || !(x == 100 || x == -100 || (x >= 0 && x <= 1)))
        return false;
    const std::int32_t error = ErrorNumber;
    ReadBlockState(block, kWaterStateKey, [](std::int32_t k, real value) { return UserToSI(k, value); }, state, indicator1, input1, indicator2, input2);
    ErrorNumber = error;
    return true;
}

real TWater::AnswerSaturationPressure(real TK, bool, real)
{
    real T = SIToWorking(piT, TK);
    if (std::fabs(T - 32) <= 1e-9L)
        T = 32;
    if (!(T < kCriticalF))
        return std::numeric_limits<real>::quiet_NaN();
    const std::int32_t error = ErrorNumber;
    const real P = Psat(T);
    const bool failed = ErrorNumber > 0;
    ErrorNumber = error;
    return failed ? std::numeric_limits<real>::quiet_NaN() : WorkingToSI(piP, P);
}

real TWater::AnswerCriticalTemperature() { return WorkingToSI(piT, kCriticalF); }

bool TWater::AnswerDirectState(SolvedState& state)
{
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    // 0 C through kelvin comes back a rounding below 32 F, where the
    // correlations are ice's.
    real T = SIToWorking(piT, state.T);
    if (std::fabs(T - 32) <= 1e-9L)
        T = 32;
    real P = SIToWorking(piP, state.P);
    real h = 0, s = 0, v = 0;
    if (state.x >= 0 && state.x <= 1) {
        P = Psat(T);
        const real hL = hf(T), sL = sf(T), vL = vf(T);
        h = hL + state.x * (hg(T) - hL);
        s = sL + state.x * (sg(T) - sL);
        v = vL + state.x * (vTP(T, P) - vL);
    } else if (state.x == -100) {
        v = vf(T);
        s = sf(T);
        h = hf(T) - kBtuPerPsiaFt3 * Psat(T) * v + kBtuPerPsiaFt3 * P * v;
    } else {
        // Only the values asked for (each a correlation of its own).
        const bool wantV = state.Wants(piV) || state.Wants(piU);
        h = state.Wants(piH) || state.Wants(piU) ? hTP(T, P) : 0;
        s = state.Wants(piS) ? sTP(T, P) : 0;
        v = wantV ? vTP(T, P) : 0;
    }
    const bool found = ErrorNumber <= 0;
    ErrorNumber = error;
    if (!found)
        return false;
    state.P = WorkingToSI(piP, P);
    state.h = WorkingToSI(piH, h);
    state.s = WorkingToSI(piS, s);
    state.v = WorkingToSI(piV, v);
    state.u = WorkingToSI(piU, h - kBtuPerPsiaFt3 * P * v);
    return true;
}

bool TWater::SaturatedPhasesOrderedAt(real TK)
{
    // Over ice (below 32 F) the correlations have no liquid to compare.
    const real T = (TK - 273.15L) * 1.8L + 32;
    if (T < 32)
        return true;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    const bool ordered = vTP(T, Psat(T)) > vf(T) && hg(T) > hf(T) && ErrorNumber <= 0;
    ErrorNumber = error;
    return ordered;
}

void TWater::SolveState(std::int32_t dependent, TPropertyArgs& a)
{
    SolveWaterState(ValidateOnly != 0, ArgCount, dependent, Indicators[0], Indicators[1], a[0], a[1],
                    nestedSteps_ == 0);
}

real TWater::StateGetter(std::int32_t property, TPropertyArgs& a)
{
    SolveState(property, a);
    return StateBlock()[static_cast<std::size_t>(property - 1)];
}

real TWater::Temperature(TPropertyArgs& a) { return StateGetter(piT, a); }
real TWater::Pressure(TPropertyArgs& a) { return StateGetter(piP, a); }
real TWater::Enthalpy(TPropertyArgs& a) { return StateGetter(piH, a); }
real TWater::IntEnergy(TPropertyArgs& a) { return StateGetter(piU, a); }
real TWater::Entropy(TPropertyArgs& a) { return StateGetter(piS, a); }
real TWater::Volume(TPropertyArgs& a) { return StateGetter(piV, a); }

// (T, P) is accepted: it gives the single-phase marks -100 and 100, and 204
// only on the saturation line, as every other property of that pair.
real TWater::Quality(TPropertyArgs& a) { return StateGetter(piX, a); }

bool TWater::SolveTransportState(TPropertyArgs& a, const char* property, std::int32_t help)
{
    SolveState(TransportDependent(*this), a);
    if (ErrorNumber > 0)
        return false;
    const real x = StateBlock()[6];
    if (x > 0.001L && x < 0.999L) {
        SetError(214, property, AutoText(x));
        if (help > 0)
            PendingHelpContext = help;
        return false;
    }
    return true;
}

namespace {

// Below 32 F (273.15 K) the correlations are those of ice and of vapour over
// ice: a difference step from a state at or above it stays above it. T in
// the user's unit.
bool StepBelowIceLine(real T, real step)
{
    real from = T, to = T - step;
    ConvertOldFluidInput(-1, from, kWaterMolarMass);
    ConvertOldFluidInput(-1, to, kWaterMolarMass);
    return from >= 32 && to < 32;
}

// The superheated-steam equation's enthalpy and entropy begin where its own
// kelvin scale, T/1.8 + 255.38, reaches 273.15 K (31.986 F); below it they
// are the vapour's over ice. Whether a step up from T (user's unit) crosses
// that start.
bool StepUpCrossesVapourStart(real T, real step)
{
    real from = T, to = T + step;
    ConvertOldFluidInput(-1, from, kWaterMolarMass);
    ConvertOldFluidInput(-1, to, kWaterMolarMass);
    auto below = [](real F) { return F / 1.8L + 255.38L < 273.15L; };
    return below(from) && !below(to);
}

} // namespace

bool TWater::SpecHeatStateHolds(real T, real P, real x, bool temperatureGiven, bool pressureGiven)
{
    ConvertOldFluidInput(-1, T, kWaterMolarMass);
    ConvertOldFluidInput(-2, P, kWaterMolarMass);
    return SpecHeatHolds(T, P, x, temperatureGiven, pressureGiven);
}

real TWater::SpecHeat(TPropertyArgs& a)
{
    PropertyStateBlock& block = StateBlock();
    block.fill(-999);
    if (Indicators[0] == piU || Indicators[1] == piU)
        Enthalpy(a);
    else
        IntEnergy(a);
    if (ErrorNumber > 0)
        return -999;
    const real x = block[6];
    if (x > 0.001L && x < 0.999L) {
        SetError(214, "SpecHeat", AutoText(x));
        PendingHelpContext = 139;
        return -999;
    }
    if (ValidateOnly)
        return -999;
    const real T0 = block[0];
    const real P0 = block[1];
    // The state asked for: cp judged as its v and h are (a property's own
    // difference steps have passed that judgement already).
    if (nestedSteps_ == 0) {
        const bool hasT = Indicators[0] == piT || Indicators[1] == piT;
        const bool hasP = Indicators[0] == piP || Indicators[1] == piP;
        if (!SpecHeatStateHolds(T0, P0, x, hasT, hasP))
            return -999;
    }
    const real P1 = x <= 0.01L ? 1.0001L * P0 : 0.999L * P0;
    NestedCalls nested(*this, a, block, nestedSteps_);
    auto side = [](real q) { return q < 0.001L ? -100 : q; };
    // cp at T0 and P by the difference of h over 0.001 degree, backward
    // unless that step leaves the state's phase or reaches the ice line.
    auto difference = [&](real P) -> real {
        nested.Set(piT, T0, piP, P);
        const real h1 = Enthalpy(a);
        const real x1 = side(block[6]);
        if (ErrorNumber > 0)
            return -999;
        real h2 = 0;
        if (!StepBelowIceLine(T0, 0.001L)) {
            nested.Set(piT, T0 - 0.001L, piP, P);
            h2 = Enthalpy(a);
            const real x2 = side(block[6]);
            if (ErrorNumber > 0)
                return -999;
            if (x1 == x2)
                return (h1 - h2) / 0.001L;
        }
        nested.Set(piT, T0 + 0.001L, piP, P);
        h2 = Enthalpy(a);
        if (ErrorNumber > 0)
            return -999;
        return (h2 - h1) / 0.001L;
    };
    const real cp = difference(P1);
    if (ErrorNumber > 0)
        return -999;
    // The step off the saturation line has no line to step off beyond the
    // critical temperature. Near the critical point, where 0.1 % of the
    // pressure changes cp by more than 1e-3 of it (314 for 185 kJ/kg-K at
    // 647.78 K and 22.28 MPa), the fluid is taken at its own pressure.
    if (x == 100 && T0 > T_crit()) {
        const real own = difference(P0);
        if (ErrorNumber > 0)
            return -999;
        if (std::fabs(own - cp) > 1e-3L * std::fabs(own))
            return own;
    }
    return cp;
}

real TWater::Cv()
{
    PropertyStateBlock& block = StateBlock();
    if (ValidateOnly || ErrorNumber > 0)
        return -999;
    auto side = [](real q) { return q < 1e-6L ? -100 : q; };
    const real T0 = block[0];
    const real u0 = block[3];
    const real v0 = block[5];
    const real x0 = side(block[6]);
    TPropertyArgs a{};
    NestedCalls nested(*this, a, block, nestedSteps_);
    const bool saturated = std::fabs(x0) < 0.001L;
    auto at = [&](real T) {
        if (saturated)
            nested.Set(piT, T, piX, 0);
        else
            nested.Set(piT, T, piV, v0);
        return IntEnergy(a);
    };
    real u1 = 0;
    if (!StepBelowIceLine(T0, 0.1L)) {
        u1 = at(T0 - 0.1L);
        // Along the saturated liquid both points lie on the line. At constant
        // volume the lower point of a liquid near saturation can fall inside
        // the dome, with a quality of any size from 0 up: a single-phase state
        // is differenced only with a point of its own phase (its marker -100
        // or 100), or the liquid would get a wet mixture's cv.
        const real x1 = saturated ? side(block[6]) : block[6];
        if (ErrorNumber > 0)
            return -999;
        if (x1 == x0)
            return (u0 - u1) / 0.1L;
    }
    u1 = at(T0 + 0.1L);
    if (ErrorNumber > 0)
        return -999;
    return (u1 - u0) / 0.1L;
}

real TWater::IsentropicIndex(TPropertyArgs& a)
{
    const real cp = SpecHeat(a);
    // The two-phase refusal names the function asked; any other refusal of
    // SpecHeat keeps its own parameters (a range, for one).
    if (ErrorNumber == 214)
        SetMessageParam(1, "IsentropicIndex");
    if (ErrorNumber > 0)
        return -999;
    PropertyStateBlock& block = StateBlock();
    real cv = 0;
    const real xs = block[6];
    if (!ValidateOnly && xs >= 0.999L && xs <= 1 && CvBesideSaturation()) {
        // A saturated vapour: cp is its phase's, taken by SpecHeat at 0.999
        // of its pressure on the superheated side; cv must be the same
        // phase's there, the limit from its own side. At the saturated
        // vapour's own volume the step of 0.1 degree goes into the dome and
        // then onto the superheated correlation, whose u does not meet the
        // saturated vapour's fit (cp/cv 0.604 at 400 K, negative from 517 K).
        // Cooled at its volume by Cv's step of 0.1 degree, the vapour 0.1 %
        // below the line enters the dome, and Cv steps up instead; from
        // within 0.1 K below 31.986 F that step reached the superheated
        // equation from the vapour over ice (cp/cv 0.6-0.99 from 273.04 K to
        // 273.149 K, refused). There the vapour 1 % below the line, which
        // the step down keeps (its saturation pressure falls 0.8 % in 0.1 K),
        // gives cv (a near-ideal gas at 0.6 kPa: 1e-5 apart).
        const real T0 = block[0];
        const real P1 = (StepUpCrossesVapourStart(T0, 0.1L) ? 0.99L : 0.999L) * block[1];
        NestedCalls nested(*this, a, block, nestedSteps_);
        nested.Set(piT, T0, piP, P1);
        IntEnergy(a);
        if (ErrorNumber > 0)
            return -999;
        cv = Cv();
    } else {
        cv = Cv();
    }
    if (ErrorNumber > 0 || ValidateOnly)
        return -999;
    // The saturated liquid as Cv takes it (x within 0.001 of 0).
    const bool saturatedLiquid = std::fabs(block[6]) < 0.001L;
    IsentropicIndexParts = {true, cp, cv};
    if (cp / cv > 1 || (block[6] != -100 && !saturatedLiquid))
        return cp / cv;
    return LiquidIndexBesideOne(a, saturatedLiquid);
}

real TWater::LiquidIndexBesideOne(TPropertyArgs& a, bool saturatedLiquid)
{
    PropertyStateBlock& block = StateBlock();
    // A liquid beside its saturation line: cp's step of 0.001 stays in the
    // liquid while cv's step of 0.1 at constant volume leaves it and is taken
    // the other way, and the two slopes so far apart give a ratio at or below
    // 1. The liquid's u is the saturated liquid's at its temperature and its
    // h that u plus 0.18509 P v, so both over the same step of 0.001 give
    // cp - cv = 0.18509 P dv > 0. The saturated liquid itself: cv's step of
    // 0.1 along the line bends its slope by more than that difference (some
    // 1e-4 of cv); h is taken at the pressure SpecHeat takes, 1e-4 above the
    // line.
    const real T0 = block[0], P0 = saturatedLiquid ? 1.0001L * block[1] : block[1];
    NestedCalls nested(*this, a, block, nestedSteps_);
    auto at = [&](real T, std::int32_t second, real value, bool enthalpy) {
        nested.Set(piT, T, second, value);
        return enthalpy ? Enthalpy(a) : IntEnergy(a);
    };
    const real dh = at(T0, piP, P0, true) - at(T0 - 0.001L, piP, P0, true);
    const real du = at(T0, piX, 0, false) - at(T0 - 0.001L, piX, 0, false);
    if (ErrorNumber > 0)
        return -999;
    // Where the liquid's volume falls with T (below 39 F) the correlations
    // give cp at or below cv: no ratio of meaning.
    if (!(dh / du > 1)) {
        SetError(142, "IsentropicIndex");
        return -999;
    }
    IsentropicIndexParts = {true, dh, du};
    return dh / du;
}

real TWater::Transport(TPropertyArgs& a, bool viscosity)
{
    if (ValidateOnly)
        return -999;
    if (!SolveTransportState(a, viscosity ? "Viscosity" : "Conductivity", viscosity ? 144 : 0))
        return -999;
    const IapsTransportTables& t = IapsTables();
    if (!t.complete) {
        SetErrorText("The water transport data of the program cannot be read.");
        ErrorNumber = 100;
        return -999;
    }
    real T = StateBlock()[0];
    real v = StateBlock()[5];
    real P = StateBlock()[1];
    ConvertOldFluidInput(-1, T, kWaterMolarMass);
    ConvertOldFluidInput(6, v, kWaterMolarMass);
    ConvertOldFluidInput(-2, P, kWaterMolarMass);
    if (!TransportWithinBands(viscosity ? t.viscosityRange : t.conductivityRange, KelvinOf(T), P * kKPaPerPsia))
        return -999;
    const real rho = 1 / (19.83687916697880L * v);
    const real Tr = ((T - 32) / 1.8L + 273.15L) / 647.27L;
    const real a0 = 1 / Tr - 1;
    const real d0 = rho - 1;
    const int ni = viscosity ? 6 : 5;
    const int nj = viscosity ? 7 : 6;
    real sum = 0;
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < nj; ++j) {
            const real b = viscosity ? t.Hij[i][j] : t.Lij[i][j];
            if (b != 0)
                sum += b * CalcIntPower(i, a0) * CalcIntPower(j, d0);
        }
    const real* c = viscosity ? t.H : t.L;
    const real dilute = std::sqrt(Tr) / (c[0] + c[1] / Tr + c[2] / (Tr * Tr) + c[3] / (Tr * Tr * Tr));
    const real scale = viscosity ? 0.13322721249L : 0.285717155L;
    real value = scale * dilute * std::exp(rho * sum);
    if (!viscosity) {
        // The reduced viscosity mu0 mu1 the enhancement is divided by.
        real muSum = 0;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 7; ++j)
                if (t.Hij[i][j] != 0)
                    muSum += t.Hij[i][j] * CalcIntPower(i, a0) * CalcIntPower(j, d0);
        const real mu0 = std::sqrt(Tr) / (t.H[0] + t.H[1] / Tr + t.H[2] / (Tr * Tr) + t.H[3] / (Tr * Tr * Tr));
        value += scale * ConductivityEnhancement(Tr * 647.27L, rho, mu0 * std::exp(rho * muSum));
    }
    ConvertOldFluidOutput(viscosity ? -9 : -10, value, kWaterMolarMass);
    return value;
}

real TWater::ConductivityEnhancement(real, real, real) { return 0; }

real TWater::Viscosity(TPropertyArgs& a) { return Transport(a, true); }
real TWater::Conductivity(TPropertyArgs& a)
{
    const ConductivityAdviceScope advice;
    return Transport(a, false);
}

real TWater::Prandtl(TPropertyArgs& a)
{
    // Prandtl takes the conductivity: its refusals advise as that does.
    const ConductivityAdviceScope advice;
    SetMessageParam(1, "Prandtl");
    const bool hasT = Indicators[0] == piT || Indicators[1] == piT;
    const bool hasP = Indicators[0] == piP || Indicators[1] == piP;
    if (ArgCount != 2 || !hasT || !hasP) {
        ErrorNumber = 117;
        return -999;
    }
    if (ValidateOnly)
        return -999;
    const real mu = Viscosity(a);
    if (ErrorNumber > 0)
        return -999;
    real cp = SpecHeat(a);
    if (ErrorNumber > 0)
        return -999;
    real k = Conductivity(a);
    if (ErrorNumber > 0)
        return -999;
    if (!UnitSystem.EnglishUnits())
        k = k / 1000;
    if (UnitSystem.MolarBasis())
        cp = cp / kWaterMolarMass;
    return mu * cp / k;
}

real TWater::SurfaceTension(TPropertyArgs& a)
{
    if (ArgCount != 1 || Indicators[0] != piT) {
        SetError(136, "SurfaceTension");
        return -999;
    }
    if (ValidateOnly)
        return -999;
    real T = a[0];
    ConvertPropertyToSI(pkTemperature, T);
    if (T < 273.15L || T > 647.1L) {
        // (In the user's unit, as every refusal names its limit.)
        SetError(137, UserTemperatureText(273.15L) + " < T < " + UserTemperatureText(647.09L),
                 AutoText(SIToUserUnits(pkTemperature, T)) + " " + GetPropertyUnitText(pkTemperature));
        return -999;
    }
    const real tau = (0.999686L - T / 647.27L) / 0.999686L;
    real sigma = 0.2358L * CalcPower(tau, 1.256L) * (1 - 0.625L * tau);
    ConvertPropertyFromSI(pkSurfaceTension, sigma);
    return sigma;
}

real TWater::VolExpCoef(TPropertyArgs& a)
{
    // The compiler's trial only checks the indicators; the state is solved
    // when the equation runs.
    if (ValidateOnly) {
        SolveTransportState(a, "VolExpCoef", 0);
        return -999;
    }
    if (!SolveTransportState(a, "VolExpCoef", 0))
        return -999;
    PropertyStateBlock& block = StateBlock();
    const real x = block[6];
    const real T0 = block[0];
    const real P0 = block[1];
    real P1 = P0;
    if (x >= 0 && x <= 0.001L)
        P1 = 1.01L * P0;
    else if (x >= 0.99L && x <= 1)
        P1 = 0.99L * P0;
    NestedCalls nested(*this, a, block, nestedSteps_);
    nested.Set(piT, T0, piP, P1);
    const real rho1 = 1 / Volume(a);
    const real x1 = block[6];
    if (ErrorNumber > 0)
        return -999;
    nested.Set(piT, T0 - 0.001L, piP, P1);
    const real rho2 = 1 / Volume(a);
    const real x2 = block[6];
    if (ErrorNumber > 0)
        return -999;
    if (x1 == x2)
        return -(rho1 - rho2) / (0.001L * rho1);
    nested.Set(piT, T0 + 0.001L, piP, P1);
    const real rho3 = 1 / Volume(a);
    if (ErrorNumber > 0)
        return -999;
    return -(rho3 - rho1) / (0.001L * rho1);
}

namespace {

TSubstance* MakeWater(std::int32_t) { return new (std::nothrow) TWater(); }

} // namespace

void InstallWaterFamily() { RegisterSubstanceClass("TWater", MakeWater); }

} // namespace kav
