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

    // Only the variable whose iterate the call was given is named, not
    // the other unknowns of the block (h1 is one, and its equation's own).
    EXPECT_NE(ErrorText.find("not at a given value: T1 = -"), std::string::npos) << ErrorText;
    EXPECT_EQ(ErrorText.find("h1 ="), std::string::npos) << ErrorText;
    EXPECT_NE(ErrorText.find(".  Set a guess for T1 nearer the value you expect, or limits that keep it in range, "
                             "with the Variable Info command (Options menu)."),
              std::string::npos)
        << ErrorText;

    // The same refusal at a value the equations give is the property's own message.
    Solve("h = enthalpy(Water, T=-300, P=100)\n");
    EXPECT_EQ(ErrorNumber, 143) << ErrorText;
}

// A value the user never typed is never named as if typed: where a property
// refuses a variable's guess (the default guess 1 of a temperature in K),
// the message names the variables whose guesses the call was given and says
// that their guesses are the way on. In a Newton block (the compressed state
// of a Diesel cycle) and in an equation of one unknown alike; an unknown of
// the block that gave the call nothing (s_x, at its guess 1 too) is not named.
TEST_F(SolveReports, APropertyRefusalAtAGuessNamesTheVariablesWhoseGuessesItWasGiven)
{
    const std::string refused = "Temperature is out of range.  The allowable range is T [K] > 191.2 (below it the cp "
                                "correlation of Air leaves JANAF's by more than 2 %). The temperature provided to "
                                "this function is 1 K.";
    struct Case {
        const char* equations;
        std::string said;
    } cases[] = {
        {"$UNITS SI K KPA MASS\ns_1 = entropy(Air, T=300, P=100)\nv_2 = volume(Air, T=300, P=100)/18\n"
         "s_x = s_1\ns_x = entropy(Air, T=T_2, P=P_2)\nv_2 = volume(Air, T=T_2, P=P_2)\n",
         "  It arose at the guesses of T_2 and P_2, not at given values: T_2 = 1, P_2 = 1.  Set guesses for T_2 and "
         "P_2 near the values you expect with the Variable Info command (Options menu)."},
        {"$UNITS SI K KPA MASS\ns = entropy(Air, T=T_x, P=100)\ns = 7\n",
         "  It arose at the guess of T_x, not at a given value: T_x = 1.  Set a guess for T_x near the value you "
         "expect with the Variable Info command (Options menu)."},
        {"$UNITS SI K KPA MASS\ns_x = entropy(Air, T=T_2, P=100)\ns_x*T_2 = 2000\n",
         "  It arose at the guess of T_2, not at a given value: T_2 = 1.  Set a guess for T_2 near the value you "
         "expect with the Variable Info command (Options menu)."},
    };
    for (const Case& c : cases) {
        Solve(c.equations);
        EXPECT_EQ(ErrorNumber, 100) << c.equations;
        // Still the range message, for whoever counts its number.
        EXPECT_EQ(ErrorTextWords, 137) << c.equations;
        EXPECT_EQ(ErrorText, refused + c.said) << c.equations;
        // The box says it all, and names the equation in the window.
        ASSERT_FALSE(fakes.messages.boxes.empty());
        EXPECT_EQ(fakes.messages.boxes.back().text, ErrorText);
    }
    UnitSystem = FactoryUnitSystem();
}

// A message is never cut: water at a mean temperature that the iteration
// drives beyond the formulation (a tube heated, Dittus-Boelter, from default
// guesses) says the refusal, the iterate, the advice and, where nobody sees
// the equation selected, the equation, all whole.
TEST_F(SolveReports, ALongRefusalIsWholeWithItsAdviceAndItsEquation)
{
    Solve("T_in = 20\nq = 50000\nm_dot = 0.2\nD = 0.025\nP = 200\nT_m = (T_in + T_out)/2\n"
          "c_p = SpecHeat(Water, T=T_m, P=P)*1000\nq = m_dot*c_p*(T_out - T_in)\n"
          "mu = Viscosity(Water, T=T_m, P=P)\nRe = 4*m_dot/(pi*D*mu)\n");
    ASSERT_EQ(ErrorNumber, 100) << ErrorText;
    EXPECT_GT(ErrorText.size(), 255u);
    EXPECT_EQ(ErrorText.rfind("Temperature is out of range.", 0), 0u) << ErrorText;
    EXPECT_NE(ErrorText.find("It arose at an iterate of the solver, not at a given value: T_m = "), std::string::npos)
        << ErrorText;
    const std::string advice = "Set a guess for T_m nearer the value you expect, or limits that keep it in range, "
                               "with the Variable Info command (Options menu).";
    EXPECT_EQ(ErrorText.substr(ErrorText.size() - advice.size()), advice) << ErrorText;
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_EQ(fakes.messages.boxes.back().text, ErrorText);
    EXPECT_EQ(WithReportedEquation(ErrorText),
              ErrorText + "  The equation at line 7: c_p = SpecHeat(Water, T=T_m, P=P)*1000");
}

} // namespace
} // namespace kav::testing
