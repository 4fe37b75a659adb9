// A fresh problem (an empty main program) for each test, with the helpers
// that stand in for the compile driver: beginning a compile of the main
// program and compiling one line as the equation compiler does.
#pragma once

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_records.h"
#include "compiler/expression_compiler.h"
#include "compiler/integrals.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/statement_text.h"
#include "compiler/variable_table.h"
#include "evaluator/interpreter.h"
#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "settings/compiler_flags.h"
#include "settings/preferences.h"
#include "variables/constants.h"
#include "variables/default_var_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kav::testing {

class CompilerTest : public ::testing::Test {
protected:
    platform::testing::FakeServices fakes;

    void SetUp() override
    {
        DisposeProblemModel();
        InitializeSeparators('.');
        ResetState();
        InstallIntegralRecords();
        InstallEvaluationPlace();
        InstallStopHandling();
        NewModule();
    }
    void TearDown() override
    {
        ClearPendingReferences();
        ContinuationChunks.clear();
        DisposeProblemModel();
        ConstantList.clear();
        InitializeSeparators('.');
        ResetState();
    }

    static void ResetState()
    {
        ErrorNumber = 0;
        ErrorText.clear();
        MessageParams = {};
        PendingHelpContext = 0;
        WorkingTextShift = 0;
        StatementStart = 0;
        StatementEnd = 0;
        GeneratedLine = false;
        CallArgumentsOpen = false;
        StringCallOutput = false;
        MainProgramStarted = false;
        OpenModuleNumber = 0;
        LoadingLibraryRoutines = false;
        CompilingLibraryFile = false;
        CompilingAuxiliaryEquation = false;
        Preferences = FactoryPreferences();
        DefaultVarInfoTable = FactoryDefaultVarInfoTable();
        StringLiteralStore.clear();
        BuiltinCallCompiler = nullptr;
        ExternalFunctionCallCompiler = nullptr;
        PropertyCallCompiler = nullptr;
        UserFunctionCallCompiler = nullptr;
        ComplexVariableCompiler = nullptr;
        RangeOperandCompiler = nullptr;
        ComputedSubscriptCompiler = nullptr;
    }

    // As the driver does before compiling the main program again: the previous
    // equations become reusable and the lists of used variables start empty.
    static void BeginCompile()
    {
        TModuleRec* m = MainModule;
        FreeEquationList(ReusableEquationList);
        ReusableEquationList = m->equationList;
        m->equationList = nullptr;
        m->lastEquation = nullptr;
        m->unknownsList.clear();
        m->firstUseList.clear();
        for (int n = 1; n <= m->variableCount; ++n)
            m->Variable(n)->listPosition = 0;
        CurrentModule = m;
    }
    static void EndCompile() { FreeEquationList(ReusableEquationList); }

    // Compiles one line into a record as the equation compiler does (blank
    // removal, record creation or reuse, check, expression). Returns the
    // record, or nullptr when the line ended before a record was made.
    static HEquation Compile(std::string line, bool* reused = nullptr)
    {
        ClearPendingReferences();
        ErrorNumber = 0;
        WorkingTextShift = 0;
        StripEquationBlanks(line, kMaxWorkingText);
        if (ErrorNumber != 0 || line.empty())
            return nullptr;
        const bool taken = NewEquation(line, 1);
        if (reused)
            *reused = taken;
        if (ErrorNumber != 0)
            return nullptr;
        HEquation eq = CurrentEquation;
        if (!taken) {
            eq->hasText = true;
            eq->text = line;
            std::string working = line;
            CheckEquationText(working, kMaxWorkingText, eq);
            if (ErrorNumber == 0)
                CompileExpression(working, kMaxWorkingText, eq);
        }
        return eq;
    }

    static int VariableNumber(const std::string& name) { return FindVariableByName(name); }
    static TVariableRec* Var(const std::string& name) { return MainModule->Variable(FindVariableByName(name)); }

    // Fixes a variable at compile time, as an equation "name = value" does.
    static void Fix(const std::string& name, real value)
    {
        int n = FindVariableByName(name);
        if (n == 0)
            n = AddVariable(name);
        MainModule->Variable(n)->value = value;
        MainModule->Variable(n)->listPosition = -1;
    }
};

} // namespace kav::testing
