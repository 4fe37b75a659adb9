// The cost of one property call through the interpreter: the residual of
// h = Enthalpy(Air, T=T1) and of T = Temperature(Air, h=h1) (the inverse,
// by the secant iteration), evaluated as the solver evaluates them, with the
// input changing at every evaluation. Aims: under 1 us for the first, under
// 5 us for the inverse. Then one Water and one Steam_NBS call of vapour at
// 100 kPa for (T, P), (P, h) and (P, s); aim for (P, h): under 20 us.
#include "bench/headless_services.h"
#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "evaluator/interpreter.h"
#include "runtime/error_state.h"
#include "settings/preferences.h"
#include "shell/engine_parts.h"
#include "solver/tolerances.h"
#include "variables/default_var_info.h"
#include "variables/unit_system.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace kav;

struct Engine : HeadlessServices {

    Engine()
    {
        random.Seed(1);
        InitializeSeparators('.');
        if (!MainModule)
            NewModule();
        InstallEngineParts();
        Preferences = FactoryPreferences();
        StopCriteria = FactoryStopCriteria();
        DefaultVarInfoTable = FactoryDefaultVarInfoTable();
    }
    ~Engine()
    {
        ResetForNewProblem();
        DisposeProblemModel();
    }

    // Checks the text (SI, per kg, K) and gives the equation of that text.
    HEquation Compile(const std::string& text, const std::string& equation)
    {
        ResetForNewProblem();
        UnitSystem = FactoryUnitSystem();
        UnitSystem.SetAbsoluteTemperature(true);
        editor.SetText(text);
        CheckOnlyMode = true;
        CompileAndSolveEquations(false, false);
        for (HEquation e = MainModule->equationList; e; e = e->next)
            if (e->text == equation)
                return e;
        return nullptr;
    }
};

void Evaluate(benchmark::State& state, const char* text, const char* equation, const char* input, real base,
              real span, const char* aim)
{
    Engine engine;
    HEquation e = engine.Compile(text, equation);
    CurrentModule = MainModule;
    TVariableRec* x = e ? MainModule->Variable(FindVariableByName(input)) : nullptr;
    if (!e || !x || ErrorNumber > 0) {
        state.SkipWithError("the equation did not compile");
        return;
    }
    std::int64_t i = 0;
    for (auto _ : state) {
        x->value = base + span * static_cast<real>(i++ % 997) / 997;
        ErrorNumber = 0;
        benchmark::DoNotOptimize(EvaluateEquation(e, 0));
    }
    if (ErrorNumber > 0)
        state.SkipWithError("the evaluation failed");
    state.SetLabel(aim);
}

void EnthalpyOfAir(benchmark::State& state)
{
    Evaluate(state, "T1 = 300\r\nh = Enthalpy(Air, T=T1)\r\n", "h=Enthalpy(Air,T=T1)", "T1", 250, 1500,
             "aim: under 1 us");
}
BENCHMARK(EnthalpyOfAir);

void TemperatureOfAirFromEnthalpy(benchmark::State& state)
{
    Evaluate(state, "h1 = 500\r\nT = Temperature(Air, h=h1)\r\n", "T=Temperature(Air,h=h1)", "h1", 250, 1500,
             "aim: under 5 us");
}
BENCHMARK(TemperatureOfAirFromEnthalpy);

// Vapour at 100 kPa: T from 400 K to 600 K, h from 2700 to 3100 kJ/kg, s
// from 7.4 to 8.2 kJ/kg-K.
void WaterOrSteam(benchmark::State& state, const char* substance, char pair)
{
    const std::string name(substance);
    std::string text, equation, input;
    real base = 0, span = 0;
    switch (pair) {
    case 'T':
        text = "T1 = 450\r\nh = Enthalpy(" + name + ", T=T1, P=100)\r\n";
        equation = "h=Enthalpy(" + name + ",T=T1,P=100)";
        input = "T1";
        base = 400, span = 200;
        break;
    case 'h':
        text = "h1 = 2800\r\nT = Temperature(" + name + ", P=100, h=h1)\r\n";
        equation = "T=Temperature(" + name + ",P=100,h=h1)";
        input = "h1";
        base = 2700, span = 400;
        break;
    default:
        text = "s1 = 7.6\r\nT = Temperature(" + name + ", P=100, s=s1)\r\n";
        equation = "T=Temperature(" + name + ",P=100,s=s1)";
        input = "s1";
        base = 7.4L, span = 0.8L;
        break;
    }
    Evaluate(state, text.c_str(), equation.c_str(), input.c_str(), base, span,
             pair == 'h' ? "aim: under 20 us" : "");
}

void WaterTP(benchmark::State& state) { WaterOrSteam(state, "Water", 'T'); }
void WaterPH(benchmark::State& state) { WaterOrSteam(state, "Water", 'h'); }
void WaterPS(benchmark::State& state) { WaterOrSteam(state, "Water", 's'); }
void SteamNBSTP(benchmark::State& state) { WaterOrSteam(state, "Steam_NBS", 'T'); }
void SteamNBSPH(benchmark::State& state) { WaterOrSteam(state, "Steam_NBS", 'h'); }
void SteamNBSPS(benchmark::State& state) { WaterOrSteam(state, "Steam_NBS", 's'); }
BENCHMARK(WaterTP);
BENCHMARK(WaterPH);
BENCHMARK(WaterPS);
BENCHMARK(SteamNBSTP);
BENCHMARK(SteamNBSPH);
BENCHMARK(SteamNBSPS);

} // namespace
