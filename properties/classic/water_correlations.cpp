#include "properties/classic/water_correlations.h"

#include "properties/substance.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kav {

namespace {

constexpr real kBtuPerPsiaFt3 = 0.18509L;   // psia ft^3/lbm to Btu/lbm
constexpr real kPsiaPerKPa = 0.14504L;      // this family's own kPa factor
constexpr real kLog10OfE = 0.43429448L;     // log10 x = ln x * 0.43429448
constexpr real kKJPerKgPerBtu = 2.326L;
constexpr real kBtuPerKJK = 0.238846L;      // kJ/kg-K to Btu/lbm-R
constexpr real kFt3PerM3 = 16.0188L;        // m^3/kg to ft^3/lbm
constexpr real kFt3PerCm3 = 0.0160185L;     // cm^3/g to ft^3/lbm
constexpr real kPsiaPerAtm = 14.6959L;
constexpr real kCriticalF = 705.44L;
constexpr int kMaxSteps = 25;  // the 26th step is the failure

// The two kelvin conversions of this family, each used where it stands.
real K1(real T) { return (T - 32) / 1.8L + 273.15L; }
real K2(real T) { return T / 1.8L + 255.38L; }

real Log10(real x) { return CalcLn(x) * kLog10OfE; }

// Keenan-Keyes vapour pressure over liquid water, TK in kelvin.
real KeenanKeyesPressure(real TK)
{
    const real x = 647.27L - TK;
    const real E = x * (3.2437814L + 0.00586826L * x + 1.1702379e-8L * x * x * x) / (TK * (1 + 0.0021878462L * x));
    return 3206.182232L / CalcPower(10, E);
}

// The Keenan-Keyes terms of the superheated-steam equation at TK (K2 scale)
// and p in atm.
struct KeenanKeyesTerms {
    real A, B0, D, g, k, m, X, Y, W;
};

KeenanKeyesTerms SteamTerms(real TK, real p)
{
    KeenanKeyesTerms t{};
    const real TK2 = TK * TK;
    t.A = (2641.62L / TK) * CalcPower(10, 80870 / TK2);
    t.B0 = 1.89L - t.A;
    t.D = 1.89L - t.A * (2 + 372420 / TK2);
    t.g = 162460 / TK;
    t.k = 0.21828L * TK;
    t.m = 126970 / TK;
    t.X = t.B0 * t.g - 2 * t.D * (82.546L - t.g);
    t.Y = 2 * t.D * (t.k - t.m) - t.B0 * t.m;
    t.W = t.B0 * p * p / (2 * TK2);
    return t;
}

void TemperatureBelow100K(real TK)
{
    // In the user's unit, with the digits that keep it below the limit
    // (99.99 K would show as 100 K with four).
    const real given = SIToUserUnits(pkTemperature, TK), limit = SIToUserUnits(pkTemperature, 100);
    std::string shown = FormatValueText(NumberFormat{}, given);
    for (int digits = 5; digits <= 18; ++digits) {
        std::string text = shown;
        std::replace(text.begin(), text.end(), ',', '.');
        if (!(std::strtold(text.c_str(), nullptr) >= limit))
            break;
        shown = FormatNumberText(ChooseAutoFormat(digits, given), given);
    }
    SetError(137,
             UserLimitText(pkTemperature, 100, RangeLimit::Lower) + " to " +
                 UserLimitText(pkTemperature, 273.15L, RangeLimit::Upper) + " for ice",
             shown + " " + GetPropertyUnitText(pkTemperature));
}

} // namespace

real VaporVirialB(real TK) { return 7e-9L - 1.47184e-9L * std::exp(1734.29L / TK); }
real VaporVirialBSlope(real TK) { return 2.552597394e-6L * std::exp(1734.29L / TK) / (TK * TK); }
real VaporVirialC(real TK) { return 1.04e-15L - 3.35297e-18L * std::exp(3645.09L / TK); }
real VaporVirialCSlope(real TK) { return 3645.09L * 3.35297e-18L * std::exp(3645.09L / TK) / (TK * TK); }

real WaterSatPressure(real T)
{
    const real TK = K1(T);
    if (TK >= 273.15L)
        return KeenanKeyesPressure(TK);
    // 100 K itself, given in any unit, comes here a few ulps below 100 K.
    if (TK >= 100 * (1 - 1e-15L)) {
        const real lnP = -5674.5359L / TK - 0.51523057L - 0.009677843L * TK + 6.2215701e-7L * TK * TK +
                         2.0747825e-9L * TK * TK * TK - 9.484024e-13L * TK * TK * TK * TK + 4.1635019L * CalcLn(TK);
        return kPsiaPerKPa * std::exp(lnP);
    }
    TemperatureBelow100K(TK);
    return -999;
}

real WaterCriticalPressure()
{
    static const real P = KeenanKeyesPressure(K1(kCriticalF));
    return P;
}

real WaterSatTemperature(real P)
{
    real T0 = -5;
    if (P > 0.0886L) {
        const real y = Log10(P);
        const real y4 = y * y * y * y;
        T0 = 101.74419L + y * (77.052576L + y * (11.951549L + 2.0562054L * y)) +
             y4 * (0.42070502L + y * (-0.068410987L + 0.0625368L * y)) - 0.0065948781L * y4 * y * y * y;
    }
    // Above the critical temperature the start polynomial names no
    // saturation temperature: beyond the pressure of the vapour-pressure
    // curve at Tc there is none, and it is returned as it stands; below that
    // pressure the iteration starts from Tc, so that the saturation
    // temperature never lies above Tc.
    if (T0 > kCriticalF) {
        if (P > WaterCriticalPressure())
            return T0;
        T0 = kCriticalF;
    }
    real f0 = WaterSatPressure(T0) - P;
    real T1 = T0 - 2;
    real Tn = T1;
    for (int step = 1;; ++step) {
        PollUserBreak();
        const real f1 = WaterSatPressure(T1) - P;
        if (ErrorNumber != 0)
            break;
        // Equal residuals give no secant: the point stays and the step counts.
        Tn = f1 == f0 ? T1 : T1 - f1 * (T1 - T0) / (f1 - f0);
        if (step > kMaxSteps) {
            // The pressure over ice just below 32 F and the vapour-pressure
            // equation's at 32 F do not meet: a pressure between the two
            // has no temperature on either branch, and the secant runs to
            // and fro across 32 F. Its saturation temperature is 32 F.
            const real below = WaterSatPressure(32 - 1e-9L), at = WaterSatPressure(32);
            if (ErrorNumber == 0 && P >= std::min(below, at) && P <= std::max(below, at))
                return 32;
            ErrorNumber = 210;
            break;
        }
        if (std::fabs(f1) < 1e-7L)
            break;
        T0 = T1;
        f0 = f1;
        T1 = Tn;
    }
    return Tn;
}

real IceEnthalpy(real T)
{
    const real TK = K1(T);
    const real PkPa = WaterSatPressure(T) / kPsiaPerKPa;
    return (-647.595L + 0.274292L * TK + 0.002910583L * TK * TK + 1.083437e-6L * TK * TK * TK + 1.07e-6L * PkPa) /
           kKJPerKgPerBtu;
}

real IceEntropy(real T)
{
    const real TK = K1(T);
    const real PkPa = WaterSatPressure(T) / kPsiaPerKPa;
    return kBtuPerKJK * (0.274292L * CalcLn(TK) + 0.00582198L * TK + 1.625155e-6L * TK * TK - 4.470727L +
                         (101.325L - PkPa) * (7.43288e-10L * TK - 2.49936e-8L));
}

real WaterSatLiquidEnthalpy(real T)
{
    if (T < 32)
        return IceEnthalpy(T);
    return -32.459904L +
           T * (1.0249349L +
                T * (-0.00041497723L +
                     T * (3.0776818e-6L +
                          T * (-1.2602857e-8L + T * (3.065808e-11L + T * (-3.8340495e-14L + T * 1.9906834e-17L))))));
}

real WaterSatLiquidEntropy(real T)
{
    if (T < 32)
        return IceEntropy(T);
    const real a = (T - 360) / 3100;
    return 0.515755L +
           a * (3.96796L + a * (-4.59799L + a * (34.2517L + a * (-60.7233L + a * (-367.036L + a * (12035.9L + a * 123466))))));
}

real WaterSatLiquidVolume(real T)
{
    if (T < 32) {
        const real TK = K1(T);
        return kFt3PerM3 * (1.070003e-3L - 2.49936e-8L * TK + 3.71611e-10L * TK * TK);
    }
    const real b = T / 1000;
    return (1.5852859L + b * (0.2603053L + b * (-0.7238563L + b * (10.972684L + b * (-25.342969L + b * 23.071255L))))) /
           100;
}

real WaterSatLiquidIntEnergy(real T)
{
    return WaterSatLiquidEnthalpy(T) - kBtuPerPsiaFt3 * WaterSatPressure(T) * WaterSatLiquidVolume(T);
}

real WaterSatVaporEnthalpy(real T)
{
    const real TK = K1(T);
    if (TK >= 273.15L) {
        const real y = CalcLn(KeenanKeyesPressure(TK)) / 2.3059L;
        return 1105.9387L +
               y * (32.756807L +
                    y * (4.6198474L + y * (0.20672996L + y * (-0.5411693L + y * (0.49241362L - 0.17884885L * y)))));
    }
    const real p = WaterSatPressure(T) / kPsiaPerKPa * 1000;
    const real h0 = 1997.98L + TK * (1.8035706L + TK * (3.6400463e-4L + TK * (-1.4677622e-6L + TK * (2.8726608e-9L -
                                                                                                    1.7508262e-12L * TK))));
    const real h = h0 - 0.46152L * TK * TK * (VaporVirialBSlope(TK) * p + 0.5L * VaporVirialCSlope(TK) * p * p);
    return h / kKJPerKgPerBtu;
}

real WaterSatVaporEnthalpyAtP(real P) { return WaterSatVaporEnthalpy(WaterSatTemperature(P)); }

real LowTempVaporEntropy(real T, real P)
{
    const real TK = K1(T);
    const real p = P / kPsiaPerKPa * 1000;
    const real s0 = 1.92703L +
                    TK * (0.0010959485L +
                          TK * (-3.892708e-6L + TK * (8.2520238e-9L + TK * (-8.0622878e-12L + TK * 3.0897984e-15L)))) +
                    1.7920705L * CalcLn(TK);
    const real B = VaporVirialB(TK), dB = VaporVirialBSlope(TK);
    const real C = VaporVirialC(TK), dC = VaporVirialCSlope(TK);
    return kBtuPerKJK *
           (s0 - 0.46152L * CalcLn(p) - 0.46152L * p * (B + TK * dB) - 0.23076L * (C + TK * dC) * p * p);
}

real WaterSatVaporEntropy(real T)
{
    if (T < 32)
        return LowTempVaporEntropy(T, WaterSatPressure(T));
    // Clapeyron with a centred difference of the vapour-pressure curve. The
    // lower point stays on the liquid branch: from 32 F to 32.1 F it lies
    // below 32 F, where the vapour-pressure equation over liquid is taken as
    // it stands (the pressure over ice would give sg a tenth too high, and a
    // lower point held at 32 F a difference that is no longer centred, whose
    // slope in T is half the curve's). Where the upper point is held at the
    // critical temperature the lower one keeps a step below it, so the
    // difference never vanishes.
    const real Tu = MinExtended(T + 0.1L, kCriticalF);
    real Tl = T - 0.1L;
    if (Tu - Tl <= 0)
        Tl = Tu - 0.1L;
    auto overLiquid = [](real t) { return KeenanKeyesPressure(K1(t)); };
    const real Psat = WaterSatPressure(T);
    const real dPdT = (overLiquid(Tu) - overLiquid(Tl)) / (Tu - Tl);
    return WaterSatLiquidEntropy(T) + kBtuPerPsiaFt3 * (WaterVaporVolume(T, Psat) - WaterSatLiquidVolume(T)) * dPdT;
}

real WaterSatVaporEntropyAtP(real P) { return WaterSatVaporEntropy(WaterSatTemperature(P)); }

real WaterSatVaporIntEnergy(real T)
{
    const real Psat = WaterSatPressure(T);
    return WaterSatVaporEnthalpy(T) - kBtuPerPsiaFt3 * Psat * WaterVaporVolume(T, Psat);
}

real WaterVaporEnthalpy(real T, real P)
{
    const real TK = K2(T);
    if (TK < 273.15L)
        return WaterSatVaporEnthalpy(T);
    const real p = P / kPsiaPerAtm;
    const KeenanKeyesTerms t = SteamTerms(TK, p);
    const real h0 = 775.596L + 0.63296L * TK + 1.62467e-4L * TK * TK + 47.3635L * Log10(TK);
    return h0 + 0.043557L * (t.D * p + t.W * (t.B0 * (82.546L - t.g + 2 * t.Y * t.W) - t.X));
}

real WaterVaporEntropy(real T, real P)
{
    const real TK = K2(T);
    if (TK < 273.15L)
        return WaterSatVaporEntropy(T) - (1.9858L / 18) * CalcLn(P / WaterSatPressure(T));
    const real p = P / kPsiaPerAtm;
    const KeenanKeyesTerms t = SteamTerms(TK, p);
    return 0.809691L * Log10(TK) + 1.8052e-4L * TK - 11.4276L / TK - 0.355579L - 0.11022437331848L * CalcLn(p) -
           0.0241983L * ((t.B0 - t.D) * p + t.W * (t.X + t.W * t.B0 * (t.B0 * (t.k - t.m) - 2 * t.Y))) / TK;
}

real WaterVaporVolume(real T, real P)
{
    if (T > 10000 || P <= 0 || P > 14700) {
        ErrorNumber = 210;
        return 1.0L;
    }
    const real TK = 0.5555556L * T + 255.38L;
    if (T >= 32) {
        const real p = P / kPsiaPerAtm;
        const real TK2 = TK * TK;
        const real A = (2641.62L / TK) * CalcPower(10, 80870 / TK2);
        const real B0 = 1.89L - A;
        const real B0p = B0 * p;
        return kFt3PerCm3 * (4.55504L * TK / p +
                             B0 * (1 + (B0p / TK2) * ((82.546L - 162460 / TK) +
                                                      B0p * B0p * (0.21828L * TK - 126970 / TK) / TK2)));
    }
    const real p = P / kPsiaPerKPa * 1000;
    return kFt3PerM3 * 461.52L * TK * (1 + VaporVirialB(TK) * p + VaporVirialC(TK) * p * p) / p;
}

real WaterVaporIntEnergy(real T, real P)
{
    return WaterVaporEnthalpy(T, P) - kBtuPerPsiaFt3 * P * WaterVaporVolume(T, P);
}

real WaterVaporTemperatureFromEnthalpy(real h, real P)
{
    SecantState bracket;
    real T = 1.68L * h - 1110;
    bracket.xOld = T;
    bracket.fOld = h - WaterVaporEnthalpy(T, P);
    T = T + 2;
    real r = h - WaterVaporEnthalpy(T, P);
    for (int step = 1; ErrorNumber <= 0; ++step) {
        const real before = T;
        TakeSecantStep(step, T, r, bracket);
        if (ErrorNumber > 0)
            break;
        r = h - WaterVaporEnthalpy(T, P);
        if (step > kMaxSteps) {
            ErrorNumber = 210;
            return 1.0L;
        }
        if (std::fabs(T - before) < 1e-7L)
            break;
    }
    return T;
}

real EstimateWaterEnthalpyFromEntropy(real P, real s)
{
    const real y = Log10(P);
    const real y4 = y * y * y * y;
    const real sgP = WaterSatVaporEntropyAtP(P);
    if (s <= sgP) {
        const real A = -4.7169141L + y * (-10.049146L + y * (-7.0532835L - 1.9473822L * y)) +
                       y4 * (0.1175487L - 0.25473452L * y);
        const real B = 561.46162L + y * (76.93328L + y * (12.117678L + 2.1291364L * y)) +
                       y4 * (0.12850077L + 0.14437713L * y);
        return A + B * s;
    }
    real G, H0, D1, D2, D3, D4;
    if (P <= 10) {
        G = 2.150098L + y * (-0.25438439L + y * (0.000217448L - 0.00093986L * y));
        H0 = 1223.2933L + y * (-0.57781294L + y * (0.2303143L - 1.0434265L * y));
        D1 = 820.09617L + y * (-1.9634176L + y * (2.6069465L - 0.76847051L * y));
        D2 = 895.12074L + y * (-10.468214L + y * (7.0858389L - 10.321004L * y));
        D3 = 547.70336L + y * (195.11068L + y * (-313.48831L + 166.94769L * y));
        D4 = 0;
    } else if (P <= 450) {
        G = 2.3335568L + y * (-0.3201163L + y * (0.086914914L - 0.056646879L * y)) +
            y4 * (0.018338725L - 0.002447789L * y);
        H0 = 1357.2272L + y * (73.791077L + y * (-75.924681L + 34.275666L * y)) - 6.0270154L * y4;
        D1 = 1144.6178L + y * (33.297322L + y * (-26.451758L + 8.9579684L * y)) - 1.0968016L * y4;
        D2 = 993.78383L + y * (521.1334L + y * (-506.58014L + 220.41684L * y)) - 37.982498L * y4;
        D3 = 1424.0878L + y * (-1663.6047L + y * (1345.659L - 489.18341L * y)) + 73.075686L * y4;
        D4 = 3431.7851L + y * (-7341.2575L + y * (5997.1054L - 2208.4202L * y)) + 297.74553L * y4;
    } else {
        G = 1.7066779L + y * (0.54400879L + y * (-0.37780533L + 0.077093291L * y)) - 0.0054871968L * y4;
        H0 = 1400;
        D1 = 742.2428L + y * (661.0354L + y * (-321.27928L + 53.456926L * y));
        D2 = -3491.438L + y * (4615.4327L + y * (-1470.6537L + 145.94655L * y));
        D3 = 34807.748L + y * (-35596.564L + y * (12288.438L - 1388.0814L * y));
        D4 = 0;
    }
    const real d = s - G;
    return H0 + d * (D1 + d * (D2 + d * (D3 + d * D4)));
}

real WaterEnthalpyFromEntropy(real P, real s)
{
    real T1 = WaterVaporTemperatureFromEnthalpy(EstimateWaterEnthalpyFromEntropy(P, s), P);
    real f1 = WaterVaporEntropy(T1, P) - s;
    real T2 = T1 + 2;
    real Tn = T2;
    for (int step = 1; ErrorNumber == 0; ++step) {
        PollUserBreak();
        const real f = WaterVaporEntropy(T2, P) - s;
        Tn = f == f1 ? T2 : T2 - f * (T2 - T1) / (f - f1);
        f1 = f;
        T1 = T2;
        T2 = Tn;
        if (step > kMaxSteps) {
            ErrorNumber = 210;
            return 1.0L;
        }
        if (std::fabs(f) < 1e-7L)
            break;
    }
    return WaterVaporEnthalpy(Tn, P);
}

} // namespace kav
