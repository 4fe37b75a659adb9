// Linear regression of table columns, against the certified values of the
// NIST Statistical Reference Datasets (tests/analyses/data) and small cases.
#include "solver/linear_regression.h"
#include "tests/analyses/analysis_support.h"

#include <cmath>

namespace kav::testing {
namespace {

class Regression : public AnalysisTest {
protected:
    TRegressionState s;

    // The dialog's choices: the Lookup table, dependent column 0, the
    // independent columns, the order and the cross terms, every row.
    void Choose(std::vector<std::int32_t> independents, std::int32_t order, bool cross)
    {
        s.RegressionTableKind = tkLookup;
        s.ColumnTexts = TRegressionState::ColumnListTexts(tkLookup);
        std::int32_t lo = 0, hi = 0;
        s.SetRows(lo, hi);
        s.DependentColumn = 0;
        s.IndependentColumnCount = static_cast<std::int32_t>(independents.size());
        for (std::size_t j = 0; j < independents.size(); ++j)
            s.IndependentColumns[j] = independents[j];
        s.RegressionOrder = order;
        s.CrossTerms = cross;
        s.MakeEqn(false);
    }
    static void Near(real actual, double expected, double relative, const char* what)
    {
        EXPECT_NEAR(static_cast<double>(actual), expected, std::fabs(expected) * relative) << what;
    }
};

TEST_F(Regression, NorrisReproducesTheCertifiedLine)
{
    LookupTable("Norris", {"y", "x"}, ReadData("norris.dat"));
    Choose({1}, 1, false);
    EXPECT_EQ(s.EquationBuffer, "y=a0+a1*x");
    ASSERT_TRUE(s.DoFit());
    Near(s.Coefficients[0], -0.262323073774029, 1e-12, "B0");
    Near(s.Coefficients[1], 1.00211681802045, 1e-13, "B1");
    // Two coefficients: the rms divides by N - 2, as the certified residual
    // standard deviation does, so the standard errors are the certified ones.
    Near(s.Rms, 0.884796396144373, 1e-12, "residual standard deviation");
    Near(s.StandardErrors[0], 0.232818234301152, 1e-11, "sd B0");
    Near(s.StandardErrors[1], 0.429796848199937E-03, 1e-11, "sd B1");
    Near(s.RSquared, 99.9993745883712, 1e-13, "R-squared");
    s.MakeEqn(true);
    EXPECT_EQ(s.EquationBuffer, "y=-0.26232+1.0021*x");
}

TEST_F(Regression, LongleyReproducesAllSevenCertifiedCoefficients)
{
    LookupTable("Longley", {"y", "x1", "x2", "x3", "x4", "x5", "x6"}, ReadData("longley.dat"));
    Choose({1, 2, 3, 4, 5, 6}, 1, false);
    ASSERT_EQ(s.LastTerm, 6);
    ASSERT_TRUE(s.DoFit());
    const double certified[] = {-3482258.63459582, 15.0618722713733,   -0.358191792925910E-01, -2.02022980381683,
                                -1.03322686717359, -0.511041056535807E-01, 1829.15146461355};
    for (int t = 0; t <= 6; ++t)
        Near(s.Coefficients[static_cast<std::size_t>(t)], certified[t], 1e-7, ("B" + std::to_string(t)).c_str());
    Near(s.RSquared, 99.5479004577296, 1e-9, "R-squared");
}

TEST_F(Regression, FilipIsSolvedOrthogonally)
{
    // A polynomial of degree 10 whose normal equations have a condition
    // number near 3E30: solved through them, b0 came out 14288 (-1467.49
    // certified) with R-squared 431 %.
    LookupTable("Filip", {"y", "x"}, ReadData("filip.dat"));
    Choose({1}, 10, false);
    ASSERT_EQ(s.LastTerm, 10);
    ASSERT_TRUE(s.DoFit()) << ErrorText;
    const double certified[] = {-1467.48961422980,     -2772.17959193342,     -2316.37108160893,   -1127.97394098372,
                                -354.478233703349,     -75.1242017393757,     -10.8753180355343,   -1.06221498588947,
                                -0.670191154593408E-01, -0.246781078275479E-02, -0.402962525080404E-04};
    const double deviations[] = {298.084530995537, 559.779865474950, 466.477572127796, 227.204274477751,
                                 71.6478660875927, 15.2897178747400, 2.23691159816033, 0.221624321934227,
                                 0.142363763154724E-01, 0.535617408889821E-03, 0.896632837373868E-05};
    for (int t = 0; t <= 10; ++t) {
        Near(s.Coefficients[static_cast<std::size_t>(t)], certified[t], 1e-6, ("B" + std::to_string(t)).c_str());
        Near(s.StandardErrors[static_cast<std::size_t>(t)], deviations[t], 1e-6, ("sd B" + std::to_string(t)).c_str());
    }
    Near(s.Rms, 0.334801051324544E-02, 1e-9, "residual standard deviation");
    Near(s.RSquared, 99.6727416185620, 1e-9, "R-squared");
    RecordProperty("filipCondition", std::to_string(static_cast<double>(s.ConditionNumber)));
}

TEST_F(Regression, FitsThroughTheOriginHaveTheUncentredRSquared)
{
    // NIST StRD NoInt1 (x = 60..70, y = 130..140) and NoInt2: y = B1*x.
    // The centred formula gave R-squared above 100 % here.
    struct Case {
        std::vector<std::vector<real>> rows;
        double b1, sd, residual, rSquared;
    };
    std::vector<std::vector<real>> noInt1;
    for (int i = 0; i <= 10; ++i)
        noInt1.push_back({130.0L + i, 60.0L + i});
    const Case cases[] = {
        {noInt1, 2.07438016528926, 0.165289256198347E-01, 3.56753034006338, 0.999365492298663},
        {{{3, 4}, {4, 5}, {4, 6}}, 0.727272727272727, 0.420827318078432E-01, 0.369274472937998, 0.993348115299335},
    };
    for (const Case& c : cases) {
        DisposeAll(tkLookup);
        LookupTable("NoInt", {"y", "x"}, c.rows);
        Choose({1}, 1, false);
        s.Excluded[0] = 1;
        ASSERT_TRUE(s.DoFit());
        Near(s.Coefficients[1], c.b1, 1e-13, "B1");
        Near(s.StandardErrors[1], c.sd, 1e-12, "sd B1");
        Near(s.Rms, c.residual, 1e-13, "residual standard deviation");
        Near(s.RSquared, 100 * c.rSquared, 1e-13, "R-squared");
    }
}

TEST_F(Regression, TermsOfTheModel)
{
    LookupTable("T", {"z", "u", "v", "w"}, {{1, 1, 2, 3}, {2, 2, 3, 5}, {3, 4, 1, 6}, {4, 5, 7, 2}});
    struct Case {
        std::vector<std::int32_t> independents;
        std::int32_t order;
        bool cross;
        std::string text;
    };
    const Case cases[] = {
        {{1}, 1, false, "z=a0+a1*u"},
        // Cross products of the powers below the order.
        {{1, 2}, 2, true, "z=a0+a1*u+a2*u^2+a3*v+a4*v^2+a5*u*v"},
        // Order 1 forms no cross term.
        {{1, 2}, 1, true, "z=a0+a1*u+a2*v"},
        {{1, 2, 3}, 3, true,
         "z=a0+a1*u+a2*u^2+a3*u^3+a4*v+a5*v^2+a6*v^3+a7*w+a8*w^2+a9*w^3+a10*u*v+a11*u*v^2+a12*u*w+a13*u*w^2+"
         "a14*u^2*v+a15*u^2*v^2+a16*u^2*w+a17*u^2*w^2+a18*v*w+a19*v*w^2+a20*v^2*w+a21*v^2*w^2"},
    };
    for (const Case& c : cases) {
        Choose(c.independents, c.order, c.cross);
        EXPECT_EQ(s.EquationBuffer, c.text);
    }
    // The exponents of a5 = u*v.
    Choose({1, 2}, 2, true);
    EXPECT_EQ(s.TermExponents[5][1], 1);
    EXPECT_EQ(s.TermExponents[5][2], 1);
    // Order 6 with three columns and cross terms needs more than 41 coefficients.
    Choose({1, 2, 3}, 6, true);
    EXPECT_EQ(s.LastTerm, kLastRegressionTerm);
}

TEST_F(Regression, ExclusionsRowsAndRefusals)
{
    // y = 2x exactly: without the constant term the line passes the origin.
    LookupTable("Line", {"y", "x"}, {{2, 1}, {4, 2}, {6, 3}, {8, 4}});
    Choose({1}, 1, false);
    s.Excluded[0] = 1;
    ASSERT_TRUE(s.DoFit());
    EXPECT_EQ(s.Coefficients[0], 0);
    EXPECT_NEAR(static_cast<double>(s.Coefficients[1]), 2.0, 1e-15);
    EXPECT_TRUE(IsNotSet(s.StandardErrors[0]));
    s.MakeEqn(true);
    EXPECT_EQ(s.EquationBuffer, "y=0+2*x");

    // Four coefficients on three rows: message 418 with both counts.
    Choose({1}, 3, false);
    s.LastRow = 3;
    fakes.messages.boxes.clear();
    EXPECT_FALSE(s.DoFit());
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "You can not fit 4 coefficients to 3 data points.");
    // Three on three is a fit; with no degree of freedom left (N - p = 0)
    // there is no spread to measure.
    Choose({1}, 2, false);
    s.LastRow = 3;
    ASSERT_TRUE(s.DoFit());
    EXPECT_TRUE(IsNotSet(s.Rms));
    Choose({1}, 1, false);
    s.LastRow = 2;
    ASSERT_TRUE(s.DoFit());
    EXPECT_TRUE(IsNotSet(s.Rms));
    EXPECT_TRUE(IsNotSet(s.StandardErrors[1]));
}

TEST_F(Regression, SingularAndDegenerateData)
{
    // Two identical independent columns: message 384.
    LookupTable("Twins", {"y", "a", "b"}, {{1, 1, 1}, {2, 2, 2}, {4, 3, 3}, {3, 4, 4}});
    Choose({1, 2}, 1, false);
    fakes.messages.boxes.clear();
    EXPECT_FALSE(s.DoFit());
    EXPECT_EQ(ErrorNumber, 384);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "Singularity encountered.");

    // Powers of x over 1E4 .. 1E4 + 10 are nearly one column: no coefficient
    // would keep its digits, and the refusal names the condition number.
    ErrorNumber = 0;
    DisposeAll(tkLookup);
    std::vector<std::vector<real>> far;
    for (int i = 0; i <= 10; ++i)
        far.push_back({std::sin(static_cast<real>(i)), 1E4L + i});
    LookupTable("Far", {"y", "x"}, far);
    Choose({1}, 4, false);
    fakes.messages.boxes.clear();
    EXPECT_FALSE(s.DoFit());
    EXPECT_GT(ErrorNumber, 0);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_NE(fakes.messages.boxes[0].text.find("condition number of the scaled terms is "), std::string::npos)
        << fakes.messages.boxes[0].text;
    EXPECT_GT(static_cast<double>(s.ConditionNumber), 1E13);

    // A constant dependent column: R-squared is undefined, not a division by zero.
    ErrorNumber = 0;
    DisposeAll(tkLookup);
    LookupTable("Flat", {"y", "x"}, {{5, 1}, {5, 2}, {5, 3}, {5, 4}});
    Choose({1}, 1, false);
    ASSERT_TRUE(s.DoFit());
    EXPECT_TRUE(IsNotSet(s.RSquared));
    EXPECT_NEAR(static_cast<double>(s.Coefficients[0]), 5.0, 1e-15);

    // A line through two rows leaves no degree of freedom: no rms and no
    // standard errors, rather than a division by zero.
    DisposeAll(tkLookup);
    LookupTable("Two", {"y", "x"}, {{1, 1}, {3, 2}});
    Choose({1}, 1, false);
    ASSERT_TRUE(s.DoFit());
    EXPECT_NEAR(static_cast<double>(s.Coefficients[1]), 2.0, 1e-15);
    EXPECT_TRUE(IsNotSet(s.Rms));
    EXPECT_TRUE(IsNotSet(s.StandardErrors[0]));
    EXPECT_TRUE(IsNotSet(s.StandardErrors[1]));
}

TEST_F(Regression, ANegativeVarianceIsReportedNotRooted)
{
    LookupTable("Line", {"y", "x"}, {{2, 1}, {4, 2}, {6.5, 3}, {8, 4}});
    Choose({1}, 1, false);
    ASSERT_TRUE(s.DoFit());
    EXPECT_FALSE(s.NegativeVariance[1]);
    // What rounding can leave on the diagonal of an ill-conditioned inverse.
    s.NormalMatrix[1][1] = -1E-30L;
    s.ComputeStandardErrors();
    EXPECT_TRUE(s.NegativeVariance[1]);
    EXPECT_TRUE(IsNotSet(s.StandardErrors[1]));
    EXPECT_FALSE(s.NegativeVariance[0]);
    EXPECT_FALSE(IsNotSet(s.StandardErrors[0]));
    EXPECT_EQ(ErrorNumber, 0);
}

} // namespace
} // namespace kav::testing
