// The reduced Helmholtz energy of a fluid, alpha(tau, delta) = alpha0 + alphar,
// evaluated from coefficient tables (helmholtz_data.h) with its first and
// second derivatives, tau = Tc/T and delta = rho/rhoc.
//
// The residual part is a sum of terms of these families, each a section of the
// fluid's coefficient file (columns named as below, in any order):
//   residual_power        n delta^d tau^t, times exp(-gamma delta^l) when l > 0
//                         (columns n d t l, optional gamma, default 1: the
//                         polynomial, exponential and Bender-form terms)
//   residual_shifted      n delta^d tau^t (exp(-gamma delta^l) - 1)
//                         (columns n d t l, optional gamma)
//   residual_gaussian     n delta^d tau^t exp(-alpha (delta - epsilon)^2 - beta (tau - gamma)^2)
//                         (columns n d t alpha beta gamma epsilon)
//   residual_nonanalytic  n Delta^b delta psi with theta = (1 - tau) + A ((delta-1)^2)^(1/(2 beta)),
//                         Delta = theta^2 + B ((delta-1)^2)^a, psi = exp(-C (delta-1)^2 - D (tau-1)^2)
//                         (columns n a b A B C D beta)
// The ideal part is ln delta plus the terms of the section "ideal", one per
// row, with columns term a b:
//   lead a + b tau;  logtau a ln tau;  taulogtau a (tau ln tau - tau);
//   planck a ln(1 - exp(-b tau));  power a tau^b.
//
// Every output is the exact derivative of the same sum. A call asks for a set
// of outputs and gets exactly those; the powers and exponentials that depend
// only on tau or only on delta are shared by all terms and kept from the last
// call, so a solver that varies one of the two pays only for the other, and a
// second question at the same point costs only the sums it adds.
#pragma once

#include "properties/helmholtz/fast_math.h"
#include "properties/helmholtz/helmholtz_data.h"
#include "properties/helmholtz/power_set.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kav {

// Outputs of the evaluations, as flags.
enum HelmholtzOutput : unsigned {
    kAlpha = 1,             // alpha
    kAlphaDelta = 2,        // d alpha / d delta
    kAlphaDeltaDelta = 4,   // d2 alpha / d delta2
    kAlphaTau = 8,          // d alpha / d tau
    kAlphaTauTau = 16,      // d2 alpha / d tau2
    kAlphaDeltaTau = 32,    // d2 alpha / d delta d tau
    kAlphaAll = 63,
};

struct HelmholtzDerivatives {
    long double alpha = 0, delta = 0, deltaDelta = 0, tau = 0, tauTau = 0, deltaTau = 0;
};

class ResidualHelmholtz {
public:
    // Reads the residual sections of a coefficient file; throws
    // std::logic_error when the file has none or a column is missing.
    void Load(const CoefficientFile& file);
    std::size_t TermCount() const;

    // The selected outputs (HelmholtzOutput flags) of alphar at (tau, delta);
    // the others are left 0.
    HelmholtzDerivatives Evaluate(long double tau, long double delta, unsigned select) const;
    long double Evaluate1(long double tau, long double delta, HelmholtzOutput which) const;

private:
    struct PowerTerms {  // the power and shifted families, one entry per term
        std::vector<long double> n, d, t, l;
        std::vector<std::uint16_t> tauIndex, deltaIndex, expIndex;
    };
    // The power family's terms grouped by their factor delta^d exp(-gamma delta^l):
    // the density iterations (tau fixed) sum the groups, not the terms.
    // Groups stand ordered by their exponential factor; expStart[e] .. expStart[e + 1]
    // are the groups of factor e.
    struct PowerGroups {
        std::vector<std::uint16_t> terms;       // the terms by group, each group's in term order
        std::vector<std::uint16_t> termStart;   // by group, one more than groups: its first entry in terms
        std::vector<std::uint16_t> deltaIndex;  // by group
        std::vector<long double> d;             // by group
        std::vector<std::uint16_t> expStart;    // by exponential factor, one more than factors
    };
    struct Gaussian {
        long double n, d, t, alpha, beta, gamma, epsilon;
        std::uint16_t tauIndex, deltaIndex;
        std::uint16_t deltaFactor, tauFactor;  // shared exp(-alpha (delta - epsilon)^2), exp(-beta (tau - gamma)^2)
    };
    struct NonAnalytic {
        long double n, a, b, A, B, C, D, beta;
        std::uint16_t group;  // terms of one (a, beta) share the powers of (delta - 1)^2
    };
    struct NonAnalyticGroup {
        long double a, beta;
    };
    // exp(-scale (x - shift)^2) of delta or of tau, taken when first needed.
    struct SquareFactor {
        long double scale, shift;
    };
    struct LazyExp {
        long double arg = 0, value = 0;
        bool have = false;
        long double Value()
        {
            if (!have) {
                value = arg > 700 ? 0.0L : fastmath::Exp(-arg);
                have = true;
            }
            return value;
        }
    };
    static std::uint16_t AddSquareFactor(std::vector<SquareFactor>& list, long double scale, long double shift);
    struct ExpFactor {  // exp(-gamma delta^l)
        long double gamma;
        long double l;
        std::uint16_t deltaIndex;
    };

    void LoadPower(const CoefficientTable& table, PowerTerms& terms);
    std::uint16_t AddExpFactor(long double gamma, long double l);
    void PrepareTau(long double tau) const;
    void PrepareTauSums(unsigned need) const;
    void PrepareDelta(long double delta) const;
    void PreparePoint() const;
    void AddPowerSums(unsigned need, long double out[6]) const;
    void AddShiftedSums(unsigned need, long double out[6]) const;
    void AddGaussianSums(unsigned need, long double out[6]) const;
    void AddNonAnalyticSums(unsigned need, long double out[6]) const;

    void GroupPowerTerms();

    PowerTerms power_, shifted_;
    PowerGroups groups_;
    std::vector<Gaussian> gaussian_;
    std::vector<NonAnalytic> nonAnalytic_;
    std::vector<NonAnalyticGroup> nonAnalyticGroups_;
    std::vector<SquareFactor> gaussDeltaFactors_, gaussTauFactors_;
    std::vector<ExpFactor> expFactors_;
    PowerSet tauPowers_, deltaPowers_;

    // The last point and what is known there.
    struct Cache {
        bool tauValid = false, deltaValid = false, pointValid = false;
        long double tau = 0, delta = 0;
        std::vector<long double> tauPow, deltaPow;
        std::vector<long double> expValue, expArg;  // exp(-gamma delta^l) and l gamma delta^l
        // By group of the power family, at the last tau: C = the sum of n tau^t, C d,
        // C d (d - 1), the sum of n tau^t t, it times d, the sum of n tau^t t (t - 1).
        std::vector<long double> groupTau, groupTauD, groupTauDD, groupTauT, groupTauTD, groupTauTT;
        unsigned tauSums = 0;  // which of the t sums (1: T and TD, 2: TT) are of the last tau
        std::vector<long double> shiftedBase;  // n delta^d tau^t of the shifted family
        std::vector<LazyExp> gaussDelta, gaussTau;  // by factor
        std::vector<LazyExp> psiDelta, psiTau;      // by non-analytic term: exp(-C (delta-1)^2), exp(-D (tau-1)^2)
        // By non-analytic group: ((delta-1)^2)^e for e = 1/(2 beta) and a, each also divided once and twice by (delta-1)^2.
        struct GroupPowers {
            long double p1 = 0, p1m1 = 0, p1m2 = 0, pa = 0, pam1 = 0, pam2 = 0;
            bool have = false;
        };
        std::vector<GroupPowers> groupPowers;
        unsigned have = 0;
        long double sums[6] = {};  // reduced sums: alpha, delta a_d, delta^2 a_dd, tau a_t, tau^2 a_tt, delta tau a_dt
    };
    mutable Cache cache_;
};

class IdealHelmholtz {
public:
    void Load(const CoefficientFile& file);
    std::size_t TermCount() const { return terms_.size(); }

    // alpha0 and its derivatives; the delta derivatives are those of ln delta
    // (1/delta, -1/delta^2), the mixed derivative is 0.
    HelmholtzDerivatives Evaluate(long double tau, long double delta, unsigned select) const;

private:
    enum class Kind { Lead, LogTau, TauLogTau, Planck, Power };
    struct Term {
        Kind kind;
        long double a, b;
    };
    std::vector<Term> terms_;
    // The tau-dependent sums at the last tau.
    mutable bool valid_ = false;
    mutable long double tau_ = 0;
    mutable long double sum_ = 0, sumTau_ = 0, sumTauTau_ = 0;
};

// An ancillary sum of a theta^e over the rows of a section (columns: the
// coefficient column named, and e); theta^e as PowerSet computes it, so a
// theta at or below 0 gives 0 for every exponent that is not whole. Rows
// whose e is not a number (a marker such as "ln") are left to the caller.
class AncillarySum {
public:
    void Load(const CoefficientTable& table, std::string_view coefficientColumn);
    long double Evaluate(long double theta) const;
    // The sum and its derivative with respect to theta (theta > 0).
    void Evaluate(long double theta, long double& sum, long double& derivative) const;

private:
    std::vector<long double> a_;
    PowerSet powers_;
    mutable std::vector<long double> scratch_;
};

} // namespace kav
