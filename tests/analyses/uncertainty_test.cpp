// Uncertainty propagation once and over the runs of a Parametric table,
// checked against the analytic root-sum-square.
#include "documents/document_io.h"
#include "solver/tolerances.h"
#include "solver/uncertainty.h"
#include "tests/analyses/analysis_support.h"

#include <cmath>

namespace kav::testing {
namespace {

class Uncertainty : public AnalysisTest {
protected:
    // The Uncertainty Propagation command up to its dialog.
    TUncertaintyLists Open(const std::string& text)
    {
        SetText(text);
        CheckOnlyMode = false;
        MinMaxRequested = false;
        UncertaintyRun = true;
        UncertaintyTableRun = false;
        CompileAndSolveEquations(false, true);
        EXPECT_EQ(ErrorNumber, 0) << ErrorText;
        EXPECT_EQ(EquationCountDifference, 0);
        return UncertaintyCandidates(false);
    }
    // The dialog's OK with the calculated variable and measured variables
    // given by name, each with its uncertainty.
    UncertaintyRoles Ok(const TUncertaintyLists& lists, const std::string& calculated,
                        const std::vector<std::pair<std::string, real>>& measured, bool relative)
    {
        std::vector<std::pair<std::int32_t, std::int32_t>> selected;
        for (const auto& [name, u] : measured) {
            const auto at = std::find(lists.measured.begin(), lists.measured.end(), Number(name));
            EXPECT_NE(at, lists.measured.end()) << name;
            selected.push_back({Number(name), static_cast<std::int32_t>(at - lists.measured.begin())});
            V(name).uncertainty = u;
            V(name).uncertaintyRelative = relative;
        }
        const UncertaintyRoles roles = AssignUncertaintyRoles(Number(calculated), selected);
        if (roles == UncertaintyRoles::Assigned)
            PropagateUncertainty();
        return roles;
    }
};

TEST_F(Uncertainty, AProductWithOnePercentOnEachFactorHasOnePointFourOneFourPercent)
{
    const TUncertaintyLists lists = Open("x = 10\ny = 5\nz = x*y\nw = z + 1\n");
    // The given values are the measured candidates; the others the calculated.
    EXPECT_EQ(lists.measured, (std::vector<std::int32_t>{Number("x"), Number("y")}));
    std::vector<std::int32_t> calculated = lists.calculated;
    std::sort(calculated.begin(), calculated.end());
    EXPECT_EQ(calculated, (std::vector<std::int32_t>{Number("z"), Number("w")}));
    ASSERT_EQ(Ok(lists, "z", {{"x", 0.01L}, {"y", 0.01L}}, true), UncertaintyRoles::Assigned);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_TRUE(LastSolveSucceeded);
    const TVariableRec& z = V("z");
    EXPECT_NEAR(static_cast<double>(z.uncertainty / z.value), 0.01414213562, 1e-10);
    EXPECT_EQ(z.uncertaintyRelative, 0);
    EXPECT_NEAR(static_cast<double>(z.value), 50.0, 1e-9);
    // The rest of the solution is the nominal one, not the last perturbed solve.
    EXPECT_NEAR(D("w"), 51.0, 1e-9);
    // The Solution window's view of the analysis: dz/dx = y, dz/dy = x.
    ASSERT_TRUE(UncertaintyResults.shown);
    EXPECT_EQ(UncertaintyResults.calculated, Number("z"));
    ASSERT_EQ(UncertaintyResults.partials.size(), 2u);
    EXPECT_NEAR(static_cast<double>(UncertaintyResults.partials[0]), 5.0, 1e-9);
    EXPECT_NEAR(static_cast<double>(UncertaintyResults.partials[1]), 10.0, 1e-9);
    EXPECT_EQ(V("x").uncertaintyState, 1);
    EXPECT_EQ(V("y").uncertaintyState, 2);
    EXPECT_EQ(V("z").uncertaintyState, 0);

    // Reopening selects the last choice.
    const TUncertaintyLists again = UncertaintyCandidates(false);
    EXPECT_EQ(again.calculated[static_cast<std::size_t>(again.calculatedSelected)], Number("z"));
    EXPECT_EQ(again.measuredSelected, (std::vector<bool>{true, true}));
}

TEST_F(Uncertainty, ThirtyMeasuredVariablesMatchTheAnalyticRootSumSquare)
{
    // y = sum of k*x_k^2 + x_1*x_30, with x_k = k/10 and U_k = 0.001*k.
    std::string text;
    std::string low = "s1 = 0", high = "s2 = 0";
    for (int k = 1; k <= 31; ++k) {
        text += "x" + std::to_string(k) + " = " + std::to_string(k) + "/10\n";
        if (k <= 30)
            (k <= 15 ? low : high) += " + " + std::to_string(k) + "*x" + std::to_string(k) + "^2";
    }
    text += low + "\n" + high + "\ny = x1*x30 + s1 + s2\n";
    const TUncertaintyLists lists = Open(text);
    std::vector<std::pair<std::string, real>> measured;
    real sum = 0;
    for (int k = 1; k <= 30; ++k) {
        const real xk = k / 10.0L, uk = 0.001L * k;
        real partial = 2 * k * xk;
        if (k == 1)
            partial += 3.0L;
        if (k == 30)
            partial += 0.1L;
        sum += partial * uk * partial * uk;
        measured.push_back({"x" + std::to_string(k), uk});
    }
    ASSERT_EQ(Ok(lists, "y", measured, false), UncertaintyRoles::Assigned);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_NEAR(static_cast<double>(V("y").uncertainty), static_cast<double>(std::sqrt(sum)),
                1e-8 * static_cast<double>(std::sqrt(sum)));
    ASSERT_EQ(UncertaintyResults.partials.size(), 30u);
    // Derivatives 26 to 30 are the analysis's own, whatever the document block holds.
    EXPECT_NEAR(static_cast<double>(UncertaintyResults.partials[29]), 2 * 30 * 3.0 + 0.1, 1e-7);
    // Saving writes the integration settings over derivatives 26 to 30 of the
    // stored block only: the analysis keeps its own derivatives.
    IntegrationSettings.reduceThreshold = 0.5L;
    IntegrationSettings.checkInterval = 9;
    const std::vector<std::uint8_t> saved = EncodeDocument("thirty.kav", false, false);
    EXPECT_FALSE(saved.empty());
    IntegrationSettings = TIntegrationSettings{};
    for (int k = 26; k <= 30; ++k)
        EXPECT_NEAR(static_cast<double>(UncertaintySettings.PartialDerivative(k)),
                    static_cast<double>(UncertaintyResults.partials[static_cast<std::size_t>(k - 1)]), 1e-12)
            << k;
    EXPECT_NEAR(static_cast<double>(UncertaintySettings.PartialDerivative(30)), 2 * 30 * 3.0 + 0.1, 1e-7);

    // A 31st measured variable is refused with the limit message.
    fakes.messages.boxes.clear();
    measured.push_back({"x31", 0.001L});
    EXPECT_EQ(Ok(lists, "y", measured, false), UncertaintyRoles::TooMany);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "Uncertainty analysis is limited to a maximum of 30 measured variables.");
}

TEST_F(Uncertainty, TextbookRootSumSquareForAnExplicitAndAnImplicitResult)
{
    // Ideal-gas density rho = P/(R*T) from P = 101.325 kPa +/- 0.5 kPa and
    // T = 300 K +/- 1 K: U_rho/rho = sqrt((0.5/101.325)^2 + (1/300)^2).
    TUncertaintyLists lists = Open("P = 101.325\nT = 300\nR = 0.287\nrho = P/(R*T)\n");
    ASSERT_EQ(Ok(lists, "rho", {{"P", 0.5L}, {"T", 1.0L}}, false), UncertaintyRoles::Assigned);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    const double rho = 101.325 / (0.287 * 300);
    EXPECT_NEAR(D("rho"), rho, 1e-12);
    const double relative = std::sqrt(std::pow(0.5 / 101.325, 2) + std::pow(1.0 / 300, 2));
    EXPECT_NEAR(static_cast<double>(V("rho").uncertainty), rho * relative, 1e-9 * rho * relative);

    // x solved from x^3 + x = a with a = 10 +/- 0.1: x = 2 and
    // dx/da = 1/(3x^2 + 1) = 1/13, so U_x = 0.1/13. Newton stops each solve
    // once the relative residual is below 1E-6, and the central difference
    // moves a by only 1E-5 of its value, so the derivative carries the
    // solves' own error: about 2E-5 here, where the explicit result above
    // holds to 1E-9.
    lists = Open("a = 10\nx^3 + x = a\n");
    ASSERT_EQ(Ok(lists, "x", {{"a", 0.1L}}, false), UncertaintyRoles::Assigned);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_NEAR(D("x"), 2.0, 1e-7);
    ASSERT_EQ(UncertaintyResults.partials.size(), 1u);
    EXPECT_NEAR(static_cast<double>(UncertaintyResults.partials[0]), 1.0 / 13, 1e-4 / 13);
    EXPECT_NEAR(static_cast<double>(V("x").uncertainty), 0.1 / 13, 1e-4 * 0.1 / 13);
}

TEST_F(Uncertainty, RefusedAnalyses)
{
    // A measured variable without an uncertainty: the grid is offered.
    {
        const TUncertaintyLists lists = Open("x = 2\nz = 3*x\n");
        fakes.messages.answers.push_back(platform::MsgButton::Yes);
        std::vector<std::pair<std::int32_t, std::int32_t>> selected{{Number("x"), 0}};
        EXPECT_EQ(AssignUncertaintyRoles(Number("z"), selected), UncertaintyRoles::NoUncertaintyOffered);
        EXPECT_NE(fakes.messages.boxes.back().text.find("must be specified"), std::string::npos);
    }
    // A nominal solve that fails leaves no uncertainty behind.
    {
        const TUncertaintyLists lists = Open("x = 2\nz^2 = x - 5\n");
        fakes.messages.boxes.clear();
        Ok(lists, "z", {{"x", 0.1L}}, false);
        EXPECT_FALSE(LastSolveSucceeded);
        EXPECT_EQ(fakes.messages.boxes.size(), 1u);
        EXPECT_TRUE(IsNotSet(V("z").uncertainty));
        EXPECT_FALSE(UncertaintyResults.shown);
    }
    // Limits that leave a measured value no room: no derivative, error 579.
    {
        ErrorNumber = 0;
        const TUncertaintyLists lists = Open("x = 2\nz = 3*x\n");
        V("x").lowerLimit = 2;
        V("x").upperLimit = 2;
        fakes.messages.boxes.clear();
        Ok(lists, "z", {{"x", 0.1L}}, false);
        ASSERT_EQ(fakes.messages.boxes.size(), 1u);
        EXPECT_EQ(fakes.messages.boxes[0].text.find("The uncertainty band crosses the bounds for variable x."), 0u)
            << fakes.messages.boxes[0].text;
        EXPECT_TRUE(IsNotSet(V("z").uncertainty));
        EXPECT_FALSE(std::isnan(V("z").uncertainty));
    }
}

TEST_F(Uncertainty, TheGridOfMeasuredUncertainties)
{
    Solve("x = 50\n");
    TVariableRec& x = V("x");
    x.uncertainty = NotSetValue;
    EXPECT_EQ(MeasuredCellText(x, 3), "unspecified");
    EXPECT_EQ(MeasuredCellText(x, 4), "");
    EXPECT_TRUE(SetMeasuredEditText(x, 3, " 0.5 "));
    EXPECT_EQ(x.uncertainty, 0.5L);
    EXPECT_FALSE(SetMeasuredEditText(x, 3, "half"));
    EXPECT_EQ(x.uncertainty, 0.5L);
    // Absolute to relative and back gives the same number; 0.01 of 50 is 0.5.
    SwitchUncertaintyKind(x, 4);
    EXPECT_EQ(x.uncertaintyRelative, 1);
    EXPECT_EQ(x.uncertainty, 0.01L);
    EXPECT_EQ(MeasuredCellText(x, 3), "");
    EXPECT_EQ(MeasuredCellText(x, 4), "0.01");
    SwitchUncertaintyKind(x, 3);
    EXPECT_EQ(x.uncertaintyRelative, 0);
    EXPECT_NEAR(static_cast<double>(x.uncertainty), 0.5, 1e-15);
    // With a value of 0 the number is kept when made relative.
    x.value = 0;
    SwitchUncertaintyKind(x, 4);
    EXPECT_NEAR(static_cast<double>(x.uncertainty), 0.5, 1e-15);
    EXPECT_TRUE(SetMeasuredEditText(x, 2, "kg/m^3"));
    EXPECT_EQ(x.units, "kg/m^3");
}

TEST_F(Uncertainty, EveryTableRunGetsItsOwnUncertainty)
{
    TTableWindow& w = Table("z = x*y\n", {"x", "y", "z"}, 3);
    FillColumnCells(w, 1, 1, 3, false, 10, fkIncrement, 10);
    for (std::int32_t r = 1; r <= 3; ++r)
        w.SetmyCell(0, 1, 2, r, 2, 1);
    UncertaintyRun = true;
    UncertaintyTableRun = true;
    CurrentTableRun = 1;
    CheckOnlyMode = true;
    CompileAndSolveEquations(false, false);
    const TUncertaintyLists lists = UncertaintyCandidates(true);
    EXPECT_EQ(lists.measured, (std::vector<std::int32_t>{Number("x"), Number("y")}));
    EXPECT_EQ(lists.calculated, (std::vector<std::int32_t>{Number("z")}));
    V("x").uncertainty = 0.5L;
    V("y").uncertainty = 0.02L;
    V("y").uncertaintyRelative = 1;
    ASSERT_EQ(AssignUncertaintyRoles(Number("z"), {{Number("x"), 0}, {Number("y"), 1}}), UncertaintyRoles::Assigned);
    FirstRunToSolve = 1;
    LastRunToSolve = 3;
    RunUncertaintyTable();
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    for (std::int32_t r = 1; r <= 3; ++r) {
        const real x = 10 * r, y = 2;
        const real expected = std::sqrt((y * 0.5L) * (y * 0.5L) + (x * 0.04L) * (x * 0.04L));
        EXPECT_NEAR(static_cast<double>(w.RunUncertainties[static_cast<std::size_t>(r - 1)]),
                    static_cast<double>(expected), 1e-9)
            << r;
        EXPECT_NEAR(static_cast<double>(w.Current().Column(3)->Value(r)), static_cast<double>(x * y), 1e-9) << r;
    }
    std::string text;
    std::uint8_t flag = 0;
    w.GetMyCell(0, 2, 3, text, 255, flag, 0);
    EXPECT_EQ(text, "40\xB1" "1.281");

    // A perturbation that crosses a bound fails the run with message 579,
    // which names the run.
    V("x").upperLimit = 20;
    fakes.messages.boxes.clear();
    RunUncertaintyTable();
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_EQ(fakes.messages.boxes[0].text.find("Run 2: The uncertainty band crosses the bounds for variable x."), 0u)
        << fakes.messages.boxes[0].text;
}

} // namespace
} // namespace kav::testing
