// Lists of names as the CALL statements and the routine headers take them:
// one name at a time from a comma list, an array range X[1..3] standing for
// its elements X[1], X[2], X[3] (ranges in several dimensions expand with the
// last one running fastest).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kav {

// The elements of a range not yet handed out.
using NameList = std::deque<std::string>;

// Hands out the next name: the first name of the list when the list is not
// empty (rangeIndex -1; the text is not touched); otherwise the next name of
// the text, which is shortened to what follows it. A name holding a range
// (".." or the range mark) fills the list with its elements and returns the
// first, with rangeIndex the StringValueList index of the range's string
// form; a range without elements gives "?". rangeIndex is 0 for a plain name.
void TakeNextListName(NameList& list, std::string& name, std::string& text, std::int32_t& rangeIndex,
                      int maxLength);
void FreeNameList(NameList& list);

// The elements of a name whose subscript holds ranges ("X[1..3]"); bounds are
// evaluated as index expressions. False with an error (14) when a bound
// cannot be found.
bool ExpandRangeElements(const std::string& name, std::vector<std::string>& elements);
// The StringValueList index of a range's string form: ".." written out, "["
// as "_" and "]" as character 11.
std::int32_t RangeStringIndex(const std::string& name);

// An array range written where a list of values is accepted (the arguments
// of a call, a generated line): one operand per element.
struct NameInText;
void ExpandRangeOperands(std::string& text, int maxLength, int& position, const NameInText& name);

// Installs the range expansion into the built-in call compiler and, unless
// another is installed, the range operands into the expression compiler.
void InstallNameListServices();

} // namespace kav
