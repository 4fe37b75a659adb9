// A fresh problem with the compilers and interpreter handlers of Functions,
// Procedures, CALL statements and the built-in functions installed, and
// helpers that compile routine bodies line by line and evaluate equations.
#pragma once

#include "compiler/builtin_calls.h"
#include "compiler/call_statements.h"
#include "compiler/equation_compiler.h"
#include "compiler/name_lists.h"
#include "compiler/name_references.h"
#include "compiler/statements.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/interpreter.h"
#include "evaluator/math_runtime.h"
#include "evaluator/module_links.h"
#include "evaluator/user_calls.h"
#include "runtime/text_encoding.h"
#include "solver/blocking.h"
#include "solver/newton.h"
#include "solver/single_unknown.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "tests/compiler/compiler_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kav::testing {

class RoutinesTest : public CompilerTest {
protected:
    static void SetUpTestSuite() { BuildFunctionTable(); }

    void SetUp() override
    {
        CompilerTest::SetUp();
        savedOpcodes = OpcodeHandlers;
        savedOperands = OperandHandlers;
        savedCall = CallStatementCompiler;
        savedStatement = RoutineStatementCompiler;
        savedPrefix = RoutineStatementPrefixCompiler;
        savedRange = ListRangeExpander;
        savedBlock = FreeStatementBlock;
        InstallBuiltinFunctionCompilers();
        InstallBuiltinFunctionHandlers();
        InstallStatementCompilers();
        InstallNameReferenceCompilers();
        InstallCallStatementCompiler();
        InstallNameListServices();
        RegisterUserCallHandlers();
        ResetStatementState();
        BeginCompile();
    }
    void TearDown() override
    {
        FreeSparseLists();
        WarningEquation = nullptr;
        ClearRoutineCaches();
        OpenFunctionIndex = 0;
        CurrentEquation = nullptr;
        DisposeProblemModel();
        OpcodeHandlers = savedOpcodes;
        OperandHandlers = savedOperands;
        CallStatementCompiler = savedCall;
        RoutineStatementCompiler = savedStatement;
        RoutineStatementPrefixCompiler = savedPrefix;
        ListRangeExpander = savedRange;
        FreeStatementBlock = savedBlock;
        ResetStatementState();
        CompilerTest::TearDown();
    }

    // Opens a Function (outputs 0) or Procedure with these parameters, as a
    // header does: the result local first, then one local per parameter
    // (inputs, then outputs).
    int OpenRoutine(const std::string& name, const std::vector<std::string>& parameters, int outputs = 0)
    {
        auto* r = new TFunctionRec();
        r->name = name;
        r->upperName = UpperCase(name);
        r->header = name;
        r->outputCount = outputs;
        r->parameterCount = static_cast<std::int32_t>(parameters.size()) - outputs;
        auto* result = new TLocalVarRec();
        result->name = name;
        result->upperName = r->upperName;
        r->locals = result;
        TLocalVarRec* last = result;
        int number = 0;
        for (const std::string& p : parameters) {
            auto* l = new TLocalVarRec();
            l->name = p;
            l->upperName = UpperCase(p);
            l->number = ++number;
            l->isString = !p.empty() && p.back() == '$';
            last->next = l;
            last = l;
        }
        const int slot = ++FunctionCount;
        FunctionTable[slot] = r;
        OpenFunctionIndex = slot;
        RepeatCount = 0;
        CurrentEquation = nullptr;
        MainModule->lastEquation = nullptr;
        return slot;
    }
    // One line of the body, as the line loop hands it to the compiler.
    void Line(const std::string& text)
    {
        std::string line = text;
        LabelsAllowed = false;
        CompileEquationOrStatement(line, 255, 0, 1, 0);
    }
    // Closes the routine as its END does: the END label and the local index.
    void CloseRoutine()
    {
        TFunctionRec& r = *FunctionTable[OpenFunctionIndex];
        Line("99999:");
        int count = 0;
        for (TLocalVarRec* l = r.locals; l; l = l->next)
            ++count;
        r.localCount = count;
        r.localIndex.assign(static_cast<std::size_t>(count), nullptr);
        for (TLocalVarRec* l = r.locals; l; l = l->next)
            if (l->number >= 0 && l->number < count)
                r.localIndex[static_cast<std::size_t>(l->number)] = l;
        r.hashSize = 4 * count;
        r.localHash.assign(static_cast<std::size_t>(r.hashSize) + 1, nullptr);
        for (TLocalVarRec* l = r.locals; l; l = l->next) {
            const int slot = FindLocalVariableSlot(l->upperName, OpenFunctionIndex);
            if (slot > 0)
                r.localHash[static_cast<std::size_t>(slot)] = l;
        }
        // GOTO targets: the statement with the label.
        for (HEquation s = r.statements; s; s = s->next)
            if (s->code.size() == 2 && s->code[0] == OperandGoto)
                for (HEquation t = r.statements; t; t = t->next)
                    if (t->label == s->code[1])
                        s->gotoTarget = t;
        OpenFunctionIndex = 0;
        // Main-program equations compiled next follow those compiled before.
        HEquation tail = MainModule->equationList;
        while (tail && tail->next)
            tail = tail->next;
        CurrentEquation = tail;
        MainModule->lastEquation = tail;
    }
    // A whole routine from its body lines.
    int Routine(const std::string& name, const std::vector<std::string>& parameters,
                const std::vector<std::string>& body, int outputs = 0)
    {
        const int slot = OpenRoutine(name, parameters, outputs);
        for (const std::string& line : body) {
            Line(line);
            EXPECT_EQ(ErrorNumber, 0) << line << ": " << ErrorText;
            if (ErrorNumber != 0)
                break;
        }
        CloseRoutine();
        return slot;
    }
    // A main-program equation, compiled as the line loop compiles it.
    HEquation MainLine(const std::string& text)
    {
        const HEquation before = CurrentEquation;
        std::string line = text;
        CompileEquationOrStatement(line, 255, 0, 1, 0);
        return CurrentEquation != before ? CurrentEquation : nullptr;
    }
    // The value of "target = expression" evaluated with target at 0.
    real ValueOf(const std::string& expression, const std::string& target = "y")
    {
        HEquation eq = MainLine(target + " = " + expression);
        EXPECT_EQ(ErrorNumber, 0) << expression << ": " << ErrorText;
        if (!eq || ErrorNumber != 0)
            return NotSetValue;
        Var(target)->value = 0;
        ErrorNumber = 0;
        return -EvaluateEquation(eq, 0);
    }
    // A Module made as its header and END make it: the inputs and outputs
    // named, the equations compiled in it, the inputs known.
    TModuleRec* MakeModule(const std::string& name, const std::vector<std::string>& inputs,
                           const std::vector<std::string>& outputs, const std::vector<std::string>& equations)
    {
        TModuleRec* m = NewModule();
        m->name = name;
        m->upperName = UpperCase(name);
        m->definedMark = 1;
        m->headerHasColon = 1;
        CurrentModule = m;
        OpenModuleNumber = m->moduleNumber;
        CurrentEquation = nullptr;
        int k = 0;
        for (const std::string& in : inputs)
            m->parameters[++k] = static_cast<std::int16_t>(FindOrAddVariable(in, 0, {}));
        int j = 0;
        for (const std::string& out : outputs) {
            const int n = FindOrAddVariable(out, 0, {});
            m->outputs[++j] = static_cast<std::int16_t>(n);
            m->parameters[++k] = static_cast<std::int16_t>(n);
        }
        m->inputCount = static_cast<std::int16_t>(inputs.size());
        m->outputCount = static_cast<std::int16_t>(outputs.size());
        for (const std::string& e : equations) {
            MainLine(e);
            EXPECT_EQ(ErrorNumber, 0) << e << ": " << ErrorText;
        }
        for (int i = 1; i <= m->inputCount; ++i) {
            RemoveVariableFromModuleList(m->parameters[i]);
            m->Variable(m->parameters[i])->listPosition = -1;
        }
        m->completeMark = 1;
        CurrentModule = MainModule;
        OpenModuleNumber = 0;
        HEquation tail = MainModule->equationList;
        while (tail && tail->next)
            tail = tail->next;
        CurrentEquation = tail;
        MainModule->lastEquation = tail;
        return m;
    }
    // The solve of the main program: single unknowns, guess check, blocks.
    void SolveMain()
    {
        StopCriteria = FactoryStopCriteria();
        SolveStartTick = fakes.clock.now;
        CurrentModule = MainModule;
        SolveOneUnknownPass();
        if (ErrorNumber > 0)
            return;
        CheckGuessesInLimits();
        if (ErrorNumber > 0)
            return;
        BlockAllEquationSets();
        if (ErrorNumber > 0)
            return;
        ASSERT_TRUE(AllocateStepVector());
        SolveBlockRange(-1, 32766);
    }

    // The statements of routine k in list order.
    static std::vector<HEquation> Statements(int k)
    {
        std::vector<HEquation> out;
        for (HEquation s = FunctionTable[k]->statements; s; s = s->next)
            out.push_back(s);
        return out;
    }
    static int LocalNumber(int k, const std::string& name)
    {
        for (TLocalVarRec* l = FunctionTable[k]->locals; l; l = l->next)
            if (l->upperName == UpperCase(name))
                return l->number;
        return -1000;
    }

    std::array<OpcodeHandler, 256> savedOpcodes{};
    std::array<OperandHandler, 23> savedOperands{};
    void (*savedCall)(std::string&, int) = nullptr;
    void (*savedStatement)(std::string&, int) = nullptr;
    bool (*savedPrefix)(std::string&, int) = nullptr;
    bool (*savedRange)(const std::string&, int&, std::int32_t&) = nullptr;
    void (*savedBlock)(void*&) = nullptr;
};

} // namespace kav::testing
