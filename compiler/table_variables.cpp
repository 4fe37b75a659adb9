#include "compiler/table_variables.h"

#include "compiler/compiled_code.h"
#include "compiler/integrals.h"
#include "compiler/variable_table.h"
#include "settings/results_record.h"
#include "tables/table_model.h"
#include "tables/table_variables.h"

namespace kav {

namespace {

TModuleRec* Module() { return MainModule; }

bool OperandTakesWord(std::int32_t w)
{
    return w == OperandVariable || w == OperandLocal || w == OperandGoto || w == OperandNamedConstant ||
           w == OperandImaginaryPart;
}

std::int32_t Count() { return Module() ? Module()->variableCount : 0; }

bool Get(std::int32_t n, TableVariableInfo& out)
{
    const TVariableRec* v = Module() ? Module()->Variable(n) : nullptr;
    if (!v)
        return false;
    out.name = v->name;
    out.units = v->units;
    out.unitsAutomatic = v->unitsAutomatic != 0;
    out.format = v->Format();
    out.isString = v->stringVariable != 0;
    out.value = v->value;
    out.uncertaintySource = v->uncertaintyState == kNoUncertainty ? -1 : v->uncertaintyState;
    out.uncertainty = v->uncertainty;
    out.uncertaintyRelative = v->uncertaintyRelative != 0;
    out.displayStyle = v->displayStyle;
    out.arrayFirstIndex = v->arrayFirstIndex;
    out.arrayColumn = v->arrayColumn;
    return true;
}

std::vector<std::int32_t> Ordered()
{
    std::vector<std::int32_t> list;
    const TModuleRec* m = CurrentModule ? CurrentModule : Module();
    if (m)
        for (std::int16_t n : m->firstUseList)
            list.push_back(n);
    return list;
}

void SetFormat(std::int32_t n, NumberFormat format)
{
    if (TVariableRec* v = Module() ? Module()->Variable(n) : nullptr) {
        v->displayKind = format.kind;
        v->digits = format.digits;
    }
}

void SetUnits(std::int32_t n, const std::string& units)
{
    if (TVariableRec* v = Module() ? Module()->Variable(n) : nullptr) {
        v->units = units.substr(0, kMaxNameLength);
        v->unitsAutomatic = 0;
    }
}

void SetArrayFields(std::int32_t n, std::int16_t firstIndex, std::int16_t column)
{
    const TModuleRec* m = CurrentModule ? CurrentModule : Module();
    if (TVariableRec* v = m ? m->Variable(n) : nullptr) {
        v->arrayFirstIndex = firstIndex;
        v->arrayColumn = column;
    }
}

std::int32_t Find(const std::string& name, bool create)
{
    if (!Module())
        return 0;
    TModuleRec* saved = CurrentModule;
    CurrentModule = Module();
    std::int32_t n = FindVariableByName(name);
    if (n == 0 && create)
        n = AddVariable(name);
    CurrentModule = saved;
    return n;
}

void ForgetEquationTexts(TableEquationUse use)
{
    if (!Module())
        return;
    bool dropped = false;
    for (HEquation e = Module()->equationList; e; e = e->next) {
        bool uses = false;
        switch (use) {
        case TableEquationUse::TableValue: uses = CodeCallsOpcode(*e, OpTableValue); break;
        case TableEquationUse::Lookup:
            uses = CodeCallsOpcode(*e, OpLookup) || CodeCallsOpcode(*e, OpLookupCol) || CodeCallsOpcode(*e, OpLookupRow);
            break;
        case TableEquationUse::TableValueOrIntegral:
            uses = e->integrals != nullptr || CodeCallsOpcode(*e, OpTableValue) || CodeCallsOpcode(*e, OpIntegral);
            break;
        }
        if (uses) {
            dropped = dropped || e->hasText;
            e->hasText = false;
            e->text.clear();
        }
    }
    // The records the residuals are listed from lost their texts until the
    // next compile gives them back.
    if (dropped)
        NoteEquationTextsDropped();
}

// After an Undo of the Parametric table, each table-based integral reads the
// column now at the position it read before.
void RepointTableIntegrals()
{
    TTableWindow* w = TableWindowOf(tkParametric);
    if (!w || !Module())
        return;
    for (HEquation e = Module()->equationList; e; e = e->next)
        for (TIntegralRec* I = e->integrals; I; I = I->next)
            if (I->tableBased)
                I->columnRecord = w->Current().Column(I->column);
}

} // namespace

bool CodeCallsOpcode(const TEquationRec& equation, std::int32_t opcode)
{
    const std::vector<std::int32_t>& code = equation.code;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] == opcode)
            return true;
        if (OperandTakesWord(code[i]))
            ++i;
    }
    return false;
}

void InstallTableVariableAccess()
{
    TableVariables.count = Count;
    TableVariables.get = Get;
    TableVariables.ordered = Ordered;
    TableVariables.setFormat = SetFormat;
    TableVariables.setUnits = SetUnits;
    TableVariables.setArrayFields = SetArrayFields;
    TableVariables.find = Find;
    TableVariables.forgetEquationTexts = ForgetEquationTexts;
    TableVariables.repointTableIntegrals = RepointTableIntegrals;
}

} // namespace kav
