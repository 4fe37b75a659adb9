/*
 * Turns the counts of a compiled module into the sentence shown after a compile, in English or
 * French, and sets the guesses and limits of variables. The summary weighs equations against
 * variables, leaves the difference in DegreesOfFreedom and picks its ending by the sign of that
 * difference. CompileStartTick and CompileEndTick have to be set beforehand, because the ending
 * for a balanced problem prints their difference. The other routines walk the module or function
 * tables: they copy solved values into guesses, restore default guesses and limits, or drop
 * statement texts.
 */
#include "compiler/compile_summary.h"

#include "diagram/diagram_services.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/text_encoding.h"
#include "settings/compiler_flags.h"
#include "solver/solver_state.h"
#include "variables/default_var_info.h"

#include <algorithm>
#include <cstdlib>

namespace kav {

namespace {

// The phrases are joined without added separators, so each one carries its own leading and
// trailing spaces. Both languages must fill the fields in this same order, as the initializers are
// positional.
struct SummaryTexts {
    const char* equationsPhrase;  // followed by E and the second part
    const char* equationsAnd;
    const char* oneVariable;
    const char* variablesPhrase;
    const char* complexPhrase;
    const char* firstConnector;
    const char* secondConnector;
    const char* withPhrase;
    const char* variableWord;
    const char* usedWord;
    const char* integrationPhrase;
    const char* diagramPhrase;
    const char* tablePhrase;
    const char* problemWord;
    const char* moduleWord;
    const char* timePhrase;
};

// The French texts are Windows-1252.
constexpr SummaryTexts kEnglish{"There are ", " equations and ", "one variable", " variables",
                                " in complex number mode", " with ", " and ", " with ", " variable", "",
                                " used for integration", " set in the Diagram", " set in the Parametric table",
                                "The problem", "Module ", "  Compilation time: "};
// The literals are split after \xE9 because a hex escape takes in every hex digit that follows,
// and the next letter, e, is one.
constexpr SummaryTexts kFrench{"Il y a ", " \xE9quations et ", "une variable", " variables",
                               " dans le mode complexe", " avec ", " et ", " avec ", " variable", " utilis\xE9""e",
                               " pour cette integration", " fix\xE9""e(s) dans le diagramme",
                               " fix\xE9""e(s) dans la table param\xE9trique", "Le probl\xE8me ", "Le module ",
                               "  Temps de compilation: "};

// The first variable that is set and not empty wins, in the usual POSIX order of precedence; an
// empty one counts as unset.
std::string LanguageFromEnvironment()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

// The summary writes a leading zero under a second ("0.1 sec").
std::string SummaryTimeText(std::uint32_t elapsedMs)
{
    std::string text = SecondsText(elapsedMs);
    if (text[0] == LocaleDecimalSeparator)
        text.insert(0, "0");
    return text;
}

// The cast matters where char is signed: an accented Windows-1252 letter would be negative there
// and fail the comparison with 0xC0.
bool NameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0xC0;
}

// In complex mode a name equal to the imaginary unit (i, or I: names ignore
// case) is the unit, never a variable: the name as an equation of M wrote
// it where it plainly stood for a variable (alone left of "=", or in the
// other case, as a current I is written), else empty.
std::string ImaginaryUnitTakenForVariable(const TModuleRec& M)
{
    const char unit = ImaginaryUnitChar;
    for (HEquation e = M.equationList; e; e = e->next) {
        const std::string& t = e->text;
        bool quoted = false;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '\'')
                quoted = !quoted;
            // Text between single quotes is skipped, and so is a letter that ends a longer name,
            // such as the i in Pi.
            if (quoted || UpperChar(t[i]) != UpperChar(unit) || (i > 0 && NameChar(t[i - 1])))
                continue;
            const char next = i + 1 < t.size() ? t[i + 1] : '\0';
            // An array element I[1] and a function call are other names.
            if (NameChar(next) || next == '[' || next == '(')
                continue;
            // Leading ~ characters are passed over before the left side is judged. With the unit
            // i, "i=5" and "x=2*I" both report a name, while "x=2*i" does not.
            const std::size_t first = t.find_first_not_of('~');
            const bool aloneOnLeft = i == first && next == '=';
            if (aloneOnLeft || t[i] != unit)
                return std::string(1, t[i]);
        }
    }
    return {};
}

} // namespace

// The user's setting goes before the environment. Only the first two letters count, in either
// case, so "fr_CA.UTF-8" selects French.
bool UseFrenchTexts()
{
    const std::string language = UserLanguageName.empty() ? LanguageFromEnvironment() : UserLanguageName;
    return UpperCase(language).rfind("FR", 0) == 0;
}

// Walks the list with the shared CurrentEquation, which is null afterwards; a caller that still
// needs its position must save it first. A null module counts as 0.
std::int32_t CountModuleEquations(TModuleRec* module)
{
    std::int32_t n = 0;
    CurrentEquation = module ? module->equationList : nullptr;
    while (CurrentEquation) {
        ++n;
        CurrentEquation = CurrentEquation->next;
    }
    return n;
}

std::string MakeCompileSummary(TModuleRec* M, std::int32_t T)
{
    if (!M)
        return {};
    const bool french = UseFrenchTexts();
    const SummaryTexts& t = french ? kFrench : kEnglish;
    const bool isModule = M->moduleNumber > 0;

    const std::int32_t E = CountModuleEquations(M);
    // At most one of P and D is nonzero: a module has its inputs taken off the variable count,
    // while diagram inputs are counted only outside modules.
    std::int32_t P = 0, D = 0;
    if (isModule) {
        P = M->inputCount;
    } else if (UseDiagramInputs && DiagramHasInput()) {
        for (const TDiagramTextRec& item : DiagramTextItems)
            if (item.Kind() == dtInput)
                ++D;
    }
    const std::int32_t V = static_cast<std::int32_t>(M->firstUseList.size()) - P;
    // T is the number of variables set by the Parametric table. With V = 6, T = 1, E = 3 and D =
    // 1, B is 1; one integration variable then brings F to 0, and the problem counts as balanced.
    const std::int32_t B = V - T - E - D;
    const std::int32_t N = M->integrationSlotCount;
    const std::int32_t F = B - N;
    DegreesOfFreedom = F;

    std::string s = E < 2 ? LoadMessageText(64) : t.equationsPhrase + std::to_string(E) + t.equationsAnd;
    s += V < 2 ? std::string(t.oneVariable) : std::to_string(V) + t.variablesPhrase;
    if (M->complexMode)
        s += t.complexPhrase;

    // The first group added after the counts is joined by "with"; once the integration phrase has
    // used it, the later groups continue with "and".
    std::string connector = t.firstConnector;
    if (N > 0) {
        s += t.withPhrase + std::to_string(N) + t.variableWord + (N > 1 ? "s" : "");
        if (french)
            s += std::string(t.usedWord) + (N > 1 ? "s" : "");
        s += t.integrationPhrase;
        connector = t.secondConnector;
    }
    if (D > 0)
        s += connector + std::to_string(D) + t.diagramPhrase;
    if (T > 0)
        s += connector + std::to_string(T) + t.tablePhrase;
    s += ".  ";

    const std::string subject = isModule ? t.moduleWord + M->name : std::string(t.problemWord);
    // Silences only the message about too few equations; a surplus of equations is still reported
    // during table runs and quiet diagram calculations.
    const bool quiet = CurrentTableRun > 0 || QuietDiagramCalculation;
    if (F > 0) {
        if (!quiet) {
            // A Min/Max search expects free variables, so up to 10 in B pass without remark; above
            // that, text 59 replaces the whole sentence built so far.
            if (MinMaxRequested) {
                if (B > 10)
                    s = LoadMessageText(59);
            } else {
                s += subject + LoadMessageText(61);
            }
        }
    } else if (F < 0) {
        s += subject + LoadMessageText(62);
    } else if (isModule && !french) {
        SetMessageParam(1, M->name);
        s += LoadMessageText(185);
    } else {
        s += LoadMessageText(63) + t.timePhrase + SummaryTimeText(CompileEndTick - CompileStartTick);
    }
    // A name read as the imaginary unit is missing from the variable count, which can be what
    // unbalances the problem, so the hint is given only when F is not 0.
    if (F != 0 && M->complexMode && !french) {
        const std::string name = ImaginaryUnitTakenForVariable(*M);
        if (!name.empty())
            s += "  In complex mode " + name + " is the imaginary unit " + std::string(1, ImaginaryUnitChar) +
                 " (names ignore case), not a variable: give the variable another name.";
    }
    // The hint comes last, so it is the first part lost when the text exceeds 255 bytes.
    if (s.size() > 255)
        s.resize(255);
    return s;
}

// The bounds are one-based positions in ModuleList, both included; -1 stands for the first or the
// last module, and bounds outside the list are clamped.
void UpdateGuessesFromValues(std::int32_t first, std::int32_t last)
{
    const std::int32_t count = static_cast<std::int32_t>(ModuleList.size());
    if (first == -1)
        first = 1;
    if (last == -1 || last > count)
        last = count;
    for (std::int32_t k = std::max(first, 1); k <= last; ++k) {
        TModuleRec* m = ModuleList[static_cast<std::size_t>(k - 1)];
        if (!m || !m->definedMark)
            continue;
        // For such a module the solved value is read from the main module's variable numbered
        // blockNumber, in place of the variable's own value.
        const bool linked = m->moduleNumber > 0 && m->calledMark == 1;
        for (std::int32_t n = 1; n <= m->variableCount; ++n) {
            TVariableRec* v = m->Variable(n);
            real candidate = v->value;
            if (linked && MainModule && v->blockNumber >= 1 && v->blockNumber < MainModule->variableCount)
                candidate = MainModule->Variable(v->blockNumber)->value;
            // A variable without a value keeps its earlier guess.
            if (!IsNotSet(candidate))
                v->guess = candidate;
        }
    }
}

// An n outside 1 to variableCount means all variables: with 5 variables, 0 and 6 both reset 1 to
// 5. Existing guesses and limits are overwritten.
void ApplyDefaultVarInfo(TModuleRec* M, std::int32_t n)
{
    if (!M)
        return;
    std::int32_t first = n, last = n;
    if (n < 1 || n > M->variableCount) {
        first = 1;
        last = M->variableCount;
    }
    for (std::int32_t k = first; k <= last; ++k) {
        TVariableRec* v = M->Variable(k);
        if (!v)
            continue;
        // The defaults are looked up by the upper-case name; an index of 0 or less falls back to
        // the factory settings.
        const int letter = DefaultVarInfoIndex(UpperCase(v->name));
        const TDefaultVarInfoRec info = letter > 0 ? DefaultVarInfoTable.Entry(letter) : FactoryDefaultVarInfo();
        v->guess = info.Guess();
        v->lowerLimit = info.Lower();
        v->upperLimit = info.Upper();
        v->guessSource = v->lowerSource = v->upperSource = 0;
    }
}

// Library modules and those without definedMark are left alone. The range of n is judged against
// each module's own variableCount.
void ApplyDefaultVarInfoToModules(std::int32_t n)
{
    for (TModuleRec* m : ModuleList)
        if (m && !m->fromLibrary && m->definedMark)
            ApplyDefaultVarInfo(m, n);
}

// The statement records stay linked in the function's list; only their texts go, and hasText is
// cleared with them so that the two agree. A slot out of range or empty is ignored.
void FreeFunctionStatementTexts(std::int32_t slot)
{
    if (slot < 1 || slot > kMaxFunctions || !FunctionTable[slot])
        return;
    for (HEquation e = FunctionTable[slot]->statements; e; e = e->next) {
        e->hasText = false;
        e->text.clear();
    }
}

} // namespace kav
