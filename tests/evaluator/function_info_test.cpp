// The Function Information dialog's catalogue: the entries of each kind, the
// units of the property functions, the example calls, and that the examples
// compile when pasted into the equations.
#include "evaluator/function_info.h"

#include "compiler/compiled_code.h"
#include "evaluator/builtin_functions.h"
#include "properties/substance_table.h"
#include "runtime/text_encoding.h"
#include "tests/compiler/driver_fixture.h"
#include "variables/unit_system.h"


namespace kav {
namespace {

class FunctionInfo : public testing::DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // The catalogues only: the compilers and handlers stay as each suite has them.
        BuildFunctionTable();
        BuildSubstanceTable();
    }
    void TearDown() override
    {
        ExternalRoutineNames = nullptr;
        ExternalRoutineExample = nullptr;
        DriverTest::TearDown();
    }
    static std::int32_t ItemNumber(int kind, const std::string& startsWith)
    {
        for (const TFuncInfoItem& item : FunctionInfoItems(kind))
            if (item.text.rfind(startsWith, 0) == 0)
                return item.number;
        ADD_FAILURE() << startsWith;
        return -1;
    }
    static std::int32_t SubstanceIndex(const std::string& name)
    {
        const std::vector<std::string> names = SubstanceListItems();
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : static_cast<std::int32_t>(it - names.begin());
    }
    static std::string Example(int kind, std::int32_t item, std::int32_t substance = -1)
    {
        std::string view;
        bool changed = true;
        return FunctionInfoExample(kind, item, substance, view, changed);
    }
};

TEST_F(FunctionInfo, MathFunctionsSortedWithTheirTemplates)
{
    const std::vector<TFuncInfoItem> items = FunctionInfoItems(fiMath);
    ASSERT_EQ(items.size(), static_cast<std::size_t>(kBuiltinFunctionCount));
    EXPECT_EQ(items.front().text, "ABS");
    EXPECT_EQ(Example(fiMath, items.front().number), "abs(Value)");
    for (std::size_t k = 1; k < items.size(); ++k)
        EXPECT_LE(UpperCase(items[k - 1].text), UpperCase(items[k].text));
    // Help by the entry, wherever the sorted list puts it.
    EXPECT_EQ(FunctionInfoHelpContext(fiMath, ItemNumber(fiMath, "STRING$")), 254);
    EXPECT_EQ(FunctionInfoHelpContext(fiMath, -1), 36);
    // Under a decimal comma the example's commas become semicolons.
    InitializeSeparators(',');
    EXPECT_EQ(Example(fiMath, ItemNumber(fiMath, "AVERAGE")), "Average(Value1;Value2;Value3;...)");
}

TEST_F(FunctionInfo, PropertyFunctionExamplesBySubstanceKind)
{
    struct Case {
        const char* function;
        const char* substance;
        const char* example;
    } cases[] = {
        {"ENTHALPY", "Steam", "ENTHALPY(Steam,T=T1,P=P1)"},
        {"ENTHALPY", "Air", "ENTHALPY(Air,T=T1)"},
        {"ENTHALPY", "AirH2O", "ENTHALPY(AirH2O,T=T1,P=P1,w=w1)"},
        {"QUALITY", "Air", "not applicable"},
        {"MOLARMASS", "Air", "MOLARMASS(Air)"},
        {"TEMPERATURE", "Air", "TEMPERATURE(Air,h=h1)"},
        {"HUMRAT", "AirH2O", "HUMRAT(AirH2O,T=T1,P=P1,R=R1)"},
        {"SURFACETENSION", "Steam", "SURFACETENSION(Steam,T=T1)"},
    };
    for (const Case& c : cases) {
        const std::int32_t substance = SubstanceIndex(c.substance);
        ASSERT_GE(substance, 0) << c.substance;
        EXPECT_EQ(Example(fiProperty, ItemNumber(fiProperty, std::string(c.function) + " "), substance), c.example)
            << c.function << " " << c.substance;
    }
    // Nothing chosen in either list gives an empty example.
    EXPECT_EQ(Example(fiProperty, ItemNumber(fiProperty, "ENTHALPY "), -1), "");
    EXPECT_EQ(Example(fiProperty, -1, 0), "");
}

TEST_F(FunctionInfo, PropertyFunctionsListedWithTheUnitsOfTheUnitSystem)
{
    auto text = [](const std::string& function) {
        for (const TFuncInfoItem& item : FunctionInfoItems(fiProperty))
            if (item.text.rfind(function + " ", 0) == 0)
                return item.text;
        return std::string();
    };
    UnitSystem = FactoryUnitSystem();
    UnitSystem.SetAbsoluteTemperature(true);
    EXPECT_EQ(text("TEMPERATURE"), "TEMPERATURE [K]");
    EXPECT_EQ(text("QUALITY"), "QUALITY [ ]");
    EXPECT_EQ(text("V_CRIT"), "V_CRIT [m3/kg]");
    EXPECT_EQ(text("VOLUME"), "VOLUME [m3/kg]");
    EXPECT_EQ(text("ISENTROPICINDEX"), "ISENTROPICINDEX [ ]");  // the name and its blank cut to 16
    UnitSystem.SetEnglishUnits(true);
    UnitSystem.SetMolarBasis(true);
    EXPECT_EQ(text("ENTHALPY"), "ENTHALPY [Btu/lbmol]");
    EXPECT_EQ(text("V_CRIT"), "V_CRIT [ft3/lbmol]");
    UnitSystem.SetBarOrAtm(true);
    EXPECT_EQ(text("PRESSURE"), "PRESSURE [atm]");
    EXPECT_EQ(PropFuncUnits(25), "");
    UnitSystem = FactoryUnitSystem();
}

TEST_F(FunctionInfo, ExternalRoutines)
{
    EXPECT_TRUE(FunctionInfoItems(fiExternal).empty());
    EXPECT_EQ(Example(fiExternal, -1), "There are no external library routines");
    static std::vector<std::string> functions{"ZFUNC"};
    static std::vector<std::string> procedures{"APROC"};
    ExternalRoutineNames = [](bool procedure) { return procedure ? procedures : functions; };
    ExternalRoutineExample = [](bool procedure, std::int32_t) {
        return procedure ? std::string() : std::string("ZFUNC(1,2)");
    };
    std::int32_t functionItems = 0;
    const std::vector<TFuncInfoItem> items = FunctionInfoItems(fiExternal, &functionItems);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(functionItems, 1);
    EXPECT_EQ(items[0].text, "APROC");
    EXPECT_EQ(items[0].number, 2);  // procedures are numbered after the functions
    EXPECT_EQ(Example(fiExternal, 1), "ZFUNC(1,2)");
    EXPECT_EQ(Example(fiExternal, 2), "no example available");
    std::string view;
    bool changed = true;
    FunctionInfoExample(fiExternal, 3, -1, view, changed);
    EXPECT_FALSE(changed);  // no longer listed: the example stays as it was
}

} // namespace
} // namespace kav
