// The whole calculating core with its parts installed, a fresh problem per
// test, scripted platform services, and helpers that type equations and
// build Parametric tables as the commands do.
#pragma once

#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/table_variables.h"
#include "compiler/variable_table.h"
#include "documents/file_io.h"
#include "evaluator/warnings.h"
#include "platform/testing/fakes.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/string_values.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "shell/engine_parts.h"
#include "solver/solve_table.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "tables/table_commands.h"
#include "tables/table_model.h"
#include "tables/table_text_files.h"
#include "variables/default_var_info.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kav::testing {

class EngineTest : public ::testing::Test {
protected:
    platform::testing::FakeServices fakes;
    std::filesystem::path folder;
    std::vector<std::string> macroLines;
    static inline std::vector<std::string>* recording = nullptr;

    void SetUp() override
    {
        static bool installed = false;
        InitializeSeparators('.');
        if (!installed) {
            InstallEngineParts();
            installed = true;
        }
        InstallTableVariableAccess();
        WriteTableFile = WriteFileAtomically;
        ResetForNewProblem();
        if (!MainModule)
            NewModule();
        CurrentModule = MainModule;
        StopCriteria = FactoryStopCriteria();
        IntegrationSettings = TIntegrationSettings{};
        DefaultVarInfoTable = FactoryDefaultVarInfoTable();
        Preferences = FactoryPreferences();
        UnitSystem = FactoryUnitSystem();
        ErrorNumber = 0;
        UserStopFlag = false;
        ResetUserBreakPoll();
        ResetBeepState();
        CheckOnlyMode = false;
        ProblemCompiled = false;
        MinMaxRequested = false;
        UncertaintyRun = false;
        UncertaintyTableRun = false;
        CurrentTableRun = 0;
        TableUpdateGuesses = false;
        TableStopOnWarning = false;
        static int serial = 0;
        folder = std::filesystem::temp_directory_path() /
                 ("kav_engine_tables_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(folder);
        IncludePathList.clear();
        // The problem's files lie in the test's folder, as beside a document.
        SetDocumentFolder(folder.string());
        recording = &macroLines;
        AppendMacroLine = [](const std::string& line) { recording->push_back(line); };
        MacroRecording = false;
    }
    void TearDown() override
    {
        ResetForNewProblem();
        AppendMacroLine = nullptr;
        MacroRecording = false;
        ComputeRunUncertainty = nullptr;
        UncertaintyTableRun = false;
        SetDocumentFolder("");
        IncludePathList.clear();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string Path(const std::string& name) const { return (folder / name).string(); }
    std::string WriteFile(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
    static std::string CrLf(const std::string& text)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                out += '\r';
            out += text[i];
        }
        return out;
    }
    void SetText(const std::string& text) { fakes.editor.SetText(CrLf(text)); }
    // Solve as the Solve command does.
    void Solve(const std::string& text)
    {
        SetText(text);
        CheckOnlyMode = false;
        CompileAndSolveEquations(false, true);
    }
    // Compiles as the New Parametric Table command does, then makes a table
    // of those variables (created when the equations do not name them).
    TTableWindow& Table(const std::string& text, const std::vector<std::string>& names, std::int32_t runs,
                        const std::string& name = "Table 1")
    {
        SetText(text);
        CompileIfChanged(true);
        std::vector<std::int32_t> numbers;
        CurrentModule = MainModule;
        for (const std::string& n : names) {
            std::int32_t v = FindVariableByName(n);
            if (v == 0)
                v = AddVariable(n);
            numbers.push_back(v);
        }
        ErrorNumber = 0;
        EXPECT_TRUE(NewParametricTable(name, runs, numbers));
        return *TableWindowOf(tkParametric);
    }
    const TVariableRec* Variable(const std::string& name) const
    {
        CurrentModule = MainModule;
        return MainModule->Variable(FindVariableByName(name));
    }
    static std::vector<real> Column(const TTableWindow& w, std::int32_t column)
    {
        std::vector<real> out;
        const TTableColumnRec* c = w.Current().Column(column);
        for (std::int32_t r = 1; c && r <= w.Current().Rows; ++r)
            out.push_back(c->Value(r));
        return out;
    }
};

} // namespace kav::testing
