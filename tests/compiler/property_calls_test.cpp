// Property function calls in the expression compiler: the code left behind,
// the node made for each call, and the refusals.
#include "compiler/property_calls.h"

#include "compiler/builtin_calls.h"
#include "evaluator/builtin_functions.h"

#include "properties/classic/ideal_gas.h"
#include "properties/substance.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"
#include "runtime/string_values.h"
#include "tests/compiler/compiler_fixture.h"

#include <algorithm>

namespace kav {
namespace {

// A family that accepts every call and records the compiler's trial calls.
struct TrialRecord {
    int calls = 0;
    std::uint8_t validateOnly = 0;
    TPropertyArgs args{};
    std::int32_t argCount = 0;
};
TrialRecord trial;

class TAcceptAll : public TSubstance {
public:
    real Enthalpy(TPropertyArgs& a) override { return Record(a); }
    real Temperature(TPropertyArgs& a) override { return Record(a); }
    real SpecHeat(TPropertyArgs& a) override { return Record(a); }

private:
    real Record(TPropertyArgs& a)
    {
        ++trial.calls;
        trial.validateOnly = ValidateOnly;
        trial.args = a;
        trial.argCount = ArgCount;
        return 0;
    }
};

class PropertyCallCompile : public testing::CompilerTest {
protected:
    void SetUp() override
    {
        testing::CompilerTest::SetUp();
        trial = {};
        FreePropertyCallList = DisposePropertyCallList;
        UserLibraryFolder = nullptr;
        ClearSubstanceClasses();
        InstallIdealGasFamily();
        RegisterSubstanceClass("TSteamNBS", [](std::int32_t) -> TSubstance* { return new TAcceptAll(); });
        BuildSubstanceTable();
        BuildFunctionTable();
        BuiltinCallCompiler = CompileBuiltinCall;
        ExternalFunctionCallCompiler = [](std::string&, int, int&, const NameInText&) { return false; };
        PropertyCallCompiler = CompilePropertyCall;
        BeginCompile();
    }
    void TearDown() override
    {
        EndCompile();
        testing::CompilerTest::TearDown();
        ClearSubstanceClasses();
    }

    static std::vector<TPropertyCallNode*> Nodes(HEquation e)
    {
        std::vector<TPropertyCallNode*> out;
        for (TPropertyCallNode* n = e->propertyCalls; n; n = n->Next)
            out.push_back(n);
        return out;
    }
    static std::int32_t PositionOf(HEquation e, std::int32_t word, int occurrence = 1)
    {
        for (std::size_t i = 0; i < e->code.size(); ++i)
            if (e->code[i] == word && --occurrence == 0)
                return static_cast<std::int32_t>(i);
        return -1;
    }
};

TEST_F(PropertyCallCompile, EnthalpyOfSteamLeavesTheValuesAndTheSubstance)
{
    HEquation e = Compile("h = Enthalpy(Steam, T=100, P=200)");
    ASSERT_EQ(ErrorNumber, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->constants, (std::vector<real>{100, 200}));
    const std::int32_t steam = StoreStringValue("Steam");
    EXPECT_EQ(e->stringConstants, (std::vector<std::int32_t>{steam}));
    // -2 h, 100, 200, separator, 'Steam', separator, 211, =
    EXPECT_EQ(e->code, (std::vector<std::int32_t>{OperandVariable, VariableNumber("h"), OperandConstant,
                                                   OperandConstant, OpArgumentSeparator, OperandString,
                                                   OpArgumentSeparator, 211, OpEquals}));
    const auto nodes = Nodes(e);
    ASSERT_EQ(nodes.size(), 1u);
    const TPropertyCallNode& n = *nodes[0];
    EXPECT_EQ(n.Opcode, 211);
    EXPECT_EQ(n.SubstanceNo, 26);
    EXPECT_EQ(n.HelpId, 295);
    EXPECT_EQ(n.NameIndex, steam);
    EXPECT_EQ(n.ArgCount, 2);
    EXPECT_EQ(n.Indicators, (std::array<std::int32_t, 3>{piT, piP, 0}));
    EXPECT_EQ(n.ValidateOnly, 0);
    EXPECT_EQ(n.CodePosition, PositionOf(e, 211));
    // One trial call with every argument 1, in check-only mode.
    EXPECT_EQ(trial.calls, 1);
    EXPECT_EQ(trial.validateOnly, 1);
    EXPECT_EQ(trial.argCount, 2);
    EXPECT_EQ(trial.args, (TPropertyArgs{1, 1, 1}));
}

TEST_F(PropertyCallCompile, SubstanceAloneAndSubCodes)
{
    HEquation m = Compile("m = MolarMass(air)");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(m->constants, (std::vector<real>{1}));  // the sub-code
    EXPECT_EQ(GetStringValue(m->stringConstants.at(0)), "Air");  // the catalogue's spelling
    EXPECT_NE(PositionOf(m, 217), -1);
    EXPECT_EQ(Nodes(m).at(0)->ArgCount, 0);

    HEquation c = Compile("c = SpecHeat(Steam, T=300)");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(c->constants, (std::vector<real>{1, 300}));
    EXPECT_NE(PositionOf(c, 216), -1);

    HEquation d = Compile("d = Density(Air, T=300, P=100)");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_NE(PositionOf(d, 223), -1);
    // Blanks go before compiling: a name, a blank and "(" is still a call.
    HEquation b = Compile("b = Enthalpy (Air, T=300)");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_NE(PositionOf(b, 211), -1);
}

TEST_F(PropertyCallCompile, StringVariableSubstanceIsDeferred)
{
    HEquation e = Compile("h = Enthalpy(F$, T=100, P=200)");
    ASSERT_EQ(ErrorNumber, 0);
    const auto nodes = Nodes(e);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->SubstanceNo, 0);
    EXPECT_EQ(nodes[0]->NameIndex, 0);
    // F$ is the call's last argument.
    const std::int32_t at = PositionOf(e, 211);
    ASSERT_GE(at, 3);
    EXPECT_EQ(e->code[static_cast<std::size_t>(at - 3)], OperandVariable);
    EXPECT_EQ(e->code[static_cast<std::size_t>(at - 2)], VariableNumber("F$"));
    // The moist-air indicators are accepted for a deferred substance.
    Compile("w = HumRat(G$, T=300, P=100, R=0.5)");
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(PropertyCallCompile, EachNestedCallIsBoundToItsOwnOpcode)
{
    HEquation e = Compile("h = Enthalpy(Steam, T=Enthalpy(Air, T=300)/Temperature(Steam, P=2, x=0), P=1)");
    ASSERT_EQ(ErrorNumber, 0);
    const auto nodes = Nodes(e);
    ASSERT_EQ(nodes.size(), 3u);  // in the order of the text
    EXPECT_EQ(nodes[0]->SubstanceNo, 26);
    EXPECT_EQ(nodes[1]->SubstanceNo, 1);
    EXPECT_EQ(nodes[2]->Opcode, 209);
    // The code runs the inner calls first.
    EXPECT_EQ(nodes[1]->CodePosition, PositionOf(e, 211, 1));
    EXPECT_EQ(nodes[2]->CodePosition, PositionOf(e, 209, 1));
    EXPECT_EQ(nodes[0]->CodePosition, PositionOf(e, 211, 2));
    EXPECT_EQ(nodes[0]->Indicators, (std::array<std::int32_t, 3>{piT, piP, 0}));
    EXPECT_EQ(nodes[2]->Indicators, (std::array<std::int32_t, 3>{piP, piX, 0}));
}

TEST_F(PropertyCallCompile, Refusals)
{
    struct Case {
        const char* line;
        std::int32_t error;
        std::int32_t help;
    };
    const Case cases[] = {
        {"h = Enthalpy(Steem, T=100, P=200)", 29, 360},
        {"h = Enthalpy(Steam, T=100, C=3)", 28, 0},
        {"h = Enthalpy(Steam, T=100, K=3)", 28, 0},
        {"h = Enthalpy(Steam, T=100, Q=3)", 28, 129},
        {"h = Enthalpy(Air, T=300, W=0.01)", 28, 0},
        {"h = Enthalpy(Steam, T=1, P=2, x=3, h=4)", 28, 0},
        {"h = Enthalpy(Steam, 100, 200)", 27, 129},
        {"h = Enthalpy(Steam)", 27, 129},
        {"h = Enthalpy(Steam, T=1", 1, 0},
        {"T = Temperature(Air, P=100)", 104, 0},
        {"v = Volume(Air, T=300, v=1)", 101, 0},
        {"x = Quality(Air, T=300, P=100)", 103, 0},
        {"t = T_crit(Air)", 334, 0},
        {"h = Enthalpy(R134a, T=1, x=1)", 100, 0},
    };
    for (const Case& c : cases) {
        PendingHelpContext = 0;
        Compile(c.line);
        EXPECT_EQ(ErrorNumber, c.error) << c.line;
        if (c.help != 0) {
            EXPECT_EQ(PendingHelpContext, c.help) << c.line;
        }
    }
    Compile("h = Enthalpy(Steem, T=100, P=200)");
    EXPECT_EQ(MessageParams[1], "Steem");
    Compile("h = Enthalpy(R134a, T=1, x=1)");
    EXPECT_EQ(ErrorText, "R134a properties are not available in this version of KAV.");
}

} // namespace
} // namespace kav
