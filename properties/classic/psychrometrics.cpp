#include "properties/classic/psychrometrics.h"

#include "properties/classic/water_correlations.h"
#include "properties/substance.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <array>
#include <cmath>

namespace kav {

namespace {

// Wagner and Pruss (IAPWS 1992), the saturation-pressure equation.
constexpr std::array<real, 6> PsychroVaporPressureCoefs = {-7.85951783L, 1.84408259L, -11.7866497L,
                                                           22.6807411L,  -15.9618719L, 1.80122502L};
constexpr real kCritT = 647.096L;
constexpr real kCritP = 22064;

real ToKelvin(real T)
{
    ConvertPropertyToSI(pkTemperature, T);
    return T;
}

real ToKPa(real P)
{
    ConvertPropertyToSI(pkPressure, P);
    return P;
}

} // namespace

real PsychroSatPressure(real T)
{
    if (T >= 273.15L) {
        const real theta = MinExtended(T / kCritT, 0.9999L);
        const real tau = 1 - theta;
        const auto& a = PsychroVaporPressureCoefs;
        const real sum = a[0] * tau + a[1] * std::pow(tau, 1.5L) + a[2] * tau * tau * tau +
                         a[3] * std::pow(tau, 3.5L) + a[4] * tau * tau * tau * tau + a[5] * std::pow(tau, 7.5L);
        return kCritP * std::exp(sum / theta);
    }
    if (T <= 0) {
        CalcLn(T);  // error 6: no saturation pressure at or below 0 K
        return 0;
    }
    return std::exp(-5674.5359L / T - 0.51523057L - 0.009677843L * T + 6.2215701e-7L * T * T +
                    2.0747825e-9L * T * T * T - 9.484024e-13L * T * T * T * T + 4.1635019L * CalcLn(T));
}

real PsychroSatTemperature(real P, real Tstart)
{
    real Ta = Tstart;
    real fa = PsychroSatPressure(Ta) - P;
    real Tb = Tstart - 2;
    real Tn = Tb;
    int passes = 0;
    while (ErrorNumber <= 0 && passes < 26) {
        ++passes;
        PollUserBreak();
        const real fb = PsychroSatPressure(Tb) - P;
        // Equal residuals give no secant: the point stays and the step counts.
        Tn = fb == fa ? Tb : Tb - fb * (Tb - Ta) / (fb - fa);
        // 1e-7 kPa, relative below 1 kPa: the saturation pressure of a dew
        // point near 220 K is some 3e-5 kPa, and 1e-7 kPa of it left the
        // humidity ratio of that dew point 5e-5 off.
        if (std::fabs(fb) < 1e-7L * MinExtended(1, P))
            break;
        Ta = Tb;
        fa = fb;
        Tb = Tn;
    }
    if (passes >= 26 && ErrorNumber <= 0) {
        // Between the two branches' values at 273.15 K there is no root; the
        // iteration then closes in on 273.15 K from both sides.
        if (std::fabs(Ta - Tb) < 1e-4L && std::fabs(Ta - 273.15L) < 1)
            return (Ta + Tb) / 2;
        // Or it steps across that jump back and forth (saturated air at
        // 0 C has its vapour pressure between the two): the saturation
        // pressure rises with T on both branches, so the temperature is
        // bracketed and halved, closing on the root or on 273.15 K itself.
        real T = 0;
        if (SaturationTemperatureBracketed(P, Tstart, T))
            return T;
        if (ErrorNumber <= 0)
            ErrorNumber = 210;
    }
    return Tn;
}

bool SaturationTemperatureBracketed(real P, real Tstart, real& T)
{
    auto above = [P](real trial) { return PsychroSatPressure(trial) >= P; };
    constexpr real kLowest = 100, kHighest = 647.096L;
    real low = MinExtended(MaxExtended(Tstart, kLowest), kHighest), high = low;
    for (real step = 1; !above(high) && high < kHighest; step *= 2)
        high = MinExtended(high + step, kHighest);
    for (real step = 1; above(low) && low > kLowest; step *= 2)
        low = MaxExtended(low - step, kLowest);
    if (ErrorNumber > 0 || above(low) || !above(high))
        return false;
    for (int n = 0; n < 200 && high - low > 1e-13L * high; ++n) {
        const real mid = (low + high) / 2;
        (above(mid) ? high : low) = mid;
    }
    T = (low + high) / 2;
    return ErrorNumber <= 0;
}

real DryAirEnthalpyKernel(real T)
{
    if (!(T > 0)) {
        ErrorNumber = 210;
        return 999;
    }
    const real root = std::sqrt(T);
    return -18101000 / (2 * T * T) + 853030 / T - 236360 / root - 6447.8L * std::log(T) + 300.72L * root -
           0.13861L * T + 3.4807e-5L * T * T;
}

real DryAirEnthalpy(real T)
{
    if (!UnitSystem.EnglishUnits()) {
        const real TK = UnitSystem.AbsoluteTemperature() ? T : T + 273.15L;
        return DryAirEnthalpyKernel(TK) - DryAirEnthalpyKernel(273.15L);
    }
    const real TK = UnitSystem.AbsoluteTemperature() ? T / 1.8L : (T + 459.67L) / 1.8L;
    return (DryAirEnthalpyKernel(TK) - DryAirEnthalpyKernel(255.37222222222222222L)) * 0.42992L;
}

real LiquidWaterEnthalpyPerMass(real T)
{
    const real TK = ToKelvin(T);
    real h = TK > 273.15L ? 4.186897L * (TK - 273.15L) : 2.069L * (TK - 273.15L) - 333.38L;
    ConvertPropertyFromSI(pkEnthalpy, h);
    return h;
}

real LiquidWaterEnthalpy(real T)
{
    const real h = LiquidWaterEnthalpyPerMass(T);
    return UnitSystem.MolarBasis() ? h * kPsychroWaterMolarMass : h;
}

real SatVaporEnthalpyPerMass(real& Ps, real T)
{
    if (ErrorNumber > 0)
        return 1;
    const real TK = ToKelvin(T);
    real P = PsychroSatPressure(TK);
    const real p = 1000 * P;
    const real h0 =
        1997.98L + TK * (1.8035706L + TK * (3.6400463e-4L + TK * (-1.4677622e-6L + TK * (2.8726608e-9L - 1.7508262e-12L * TK))));
    real h = h0 - 0.46152L * TK * TK * (VaporVirialBSlope(TK) * p + 0.5L * VaporVirialCSlope(TK) * p * p);
    ConvertPropertyFromSI(pkPressure, P);
    ConvertPropertyFromSI(pkEnthalpy, h);
    Ps = P;
    return h;
}

real SatVaporEnthalpy(real& Ps, real T)
{
    if (ErrorNumber > 0)
        return 1;
    const real h = SatVaporEnthalpyPerMass(Ps, T);
    return UnitSystem.MolarBasis() ? h * kPsychroWaterMolarMass : h;
}

real VaporEntropy(real T, real P)
{
    const real TK = ToKelvin(T);
    const real p = 1000 * ToKPa(P);
    const real B = VaporVirialB(TK), dB = VaporVirialBSlope(TK);
    const real C = VaporVirialC(TK), dC = VaporVirialCSlope(TK);
    real s = 1.92703L +
             TK * (0.0010959485L +
                   TK * (-3.892708e-6L + TK * (8.2520238e-9L + TK * (-8.0622878e-12L + TK * 3.0897984e-15L)))) +
             1.7920705L * CalcLn(TK) - 0.46152L * CalcLn(p) - 0.46152L * p * (B + TK * dB) -
             0.23076L * (C + TK * dC) * p * p;
    if (UnitSystem.MolarBasis())
        s = s * kPsychroWaterMolarMass;
    ConvertPropertyFromSI(pkEntropy, s);
    return s;
}

real SatHumRat(real T, real P)
{
    real Ps = 0;
    SatVaporEnthalpy(Ps, T);
    return kWaterAirMassRatio * Ps / (P - Ps);
}

real HumRatFromWetBulb(real Tdb, real Twb, real P)
{
    real Ps = 0, unused = 0;
    const real hgWet = SatVaporEnthalpyPerMass(Ps, Twb);
    const real ws = kWaterAirMassRatio * Ps / (P - Ps);
    const real hgDry = SatVaporEnthalpyPerMass(unused, Tdb);
    const real hw = LiquidWaterEnthalpyPerMass(Twb);
    return (DryAirEnthalpy(Twb) - DryAirEnthalpy(Tdb) + ws * (hgWet - hw)) / (hgDry - hw);
}

real DryBulbFromHumRatRelHum(real P, real phi, real w)
{
    if (!(phi > 0) || !(w > 0)) {
        // Air without vapour has no temperature of its own here: no
        // saturation pressure is zero.
        ErrorNumber = kNoWaterVapour;
        return 0;
    }
    const real Pv = ToKPa(w * P / phi / (kWaterAirMassRatio + w));
    real T = PsychroSatTemperature(Pv, 300);
    if (ErrorNumber > 0)
        return 0;
    ConvertPropertyFromSI(pkTemperature, T);
    return T;
}

} // namespace kav
