#include "fixture_solve.h"

#include "compiler/check_solve.h"
#include "compiler/compiler_state.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "documents/separator_conversion.h"
#include "platform/services.h"
#include "properties/substance_table.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "settings/preferences.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "variables/default_var_info.h"
#include "variables/unit_system.h"

#include <algorithm>
#include <cctype>

namespace kav::fixtures {

std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    // Line by line: a large problem's text has 10,000 of them.
    std::size_t from = 0;
    for (std::size_t eol; (eol = text.find('\n', from)) != std::string::npos; from = eol + 1) {
        out.append(text, from, eol - from);
        if (eol == 0 || text[eol - 1] != '\r')
            out += '\r';
        out += '\n';
    }
    out.append(text, from, std::string::npos);
    return out;
}

bool LoadCompanionSubstances(const std::filesystem::path& folder, const std::vector<std::string>& files,
                             std::string& reason)
{
    for (const std::string& companion : files) {
        const std::filesystem::path file = folder / companion;
        std::string ext = file.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
        if (ext != ".IDG" && ext != ".MHE")
            continue;
        bool known = false;
        for (int k = 1; k <= SubstanceCount; ++k)
            known = known || SubstanceTable[static_cast<std::size_t>(k)].FilePath == file.string();
        if (known)
            continue;
        ErrorNumber = 0;
        AddUserSubstance(file.string());
        if (ErrorNumber != 0) {
            reason = "companion " + companion + " cannot be loaded: " + ErrorText;
            ErrorNumber = 0;
            return false;
        }
    }
    return true;
}

void FreshProblem(const std::filesystem::path& folder)
{
    ResetForNewProblem();
    StopCriteria = FactoryStopCriteria();
    IntegrationSettings = TIntegrationSettings{};
    DefaultIntegrationSettings = TIntegrationSettings{};
    DefaultVarInfoTable = FactoryDefaultVarInfoTable();
    Preferences = FactoryPreferences();
    if (MainModule)  // a $COMPLEX of an earlier fixture must not carry over
        MainModule->complexMode = Preferences.ComplexMode() ? 1 : 0;
    UnitSystem = FactoryUnitSystem();
    DefaultUnitSystem = FactoryUnitSystem();
    UserStopFlag = false;
    // The fixture stands where a document would: its companion files are
    // found through its folder, whatever the runner's working folder.
    IncludePathList.clear();
    SetDocumentFolder(folder.string());
}

bool ApplyPresets(const Fixture& f, std::string& reason)
{
    for (const auto& p : f.presets) {
        CurrentModule = MainModule;
        int n = FindVariableByName(p.name);
        if (n == 0)
            n = AddVariable(p.name);
        TVariableRec* v = MainModule->Variable(n);
        if (!v) {
            reason = "cannot make variable " + p.name;
            return false;
        }
        switch (p.kind) {
        case PresetValue::Guess: v->guess = p.value; break;
        case PresetValue::Lower: v->lowerLimit = p.value; break;
        case PresetValue::Upper: v->upperLimit = p.value; break;
        }
    }
    ErrorNumber = 0;
    return true;
}

std::string AsTheProgramOpensIt(std::string text)
{
    DocumentTextSeparator = '.';
    if (text.rfind("{$DS", 0) != 0)
        return text;
    // The document reader's rule for a text document: the mark names the
    // separator the text was written with; the text is converted to the
    // program's.
    const char separator = text.size() > 4 && text[4] == ',' ? ',' : '.';
    std::string rest = text.substr(std::min<std::size_t>(6, text.size()));
    if (separator != LocaleDecimalSeparator)
        ConvertDocumentSeparators(rest, separator, LocaleDecimalSeparator);
    DocumentTextSeparator = separator;
    return rest;
}

void SolveAsTheCommandDoes(std::string text)
{
    {
        const std::string editorText = WithCrLf(AsTheProgramOpensIt(std::move(text)));
        platform::Current().editor->SetText(editorText);
    }
    CheckOnlyMode = false;
    MinMaxRequested = false;
    UncertaintyRun = false;
    UncertaintyTableRun = false;
    ModuleBalanceWaived = false;
    CompileAndSolveEquations(false, true);
}

} // namespace kav::fixtures
