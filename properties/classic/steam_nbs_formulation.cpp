#include "properties/classic/steam_nbs_formulation.h"

#include "properties/classic/coefficient_table.h"
#include "properties/substance.h"
#include "runtime/error_state.h"

#include <cmath>
#include <map>
#include <new>
#include <string>

extern const unsigned char kav_nbs_steam_tsv[];
extern const std::size_t kav_nbs_steam_tsv_size;

namespace kav {

namespace {

constexpr real kT0 = 647.073L;
constexpr real kR = kSteamNBSGasConstant;
constexpr real kAlpha = 11;
constexpr real kBeta = 44.333333333333L;
constexpr real kGamma = 3.5L;
constexpr real kBetaMinusOne = 43.333333333333L;
constexpr real kBaseA = 28.16666667L;   // (alpha + beta + 1) / 2 as written
constexpr real kBaseB = 15.166666667L;  // -(alpha - beta + 3) / 2 as written
constexpr real kRefPressure = 0.101325L;
constexpr real kURef = -4328.455039L;
constexpr real kSRef = 7.6180802L;
constexpr real kCritT = 647.1422L;
constexpr real kCritP = 22.064L;
constexpr real kUpperT = kSteamNBSSaturationTop;
constexpr real kSwitchT = kSteamNBSSwitchT;

// The kept results of the last arguments.
struct BaseCache {
    real key = 0;
    real b = 0, B = 0, dbdT = 0, dBdT = 0;
} base;

struct ResidualCache {
    real keyT = -999, keyRho = -999;
    real Q = 0, dQ = 0, ur = 0, sr = 0, ar = 0;
} residual;

struct IdealCache {
    real key = -999;
    real ui = 0, si = 0;
} ideal;

const NBSSteamCoefficients& C() { return *NBSSteamCoefficientHandle; }

void BaseCoefficients(real T)
{
    if (T == base.key)
        return;
    const NBSSteamCoefficients& c = C();
    const real ratio = kT0 / T;
    real vj = 1;  // v_(j-1) = (T0/T)^(j-2) for j = 3..10
    real b = c.BaseP[0] + c.BaseP[1] * CalcLn(T / kT0);
    real B = c.BaseQ[0];
    real dbdT = c.BaseP[1] * ratio / kT0;
    real dBdT = 0;
    for (int j = 3; j <= 10; ++j) {
        vj *= ratio;
        const real p = c.BaseP[static_cast<std::size_t>(j - 1)];
        const real q = c.BaseQ[static_cast<std::size_t>(j - 1)];
        b += p * vj;
        B += q * vj;
        dbdT -= (j - 2) * p * vj / T;
        dBdT -= (j - 2) * q * vj / T;
    }
    base = {T, b, B, dbdT, dBdT};
}

struct BaseResult {
    real y, z, dz, ub, sb;
};

// The base function at (rho, T); the energy parts (u_b, s_b, with their
// logarithms) only when asked, as the pressure does not need them.
BaseResult BaseFunction(real rho, real T, bool energies)
{
    BaseCoefficients(T);
    BaseResult r{};
    r.y = base.b * rho / 4;
    const real x = 1 - r.y;
    const real poly = 1 + kAlpha * r.y + kBeta * r.y * r.y;
    const real ratio = base.B / base.b - kGamma;
    const real x3 = x * x * x;
    r.z = poly / x3 + 4 * r.y * ratio;
    r.dz = 3 * poly / (x3 * x) + (2 * kBeta * r.y + kAlpha) / x3 + 4 * ratio;
    if (!energies)
        return r;
    const real ab = -CalcLn(x) - kBetaMinusOne / x + kBaseA / (x * x) + 4 * r.y * ratio + kBaseB +
                    CalcLn(rho * T * kR / kRefPressure);
    r.ub = -T * base.dbdT * (r.z - 1 - rho * base.B) / base.b - rho * T * base.dBdT;
    r.sb = r.ub - ab;
    return r;
}

// The parts of the residual function that depend on T alone: the sums of
// the polynomial terms of each power k of (1 - exp(-rho)), for the pressure
// and for the temperature derivative, and the temperature factors of the
// Gaussian terms. The density iterations revisit one temperature many times.
struct TemperatureTerms {
    real key = -999;
    std::array<real, 10> G{}, H{};  // by k = 1..9
    std::array<real, 4> tau{}, gaussT{};
    real RT = 0;
} temperatureTerms;

void PrepareTemperatureTerms(real T)
{
    TemperatureTerms& t = temperatureTerms;
    if (T == t.key)
        return;
    const NBSSteamCoefficients& c = C();
    const real ratio = kT0 / T;
    std::array<real, 11> tl{};
    tl[0] = 1;
    for (std::size_t l = 1; l <= 10; ++l)
        tl[l] = tl[l - 1] * ratio;
    t.G.fill(0);
    t.H.fill(0);
    for (std::size_t i = 0; i < 36; ++i) {
        const std::size_t k = static_cast<std::size_t>(c.ResidualK[i] + 1);
        const std::size_t l = static_cast<std::size_t>(c.ResidualL[i]);
        const real g = c.ResidualG[i];
        t.G[k] += g * tl[l - 1];
        t.H[k] += g * (1 - static_cast<real>(l)) * tl[l];
    }
    for (std::size_t n = 0; n < 4; ++n) {
        t.tau[n] = T / c.GaussT[n] - 1;
        t.gaussT[n] = std::exp(-c.GaussBeta[n] * t.tau[n] * t.tau[n]);
    }
    t.RT = kR * T;
    t.key = T;
}

void ResidualFunction(real T, real rho)
{
    if (T == residual.keyT && rho == residual.keyRho)
        return;
    const NBSSteamCoefficients& c = C();
    PrepareTemperatureTerms(T);
    const TemperatureTerms& t = temperatureTerms;
    const real e = std::exp(-rho);
    const real q20 = 1 - e;
    const real a = 2 / rho - 1;
    const real b = e / q20;
    // The 36 polynomial terms, by their power k: r = rho^2 e q20^(k-1) and
    // q20^k by running products.
    real Q = 0, dQ = 0, ar = 0, dAdT = 0;
    real r = rho * rho * e;
    real qk = q20;
    for (std::size_t k = 1; k <= 9; ++k) {
        const real q = r * t.G[k];
        Q += q;
        dQ += (a + static_cast<real>(k - 1) * b) * q;
        ar += qk * t.G[k] / static_cast<real>(k);
        dAdT += qk * t.H[k] / static_cast<real>(k);
        r *= q20;
        qk *= q20;
    }
    ar /= t.RT;
    dAdT /= kT0;
    // The four Gaussian terms about the critical point.
    for (std::size_t i = 36; i < 40; ++i) {
        const real g = c.ResidualG[i];
        if (g == 0)
            break;
        const std::size_t n = i - 36;
        // Far from the term's temperature its factor is below 1E-300: what
        // it adds lies far below the last digit of every sum.
        if (t.gaussT[n] < 1e-300L)
            continue;
        const int k = c.ResidualK[i];
        const int l = c.ResidualL[i];
        const real rhoI = c.GaussRho[n];
        const real alpha = c.GaussAlpha[n];
        real delta = rho / rhoI - 1;
        if (std::fabs(delta) < 1e-10L)
            delta = 1e-10L;
        // Powers of delta by running products (k is at most 4, l at most 2).
        std::array<real, 5> d{};
        d[0] = 1;
        for (std::size_t j = 1; j < d.size(); ++j)
            d[j] = d[j - 1] * delta;
        auto power = [&](int j) { return j >= 0 && j < 5 ? d[static_cast<std::size_t>(j)] : CalcIntPower(j, delta); };
        const real E = power(l) * std::exp(-alpha * power(k)) * t.gaussT[n];
        const real m = l / delta - k * alpha * power(k - 1);
        const real F = rho * rho * m * E / rhoI;
        const real ratio = rho / rhoI;
        Q += g * F;
        dQ += g * ((2 / rho + m / rhoI) * F - ratio * ratio * E * (k * (k - 1) * alpha * power(k - 2) + l / (delta * delta)));
        ar += g * E / t.RT;
        dAdT += -2 * g * c.GaussBeta[n] * t.tau[n] * E / c.GaussT[n];
    }
    residual.keyT = T;
    residual.keyRho = rho;
    residual.Q = Q;
    residual.dQ = dQ;
    residual.ar = ar;
    residual.sr = -dAdT / kR;
    residual.ur = ar + residual.sr;
}

void IdealPart(real T)
{
    if (T == ideal.key)
        return;
    const NBSSteamCoefficients& c = C();
    const real tau = T / 100;
    const real L = CalcLn(tau);
    real g = -(c.IdealC[0] / tau + c.IdealC[1]) * L;
    real h = c.IdealC[1] + c.IdealC[0] * (1 - L) / tau;
    real power = 1 / (tau * tau * tau);  // tau^(i-6) from i = 3
    for (int i = 3; i <= 18; ++i) {
        const real ci = c.IdealC[static_cast<std::size_t>(i - 1)];
        g -= ci * power;
        h += (i - 6) * ci * power;
        power *= tau;
    }
    ideal.key = T;
    ideal.ui = h - 1;
    ideal.si = (h - 1) - (g - 1);
}

// Pressure (MPa) and its density slope at (rho, T); fills the caches.
real PressureAt(real rho, real T, real& dPdRho)
{
    ResidualFunction(T, rho);
    const BaseResult b = BaseFunction(rho, T, false);
    dPdRho = kR * T * (b.z + b.y * b.dz) + residual.dQ;
    return kR * T * rho * b.z + residual.Q;
}

real GibbsOverRT(real rho, real T)
{
    real U = 0, H = 0, S = 0;
    SteamNBSThermoFunctions(rho, T, U, H, S);
    return H - S;
}

// One step of the saturation iteration: the Gibbs-energy difference of the
// liquid and the vapour at P, with their densities.
real GibbsDifference(real& rhoL, real& rhoV, real T, real P)
{
    if (T <= kSwitchT) {
        BaseCoefficients(T);
        real slope = 0;
        rhoL = SteamNBSDensity(P, rhoL > 0 ? rhoL : 1.11L - 0.0004L * T, T, slope);
        const real gl = GibbsOverRT(rhoL, T);
        rhoV = SteamNBSDensity(P, rhoV > 0 ? rhoV : P / (kR * T), T, slope);
        rhoV = MaxExtended(rhoV, 5e-7L);
        const real gv = GibbsOverRT(rhoV, T);
        return gl - gv;
    }
    T = MinExtended(T, kUpperT);
    BaseCoefficients(T);
    const real theta = 1 - T / kCritT;
    rhoL = 0.32055176L + 1.3981L * CalcPower(theta, 0.43822L);
    rhoV = 0.32356942L - 1.29490281L * CalcPower(theta, 0.4282L);
    ResidualFunction(T, rhoV);
    BaseFunction(rhoV, T, false);
    return 0;
}

// The saturation iteration from the default starts is a function of T
// alone; the searches at a fixed temperature ask it again at every step.
struct SaturationMemo {
    real key = -999;
    real P = 0, rhoL = 0, rhoV = 0;
} saturationMemo;

void SaturationFromDefaultStarts(real T, real& P, real& rhoL, real& rhoV)
{
    SaturationMemo& m = saturationMemo;
    if (T == m.key && ErrorNumber <= 0) {
        P = m.P;
        rhoL = m.rhoL;
        rhoV = m.rhoV;
        return;
    }
    rhoL = 0;
    rhoV = 0;
    const bool clear = ErrorNumber <= 0;
    SteamNBSSaturationIteration(T, P, rhoL, rhoV);
    if (clear && ErrorNumber <= 0)
        m = {T, P, rhoL, rhoV};
}

bool CoefficientsFrom(NBSSteamCoefficients& block)
{
    std::map<std::string, std::map<int, real>> values;
    for (const CoefficientRow& row : ReadCoefficientRows(kav_nbs_steam_tsv, kav_nbs_steam_tsv_size)) {
        real index = 0, value = 0;
        if (row.fields.size() < 3 || !row.Number(1, index) || !row.Number(2, value))
            return false;
        values[row.fields[0]][static_cast<int>(index)] = value;
    }
    auto fill = [&](const char* name, auto& target) {
        const auto found = values.find(name);
        if (found == values.end() || found->second.size() != target.size())
            return false;
        for (std::size_t i = 0; i < target.size(); ++i) {
            const auto v = found->second.find(static_cast<int>(i + 1));
            if (v == found->second.end())
                return false;
            target[i] = static_cast<std::remove_reference_t<decltype(target[i])>>(v->second);
        }
        return true;
    };
    return fill("GaussT", block.GaussT) && fill("GaussRho", block.GaussRho) && fill("GaussBeta", block.GaussBeta) &&
           fill("GaussAlpha", block.GaussAlpha) && fill("BaseP", block.BaseP) && fill("BaseQ", block.BaseQ) &&
           fill("ResidualG", block.ResidualG) && fill("ResidualK", block.ResidualK) &&
           fill("ResidualL", block.ResidualL) && fill("IdealC", block.IdealC) &&
           fill("VaporPressureA", block.VaporPressureA);
}

} // namespace

void FillNBSSteamCoefs(NBSSteamCoefficients& block)
{
    if (!CoefficientsFrom(block)) {
        SetErrorText("The steam data of the program cannot be read.");
        ErrorNumber = 100;
    }
    base.key = 0;
}

void EnsureNBSSteamCoefficients()
{
    if (NBSSteamCoefficientHandle)
        return;
    auto* block = new (std::nothrow) NBSSteamCoefficients();
    if (!block) {
        ErrorNumber = 75;
        return;
    }
    const std::int32_t before = ErrorNumber;
    ErrorNumber = 0;
    FillNBSSteamCoefs(*block);
    if (ErrorNumber > 0) {
        delete block;
        return;
    }
    ErrorNumber = before;
    NBSSteamCoefficientHandle = block;  // kept for the rest of the run
    ++NBSSteamCoefficientFills;
}

void ResetSteamNBSCaches()
{
    base.key = -999;
    residual.keyT = -999;
    residual.keyRho = -999;
    ideal.key = -999;
}

void SteamNBSThermoFunctions(real rho, real T, real& U, real& H, real& S)
{
    IdealPart(T);
    ResidualFunction(T, rho);
    const BaseResult b = BaseFunction(rho, T, true);
    U = b.ub + residual.ur + ideal.ui - kURef / T;
    H = U + b.z + residual.Q / (kR * T * rho);
    S = b.sb + residual.sr + ideal.si - kSRef;
}

real SteamNBSPressure(real rho, real T)
{
    real slope = 0;
    return PressureAt(rho, T, slope);
}

real SteamNBSDensity(real P, real start, real T, real& dPdRho)
{
    // A density whose slope stays negative is moved at most this often in
    // one pass before the pass goes on with it.
    constexpr int kMaxMoves = 1000;
    real d = start;
    dPdRho = 0;
    int moves = 0;
    for (int pass = 1; pass <= 31; ++pass) {
        real Pd = 0;
        while (true) {
            if (d <= 0)
                d = 1e-8L;
            if (d > 1.9L)
                d = 1.9L;
            Pd = PressureAt(d, T, dPdRho);
            if (dPdRho > 0)
                break;
            d = start >= 0.2967L ? 1.02L * d : 0.98L * d;
            if (pass > 10)
                break;
            if (++moves > kMaxMoves) {
                // No density with a rising pressure (a temperature at or
                // below 0 K): the search would turn for ever between the
                // density bounds.
                if (ErrorNumber <= 0)
                    ErrorNumber = 210;
                return d;
            }
        }
        const real dP = std::fabs(1 - Pd / P);
        if (dP < 1e-8L || (start > 0.3L && dP < 1e-7L) || (start > 0.7L && dP < 1e-6L))
            break;
        real x = (P - Pd) / MaxExtended(1.1L * dPdRho, 0.1L);
        if (std::fabs(x) > 0.1L)
            x = x > 0 ? 0.1L : -0.1L;
        d += x;
        if (d <= 0)
            d = 1e-8L;
    }
    return d;
}

real SteamNBSSatPressure(real T)
{
    if (T < 273.15L)
        return std::exp(-5674.5359L / T - 0.51523057L - 0.009677843L * T + 6.2215701e-7L * T * T +
                        2.0747825e-9L * T * T * T - 9.484024e-13L * T * T * T * T + 4.1635019L * CalcLn(T)) /
               1000;
    if (T <= 314)
        return 0.1L * std::exp(6.3573118L - 8858.843L / T + 607.56335L * CalcPower(T, -0.6L));
    const NBSSteamCoefficients& c = C();
    const real theta = T / kCritT;
    const real w = std::fabs(1 - theta);
    real sum = 0;
    for (int i = 1; i <= 8; ++i)
        sum += c.VaporPressureA[static_cast<std::size_t>(i - 1)] * CalcPower(w, (i + 1) / 2.0L);
    return kCritP * std::exp(sum / theta);
}

real SteamNBSSatPressureSlope(real T)
{
    const NBSSteamCoefficients& c = C();
    const real theta = T / kCritT;
    const real w = 1 - theta;
    real s1 = 0, s2 = 0;
    for (int i = 1; i <= 8; ++i) {
        const real term = c.VaporPressureA[static_cast<std::size_t>(i - 1)] * CalcPower(w, (i + 1) / 2.0L);
        s1 += term;
        s2 += term / w * ((1 - i) / 2.0L - 1 / theta);
    }
    return kCritP * std::exp(s1 / theta) * s2;
}

real SteamNBSSublimationTemperature(real P)
{
    // The secant runs on ln P, nearly linear in T over the ice branch, to a
    // relative tolerance: on P itself with the tolerance 1e-6 MPa it stopped
    // as soon as the pressure fell below a pascal, at a temperature a tenth
    // of a kelvin off at 100 Pa and tens of kelvins off below 1 Pa, or not
    // at all within its passes.
    if (!(P > 0)) {
        ErrorNumber = 210;
        return 999;
    }
    const real lnP = std::log(P);
    auto residual = [&](real T) { return CalcLn(SteamNBSSatPressure(T)) - lnP; };
    // Both start points lie on the ice branch.
    real Ta = 270;
    real fa = residual(Ta);
    real Tb = Ta - 2;
    real Tn = Tb;
    int passes = 0;
    while (ErrorNumber == 0 && passes < 21) {
        ++passes;
        PollUserBreak();
        const real fb = residual(Tb);
        // Equal residuals give no secant: the point stays and the step counts.
        Tn = fb == fa ? Tb : Tb - fb * (Tb - Ta) / (fb - fa);
        if (std::fabs(fb) < 1e-12L)
            break;
        Ta = Tb;
        fa = fb;
        Tb = Tn;
    }
    if (passes >= 21)
        ErrorNumber = 210;
    return Tn;
}

real SteamNBSSatTemperature(real P)
{
    const real Pm = P / 1000;
    if (Pm < 0) {
        ErrorNumber = 208;
        return 999;
    }
    if (Pm < 6.109e-4L)
        return SteamNBSSublimationTemperature(Pm);
    if (Pm > kCritP) {
        ErrorNumber = 209;
        return 999;
    }
    const real x = CalcLn(Pm) + 2.302585L;
    real T = (((0.0193855L * x + 0.24834L) * x + 2.3819L) * x + 22.7589L) * x + 372.83L;
    for (int pass = 1; pass <= 12; ++pass) {
        PollUserBreak();
        T = MinExtended(MaxExtended(T, 273.15L), kUpperT);
        const real Ps = SteamNBSSatPressure(T);
        if (ErrorNumber > 0)
            return 999;
        if (std::fabs(1 - Ps / Pm) < 1e-5L)
            break;
        T = T * (1 + (Pm - Ps) / SteamNBSSatPressureSlope(T));
    }
    return T;
}

void SteamNBSSaturationIteration(real T, real& P, real& rhoL, real& rhoV)
{
    P = SteamNBSSatPressure(T);
    for (int pass = 1; pass <= 26; ++pass) {
        PollUserBreak();
        const real delta = GibbsDifference(rhoL, rhoV, T, P);
        const real dv = 1 / rhoV - 1 / rhoL;
        if (std::fabs(dv) > 1e-6L)
            P += delta * kR * T / dv;
        if (ErrorNumber > 0)
            return;
        if (pass == 26) {
            ErrorNumber = 210;
            return;
        }
        if (std::fabs(delta) < 1e-6L)
            return;
    }
}

void SteamNBSIceState(real T, real& P, real& v, real& u, real& h, real& s)
{
    P = SteamNBSSatPressure(T);
    v = 3.71611e-10L * T * T + 0.001070003L - 2.49936e-8L * T;
    h = -647.595L + 0.274292L * T + 0.002910583L * T * T + 1.083437e-6L * T * T * T + 1.07e-6L * P;
    s = 0.274292L * CalcLn(T) + 1.625155e-6L * T * T + 0.00582198L * T - 4.470727L +
        (7.43288e-10L * T - 2.49936e-8L) * (101.325L - P);
    u = h - 1000 * P * v;
}

SteamNBSSaturated SteamNBSSaturationState(real T)
{
    const SteamNBSSaturated failed{999, 999, 999, 999, 999, 999, 999, 999, 999};
    if (!(T <= kUpperT)) {
        ErrorNumber = 209;
        return failed;
    }
    ResetSteamNBSCaches();
    BaseCoefficients(T);
    real P = 0, rhoL = 0, rhoV = 0;
    SaturationFromDefaultStarts(T, P, rhoL, rhoV);
    // Below the triple point the liquid side is ice, whose sublimation
    // pressure replaces the iteration's: the equality of the supercooled
    // liquid's and the vapour's Gibbs energies, which no longer converges
    // below about 240 K, would give the vapour no more than its start.
    const bool belowTriple = T < 273.15L;
    const bool iterationFailed = belowTriple && ErrorNumber == 210;
    if (iterationFailed)
        ErrorNumber = 0;
    if (ErrorNumber > 0)
        return failed;
    SteamNBSSaturated r{};
    real U = 0, H = 0, S = 0;
    const real RT = kR * T;
    if (belowTriple) {
        SteamNBSIceState(T, P, r.vf, r.uf, r.hf, r.sf);
        if (iterationFailed)
            rhoV = P / RT;
    } else {
        real slope = 0;
        const real rho = T <= kSwitchT ? SteamNBSDensity(P, rhoL, T, slope) : rhoL;
        SteamNBSThermoFunctions(rho, T, U, H, S);
        r.vf = 0.001L / rho;
        r.uf = U * RT;
        r.hf = H * RT;
        r.sf = S * kR;
    }
    real slope = 0;
    const real rho = T <= kSwitchT ? SteamNBSDensity(P, rhoV, T, slope) : rhoV;
    SteamNBSThermoFunctions(rho, T, U, H, S);
    r.vg = 0.001L / rho;
    r.ug = U * RT;
    r.hg = H * RT;
    r.sg = S * kR;
    r.P = 1000 * P;
    // A fault inside (a value that is not a number) is the critical-point error.
    for (real value : {r.P, r.vf, r.vg, r.uf, r.ug, r.hf, r.hg, r.sf, r.sg})
        if (!std::isfinite(value) || ErrorNumber > 0) {
            ErrorNumber = 209;
            return failed;
        }
    return r;
}

real SteamNBSStateAtVolume(real v, real T, SteamNBSSinglePhase& out)
{
    ResetSteamNBSCaches();
    BaseCoefficients(T);
    const real rho = 0.001L / v;
    const real P = 1000 * SteamNBSPressure(rho, T);
    out.v = v;
    real U = 0, H = 0, S = 0;
    SteamNBSThermoFunctions(rho, T, U, H, S);
    out.u = U * kR * T;
    out.h = H * kR * T;
    out.s = S * kR;
    out.x = 0;
    return P;
}

void SteamNBSSinglePhaseState(real P, real T, SteamNBSSinglePhase& out)
{
    ResetSteamNBSCaches();
    const real Pm = P / 1000;
    BaseCoefficients(T);
    real start = Pm / (0.4L * T);
    real Ps = 20000, rhoL = 0, rhoV = 0;
    // From 273.15 K the saturation-pressure correlation lies within 0.15 %
    // of the iterated saturation pressure: a pressure well below it is
    // vapour, and the iteration would only confirm that. Below 273.15 K the
    // correlation gives the sublimation pressure, below the supercooled
    // liquid's: a pressure up to it is vapour too (and the iteration, which
    // no longer converges below about 244 K, would refuse the state).
    const real Pcorrelation = SteamNBSSatPressure(T);
    const bool plainlyVapour = T >= 273.15L ? Pm < 0.98L * Pcorrelation : Pm <= Pcorrelation;
    if (T < kUpperT && !plainlyVapour)
        SaturationFromDefaultStarts(T, Ps, rhoL, rhoV);
    if (ErrorNumber > 0) {
        out.u = out.h = out.s = 0;
        out.x = 0;
        return;
    }
    if (Pm > Ps) {
        start = rhoL;
        out.x = -100;
    } else {
        out.x = 100;
    }
    real slope = 0;
    real rho = SteamNBSDensity(Pm, start, T, slope);
    rho = SteamNBSDensity(Pm, rho, T, slope);
    out.v = 0.001L / rho;
    real U = 0, H = 0, S = 0;
    SteamNBSThermoFunctions(rho, T, U, H, S);
    out.u = U * kR * T;
    out.h = H * kR * T;
    out.s = S * kR;
}

} // namespace kav
