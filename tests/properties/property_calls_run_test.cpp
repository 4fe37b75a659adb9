// Property calls through the whole engine: compiled, solved and evaluated as
// the Solve command does.
#include "evaluator/interpreter.h"
#include "properties/substance.h"
#include "properties/substance_factory.h"
#include "shell/engine_parts.h"
#include "tests/compiler/driver_fixture.h"
#include "variables/property_units.h"
#include "variables/units.h"

namespace kav {
namespace {

TUnitSystemRec Units(bool english, bool molar, bool absolute)
{
    TUnitSystemRec u = FactoryUnitSystem();
    u.SetEnglishUnits(english);
    u.SetMolarBasis(molar);
    u.SetAbsoluteTemperature(absolute);
    return u;
}

class PropertyCalls : public testing::DriverTest {
protected:
    static void SetUpTestSuite() { InstallEngineParts(); }
    static void TearDownTestSuite() { FreeUnitTable(); }

    void SetUp() override
    {
        testing::DriverTest::SetUp();
        UnitSystem = Units(false, false, true);  // SI, per kg, K, kPa
    }

    static HEquation EquationOf(const std::string& text)
    {
        for (HEquation e = MainModule->equationList; e; e = e->next)
            if (e->text == text)
                return e;
        return nullptr;
    }
};

TEST_F(PropertyCalls, StringVariableSubstanceIsBoundWhenTheCallRuns)
{
    Solve("F$ = 'Air'\nh = Enthalpy(F$, T=300)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_NEAR(Value("h"), 300.43L, 5e-6L);
    HEquation e = EquationOf("h=Enthalpy(F$,T=300)");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->propertyCalls->SubstanceNo, 1);

    // The same equation, reused as compiled, meets another name.
    Solve("F$ = 'CO2'\nh = Enthalpy(F$, T=300)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(EquationOf("h=Enthalpy(F$,T=300)"), e);
    EXPECT_EQ(e->propertyCalls->SubstanceNo, 9);
    EXPECT_NEAR(Value("h"), (-393520 + 69.25L) / 44.01L, 0.1L);

    Solve("F$ = 'Steem'\nh = Enthalpy(F$, T=300)");
    EXPECT_EQ(ErrorNumber, 29);
    EXPECT_EQ(MessageParams[1], "STEEM");
}

TEST_F(PropertyCalls, DensityIsTheReciprocalOfVolume)
{
    for (const TUnitSystemRec& u : {Units(false, false, true), Units(true, true, false)}) {
        UnitSystem = u;
        Solve("v = Volume(Air, T=300, P=100)\nd = Density(Air, T=300, P=100)");
        ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
        EXPECT_EQ(Value("d"), 1 / Value("v"));
    }
}

TEST_F(PropertyCalls, ResultsAreRealInComplexMode)
{
    MainModule->complexMode = 1;
    Solve("c = SpecHeat(Air, T=300)\nm = MolarMass(Air)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_NEAR(Value("c_r"), 1.0067L, 1e-4L);
    EXPECT_EQ(Value("c_i"), 0);
    EXPECT_NEAR(Value("m_r"), 28.9669L, 1e-9L);
    EXPECT_EQ(Value("m_i"), 0);
    MainModule->complexMode = 0;
}

TEST_F(PropertyCalls, CallWithoutItsNodeStops)
{
    Check("h = Enthalpy(Air, T=300)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    HEquation e = EquationOf("h=Enthalpy(Air,T=300)");
    ASSERT_NE(e, nullptr);
    DisposePropertyCallList(e->propertyCalls);
    CurrentModule = MainModule;
    EvaluateEquation(e, 0);
    EXPECT_EQ(ErrorNumber, 328);
}

// An equation compiled in one basis and reused after the basis changed.
TEST_F(PropertyCalls, ReusedEquationFollowsTheBasis)
{
    UnitSystem = Units(false, true, true);
    Solve("h = Enthalpy(Air, T=300)\ns = Entropy(Air, T=300, P=100)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_NEAR(Value("h"), 8702.525767L, 1e-8L);
    HEquation e = EquationOf("h=Enthalpy(Air,T=300)");
    UnitSystem = Units(false, false, true);
    Solve("h = Enthalpy(Air, T=300)\ns = Entropy(Air, T=300, P=100)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(EquationOf("h=Enthalpy(Air,T=300)"), e);
    EXPECT_NEAR(Value("h"), 300.43L, 5e-6L);
    EXPECT_NEAR(Value("s"), 165.157677L / 28.9669L, 1e-12L);
}

TEST_F(PropertyCalls, AutomaticUnits)
{
    struct Case {
        const char* variable;
        const char* si;       // SI, per kg, C, kPa
        const char* english;  // English, per lbmol, F, psia
        bool automatic;
    };
    const Case cases[] = {
        {"T2", "C", "F", true},
        {"h", "kJ/kg", "Btu/lbmol", true},
        {"u", "kJ/kg", "Btu/lbmol", true},
        {"s", "kJ/kg-K", "Btu/lbmol-R", true},
        {"v", "m^3/kg", "ft^3/lbmol", true},
        {"rho", "kg/m^3", "lbmol/ft^3", true},
        {"P", "kPa", "psia", true},
        {"mu", "kg/m-s", "lb_m/ft-hr", true},
        {"k", "W/m-K", "Btu/hr-ft-R", true},
        {"c", "kJ/kg-K", "Btu/lbmol-R", true},
        {"beta", "1/K", "1/R", true},
        {"Pr", "", "", true},
        {"M", "kg/kmol", "lb_m/lbmol", true},
        {"hcopy", "kJ/kg", "Btu/lbmol", true},
        {"hplus", "kJ/kg", "Btu/lbmol", true},
        {"hfront", "", "", false},
        {"L", "m", "m", true},
        {"mine", "kJ", "kJ", false},
    };
    const std::string text =
        "T1 = 300\nh = Enthalpy(Air, T=T1)\nu = IntEnergy(Air, T=T1)\ns = Entropy(Air, T=T1, P=100)\n"
        "v = Volume(Air, T=T1, P=100)\nrho = Density(Air, T=T1, P=100)\nP = Pressure(Air, T=T1, v=v)\n"
        "T2 = Temperature(Air, h=h)\nmu = Viscosity(Air, T=T1)\nk = Conductivity(Air, T=T1)\n"
        "c = SpecHeat(Air, T=T1)\nbeta = VolExpCoef(Air, T=T1)\nPr = Prandtl(Air, T=T1)\nM = MolarMass(Air)\n"
        "hcopy = h\nhplus = h + 3\nhfront = 3 + h\nL = 5*Convert(ft, m)\nmine = Enthalpy(Air, T=T1)\n";
    UnitSystem = Units(false, false, false);
    SetText(text);
    CheckOnlyMode = true;
    CompileAndSolveEquations(true, false);  // compiles; the variables exist now
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    Var("mine")->units = "kJ";  // typed by the user
    Var("mine")->unitsAutomatic = 0;
    Solve(text);
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    for (const Case& c : cases) {
        EXPECT_EQ(Var(c.variable)->units, c.si) << c.variable;
        EXPECT_EQ(Var(c.variable)->unitsAutomatic, c.automatic) << c.variable;
    }
    // Another unit system: the automatic units follow at the next solve.
    UnitSystem = Units(true, true, false);
    Solve(text);
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    for (const Case& c : cases)
        EXPECT_EQ(Var(c.variable)->units, c.english) << c.variable;
    EXPECT_EQ(Var("mine")->unitsAutomatic, 0);
}

} // namespace
} // namespace kav
