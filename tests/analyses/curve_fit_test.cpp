// Curve fits of plotted points: the four linear families, and user equations
// by Levenberg-Marquardt against the certified values of the 27 NIST StRD
// nonlinear sets from both their published starts.
#include "solver/curve_fit.h"
#include "tests/analyses/analysis_support.h"

#include <cmath>
#include <cstdio>
#include <numbers>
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
    // y = 0 has no logarithm: the exponential fit refuses, naming the point
    // and the rule of its form; the logarithmic one takes it.
    Points({1, 2, 3}, {0, 1, 2});
    Fit(cfExponential);
    EXPECT_EQ(ErrorNumber, 5);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "Point 1 has Y = 0: the exponential form Y = a0*exp(a1*X) is fitted "
                                            "through ln Y, so every Y must be positive.");
    struct Refused {
        std::int32_t kind;
        std::vector<real> x, y;
        const char* said;
    };
    const Refused refused[] = {
        {cfExponential, {1, 2, 3}, {4, -1.5L, 2},
         "Point 2 has Y = -1.5: the exponential form Y = a0*exp(a1*X) is fitted through ln Y, so every Y must be "
         "positive."},
        {cfPower, {1, 2, 3}, {4, 5, -2},
         "Point 3 has Y = -2: the power form Y = a0*X^a1 is fitted through ln X and ln Y, so every X and Y must be "
         "positive."},
        {cfPower, {1, 0, 3}, {4, 5, 6},
         "Point 2 has X = 0: the power form Y = a0*X^a1 is fitted through ln X and ln Y, so every X and Y must be "
         "positive."},
        {cfLogarithmic, {1, 2, -3}, {4, 5, 6},
         "Point 3 has X = -3: the logarithmic form Y = a0 + a1*ln(X) is fitted through ln X, so every X must be "
         "positive."},
    };
    for (const Refused& r : refused) {
        fakes.messages.boxes.clear();
        Points(r.x, r.y);
        Fit(r.kind);
        EXPECT_EQ(ErrorNumber, 5) << r.said;
        ASSERT_EQ(fakes.messages.boxes.size(), 1u) << r.said;
        EXPECT_EQ(fakes.messages.boxes[0].text, r.said);
    }
    // The names of the plot's columns stand for X and Y.
    fakes.messages.boxes.clear();
    s.XNameText = "t";
    s.YNameText = "c";
    Points({0, 1}, {1, 0});
    Fit(cfExponential);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "Point 2 has c = 0: the exponential form c = a0*exp(a1*t) is fitted "
                                            "through ln c, so every c must be positive.");
    s.XNameText = "X";
    s.YNameText = "Y";
    Points({1, 2, 3}, {0, 1, 2});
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

// The 27 NIST StRD nonlinear sets, each with its model written as a user
// types it (coefficients a1 .. a9 for b1 .. b9) and again in C++ for the
// checks that need no fit: the certified sum of squares recomputed from the
// data file, and the standard deviations from an independent formulation
// (derivatives by a five-point stencil, the normal matrix inverted by
// Cholesky) where the published ones are not in the file.
using StrdModel = real (*)(real x, const real* b);

struct StrdSet {
    const char* file;
    const char* model;
    StrdModel f;
    std::vector<real> start1, start2;
    std::vector<double> certified;
    std::vector<double> deviations;  // as published; empty: computed
    double rss;
    bool radians = false;
};

real Exp3(real x, const real* b) { return b[0] * std::exp(-b[1] * x) + b[2] * std::exp(-b[3] * x) + b[4] * std::exp(-b[5] * x); }
real Gauss(real x, const real* b)
{
    return b[0] * std::exp(-b[1] * x) + b[2] * std::exp(-(x - b[3]) * (x - b[3]) / (b[4] * b[4])) +
           b[5] * std::exp(-(x - b[6]) * (x - b[6]) / (b[7] * b[7]));
}
real Chwirut(real x, const real* b) { return std::exp(-b[0] * x) / (b[1] + b[2] * x); }
real Misra1a(real x, const real* b) { return b[0] * (1 - std::exp(-b[1] * x)); }
// Nelson has two predictors: X carries the temperature in its thousands and
// the time below them, and Y is the logarithm of the response.
real NelsonTime(real x) { return x - 1000 * std::trunc(x / 1000); }
real NelsonTemperature(real x) { return std::trunc(x / 1000); }

const char* const kExp3 = "Y = a1*exp(-a2*X) + a3*exp(-a4*X) + a5*exp(-a6*X)";
const char* const kGauss = "Y = a1*exp(-a2*X) + a3*exp(-(X - a4)^2/a5^2) + a6*exp(-(X - a7)^2/a8^2)";
const char* const kChwirut = "Y = exp(-a1*X)/(a2 + a3*X)";

const StrdSet kStrdSets[] = {
    {"misra1a.dat", "Y = a1*(1 - exp(-a2*X))", Misra1a, {500, 1E-4L}, {250, 5E-4L},
     {2.3894212918E+02, 5.5015643181E-04}, {2.7070075241E+00, 7.2668688436E-06}, 1.2455138894E-01},
    {"chwirut2.dat", kChwirut, Chwirut, {0.1L, 0.01L, 0.02L}, {0.15L, 0.008L, 0.010L},
     {1.6657666537E-01, 5.1653291286E-03, 1.2150007096E-02}, {3.8303286810E-02, 6.6621605126E-04, 1.5304234767E-03},
     5.1304802941E+02},
    {"chwirut1.dat", kChwirut, Chwirut, {0.1L, 0.01L, 0.02L}, {0.15L, 0.008L, 0.010L},
     {1.9027818370E-01, 6.1314004477E-03, 1.0530908399E-02}, {2.1938557035E-02, 3.4500025051E-04, 7.9281847748E-04},
     2.3844771393E+03},
    {"lanczos3.dat", kExp3, Exp3, {1.2L, 0.3L, 5.6L, 5.5L, 6.5L, 7.6L}, {0.5L, 0.7L, 3.6L, 4.2L, 4, 6.3L},
     {8.6816414977E-02, 9.5498101505E-01, 8.4400777463E-01, 2.9515951832E+00, 1.5825685901E+00, 4.9863565084E+00},
     {1.7197908859E-02, 9.7041624475E-02, 4.1488663282E-02, 1.0766312506E-01, 5.8371576281E-02, 3.4436403035E-02},
     1.6117193594E-08},
    {"gauss1.dat", kGauss, Gauss, {97, 0.009L, 100, 65, 20, 70, 178, 16.5L}, {94, 0.0105L, 99, 63, 25, 71, 180, 20},
     {9.8778210871E+01, 1.0497276517E-02, 1.0048990633E+02, 6.7481111276E+01, 2.3129773360E+01, 7.1994503004E+01,
      1.7899805021E+02, 1.8389389025E+01},
     {}, 1.3158222432E+03},
    {"gauss2.dat", kGauss, Gauss, {96, 0.009L, 103, 106, 18, 72, 151, 18}, {98, 0.0105L, 103, 105, 20, 73, 150, 20},
     {9.9018328406E+01, 1.0994945399E-02, 1.0188022528E+02, 1.0703095519E+02, 2.3578584029E+01, 7.2045589471E+01,
      1.5327010194E+02, 1.9525972636E+01},
     {}, 1.2475282092E+03},
    {"danwood.dat", "Y = a1*X^a2", [](real x, const real* b) { return b[0] * std::pow(x, b[1]); }, {1, 5}, {0.7L, 4},
     {7.6886226176E-01, 3.8604055871E+00}, {}, 4.3173084083E-03},
    {"misra1b.dat", "Y = a1*(1 - (1 + a2*X/2)^(-2))",
     [](real x, const real* b) { return b[0] * (1 - 1 / ((1 + b[1] * x / 2) * (1 + b[1] * x / 2))); }, {500, 1E-4L},
     {300, 2E-4L}, {3.3799746163E+02, 3.9039091287E-04}, {}, 7.5464681533E-02},
    {"kirby2.dat", "Y = (a1 + a2*X + a3*X^2)/(1 + a4*X + a5*X^2)",
     [](real x, const real* b) { return (b[0] + b[1] * x + b[2] * x * x) / (1 + b[3] * x + b[4] * x * x); },
     {2, -0.1L, 0.003L, -0.001L, 1E-5L}, {1.5L, -0.15L, 0.0025L, -0.0015L, 2E-5L},
     {1.6745063063E+00, -1.3927397867E-01, 2.5961181191E-03, -1.7241811870E-03, 2.1664802578E-05}, {},
     3.9050739624E+00},
    {"hahn1.dat", "Y = (a1 + a2*X + a3*X^2 + a4*X^3)/(1 + a5*X + a6*X^2 + a7*X^3)",
     [](real x, const real* b) {
         return (b[0] + x * (b[1] + x * (b[2] + x * b[3]))) / (1 + x * (b[4] + x * (b[5] + x * b[6])));
     },
     {10, -1, 0.05L, -1E-5L, -0.05L, 0.001L, -1E-6L}, {1, -0.1L, 0.005L, -1E-6L, -0.005L, 1E-4L, -1E-7L},
     {1.0776351733E+00, -1.2269296921E-01, 4.0863750610E-03, -1.4262662514E-06, -5.7609940901E-03, 2.4053735503E-04,
      -1.2314450199E-07},
     {}, 1.5324382854E+00},
    {"nelson.dat", "Y = a1 - a2*(X - 1000*trunc(X/1000))*exp(-a3*trunc(X/1000))",
     [](real x, const real* b) { return b[0] - b[1] * NelsonTime(x) * std::exp(-b[2] * NelsonTemperature(x)); },
     {2, 1E-4L, -0.01L}, {2.5L, 5E-9L, -0.05L}, {2.5906836021E+00, 5.6177717026E-09, -5.7701013174E-02},
     {1.9149996413E-02, 6.1124096540E-09, 3.9572366543E-03}, 3.7976833176E+00},
    {"mgh17.dat", "Y = a1 + a2*exp(-X*a4) + a3*exp(-X*a5)",
     [](real x, const real* b) { return b[0] + b[1] * std::exp(-x * b[3]) + b[2] * std::exp(-x * b[4]); },
     {50, 150, -100, 1, 2}, {0.5L, 1.5L, -1, 0.01L, 0.02L},
     {3.7541005211E-01, 1.9358469127E+00, -1.4646871366E+00, 1.2867534640E-02, 2.2122699662E-02},
     {2.0723153551E-03, 2.2031669222E-01, 2.2175707739E-01, 4.4861358114E-04, 8.9471996575E-04}, 5.4648946975E-05},
    {"lanczos1.dat", kExp3, Exp3, {1.2L, 0.3L, 5.6L, 5.5L, 6.5L, 7.6L}, {0.5L, 0.7L, 3.6L, 4.2L, 4, 6.3L},
     {9.5100000027E-02, 1.0000000001E+00, 8.6070000013E-01, 3.0000000002E+00, 1.5575999998E+00, 5.0000000001E+00},
     {5.3347304234E-11, 2.7473038179E-10, 1.3576062225E-10, 3.3308253069E-10, 1.8815731448E-10, 1.1057500538E-10},
     1.4307867721E-25},
    {"lanczos2.dat", kExp3, Exp3, {1.2L, 0.3L, 5.6L, 5.5L, 6.5L, 7.6L}, {0.5L, 0.7L, 3.6L, 4.2L, 4, 6.3L},
     {9.6251029939E-02, 1.0057332849E+00, 8.6424689056E-01, 3.0078283915E+00, 1.5529016879E+00, 5.0028798100E+00}, {},
     2.2299428125E-11},
    {"gauss3.dat", kGauss, Gauss, {94.9L, 0.009L, 90.1L, 113, 20, 73.8L, 140, 20},
     {96, 0.0096L, 80, 110, 25, 74, 139, 25},
     {9.8940368970E+01, 1.0945879335E-02, 1.0069553078E+02, 1.1163619459E+02, 2.3300500029E+01, 7.3705031418E+01,
      1.4776164251E+02, 1.9668221230E+01},
     {5.3005192833E-01, 1.2554058911E-04, 8.1256587317E-01, 3.5317859757E-01, 3.6584783023E-01, 1.2091239082E+00,
      4.0488183351E-01, 3.7806634336E-01},
     1.2444846360E+03},
    {"misra1c.dat", "Y = a1*(1 - (1 + 2*a2*X)^(-0.5))",
     [](real x, const real* b) { return b[0] * (1 - 1 / std::sqrt(1 + 2 * b[1] * x)); }, {500, 1E-4L}, {600, 2E-4L},
     {6.3642725809E+02, 2.0813627256E-04}, {}, 4.0966836971E-02},
    {"misra1d.dat", "Y = a1*a2*X/(1 + a2*X)", [](real x, const real* b) { return b[0] * b[1] * x / (1 + b[1] * x); },
     {500, 1E-4L}, {450, 3E-4L}, {4.3736970754E+02, 3.0227324449E-04}, {}, 5.6419295283E-02},
    {"roszman1.dat", "Y = a1 - a2*X - arctan(a3/(X - a4))/pi",
     [](real x, const real* b) { return b[0] - b[1] * x - std::atan(b[2] / (x - b[3])) / std::numbers::pi_v<real>; },
     {0.1L, -1E-5L, 1000, -100}, {0.2L, -5E-6L, 1200, -150},
     {2.0196866396E-01, -6.1953516256E-06, 1.2044556708E+03, -1.8134269537E+02}, {}, 4.9484847331E-04, true},
    {"enso.dat",
     "Y = a1 + a2*cos(2*pi*X/12) + a3*sin(2*pi*X/12) + a5*cos(2*pi*X/a4) + a6*sin(2*pi*X/a4) + a8*cos(2*pi*X/a7) + "
     "a9*sin(2*pi*X/a7)",
     [](real x, const real* b) {
         const real w = 2 * std::numbers::pi_v<real> * x;
         return b[0] + b[1] * std::cos(w / 12) + b[2] * std::sin(w / 12) + b[4] * std::cos(w / b[3]) +
                b[5] * std::sin(w / b[3]) + b[7] * std::cos(w / b[6]) + b[8] * std::sin(w / b[6]);
     },
     {11, 3, 0.5L, 40, -0.7L, -1.3L, 25, -0.3L, 1.4L}, {10, 3, 0.5L, 44, -1.5L, 0.5L, 26, -0.1L, 1.5L},
     {1.0510749193E+01, 3.0762128085E+00, 5.3280138227E-01, 4.4311088700E+01, -1.6231428586E+00, 5.2554493756E-01,
      2.6887614440E+01, 2.1232288488E-01, 1.4966870418E+00},
     {}, 7.8853978668E+02, true},
    {"mgh09.dat", "Y = a1*(X^2 + X*a2)/(X^2 + X*a3 + a4)",
     [](real x, const real* b) { return b[0] * (x * x + x * b[1]) / (x * x + x * b[2] + b[3]); }, {25, 39, 41.5L, 39},
     {0.25L, 0.39L, 0.415L, 0.39L}, {1.9280693458E-01, 1.9128232873E-01, 1.2305650693E-01, 1.3606233068E-01},
     {1.1435312227E-02, 1.9633220911E-01, 8.0842031232E-02, 9.0025542308E-02}, 3.0750560385E-04},
    {"thurber.dat", "Y = (a1 + a2*X + a3*X^2 + a4*X^3)/(1 + a5*X + a6*X^2 + a7*X^3)",
     [](real x, const real* b) {
         return (b[0] + x * (b[1] + x * (b[2] + x * b[3]))) / (1 + x * (b[4] + x * (b[5] + x * b[6])));
     },
     {1000, 1000, 400, 40, 0.7L, 0.3L, 0.03L}, {1300, 1500, 500, 75, 1, 0.4L, 0.05L},
     {1.2881396800E+03, 1.4910792535E+03, 5.8323836877E+02, 7.5416644291E+01, 9.6629502864E-01, 3.9797285797E-01,
      4.9727297349E-02},
     {4.6647963344E+00, 3.9571156086E+01, 2.8698696102E+01, 5.5675370270E+00, 3.1333340687E-02, 1.4984928198E-02,
      6.5842344623E-03},
     5.6427082397E+03},
    {"boxbod.dat", "Y = a1*(1 - exp(-a2*X))", Misra1a, {1, 1}, {100, 0.75L}, {2.1380940889E+02, 5.4723748542E-01}, {},
     1.1680088766E+03},
    {"rat42.dat", "Y = a1/(1 + exp(a2 - a3*X))", [](real x, const real* b) { return b[0] / (1 + std::exp(b[1] - b[2] * x)); },
     {100, 1, 0.1L}, {75, 2.5L, 0.07L}, {7.2462237576E+01, 2.6180768402E+00, 6.7359200066E-02}, {},
     8.0565229338E+00},
    {"mgh10.dat", "Y = a1*exp(a2/(X + a3))", [](real x, const real* b) { return b[0] * std::exp(b[1] / (x + b[2])); },
     {2, 400000, 25000}, {0.02L, 4000, 250}, {5.6096364710E-03, 6.1813463463E+03, 3.4522363462E+02},
     {1.5687892471E-04, 2.3309021107E+01, 7.8486103508E-01}, 8.7945855171E+01},
    {"eckerle4.dat", "Y = (a1/a2)*exp(-0.5*((X - a3)/a2)^2)",
     [](real x, const real* b) { return b[0] / b[1] * std::exp(-0.5L * (x - b[2]) * (x - b[2]) / (b[1] * b[1])); },
     {1, 10, 500}, {1.5L, 5, 450}, {1.5543827178E+00, 4.0888321754E+00, 4.5154121844E+02},
     {1.5408051163E-02, 4.6803020753E-02, 4.6800518816E-02}, 1.4635887487E-03},
    {"rat43.dat", "Y = a1/((1 + exp(a2 - a3*X))^(1/a4))",
     [](real x, const real* b) { return b[0] / std::pow(1 + std::exp(b[1] - b[2] * x), 1 / b[3]); }, {100, 10, 1, 1},
     {700, 5, 0.75L, 1.3L}, {6.9964151270E+02, 5.2771253025E+00, 7.5962938329E-01, 1.2792483859E+00}, {},
     8.7864049080E+03},
    {"bennett5.dat", "Y = a1*(a2 + X)^(-1/a3)", [](real x, const real* b) { return b[0] * std::pow(b[1] + x, -1 / b[2]); },
     {-2000, 50, 0.8L}, {-1500, 45, 0.85L}, {-2.5235058043E+03, 4.6736564644E+01, 9.3218483193E-01}, {},
     5.2404744073E-04},
};

struct StrdPoints {
    std::vector<real> x, y;
};

StrdPoints LoadStrd(const std::vector<std::vector<real>>& rows)
{
    StrdPoints p;
    for (const auto& row : rows) {
        if (row.size() == 3) {
            p.x.push_back(1000 * row[2] + row[1]);
            p.y.push_back(std::log(row[0]));
        } else {
            p.x.push_back(row[1]);
            p.y.push_back(row[0]);
        }
    }
    return p;
}

// Standard deviations of the certified coefficients: the inverse of J^T J
// at them times the certified sum of squares over N - p.
std::vector<double> IndependentDeviations(const StrdSet& set, const StrdPoints& pts)
{
    const std::size_t p = set.certified.size(), n = pts.x.size();
    std::vector<real> b(set.certified.begin(), set.certified.end());
    std::vector<std::vector<real>> a(p, std::vector<real>(p, 0));
    std::vector<real> d(p);
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t i = 0; i < p; ++i) {
            const real h = 1E-4L * (b[i] != 0 ? std::fabs(b[i]) : 1);
            auto at = [&](real step) {
                std::vector<real> c = b;
                c[i] += step;
                return set.f(pts.x[k], c.data());
            };
            d[i] = (-at(2 * h) + 8 * at(h) - 8 * at(-h) + at(-2 * h)) / (12 * h);
        }
        for (std::size_t i = 0; i < p; ++i)
            for (std::size_t j = 0; j < p; ++j)
                a[i][j] += d[i] * d[j];
    }
    // Cholesky: a = L L^T, then the diagonal of the inverse column by column.
    std::vector<std::vector<real>> l(p, std::vector<real>(p, 0));
    for (std::size_t j = 0; j < p; ++j) {
        real s = a[j][j];
        for (std::size_t k = 0; k < j; ++k)
            s -= l[j][k] * l[j][k];
        l[j][j] = std::sqrt(s);
        for (std::size_t i = j + 1; i < p; ++i) {
            real t = a[i][j];
            for (std::size_t k = 0; k < j; ++k)
                t -= l[i][k] * l[j][k];
            l[i][j] = t / l[j][j];
        }
    }
    std::vector<double> sd(p);
    const real variance = static_cast<real>(set.rss) / static_cast<real>(n - p);
    for (std::size_t c = 0; c < p; ++c) {
        std::vector<real> z(p, 0);
        for (std::size_t i = 0; i < p; ++i) {
            real t = i == c ? 1 : 0;
            for (std::size_t k = 0; k < i; ++k)
                t -= l[i][k] * z[k];
            z[i] = t / l[i][i];
        }
        real diag = 0;
        for (std::size_t i = 0; i < p; ++i)
            diag += z[i] * z[i];
        sd[c] = static_cast<double>(std::sqrt(diag * variance));
    }
    return sd;
}

std::vector<double> ReferenceDeviations(const StrdSet& set, const StrdPoints& pts)
{
    return set.deviations.empty() ? IndependentDeviations(set, pts) : set.deviations;
}

TEST_F(CurveFit, StrdDataFilesHoldTheirCertifiedSums)
{
    for (const StrdSet& set : kStrdSets) {
        SCOPED_TRACE(set.file);
        const StrdPoints pts = LoadStrd(ReadData(set.file));
        std::vector<real> b(set.certified.begin(), set.certified.end());
        real rss = 0;
        for (std::size_t k = 0; k < pts.x.size(); ++k) {
            const real r = pts.y[k] - set.f(pts.x[k], b.data());
            rss += r * r;
        }
        // Lanczos1's residuals lie below the rounding of its certified
        // values: their sum can only be that small.
        if (set.rss < 1E-20) {
            EXPECT_LT(static_cast<double>(rss), 1E-19);
        } else {
            EXPECT_NEAR(static_cast<double>(rss), set.rss, set.rss * 1E-9);
        }
        // The independent formulation reproduces the published deviations.
        if (!set.deviations.empty() && set.rss > 1E-20) {
            const std::vector<double> sd = IndependentDeviations(set, pts);
            for (std::size_t i = 0; i < sd.size(); ++i)
                EXPECT_NEAR(sd[i], set.deviations[i], set.deviations[i] * 1E-6) << "b" << i + 1;
        }
    }
}

// Correct significant digits of a fit: the least over its coefficients.
double CorrectDigits(const FitVector& c, const std::vector<double>& certified)
{
    double digits = 11;
    for (std::size_t i = 0; i < certified.size(); ++i) {
        const double error = std::fabs(static_cast<double>(c[i]) - certified[i]) / std::fabs(certified[i]);
        digits = std::min(digits, error > 0 ? -std::log10(error) : 11.0);
    }
    return digits;
}

// With a tight tolerance and 1000 steps every run reaches its optimum but
// these, the first (far) starts of four sets that a plain Levenberg-Marquardt
// loop is known not to bring home: MGH17's exponent leaves the range of the
// numbers on the first trial step, BoxBOD's first start makes the curvature
// singular, MGH10 and Eckerle4 crawl along a valley for the whole limit.
// They must be refused with a message, never shown as fits.
const std::set<std::string> kMayRefuse = {"mgh17.dat 1", "boxbod.dat 1", "mgh10.dat 1", "eckerle4.dat 1"};
// With the dialog's defaults (1E-4, 100 steps) the slow sets run out of
// steps; these reach their optimum. Hahn1's cubic coefficient (1E-7) needs a
// derivative step of its own size.
const std::set<std::string> kStandLoose = {"misra1a.dat 1", "misra1a.dat 2", "chwirut1.dat 1", "chwirut1.dat 2",
                                           "gauss1.dat 1",  "gauss1.dat 2",  "danwood.dat 1",  "danwood.dat 2",
                                           "hahn1.dat 1",   "hahn1.dat 2",   "thurber.dat 1",  "thurber.dat 2",
                                           "eckerle4.dat 2"};

TEST_F(CurveFit, StrdSetsEndOnTheCertifiedValuesOrSaySo)
{
    // A fit stands when a Gauss-Newton step would lower the sum of squares by
    // at most the tolerance's share of it, so its sum exceeds the least one by
    // about that share, and each coefficient lies within
    // sqrt(tolerance * (N - p)) standard deviations of the certified value
    // (twice that for the model's curvature), or within the certified
    // value's own eleventh digit.
    struct Settings {
        real tolerance;
        std::int32_t iterations;
        double errors;  // a standing fit's standard errors within this share
    };
    for (const Settings& settings : {Settings{1E-4L, 100, 1E-2}, Settings{1E-12L, 1000, 1E-4}}) {
        int reached = 0, refused = 0;
        std::string summary;
        for (const StrdSet& set : kStrdSets) {
            const StrdPoints pts = LoadStrd(ReadData(set.file));
            const std::vector<double> deviations = ReferenceDeviations(set, pts);
            UnitSystem.SetRadians(set.radians);
            for (int start = 1; start <= 2; ++start) {
                const std::string name = std::string(set.file) + " " + std::to_string(start);
                SCOPED_TRACE(name + " tolerance " + std::to_string(static_cast<double>(settings.tolerance)));
                ReleaseCurveFitEquation();
                CurveFitSettings = TCurveFitSettingsRec{};
                CurveFitSettings.Tolerance = settings.tolerance;
                CurveFitSettings.MaxIterations = settings.iterations;
                Points(pts.x, pts.y);
                ASSERT_TRUE(User(set.model, start == 1 ? set.start1 : set.start2));
                fakes.messages.boxes.clear();
                s.DoCurveFit();
                const bool stands = ErrorNumber == 0;
                const bool mustStand =
                    settings.iterations == 1000 ? kMayRefuse.count(name) == 0 : kStandLoose.count(name) != 0;
                if (mustStand) {
                    EXPECT_TRUE(stands) << ErrorText;
                }
                const double digits = CorrectDigits(s.Coefficients, set.certified);
                if (stands && digits >= 4)
                    ++reached;
                if (!stands)
                    ++refused;
                char line[160];
                std::snprintf(line, sizeof line, "%s: %s %.1f digits, %d steps, message %d\n", name.c_str(),
                              stands ? "fit" : "refused", digits, CurveFitSettings.IterationsDone, ErrorNumber);
                summary += line;
                if (!stands) {
                    // Said in an error box; nothing is offered.
                    ASSERT_FALSE(fakes.messages.boxes.empty());
                    EXPECT_EQ(fakes.messages.boxes.back().kind, 0);
                    continue;
                }
                const double share =
                    2 * std::sqrt(static_cast<double>(settings.tolerance) * static_cast<double>(pts.x.size() - set.certified.size()));
                for (std::size_t i = 0; i < set.certified.size(); ++i) {
                    EXPECT_NEAR(static_cast<double>(s.Coefficients[i]), set.certified[i],
                                std::max(deviations[i] * share, std::fabs(set.certified[i]) * 1E-10))
                        << "b" << i + 1;
                    EXPECT_NEAR(static_cast<double>(s.StandardErrors[i]), deviations[i], deviations[i] * settings.errors)
                        << "sd b" << i + 1;
                }
            }
        }
        UnitSystem.SetRadians(false);
        const std::string key = "tolerance_" + std::to_string(settings.iterations);
        RecordProperty(key + "_reached", reached);
        RecordProperty(key + "_refused", refused);
        std::printf("tolerance %g, %d steps: %d of 54 runs reach 4 digits, %d refused\n%s",
                    static_cast<double>(settings.tolerance), settings.iterations, reached, refused, summary.c_str());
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
        // The curve drawn and the statistics use the coefficients shown.
        EXPECT_EQ(s.CoefficientRecord(0)->value, s.Coefficients[0]);
        EXPECT_EQ(s.CoefficientRecord(1)->value, s.Coefficients[1]);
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
}

// A fit that is refused, however it ends, leaves the coefficients of the
// last fit that stood, and the values of the equation's variables (the
// coefficients, X and Y) as they were before it.
TEST_F(CurveFit, ARefusedUserEquationFitChangesNothing)
{
    struct Case {
        const char* what;
        const char* text;
        std::vector<real> guesses;
        std::vector<real> x, y;
        std::int32_t maxIterations;
        bool stop;
        std::int32_t error;  // 0: any error
    };
    const Case cases[] = {
        {"iteration limit, not converged", "Y = a0*exp(a1*X)", {1, 0.1L}, {0, 1, 2, 3}, {1, 2.7L, 7.4L, 20}, 2, false, 415},
        // a1 changes nothing: its column of the curvature matrix is zero.
        {"singular matrix", "Y = a0 + 0*a1 + X", {1, 1}, {0, 1, 2}, {1, 2, 4}, 100, false, 384},
        {"evaluation error", "Y = a0*ln(a1*X)", {1, -1}, {1, 2, 3}, {0, 1, 2}, 100, false, 0},
        {"stopped by the user", "Y = a0 + a1*X", {0, 0}, {0, 1, 2}, {1, 3, 4}, 100, true, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fit that stands: the line y = 1 + 2 x.
        CurveFitSettings.MaxIterations = 100;
        Points({0, 1, 2, 3, 4}, {1, 3, 5, 7, 9});
        ASSERT_TRUE(User("Y = a0 + a1*X", {0, 0}));
        s.DoCurveFit();
        ASSERT_EQ(ErrorNumber, 0);

        ASSERT_TRUE(User(c.text, c.guesses));
        s.CoefficientRecord(0)->value = 7;
        s.CoefficientRecord(1)->value = -3;
        V("X").value = 11;
        V("Y").value = 13;
        Points(c.x, c.y);
        CurveFitSettings.MaxIterations = c.maxIterations;
        UserStopFlag = c.stop;
        s.DoCurveFit();
        UserStopFlag = false;
        if (c.error != 0)
            EXPECT_EQ(ErrorNumber, c.error);
        else
            EXPECT_GT(ErrorNumber, 0);
        EXPECT_NEAR(static_cast<double>(s.Coefficients[0]), 1.0, 1e-6);
        EXPECT_NEAR(static_cast<double>(s.Coefficients[1]), 2.0, 1e-6);
        EXPECT_EQ(s.CoefficientRecord(0)->value, 7);
        EXPECT_EQ(s.CoefficientRecord(1)->value, -3);
        EXPECT_EQ(V("X").value, 11);
        EXPECT_EQ(V("Y").value, 13);
    }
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
