#include "fixture_solve.h"

#include "compiler/check_solve.h"
#include "compiler/compiler_state.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "platform/services.h"
#include "properties/substance_table.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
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
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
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

void SolveAsTheCommandDoes(const std::string& text)
{
    platform::Current().editor->SetText(WithCrLf(text));
    CheckOnlyMode = false;
    MinMaxRequested = false;
    UncertaintyRun = false;
    UncertaintyTableRun = false;
    ModuleBalanceWaived = false;
    CompileAndSolveEquations(false, true);
}

} // namespace kav::fixtures
