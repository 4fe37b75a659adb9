// What the tables read and write of the problem's variables. The tables sit
// below the problem model, so the compiler side installs these operations
// (InstallTableVariableAccess); until then no variable exists for a table.
#pragma once

#include "runtime/number_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// One variable of the current program unit as a table column sees it.
struct TableVariableInfo {
    std::string name;
    std::string units;
    // The units came from the last solve (the unit system's), not the user.
    bool unitsAutomatic = false;
    NumberFormat format;
    bool isString = false;
    real value = NotSetValue;
    // Uncertainty: the source (below 0 none; 0 computed per run; above 0 its
    // own), the value and whether it is relative to the variable's value.
    std::int16_t uncertaintySource = -1;
    real uncertainty = NotSetValue;
    bool uncertaintyRelative = false;
    // The Arrays table's fields: the display style (0 or less hides it), the
    // cached first index (-32766 until computed) and the Arrays column.
    std::int16_t displayStyle = 1;
    std::int16_t arrayFirstIndex = -32766;
    std::int16_t arrayColumn = 0;
};

// Which equations must compile afresh because what they read of a table changed.
enum class TableEquationUse {
    TableValue,          // the compiled code calls TableValue
    Lookup,              // the compiled code calls Lookup, LookupCol or LookupRow
    TableValueOrIntegral // TableValue, or an INTEGRAL call
};

struct TableVariableAccess {
    // The number of variables of the current program unit.
    std::int32_t (*count)() = nullptr;
    // Variable n (1-based); false when there is none.
    bool (*get)(std::int32_t n, TableVariableInfo& out) = nullptr;
    // The numbers of the current unit's variables in its ordered list.
    std::vector<std::int32_t> (*ordered)() = nullptr;
    // Variable n takes a display format.
    void (*setFormat)(std::int32_t n, NumberFormat format) = nullptr;
    // Variable n takes units typed by the user (its automatic-units mark cleared).
    void (*setUnits)(std::int32_t n, const std::string& units) = nullptr;
    // The Arrays table's fields of variable n.
    void (*setArrayFields)(std::int32_t n, std::int16_t firstIndex, std::int16_t column) = nullptr;
    // The number of the variable of that name, 0 when none; with create, a
    // missing variable is added to the main program.
    std::int32_t (*find)(const std::string& name, bool create) = nullptr;
    // The stored texts of the main program's equations that use the table
    // that way are dropped, so that the next compile compiles them again.
    void (*forgetEquationTexts)(TableEquationUse use) = nullptr;
    // The table-based integrals that refer to a Parametric column by position
    // take the column now at that position (after an Undo restored a table).
    void (*repointTableIntegrals)() = nullptr;
};

inline TableVariableAccess TableVariables;

// Convenience wrappers that work (and find nothing) while nothing is installed.
inline std::int32_t TableVariableCount() { return TableVariables.count ? TableVariables.count() : 0; }
inline bool GetTableVariable(std::int32_t n, TableVariableInfo& out)
{
    return TableVariables.get && TableVariables.get(n, out);
}
inline void ForgetTableEquations(TableEquationUse use)
{
    if (TableVariables.forgetEquationTexts)
        TableVariables.forgetEquationTexts(use);
}

} // namespace kav
