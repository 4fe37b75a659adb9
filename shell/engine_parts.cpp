#include "shell/engine_parts.h"

#include "compiler/builtin_calls.h"
#include "compiler/directives.h"
#include "compiler/program_units.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/math_runtime.h"
#include "variables/units.h"

namespace kav {

void InstallEngineParts()
{
    LoadUnitTable();
    BuildFunctionTable();
    InstallBuiltinFunctionHandlers();
    InstallBuiltinFunctionCompilers();
    InstallDirectiveHandler();
    InstallUserRoutineSupport();
}

} // namespace kav
