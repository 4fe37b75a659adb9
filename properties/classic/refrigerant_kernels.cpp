#include "properties/classic/refrigerant_kernels.h"

#include "properties/classic/bracketed_root.h"
#include "properties/quality_rows.h"
#include "properties/substance.h"
#include "runtime/error_state.h"

#include <cmath>
#include <limits>

namespace kav {

namespace {

constexpr real kLn10 = 2.302585093L;

real C(int entry) { return RefrigerantCoefs[static_cast<std::size_t>(entry)]; }

real Fail()
{
    ErrorNumber = 210;
    return -999;
}

// v - b kept between 1e-5 and 1e5.
real Dv(real v)
{
    const real d = v - C(rcB);
    return d < 1e-5L ? 1e-5L : (d > 1e5L ? 1e5L : d);
}

real E(real T) { return std::exp(-C(rcK) * T / C(rcTc)); }

// A_i + B_i T + C_i E(T) for i = 2..6.
real F(int i, real T, real e)
{
    const int base = rcEOS + 3 * (i - 2);
    return C(base) + C(base + 1) * T + C(base + 2) * e;
}

// The volume integral of the exponential term, within |alpha v| <= limit.
real IntegralOfExponential(real v, real limit)
{
    const real alpha = C(rcAlpha), cp = C(rcCPrime);
    const real w = alpha * v;
    if (w == 0 || std::fabs(w) > limit)
        return 0;
    // With C' = 0 the term is f6 e^-w, whose integral is the limit of the
    // general form, e^-w / alpha: taking it as 0 would leave h and s without
    // a term that P has (R11, R13, R14 and R22 part from dh = T ds + v dP by
    // 5-17 % in the dense fluid just above Tc).
    if (cp == 0)
        return std::exp(-w) / alpha;
    return (std::exp(-w) - cp * CalcLn(1 + std::exp(-w) / cp)) / alpha;
}

// The volume sums of the enthalpy and entropy: X2/d + X3/(2d^2) + X4/(3d^3) + X5/(4d^4).
real VolumeSum(int offset, real d)
{
    real sum = 0;
    real dn = 1;
    for (int i = 2; i <= 5; ++i) {
        dn *= d;
        sum += C(rcEOS + 3 * (i - 2) + offset) / ((i - 1) * dn);
    }
    return sum;
}

// The exponential form of the vapour-pressure equation from entry o on.
real ExponentialPressure(int o, real T)
{
    const real t = CalcPower(1 - T / C(rcTc), 1.5L);
    return std::exp(C(o) / T + C(o + 1) + C(o + 2) * T + C(o + 3) * t + C(o + 4) * T * T);
}

// P(T, v) - P on the two-phase line at T and x: the bubble pressure, and for
// a blend the pressure between bubble and dew by the quality.
real TwoPhasePressure(real T, real x)
{
    const real pb = RefrigerantSatPressure(T);
    if (ErrorNumber > 0 || !RefrigerantKernelBlend())
        return pb;
    const real pd = RefrigerantDewPressure(T);
    return pb + x * (pd - pb);
}

// The saturated vapour at T and P with the latent heat: vg, vf, hg, sg, L.
struct Vapour {
    real vg = 0, vf = 0, hg = 0, sg = 0, L = 0;
};
Vapour VapourAt(real T, real P)
{
    Vapour g;
    g.vg = RefrigerantVolume(T, P);
    g.vf = 1 / RefrigerantSatLiquidDensity(T);
    g.L = RefrigerantLatentHeat(T, g.vf, g.vg, P);
    g.hg = RefrigerantEnthalpy(T, g.vg, P);
    g.sg = RefrigerantEntropy(T, g.vg);
    return g;
}

// One Newton iteration of the volume at (T, P) from the start compressibility
// Z0; the number of steps it made comes back in steps, and halted is set
// where it stopped on the bound of its halving (no root from that start).
real VolumeIteration(real T, real P, real Z0, int& steps, bool& halted)
{
    const real R = C(rcR);
    const real Zc = C(rcPc) * C(rcVc) / (R * C(rcTc));
    if (P <= 0)
        P = 1.0L;
    real v = R * T * Z0 / P;
    const real vstart = v;
    const real tol = P > 1 ? 2e-5L * P : 1e-5L * vstart;
    steps = 0;
    halted = false;
    real dP = 0;
    do {
        CheckForUserBreak();
        dP = RefrigerantPressure(T, v) - P;
        ++steps;
        const real slope = RefrigerantDPDV(T, v);
        real step = dP / slope;
        real vnew = v - step;
        // Halving toward v ends where v itself lies in the range; a bound
        // keeps it from running on.
        int halvings = 0;
        while (vnew > 1e-20L && vnew < 1e-6L && v > 0) {
            if (++halvings > 64) {
                halted = true;
                return v;
            }
            step = step / 2;
            vnew = v - step;
        }
        const real Z = P * vnew / (R * T);
        if (Z < 0.9L * Zc)
            vnew = Zc * R * T / P;
        v = vnew;
        if ((std::fabs(dP) < tol && slope > 0) || Z < 0.05L) {
            v = 0.9L * vstart;
            dP = 1.0L;
        }
    } while (!(std::fabs(dP) < tol || steps > 50 || UserStopFlag));
    return v;
}

// Whether the equation of state is mechanically stable at (T, v).
bool Stable(real T, real v) { return RefrigerantDPDV(T, v) < 0 && RefrigerantIsochoricHeat(T, v) > 0; }

// The band at T where the range refuses the record below its density
// limit (none: an empty one).
struct Band {
    bool any = false;
    real light = 0, dense = 0;
    explicit Band(real T) { any = RefrigerantVolumeBand(T, light, dense); }
    bool Has(real v) const { return any && v >= dense && v <= light; }
};

// Whether every volume out from v to 3 vc, in steps of 5 % in v - b,
// passes holds; the band is stepped over.
template <class Holds>
bool HoldsOutward(real T, real v, const Band& band, Holds holds)
{
    const real b = C(rcB), far = 3 * C(rcVc);
    real d = MaxExtended(v - b, 1e-5L);
    while (b + d < far) {
        d = d * 1.05L;
        if (!band.Has(b + d) && !holds(b + d))
            return false;
    }
    return true;
}

// Whether the isotherm falls from v out to 3 vc ((dP/dv)_T < 0, the band
// stepped over), in the steps of the state check (RefrigerantStableFrom),
// which refuses a root where it does not: beyond a turn the gas branch may
// reach the pressure first (R13 at 1.2 Tc and 11.75 Pc: the iteration ended
// on 0.0060 ft^3/lbm, the vapour is 0.0138).
bool FallsOutward(real T, real v)
{
    const Band band(T);
    auto falls = [&](real u) { return RefrigerantDPDV(T, u) < 0; };
    return (band.Has(v) || falls(v)) && HoldsOutward(T, v, band, falls);
}

// The vapour root at (T, P) found by walking the gas branch in from the
// dilute gas, v - b shrinking by a factor 1.1 a step, until the pressure
// reaches P, and narrowing that step by false position. False where the
// branch turns ((dP/dv)_T >= 0) first, below P: the equation has no vapour
// at that pressure.
bool GasBranchRoot(real T, real P, real& v)
{
    const real b = C(rcB);
    if (!(P > 0) || !(T > 0))
        return false;
    real d = MaxExtended(10 * C(rcR) * T / P, 10 * C(rcVc));
    real dOuter = d, fOuter = RefrigerantPressure(T, b + d) - P;
    if (!(fOuter < 0))
        return false;
    while (d > 1e-5L) {
        d = d / 1.1L;
        real f = RefrigerantPressure(T, b + d) - P;
        if (!RefrigerantInVolumeBand(T, b + d) && !(RefrigerantDPDV(T, b + d) < 0)) {
            // The branch turned within the step: its highest pressure, where
            // (dP/dv)_T = 0, narrowed by bisection; the root lies before it
            // when that pressure reaches P.
            real inner = d;
            for (int k = 0; k < 60 && dOuter / inner > 1 + 1e-12L; ++k) {
                const real mid = std::sqrt(dOuter * inner);
                if (RefrigerantDPDV(T, b + mid) < 0) {
                    if (RefrigerantPressure(T, b + mid) - P >= 0) {
                        inner = mid;
                        break;
                    }
                    dOuter = mid;
                    fOuter = RefrigerantPressure(T, b + mid) - P;
                } else {
                    inner = mid;
                }
            }
            d = inner;
            f = RefrigerantPressure(T, b + d) - P;
            if (!(f >= 0) || !(RefrigerantDPDV(T, b + d) < 0))
                return false;
        }
        if (f >= 0) {
            real lnd = 0;
            auto residual = [&](real x) { return RefrigerantPressure(T, b + std::exp(x)) - P; };
            if (!BracketedRoot(residual, std::log(dOuter), fOuter, std::log(d), f, 1e-12L * P, 1e-15L, lnd))
                return false;
            v = b + std::exp(lnd);
            return std::fabs(RefrigerantPressure(T, v) - P) <= 2e-5L * P;
        }
        dOuter = d;
        fOuter = f;
    }
    return false;
}

} // namespace

void LoadRefrigerantCoefs(std::int32_t fluidNumber, const TRefrigerantCoefRec& record)
{
    RefrigerantFluidNumber = fluidNumber;
    for (int k = 0; k < kRefrigerantKernelCoefCount; ++k)
        RefrigerantCoefs[static_cast<std::size_t>(k)] = record.e[static_cast<std::size_t>(k)];
    RefrigerantCurrentRange = record.range;
}

namespace {

// The value of a range's rows at reduced temperature t: linear between
// two rows, the last beyond the last; 0 below the first or with no rows.
template <std::size_t N>
real RangeRows(int points, const std::array<long double, N>& Ts, const std::array<long double, N>& values, real t)
{
    if (points == 0 || t < Ts[0] * (1 - 1e-12L))
        return 0;
    int k = 0;
    while (k + 1 < points && t > Ts[static_cast<std::size_t>(k + 1)] * (1 + 1e-12L))
        ++k;
    real value = values[static_cast<std::size_t>(k)];
    if (k + 1 < points && t > Ts[static_cast<std::size_t>(k)]) {
        const real t0 = Ts[static_cast<std::size_t>(k)], t1 = Ts[static_cast<std::size_t>(k + 1)];
        value += (values[static_cast<std::size_t>(k + 1)] - value) * (t - t0) / (t1 - t0);
    }
    return value;
}

} // namespace

real RefrigerantVolumeLimit(real T)
{
    const RefrigerantRange& r = RefrigerantCurrentRange;
    const real t = T / C(rcTc);
    if (t < 1)
        return 0;
    const real reduced = RangeRows(r.points, r.reducedT, r.reducedDensity, t);
    return reduced > 0 ? C(rcVc) / reduced : 0;
}

bool RefrigerantVolumeBand(real T, real& light, real& dense)
{
    const RefrigerantRange& r = RefrigerantCurrentRange;
    const real t = T / C(rcTc);
    const int n = r.bandPoints;
    // (Tc typed in another unit comes back some ulps below Tc.)
    if (t < 1 - 1e-12L || n == 0 || t < r.bandReducedT[0] * (1 - 1e-12L) ||
        t > r.bandReducedT[static_cast<std::size_t>(n - 1)] * (1 + 1e-12L))
        return false;
    int k = 0;
    while (k + 1 < n && t > r.bandReducedT[static_cast<std::size_t>(k + 1)] * (1 + 1e-12L))
        ++k;
    const std::size_t i = static_cast<std::size_t>(k);
    real low = r.bandLow[i], high = r.bandHigh[i];
    if (k + 1 < n && t > r.bandReducedT[i] * (1 + 1e-12L)) {
        // Between two rows, one of them of 0 (no band): the other's band,
        // which the measurement found there; the record's density limit
        // moves between the two rows while the band opens or closes, and
        // the states below it that failed stay refused.
        if (low == 0) {
            low = r.bandLow[i + 1];
            high = r.bandHigh[i + 1];
        } else if (r.bandLow[i + 1] != 0) {
            const real w = (t - r.bandReducedT[i]) / (r.bandReducedT[i + 1] - r.bandReducedT[i]);
            low += (r.bandLow[i + 1] - low) * w;
            high += (r.bandHigh[i + 1] - high) * w;
        }
    }
    if (!(low > 0) || !(high >= low))
        return false;
    light = C(rcVc) / low;
    dense = C(rcVc) / high;
    return true;
}

bool RefrigerantInVolumeBand(real T, real v) { return Band(T).Has(v); }

namespace {

// The pressure (psia) that a range's rows of P/Pc give at T; infinite where
// they give none.
real PressureRows(int points, const std::array<long double, RefrigerantRange::kMaxPoints>& Ts,
                  const std::array<long double, RefrigerantRange::kMaxPoints>& values, real T)
{
    const real reduced = RangeRows(points, Ts, values, T / C(rcTc));
    return reduced > 0 ? reduced * C(rcPc) : std::numeric_limits<real>::infinity();
}

} // namespace

real RefrigerantLiquidPressureLimit(real T)
{
    const RefrigerantRange& r = RefrigerantCurrentRange;
    return PressureRows(r.liquidPoints, r.liquidReducedT, r.liquidReducedP, T);
}

real RefrigerantVapourPressureLimit(real T)
{
    const RefrigerantRange& r = RefrigerantCurrentRange;
    return PressureRows(r.vapourPoints, r.vapourReducedT, r.vapourReducedP, T);
}

namespace {

// The lowest and highest quality that hold at T/Tc = t: the rows' lines,
// the first row's below it and the last row's beyond it.
real QualityEdge(const std::array<long double, RefrigerantRange::kMaxWetPoints>& edge, real t)
{
    const RefrigerantRange& r = RefrigerantCurrentRange;
    return RangeRows(r.wetPoints, r.wetReducedT, edge, std::max<real>(t, r.wetReducedT[0]));
}

} // namespace

bool RefrigerantQualityHolds(real T, real x)
{
    const RefrigerantRange& r = RefrigerantCurrentRange;
    const real t = T / C(rcTc);
    if (r.wetPoints == 0 || t < r.wetReducedT[0] * (1 - 1e-12L))
        return true;
    // (The rows are given to 1e-4: a hair of rounding between them, as at a
    // row's own temperature typed in another unit, is no edge.)
    return x >= QualityEdge(r.wetLow, t) - 1e-9L && x <= QualityEdge(r.wetHigh, t) + 1e-9L;
}

std::vector<std::pair<real, real>> RefrigerantQualityTemperatures(real x, real top)
{
    const RefrigerantRange& r = RefrigerantCurrentRange;
    if (r.wetPoints == 0)
        return {};
    // On the rows' own reduced temperatures, which give each row's values
    // exactly (a quality of 0 at a row is 0, not a rounding above it).
    const real Tc = C(rcTc);
    std::vector<real> t;
    for (int k = 0; k < r.wetPoints && r.wetReducedT[static_cast<std::size_t>(k)] * Tc < top; ++k)
        t.push_back(r.wetReducedT[static_cast<std::size_t>(k)]);
    t.push_back(top / Tc);
    std::vector<std::pair<real, real>> held = QualityTemperatures(
        t, [&](real a) { return QualityEdge(r.wetLow, a); }, [&](real a) { return QualityEdge(r.wetHigh, a); }, x,
        t.front(), false);
    for (auto& [a, b] : held) {
        a *= Tc;
        b = b >= top / Tc ? top : b * Tc;
    }
    return held;
}

bool RefrigerantKernelBlend() { return C(rcBlendFlag) > 0.001L; }

real RefrigerantPressure(real T, real v)
{
    const real d = Dv(v);
    const real e = E(T);
    const real d2 = d * d;
    real P = C(rcR) * T / d + F(2, T, e) / d2 + F(3, T, e) / (d2 * d) + F(4, T, e) / (d2 * d2) +
             F(5, T, e) / (d2 * d2 * d);
    const real w = C(rcAlpha) * v;
    if (w != 0 && std::fabs(w) <= 30) {
        const real ew = std::exp(w);
        P += F(6, T, e) / (ew * (1 + C(rcCPrime) * ew));
    }
    return P;
}

real RefrigerantDPDV(real T, real v)
{
    const real d = Dv(v);
    const real e = E(T);
    const real d2 = d * d, d3 = d2 * d;
    real slope = -C(rcR) * T / d2 - 2 * F(2, T, e) / d3 - 3 * F(3, T, e) / (d2 * d2) - 4 * F(4, T, e) / (d3 * d2) -
                 5 * F(5, T, e) / (d3 * d3);
    const real alpha = C(rcAlpha), cp = C(rcCPrime);
    const real w = alpha * v;
    if (w != 0 && std::fabs(w) <= 25) {
        const real ew = std::exp(w), e2w = std::exp(2 * w);
        const real den = ew + cp * e2w;
        slope += -F(6, T, e) * (alpha * ew + 2 * alpha * cp * e2w) / (den * den);
    }
    return slope;
}

real RefrigerantDPDT(real T, real v)
{
    const real d = Dv(v);
    const real e = E(T);
    const real G = C(rcK) / C(rcTc) * e;
    auto g = [&](int i) {
        const int base = rcEOS + 3 * (i - 2);
        return C(base + 1) - C(base + 2) * G;
    };
    const real d2 = d * d;
    real slope = C(rcR) / d + g(2) / d2 + g(3) / (d2 * d) + g(4) / (d2 * d2) + g(5) / (d2 * d2 * d);
    const real w = C(rcAlpha) * v;
    if (w != 0 && std::fabs(w) <= 30) {
        const real ew = std::exp(w);
        slope += g(6) / (ew * (1 + C(rcCPrime) * ew));
    }
    return slope;
}

real RefrigerantSatPressure(real T)
{
    if (T <= 0)
        return Fail();
    if (RefrigerantFluidNumber >= 1 && RefrigerantFluidNumber <= 8) {
        const int o = rcVaporPressure;
        const real Fc = C(o + 5);
        real L = C(o) + C(o + 1) / T + C(o + 2) * CalcLog10(T) + C(o + 3) * T;
        if (Fc - T > 0)
            L += C(o + 4) * ((Fc - T) / T) * CalcLog10(Fc - T);
        return std::exp(kLn10 * L);
    }
    return ExponentialPressure(rcVaporPressure, T);
}

real RefrigerantDewPressure(real T)
{
    if (T <= 0)
        return Fail();
    return ExponentialPressure(rcDewPressure, T);
}

real RefrigerantSatTemperature(real P)
{
    ErrorNumber = 0;
    const real Tc = C(rcTc);
    real Ta = 0.75L * Tc;
    real Da = P - RefrigerantSatPressure(Ta);
    const real direction = Da > 0 ? 1 : -1;
    real Tb = Ta, Db = Da;
    // The march ends at the first change of sign. Upwards it stops just below
    // the critical temperature: a pressure that is still higher there has no
    // saturation temperature (the march would otherwise stay there for ever);
    // downwards a pressure below every saturation pressure fails at 0 R. Either
    // takes at most 50 steps of 0.02 Tc; the count also ends a march that a
    // critical temperature of no size would never move.
    for (int steps = 0;; ++steps) {
        PollUserBreak();
        if (ErrorNumber == 58)
            return Tb;
        if (steps > 60)
            return Fail();
        Tb = Tb + direction * 0.02L * Tc;
        const bool top = Tb > Tc;
        if (top)
            Tb = Tc - 0.01L;
        Db = P - RefrigerantSatPressure(Tb);
        if (ErrorNumber > 0)
            return Tb;
        if (SignOfExtended(Db) != SignOfExtended(Da))
            break;
        if (top) {
            ErrorNumber = 209;
            return Tb;
        }
        if (Tb < 0)
            return Fail();
    }
    real Tn = Tb;
    for (int count = 1;; ++count) {
        PollUserBreak();
        if (ErrorNumber == 58)
            break;
        Tn = Ta - Da * (Tb - Ta) / (Db - Da);
        const real Dn = P - RefrigerantSatPressure(Tn);
        if (SignOfExtended(Dn) == SignOfExtended(Da)) {
            Ta = Tn;
            Da = Dn;
        } else {
            Tb = Tn;
            Db = Dn;
        }
        if (std::fabs(Dn) < 0.1L)
            break;
        if (count > 50) {
            ErrorNumber = 210;
            break;
        }
    }
    return Tn;
}

real RefrigerantSatLiquidDensity(real T)
{
    real t = 1 - T / C(rcTc);
    if (t < 1e-6L)
        t = 1e-6L;
    const int o = rcLiquidDensity;
    const real t13 = CalcPower(t, 1.0L / 3.0L);
    return C(o) + C(o + 1) * t13 + C(o + 2) * t13 * t13 + C(o + 3) * t + C(o + 4) * t * t13 + C(o + 5) * CalcSqrt(t) +
           C(o + 6) * t * t;
}

real RefrigerantVolume(real T, real P)
{
    const real vf = 1 / RefrigerantSatLiquidDensity(T);
    if (P - RefrigerantSatPressure(T) > 1e-5L && T < C(rcTc))
        return vf;
    // A root beyond a turn of the isotherm, which the state check refuses,
    // stands only where the gas branch reaches no root.
    bool beyond = false, halted = false;
    real vBeyond = 0;
    for (const real Z0 : {1.0L, 0.4L}) {
        int steps = 0;
        bool stopped = false;
        const real v = VolumeIteration(T, P, Z0, steps, stopped);
        // An error already set when the call began ends it.
        if (ErrorNumber > 0) {
            if (stopped)
                ErrorNumber = 210;
            return v;
        }
        halted = halted || stopped;
        if (stopped || steps > 50)
            continue;
        if (FallsOutward(T, v))
            return v;
        if (!beyond) {
            beyond = true;
            vBeyond = v;
        }
    }
    // Where the iterations failed or ended beyond a turn, a vapour root may
    // still lie on the gas branch (the estimate below is no root of the
    // equation at all).
    real v = 0;
    if (GasBranchRoot(T, P, v))
        return v;
    if (beyond)
        return vBeyond;
    // The estimate takes the pressure the iterations used (1 psia for P <= 0).
    // An iteration stopped on its halving bound found nothing either, next
    // to Tc as well.
    const real Pused = P <= 0 ? 1.0L : P;
    if (halted || std::fabs(T / C(rcTc) - 1) > 0.05L)
        ErrorNumber = 210;
    return C(rcVc) * (C(rcPc) / Pused) * (T / C(rcTc));
}

real RefrigerantEnthalpy(real T, real v, real P)
{
    if (T <= 0)
        return Fail();
    const int o = rcIdealCv;
    const real d = Dv(v);
    const real Tc = C(rcTc), k = C(rcK);
    const real I = IntegralOfExponential(v, 30);
    real h = C(o) * T + C(o + 1) * T * T / 2 + C(o + 2) * T * T * T / 3 + C(o + 3) * T * T * T * T / 4 - C(o + 4) / T;
    h += kRefrigerantJ1 * P * v;
    h += kRefrigerantJ1 * (VolumeSum(0, d) + C(28) * I);
    h += kRefrigerantJ1 * E(T) * (1 + k * T / Tc) * (VolumeSum(2, d) + C(30) * I);
    return h + C(rcHConst);
}

real RefrigerantEntropy(real T, real v)
{
    if (T <= 0)
        return Fail();
    const int o = rcIdealCv;
    const real d = Dv(v);
    const real I = IntegralOfExponential(v, 18);
    real s = C(o) * CalcLn(T) + C(o + 1) * T + C(o + 2) * T * T / 2 + C(o + 3) * T * T * T / 3 - C(o + 4) / (2 * T * T);
    s += kRefrigerantJ1 * C(rcR) * CalcLn(d);
    s -= kRefrigerantJ1 * (VolumeSum(1, d) + C(29) * I);
    s += kRefrigerantJ1 * (C(rcK) / C(rcTc)) * E(T) * (VolumeSum(2, d) + C(30) * I);
    return s + C(rcSConst);
}

real RefrigerantLatentHeat(real T, real vf, real vg, real P)
{
    const real Tc = C(rcTc);
    if (RoundHalfEven(C(rcBlendFlag)) >= 1) {
        const int o = rcLatentHeat;
        const real g = CalcPower(1 - T / Tc, 0.3333L) - C(o + 1);
        return C(o + 2) + C(o + 3) * g + C(o + 4) * g * g + C(o + 5) * g * g * g + C(o + 6) * g * g * g * g;
    }
    const int o = rcVaporPressure;
    real dlnP = 0;
    if (RefrigerantFluidNumber >= 1 && RefrigerantFluidNumber <= 8) {
        const real B = C(o + 1), Cc = C(o + 2), D = C(o + 3), Ee = C(o + 4), Fc = C(o + 5);
        if (Fc - T > 0)
            dlnP = kLn10 * (D - (B + Ee * Fc * (CalcLn(Fc - T) / kLn10)) / (T * T)) + (Cc - Ee) / T;
        else
            dlnP = kLn10 * (D - B / (T * T)) + (Cc - Ee) / T;
    } else {
        real t = 1 - T / Tc;
        if (t <= 0)
            t = 1e-6L;
        dlnP = -C(o) / (T * T) + C(o + 2) - 1.5L * C(o + 3) * CalcSqrt(t) / Tc + 2 * C(o + 4) * T;
    }
    return kRefrigerantJ1 * T * (vg - vf) * P * dlnP;
}

real RefrigerantIsochoricHeat(real T, real v)
{
    const int o = rcIdealCv;
    const real cv0 = C(o) + C(o + 1) * T + C(o + 2) * T * T + C(o + 3) * T * T * T + C(o + 4) / (T * T);
    // The departure of u is J1 (sum A_i / ((i - 1) d^(i - 1)) + E(T) (1 + k T / Tc) sum C_i / ...);
    // d/dT of E(T) (1 + k T / Tc) is -(k / Tc)^2 T E(T).
    const real kTc = C(rcK) / C(rcTc);
    const real I = IntegralOfExponential(v, 30);
    return cv0 - kRefrigerantJ1 * kTc * kTc * T * E(T) * (VolumeSum(2, Dv(v)) + C(30) * I);
}

bool RefrigerantStableFrom(real T, real v)
{
    const Band band(T);
    if (v < RefrigerantVolumeLimit(T) || band.Has(v) || !Stable(T, v))
        return false;
    return HoldsOutward(T, v, band, [&](real u) { return Stable(T, u); });
}

real RefrigerantGasBranchLimit(real T, real* turn)
{
    const real b = C(rcB);
    const real least = RefrigerantVolumeLimit(T);
    // The band, which the range refuses, is stepped over: the branch goes
    // on beyond it.
    const Band band(T);
    auto holds = [&](real v) { return band.Has(v) || Stable(T, v); };
    // The volume where the limit lies, for a message that names it.
    auto at = [&](real v) {
        if (turn)
            *turn = v;
        return RefrigerantPressure(T, v);
    };
    real good = 50 * C(rcVc);
    for (real d = good / 1.02L; d > 1e-5L; d = d / 1.02L) {
        if (b + d < least) {
            // The record's density limit, unless the branch turns before it.
            if (Stable(T, least))
                return at(least);
            d = least - b;
        } else if (holds(b + d)) {
            good = d;
            continue;
        }
        // Between the last stable volume and this one, to a part in 1e9.
        real bad = d;
        for (int k = 0; k < 40 && good / bad > 1 + 1e-9L; ++k) {
            const real mid = std::sqrt(good * bad);
            (holds(b + mid) ? good : bad) = mid;
        }
        return at(b + good);
    }
    return at(MaxExtended(b + 1e-5L, least));
}

real RefrigerantStateIntEnergy()
{
    return RefrigerantState[rsH] - kRefrigerantJ2 * RefrigerantState[rsP] * RefrigerantState[rsV];
}

// ---- Residual functions -----------------------------------------------------

real RefrigerantSatPressureResidual(real T, real P, real)
{
    return RefrigerantSatPressure(T) - P;
}

real RefrigerantDewPressureResidual(real T, real P, real)
{
    return RefrigerantDewPressure(T) - P;
}

real RefrigerantVolumeQualityResidual(real T, real v, real x)
{
    const real P = TwoPhasePressure(T, x);
    if (ErrorNumber > 0)
        return -999;
    const real vg = RefrigerantVolume(T, P);
    const real vf = 1 / RefrigerantSatLiquidDensity(T);
    return (vg - (1 - x) * (vg - vf)) - v;
}

real RefrigerantEnthalpyResidual(real v, real h, real T)
{
    if (T <= 0)
        return Fail();
    return RefrigerantEnthalpy(T, v, RefrigerantPressure(T, v)) - h;
}

real RefrigerantEntropyResidual(real v, real s, real T)
{
    return RefrigerantEntropy(T, v) - s;
}

real RefrigerantEntropyVolumeResidual(real T, real s, real v)
{
    return RefrigerantEntropy(T, v) - s;
}

real RefrigerantEntropyQualityResidual(real T, real s, real x)
{
    const real P = TwoPhasePressure(T, x);
    if (ErrorNumber > 0)
        return -999;
    const Vapour g = VapourAt(T, P);
    return g.sg - (g.L / T) * (1 - x) - s;
}

real RefrigerantEnthalpyQualityResidual(real T, real h, real x)
{
    const real P = TwoPhasePressure(T, x);
    if (ErrorNumber > 0)
        return -999;
    const Vapour g = VapourAt(T, P);
    return g.hg - g.L * (1 - x) - h;
}

real RefrigerantIntEnergyQualityResidual(real T, real u, real x)
{
    const real P = TwoPhasePressure(T, x);
    if (ErrorNumber > 0)
        return -999;
    const Vapour g = VapourAt(T, P);
    return g.hg - (1 - x) * g.L - kRefrigerantJ2 * ((1 - x) * g.vf + x * g.vg) * P - u;
}

real RefrigerantEntropyPressureResidual(real T, real s, real P)
{
    const real ps = RefrigerantSatPressure(T);
    if (ErrorNumber > 0)
        return -999;
    if (P <= ps || P > C(rcPc))
        return RefrigerantEntropy(T, RefrigerantVolume(T, P)) - s;
    const Vapour g = VapourAt(T, ps);
    return g.sg - g.L / T - s;
}

real RefrigerantEnthalpyPressureResidual(real T, real h, real P)
{
    const real ps = RefrigerantSatPressure(T);
    if (ErrorNumber > 0)
        return -999;
    if (P <= ps)
        return RefrigerantEnthalpy(T, RefrigerantVolume(T, P), P) - h;
    const Vapour g = VapourAt(T, ps);
    return g.hg - g.L - h;
}

real RefrigerantIntEnergyTemperatureResidual(real P, real u, real T)
{
    const real v = RefrigerantVolume(T, P);
    if (ErrorNumber > 0)
        return -999;
    RefrigerantState[rsV] = v;
    RefrigerantState[rsH] = RefrigerantEnthalpy(T, v, P);
    return u - RefrigerantStateIntEnergy();
}

real RefrigerantIntEnergyPressureResidual(real T, real u, real P)
{
    if (T >= C(rcTc)) {
        // Above the critical temperature there is neither liquid nor a
        // two-phase band: the saturation pressures there are extrapolations.
        const real v = RefrigerantVolume(T, P);
        RefrigerantState[rsV] = v;
        RefrigerantState[rsH] = RefrigerantEnthalpy(T, v, P);
        return u - RefrigerantStateIntEnergy();
    }
    const real pb = RefrigerantSatPressure(T);
    if (ErrorNumber > 0)
        return -999;
    real pd = pb;
    if (RefrigerantKernelBlend()) {
        pd = RefrigerantDewPressure(T);
        if (ErrorNumber > 0)
            return -999;
    }
    if (P > pb) {
        const Vapour g = VapourAt(T, pb);
        RefrigerantState[rsH] = g.hg - g.L;
    } else if (P >= pd) {
        RefrigerantState[rsX] = pd != pb ? (P - pb) / (pd - pb) : 0;
        const Vapour g = VapourAt(T, P);
        RefrigerantState[rsH] = g.hg - g.L;
    } else {
        const real v = RefrigerantVolume(T, P);
        RefrigerantState[rsV] = v;
        RefrigerantState[rsH] = RefrigerantEnthalpy(T, v, P);
    }
    return u - RefrigerantStateIntEnergy();
}

} // namespace kav
