// Blank stripping in one walk against the blank-by-blank form it replaced
// (kept below): on random statements of blanks, delimiters, names, quotes,
// GOTO and IF, inside and outside routines and in complex mode, both leave
// the same text, error, help context and statement start.
#include "compiler_fixture.h"

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/statement_text.h"
#include "runtime/text_encoding.h"
#include "settings/compiler_flags.h"

#include <gtest/gtest.h>

#include <random>

namespace kav::testing {
namespace {

constexpr char kBlankInString = static_cast<char>(160);

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameTextIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Whether the 1-based position lies between the two apostrophes of a pair,
// apostrophes pairing up from the left. An apostrophe without a partner
// opens no pair: a blank after it is an ordinary blank.
bool InsideStringConstant(std::string_view text, int p)
{
    bool inside = false;
    for (int k = 1; k < p && k <= static_cast<int>(text.size()); ++k)
        if (text[k - 1] == '\'')
            inside = !inside;
    return inside && text.find('\'', static_cast<std::size_t>(p)) != std::string_view::npos;
}

void CutTo(std::string& text, int maxLength)
{
    if (maxLength >= 0 && static_cast<int>(text.size()) > maxLength)
        text.resize(maxLength);
}

void ReferenceStripEquationBlanks(std::string& text, int maxLength)
{
    std::erase(text, '\x01');
    std::erase(text, '\r');

    std::string delimiters = DelimiterChars;
    if (CurrentModule && CurrentModule->complexMode)
        delimiters += PolarOperatorChar;
    auto isDelimiter = [&](char c) { return delimiters.find(c) != std::string::npos; };

    bool marked = false;
    for (;;) {
        const auto at = text.find(' ');
        if (at == std::string::npos)
            break;
        const int p = static_cast<int>(at) + 1;
        const int n = static_cast<int>(text.size());
        bool removable = false;
        if (p == 1) {
            ++StatementStart;
            removable = true;
        } else if (isDelimiter(text[p - 2])) {
            removable = true;
        } else if (OpenFunctionIndex > 0 && StartsWithIgnoringCase(text, "GOTO")) {
            break;  // the rest of a GOTO statement keeps its blanks
        }
        if (!removable && p < n && isDelimiter(text[p]))
            removable = true;
        const bool inString = InsideStringConstant(text, p);
        if (inString) {
            text[at] = kBlankInString;
            marked = true;
        } else if (removable) {
            text.erase(at, 1);
        } else {
            if (OpenFunctionIndex == 0 && StartsWithIgnoringCase(text, "IF")) {
                PendingHelpContext = 150;
                ErrorNumber = 244;
            } else {
                ErrorNumber = 9;
            }
            break;
        }
    }
    if (marked)
        std::replace(text.begin(), text.end(), kBlankInString, ' ');
    CutTo(text, maxLength);
}

TEST_F(CompilerTest, BlanksStripInOneWalkAsBlankByBlank)
{
    FunctionTable[1] = new TFunctionRec();
    std::mt19937_64 g(3);
    std::vector<std::string> pieces = {" ", "  ", "x", "ab", "=", "+", "*", "(", ")", "'", "GOTO", "goto",
                                       "IF", "if ", "1", "E3", ",", ";", "<", "\xa0", "\r", "\x01", "[", "]"};
    // Then longer lines with long runs between blanks and quotes, which the
    // walk takes several characters at a time, and characters that differ
    // from a blank or a quote in the top bit alone.
    const std::vector<std::string> longPieces = {"T_12345", "abcdefghijk", "1.020304E-06", "x'y", "(T_1-2*T_2)", "''",
                                                 "\xa7", "a\xa0" "b"};
    for (int trial = 0; trial < 30000; ++trial) {
        if (trial == 20000)
            pieces.insert(pieces.end(), longPieces.begin(), longPieces.end());
        std::string line;
        const int length = 1 + static_cast<int>(g() % (trial < 20000 ? 12 : 30));
        for (int k = 0; k < length; ++k)
            line += pieces[g() % pieces.size()];
        OpenFunctionIndex = (trial % 3 == 0) ? 1 : 0;
        MainModule->complexMode = (trial % 5 == 0) ? 1 : 0;
        const int maxLength = (trial % 7 == 0) ? 5 : 255;
        auto run = [&](auto strip) {
            ErrorNumber = 0;
            PendingHelpContext = 0;
            StatementStart = 10;
            std::string text = line;
            strip(text, maxLength);
            return std::tuple{text, ErrorNumber, PendingHelpContext, StatementStart};
        };
        const auto expected = run([](std::string& t, int m) { ReferenceStripEquationBlanks(t, m); });
        const auto actual = run([](std::string& t, int m) { StripEquationBlanks(t, m); });
        ASSERT_EQ(expected, actual) << "'" << line << "' in routine " << OpenFunctionIndex;
    }
    OpenFunctionIndex = 0;
    MainModule->complexMode = 0;
}

} // namespace
} // namespace kav::testing
