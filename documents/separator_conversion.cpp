/*
 * Converts the decimal and list separators of a text between the point and the comma convention,
 * in place and one character for one, so the length never changes. A single pass keeps track of
 * strings, nested brace comments and directives, whose contents stay as they are. Outside them,
 * each separator is judged by its neighbours.
 */
#include "documents/separator_conversion.h"

#include <cctype>
#include <cstring>

namespace kav {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool StartsInt(const std::string& text, std::size_t dollar)
{
    // Three characters must follow the dollar. The match ignores case and covers longer words that
    // begin the same way.
    if (dollar + 3 >= text.size())
        return false;
    return std::toupper(static_cast<unsigned char>(text[dollar + 1])) == 'I' &&
           std::toupper(static_cast<unsigned char>(text[dollar + 2])) == 'N' &&
           std::toupper(static_cast<unsigned char>(text[dollar + 3])) == 'T';
}

} // namespace

void ConvertDocumentSeparators(std::string& text, char documentSeparator, char programSeparator)
{
    if (documentSeparator == programSeparator)
        return;
    // The program's separator alone sets the direction; the document's serves only for the
    // comparison above.
    const bool toPoint = programSeparator == '.';
    int braces = 0;
    bool inDouble = false;
    bool inApostrophe = false;
    bool directive = false;
    int parentheses = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        // A NUL inside the text (which the compile refuses) ends a directive
        // line; the text after it is converted as well.
        if (c == '\0') {
            directive = false;
            continue;
        }
        // Only a CR or a NUL ends a directive; a lone LF does not.
        if (directive) {
            if (c == '\r')
                directive = false;
            continue;
        }
        if (c == '"' && braces == 0) {
            inDouble = !inDouble;
            continue;
        }
        if (!inDouble) {
            if (c == '{') {
                // Braces nest: in "{a {b} 1,5}" the comment lasts to the second closing brace, so
                // the comma stays.
                ++braces;
                continue;
            }
            if (c == '}' && braces > 0) {
                --braces;
                continue;
            }
        }
        if (c == '\'' && braces == 0 && !inDouble) {
            inApostrophe = !inApostrophe;
            continue;
        }
        if (braces > 0 || inDouble || inApostrophe)
            continue;
        if (c == '$' && (i == 0 || text[i - 1] == '\n' || text[i - 1] == '\r' || text[i - 1] == '[')) {
            // A directive starting with $INT is converted when going to the comma, and skipped
            // like the others when going to the point.
            if (toPoint || !StartsInt(text, i)) {
                directive = true;
                continue;
            }
        }
        const char next = i + 1 < n ? text[i + 1] : '\0';
        const char before = i > 0 ? text[i - 1] : '\0';
        const bool numberFollows = IsDigit(next) || next == 'E';
        if (toPoint) {
            if (c == '(') {
                ++parentheses;
            } else if (c == ')') {
                --parentheses;
            } else if (c == ',') {
                // A comma is a decimal one only before a number and after a digit or operator:
                // "f(1,5;2)" becomes "f(1.5,2)".
                if (numberFollows && (i < 2 || IsDigit(before) || before == '(' || before == '=' ||
                                      (before != '\0' && std::strchr("=+-*/^};: ", before))))
                    text[i] = '.';
            } else if (c == ':') {
                // A colon inside parentheses, as in "a(1:3)", or in ":=" is kept.
                if (parentheses <= 0 && next != '\0' && next != '=')
                    text[i] = ';';
            } else if (c == ';') {
                text[i] = ',';
            }
        } else {
            // The tests look at c, the character as read, so a comma turned into a semicolon does
            // not go on to become a colon: "f(1.5,2);" gives "f(1,5;2):".
            if (c == ',') {
                text[i] = ';';
            } else if (c == '.') {
                // The NUL test is needed because strchr also finds the end of its string.
                if (numberFollows && (i < 2 || IsDigit(before) || before == '(' ||
                                      (before != '\0' && std::strchr("=+-*/^};: ", before))))
                    text[i] = ',';
            } else if (c == ';') {
                text[i] = ':';
            }
        }
    }
}

} // namespace kav
