// Names followed by "(" that call the user's own routines: a Function or
// Procedure (the call becomes the arguments, the routine's FunctionTable slot
// and opcode 208) and a function of a user library (opcode 255 with the
// function's serial number, the index of its string argument and the
// argument count). Each call records which routine it names, so that the
// interpreter finds the routine even after FunctionTable was reordered.
#pragma once

#include "compiler/expression_compiler.h"

#include <cstdint>
#include <string>

namespace kav {

// An external function or procedure of the user libraries as the compiler
// sees it; the library loader owns the records and installs the finders.
struct TExternalRoutineInfo {
    std::string name;
    std::int32_t serial = 0;
    std::int32_t inputCount = 0;   // written by each CALL of a procedure
    std::int32_t outputCount = 0;
};
inline TExternalRoutineInfo* (*FindExternalFunctionInfo)(const std::string& upperName) = nullptr;
inline TExternalRoutineInfo* (*FindExternalProcedureInfo)(const std::string& upperName) = nullptr;

// Whether the upper-case name is one of the 24 property functions.
bool IsPropertyFunctionName(const std::string& upperName);

// The FunctionTable slot of the routine of that upper-case name, 0 when none.
std::int32_t FindRoutineSlot(const std::string& upperName);

bool CompileExternalFunctionCall(std::string& text, int maxLength, int& position, const NameInText& name);
bool CompileUserFunctionCall(std::string& text, int maxLength, int& position, const NameInText& name);
// Counts the arguments of the call whose "(" stands at open (a range counts
// its elements) and appends one value per argument to the pending reference.
int ScanUserFunctionArguments(std::string& text, int open);

// Installs these compilers into the expression compiler.
void InstallNameReferenceCompilers();

} // namespace kav
