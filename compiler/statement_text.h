// Preparing the text of a statement before it is compiled: blanks removed
// where they separate nothing (and refused where they would hide a missing
// operator), string constants protected meanwhile, the polar and real/imaginary
// part notations of complex mode rewritten into calls, and the small scanners
// the expression compiler uses on the prepared text.
//
// Positions are 1-based, as in the working text of the compiler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kav {

// The string constants of the statement being prepared: entry 0 is the
// statement's text (for messages), entries 1 on the contents of its string
// constants in order.
inline std::vector<std::string> StringLiteralStore;

// Removes marker characters, carriage returns and the blanks that separate
// nothing; a blank between two name or number characters is error 9 (244 in
// a text beginning with IF outside a routine). A leading blank moves
// StatementStart on.
void StripEquationBlanks(std::string& text, int maxLength);
// Replaces the contents of every quoted string constant by a run of "&" (the
// quotes stay) and records the contents in StringLiteralStore; an unpartnered
// quote is error 343.
void MaskStringConstants(std::string& text, int maxLength);
// Puts the recorded contents back, pair of quotes by pair of quotes.
void RestoreStringConstants(std::string& text, int maxLength);
// Complex mode: X_R becomes Real(X) (part 'R') and X_I becomes Imag(X) (part 'I').
void RewriteComplexParts(char part, std::string& text, int maxLength);
// Complex mode: a<b becomes PolarToRect(a,b).
void RewritePolarNotation(std::string& text, int maxLength);
// The text without one pair of enclosing apostrophes.
std::string StripEnclosingApostrophes(std::string_view text);
// Whether a name denotes a string variable.
bool IsStringName(std::string_view name);
// Scans back from position p to the delimiter before it (see the source);
// error 3 when there is nothing before p.
int FindTokenStart(std::string_view text, int p);
// Scans forward from p to the next argument separator outside parentheses and
// brackets; found tells whether one was met; returns the parenthesis depth.
int FindArgumentEnd(std::string_view text, int& p, bool& found);

} // namespace kav
