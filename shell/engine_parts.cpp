#include "shell/engine_parts.h"

#include "compiler/arrays.h"
#include "compiler/builtin_calls.h"
#include "compiler/check_solve.h"
#include "compiler/directives.h"
#include "compiler/problem_reset.h"
#include "compiler/program_units.h"
#include "compiler/sum_product.h"
#include "compiler/table_variables.h"
#include "documents/startup.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/integral_opcodes.h"
#include "evaluator/math_runtime.h"
#include "evaluator/table_access.h"
#include "runtime/error_state.h"
#include "shell/command_hooks.h"
#include "shell/document_commands.h"
#include "solver/integral_stepping.h"
#include "solver/single_unknown.h"
#include "tables/table_data_block.h"
#include "tables/table_model.h"
#include "variables/units.h"

namespace kav {

void InstallEngineParts()
{
    LoadUnitTable();
    BuildFunctionTable();
    InstallBuiltinFunctionHandlers();
    InstallBuiltinFunctionCompilers();
    InstallDirectiveHandler();
    InstallArrayCompilers();
    InstallSumProductCompilers();
    InstallIntegralHandlers();
    InstallIntegralStepping();
    InstallUserRoutineSupport();
    InstallTableAccess();
    InstallTableModel();
    InstallTableVariableAccess();
    TableVersionText = ProgramVersionText;

    // The shell's quiet compile (start-up, opening a document) sees the
    // values of the equations with a single unknown.
    CommandHooks.compileIfChangedQuietly = [] {
        CompileIfChanged(false);
        if (ErrorNumber <= 0)
            SolveOneUnknownPass();
    };
    CommandHooks.resetForNewProblem = [] { ResetForNewProblem(); };
    InstallDocumentCommandHooks();
}

} // namespace kav
