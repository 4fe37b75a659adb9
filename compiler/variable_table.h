// The variable table of a module: the hashed name index (VariableHashIndex),
// creating variables with their first-letter defaults, the first-use and
// unknowns lists of the compile in progress, name checks, the locals of the
// routine being compiled, and respelling names in the Equations window.
//
// Every lookup cuts the name to 30 characters. The module's index is looked up
// with names in either case (its keys are the upper-case names).
#pragma once

#include "compiler/problem_model.h"

#include <string>
#include <vector>
#include <string_view>

namespace kav {

// The slot of CurrentModule's VariableHashIndex that holds the name (in
// either case), or the first empty slot the probe meets.
int FindVariableSlot(std::string_view name);
int FindVariableSlotIn(const TModuleRec& module, std::string_view name);
// The slot of a routine's local index that holds the key, the first empty
// slot met, or 0 (no index, an index smaller than 5 slots, or the probe ran off its end).
int FindLocalVariableSlot(std::string_view upperName, int routine);
// The number of the variable of CurrentModule, or 0. Inside a Module, its own
// name sets error 253 (the number is returned all the same).
int FindVariableByName(std::string_view name);
// Validates a name (errors 16, 18) and replaces the index expressions of its
// subscripts by their values.
void CheckVariableName(std::string& name);
// Error 18 naming the name (and its length) when it is longer than the 30
// characters a name may have; true when refused.
bool RefuseLongName(std::string_view name);
// Appends a new variable to CurrentModule with the defaults of its first
// letter; returns its number, or 0 with ErrorNumber set (70 past 10000).
int AddVariable(std::string_view name);
// The variable's number, created when needed, registered as used by the
// compile and by the current equation; 0 with error 18 for a name longer
// than 30 characters. position is the name's character
// offset in the Equations window's text (for respelling it there).
int FindOrAddVariable(std::string_view name, int position, const std::string& equationText);
// Registers variable n as used by the compile in progress; a non-empty
// spelling becomes its name at its first use.
void RecordVariableFirstUse(int n, std::string_view spelling);
// Takes variable n out of CurrentModule's unknowns list; its own list position
// is left to the caller.
void RemoveVariableFromModuleList(int n);
// A renamed variable n leaves the module's name index (its slot then matches
// nothing) under its former name and joins it under its new one.
void RemoveVariableFromIndex(TModuleRec& module, const std::string& upperName, std::int32_t n);
void AddVariableToIndex(TModuleRec& module, TVariableRec& v, std::int32_t n, const std::string& formerUpperName);

// A module's variable table as it stands, so that the variables added after
// it can be taken back whole (their slots empty again, as if never filled).
struct TVariableTableMark {
    TModuleRec* module = nullptr;
    std::int32_t count = 0;
    std::vector<std::int16_t> hashIndex;
    std::vector<std::int16_t> emptySlotAfter;
};
TVariableTableMark MarkVariableTable(TModuleRec& module);
// Removes the variables numbered above the mark's count; nothing may refer
// to them any more.
void RollBackVariableTable(const TVariableTableMark& mark);
// The same as removing each variable in turn (in the order given), in one walk.
void RemoveVariablesFromModuleList(const std::vector<int>& variables);

// The local of the routine being compiled: its number (0 when absent, which is
// also the number of the routine's result), its known mark and its value.
int FindFunctionLocal(std::string_view name, std::int32_t& known, real& value);
// The local's record, or nullptr (no error is set).
TLocalVarRec* FindLocalRecord(std::string_view name);
// The local's number, appended to the routine's locals when the name is new;
// 0 with error 18 for a name longer than 30 characters.
int FindOrAddLocal(std::string_view name, int position);

// For a string-variable name: its StringValueList index and its text.
int GetStringVarIndex(std::string_view name, std::string& text);

// Kinds of names respelled in the Equations window.
enum NameCaseKind { ncFunction = 1, ncVariable = 2, ncDisplaySpelling = 3, ncKeyword = 4 };
// Rewrites the name as typed near that character position of the Equations
// editor to the spelling its kind asks for; the text keeps its length.
void ApplyNameCaseInEquations(std::string_view typed, std::string_view display, int position, int kind,
                              const std::string& equationText);
// Whether the name found at that 1-based position of the text stands there as
// a whole name, delimited by characters of the set.
bool IsWholeNameAt(std::string_view name, std::string_view text, int position, std::string_view delimiters);

// The name cut to 30 characters, and in upper case.
std::string CutName(std::string_view name);
std::string NameKey(std::string_view name);

} // namespace kav
