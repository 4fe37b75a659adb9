#include "evaluator/function_info.h"

#include "compiler/compiled_code.h"
#include "compiler/problem_model.h"
#include "evaluator/builtin_functions.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/text_encoding.h"
#include "variables/unit_system.h"

#include <algorithm>
#include <cstdlib>

namespace kav {

namespace {

constexpr std::int32_t kModuleItemBase = 200;
// Messages 1001..1048: the argument tails of the property functions by
// template group and substance kind.
constexpr int kPropertyTemplateMessages = 1000;

void SortItems(std::vector<TFuncInfoItem>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const TFuncInfoItem& a, const TFuncInfoItem& b) {
        return UpperCase(a.text) < UpperCase(b.text);
    });
}

bool UsedLibraryModule(const TModuleRec& m) { return m.fromLibrary && !m.firstUseList.empty(); }

} // namespace

bool LibraryRoutinesLoaded()
{
    for (std::int32_t k = 1; k <= kMaxFunctions; ++k)
        if (FunctionTable[k] && FunctionTable[k]->fromLibrary)
            return true;
    for (std::size_t k = 1; k < ModuleList.size(); ++k)
        if (UsedLibraryModule(*ModuleList[k]))
            return true;
    return false;
}

std::vector<TFuncInfoItem> FunctionInfoItems(int kind, std::int32_t* externalFunctionItems)
{
    std::vector<TFuncInfoItem> items;
    switch (kind) {
    case fiMath:
        for (std::int32_t k = 1; k <= kBuiltinFunctionCount; ++k)
            items.push_back({BuiltinFunctionTable[k].Name, k});
        break;
    case fiProperty:
        for (std::int32_t k = 1; k <= kPropertyFunctionCount; ++k) {
            std::string text = (PropertyFunctionTable[k].Name + " ").substr(0, 16);
            items.push_back({text + PropFuncUnits(k), k});
        }
        break;
    case fiLibrary:
        for (std::int32_t k = 1; k <= kMaxFunctions; ++k)
            if (FunctionTable[k] && FunctionTable[k]->fromLibrary)
                items.push_back({FunctionTable[k]->name, k});
        for (std::size_t k = 1; k < ModuleList.size(); ++k)
            if (UsedLibraryModule(*ModuleList[k]))
                items.push_back({ModuleList[k]->name, kModuleItemBase + static_cast<std::int32_t>(k)});
        break;
    case fiExternal: {
        const std::vector<std::string> functions = ExternalRoutineNames ? ExternalRoutineNames(false)
                                                                       : std::vector<std::string>{};
        const std::vector<std::string> procedures = ExternalRoutineNames ? ExternalRoutineNames(true)
                                                                        : std::vector<std::string>{};
        std::int32_t n = 0;
        for (const std::string& name : functions)
            items.push_back({name, ++n});
        if (externalFunctionItems)
            *externalFunctionItems = n;
        for (const std::string& name : procedures)
            items.push_back({name, ++n});
        break;
    }
    default:
        break;
    }
    SortItems(items);
    return items;
}

std::int32_t SubAlpha(std::int32_t rank)
{
    for (std::int32_t r = 1; r <= SubstanceCount && static_cast<std::size_t>(r) < SubstanceTable.size(); ++r)
        if (SubstanceTable[static_cast<std::size_t>(r)].AlphaRank == rank)
            return r;
    return 0;
}

std::vector<std::string> SubstanceListItems()
{
    std::vector<std::string> names;
    for (std::int32_t k = 1; k <= SubstanceCount; ++k)
        if (const std::int32_t row = SubAlpha(k); row > 0)
            names.push_back(SubstanceTable[static_cast<std::size_t>(row)].Name);
    return names;
}

std::string PropFuncUnits(std::int32_t position)
{
    const bool english = UnitSystem.EnglishUnits();
    const bool molar = UnitSystem.MolarBasis();
    const bool absolute = UnitSystem.AbsoluteTemperature();
    const bool barAtm = UnitSystem.BarOrAtm();
    auto pick = [&](const char* si, const char* en) { return std::string(english ? en : si); };
    switch (position) {
    case 1: return pick("[kg/kmol]", "[lbm/lbmol]");
    case 2:
    case 13:
    case 14:
    case 17: return absolute ? pick("[K]", "[R]") : pick("[C]", "[F]");
    case 3:
    case 18: return barAtm ? pick("[bar]", "[atm]") : pick("[kPa]", "[psia]");
    case 4: return molar ? pick("[kmol/m3]", "[lbmol/ft3]") : pick("[kg/m3]", "[lbm/ft3]");
    case 5:
    case 19: return molar ? pick("[m3/kmol]", "[ft3/lbmol]") : pick("[m3/kg]", "[ft3/lbm]");
    case 6:
    case 7: return molar ? pick("[kJ/kmol]", "[Btu/lbmol]") : pick("[kJ/kg]", "[Btu/lbm]");
    case 8:
    case 11: return molar ? pick("[kJ/kmol-K]", "[Btu/lbmol-R]") : pick("[kJ/kg-K]", "[Btu/lbm-R]");
    case 10: return pick("[W/m-K]", "[Btu/hr-ft-R]");
    case 12: return pick("[kg/m-s]", "[lbm/ft-hr]");
    case 15: return pick("[kg/kg]", "[lbm/lbm]");
    case 23: return pick("[N/m]", "[lbf/ft]");
    case 24: return pick("[1/K]", "[1/R]");
    case 9:
    case 16:
    case 20:
    case 21:
    case 22: return "[ ]";
    default: return std::string();
    }
}

std::string FunctionInfoExample(int kind, std::int32_t item, std::int32_t substanceIndex, std::string& viewFile,
                                bool& changed)
{
    viewFile.clear();
    changed = true;
    std::string example;
    if (item < 0) {
        if (kind == fiLibrary)
            example = "There are no KAV library files.";
        else if (kind == fiExternal)
            example = "There are no external library routines";
        return example;
    }
    switch (kind) {
    case fiMath:
        if (item >= 1 && item <= kBuiltinFunctionCount)
            example = BuiltinFunctionTable[item].Template;
        break;
    case fiProperty: {
        if (substanceIndex < 0 || item < 1 || item > kPropertyFunctionCount)
            break;
        const std::int32_t row = SubAlpha(substanceIndex + 1);
        if (row <= 0)
            break;
        const TSubstanceInfoRec& s = SubstanceTable[static_cast<std::size_t>(row)];
        const TPropertyFunctionRec& p = PropertyFunctionTable[item];
        const int group = std::atoi(p.Template.c_str());
        const int m = std::abs(s.Kind) + 3 * (group - 1);
        const std::string tail = m > 0 ? LoadMessageText(kPropertyTemplateMessages + m) : std::string(")");
        if (tail == "-")
            example = "not applicable";
        else
            example = (p.Name + "(" + s.Name).substr(0, 46) + tail;
        break;
    }
    case fiLibrary:
        if (item <= kMaxFunctions) {
            const TFunctionRec* r = item >= 1 ? FunctionTable[item] : nullptr;
            if (!r)
                break;
            if (r->libraryFile.empty()) {
                example = "not available";
                break;
            }
            viewFile = r->libraryFile;
            std::string t = r->header;
            const std::size_t at = UpperCase(t).find("FUNCTION");
            if (at != std::string::npos)
                t = t.substr(std::min(t.size(), at + 9));
            if (r->outputCount > 0) {
                // The stored header is the FUNCTION form: its colon is put back.
                const long long colon = static_cast<long long>(r->colonPosition) - 2 -
                                        static_cast<long long>(at == std::string::npos ? 0 : at);
                if (colon >= 0 && static_cast<std::size_t>(colon) < t.size())
                    t[static_cast<std::size_t>(colon)] = ':';
                t = "CALL " + t;
            }
            example = t;
        } else {
            const std::size_t k = static_cast<std::size_t>(item - kModuleItemBase);
            if (k < 1 || k >= ModuleList.size())
                break;
            const TModuleRec& m = *ModuleList[k];
            viewFile = m.origin;
            example = "CALL" + (m.headerText.size() > 6 ? m.headerText.substr(6) : std::string());
        }
        break;
    case fiExternal: {
        const std::vector<std::string> functions = ExternalRoutineNames ? ExternalRoutineNames(false)
                                                                       : std::vector<std::string>{};
        const std::vector<std::string> procedures = ExternalRoutineNames ? ExternalRoutineNames(true)
                                                                        : std::vector<std::string>{};
        const std::int32_t n = static_cast<std::int32_t>(functions.size());
        const bool procedure = item > n;
        const std::int32_t index = procedure ? item - n : item;
        const std::size_t listed = procedure ? procedures.size() : functions.size();
        if (index < 1 || static_cast<std::size_t>(index) > listed) {
            changed = false;
            return std::string();
        }
        example = ExternalRoutineExample ? ExternalRoutineExample(procedure, index) : std::string();
        if (example.empty())
            example = "no example available";
        break;
    }
    default:
        break;
    }
    if (ArgumentSeparator != ',')
        std::replace(example.begin(), example.end(), ',', ArgumentSeparator);
    return example;
}

int FunctionInfoHelpContext(int kind, std::int32_t item)
{
    if (kind == fiMath && item >= 1 && item <= kBuiltinFunctionCount)
        return BuiltinFunctionTable[item].HelpContext;
    if (kind == fiProperty && item >= 1 && item <= kPropertyFunctionCount)
        return PropertyFunctionTable[item].HelpContext;
    return 36;
}

} // namespace kav
