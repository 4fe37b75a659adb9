// Min/Max through the Solve driver and Solve Table, on problems whose
// optimum is known.
#include "tests/analyses/analysis_support.h"

#include <cmath>
#include <cstdio>

namespace kav::testing {
namespace {

using MinMaxSearch = AnalysisTest;

const char* const kRosenbrock = "f = 100*(y - x^2)^2 + (1 - x)^2\n";

TEST_F(MinMaxSearch, RosenbrockFromItsClassicStartReachesTheValleyFloor)
{
    for (int method : {1, 2}) {
        SCOPED_TRACE(method == 1 ? "direct search" : "variable metric");
        dialog = [method] {
            Choose("f", {"x", "y"}, false, method, method == 1 ? 1E-16L : 1E-8L, 32000);
            Bounds("x", -5, 5, -1.2L);
            Bounds("y", -5, 5, 1);
            return true;
        };
        MinMax(kRosenbrock);
        ASSERT_EQ(ErrorNumber, 0) << ErrorText;
        EXPECT_TRUE(LastSolveSucceeded);
        EXPECT_NEAR(D("x"), 1.0, 1e-4);
        EXPECT_NEAR(D("y"), 1.0, 1e-4);
        EXPECT_LT(D("f"), 1e-8);
        RecordProperty(method == 1 ? "directSearchCalls" : "variableMetricCalls", MinMaxCallCount);
        // The Solution window names the analysis.
        EXPECT_TRUE(MinMaxResults.done);
        EXPECT_FALSE(MinMaxResults.maximized);
        EXPECT_EQ(MinMaxResults.variable, Number("f"));
        // The independent variables are unknowns again once the search is over.
        EXPECT_GT(V("x").listPosition, 0);
        EXPECT_GT(V("y").listPosition, 0);
    }
}

TEST_F(MinMaxSearch, OneVariableOptimaInsideAndAtTheBounds)
{
    struct Case {
        const char* text;
        bool maximize;
        real lower, upper, guess;
        double x, y;
    };
    const Case cases[] = {
        {"y = (x - 2)^2 + 3\n", false, 0, 10, 7, 2, 3},
        // The largest value of a parabola opening upwards lies at a bound.
        {"y = x^2\n", true, -1, 3, 0.5L, 3, 9},
        {"y = x*(4 - x)\n", true, 0, 10, 9, 2, 4},
        // An objective falling all the way to the lower bound.
        {"y = exp(-x) + 1\n", false, -2, 5, 1, 5, 1 + std::exp(-5.0)},
    };
    for (const Case& c : cases) {
        for (int method : {1, 2}) {
            SCOPED_TRACE(std::string(c.text) + (method == 1 ? " golden" : " quadratic"));
            dialog = [&c, method] {
                Choose("y", {"x"}, c.maximize, method, 1E-6L);
                Bounds("x", c.lower, c.upper, c.guess);
                return true;
            };
            MinMax(c.text);
            ASSERT_EQ(ErrorNumber, 0) << ErrorText;
            EXPECT_NEAR(D("x"), c.x, 1e-3);
            // A maximum is reported as the objective's value itself.
            EXPECT_NEAR(D("y"), c.y, 1e-4);
            EXPECT_EQ(MinMaxResults.maximized, c.maximize);
        }
    }
}

TEST_F(MinMaxSearch, TextbookOptimaWithEquationsBetweenTheVariableAndTheObjective)
{
    // The closed can of one litre with the least metal: the height follows
    // from the volume, and the optimum is r = (V/(2*pi))^(1/3) = 0.0541926 m
    // with h = 2r and A = 6*pi*r^2 = 0.0553581 m^2.
    const double pi = 3.14159265359;  // the language's pi
    const double r = std::cbrt(0.001 / (2 * pi));
    for (int method : {1, 2}) {
        SCOPED_TRACE(method == 1 ? "golden" : "quadratic");
        dialog = [method] {
            Choose("A", {"r"}, false, method, 1E-8L);
            Bounds("r", 0.01L, 0.2L, 0.1L);
            return true;
        };
        MinMax("V = 0.001\nV = pi*r^2*h\nA = 2*pi*r^2 + 2*pi*r*h\n");
        ASSERT_EQ(ErrorNumber, 0) << ErrorText;
        EXPECT_NEAR(D("r"), r, 1e-5);
        EXPECT_NEAR(D("h"), 2 * r, 2e-5);
        EXPECT_NEAR(D("A"), 6 * pi * r * r, 1e-9);
    }
    // The largest power a source of 12 V and 2 ohm gives a load: R = 2 ohm,
    // P = V^2/(4 R_s) = 18 W.
    dialog = [] {
        Choose("P", {"R"}, true, 2, 1E-8L);
        Bounds("R", 0.1L, 20, 5);
        return true;
    };
    MinMax("E = 12\nR_s = 2\nI = E/(R_s + R)\nP = I^2*R\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_NEAR(D("R"), 2.0, 1e-3);
    EXPECT_NEAR(D("P"), 18.0, 1e-6);
    EXPECT_TRUE(MinMaxResults.maximized);
}

TEST_F(MinMaxSearch, GoldenSectionEndsAtTheBestPointItSaw)
{
    // A smooth minimum between the golden points: the last point evaluated
    // lies beside it, and the result is the best one seen.
    dialog = [] {
        Choose("y", {"x"}, false, 1, 1E-2L);
        Bounds("x", 0, 10, 7);
        return true;
    };
    MinMax("y = (x - 3.3)^2\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(V("x").value, MinMaxBestPoint[1]);
    EXPECT_EQ(V("y").value, MinMaxBestValue);
    EXPECT_NEAR(D("x"), 3.3, 1e-2);
}

TEST_F(MinMaxSearch, TenIndependentVariablesReachTheMinimumOfAQuadratic)
{
    std::string text = "f = 7";
    for (int i = 1; i <= 10; ++i)
        text += " + " + std::to_string(i) + "*(x" + std::to_string(i) + " - " + std::to_string(i) + ")^2";
    text += "\n";
    for (int method : {2, 1}) {
        SCOPED_TRACE(method);
        dialog = [method] {
            std::vector<std::string> names;
            for (int i = 1; i <= 10; ++i) {
                names.push_back("x" + std::to_string(i));
                Bounds(names.back(), -50, 50, 0);
            }
            Choose("f", names, false, method, 1E-8L, 30000);
            return true;
        };
        MinMax(text);
        ASSERT_EQ(ErrorNumber, 0) << ErrorText;
        for (int i = 1; i <= 10; ++i)
            EXPECT_NEAR(D("x" + std::to_string(i)), i, 1e-3) << i;
        EXPECT_NEAR(D("f"), 7.0, 1e-6);
    }
}

// Kowalik and Osborne's sum of 11 squares (problem 15 of More, Garbow and Hillstrom).
std::string KowalikOsborne()
{
    const double y[] = {0.1957, 0.1947, 0.1735, 0.1600, 0.0844, 0.0627, 0.0456, 0.0342, 0.0323, 0.0235, 0.0246};
    const double u[] = {4, 2, 1, 0.5, 0.25, 0.167, 0.125, 0.1, 0.0833, 0.0714, 0.0625};
    std::string text = "f = 0";
    std::string residuals;
    for (int k = 0; k < 11; ++k) {
        const std::string uk = std::to_string(u[k]), yk = std::to_string(y[k]), r = "r" + std::to_string(k + 1);
        text += " + " + r + "^2";
        residuals += r + " = " + yk + " - x1*(" + uk + "^2 + " + uk + "*x2)/(" + uk + "^2 + " + uk + "*x3 + x4)\n";
    }
    return text + "\n" + residuals;
}

// Minimisations of More, Garbow and Hillstrom (ACM TOMS 7, 1981) from their
// standard starts and from ten times them: a search ends at the published
// minimum, or says that it stopped on one of its limits; it never offers a
// point that is not the minimum as one.
TEST_F(MinMaxSearch, MoreGarbowHillstromMinimaFromTheirStartsAndTenTimesThem)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> variables;
        std::vector<real> start;
        double minimum;  // the published f at the minimum
        real bound;
    };
    const Case cases[] = {
        {"Powell badly scaled", "f = (1E4*x1*x2 - 1)^2 + (exp(-x1) + exp(-x2) - 1.0001)^2\n", {"x1", "x2"}, {0, 1}, 0, 20},
        {"Beale", "f = (1.5 - x1*(1 - x2))^2 + (2.25 - x1*(1 - x2^2))^2 + (2.625 - x1*(1 - x2^3))^2\n", {"x1", "x2"},
         {1, 1}, 0, 20},
        {"Beale 10x", "f = (1.5 - x1*(1 - x2))^2 + (2.25 - x1*(1 - x2^2))^2 + (2.625 - x1*(1 - x2^3))^2\n",
         {"x1", "x2"}, {10, 10}, 0, 20},
        {"Kowalik-Osborne", KowalikOsborne(), {"x1", "x2", "x3", "x4"}, {0.25L, 0.39L, 0.415L, 0.39L}, 3.07505E-4, 20},
        {"Kowalik-Osborne 10x", KowalikOsborne(), {"x1", "x2", "x3", "x4"}, {2.5L, 3.9L, 4.15L, 3.9L}, 3.07505E-4, 20},
    };
    for (const Case& c : cases) {
        for (int method : {1, 2}) {
            for (real tolerance : {1E-4L, 1E-10L}) {
                SCOPED_TRACE(std::string(c.name) + (method == 1 ? " direct search" : " variable metric") + " tol " +
                             std::to_string(static_cast<double>(tolerance)));
                dialog = [&c, method, tolerance] {
                    Choose("f", c.variables, false, method, tolerance, 32000);
                    for (std::size_t i = 0; i < c.variables.size(); ++i)
                        Bounds(c.variables[i], -c.bound, c.bound, c.start[i]);
                    return true;
                };
                fakes.messages.boxes.clear();
                MinMax(c.text);
                ASSERT_GT(Number("f"), 0) << ErrorText;
                std::string where;
                for (const std::string& v : c.variables)
                    where += " " + v + "=" + (Number(v) > 0 ? std::to_string(D(v)) : std::string("?"));
                RecordProperty(std::string(c.name) + (method == 1 ? "_direct_" : "_metric_") +
                                   std::to_string(static_cast<double>(tolerance)),
                               "err " + std::to_string(ErrorNumber) + " f=" + std::to_string(D("f")) + where +
                                   " calls " + std::to_string(MinMaxCallCount));
                EXPECT_EQ(ErrorNumber, 0) << ErrorText;
                // Kowalik and Osborne's function from ten times its start
                // lies in a valley falling towards a minimum at infinity
                // (More, Garbow and Hillstrom): the searches end on the
                // bounds, or at the call limit, which they say (message 239).
                if (std::string(c.name) == "Kowalik-Osborne 10x")
                    continue;
                const double allowance = tolerance > 1E-6L ? 1E-4 : 1E-6;
                EXPECT_LE(D("f") - c.minimum, allowance * (1 + c.minimum)) << where;
            }
        }
    }
}

// A sum of squares f = r1^2 + ... + rm^2 with each residual its own
// equation, as a user would write a least-squares objective.
std::string SumOfSquares(const std::vector<std::string>& residuals)
{
    std::string text = "f = 0", lines;
    for (std::size_t k = 0; k < residuals.size(); ++k) {
        const std::string r = "r" + std::to_string(k + 1);
        text += " + " + r + "^2";
        lines += r + " = " + residuals[k] + "\n";
    }
    return text + "\n" + lines;
}

std::string Number6(double v) { return std::to_string(v); }

std::string JennrichSampson()
{
    std::vector<std::string> r;
    for (int i = 1; i <= 10; ++i)
        r.push_back(std::to_string(2 + 2 * i) + " - exp(" + std::to_string(i) + "*x1) - exp(" + std::to_string(i) +
                    "*x2)");
    return SumOfSquares(r);
}

std::string Bard()
{
    const double y[] = {0.14, 0.18, 0.22, 0.25, 0.29, 0.32, 0.35, 0.39, 0.37, 0.58, 0.73, 0.96, 1.34, 2.10, 4.39};
    std::vector<std::string> r;
    for (int i = 1; i <= 15; ++i) {
        const int u = i, v = 16 - i, w = std::min(u, v);
        r.push_back(Number6(y[i - 1]) + " - (x1 + " + std::to_string(u) + "/(" + std::to_string(v) + "*x2 + " +
                    std::to_string(w) + "*x3))");
    }
    return SumOfSquares(r);
}

std::string Gaussian()
{
    const double y[] = {0.0009, 0.0044, 0.0175, 0.0540, 0.1295, 0.2420, 0.3521, 0.3989,
                        0.3521, 0.2420, 0.1295, 0.0540, 0.0175, 0.0044, 0.0009};
    std::vector<std::string> r;
    for (int i = 1; i <= 15; ++i)
        r.push_back("x1*exp(-x2*(" + Number6((8 - i) / 2.0) + " - x3)^2/2) - " + Number6(y[i - 1]));
    return SumOfSquares(r);
}

std::string Box3D()
{
    std::vector<std::string> r;
    for (int i = 1; i <= 10; ++i) {
        const std::string t = Number6(0.1 * i);
        r.push_back("exp(-" + t + "*x1) - exp(-" + t + "*x2) - x3*(exp(-" + t + ") - exp(-" + std::to_string(i) + "))");
    }
    return SumOfSquares(r);
}

std::string BrownDennis()
{
    std::vector<std::string> r;
    for (int i = 1; i <= 20; ++i) {
        const std::string t = Number6(i / 5.0);
        r.push_back("(x1 + " + t + "*x2 - exp(" + t + "))^2 + (x3 + x4*sin(" + t + ") - cos(" + t + "))^2");
    }
    return SumOfSquares(r);
}

struct MghCase {
    const char* name;
    std::string text;
    std::vector<real> start;
    std::vector<double> minima;  // f at the minima as published, to six digits
    real bound;
    bool radians = false;
};

class MoreGarbowHillstrom : public AnalysisTest {
protected:
    // One search; true when it ended at a published minimum.
    bool Search(const MghCase& c, int method, real tolerance)
    {
        std::vector<std::string> variables;
        for (std::size_t i = 0; i < c.start.size(); ++i)
            variables.push_back("x" + std::to_string(i + 1));
        const std::string label = std::string(c.name) + (method == 1 ? " direct search" : " variable metric") +
                                  " tol " + std::to_string(static_cast<double>(tolerance));
        SCOPED_TRACE(label);
        dialog = [&c, &variables, method, tolerance] {
            Choose("f", variables, false, method, tolerance, 32000);
            for (std::size_t i = 0; i < variables.size(); ++i)
                Bounds(variables[i], -c.bound, c.bound, c.start[i]);
            return true;
        };
        fakes.messages.boxes.clear();
        // Asked whether to double the call limit: no, keep the best point.
        fakes.messages.answers.assign(20, platform::MsgButton::No);
        UnitSystem.SetRadians(c.radians);
        MinMax(c.text);
        UnitSystem.SetRadians(false);
        EXPECT_GT(Number("f"), 0) << ErrorText;
        if (Number("f") <= 0)
            return false;
        const double f = D("f");
        const double allowance = tolerance > 1E-6L ? 1E-4 : 1E-6;
        bool known = false;
        for (double minimum : c.minima)
            known = known || std::fabs(f - minimum) <= allowance * (1 + minimum) + 5E-6 * minimum;
        std::string where;
        for (const std::string& v : variables)
            where += " " + v + "=" + std::to_string(D(v));
        std::printf("%s: error %d, f = %.9g,%s, %d calls, %zu messages%s%s\n", label.c_str(), ErrorNumber, f,
                    where.c_str(), MinMaxCallCount, fakes.messages.boxes.size(),
                    fakes.messages.boxes.empty() ? "" : ", the last: ",
                    fakes.messages.boxes.empty() ? "" : fakes.messages.boxes.back().text.substr(0, 80).c_str());
        if (ErrorNumber == 0 && fakes.messages.boxes.empty()) {
            // Offered as the minimum: it must be one.
            EXPECT_TRUE(known) << "f = " << f << where;
            return known;
        }
        // Not offered silently: a message says why the search stopped.
        EXPECT_FALSE(fakes.messages.boxes.empty()) << ErrorText;
        return false;
    }
};

const std::string kBard = Bard();

// More of the unconstrained minimisations of More, Garbow and Hillstrom
// (ACM TOMS 7, 1981, problems 2, 4, 6, 8, 9, 12, 13, 14, 16), each from its
// published start and most from ten times it, with both methods and a loose
// and a tight tolerance. A search ends at a minimum the paper lists (the
// global one, or a local one it names), or stops with a message; a point that
// is no minimum is never offered as one.
TEST_F(MoreGarbowHillstrom, MinimaOrAMessage)
{
    const std::string freudenstein = "f = (-13 + x1 + ((5 - x2)*x2 - 2)*x2)^2 + (-29 + x1 + ((x2 + 1)*x2 - 14)*x2)^2\n";
    const std::string brownBadly = "f = (x1 - 1E6)^2 + (x2 - 2E-6)^2 + (x1*x2 - 2)^2\n";
    const std::string powellSingular = "f = (x1 + 10*x2)^2 + 5*(x3 - x4)^2 + (x2 - 2*x3)^4 + 10*(x1 - x4)^4\n";
    const std::string wood = "f = 100*(x2 - x1^2)^2 + (1 - x1)^2 + 90*(x4 - x3^2)^2 + (1 - x3)^2 + "
                             "10*(x2 + x4 - 2)^2 + 0.1*(x2 - x4)^2\n";
    const MghCase cases[] = {
        {"Freudenstein-Roth", freudenstein, {0.5L, -2}, {0, 48.9842}, 50},
        {"Freudenstein-Roth 10x", freudenstein, {5, -20}, {0, 48.9842}, 50},
        {"Brown badly scaled", brownBadly, {1, 1}, {0}, 1E7L},
        {"Brown badly scaled 10x", brownBadly, {10, 10}, {0}, 1E7L},
        {"Jennrich-Sampson", JennrichSampson(), {0.3L, 0.4L}, {124.362}, 20},
        {"Bard", kBard, {1, 1, 1}, {8.21487E-3, 17.4286}, 20},
        {"Bard 10x", kBard, {10, 10, 10}, {8.21487E-3, 17.4286}, 20},
        {"Gaussian", Gaussian(), {0.4L, 1, 0}, {1.12793E-8}, 20},
        {"Box 3-D", Box3D(), {0, 10, 20}, {0}, 30},
        {"Powell singular", powellSingular, {3, -1, 0, 1}, {0}, 40},
        {"Powell singular 10x", powellSingular, {30, -10, 0, 10}, {0}, 40},
        {"Wood", wood, {-3, -1, -3, -1}, {0}, 40},
        {"Wood 10x", wood, {-30, -10, -30, -10}, {0}, 40},
        {"Brown-Dennis", BrownDennis(), {25, 5, -5, -1}, {85822.2}, 300, true},
        {"Brown-Dennis 10x", BrownDennis(), {250, 50, -50, -10}, {85822.2}, 300, true},
    };
    int runs = 0, atMinimum = 0;
    for (const MghCase& c : cases)
        for (int method : {1, 2})
            for (real tolerance : {1E-4L, 1E-10L}) {
                // Bard's direct search at the loose tolerance: the case below.
                if (std::string(c.name).rfind("Bard", 0) == 0 && method == 1 && tolerance > 1E-6L)
                    continue;
                ++runs;
                atMinimum += Search(c, method, tolerance);
            }
    RecordProperty("runs", runs);
    RecordProperty("atMinimum", atMinimum);
}

// Direct search with tolerance 1E-4 in Bard's curved valley: each line
// across the valley grows too short to pass the tolerance while the valley
// floor still falls, so that the search came to rest at f = 0.00918 (x =
// 0.0933, 1.565, 1.925) from the standard start and at f = 0.0655 with x2 on
// its bound of 20 from ten times it, and offered either as the minimum. From
// the standard start it reaches the published minimum 8.21487E-3 without a
// word; from ten times it, the minimum or a message.
TEST_F(MoreGarbowHillstrom, BardByDirectSearchAtTheLooseTolerance)
{
    EXPECT_TRUE(Search(MghCase{"Bard", kBard, {1, 1, 1}, {8.21487E-3}, 20}, 1, 1E-4L));
    Search(MghCase{"Bard 10x", kBard, {10, 10, 10}, {8.21487E-3, 17.4286}, 20}, 1, 1E-4L);
}

// Box's three-dimensional function (problem 12 of More, Garbow and
// Hillstrom) from its start with x2 in [-30, 30]: the searches try x2 = -30,
// where exp(30 t) makes f about 1.1E+26 (r10 alone is -1.069E+13), and the
// re-solve of f's equation from the value it had at the point before cannot
// find a slope there. The message names that point as one the search tried,
// not the user's equations as dependent or inconsistent.
TEST_F(MoreGarbowHillstrom, AnUnsolvablePointTheSearchTriedIsNamedAsSuch)
{
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        dialog = [method] {
            Choose("f", {"x1", "x2", "x3"}, false, method, 1E-4L, 32000);
            Bounds("x1", -30, 30, 0);
            Bounds("x2", -30, 30, 10);
            Bounds("x3", -30, 30, 20);
            return true;
        };
        fakes.messages.boxes.clear();
        MinMax(Box3D());
        EXPECT_FALSE(LastSolveSucceeded);
        ASSERT_EQ(fakes.messages.boxes.size(), 1u);
        const std::string& text = fakes.messages.boxes[0].text;
        EXPECT_EQ(text.rfind("Min/Max stopped at x1 = ", 0), 0u) << text;
        EXPECT_NE(text.find("x2 = -30 (lower bound)"), std::string::npos) << text;
        EXPECT_NE(text.find("a point the search tried"), std::string::npos) << text;
        EXPECT_EQ(text.find("inconsistent"), std::string::npos) << text;
    }
}

TEST_F(MinMaxSearch, DegreesOfFreedomOutsideOneToTenAreRefused)
{
    struct Case {
        std::string text;
        int message;
        std::string freedom;
    };
    std::string eleven = "f = a1";
    for (int i = 2; i <= 11; ++i)
        eleven += " + a" + std::to_string(i);
    const Case cases[] = {
        {"x = 3\ny = x + 1\n", 385, "0"},
        {eleven + "\n", 386, "11"},
    };
    for (const Case& c : cases) {
        fakes.messages.boxes.clear();
        fakes.messages.answers.push_back(platform::MsgButton::No);
        MinMax(c.text);
        ASSERT_FALSE(fakes.messages.boxes.empty());
        const std::string text = fakes.messages.boxes[0].text;
        EXPECT_EQ(text.find("The number of degrees of freedom is " + c.freedom + "."), 0u) << text;
        if (c.message == 386) {
            EXPECT_NE(text.find("The maximum degrees of freedom is 10."), std::string::npos) << text;
        }
        EXPECT_NE(text.find("Show Debug information?"), std::string::npos);
        EXPECT_EQ(fakes.messages.boxes.size(), 1u);
        EXPECT_FALSE(LastSolveSucceeded);
    }
}

TEST_F(MinMaxSearch, NoFeasiblePointIsAnErrorNotAResult)
{
    // z cannot leave [0, 1], so z = x + 5 is never satisfied: every point is
    // penalised and there is no minimum to report.
    dialog = [] {
        Choose("f", {"x"}, false, 2);
        Bounds("x", 0, 1, 0.5L);
        Bounds("z", 0, 1, 0.5L);
        return true;
    };
    fakes.messages.answers.assign(20, platform::MsgButton::Cancel);
    MinMax("z = x + 5\nf = z^2 + x\n");
    EXPECT_FALSE(LastSolveSucceeded);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text.find("No point within the bounds"), 0u) << fakes.messages.boxes[0].text;
    EXPECT_FALSE(MinMaxResults.done);
}

TEST_F(MinMaxSearch, TheCallLimitDoublesOnYesAndKeepsTheBestPointOnNo)
{
    dialog = [] {
        Choose("f", {"x", "y"}, false, 1, 1E-10L, 20);
        Bounds("x", -5, 5, -1.2L);
        Bounds("y", -5, 5, 1);
        return true;
    };
    fakes.messages.answers = {platform::MsgButton::Yes, platform::MsgButton::No};
    MinMax(kRosenbrock);
    ASSERT_GE(fakes.messages.boxes.size(), 2u);
    EXPECT_EQ(fakes.messages.boxes[0].text, LoadMessageText(239));
    EXPECT_EQ(MinMaxSettings.MaxFunctionCalls(), 40);
    // No: the best point stands, solved, and the command succeeded.
    EXPECT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_TRUE(LastSolveSucceeded);
    EXPECT_NEAR(D("f"), static_cast<double>(MinMaxBestValue), 1e-12);
    EXPECT_EQ(V("x").value, MinMaxBestPoint[1]);

    // The working limit is an int32: doubling a large limit stays positive,
    // and the stored setting is held to what its field can keep.
    MinMaxCallLimit = 20000;
    bool quit = true;
    fakes.messages.answers = {platform::MsgButton::Yes};
    AskDoubleCallLimit(quit);
    EXPECT_FALSE(quit);
    EXPECT_EQ(MinMaxCallLimit, 40000);
}

TEST_F(MinMaxSearch, MinMaxTableOptimisesEveryRun)
{
    // One degree of freedom left by the table's input a in each run.
    TTableWindow& w = Table("f = (x - a)^2 + 2*a\n", {"a", "x", "f"}, 3);
    FillColumnCells(w, 1, 1, 3, false, 1, fkIncrement, 1);
    CurrentTableRun = 1;
    MinMaxRequested = true;
    ASSERT_TRUE(PrepareMinMax(true)) << ErrorNumber;
    EXPECT_EQ(EquationCountDifference, 1);
    // The input column is no candidate; x and f are.
    const std::vector<std::int32_t> candidates = BuildMinMaxCandidates(true);
    EXPECT_EQ(candidates, (std::vector<std::int32_t>{Number("x"), Number("f")}));
    Choose("f", {"x"}, false, 2, 1E-8L);
    Bounds("x", -10, 10, 0);
    DoSolveTableCommand(FirstRunToSolve, LastRunToSolve);
    MinMaxRequested = false;
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    for (std::int32_t r = 1; r <= 3; ++r) {
        EXPECT_NEAR(static_cast<double>(w.Current().Column(2)->Value(r)), r, 1e-4) << r;
        EXPECT_NEAR(static_cast<double>(w.Current().Column(3)->Value(r)), 2.0 * r, 1e-8) << r;
    }
}

TEST_F(MinMaxSearch, CandidateNamesAndBounds)
{
    Solve("x = 1\n");
    TModuleRec* pump = NewModule();
    pump->name = "PUMP";
    EXPECT_EQ(ExpandModuleNames("@1\\H"), "PUMP\\H");
    EXPECT_EQ(ExpandModuleNames("@7\\H"), "7\\H");
    EXPECT_EQ(ExpandModuleNames("@1H"), "@1H");
    EXPECT_EQ(ExpandModuleNames("X"), "X");

    // A guess outside its bounds moves to their middle; a missing bound refuses.
    Solve("f = a + b\n");
    Choose("f", {"a", "b"}, false, 2);
    Bounds("a", 0, 10, 20);
    Bounds("b", -1, 1, 0.5L);
    EXPECT_TRUE(IndependentBoundsSet());
    EXPECT_EQ(V("a").guess, 5);
    EXPECT_EQ(V("b").guess, 0.5L);
    V("b").upperLimit = InfinityValue;
    EXPECT_FALSE(IndependentBoundsSet());
}

} // namespace
} // namespace kav::testing
