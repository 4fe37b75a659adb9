// What a solve says when a property refuses a value: a value the Newton
// iteration made is named as such, with the variables that held iterates.
#include "tests/analyses/analysis_support.h"

namespace kav::testing {
namespace {

using SolveReports = AnalysisTest;

TEST_F(SolveReports, APropertyRefusalAtAnIterateNamesTheIterates)
{
    // Enthalpies that no water state has: the iteration drives T1 below
    // absolute zero, which no equation gave.
    Solve("h1 = enthalpy(Water, T=T1, P=100)\nh2 = enthalpy(Water, T=T2, P=100)\nh1 + h2 = -6000\nT1 - T2 = 10\n");
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText.rfind(LoadMessageText(143) + "  It arose at an iterate of the solver, not at a given value: ", 0),
              0u)
        << ErrorText;
    EXPECT_NE(ErrorText.find("T1 = -"), std::string::npos) << ErrorText;

    // The same refusal at a value the equations give is the property's own message.
    Solve("h = enthalpy(Water, T=-300, P=100)\n");
    EXPECT_EQ(ErrorNumber, 143) << ErrorText;
}

} // namespace
} // namespace kav::testing
