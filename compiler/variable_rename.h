// Renaming variables and whole arrays of a module: the name is checked, the
// user confirms, the variable records and the module's name index follow,
// and every occurrence in the module's part of the Equations text (outside
// comments) and in the Diagram window's drop-down equations is replaced.
#pragma once

#include "compiler/problem_model.h"

#include <string>
#include <vector>

namespace kav {

// A name a variable may have: a letter first; no operator character (the
// argument separator aside), brace or double quote; after a "[" only digits,
// argument separators and "]", ending with "]".
bool IsLegalVariableName(const std::string& name);

// The part of the Equations text a module's names stand in: a Module from
// its header to its END line; the main program everywhere outside the Modules.
std::vector<std::pair<std::int32_t, std::int32_t>> ModuleTextRanges(const TModuleRec& module, std::int32_t textLength);

// Replaces oldText by newText in text within the ranges, outside comments
// (positions of CommentList, as the last compile recorded them), never next
// to "_". wholeWord: the match is a whole word; otherwise only the character
// before it must not belong to a name. Returns the number replaced.
int ReplaceNameInText(std::string& text, const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges,
                      const std::string& oldText, const std::string& newText, bool wholeWord);

// After a variable's upper-case name changed from oldUpper, its entry of the
// module's name index follows.
void ReindexVariable(TModuleRec& module, std::int32_t n, const std::string& oldUpper);

// Which used variables of the module (firstUseList order) stand for their
// arrays: the first element met of each array.
std::vector<bool> ArrayRepresentatives(const TModuleRec& module);

// The renames of one module, as the Variable Information dialog's OK asks
// for them. copies[k] is the dialog's copy of the module's k-th used variable
// (firstUseList order) and representative[k] whether that row stands for its
// array; the variables' names hold what the user typed.
struct ModuleRenameRequest {
    TModuleRec* module = nullptr;
    const std::vector<TVariableRec>* copies = nullptr;
    const std::vector<bool>* representative = nullptr;
    bool showArrayVariables = true;
};
// Carries out every rename of the module in order; false when one was refused
// (message 472 or 473 shown): the renames after it are not applied. renamedArrays
// receives the old and new array names ("X[" and "Y[") of the arrays renamed.
bool RenameModuleVariables(const ModuleRenameRequest& request,
                           std::vector<std::pair<std::string, std::string>>& renamedArrays, bool& anyRenamed);

} // namespace kav
