/*
 * Computes the properties of moist air, per unit of dry air, from three given quantities such as
 * temperature, pressure and a measure of humidity. Analyse sorts a call's arguments into Letters;
 * each operation then derives what it lacks, usually the humidity ratio or the temperature, and
 * adds a dry-air part and a vapour part. Wet bulb, and temperature from enthalpy or wet bulb, are
 * found by secant searches that call the other operations. Failures travel in the shared
 * ErrorNumber, which is tested after the steps that can set it. While ValidateOnly is set,
 * operations check the letters without solving.
 */
#include "properties/classic/moist_air.h"

#include "properties/classic/bracketed_root.h"
#include "properties/classic/psychrometrics.h"
#include "properties/substance_factory.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <cmath>
#include <limits>
#include <new>

namespace kav {

namespace {

constexpr real kDryAirMolarMass = 28.9669L;
constexpr real kUniversalGasSI = 8.31434L;      // kJ/kmol-K
constexpr real kUniversalGasEnglish = 1.9858L;  // Btu/lbmol-R
// A search that reaches this many passes counts as failed, so a root must be found in fewer.
constexpr int kSearchPasses = 25;

// The bracket of the wet-bulb search and of the temperature search from h.
SecantState WetBulbBracket;

// Opposite infinities mark both ends as not yet found, so the bracket counts as wide until real
// points replace them. The first trial becomes the old point of the secant.
void ResetBracket(SecantState& b, real x, real f)
{
    b = SecantState{};
    b.xP = InfinityValue;
    b.xN = -InfinityValue;
    b.xOld = x;
    b.fOld = f;
}

// The letters and values of one call, as an operation reads them.
struct Letters {
    // A flag tells whether the letter was given, since 0 is a valid value. The positions count
    // from 1, with 0 for a letter not given, so subtract 1 before indexing the arguments.
    bool T = false, P = false, h = false, B = false, D = false, W = false, R = false;
    real vT = 0, vP = 0, vh = 0, vB = 0, vD = 0, vW = 0, vR = 0;
    std::int32_t posT = 0, posP = 0, posB = 0, posW = 0, posR = 0;
};

// One bit per indicator code, so that an operation can state its accepted and ignored letters as a
// single mask.
enum LetterBit : unsigned {
    bitT = 1u << piT,
    bitP = 1u << piP,
    bitH = 1u << piH,
    bitU = 1u << piU,
    bitV = 1u << piV,
    bitB = 1u << piB,
    bitD = 1u << piD,
    bitW = 1u << piW,
    bitR = 1u << piR,
};

real ToKPa(real P)
{
    ConvertPropertyToSI(pkPressure, P);
    return P;
}

// Reads the call's arguments: accepted letters are recorded, ignored ones
// skipped, any other sets the operation's error (refused, 0 for none); a
// count other than 3 sets it too. w below 0 is error 135, R outside 0..1
// error 128, a negative absolute P error 144.
Letters Analyse(const TPropertyCallNode& node, const TPropertyArgs& a, unsigned accepted, unsigned ignored,
                std::int32_t refused)
{
    Letters L;
    if (node.ArgCount != 3 && refused > 0)
        ErrorNumber = refused;
    // The letters and arguments have three places, so a larger count must not be followed past
    // them.
    const std::int32_t count = std::min<std::int32_t>(node.ArgCount, 3);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t code = node.Indicators[static_cast<std::size_t>(k)];
        const real x = a[static_cast<std::size_t>(k)];
        // Shifting by 32 or more would be undefined. A code outside the range gets no bit, and so
        // is neither accepted nor ignored.
        const unsigned bit = code >= 0 && code < 32 ? 1u << code : 0u;
        if (!(accepted & bit)) {
            if (!(ignored & bit) && refused > 0)
                ErrorNumber = refused;
            continue;
        }
        switch (code) {
        case piT: L.T = true, L.vT = x, L.posT = k + 1; break;
        case piP:
            L.P = true, L.vP = x, L.posP = k + 1;
            // A negative absolute pressure is refused as in every other
            // family, not taken for a vapour pressure above the total one.
            if (ErrorNumber <= 0 && ToKPa(x) < 0)
                ErrorNumber = 144;
            break;
        case piH: L.h = true, L.vh = x; break;
        case piB: L.B = true, L.vB = x, L.posB = k + 1; break;
        case piD: L.D = true, L.vD = x; break;
        case piW:
            L.W = true, L.vW = x, L.posW = k + 1;
            // The negated form refuses a NaN as well as a negative value.
            if (!(x >= 0))
                ErrorNumber = 135;
            break;
        case piR:
            L.R = true, L.vR = x, L.posR = k + 1;
            if (x > 1 || !(x >= 0))
                ErrorNumber = 128;
            break;
        default: break;
        }
    }
    return L;
}

// The user's temperature unit of an SI temperature.
real FromKelvin(real TK)
{
    ConvertPropertyFromSI(pkTemperature, TK);
    return TK;
}

real ToKelvin(real T)
{
    ConvertPropertyToSI(pkTemperature, T);
    return T;
}


// Vapour partial pressure of humidity ratio w at total pressure P.
real VapourPressure(real w, real P) { return w * P / (w + kWaterAirMassRatio); }

// On the molar basis the vapour term counts moles of water per mole of dry air.
real VapourFactor() { return UnitSystem.MolarBasis() ? kAirWaterMassRatio : 1; }

// w of a mixture of enthalpy h at T: the inverse of Enthalpy on either basis.
real HumRatFromEnthalpy(real h, real T, real& Ps)
{
    // Solves h = ha + factor * w * hg for w: with h = 50, ha = 25, hg = 2500 and factor 1, w =
    // 0.01. The call also leaves the saturation pressure at T in Ps, which RelHum goes on to use.
    const real hg = SatVaporEnthalpy(Ps, T);
    real ha = DryAirEnthalpy(T);
    if (UnitSystem.MolarBasis())
        ha = ha * kDryAirMolarMass;
    return (h - ha) / (VapourFactor() * hg);
}

// Restores the call's argument count and letters when it goes.
class CallLetters {
public:
    // Takes its copy at construction, so it has to be created before the letters are changed. The
    // destructor then covers early returns too.
    explicit CallLetters(TPropertyCallNode& node) : node_(node), count_(node.ArgCount), letters_(node.Indicators) {}
    ~CallLetters()
    {
        node_.ArgCount = count_;
        node_.Indicators = letters_;
    }

private:
    TPropertyCallNode& node_;
    std::int32_t count_;
    std::array<std::int32_t, 3> letters_;
};

// Error 58 is the user's break. The searches test for it before clearing an error or putting their
// own in its place, so that a break ends the whole calculation.
bool Stopped() { return ErrorNumber == 58; }

} // namespace

TMoistAir::TMoistAir() : TIdealGas(Derived{})
{
    // Air's own functions serve the ideal-gas slots this object keeps.
    GasId = 201;
    correlation_ = FindIdealGasCorrelation(201);
    M = kDryAirMolarMass;
    // On the mass basis the constant is divided by the molar mass: 8.31434 / 28.9669 is about
    // 0.287 kJ/kg-K.
    R = UnitSystem.EnglishUnits() ? kUniversalGasEnglish : kUniversalGasSI;
    if (!UnitSystem.MolarBasis())
        R = R / M;
}

real TMoistAir::isIdealGas() { return 1; }

real TMoistAir::MolarMass()
{
    // The number is set along with a usable value, so a caller gets both.
    ErrorNumber = 337;
    return 28.967L;
}

real TMoistAir::NotImplemented(const char* name)
{
    SetError(134, name);
    return -999;
}

real TMoistAir::Pressure(TPropertyArgs&) { return NotImplemented("Pressure"); }
real TMoistAir::Prandtl(TPropertyArgs&) { return NotImplemented("Prandtl"); }
real TMoistAir::IsentropicIndex(TPropertyArgs&) { return NotImplemented("IsentropicIndex"); }
real TMoistAir::VolExpCoef(TPropertyArgs&) { return NotImplemented("VolExpCoef"); }

// Reduces the call to T, P and a humidity (w or R) in PsychroArgs. Letters are analysed without an
// error number for refusals, so an unsuitable set ends in error 133 with the operation's name.
void TMoistAir::SetPsychroArgs(const char* name, const TPropertyArgs& a)
{
    TPsychroArgs& p = PsychroArgs;
    // Clears what an earlier call left, so that its flags cannot complete this one.
    p = TPsychroArgs{};
    const Letters L = Analyse(*this, a, bitT | bitP | bitB | bitD | bitW | bitR, 0, 0);
    if (ErrorNumber > 0)
        return;
    p.HaveT = L.T, p.T = L.vT, p.PosT = L.posT;
    p.HaveP = L.P, p.P = L.vP, p.PosP = L.posP;
    p.HaveW = L.W, p.w = L.vW, p.PosW = L.posW;
    p.HaveR = L.R, p.phi = L.vR, p.PosR = L.posR;
    p.HaveB = L.B, p.PosB = L.posB;
    p.HaveD = L.D;
    // While the compiler checks the call, only the letters count: nothing is
    // solved with its trial values.
    const bool compute = !ValidateOnly;
    // The humidity ratio of air is that of saturated air at its dew point. This comes first
    // because the next step may need w: dew point, R and P give w, and then T.
    if (p.HaveD && p.HaveP) {
        if (compute)
            p.w = SatHumRat(L.vD, p.P);
        p.HaveW = true;
    }
    if (p.HaveR && p.HaveW && p.HaveP) {
        if (compute) {
            p.T = DryBulbFromHumRatRelHum(p.P, p.phi, p.w);
            if (ErrorNumber > 0)
                return;
        }
        p.HaveT = true;
    }
    // Needs the dry bulb as well, so wet bulb with R and no T is not resolved here and ends in
    // error 133.
    if (p.HaveT && p.HaveP && p.HaveB) {
        if (compute)
            p.w = HumRatFromWetBulb(p.T, L.vB, p.P);
        p.HaveW = true;
    }
    if (!p.HaveT || !p.HaveP || (!p.HaveR && !p.HaveW))
        SetError(133, name);
}

void TMoistAir::HumidityRatioFromCall(TPropertyArgs& a)
{
    // Works on a copy and writes it back, so whatever HumRat leaves in the shared member cannot
    // disturb the call's T and P. A failure shows only in ErrorNumber, which the callers test
    // next.
    TPsychroArgs kept = PsychroArgs;
    if (kept.HaveR && !kept.HaveW) {
        kept.w = HumRat(a);
        kept.HaveW = true;
    }
    PsychroArgs = kept;
}

real TMoistAir::Enthalpy(TPropertyArgs& a)
{
    Letters L = Analyse(*this, a, bitT | bitP | bitB | bitD | bitW | bitR, 0, 127);
    if (ErrorNumber > 0)
        return 1;
    if (ValidateOnly) {
        // Follows the derivations below with flags only, in the same order: w from the dew point
        // or wet bulb, then T from R and w.
        const bool w = L.W || (L.D && L.P) || (L.T && L.P && L.B);
        const bool t = L.T || (L.R && w && L.P);
        if (!(t && L.P && (w || L.R)))
            ErrorNumber = 127;
        return 1;
    }
    if (L.D && L.P) {
        L.vW = SatHumRat(L.vD, L.vP);
        L.W = true;
    }
    if (L.T && L.P && L.B) {
        L.vW = HumRatFromWetBulb(L.vT, L.vB, L.vP);
        L.W = true;
    }
    // Given R and w, the temperature follows from them. The steps above must have run first, as w
    // may have come from the dew point.
    if (L.R && L.W && L.P) {
        L.vT = DryBulbFromHumRatRelHum(L.vP, L.vR, L.vW);
        if (ErrorNumber > 0)
            return 1;
        L.T = true;
    }
    if (!(L.T && L.P && (L.W || L.R))) {
        ErrorNumber = 127;
        return 1;
    }
    real Ps = 0;
    const real hg = SatVaporEnthalpy(Ps, L.vT);
    real w = L.vW;
    if (!L.W) {
        const real Pv = L.vR * Ps;
        // Vapour at or above the total pressure would make the divisor below zero or negative.
        if (Pv >= L.vP) {
            ErrorNumber = 132;
            return 1;
        }
        // The ratio of partial pressures times the ratio of molar masses: Pv = 2 at P = 100 gives
        // the mass ratio times 2 / 98.
        w = kWaterAirMassRatio * Pv / (L.vP - Pv);
    }
    real ha = DryAirEnthalpy(L.vT);
    // DryAirEnthalpy is per mass, so the molar basis needs the molar mass; VapourFactor does the
    // same for the vapour term.
    if (UnitSystem.MolarBasis())
        ha = ha * M;
    return ha + VapourFactor() * w * hg;
}

real TMoistAir::IntEnergy(TPropertyArgs& a)
{
    const Letters L = Analyse(*this, a, bitT | bitP | bitH | bitW | bitR, bitU | bitV, 131);
    // T and h are alternatives: either one, with P and a humidity, fixes the state.
    if (ErrorNumber <= 0 && !(L.P && (L.R || L.W) && (L.T || L.h)))
        ErrorNumber = 131;
    if (ErrorNumber > 0 || ValidateOnly)
        return 1;
    // The one of T and h that is missing is computed from the call's own arguments, whose order
    // and letters are passed on unchanged.
    real T = L.vT, h = L.vh;
    if (L.T)
        h = Enthalpy(a);
    else
        T = Temperature(a);
    if (ErrorNumber > 0)
        return 1;
    real w = L.vW;
    if (!L.W) {
        w = HumRat(a);
        if (ErrorNumber > 0)
            return 1;
    }
    const real Pv = VapourPressure(w, L.vP);
    const real Pa = L.vP - Pv;
    if (!(L.vP > Pv)) {
        ErrorNumber = 132;
        return 1;
    }
    real Tabs = ToKelvin(T);
    // Turns kelvins into degrees Rankine, which the English gas constant is stated for.
    if (UnitSystem.EnglishUnits())
        Tabs = Tabs * 1.8L;
    // The gas constant of the unit system in force: an equation compiled
    // before a $UNITS line changed it is used again as it stands.
    real Rair = UnitSystem.EnglishUnits() ? kUniversalGasEnglish : kUniversalGasSI;
    if (!UnitSystem.MolarBasis())
        Rair = Rair / M;
    // Subtracts P v. The volume per unit of dry air is R T / Pa, so P v is (P / Pa) R T.
    return h - (L.vP / Pa) * Rair * Tabs;
}

real TMoistAir::Entropy(TPropertyArgs& a)
{
    SetPsychroArgs("Entropy", a);
    if (ErrorNumber > 0 || ValidateOnly)
        return 0;
    // The vapour pressure needs w, but the call may have given R instead.
    HumidityRatioFromCall(a);
    const TPsychroArgs p = PsychroArgs;
    if (ErrorNumber > 0)
        return 0;
    const real Pv = VapourPressure(p.w, p.P);
    if (p.P <= Pv) {
        ErrorNumber = 132;
        return 0;
    }
    // In dry air Pv is 0, where the entropy of the vapour has no finite value; its term is
    // multiplied by w = 0, so it is left out.
    const real sv = Pv > 0 ? VaporEntropy(p.T, Pv) : 0;
    if (ErrorNumber > 0)
        return 0;
    // A separate object supplies the dry part, because Entropy of this one is the mixture's. The
    // air is taken at its partial pressure P - Pv, and its letters are set by hand since no call
    // has filled them.
    TIdealGas air;
    PropertyConversionOn = true;
    air.ArgCount = 2;
    air.Indicators = {piT, piP, 0};
    air.ValidateOnly = 0;
    TPropertyArgs airArgs{p.T, p.P - Pv, 0};
    const real sa = air.Entropy(airArgs);
    if (ErrorNumber > 0)
        return 0;
    return sa + VapourFactor() * p.w * sv;
}

real TMoistAir::Volume(TPropertyArgs& a)
{
    SetPsychroArgs("Volume or density", a);
    if (ErrorNumber > 0 || ValidateOnly)
        return 0;
    // A reference, so a humidity ratio worked out below stays in PsychroArgs.
    TPsychroArgs& p = PsychroArgs;
    real Pv = 0;
    if (p.HaveW) {
        Pv = VapourPressure(p.w, p.P);
    } else {
        real Ps = 0;
        SatVaporEnthalpy(Ps, p.T);
        Pv = p.phi * Ps;
        // Filled only when the division is valid; otherwise the test that follows ends the call
        // with error 132.
        if (Pv < p.P)
            p.w = kWaterAirMassRatio * Pv / (p.P - Pv);
    }
    if (Pv >= p.P) {
        ErrorNumber = 132;
        return 0;
    }
    PropertyConversionOn = true;
    const real TK = ToKelvin(p.T);
    const real Pa = ToKPa(p.P - Pv);
    // The dry air alone fills the volume at its partial pressure: at 300 K and 98 kPa, 8.31434 *
    // 300 / 98 is about 25.45 m3/kmol, or 0.879 m3/kg. The work is in SI and only the result is
    // converted.
    real v = kUniversalGasSI * TK / Pa;
    if (!UnitSystem.MolarBasis())
        v = v / M;
    ConvertPropertyFromSI(pkVolume, v);
    return v;
}

// Lets another operation evaluate the enthalpy with letters of its own; the outer call's letters
// are back in place on return. ValidateOnly is not touched, so callers must have left early when
// it is set.
real TMoistAir::EnthalpyWith(std::int32_t i1, real v1, std::int32_t i2, real v2, std::int32_t i3, real v3)
{
    CallLetters keep(*this);
    ArgCount = 3;
    Indicators = {i1, i2, i3};
    TPropertyArgs args{v1, v2, v3};
    return Enthalpy(args);
}

real TMoistAir::SpecHeat(TPropertyArgs& a)
{
    SetPsychroArgs("SpecHeat", a);
    if (ErrorNumber > 0 || ValidateOnly)
        return 0;
    HumidityRatioFromCall(a);
    const TPsychroArgs p = PsychroArgs;
    if (ErrorNumber > 0)
        return 0;
    // At constant w and P, whichever letters gave the state.
    const real hUp = EnthalpyWith(piT, p.T + 1, piP, p.P, piW, p.w);
    if (ErrorNumber > 0)
        return 0;
    const real hDown = EnthalpyWith(piT, p.T - 1, piP, p.P, piW, p.w);
    if (ErrorNumber > 0)
        return 0;
    return (hUp - hDown) / 2;
}

real TMoistAir::MixtureTransport(TPropertyArgs& a, bool viscosity)
{
    SetPsychroArgs(viscosity ? "Viscosity" : "Conductivity", a);
    if (ErrorNumber > 0 || ValidateOnly)
        return 0;
    HumidityRatioFromCall(a);
    const TPsychroArgs p = PsychroArgs;
    if (ErrorNumber > 0)
        return 0;
    // Equals w / (1 + w), the water's share of the whole: w = 0.01 gives about 0.0099. The limit
    // also keeps 1 / w from dividing by zero.
    const real c = p.w <= 1e-6L ? 0 : 1 / (1 / p.w + 1);
    const real Pv = VapourPressure(p.w, p.P);
    if (p.P <= Pv) {
        ErrorNumber = 132;
        return 0;
    }
    // Works for either gas: both are asked at the mixture's temperature, with T as the only
    // letter.
    auto gasValue = [&](TIdealGas& gas) {
        gas.ArgCount = 1;
        gas.Indicators = {piT, 0, 0};
        gas.ValidateOnly = 0;
        PropertyConversionOn = true;
        TPropertyArgs args{p.T, 0, 0};
        return viscosity ? gas.Viscosity(args) : gas.Conductivity(args);
    };
    real vapour = 0;
    // With almost no vapour its value stays 0 and the second gas is not evaluated.
    if (Pv > 1e-6L) {
        TBuiltinIdealGas h2o(211);
        vapour = gasValue(h2o);
        if (ErrorNumber > 0)
            return 0;
    }
    TIdealGas air;
    const real dry = gasValue(air);
    if (ErrorNumber > 0)
        return 0;
    const real a1 = viscosity ? 0.839L : 0.8153L;
    const real a2 = viscosity ? 0.7438L : 0.7257L;
    // Each gas counts by its share, with the other gas weighted in the divisor. At c = 0 the
    // result is the dry value, and at c = 1 the vapour's.
    return (1 - c) * dry / ((1 - c) + a1 * c) + c * vapour / (c + a2 * (1 - c));
}

real TMoistAir::Viscosity(TPropertyArgs& a) { return MixtureTransport(a, true); }
real TMoistAir::Conductivity(TPropertyArgs& a) { return MixtureTransport(a, false); }

// ---- the humidity and temperature functions ---------------------------------

real TMoistAir::HumRat(TPropertyArgs& a)
{
    Letters L = Analyse(*this, a, bitT | bitP | bitH | bitB | bitD | bitR, bitU | bitV, 123);
    if (ErrorNumber > 0 || ValidateOnly)
        return 0;
    if (L.D && L.P)
        return SatHumRat(L.vD, L.vP);
    // T is missing here and is searched for first; the call then continues below as if T had been
    // given. With h the next case applies, with the wet bulb the one for T, P and R.
    if ((L.B && L.P && L.R) || (L.h && L.P && L.R)) {
        L.vT = Temperature(a);
        if (ErrorNumber > 0)
            return 0;
        L.T = true;
    }
    if (L.h && L.T && L.P) {
        real Ps = 0;
        return HumRatFromEnthalpy(L.vh, L.vT, Ps);
    }
    if (L.T && L.P && L.R) {
        real Ps = 0;
        SatVaporEnthalpy(Ps, L.vT);
        const real Pv = L.vR * Ps;
        // Error 132 is set when the vapour pressure reaches the total pressure, where no finite
        // ratio exists.
        if (L.vP > Pv)
            return kWaterAirMassRatio * Pv / (L.vP - Pv);
        ErrorNumber = 132;
        return 0;
    }
    if (L.T && L.P && L.B)
        return HumRatFromWetBulb(L.vT, L.vB, L.vP);
    ErrorNumber = 123;
    return 0;
}

real TMoistAir::RelHum(TPropertyArgs& a)
{
    Letters L = Analyse(*this, a, bitT | bitP | bitH | bitB | bitD | bitW, bitU | bitV, 124);
    if (ErrorNumber > 0 || ValidateOnly)
        return 0;
    if (L.D && L.P) {
        L.vW = SatHumRat(L.vD, L.vP);
        L.W = true;
    }
    // Ps comes back from the helper, so the saturation pressure is not computed twice.
    if (L.h && L.T && L.P) {
        real Ps = 0;
        const real w = HumRatFromEnthalpy(L.vh, L.vT, Ps);
        const real Pv = VapourPressure(w, L.vP);
        if (!(L.vP > Pv)) {
            ErrorNumber = 132;
            return 0;
        }
        return Pv / Ps;
    }
    // Without T, the enthalpy or wet bulb together with w fixes it. The case for T, P and w below
    // then gives the result.
    if ((L.h && L.P && L.W) || (L.B && L.P && L.W)) {
        L.vT = Temperature(a);
        if (ErrorNumber > 0)
            return 0;
        L.T = true;
    }
    if (L.T && L.P && L.B) {
        L.vW = HumRatFromWetBulb(L.vT, L.vB, L.vP);
        L.W = true;
    }
    if (L.T && L.P && L.W) {
        real Ps = 0;
        SatVaporEnthalpy(Ps, L.vT);
        if (ErrorNumber > 0)
            return -999;
        const real Pv = VapourPressure(L.vW, L.vP);
        if (!(L.vP > Pv)) {
            ErrorNumber = 132;
            return 0;
        }
        // The quotient is not capped: a vapour pressure of 3 over a saturation pressure of 2 gives
        // 1.5.
        return Pv / Ps;
    }
    ErrorNumber = 124;
    return 0;
}

real TMoistAir::DewPoint(TPropertyArgs& a)
{
    Letters L = Analyse(*this, a, bitT | bitP | bitB | bitW | bitR, bitU | bitV, 125);
    if (ErrorNumber > 0 || ValidateOnly)
        return 0;
    // Turns the wet bulb into w, so that one expression for the vapour pressure serves the cases
    // below.
    if (L.T && L.P && L.B) {
        L.vW = HumRatFromWetBulb(L.vT, L.vB, L.vP);
        L.W = true;
    }
    if (!L.T && L.R && L.W && L.P) {
        L.vT = DryBulbFromHumRatRelHum(L.vP, L.vR, L.vW);
        if (ErrorNumber > 0)
            return 0;
        L.T = true;
    }
    if (!(L.T && L.P && (L.W || L.R))) {
        ErrorNumber = 125;
        return 0;
    }
    const real TK = ToKelvin(L.vT);
    real Ps = PsychroSatPressure(TK);
    ConvertPropertyFromSI(pkPressure, Ps);
    // A known w is preferred; R is used only when there is none.
    const real Pv = L.W ? VapourPressure(L.vW, L.vP) : L.vR * Ps;
    if (!(Pv < L.vP)) {
        ErrorNumber = 132;
        return 0;
    }
    // Dry air has no dew point (the search would stop where the saturation
    // pressure falls below its tolerance, near 156 K).
    if (!(Pv > 0)) {
        ErrorNumber = kNoWaterVapour;
        return 0;
    }
    // The search starts 5 K below the air temperature. Its result is held to that temperature, so
    // air with more vapour than saturation reports T itself.
    real Tdp = PsychroSatTemperature(ToKPa(Pv), TK - 5);
    if (Tdp > TK)
        Tdp = TK;
    return FromKelvin(Tdp);
}

void TMoistAir::WetBulbSaturation(real T, real& hs, real& ws)
{
    // Requires a saturation pressure below wetP_, which WetBulbResidual secures before calling;
    // otherwise ws would be infinite or negative.
    real Ps = 0;
    SatVaporEnthalpy(Ps, T);
    ws = kWaterAirMassRatio * Ps / (wetP_ - Ps);
    hs = EnthalpyWith(piT, T, piP, wetP_, piR, 1);
    if (ErrorNumber > 0)
        ws = 0;
}

real TMoistAir::WetBulbResidual(real& T)
{
    // A trial temperature whose saturation pressure reaches the total
    // pressure is lowered in steps of 10 K, at most 30 times.
    constexpr int kMaxLowerings = 30;
    real TK = ToKelvin(T);
    const real PkPa = ToKPa(wetP_);
    real Ps = PsychroSatPressure(TK);
    int lowered = 0;
    // T is a reference, so a lowered trial goes back to the caller, whose search then pairs the
    // residual with the temperature it belongs to.
    while (Ps >= PkPa && ErrorNumber <= 0) {
        if (lowered == kMaxLowerings) {
            ErrorNumber = 145;
            return 0;
        }
        TK -= 10;
        Ps = PsychroSatPressure(TK);
        ++lowered;
    }
    if (lowered > 0)
        T = FromKelvin(TK);
    real hs = 0, ws = 0;
    WetBulbSaturation(T, hs, ws);
    if (ErrorNumber > 0)
        return 0;
    // The energy balance of adiabatic saturation, zero at the wet bulb. With h = 50, hs = 50.5,
    // liquid enthalpy 60, w = 0.010 and ws = 0.015 it is 50 - (50.5 - 0.3) = -0.2, so a negative
    // value means the trial is too warm.
    return wetH_ - (hs + LiquidWaterEnthalpy(T) * VapourFactor() * (wetW_ - ws));
}

real TMoistAir::WetBulb(TPropertyArgs& a)
{
    PropertyConversionOn = true;
    CallLetters keep(*this);
    Letters L = Analyse(*this, a, bitT | bitP | bitH | bitD | bitW | bitR, 0, 126);
    if (ErrorNumber > 0 || ValidateOnly)
        return 0;
    // A copy, because one argument may be replaced below while the caller's block must stay as
    // given.
    TPropertyArgs args = a;
    if (L.D && L.P) {
        L.vW = SatHumRat(L.vD, L.vP);
        L.W = true;
    }
    if (L.T && L.P && L.h) {
        // Must run before the letters change, since HumRat reads T from its place. Afterwards that
        // place holds w, so the arguments read as h, P and w, and the search starts without T.
        L.vW = HumRat(a);
        if (ErrorNumber > 0)
            return 0;
        args[static_cast<std::size_t>(L.posT - 1)] = L.vW;
        Indicators[static_cast<std::size_t>(L.posT - 1)] = piW;
        L.W = true;
        L.T = false;
    }
    if (L.R && L.W && L.P) {
        L.vT = DryBulbFromHumRatRelHum(L.vP, L.vR, L.vW);
        if (ErrorNumber > 0)
            return 0;
        L.T = true;
    }
    if (!((L.T || L.h) && L.P && (L.W || L.R))) {
        ErrorNumber = 126;
        return 0;
    }
    real Ta = 0;
    real h = L.vh;
    if (L.T) {
        h = Enthalpy(args);
        // The wet bulb cannot lie above the dry bulb, so the search starts just below it. Without
        // T a fixed 298 K is used.
        Ta = L.vT - 1;
    } else {
        Ta = FromKelvin(298);
    }
    real w = L.vW;
    if (!L.W)
        w = HumRat(args);
    if (ErrorNumber > 0)
        return 0;
    // These three members are the input of WetBulbResidual and must be set before its first call.
    // DryBulbFromWetBulb gets here once per trial, setting them anew each time.
    wetH_ = h;
    wetW_ = w;
    wetP_ = L.vP;
    const real fa = WetBulbResidual(Ta);
    ResetBracket(WetBulbBracket, Ta, fa);
    real Tb = Ta - 1;
    int n = 0;
    real fb = 0;
    do {
        ++n;
        fb = WetBulbResidual(Tb);
        if (ErrorNumber > 0)
            break;
        TakeSecantStep(n, Tb, fb, WetBulbBracket);
    } while (!(std::fabs(fb) < 1e-7L || n > kSearchPasses || ErrorNumber > 0));
    // A break is passed on. Other errors are cleared and the slower bracketed search is tried,
    // which needs T as its upper end; if that fails too, the result is error 145.
    if (n >= kSearchPasses || ErrorNumber > 0) {
        if (Stopped())
            return 1;
        ErrorNumber = 0;
        real T = 0;
        if (L.T && WetBulbBracketed(L.vT, T))
            return T;
        if (!Stopped())
            ErrorNumber = 145;
        return 1;
    }
    // Rounding in the search may end slightly above the dry bulb.
    if (L.T && Tb > L.vT)
        Tb = L.vT;
    return Tb;
}

// Looks downward from T for a change of sign and closes in on it. False means no root was
// confirmed, possibly with ErrorNumber set.
bool TMoistAir::WetBulbBracketed(real T, real& Twb)
{
    auto f = [&](real trial) {
        real moved = trial;
        const real r = WetBulbResidual(moved);
        // A residual of a lowered temperature would be booked against the wrong trial, so a moved
        // trial counts as not a number and fails the finite tests.
        return ErrorNumber > 0 || moved != trial ? std::numeric_limits<real>::quiet_NaN() : r;
    };
    // The residual at T itself: saturated air (R = 1) is its own wet bulb.
    // Above the boiling point of the pressure the wet bulb lies below it,
    // where the saturated air's humidity ratio grows without bound and the
    // residual falls: the bracket starts just below it.
    real top = T;
    const real PkPa = ToKPa(wetP_);
    if (PsychroSatPressure(ToKelvin(T)) >= PkPa) {
        const real boiling = PsychroSatTemperature(PkPa, ToKelvin(T));
        if (ErrorNumber > 0)
            return false;
        top = MinExtended(T, FromKelvin(boiling - 1e-4L));
    }
    // The residual has to be zero or negative at the warm end, or there is no crossing below it to
    // look for.
    const real fTop = f(top);
    if (!std::isfinite(fTop) || !(fTop <= 1e-7L))
        return false;
    if (top == T && std::fabs(fTop) < 1e-7L) {
        Twb = T;
        return true;
    }
    // Below, the residual rises (the saturated air holds less water than the
    // air's own at some temperature): steps doubling from 1 degree, down to
    // where it is positive, no lower than 100 K.
    const real lowest = FromKelvin(100);
    // From 30 degrees the trials are 29, 27, 23 and 15. The last point with a negative residual is
    // kept as b, so the crossing lies between a and b.
    real b = top, fb = fTop, a = top, fa = fTop, step = 1;
    while (fa < 0 && a > lowest) {
        PollUserBreak();
        if (Stopped())
            return false;
        b = a;
        fb = fa;
        a = MaxExtended(a - step, lowest);
        step *= 2;
        fa = f(a);
        if (!std::isfinite(fa))
            return false;
    }
    real root = 0;
    if (!(fa > 0) || !BracketedRoot(f, a, fa, b, fb, 1e-7L, 1e-15L, root))
        return false;
    // Evaluated again because a change of sign may also be a jump, where the bracket closes on a
    // point whose residual is not small.
    const real r = f(root);
    // At 273.15 K the saturated air goes from over ice to over liquid water
    // and the residual jumps across zero: air saturated at 0 C (its vapour
    // pressure between the two branches' there) has its wet bulb at that
    // jump, 0 C.
    constexpr real kIceLine = 273.15L;
    if (ErrorNumber <= 0 && !(std::fabs(r) <= 1e-6L) && std::fabs(ToKelvin(root) - kIceLine) <= 1e-6L) {
        Twb = MinExtended(FromKelvin(kIceLine), T);
        return true;
    }
    if (ErrorNumber > 0 || !(std::fabs(r) <= 1e-6L))
        return false;
    Twb = MinExtended(root, T);
    return true;
}

real TMoistAir::MixtureEnthalpyAt(real T, real P, std::int32_t humidityIndicator, real humidity)
{
    return EnthalpyWith(piT, T, piP, P, humidityIndicator, humidity);
}

// Puts a trial dry bulb in the place of the wet bulb and searches for the one whose computed wet
// bulb equals Twb. PsychroArgs.PosB must hold the wet bulb's place beforehand; Temperature sets
// it. Each trial runs a complete wet-bulb search.
real TMoistAir::DryBulbFromWetBulb(TPropertyArgs& a, real Tstart, real Twb)
{
    if (ValidateOnly)
        return Tstart;
    CallLetters keep(*this);
    const std::size_t at = static_cast<std::size_t>(PsychroArgs.PosB - 1);
    TPropertyArgs args = a;
    // WetBulb puts back the letters it changes, so this one stays in force for all trials.
    Indicators[at] = piT;
    auto f = [&](real T) {
        args[at] = T;
        TPropertyArgs trial = args;
        return WetBulb(trial) - Twb;
    };
    real Ta = Tstart;
    const real fa = f(Ta);
    // Has its own bracket, because each trial resets the shared one inside WetBulb.
    SecantState bracket;
    ResetBracket(bracket, Ta, fa);
    real Tb = Tstart - 1;
    real fb = 0;
    int n = 0;
    do {
        ++n;
        fb = f(Tb);
        // A trial that failed is replaced by the point halfway back to the previous one, and its
        // error is cleared. A user's break is left standing.
        if (ErrorNumber > 0 && !Stopped()) {
            ErrorNumber = 0;
            Tb = (Ta + Tb) / 2;
            fb = f(Tb);
        }
        TakeSecantStep(n, Tb, fb, bracket);
        Ta = bracket.xOld;
        // The dry bulb cannot lie below the wet bulb, so a step that overshoots is put back just
        // above it.
        if (Tb < Twb)
            Tb = Twb + 1e-6L;
    } while (!(std::fabs(fb) < 1e-4L || n > kSearchPasses || ErrorNumber > 0));
    if (n >= kSearchPasses || ErrorNumber > 0) {
        if (Stopped())
            return 1;
        // A bracket at least one degree wide is too coarse to give an answer.
        if (std::fabs(bracket.xP - bracket.xN) >= 1) {
            ErrorNumber = 383;
            return InfinityValue;
        }
        // Draws a straight line between the two ends: residuals 0.2 at 30 and -0.3 at 29.5 give 30
        // - 0.2 * 0.5 / 0.5 = 29.8.
        return bracket.xP - bracket.fP * (bracket.xP - bracket.xN) / (bracket.fP - bracket.fN);
    }
    return Tb;
}

real TMoistAir::Temperature(TPropertyArgs& a)
{
    PropertyConversionOn = true;
    const Letters L = Analyse(*this, a, bitP | bitH | bitB | bitW | bitR, 0, 129);
    if (ErrorNumber > 0 || ValidateOnly)
        return 0;
    // R and w together need no search in this class; the other two combinations do.
    if (L.R && L.W && L.P)
        return DryBulbFromHumRatRelHum(L.vP, L.vR, L.vW);
    if (L.B && (L.W || L.R) && L.P) {
        // DryBulbFromWetBulb reads the place from here, as no other step of this call sets it.
        PsychroArgs.PosB = L.posB;
        return DryBulbFromWetBulb(a, L.vB + 5, L.vB);
    }
    if (!(L.h && L.P && (L.W || L.R))) {
        ErrorNumber = 129;
        return 0;
    }
    // The humidity given is held during the search, w being preferred.
    const std::int32_t letter = L.W ? piW : piR;
    const real humidity = L.W ? L.vW : L.vR;
    real Ta = FromKelvin(298);
    real fa = MixtureEnthalpyAt(Ta, L.vP, letter, humidity) - L.vh;
    // Enthalpy rises with temperature, so a negative difference means the start is too cold. Up to
    // ten steps of 5 degrees move it to the warm side, 50 degrees at most.
    for (int k = 0; k < 10 && fa < 0 && ErrorNumber <= 0; ++k) {
        Ta += 5;
        fa = MixtureEnthalpyAt(Ta, L.vP, letter, humidity) - L.vh;
    }
    ResetBracket(WetBulbBracket, Ta, fa);
    real Tb = Ta - 1;
    real fb = 0;
    int n = 0;
    do {
        ++n;
        fb = MixtureEnthalpyAt(Tb, L.vP, letter, humidity) - L.vh;
        if (ErrorNumber > 0)
            break;
        TakeSecantStep(n, Tb, fb, WetBulbBracket);
    } while (!(std::fabs(fb) < 1e-7L || n > kSearchPasses || ErrorNumber > 0));
    // Unlike WetBulb there is no second method: a failed search gives error 383, unless the user
    // broke off.
    if (n >= kSearchPasses || ErrorNumber > 0) {
        if (!Stopped())
            ErrorNumber = 383;
        return 0;
    }
    return Tb;
}

namespace {

// Gives a null pointer when memory runs out, instead of throwing. The argument is not used, as the
// class serves a single substance.
TSubstance* MakeMoistAir(std::int32_t) { return new (std::nothrow) TMoistAir(); }

} // namespace

void InstallMoistAirFamily() { RegisterSubstanceClass("TMoistAir", MakeMoistAir); }

} // namespace kav
