// CALL name(inputs : outputs). The equation language has no statement that
// sets several variables at once, so a CALL becomes one generated equation
// per output: out_i = name(inputs..., i). The routine may be a Procedure, the
// built-in ERROR or WARNING (inside routines only), a Module or an external
// procedure. A Module called from the main program is brought in whole: its
// variables get instance copies named "@" + module number + "\" + call count
// + "." + name, its parameters are bound to the arguments by generated
// equations, and its equations are copied over the instance variables.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// The arguments of a CALL as CountCallArguments found them.
struct CallArgumentCounts {
    int inputs = 0;                    // ranges counted by their elements
    int outputs = 0;
    bool colon = false;                // a ":" ended the inputs
    std::vector<std::string> inputItems;   // the argument texts, ".." kept
    std::vector<std::string> outputItems;
};

// Compiles a CALL statement (the line begins with "CALL ").
void CompileCallStatement(std::string& line, int maxLength);

// Counts the inputs and outputs of the argument list that follows the first
// "(" of text (the CALL text without "CALL " and without blanks). Without a
// colon and with an input limit above 0, the first inputLimit arguments are
// the inputs and the rest the outputs. With a reference, one value per
// argument is appended to it (0, or for a range its string index and -1 for
// each further element) and its working fields get the two counts.
// Errors: 162 (a quote without partner), 1 (the list is not closed), 3 (a
// range that cannot be expanded).
bool CountCallArguments(const std::string& text, int inputLimit, TReferenceRec* reference, CallArgumentCounts& out);
// The 0-based position of the first ":" outside quotes, brackets and nested
// parentheses; npos when none.
std::size_t FindTopLevelColon(const std::string& text);

bool CompileProcedureCall(const std::string& callText, const std::string& upperName);
bool CompileExternalProcedureCall(const std::string& callText, const std::string& upperName);
bool CompileModuleCall(const std::string& callText, const std::string& upperName);
bool CompileModuleCallInline(const std::string& callText, const std::string& upperName);

// The name of the instance variable of a Module variable for one call.
std::string ModuleInstanceName(const TModuleRec& m, int callCount, const std::string& variableName);
// The Module named by a qualified name "@" + number + "\" ...; nullptr when
// the digits are not a number of an existing Module (a sign is no digit).
TModuleRec* QualifiedNameModule(const std::string& name);

// Copies the property calls of an equation copied from a Module; installed by
// the property calls. While missing, a Module with property calls cannot be
// brought into the main program.
struct TPropertyCallNode;
inline TPropertyCallNode* (*ClonePropertyCallList)(const TPropertyCallNode* list) = nullptr;

// Installs the CALL compiler into the equation compiler.
void InstallCallStatementCompiler();

} // namespace kav
