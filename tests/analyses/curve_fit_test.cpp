// Curve fits of plotted points: the four linear families, and user equations
// by Levenberg-Marquardt against the NIST Misra1a certified values.
#include "solver/curve_fit.h"
#include "tests/analyses/analysis_support.h"

#include <cmath>
#include <set>

namespace kav::testing {
namespace {

class CurveFit : public AnalysisTest {
protected:
    TCurveFitState s;

    void SetUp() override
    {
        AnalysisTest::SetUp();
        CurveFitSettings = TCurveFitSettingsRec{};
        s.XNameText = "X";
        s.YNameText = "Y";
    }
    void TearDown() override
    {
        ReleaseCurveFitEquation();
        CurveFitSettings = TCurveFitSettingsRec{};
        AnalysisTest::TearDown();
    }
    void Points(const std::vector<real>& x, const std::vector<real>& y) { s.SetPoints(x, y); }
    void Fit(std::int32_t kind, std::int32_t order = 1)
    {
        CurveFitSettings.FitKind = kind;
        CurveFitSettings.PolynomialOrder = order;
        s.DoCurveFit();
    }
    // Checks a user equation and sets its coefficients' guesses and limits
    // as the guess dialog does.
    bool User(const std::string& text, const std::vector<real>& guesses)
    {
        CurveFitSettings.FitKind = cfUserEquation;
        if (!s.CheckUserEqn(text))
            return false;
        for (std::size_t i = 0; i < guesses.size(); ++i)
            if (TVariableRec* v = s.CoefficientRecord(static_cast<std::int32_t>(i)))
                v->guess = guesses[i];
        return true;
    }
};

TEST_F(CurveFit, TheLinearFamiliesRecoverTheirCoefficients)
{
    struct Case {
        std::int32_t kind, order;
        std::vector<real> x, y;
        double a0, a1;
    };
    std::vector<real> ex, ey, px, py, lx, ly;
    for (real x : {1.0L, 2.0L, 4.0L}) {
        ex.push_back(x), ey.push_back(2 * std::exp(0.5L * x));
        px.push_back(x), py.push_back(3 * std::pow(x, -1.5L));
        lx.push_back(x), ly.push_back(1 - 2 * std::log(x));
    }
    const Case cases[] = {
        {cfPolynomial, 1, {0, 1, 2, 3}, {1, 3, 5, 7}, 1, 2},
        {cfExponential, 1, ex, ey, 2, 0.5},
        {cfPower, 1, px, py, 3, -1.5},
        {cfLogarithmic, 1, lx, ly, 1, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Points(c.x, c.y);
        Fit(c.kind, c.order);
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(static_cast<double>(s.Coefficients[0]), c.a0, 1e-14);
        EXPECT_NEAR(static_cast<double>(s.Coefficients[1]), c.a1, 1e-14);
        // A perfect fit: R-squared 100 %, rms and errors at rounding level.
        EXPECT_NEAR(static_cast<double>(s.RSquared), 100, 1e-12);
        EXPECT_LT(static_cast<double>(s.Rms), 1e-15);
        EXPECT_LT(static_cast<double>(s.StandardErrors[1]), 1e-13);
    }
    // A cubic through five points of x^3 - x.
    Points({-2, -1, 0, 1, 2}, {-6, 0, 0, 0, 6});
    Fit(cfPolynomial, 3);
    ASSERT_EQ(ErrorNumber, 0);
    const double cubic[] = {0, -1, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(static_cast<double>(s.Coefficients[static_cast<std::size_t>(i)]), cubic[i], 1e-15);
}

TEST_F(CurveFit, StatisticsOfAnImperfectFit)
{
    // Order 0 fits the mean; nothing of the spread is explained.
    Points({1, 2, 3, 4}, {1, 3, 2, 6});
    Fit(cfPolynomial, 0);
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(static_cast<double>(s.Coefficients[0]), 3.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(s.RSquared), 0.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(s.Bias), 0.0, 1e-15);
    // rms divides by N - 1: squares 4 + 0 + 1 + 9 over 3.
    EXPECT_NEAR(static_cast<double>(s.Rms), std::sqrt(14.0 / 3.0), 1e-15);
    // One point, or points of one y value, leave rms and R-squared undefined.
    Points({2}, {5});
    Fit(cfPolynomial, 0);
    EXPECT_TRUE(IsNotSet(s.Rms));
    EXPECT_TRUE(IsNotSet(s.StandardErrors[0]));
    Points({1, 2, 3}, {5, 5, 5});
    Fit(cfPolynomial, 1);
    EXPECT_TRUE(IsNotSet(s.RSquared));
}

TEST_F(CurveFit, AStraightLineHasNorrisCertifiedStandardErrors)
{
    // NIST StRD Norris: the standard deviations of B0 and B1 take the
    // residual variance with N - 2 degrees of freedom (N - 1 gave them
    // 1.4 % small); the rms shown still divides by N - 1.
    std::vector<real> x, y;
    for (const auto& row : ReadData("norris.dat")) {
        y.push_back(row[0]);
        x.push_back(row[1]);
    }
    Points(x, y);
    Fit(cfPolynomial, 1);
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(static_cast<double>(s.Coefficients[0]), -0.262323073774029, 1E-12);
    EXPECT_NEAR(static_cast<double>(s.Coefficients[1]), 1.00211681802045, 1E-13);
    EXPECT_NEAR(static_cast<double>(s.StandardErrors[0]), 0.232818234301152, 0.232818234301152 * 1E-11);
    EXPECT_NEAR(static_cast<double>(s.StandardErrors[1]), 0.429796848199937E-03, 0.429796848199937E-03 * 1E-11);
    EXPECT_NEAR(static_cast<double>(s.Rms), 0.884796396144373 * std::sqrt(34.0 / 35.0), 1E-12);
}

TEST_F(CurveFit, DataAFamilyCannotTakeAndSingularSystems)
{
    // y = 0 has no logarithm: the exponential fit refuses; the logarithmic one takes it.
    Points({1, 2, 3}, {0, 1, 2});
    Fit(cfExponential);
    EXPECT_EQ(ErrorNumber, 5);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, LoadMessageText(5));
    Fit(cfLogarithmic);
    EXPECT_EQ(ErrorNumber, 0);
    const real kept = s.Coefficients[1];
    // Three points at one x: a beep, error 384, the coefficients of the last fit kept.
    Points({2, 2, 2}, {1, 2, 3});
    fakes.clock.Advance(2000);
    const std::size_t beeps = fakes.messages.beeps.size();
    Fit(cfPolynomial, 1);
    EXPECT_EQ(ErrorNumber, 384);
    EXPECT_GT(fakes.messages.beeps.size(), beeps);
    EXPECT_EQ(s.Coefficients[1], kept);
    // A power fit evaluates to 0 for x <= 0.
    CurveFitSettings.FitKind = cfPower;
    EXPECT_EQ(s.YPredicted(-1), 0);
}

TEST_F(CurveFit, Misra1aFromItsFirstStartReachesTheCertifiedValues)
{
    std::vector<real> x, y;
    for (const auto& row : ReadData("misra1a.dat")) {
        y.push_back(row[0]);
        x.push_back(row[1]);
    }
    Points(x, y);
    ASSERT_TRUE(User("Y = a1*(1 - exp(-a2*X))", {500, 1E-4L}));
    EXPECT_EQ(s.CoefficientCount, 2);
    EXPECT_EQ(s.UsedCoefficient[0], 1);
    EXPECT_EQ(s.UsedCoefficient[1], 2);
    // The settings as the program starts: tolerance 1E-4, at most 100 steps.
    s.DoCurveFit();
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_TRUE(fakes.messages.boxes.empty());
    // Seven digits at the tolerance the program starts with.
    EXPECT_NEAR(static_cast<double>(s.Coefficients[0]), 2.3894212918E+02, 2.3894212918E+02 * 1e-7);
    EXPECT_NEAR(static_cast<double>(s.Coefficients[1]), 5.5015643181E-04, 5.5015643181E-04 * 1e-7);
    // The sum of squares is the certified one: rms divides it by N - 1.
    EXPECT_NEAR(static_cast<double>(s.Rms * s.Rms * 13), 1.2455138894E-01, 1e-10);
    RecordProperty("misra1aSteps", CurveFitSettings.IterationsDone);
}

// NIST StRD nonlinear sets from their published starts. A fit either ends
// on the certified values (and their certified standard deviations, which
// come from the undamped curvature with N - p degrees of freedom) or says
// that it has not converged and offers nothing: never a wrong fit as a result.
struct StrdSet {
    const char* file;
    const char* model;  // Y = f(X) with the coefficients a1 .. a7 for b1 .. b7
    std::vector<real> start1, start2;
    std::vector<double> certified, deviations;
};

const StrdSet kStrdSets[] = {
    {"misra1a.dat", "Y = a1*(1 - exp(-a2*X))", {500, 1E-4L}, {250, 5E-4L},
     {2.3894212918E+02, 5.5015643181E-04}, {2.7070075241E+00, 7.2668688436E-06}},
    {"eckerle4.dat", "Y = (a1/a2)*exp(-0.5*((X - a3)/a2)^2)", {1, 10, 500}, {1.5L, 5, 450},
     {1.5543827178E+00, 4.0888321754E+00, 4.5154121844E+02}, {1.5408051163E-02, 4.6803020753E-02, 4.6800518816E-02}},
    {"mgh10.dat", "Y = a1*exp(a2/(X + a3))", {2, 400000, 25000}, {0.02L, 4000, 250},
     {5.6096364710E-03, 6.1813463463E+03, 3.4522363462E+02}, {1.5687892471E-04, 2.3309021107E+01, 7.8486103508E-01}},
    {"thurber.dat", "Y = (a1 + a2*X + a3*X^2 + a4*X^3)/(1 + a5*X + a6*X^2 + a7*X^3)",
     {1000, 1000, 400, 40, 0.7L, 0.3L, 0.03L}, {1300, 1500, 500, 75, 1, 0.4L, 0.05L},
     {1.2881396800E+03, 1.4910792535E+03, 5.8323836877E+02, 7.5416644291E+01, 9.6629502864E-01, 3.9797285797E-01,
      4.9727297349E-02},
     {4.6647963344E+00, 3.9571156086E+01, 2.8698696102E+01, 5.5675370270E+00, 3.1333340687E-02, 1.4984928198E-02,
      6.5842344623E-03}},
    {"lanczos1.dat", "Y = a1*exp(-a2*X) + a3*exp(-a4*X) + a5*exp(-a6*X)", {1.2L, 0.3L, 5.6L, 5.5L, 6.5L, 7.6L},
     {0.5L, 0.7L, 3.6L, 4.2L, 4, 6.3L},
     {9.5100000027E-02, 1.0000000001E+00, 8.6070000013E-01, 3.0000000002E+00, 1.5575999998E+00, 5.0000000001E+00},
     {5.3347304234E-11, 2.7473038179E-10, 1.3576062225E-10, 3.3308253069E-10, 1.8815731448E-10, 1.1057500538E-10}},
};

TEST_F(CurveFit, StrdSetsEndOnTheCertifiedValuesOrSaySo)
{
    struct Settings {
        real tolerance;
        std::int32_t iterations;
        // A fit stands when a Gauss-Newton step would lower the sum of
        // squares by at most the tolerance's share: the coefficients are
        // then within about sqrt(tolerance * (N - p)) standard deviations.
        double deviations;
    };
    for (const Settings& settings : {Settings{1E-4L, 100, 0.1}, Settings{1E-12L, 1000, 1E-4}}) {
        for (const StrdSet& set : kStrdSets) {
            std::vector<real> x, y;
            for (const auto& row : ReadData(set.file)) {
                y.push_back(row[0]);
                x.push_back(row[1]);
            }
            for (int start = 1; start <= 2; ++start) {
                SCOPED_TRACE(std::string(set.file) + " start " + std::to_string(start) + " tolerance " +
                             std::to_string(static_cast<double>(settings.tolerance)));
                ReleaseCurveFitEquation();
                CurveFitSettings = TCurveFitSettingsRec{};
                CurveFitSettings.Tolerance = settings.tolerance;
                CurveFitSettings.MaxIterations = settings.iterations;
                Points(x, y);
                ASSERT_TRUE(User(set.model, start == 1 ? set.start1 : set.start2));
                fakes.messages.boxes.clear();
                s.DoCurveFit();
                const bool stands = ErrorNumber == 0;
                // Far starts may be refused; these fits reach their optimum.
                const std::string name = std::string(set.file) + " " + std::to_string(start);
                const bool tight = settings.iterations == 1000;
                const std::set<std::string> mustStand =
                    tight ? std::set<std::string>{"misra1a.dat 1", "misra1a.dat 2", "eckerle4.dat 2", "mgh10.dat 2",
                                                  "thurber.dat 1", "thurber.dat 2", "lanczos1.dat 1", "lanczos1.dat 2"}
                          : std::set<std::string>{"misra1a.dat 1", "misra1a.dat 2", "eckerle4.dat 2", "thurber.dat 1",
                                                  "thurber.dat 2"};
                if (mustStand.count(name))
                    EXPECT_TRUE(stands) << ErrorText;
                std::string shown;
                for (std::size_t i = 0; i < set.certified.size(); ++i)
                    shown += " " + std::to_string(static_cast<double>(s.Coefficients[i]));
                RecordProperty(std::string(set.file) + "_" + std::to_string(start) + "_" +
                                   std::to_string(settings.iterations),
                               (stands ? "fit" : "refused") + shown);
                if (!stands) {
                    // Said in an error box; nothing is offered.
                    ASSERT_FALSE(fakes.messages.boxes.empty());
                    EXPECT_EQ(fakes.messages.boxes.back().kind, 0);
                    continue;
                }
                for (std::size_t i = 0; i < set.certified.size(); ++i) {
                    // Within the share of a standard deviation the tolerance
                    // allows, or the certified value's own last digit.
                    EXPECT_NEAR(static_cast<double>(s.Coefficients[i]), set.certified[i],
                                std::max(set.deviations[i] * settings.deviations, std::fabs(set.certified[i]) * 1E-10))
                        << "b" << i + 1;
                    EXPECT_NEAR(static_cast<double>(s.StandardErrors[i]), set.deviations[i], set.deviations[i] * 1E-2)
                        << "sd b" << i + 1;
                }
            }
        }
    }
}

TEST_F(CurveFit, UserEquationsThatCannotBeFitted)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"Y = b*X", "Unrecognized variable: b"},
        {"Y = a10*X", "Unrecognized variable: a10"},
        // Three characters, "a" and "!", but no digit: no coefficient index.
        {"Y = aq!*X", "Unrecognized variable: aq!"},
        {"Y = a0 + a1", "Equation does not use independent variable X."},
        {"Z = a0 + a1*X", "Unrecognized variable: Z"},
        {"Y = 2*X", "There are no parameters in this equation.  Parameter names must be a0, a1, ... a9."},
    };
    for (const Case& c : cases) {
        fakes.messages.boxes.clear();
        EXPECT_FALSE(s.CheckUserEqn(c.text)) << c.text;
        ASSERT_EQ(fakes.messages.boxes.size(), 1u) << c.text;
        EXPECT_EQ(fakes.messages.boxes[0].text, c.message);
    }
    // Only a digit after "a" names a coefficient.
    EXPECT_EQ(MarkCoefficientNames("Y=a0+a1/X"), "Y=a0!+a1!/X");
    EXPECT_EQ(MarkCoefficientNames("Y=a12*X+ba1+(A3)"), "Y=a12*X+ba1+(A3!)");
    EXPECT_TRUE(IsStandaloneToken("a0+b", 1, 2));
    EXPECT_FALSE(IsStandaloneToken("xa0", 2, 2));
}

TEST_F(CurveFit, UserEquationLoopStopsAndLimits)
{
    Points({0, 1, 2, 3, 4}, {1, 3, 5, 7, 9});
    // Written either way round, the line's intercept and slope keep their signs.
    for (const char* text : {"Y = a0 + a1*X", "a0 + a1*X = Y"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(User(text, {0, 0}));
        s.DoCurveFit();
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(static_cast<double>(s.Coefficients[0]), 1.0, 1e-6);
        EXPECT_NEAR(static_cast<double>(s.Coefficients[1]), 2.0, 1e-6);
    }
    // A coefficient whose limits are equal moves there and stays.
    ASSERT_TRUE(User("Y = a0 + a1*X", {0, 0}));
    s.CoefficientRecord(1)->lowerLimit = 1.5L;
    s.CoefficientRecord(1)->upperLimit = 1.5L;
    s.DoCurveFit();
    EXPECT_EQ(s.Coefficients[1], 1.5L);
    s.CoefficientRecord(1)->lowerLimit = -InfinityValue;
    s.CoefficientRecord(1)->upperLimit = InfinityValue;

    // Two iterations allowed: the loop stops at the third step and says so;
    // the fit has not met its test, so the message is an error and the fit
    // no result.
    fakes.messages.boxes.clear();
    ASSERT_TRUE(User("Y = a0*exp(a1*X)", {1, 0.1L}));
    Points({0, 1, 2, 3}, {1, 2.7, 7.4, 20});
    CurveFitSettings.MaxIterations = 2;
    s.DoCurveFit();
    EXPECT_EQ(CurveFitSettings.IterationsDone, 3);
    EXPECT_EQ(ErrorNumber, 415);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text.rfind("Maximum number of iterations exceeded.", 0), 0u);
    EXPECT_EQ(fakes.messages.boxes[0].kind, 0);
    // The curve drawn and the statistics use the coefficients shown.
    EXPECT_EQ(s.CoefficientRecord(0)->value, s.Coefficients[0]);
    EXPECT_EQ(s.CoefficientRecord(1)->value, s.Coefficients[1]);
}

TEST_F(CurveFit, TheFittedEquationAsDrawnAndAsCopied)
{
    // Before a fit the symbols stand, with subscripts and superscripts.
    CurveFitSettings.FitKind = cfPolynomial;
    CurveFitSettings.PolynomialOrder = 2;
    ASSERT_TRUE(s.MakeEqn(false, false));
    EXPECT_EQ(s.EquationText, "Y=a\\d0\\ + a\\d1\\\xB7X + a\\d2\\\xB7X\\u2\\");
    // No names taken yet: nothing to draw.
    s.XNameText = "?9";
    EXPECT_FALSE(s.MakeEqn(false, false));
    s.XNameText = "T";
    s.YNameText = "P";

    struct Case {
        std::int32_t kind, order;
        std::vector<real> x, y;
        const char* drawn;
        const char* copied;
    };
    const Case cases[] = {
        // A negative coefficient shows " - " and its size, never "+ -".
        {cfPolynomial, 1, {0, 1, 2}, {3, 1, -1}, "P=3 - 2\xB7T", "P=3 - 2*T"},
        {cfExponential, 1, {0, 1}, {2, 2 * std::exp(-0.5L)}, "P=2\xB7" "exp(-0.5\xB7T)", "P=2*exp(-0.5*T)"},
        {cfPower, 1, {1, 2}, {3, 12}, "P=3\xB7T\\u2\\", "P=3*T^(2)"},
        {cfLogarithmic, 1, {1, std::exp(1.0L)}, {1, 0}, "P=1  - 1\xB7ln(T)", "P=1  - 1 * ln(T)"},
    };
    for (const Case& c : cases) {
        Points(c.x, c.y);
        Fit(c.kind, c.order);
        ASSERT_EQ(ErrorNumber, 0);
        ASSERT_TRUE(s.MakeEqn(true, false));
        EXPECT_EQ(s.EquationText, c.drawn);
        s.MakeEqn(true, true);
        EXPECT_EQ(s.EquationText, c.copied);
    }

    // A user equation: its X and Y take the axis names, the coefficients their values.
    s.XNameText = "X";
    s.YNameText = "Y";
    Points({0, 1, 2}, {1, 3, 5});
    ASSERT_TRUE(User("Y=a0-a1*X", {0, 0}));
    s.DoCurveFit();
    ASSERT_EQ(ErrorNumber, 0);
    s.XNameText = "t";
    s.YNameText = "h";
    s.MakeEqn(true, true);
    // a1 = -2: "--" becomes "+".
    EXPECT_EQ(s.EquationText, "h=1+2*t");
}

} // namespace
} // namespace kav::testing
