// A clean slate of table windows, stand-in variables for Parametric columns,
// scripted platform services and a recorder of macro lines.
#pragma once

#include "documents/file_io.h"
#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "runtime/string_values.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "tables/table_model.h"
#include "tables/table_text_files.h"
#include "tables/table_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kav::testing {

// Variables that Parametric columns bind to, by number from 1.
struct FakeVariables {
    std::vector<TableVariableInfo> list;
    std::vector<std::string> forgotten;  // one entry per forgetEquationTexts call

    static inline FakeVariables* active = nullptr;

    std::int32_t Add(const std::string& name, NumberFormat format = {nfAutomatic, 4, 0}, bool isString = false,
                     const std::string& units = "")
    {
        TableVariableInfo v;
        v.name = name;
        v.format = format;
        v.isString = isString;
        v.units = units;
        list.push_back(v);
        return static_cast<std::int32_t>(list.size());
    }
    void Install()
    {
        active = this;
        TableVariables = {};
        TableVariables.count = [] { return static_cast<std::int32_t>(active->list.size()); };
        TableVariables.get = [](std::int32_t n, TableVariableInfo& out) {
            if (n < 1 || n > static_cast<std::int32_t>(active->list.size()))
                return false;
            out = active->list[static_cast<std::size_t>(n - 1)];
            return true;
        };
        TableVariables.ordered = [] {
            std::vector<std::int32_t> all;
            for (std::size_t i = 1; i <= active->list.size(); ++i)
                all.push_back(static_cast<std::int32_t>(i));
            return all;
        };
        TableVariables.setFormat = [](std::int32_t n, NumberFormat f) { active->list[static_cast<std::size_t>(n - 1)].format = f; };
        TableVariables.setUnits = [](std::int32_t n, const std::string& u) { active->list[static_cast<std::size_t>(n - 1)].units = u; };
        TableVariables.setArrayFields = [](std::int32_t n, std::int16_t first, std::int16_t column) {
            active->list[static_cast<std::size_t>(n - 1)].arrayFirstIndex = first;
            active->list[static_cast<std::size_t>(n - 1)].arrayColumn = column;
        };
        TableVariables.find = [](const std::string& name, bool create) -> std::int32_t {
            for (std::size_t i = 0; i < active->list.size(); ++i)
                if (active->list[i].name == name)
                    return static_cast<std::int32_t>(i) + 1;
            return create ? active->Add(name) : 0;
        };
        TableVariables.forgetEquationTexts = [](TableEquationUse use) {
            active->forgotten.push_back(use == TableEquationUse::Lookup ? "lookup" : "tablevalue");
        };
    }
};

class TablesTest : public ::testing::Test {
protected:
    platform::testing::FakeServices fakes;
    FakeVariables variables;
    std::vector<std::string> macroLines;
    static inline std::vector<std::string>* recording = nullptr;
    PreferencesRec savedPreferences;

    void SetUp() override
    {
        savedPreferences = Preferences;
        variables.Install();
        WriteTableFile = WriteFileAtomically;
        ErrorNumber = 0;
        for (int k = 1; k <= 4; ++k)
            DestroyTableWindow(k);
        TableRowCounts = {0, -10, -10, -10, -10};
        TableColumnCounts = {};
        ParametricColumnVars.clear();
        FirstRunToSolve = 1;
        LastRunToSolve = 1;
        recording = &macroLines;
        AppendMacroLine = [](const std::string& line) { recording->push_back(line); };
        MacroRecording = false;
        ResetBeepState();
    }
    void TearDown() override
    {
        for (int k = 1; k <= 4; ++k)
            DestroyTableWindow(k);
        TableVariables = {};
        AppendMacroLine = nullptr;
        MacroRecording = false;
        ArgumentSeparator = ',';
        LocaleDecimalSeparator = '.';
        Preferences = savedPreferences;
        ErrorNumber = 0;
    }

    void SetSumRow(bool on) { Preferences.SetFlag(PreferencesRec::kSumRow, on); }

    // A Parametric table of the variables named, with rows runs.
    TTableWindow& Parametric(const std::vector<std::string>& names, std::int32_t rows, const std::string& name = "Table 1")
    {
        ParametricColumnVars.clear();
        for (const std::string& n : names) {
            std::int32_t v = TableVariables.find(n, true);
            ParametricColumnVars.push_back(static_cast<std::int16_t>(v));
        }
        TableRowCounts[tkParametric] = rows;
        TableColumnCounts[tkParametric] = static_cast<std::int32_t>(names.size());
        FirstRunToSolve = 1;
        LastRunToSolve = rows;
        CurrentTableKind = tkParametric;
        TTableWindow& w = *CreateTableWindow();
        w.TableName = name;
        w.MultipleTableRefresh();
        return w;
    }
    TTableWindow& Lookup(std::int32_t columns, std::int32_t rows, const std::string& name = "Lookup 1")
    {
        TableRowCounts[tkLookup] = rows;
        TableColumnCounts[tkLookup] = columns;
        CurrentTableKind = tkLookup;
        TTableWindow& w = *CreateTableWindow();
        w.TableName = name;
        w.MultipleTableRefresh();
        return w;
    }
    // The values of a column of the current table, rows 1..rows.
    static std::vector<real> ColumnValues(const TTableWindow& w, std::int32_t column)
    {
        std::vector<real> out;
        const TTableColumnRec* c = w.Current().Column(column);
        for (std::int32_t r = 1; c && r <= w.Current().Rows; ++r)
            out.push_back(c->Value(r));
        return out;
    }
};

} // namespace kav::testing
