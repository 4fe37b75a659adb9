// The reduced Helmholtz energy from coefficient files: IAPWS-95 Table 6, the
// term families against central differences, shared powers.
#include "properties/helmholtz/helmholtz_equation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kav {
namespace {

using real = long double;

TEST(HelmholtzEquation, SteamReproducesIapws95Table6)
{
    const CoefficientFile& file = CoefficientFile::Shipped("steam_iapws95.tsv");
    ResidualHelmholtz residual;
    residual.Load(file);
    IdealHelmholtz ideal;
    ideal.Load(file);
    EXPECT_EQ(residual.TermCount(), 56u);
    const real tau = 647.096L / 500, delta = 838.025L / 322;
    const HelmholtzDerivatives i = ideal.Evaluate(tau, delta, kAlphaAll);
    const HelmholtzDerivatives r = residual.Evaluate(tau, delta, kAlphaAll);
    // IAPWS R6-95(2018) Table 6, nine significant digits.
    struct Case { const char* what; real got, published; };
    const Case cases[] = {
        {"phi0", i.alpha, 0.204797733e1L},       {"phi0_d", i.delta, 0.384236747L},
        {"phi0_dd", i.deltaDelta, -0.147637878L}, {"phi0_t", i.tau, 0.904611106e1L},
        {"phi0_tt", i.tauTau, -0.193249185e1L},  {"phi0_dt", i.deltaTau, 0},
        {"phir", r.alpha, -0.342693206e1L},      {"phir_d", r.delta, -0.364366650L},
        {"phir_dd", r.deltaDelta, 0.856063701L}, {"phir_t", r.tau, -0.581403435e1L},
        {"phir_tt", r.tauTau, -0.223440737e1L},  {"phir_dt", r.deltaTau, -0.112176915e1L},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(static_cast<double>(c.got), static_cast<double>(c.published), 1e-8) << c.what;
}

// Central differences of alpha and of its first derivatives, step h relative.
HelmholtzDerivatives Differences(const ResidualHelmholtz& r, real tau, real delta)
{
    const real h = 1e-6L;
    auto at = [&](real t, real d) { return r.Evaluate(t, d, kAlphaAll); };
    const real dd = delta * h, dt = tau * h;
    const HelmholtzDerivatives dp = at(tau, delta + dd), dm = at(tau, delta - dd);
    const HelmholtzDerivatives tp = at(tau + dt, delta), tm = at(tau - dt, delta);
    HelmholtzDerivatives d;
    d.delta = (dp.alpha - dm.alpha) / (2 * dd);
    d.deltaDelta = (dp.delta - dm.delta) / (2 * dd);
    d.tau = (tp.alpha - tm.alpha) / (2 * dt);
    d.tauTau = (tp.tau - tm.tau) / (2 * dt);
    d.deltaTau = (tp.delta - tm.delta) / (2 * dt);
    return d;
}

void ExpectDerivativesMatchDifferences(const ResidualHelmholtz& r, real tau, real delta, const std::string& where)
{
    const HelmholtzDerivatives exact = r.Evaluate(tau, delta, kAlphaAll);
    const HelmholtzDerivatives diff = Differences(r, tau, delta);
    auto near = [&](real a, real b, const char* what) {
        EXPECT_NEAR(static_cast<double>(a), static_cast<double>(b), 1e-7 * (1 + std::fabs(static_cast<double>(b))))
            << where << " " << what;
    };
    near(exact.delta, diff.delta, "d/d delta");
    near(exact.deltaDelta, diff.deltaDelta, "d2/d delta2");
    near(exact.tau, diff.tau, "d/d tau");
    near(exact.tauTau, diff.tauTau, "d2/d tau2");
    near(exact.deltaTau, diff.deltaTau, "d2/d delta d tau");
}

TEST(HelmholtzEquation, EveryTermFamilyHasItsExactDerivatives)
{
    // One term of each family, with real and whole exponents, a Bender-form
    // gamma and a non-analytic term, at points on both sides of delta = 1.
    const CoefficientFile file = CoefficientFile::Parse("families", R"(# section: residual_power
n	d	t	l	gamma
0.7	1	-0.5	0	1
-0.3	2	0.875	0	1
0.2	3	2	1	1
-0.15	2	4.5	2	1.3
0.05	4	13	3	1
# section: residual_shifted
n	d	t	l
0.4	0	3	2
-0.2	1	0.5	2
# section: residual_gaussian
n	d	t	alpha	beta	gamma	epsilon
-3.1	3	1	20	150	1.21	1
# section: residual_nonanalytic
n	a	b	A	B	C	D	beta
-0.15	3.5	0.85	0.32	0.2	28	700	0.3
)");
    ResidualHelmholtz r;
    r.Load(file);
    EXPECT_EQ(r.TermCount(), 9u);
    const real points[][2] = {{1.3L, 0.4L}, {0.95L, 1.1L}, {1.05L, 0.93L}, {2.0L, 2.6L}};
    for (const auto& p : points)
        ExpectDerivativesMatchDifferences(r, p[0], p[1], "tau " + std::to_string(static_cast<double>(p[0])) +
                                                             " delta " + std::to_string(static_cast<double>(p[1])));
}

TEST(HelmholtzEquation, AnswersDependOnlyOnThePointNotOnWhatWasAskedBefore)
{
    ResidualHelmholtz r;
    r.Load(CoefficientFile::Shipped("steam_iapws95.tsv"));
    const real tau = 1.2L, delta = 2.9L;
    // Asked one output at a time, after a call at another point...
    r.Evaluate(1.0L, 1.0L, kAlphaAll);
    const real d = r.Evaluate1(tau, delta, kAlphaDelta);
    const real t = r.Evaluate1(tau, delta, kAlphaTau);
    const real dd = r.Evaluate1(tau, delta, kAlphaDeltaDelta);
    // ... and all at once after a call at the same tau.
    r.Evaluate(tau, 0.5L, kAlpha);
    const HelmholtzDerivatives all = r.Evaluate(tau, delta, kAlphaAll);
    EXPECT_EQ(d, all.delta);
    EXPECT_EQ(t, all.tau);
    EXPECT_EQ(dd, all.deltaDelta);
    // Outputs not asked for stay 0.
    const HelmholtzDerivatives one = r.Evaluate(tau, delta, kAlphaTau);
    EXPECT_EQ(one.alpha, 0);
    EXPECT_EQ(one.deltaTau, 0);
}

TEST(HelmholtzEquation, NonAnalyticTermsAtTheCriticalPoint)
{
    // At delta = 1 the powers of (delta - 1)^2 with negative exponents are not
    // taken; at tau = delta = 1, Delta is 0 and so are its lower powers: every
    // output stays finite.
    ResidualHelmholtz r;
    r.Load(CoefficientFile::Shipped("steam_iapws95.tsv"));
    for (real tau : {1.0L, 0.98L}) {
        const HelmholtzDerivatives v = r.Evaluate(tau, 1.0L, kAlphaAll);
        for (real x : {v.alpha, v.delta, v.deltaDelta, v.tau, v.tauTau, v.deltaTau})
            EXPECT_TRUE(std::isfinite(x)) << static_cast<double>(tau);
    }
}

TEST(HelmholtzEquation, PowerSetMatchesThePowerRoutines)
{
    PowerSet set;
    const real exponents[] = {-3, -0.5L, 0, 0.25L, 1.0L / 3, 2, 7.5L, 110.0L / 3, 1.27L};
    std::size_t index[std::size(exponents)];
    for (std::size_t i = 0; i < std::size(exponents); ++i)
        index[i] = set.Add(exponents[i]);
    EXPECT_EQ(set.Add(2), index[5]);
    real out[std::size(exponents)];
    for (real x : {0.37L, 1.0L, 2.2L}) {
        set.Evaluate(x, out);
        for (std::size_t i = 0; i < std::size(exponents); ++i)
            EXPECT_NEAR(static_cast<double>(out[index[i]] / std::pow(x, exponents[i])), 1.0, 1e-15)
                << static_cast<double>(x) << "^" << static_cast<double>(exponents[i]);
    }
    // A base that is not positive: whole exponents multiply, others give 0.
    set.Evaluate(-0.5L, out);
    EXPECT_EQ(out[index[0]], -8);
    EXPECT_EQ(out[index[5]], 0.25L);
    EXPECT_EQ(out[index[1]], 0);
    EXPECT_EQ(out[index[6]], 0);
}

TEST(HelmholtzEquation, ShippedFilesParseAndMalformedOnesAreRefused)
{
    for (const std::string& name : CoefficientFile::ShippedNames())
        EXPECT_NO_THROW(CoefficientFile::Shipped(name)) << name;
    EXPECT_THROW(CoefficientFile::Parse("x", "# section: a\nn\td\n1\n"), std::logic_error);
    EXPECT_THROW(CoefficientFile::Parse("x", "1\t2\n"), std::logic_error);
    const CoefficientFile f = CoefficientFile::Parse("x", "# section: a  comment\nn\te\n0.5\t2/3\n1e-3\tln\n");
    const CoefficientTable& t = f.Table("a");
    EXPECT_EQ(t.Number(0, "e"), 2.0L / 3);
    EXPECT_EQ(t.Number(1, "n"), 1e-3L);
    EXPECT_THROW(t.Number(1, "e"), std::logic_error);
    EXPECT_THROW(f.Table("b"), std::logic_error);
}

} // namespace
} // namespace kav
