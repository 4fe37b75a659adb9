// Small services on the variables of the current module: ordering the
// used-variable list by name (array elements by their indices), and the text
// a string variable's name stands for.
#pragma once

#include <cstdint>
#include <string>

namespace kav {

// Whether name a sorts before name b (upper-case names): elements of the
// same array by their indices, so that X[2] comes before X[10]; otherwise by
// their bytes.
bool VariableNameLess(const std::string& a, const std::string& b);
// The indices of an array element's name as one number: each index times
// 10000 per later index (X[1,2] gives 10002).
std::int64_t ArrayIndexKey(const std::string& name);
// Sorts positions first..last (1-based) of CurrentModule's used-variable list by name.
void SortVariablesByName(std::int32_t first, std::int32_t last);

// The text a string variable's name stands for (at most 30 characters): the
// variable's string value when it has one, else the name itself.
std::string ResolveStringVariableText(const std::string& name);

} // namespace kav
