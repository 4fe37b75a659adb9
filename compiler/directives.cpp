#include "compiler/directives.h"

#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/expression_compiler.h"
#include "compiler/line_loop.h"
#include "compiler/problem_model.h"
#include "compiler/table_directives.h"
#include "compiler/variable_table.h"
#include "evaluator/warnings.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/preferences.h"
#include "tables/table_services.h"
#include "variables/unit_system.h"

#include <filesystem>
#include <sstream>

namespace kav {
namespace {

// Preference bytes: place array variables in the Arrays window; complex mode.
constexpr std::size_t kArraysWindowByte = 14;
constexpr std::size_t kComplexModeByte = 146;

// ON or OFF with every blank removed; anything else is neither.
int OnOff(std::string argument)
{
    RemoveBlanks(argument);
    argument = UpperCase(argument);
    return argument == "ON" ? 1 : argument == "OFF" ? 0 : -1;
}

// The argument text: what follows the first blank after the keyword, so that
// longer spellings of the keyword ($WARNINGS, $SAVELOOKUP) take it as well.
std::string ArgumentAfter(const std::string& text, std::size_t keywordLength)
{
    const std::size_t blank = text.find(' ', keywordLength);
    if (blank == std::string::npos)
        return {};
    std::string rest = text.substr(blank + 1);
    TrimBlanks(rest, kMaxShortString);
    return rest;
}

void UnitsDirective(const std::string& upper)
{
    std::istringstream words(upper.substr(5));
    for (std::string w; words >> w;) {
        if (w == "SI")
            UnitSystem.SetEnglishUnits(false);
        else if (w == "ENG")
            UnitSystem.SetEnglishUnits(true);
        else if (w == "MASS")
            UnitSystem.SetMolarBasis(false);
        else if (w.rfind("MOL", 0) == 0)
            UnitSystem.SetMolarBasis(true);
        else if (w.rfind("DEG", 0) == 0)
            UnitSystem.SetRadians(false);
        else if (w.rfind("RAD", 0) == 0)
            UnitSystem.SetRadians(true);
        else if (w == "KPA" || w == "PSIA")
            UnitSystem.SetBarOrAtm(false);
        else if (w == "BAR" || w == "ATM")
            UnitSystem.SetBarOrAtm(true);
        else if (w == "C" || w == "F")
            UnitSystem.SetAbsoluteTemperature(false);
        else if (w == "K" || w == "R")
            UnitSystem.SetAbsoluteTemperature(true);
        else
            // Ignored, but not silently: "PA" for kPa would otherwise leave
            // every pressure a thousand times off without a word.
            AddWarning("The word " + w + " of the $UNITS directive is not recognized and has been ignored.");
    }
}

void ComplexDirective(const std::string& text)
{
    const int mode = OnOff(ArgumentAfter(text, 7));
    if (mode < 0 || !MainModule)
        return;
    const bool changed = (MainModule->complexMode != 0) != (mode == 1);
    Preferences.SetU8(kComplexModeByte, mode == 1);
    MainModule->complexMode = static_cast<std::uint8_t>(mode);
    const bool hadEquations = ReusableEquationList != nullptr || MainModule->equationList != nullptr;
    if (changed && hadEquations) {
        // The equations compiled so far are in the other mode: stop, the user checks again.
        ShowMessageBox(LoadMessageText(264), 4, false);
        UserStopFlag = true;
    }
}

constexpr int kLookupTableKind = 2;

bool LookupWindowOpen()
{
    return TableWindowExists && TableWindowExists(kLookupTableKind) && TableTabCount && TableTabCaption;
}

// The position of a lookup table among the Lookup window's tabs; 0 when absent.
std::int32_t LookupTableTab(const std::string& name)
{
    const std::int32_t tabs = TableTabCount(kLookupTableKind);
    for (std::int32_t t = 1; t <= tabs; ++t)
        if (SameTextIgnoringCase(TableTabCaption(kLookupTableKind, t), name))
            return t;
    return 0;
}

bool InRoutine(const char* directive)
{
    if (OpenFunctionIndex == 0)
        return false;
    SetError(650, directive);
    return true;
}

void SaveLookupDirective(const std::string& text)
{
    if (InRoutine("$SaveLookup"))
        return;
    std::string rest = ArgumentAfter(text, 8);
    if (!LookupWindowOpen() || rest.empty()) {
        ErrorNumber = 647;
        return;
    }
    TSaveLookupRequest request;
    if (rest[0] == '\'') {
        const std::size_t close = rest.find('\'', 1);
        if (close == std::string::npos) {
            ErrorNumber = 647;
            return;
        }
        const std::string name = rest.substr(1, close - 1);
        request.table = LookupTableTab(name);
        if (request.table == 0 && !(name.empty() && TableTabCount(kLookupTableKind) == 1)) {
            SetError(643, name);
            return;
        }
        rest = rest.substr(close + 1);
    } else {
        const std::size_t end = rest.find(' ');
        const std::string word = rest.substr(0, end);
        const std::int32_t v = word.size() > 1 && word.back() == '$' ? FindOrAddVariable(word, 0, "") : 0;
        if (v < 1 || ErrorNumber != 0) {
            SetError(648, "Lookup table name", word);
            return;
        }
        request.table = -v;
        rest = end == std::string::npos ? std::string() : rest.substr(end);
    }
    TrimBlanks(rest, kMaxShortString);
    if (!rest.empty() && rest[0] == '?') {
        request.text = "?" + std::to_string(CurrentLineNumber);
    } else if (!rest.empty() && rest[0] == '\'') {
        RemoveQuotes(rest);
        ErrorNumber = 0;
        if (rest.empty()) {
            ErrorNumber = 647;
            return;
        }
        const std::string ext = UpperCase(std::filesystem::path(rest).extension().string());
        if (ext.empty())
            rest += ".LKT";
        else if (ext != ".LKT" && ext != ".TXT" && ext != ".CSV") {
            ErrorNumber = 645;
            return;
        }
        request.text = rest;
    } else if (!rest.empty() && rest.back() == '$') {
        request.text = rest;
    } else {
        SetError(649, "$SaveLookup directive");
        return;
    }
    SaveLookupPending = true;
    SaveLookupList.push_back(request);
}

} // namespace

void DirectiveProcessor(std::string& line, bool& handled)
{
    std::string text = line;
    TrimBlanks(text, kMaxShortString);
    if (text.empty() || text[0] != '$')
        return;
    text.erase(0, 1);
    const std::string upper = UpperCase(text);
    auto is = [&](const char* keyword) { return upper.rfind(keyword, 0) == 0; };
    if (is("WARN")) {
        handled = true;
        const int on = OnOff(ArgumentAfter(text, 4));
        if (on >= 0)
            Preferences.SetDisplayWarningMessages(on == 1);
    } else if (is("UNITS")) {
        handled = true;
        UnitsDirective(upper);
    } else if (is("SAVELOOK")) {
        handled = true;
        SaveLookupDirective(text);
    } else if (is("INTEGRAL")) {
        handled = true;
        IntegralTableDirectiveText = ArgumentAfter(text, 8);
    } else if (is("EXPORT")) {
        handled = true;
        std::string rest = text.substr(6);
        TrimBlanks(rest, kMaxShortString);
        ExportDirectiveList.push_back(rest);
    } else if (is("IMPORT")) {
        handled = true;
        ImportDirective(text.substr(6));
    } else if (is("OPENLOOK")) {
        handled = true;
        if (!InRoutine("$OpenLookup"))
            OpenLookupDirective(text);
    } else if (is("ARRAY")) {
        handled = true;
        const int on = OnOff(ArgumentAfter(text, 5));
        if (on >= 0) {
            Preferences.SetU8(kArraysWindowByte, on == 1);
            if (on == 0 && FreeArraysTableWindow)
                FreeArraysTableWindow();
        }
    } else if (is("COMPLEX")) {
        handled = true;
        ComplexDirective(text);
    }
}

void InstallDirectiveHandler()
{
    DirectiveHandler = DirectiveProcessor;
}

const std::vector<std::string>& DirectiveNames()
{
    // A directive is recognised by the start of its keyword (WARN, UNITS,
    // SAVELOOK, INTEGRAL, EXPORT, IMPORT, OPENLOOK, ARRAY, COMPLEX); these
    // are the spellings documents use.
    static const std::vector<std::string> names = {"$WARN",   "$UNITS",      "$SAVELOOKUP", "$INTEGRALTABLE",
                                                   "$EXPORT", "$IMPORT",     "$OPENLOOKUP", "$ARRAY",
                                                   "$COMPLEX", "$INCLUDE",   "$COMMON"};
    return names;
}

} // namespace kav
