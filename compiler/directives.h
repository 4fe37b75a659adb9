// Directives: lines of the equation text that begin with "$" and instruct
// the compiler, or the run around the solve, instead of being equations.
// $INCLUDE belongs to the line loop and $COMMON to the routines.
#pragma once

#include <string>
#include <vector>

namespace kav {

// Recognises $WARN, $UNITS, $SAVELOOKUP, $INTEGRALTABLE, $EXPORT, $IMPORT,
// $OPENLOOKUP, $ARRAY and $COMPLEX (by their leading keyword, upper-cased),
// carries out those that act at compile time and records the others. Sets
// handled for a directive it knows, and ErrorNumber on failure.
void DirectiveProcessor(std::string& line, bool& handled);

// Installs DirectiveProcessor as the line loop's directive handler.
void InstallDirectiveHandler();

// Every directive of the language in its full spelling: those of
// DirectiveProcessor in the order it tries them, then $INCLUDE and $COMMON.
const std::vector<std::string>& DirectiveNames();

} // namespace kav
