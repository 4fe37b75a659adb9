#include "shell/engine_parts.h"

#include "compiler/arrays.h"
#include "compiler/builtin_calls.h"
#include "compiler/directives.h"
#include "compiler/program_units.h"
#include "compiler/sum_product.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/integral_opcodes.h"
#include "evaluator/math_runtime.h"
#include "solver/integral_stepping.h"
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
}

} // namespace kav
