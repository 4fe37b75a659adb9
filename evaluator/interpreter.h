// The equation interpreter: runs the postfix code of one equation (or one
// statement of a Function or Procedure) on two value stacks and returns its
// value; for an equation lhs = rhs that is the residual lhs - rhs.
//
// The opcode families (built-in functions, property calls, tables, user
// routines, integrals ...) plug into the interpreter through the handler
// tables below; an opcode whose family is not installed stops the evaluation
// with an error instead of giving a made-up value.
#pragma once

#include "compiler/problem_model.h"
#include "runtime/arithmetic.h"

#include <array>
#include <cstdint>

namespace kav {

// The value of a Function/Procedure local not assigned in the current call:
// -9.99999E-97 (stored bytes 70 07 D0 7D 02 FA B3 88 C0 BE).
extern const real UnsetLocalValue;
// The result a failing built-in function or table access leaves.
constexpr real ErrorMarkerValue = -999;

// The first equation that finished with a negative (warning) error number;
// the error report places the warning there. Cleared when that equation is
// evaluated again.
inline HEquation WarningEquation = nullptr;

constexpr int kValueStackTop = 1010;      // usable slots 1..1010
constexpr int kImaginaryStackTop = 100;   // usable slots 1..100

// The state of one call of EvaluateEquation. Opcode families read their
// operands from the top of the value stack and leave their result in the
// lowest slot they consumed.
struct EvaluationFrame {
    HEquation equation = nullptr;
    std::array<real, kValueStackTop + 1> values;         // slot 0 is 0, never an operand
    std::int32_t depth = 0;
    std::array<real, kImaginaryStackTop + 1> imaginary;  // slot 0 is 0
    std::int32_t imaginaryDepth = 0;
    std::int32_t constantCursor = 0;  // numeric constants consumed
    std::int32_t stringCursor = 0;    // string constants consumed
    TPropertyCallNode* propertyCursor = nullptr;
    TReferenceRec* referenceCursor = nullptr;  // next user or external function reference
    TReferenceRec* listCallCursor = nullptr;   // next min/max/Average call
    std::int32_t functionNumber = 0;  // 0 for equations, the FunctionTable slot for statements
    bool complex = false;             // complex evaluation
    real result = 0;
    std::size_t position = 0;         // index of the code word being run
    std::size_t powerSite = 0;        // "^" operators run so far

    real& Top() { return values[depth]; }
    real& ImaginaryTop() { return imaginary[imaginaryDepth]; }
    // Raise the depth by one and store v; false (error 267 set) above slot 1010.
    bool Push(real v);
    // The same on the imaginary stack (limit 100).
    bool PushImaginary(real v);
    // Pads the shallower of the two stacks with zeros (BalanceComplexStacks);
    // false (error 267 set) when a stack would overflow.
    bool BalanceComplexStacks();
    // What a real-valued family does last in complex evaluation: the imaginary
    // depth follows the value depth and the imaginary top becomes 0.
    void FinishRealResultInComplex();
};

// What an opcode or operand handler tells the interpreter.
enum class HandlerOutcome {
    Continue,        // go on with the next word (an error set stops the loop at its test)
    EndEvaluation,   // return at once with frame.result; the end-of-code steps are skipped
};

// Handler of the function opcodes 198..255 (indexed by opcode).
using OpcodeHandler = HandlerOutcome (*)(EvaluationFrame& frame, std::int32_t opcode);
inline std::array<OpcodeHandler, 256> OpcodeHandlers{};

// Handlers of the operands that need other subsystems: -3 (a local of the
// running routine) and -8 (TABLENAME$). Indexed by the negated code;
// argument is the following word (0 for -8).
using OperandHandler = HandlerOutcome (*)(EvaluationFrame& frame, std::int32_t code, std::int32_t argument);
inline std::array<OperandHandler, 23> OperandHandlers{};

// Whether equations whose code is plain arithmetic (numbers, variables, the
// operators and the elementary functions) run from their decoded form, which
// gives the same values as the word by word loop; tests compare the two.
inline bool DecodedEvaluation = true;

// Set by the caller of EvaluateEquation (the solver's residual wrapper) when
// it has made sure that no fault flag is raised: the evaluation need not
// look again before it runs.
inline bool FaultFlagsClearAtEntry = false;
// Set by EvaluateEquation on return: whether it knows the fault flags to be
// clear then (the decoded form read them after its last operation), so that
// the caller need not read them again.
inline bool FaultFlagsClearAtExit = false;

// Makes eq's decoded form now if it will run from one and has none for its
// code (the first evaluation makes it otherwise): the solver calls it for the
// equations of its blocks before the iteration starts.
void PrepareDecodedForm(TEquationRec& eq);

// The powers last computed without a fault at any "^" of any equation, which
// every "^" looks in after its own memory (tests look at it).
const TEquationRec::TPowerMemo& RecentPowerMemory();

// Runs the code of equation eq. functionNumber is 0 for main-program and
// Module equations, the FunctionTable slot for a statement of a routine.
// Success leaves ErrorNumber <= 0, the residual scale and relative residual
// stored in eq and returns the value; on an error the value means nothing.
real EvaluateEquation(HEquation eq, std::int32_t functionNumber);
// The Escape poll with the floating-point fault flags kept across it: the
// poll may let the interface run, and its arithmetic is not the equation's.
void PollKeepingFaultFlags();
// The poll for Escape and the time limit as evaluations make it: the clock
// read on every 32nd call, counted inline.
inline void PollUserBreakInEvaluation()
{
    if (UserBreakPollDue())
        PollKeepingFaultFlags();
}

// Lets a warning raised inside the routines an equation calls name that
// equation (CurrentEvaluationPlace).
void InstallEvaluationPlace();

} // namespace kav
