#include "solver/automatic_units.h"

#include "compiler/compiled_code.h"
#include "runtime/arithmetic.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "solver/solver_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <string>

namespace kav {

namespace {

// Word k (1-based) of the code; 0 past its end.
std::int32_t Word(HEquation e, std::size_t k)
{
    return k >= 1 && k <= e->code.size() ? e->code[k - 1] : 0;
}

TVariableRec* VariableOf(std::int32_t n)
{
    return CurrentModule ? CurrentModule->Variable(n) : nullptr;
}

void SetAutomatic(TVariableRec& v, const std::string& units)
{
    v.units = units.substr(0, kMaxNameLength);
    v.unitsAutomatic = 1;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

} // namespace

bool IsCopyEquation(HEquation e)
{
    if (Word(e, 1) != OperandVariable || Word(e, 3) != OperandVariable)
        return false;
    const std::size_t n = e->code.size();
    if (n == 5)
        return Word(e, 5) == OpEquals;
    return n == 7 && (Word(e, 6) == OpPlus || Word(e, 6) == OpMinus);
}

bool CopyUnitsFromVariable(HEquation e)
{
    if (!IsCopyEquation(e))
        return false;
    TVariableRec* x = VariableOf(Word(e, 2));
    const TVariableRec* y = VariableOf(Word(e, 4));
    if (!x || !y)
        return false;
    if (!x->units.empty() && x->unitsAutomatic == 0)
        return false;
    x->units = y->units;
    x->unitsAutomatic = 1;
    return true;
}

bool PropertyResultUnits(HEquation e, std::int32_t v)
{
    if (Word(e, 1) != OperandVariable || Word(e, 2) != v || e->code.size() < 2)
        return false;
    TVariableRec* var = VariableOf(v);
    if (!var)
        return false;
    // The outermost function of the right side stands just before the "=".
    const std::int32_t opcode = Word(e, e->code.size() - 1);
    std::int32_t kind = 0;
    switch (opcode) {
    case 209:
    case 219:
    case 220: kind = pkTemperature; break;
    case 210: kind = pkPressure; break;
    case 211:
    case 212: kind = pkEnthalpy; break;
    case 213: kind = pkEntropy; break;
    case 214: kind = pkVolume; break;
    case 223: kind = pkDensity; break;
    case 216: {
        var->unitsAutomatic = 1;
        const std::string text = UpperCase(e->text);
        if (Contains(text, "VISCOSITY"))
            kind = pkViscosity;
        else if (Contains(text, "CONDUCTIVITY"))
            kind = pkConductivity;
        else if (Contains(text, "SURFACETENSION"))
            kind = pkSurfaceTension;
        else if (Contains(text, "SPECHEAT"))
            kind = pkEntropy;
        else if (Contains(text, "VOLEXPCOEF")) {
            SetAutomatic(*var, UnitSystem.EnglishUnits() ? "1/R" : "1/K");
            return true;
        }
        break;
    }
    case 217: {
        var->unitsAutomatic = 1;
        const std::string text = UpperCase(e->text);
        if (Contains(text, "T_CRIT"))
            kind = pkTemperature;
        else if (Contains(text, "P_CRIT"))
            kind = pkPressure;
        else if (Contains(text, "V_CRIT"))
            kind = pkVolume;
        else if (Contains(text, "MOLARMASS"))
            kind = pkMolarMass;
        break;
    }
    default: return false;
    }
    if (kind != 0)
        SetAutomatic(*var, GetPropertyUnitText(kind));
    return true;
}

bool ConvertResultUnits(HEquation e, std::int32_t v)
{
    if (e->code.size() != 11 || Word(e, 7) != OperandConstant || Word(e, 9) != OpConvert || Word(e, 10) != OpTimes ||
        e->constants.size() != 4)
        return false;
    TVariableRec* var = VariableOf(v);
    if (!var)
        return false;
    std::int64_t n = RoundToInt64(e->constants[3]);
    if (n > 20000)
        n -= 20000;
    if (n < 1 || n > StringValueCount())
        return false;
    SetAutomatic(*var, GetStringValue(n));
    return true;
}

void AssignAutomaticUnitsFrom(HEquation e, std::int32_t v)
{
    TVariableRec* var = VariableOf(v);
    if (!e || !var)
        return;
    if (!var->units.empty() && var->unitsAutomatic == 0)
        return;  // the user's units stay
    var->units.clear();
    var->unitsAutomatic = 0;
    if (CopyUnitsFromVariable(e))
        return;
    if (PropertyResultUnits(e, v))
        return;
    ConvertResultUnits(e, v);
}

void InstallAutomaticUnits()
{
    AssignAutomaticUnits = AssignAutomaticUnitsFrom;
}

} // namespace kav
