// A small problem built by hand for the interpreter and solver tests: a main
// program with variables and equations whose code is written in postfix
// tokens, with the fakes of the platform installed and the program-wide state
// reset before and after.
//
// Tokens of Eq(): a number pushes a constant; a variable name pushes the
// variable; + - * / ^ = are the operators, "neg" the unary minus; "i" is the
// imaginary unit, "im:x" the imaginary part of x; "deg" and "rad" mark the
// number before them; "@N" puts the raw word N into the code.
#pragma once

#include "compiler/compiled_code.h"
#include "compiler/integrals.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "evaluator/interpreter.h"
#include "evaluator/warnings.h"
#include "platform/testing/fakes.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "settings/preferences.h"
#include "solver/blocking.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kav::testing {

// The ten bytes of an 80-bit value in hexadecimal: results compared bit for bit.
inline std::string Bits(real v)
{
    unsigned char b[10];
    std::memcpy(b, &v, 10);
    std::string s;
    char h[3];
    for (unsigned char c : b) {
        std::snprintf(h, sizeof h, "%02x", c);
        s += h;
    }
    return s;
}

inline void ResetEngineState()
{
    ErrorNumber = 0;
    ErrorText.clear();
    for (auto& p : MessageParams)
        p.clear();
    PendingHelpContext = 0;
    WarningEquation = nullptr;
    UserStopFlag = false;
    ResetUserBreakPoll();
    StopCriteria = FactoryStopCriteria();
    UnitSystem = FactoryUnitSystem();
    Preferences = FactoryPreferences();
    ProgressDisplay = nullptr;
    Warnings.lines.clear();
    WarningsCollected = false;
    AssignAutomaticUnits = nullptr;
    CurrentTableRun = 0;
    MinMaxRequested = false;
    UncertaintyRun = false;
    LastSolveSucceeded = 0;
    IterationValuesLeft = 0;
    CurrentBlockNumber = 0;
    LastPivotMagnitude = 0;
    LastFactoredBlock = 0;
    SolveStartTick = 0;
}

class TestProblem {
public:
    platform::testing::FakeServices fakes;
    TModuleRec* m = nullptr;

    TestProblem()
    {
        DisposeProblemModel();
        ResetEngineState();
        SolveStartTick = fakes.clock.now;
        InstallIntegralRecords();
        InstallEvaluationPlace();
        InstallStopHandling();
        m = NewModule();
        CurrentModule = m;
    }
    ~TestProblem()
    {
        FreeSparseLists();
        DisposeProblemModel();
        ResetEngineState();
    }
    TestProblem(const TestProblem&) = delete;
    TestProblem& operator=(const TestProblem&) = delete;

    // A new variable; an unknown (next list position) unless known is set.
    std::int32_t Var(const std::string& name, real guess = 1, real lower = -InfinityValue,
                     real upper = InfinityValue, bool unknown = true)
    {
        const std::int32_t n = ++m->variableCount;
        auto v = std::make_unique<TVariableRec>();
        v->name = name;
        v->upperName = name;
        v->guess = guess;
        v->value = guess;
        v->lowerLimit = lower;
        v->upperLimit = upper;
        v->digits = 4;
        if (unknown) {
            m->unknownsList.push_back(static_cast<std::int16_t>(n));
            v->listPosition = static_cast<std::int16_t>(m->unknownsList.size());
        } else {
            v->listPosition = -1;
        }
        m->variables[n] = std::move(v);
        names_[name] = n;
        return n;
    }
    TVariableRec& V(const std::string& name) { return *m->Variable(names_.at(name)); }
    std::int32_t N(const std::string& name) const { return names_.at(name); }

    // Appends an equation compiled from postfix tokens to the main program.
    HEquation Eq(const std::string& tokens)
    {
        auto* e = new TEquationRec;
        e->hasText = true;
        e->text = tokens;
        e->place = 1;
        Compile(tokens, *e);
        if (!tail_) {
            tail_ = &m->equationList;
        }
        while (*tail_)
            tail_ = &(*tail_)->next;
        *tail_ = e;
        m->lastEquation = nullptr;
        ++m->equationCount;
        return e;
    }

    // The code of the tokens into e (code, constants).
    void Compile(const std::string& tokens, TEquationRec& e)
    {
        std::istringstream in(tokens);
        std::string t;
        static const std::map<std::string, std::int32_t> ops = {
            {"+", OpPlus}, {"-", OpMinus}, {"=", OpEquals}, {"*", OpTimes},
            {"/", OpDivide}, {"neg", OpNegate}, {"^", OpPower}, {",", OpArgumentSeparator}};
        while (in >> t) {
            if (auto it = ops.find(t); it != ops.end()) {
                e.code.push_back(it->second);
            } else if (t == "i") {
                e.code.push_back(OperandImaginaryUnit);
            } else if (t == "deg") {
                e.code.push_back(MarkDegrees);
            } else if (t == "rad") {
                e.code.push_back(MarkRadians);
            } else if (t.rfind("im:", 0) == 0) {
                e.code.push_back(OperandImaginaryPart);
                e.code.push_back(names_.at(t.substr(3)));
            } else if (t[0] == '@') {
                e.code.push_back(std::stoi(t.substr(1)));
            } else if ((t[0] >= '0' && t[0] <= '9') || t[0] == '.') {
                e.code.push_back(OperandConstant);
                e.constants.push_back(std::stold(t));
            } else {
                e.code.push_back(OperandVariable);
                e.code.push_back(names_.at(t));
            }
        }
    }

    real Evaluate(HEquation e) { return EvaluateEquation(e, 0); }

    // Equations in list order.
    std::vector<HEquation> Equations() const
    {
        std::vector<HEquation> list;
        for (HEquation e = m->equationList; e; e = e->next)
            list.push_back(e);
        return list;
    }

private:
    std::map<std::string, std::int32_t> names_;
    HEquation* tail_ = nullptr;
};

// Installs an opcode handler for the lifetime of the object.
class ScopedOpcode {
public:
    ScopedOpcode(std::int32_t opcode, OpcodeHandler handler) : opcode_(opcode), saved_(OpcodeHandlers[opcode])
    {
        OpcodeHandlers[opcode] = handler;
    }
    ~ScopedOpcode() { OpcodeHandlers[opcode_] = saved_; }
    ScopedOpcode(const ScopedOpcode&) = delete;
    ScopedOpcode& operator=(const ScopedOpcode&) = delete;

private:
    std::int32_t opcode_;
    OpcodeHandler saved_;
};

} // namespace kav::testing
