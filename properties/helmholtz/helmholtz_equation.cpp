#include "properties/helmholtz/helmholtz_equation.h"

#include "properties/helmholtz/fast_math.h"
#include "runtime/arithmetic.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kav {

namespace {

using real = long double;

// Index of each output in a sums array.
enum : int { kA = 0, kD = 1, kDD = 2, kT = 3, kTT = 4, kDT = 5 };

// exp(-x), taken as 0 once x exceeds 700 (the factor no longer counts and
// its evaluation is skipped).
inline real GuardedExpMinus(real x)
{
    return x > 700 ? 0.0L : fastmath::Exp(-x);
}

// A Gaussian or non-analytic factor exp(-x) with x above this is below
// 1.8e-35: with the largest coefficients and derivative factors of the
// shipped equations its term stays some 1e-20 below a unit in the last place
// of every sum it joins, so it is skipped (the sums come out the same).
constexpr real kNegligibleExponent = 80;

std::uint16_t CheckedIndex(std::size_t i)
{
    if (i > 0xFFFF)
        throw std::logic_error("too many distinct exponents in a coefficient file");
    return static_cast<std::uint16_t>(i);
}

} // namespace

// ---------------------------------------------------------------------------
// Residual part

std::uint16_t ResidualHelmholtz::AddExpFactor(long double gamma, long double l)
{
    for (std::size_t i = 0; i < expFactors_.size(); ++i)
        if (expFactors_[i].gamma == gamma && expFactors_[i].l == l)
            return CheckedIndex(i);
    expFactors_.push_back(ExpFactor{gamma, l, CheckedIndex(deltaPowers_.Add(l))});
    return CheckedIndex(expFactors_.size() - 1);
}

void ResidualHelmholtz::LoadPower(const CoefficientTable& table, PowerTerms& terms)
{
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        const real n = table.Number(r, "n");
        const real d = table.Number(r, "d");
        const real t = table.Number(r, "t");
        const real l = table.Number(r, "l");
        const real gamma = table.NumberOr(r, "gamma", 1.0L);
        terms.n.push_back(n);
        terms.d.push_back(d);
        terms.t.push_back(t);
        terms.l.push_back(l);
        terms.tauIndex.push_back(CheckedIndex(tauPowers_.Add(t)));
        terms.deltaIndex.push_back(CheckedIndex(deltaPowers_.Add(d)));
        // Factor 0 is "no exponential" (l = 0).
        terms.expIndex.push_back(l == 0 ? std::uint16_t{0} : AddExpFactor(gamma, l));
    }
}

void ResidualHelmholtz::Load(const CoefficientFile& file)
{
    *this = ResidualHelmholtz{};
    expFactors_.push_back(ExpFactor{0, 0, CheckedIndex(deltaPowers_.Add(0))});
    if (const CoefficientTable* t = file.Find("residual_power"))
        LoadPower(*t, power_);
    if (const CoefficientTable* t = file.Find("residual_shifted"))
        LoadPower(*t, shifted_);
    if (const CoefficientTable* t = file.Find("residual_gaussian")) {
        for (std::size_t r = 0; r < t->RowCount(); ++r) {
            Gaussian g{};
            g.n = t->Number(r, "n");
            g.d = t->Number(r, "d");
            g.t = t->Number(r, "t");
            g.alpha = t->Number(r, "alpha");
            g.beta = t->Number(r, "beta");
            g.gamma = t->Number(r, "gamma");
            g.epsilon = t->Number(r, "epsilon");
            g.tauIndex = CheckedIndex(tauPowers_.Add(g.t));
            g.deltaIndex = CheckedIndex(deltaPowers_.Add(g.d));
            g.deltaFactor = AddSquareFactor(gaussDeltaFactors_, g.alpha, g.epsilon);
            g.tauFactor = AddSquareFactor(gaussTauFactors_, g.beta, g.gamma);
            gaussian_.push_back(g);
        }
    }
    if (const CoefficientTable* t = file.Find("residual_nonanalytic")) {
        for (std::size_t r = 0; r < t->RowCount(); ++r) {
            NonAnalytic a{};
            a.n = t->Number(r, "n");
            a.a = t->Number(r, "a");
            a.b = t->Number(r, "b");
            a.A = t->Number(r, "A");
            a.B = t->Number(r, "B");
            a.C = t->Number(r, "C");
            a.D = t->Number(r, "D");
            a.beta = t->Number(r, "beta");
            a.group = 0xFFFF;
            for (std::size_t k = 0; k < nonAnalyticGroups_.size(); ++k)
                if (nonAnalyticGroups_[k].a == a.a && nonAnalyticGroups_[k].beta == a.beta)
                    a.group = CheckedIndex(k);
            if (a.group == 0xFFFF) {
                nonAnalyticGroups_.push_back(NonAnalyticGroup{a.a, a.beta});
                a.group = CheckedIndex(nonAnalyticGroups_.size() - 1);
            }
            nonAnalytic_.push_back(a);
        }
    }
    if (TermCount() == 0)
        throw std::logic_error(file.Name() + " has no residual terms");
    GroupPowerTerms();
    cache_.tauPow.assign(tauPowers_.Size(), 0);
    cache_.deltaPow.assign(deltaPowers_.Size(), 0);
    cache_.expValue.assign(expFactors_.size(), 0);
    cache_.expArg.assign(expFactors_.size(), 0);
    for (std::vector<long double>* v : {&cache_.groupTau, &cache_.groupTauD, &cache_.groupTauDD, &cache_.groupTauT,
                                        &cache_.groupTauTD, &cache_.groupTauTT})
        v->assign(groups_.d.size(), 0);
    cache_.shiftedBase.assign(shifted_.n.size(), 0);
    cache_.gaussDelta.assign(gaussDeltaFactors_.size(), LazyExp{});
    cache_.gaussTau.assign(gaussTauFactors_.size(), LazyExp{});
    cache_.psiDelta.assign(nonAnalytic_.size(), LazyExp{});
    cache_.psiTau.assign(nonAnalytic_.size(), LazyExp{});
    cache_.groupPowers.assign(nonAnalyticGroups_.size(), Cache::GroupPowers{});
}

void ResidualHelmholtz::GroupPowerTerms()
{
    groups_ = PowerGroups{};
    std::vector<std::size_t> termGroup(power_.n.size(), 0);
    for (std::size_t e = 0; e < expFactors_.size(); ++e) {
        groups_.expStart.push_back(CheckedIndex(groups_.d.size()));
        const std::size_t first = groups_.d.size();
        for (std::size_t i = 0; i < power_.n.size(); ++i) {
            if (power_.expIndex[i] != e)
                continue;
            std::size_t g = first;
            while (g < groups_.d.size() && groups_.deltaIndex[g] != power_.deltaIndex[i])
                ++g;
            if (g == groups_.d.size()) {
                groups_.deltaIndex.push_back(power_.deltaIndex[i]);
                groups_.d.push_back(power_.d[i]);
            }
            termGroup[i] = g;
        }
    }
    groups_.expStart.push_back(CheckedIndex(groups_.d.size()));
    for (std::size_t g = 0; g < groups_.d.size(); ++g) {
        groups_.termStart.push_back(CheckedIndex(groups_.terms.size()));
        for (std::size_t i = 0; i < power_.n.size(); ++i)
            if (termGroup[i] == g)
                groups_.terms.push_back(CheckedIndex(i));
    }
    groups_.termStart.push_back(CheckedIndex(groups_.terms.size()));
}

std::uint16_t ResidualHelmholtz::AddSquareFactor(std::vector<SquareFactor>& list, long double scale, long double shift)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].scale == scale && list[i].shift == shift)
            return CheckedIndex(i);
    list.push_back(SquareFactor{scale, shift});
    return CheckedIndex(list.size() - 1);
}

std::size_t ResidualHelmholtz::TermCount() const
{
    return power_.n.size() + shifted_.n.size() + gaussian_.size() + nonAnalytic_.size();
}

void ResidualHelmholtz::PrepareTau(long double tau) const
{
    tauPowers_.Evaluate(tau, cache_.tauPow.data());
    const real* tauPow = cache_.tauPow.data();
    // The sums with t as well: every state asks its tau derivative at each
    // tau, its second only for the heat capacities (PrepareTauSums).
    for (std::size_t g = 0; g + 1 < groups_.termStart.size(); ++g) {
        real c = 0, ct = 0;
        for (std::size_t k = groups_.termStart[g]; k < groups_.termStart[g + 1]; ++k) {
            const std::uint16_t i = groups_.terms[k];
            const real term = power_.n[i] * tauPow[power_.tauIndex[i]];
            c += term;
            ct += term * power_.t[i];
        }
        const real d = groups_.d[g];
        cache_.groupTau[g] = c;
        cache_.groupTauD[g] = c * d;
        cache_.groupTauDD[g] = c * (d * (d - 1));
        cache_.groupTauT[g] = ct;
        cache_.groupTauTD[g] = ct * d;
    }
    cache_.tauSums = 1;
    for (std::size_t k = 0; k < gaussTauFactors_.size(); ++k) {
        const real x = tau - gaussTauFactors_[k].shift;
        cache_.gaussTau[k] = LazyExp{gaussTauFactors_[k].scale * x * x, 0, false};
    }
    for (std::size_t k = 0; k < nonAnalytic_.size(); ++k)
        cache_.psiTau[k] = LazyExp{nonAnalytic_[k].D * (tau - 1) * (tau - 1), 0, false};
    cache_.tau = tau;
    cache_.tauValid = true;
}

// The groups' sums of n tau^t t and n tau^t t (t - 1), formed when a tau
// derivative is first asked at this tau.
void ResidualHelmholtz::PrepareTauSums(unsigned need) const
{
    const bool wantT = (need & (kAlphaTau | kAlphaDeltaTau)) && !(cache_.tauSums & 1);
    const bool wantTT = (need & kAlphaTauTau) && !(cache_.tauSums & 2);
    if (!wantT && !wantTT)
        return;
    const real* tauPow = cache_.tauPow.data();
    for (std::size_t g = 0; g + 1 < groups_.termStart.size(); ++g) {
        real ct = 0, ctt = 0;
        for (std::size_t k = groups_.termStart[g]; k < groups_.termStart[g + 1]; ++k) {
            const std::uint16_t i = groups_.terms[k];
            const real term = power_.n[i] * tauPow[power_.tauIndex[i]];
            const real t = power_.t[i];
            ct += term * t;
            if (wantTT)
                ctt += term * (t * (t - 1));
        }
        if (wantT) {
            cache_.groupTauT[g] = ct;
            cache_.groupTauTD[g] = ct * groups_.d[g];
        }
        if (wantTT)
            cache_.groupTauTT[g] = ctt;
    }
    cache_.tauSums |= (wantT ? 1u : 0u) | (wantTT ? 2u : 0u);
}

void ResidualHelmholtz::PrepareDelta(long double delta) const
{
    deltaPowers_.Evaluate(delta, cache_.deltaPow.data());
    cache_.expValue[0] = 1;
    cache_.expArg[0] = 0;
    for (std::size_t k = 1; k < expFactors_.size(); ++k) {
        const ExpFactor& f = expFactors_[k];
        const real x = f.gamma * cache_.deltaPow[f.deltaIndex];
        cache_.expValue[k] = GuardedExpMinus(x);
        cache_.expArg[k] = f.l * x;
    }
    for (std::size_t k = 0; k < gaussDeltaFactors_.size(); ++k) {
        const real x = delta - gaussDeltaFactors_[k].shift;
        cache_.gaussDelta[k] = LazyExp{gaussDeltaFactors_[k].scale * x * x, 0, false};
    }
    const real dm1sq = (delta - 1) * (delta - 1);
    for (std::size_t k = 0; k < nonAnalytic_.size(); ++k)
        cache_.psiDelta[k] = LazyExp{nonAnalytic_[k].C * dm1sq, 0, false};
    for (Cache::GroupPowers& g : cache_.groupPowers)
        g.have = false;
    cache_.delta = delta;
    cache_.deltaValid = true;
}

void ResidualHelmholtz::PreparePoint() const
{
    for (std::size_t i = 0; i < shifted_.n.size(); ++i)
        cache_.shiftedBase[i] = shifted_.n[i] * cache_.tauPow[shifted_.tauIndex[i]] * cache_.deltaPow[shifted_.deltaIndex[i]];
    cache_.have = 0;
    cache_.pointValid = true;
}

// Power family: with b = n delta^d tau^t exp(-gamma delta^l) and
// g = l gamma delta^l, D = d - g:
//   delta a_d = b D,  delta^2 a_dd = b (D (D - 1) - l g),
//   tau a_t = b t,  tau^2 a_tt = b t (t - 1),  delta tau a_dt = b t D.
// Summed by groups of one factor F = delta^d E, E = exp(-gamma delta^l), whose
// sums of n tau^t, n tau^t t and n tau^t t (t - 1) (times d and d (d - 1))
// are formed once per tau: with C the group's sum of n tau^t,
//   sum of b D = E (sum of C d delta^d - g sum of C delta^d),
//   sum of b (D (D - 1) - l g) = E (sum of C d (d - 1) delta^d
//       - 2 g sum of C d delta^d + (g^2 + g - l g) sum of C delta^d).
void ResidualHelmholtz::AddPowerSums(unsigned need, long double out[6]) const
{
    const real* deltaPow = cache_.deltaPow.data();
    const real* expValue = cache_.expValue.data();
    const real* arg = cache_.expArg.data();
    const real* c0 = cache_.groupTau.data();
    const real* c0d = cache_.groupTauD.data();
    const std::uint16_t* groupDelta = groups_.deltaIndex.data();
    const bool wantA = need & (kAlpha | kAlphaDelta | kAlphaDeltaDelta);
    const bool wantD = need & (kAlphaDelta | kAlphaDeltaDelta);
    const bool wantDD = need & kAlphaDeltaDelta;
    const bool wantT = need & (kAlphaTau | kAlphaDeltaTau);
    const bool wantTD = need & kAlphaDeltaTau;
    const bool wantTT = need & kAlphaTauTau;
    real sa = 0, sd = 0, sdd = 0, st = 0, stt = 0, sdt = 0;
    for (std::size_t e = 0; e + 1 < groups_.expStart.size(); ++e) {
        const std::size_t first = groups_.expStart[e], last = groups_.expStart[e + 1];
        if (first == last)
            continue;
        real a = 0, ad = 0, add = 0, t = 0, td = 0, tt = 0;
        if (need == kAlphaDelta) {
            // The density iterations' question (tau fixed), asked once at each density.
            for (std::size_t g = first; g < last; ++g) {
                const real p = deltaPow[groupDelta[g]];
                a += c0[g] * p;
                ad += c0d[g] * p;
            }
        } else {
            for (std::size_t g = first; g < last; ++g) {
                const real p = deltaPow[groupDelta[g]];
                if (wantA)
                    a += c0[g] * p;
                if (wantD)
                    ad += c0d[g] * p;
                if (wantDD)
                    add += cache_.groupTauDD[g] * p;
                if (wantT)
                    t += cache_.groupTauT[g] * p;
                if (wantTD)
                    td += cache_.groupTauTD[g] * p;
                if (wantTT)
                    tt += cache_.groupTauTT[g] * p;
            }
        }
        const real E = expValue[e], G = arg[e];
        if (need & kAlpha)
            sa += E * a;
        if (need & kAlphaDelta)
            sd += E * (ad - G * a);
        if (wantDD)
            sdd += E * (add - 2 * G * ad + (G * G + G - expFactors_[e].l * G) * a);
        if (need & kAlphaTau)
            st += E * t;
        if (wantTT)
            stt += E * tt;
        if (wantTD)
            sdt += E * (td - G * t);
    }
    out[kA] += sa;
    out[kD] += sd;
    out[kDD] += sdd;
    out[kT] += st;
    out[kTT] += stt;
    out[kDT] += sdt;
}

// Shifted family f = b (E - 1), b = n delta^d tau^t, E = exp(-gamma delta^l),
// g = l gamma delta^l:
//   delta f_d = b (d (E - 1) - g E),
//   delta^2 f_dd = (d - 1) delta f_d + b E (g^2 - d g - l g),
//   tau derivatives by t and t (t - 1), delta tau f_dt = t delta f_d.
void ResidualHelmholtz::AddShiftedSums(unsigned need, long double out[6]) const
{
    for (std::size_t i = 0; i < shifted_.n.size(); ++i) {
        const real b = cache_.shiftedBase[i];
        const real E = cache_.expValue[shifted_.expIndex[i]];
        const real g = cache_.expArg[shifted_.expIndex[i]];
        const real d = shifted_.d[i], t = shifted_.t[i], l = shifted_.l[i];
        const real f = b * (E - 1);
        const real fd = b * (d * (E - 1) - g * E);
        out[kA] += f;
        out[kD] += fd;
        out[kDD] += (d - 1) * fd + b * E * (g * g - d * g - l * g);
        out[kT] += t * f;
        out[kTT] += t * (t - 1) * f;
        out[kDT] += t * fd;
    }
    (void)need;
}

// Gaussian family: with b the term, Dg = d - 2 alpha delta (delta - epsilon)
// and Tg = t - 2 beta tau (tau - gamma):
//   delta a_d = b Dg, delta^2 a_dd = b (Dg^2 - d - 2 alpha delta^2),
//   tau a_t = b Tg, tau^2 a_tt = b (Tg^2 - t - 2 beta tau^2), delta tau a_dt = b Dg Tg.
void ResidualHelmholtz::AddGaussianSums(unsigned need, long double out[6]) const
{
    const real delta = cache_.delta, tau = cache_.tau;
    for (const Gaussian& g : gaussian_) {
        LazyExp& ed = cache_.gaussDelta[g.deltaFactor];
        LazyExp& et = cache_.gaussTau[g.tauFactor];
        if (ed.arg + et.arg > kNegligibleExponent)
            continue;
        const real dd = delta - g.epsilon, dt = tau - g.gamma;
        const real b = g.n * cache_.deltaPow[g.deltaIndex] * cache_.tauPow[g.tauIndex] * ed.Value() * et.Value();
        const real Dg = g.d - 2 * g.alpha * delta * dd;
        const real Tg = g.t - 2 * g.beta * tau * dt;
        if (need & kAlpha)
            out[kA] += b;
        if (need & kAlphaDelta)
            out[kD] += b * Dg;
        if (need & kAlphaDeltaDelta)
            out[kDD] += b * (Dg * Dg - g.d - 2 * g.alpha * delta * delta);
        if (need & kAlphaTau)
            out[kT] += b * Tg;
        if (need & kAlphaTauTau)
            out[kTT] += b * (Tg * Tg - g.t - 2 * g.beta * tau * tau);
        if (need & kAlphaDeltaTau)
            out[kDT] += b * Dg * Tg;
    }
}

// Non-analytic family (IAPWS-95 form), summed as derivatives proper (not
// reduced): every real power of a base that is not positive is 0, the powers
// Delta^(b-1) and Delta^(b-2) are 0 where Delta is 0, and at delta = 1 the
// second delta derivative of Delta is taken as 0. A term whose psi is
// negligible (kNegligibleExponent) costs nothing.
void ResidualHelmholtz::AddNonAnalyticSums(unsigned need, long double out[6]) const
{
    const real delta = cache_.delta, tau = cache_.tau;
    const real dm1 = delta - 1, dm1sq = dm1 * dm1, tm1 = tau - 1;
    const bool wantDelta = need & (kAlphaDelta | kAlphaDeltaDelta | kAlphaDeltaTau);
    const bool wantTau = need & (kAlphaTau | kAlphaTauTau | kAlphaDeltaTau);
    real sA = 0, sD = 0, sDD = 0, sT = 0, sTT = 0, sDT = 0;
    for (std::size_t k = 0; k < nonAnalytic_.size(); ++k) {
        const NonAnalytic& c = nonAnalytic_[k];
        LazyExp& psiD0 = cache_.psiDelta[k];
        LazyExp& psiT0 = cache_.psiTau[k];
        if (psiD0.arg + psiT0.arg > kNegligibleExponent)
            continue;
        const real psi = psiD0.Value() * psiT0.Value();
        // ((delta-1)^2)^e by one logarithm per group; the lower powers by
        // division, and all of them 0 where (delta-1)^2 is 0.
        Cache::GroupPowers& gp = cache_.groupPowers[c.group];
        const real inv2beta = 1 / (2 * c.beta);
        if (!gp.have) {
            gp = Cache::GroupPowers{};
            if (dm1sq > 0) {
                const real ln = std::log(dm1sq);
                gp.p1 = fastmath::Exp(inv2beta * ln);
                gp.pa = fastmath::Exp(c.a * ln);
                gp.p1m1 = gp.p1 / dm1sq;
                gp.p1m2 = gp.p1m1 / dm1sq;
                gp.pam1 = gp.pa / dm1sq;
                gp.pam2 = gp.pam1 / dm1sq;
            }
            gp.have = true;
        }
        const real theta = (1 - tau) + c.A * gp.p1;
        const real Delta = theta * theta + c.B * gp.pa;
        real Db = 0, Db1 = 0, Db2 = 0;
        if (Delta > 0) {
            Db = fastmath::Exp(c.b * std::log(Delta));
            Db1 = Db / Delta;
            Db2 = Db1 / Delta;
        }
        sA += c.n * Db * delta * psi;
        real dDd = 0, dDbd = 0, psiD = 0, pw1 = 0;
        if (wantDelta) {
            pw1 = gp.p1m1;
            dDd = dm1 * (c.A * theta * (2 / c.beta) * pw1 + 2 * c.B * c.a * gp.pam1);
            dDbd = c.b * Db1 * dDd;
            psiD = -2 * c.C * dm1 * psi;
            sD += c.n * (Db * (psi + delta * psiD) + dDbd * delta * psi);
            if (need & kAlphaDeltaDelta) {
                real d2Dd2 = 0;
                if (dm1 != 0)
                    d2Dd2 = dDd / dm1 +
                            dm1sq * (4 * c.B * c.a * (c.a - 1) * gp.pam2 +
                                     2 * c.A * c.A * (1 / (c.beta * c.beta)) * pw1 * pw1 +
                                     c.A * theta * (4 / c.beta) * (inv2beta - 1) * gp.p1m2);
                const real d2Dbd2 = c.b * (Db1 * d2Dd2 + (c.b - 1) * Db2 * dDd * dDd);
                const real psiDD = (2 * c.C * dm1sq - 1) * 2 * c.C * psi;
                sDD += c.n * (Db * (2 * psiD + delta * psiDD) + 2 * dDbd * (psi + delta * psiD) + d2Dbd2 * delta * psi);
            }
        }
        if (wantTau) {
            const real dDbt = -2 * theta * c.b * Db1;
            const real psiT = -2 * c.D * tm1 * psi;
            sT += c.n * delta * (dDbt * psi + Db * psiT);
            if (need & kAlphaTauTau) {
                const real d2Dbt2 = 2 * c.b * Db1 + 4 * theta * theta * c.b * (c.b - 1) * Db2;
                const real psiTT = (2 * c.D * tm1 * tm1 - 1) * 2 * c.D * psi;
                sTT += c.n * delta * (d2Dbt2 * psi + 2 * dDbt * psiT + Db * psiTT);
            }
            if (need & kAlphaDeltaTau) {
                const real d2Dbdt = -c.A * c.b * (2 / c.beta) * Db1 * dm1 * pw1 - 2 * theta * c.b * (c.b - 1) * Db2 * dDd;
                const real psiDT = 4 * c.C * c.D * dm1 * tm1 * psi;
                sDT += c.n * (Db * (psiT + delta * psiDT) + delta * dDbd * psiT + dDbt * (psi + delta * psiD) +
                              d2Dbdt * delta * psi);
            }
        }
    }
    out[kA] += sA;
    out[kD] += sD;
    out[kDD] += sDD;
    out[kT] += sT;
    out[kTT] += sTT;
    out[kDT] += sDT;
}

HelmholtzDerivatives ResidualHelmholtz::Evaluate(long double tau, long double delta, unsigned select) const
{
    const bool newTau = !cache_.tauValid || tau != cache_.tau;
    const bool newDelta = !cache_.deltaValid || delta != cache_.delta;
    if (newTau)
        PrepareTau(tau);
    if (newDelta)
        PrepareDelta(delta);
    if (newTau || newDelta || !cache_.pointValid)
        PreparePoint();
    unsigned need = select & kAlphaAll & ~cache_.have;
    if (need != 0) {
        // A second question at the same point is usually the state's other
        // first derivatives: take them together.
        if (cache_.have != 0)
            need |= (kAlpha | kAlphaDelta | kAlphaTau) & ~cache_.have;
        // Reduced sums of the power-like families (delta^k tau^m times the
        // derivative), then the derivatives proper.
        real reduced[6] = {0, 0, 0, 0, 0, 0};
        PrepareTauSums(need);
        AddPowerSums(need, reduced);
        if (!shifted_.n.empty())
            AddShiftedSums(need, reduced);
        if (!gaussian_.empty())
            AddGaussianSums(need, reduced);
        real direct[6] = {0, 0, 0, 0, 0, 0};
        if (!nonAnalytic_.empty())
            AddNonAnalyticSums(need, direct);
        const real value[6] = {
            reduced[kA] + direct[kA],
            reduced[kD] / delta + direct[kD],
            reduced[kDD] / (delta * delta) + direct[kDD],
            reduced[kT] / tau + direct[kT],
            reduced[kTT] / (tau * tau) + direct[kTT],
            reduced[kDT] / (delta * tau) + direct[kDT],
        };
        for (int k = 0; k < 6; ++k)
            if (need & (1u << k))
                cache_.sums[k] = value[k];
        cache_.have |= need;
    }
    HelmholtzDerivatives r;
    if (select & kAlpha) r.alpha = cache_.sums[kA];
    if (select & kAlphaDelta) r.delta = cache_.sums[kD];
    if (select & kAlphaDeltaDelta) r.deltaDelta = cache_.sums[kDD];
    if (select & kAlphaTau) r.tau = cache_.sums[kT];
    if (select & kAlphaTauTau) r.tauTau = cache_.sums[kTT];
    if (select & kAlphaDeltaTau) r.deltaTau = cache_.sums[kDT];
    return r;
}

long double ResidualHelmholtz::Evaluate1(long double tau, long double delta, HelmholtzOutput which) const
{
    const HelmholtzDerivatives r = Evaluate(tau, delta, which);
    switch (which) {
    case kAlpha: return r.alpha;
    case kAlphaDelta: return r.delta;
    case kAlphaDeltaDelta: return r.deltaDelta;
    case kAlphaTau: return r.tau;
    case kAlphaTauTau: return r.tauTau;
    case kAlphaDeltaTau: return r.deltaTau;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Ideal part

void IdealHelmholtz::Load(const CoefficientFile& file)
{
    *this = IdealHelmholtz{};
    // A type whose ideal part is a form of its own has no such section.
    const CoefficientTable* found = file.Find("ideal");
    if (!found)
        return;
    const CoefficientTable& t = *found;
    for (std::size_t r = 0; r < t.RowCount(); ++r) {
        const std::string& kind = t.Text(r, "term");
        Term term{Kind::Lead, t.Number(r, "a"), t.Number(r, "b")};
        if (kind == "lead")
            term.kind = Kind::Lead;
        else if (kind == "logtau")
            term.kind = Kind::LogTau;
        else if (kind == "taulogtau")
            term.kind = Kind::TauLogTau;
        else if (kind == "planck")
            term.kind = Kind::Planck;
        else if (kind == "power")
            term.kind = Kind::Power;
        else
            throw std::logic_error(file.Name() + ": unknown ideal term " + kind);
        terms_.push_back(term);
    }
}

HelmholtzDerivatives IdealHelmholtz::Evaluate(long double tau, long double delta, unsigned select) const
{
    if ((select & (kAlpha | kAlphaTau | kAlphaTauTau)) && (!valid_ || tau != tau_)) {
        // The three tau sums share their logarithms and exponentials.
        real s = 0, st = 0, stt = 0;
        const real lnTau = std::log(tau);
        for (const Term& term : terms_) {
            switch (term.kind) {
            case Kind::Lead:
                s += term.a + term.b * tau;
                st += term.b;
                break;
            case Kind::LogTau:
                s += term.a * lnTau;
                st += term.a / tau;
                stt -= term.a / (tau * tau);
                break;
            case Kind::TauLogTau:
                s += term.a * (tau * lnTau - tau);
                st += term.a * lnTau;
                stt += term.a / tau;
                break;
            case Kind::Planck: {
                // ln(1 - e) = ln u + ln(1 + c/u) with u = 1 - e rounded and c
                // its rounding error; c/u is far below the series' range.
                const real e = fastmath::Exp(-term.b * tau);
                const real u = 1 - e;
                const real inverse = 1 / u;
                const real c = (1 - u) - e;
                s += term.a * (std::log(u) + c * inverse);
                const real ab = term.a * term.b;
                st += ab * (e * inverse);
                stt -= ab * term.b * (e * inverse * inverse);
                break;
            }
            case Kind::Power: {
                const real p = term.b == std::nearbyint(term.b) ? CalcIntPower(static_cast<std::int32_t>(term.b), tau)
                                                                : CalcPower(tau, term.b);
                s += term.a * p;
                st += term.a * term.b * p / tau;
                stt += term.a * term.b * (term.b - 1) * p / (tau * tau);
                break;
            }
            }
        }
        sum_ = s;
        sumTau_ = st;
        sumTauTau_ = stt;
        tau_ = tau;
        valid_ = true;
    }
    HelmholtzDerivatives r;
    if (select & kAlpha) r.alpha = std::log(delta) + sum_;
    if (select & kAlphaDelta) r.delta = 1 / delta;
    if (select & kAlphaDeltaDelta) r.deltaDelta = -1 / (delta * delta);
    if (select & kAlphaTau) r.tau = sumTau_;
    if (select & kAlphaTauTau) r.tauTau = sumTauTau_;
    return r;
}

// ---------------------------------------------------------------------------
// Ancillary sums

void AncillarySum::Load(const CoefficientTable& table, std::string_view coefficientColumn)
{
    *this = AncillarySum{};
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        long double e = 0;
        if (!ParseCoefficientNumber(table.Text(r, "e"), e))
            continue;
        a_.push_back(table.Number(r, coefficientColumn));
        powers_.Add(e);
    }
    if (powers_.Size() != a_.size())
        throw std::logic_error("ancillary table " + table.name + " repeats an exponent");
    scratch_.assign(a_.size(), 0);
}

long double AncillarySum::Evaluate(long double theta) const
{
    powers_.Evaluate(theta, scratch_.data());
    long double s = 0;
    for (std::size_t i = 0; i < a_.size(); ++i)
        s += a_[i] * scratch_[i];
    return s;
}

void AncillarySum::Evaluate(long double theta, long double& sum, long double& derivative) const
{
    powers_.Evaluate(theta, scratch_.data());
    long double s = 0, sd = 0;
    for (std::size_t i = 0; i < a_.size(); ++i) {
        const long double term = a_[i] * scratch_[i];
        s += term;
        sd += term * powers_.Exponent(i);
    }
    sum = s;
    derivative = sd / theta;
}

} // namespace kav
