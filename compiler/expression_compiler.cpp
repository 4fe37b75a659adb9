/*
 * Turns the text of one equation into postfix code for the current equation. CheckEquationText
 * must run first: it checks the signs, parentheses and strings and rewrites the line as
 * (left)=(right) followed by EndMark. CompileExpression then walks that text with an operator
 * stack and hands operands to CompileNumber, CompileName and CompileStringLiteral, which append
 * words and constants to CurrentEquation. They share a 1-based position, left on the last
 * character consumed, and the text itself may be rewritten on the way. Failure is reported through
 * ErrorNumber, which stops the walk.
 */
#include "compiler/expression_compiler.h"

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_records.h"
#include "compiler/index_expressions.h"
#include "compiler/statement_text.h"
#include "compiler/variable_table.h"
#include "properties/substance.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "variables/constants.h"

#include <algorithm>
#include <cmath>
#include <array>

namespace kav {

namespace {

// The 1-based position of each character in a set (its first place), 0 for
// a character that is not there: a set's find for every character at once.
class CharPositions {
public:
    // Positions are kept in a byte, so a set may hold at most 255 characters.
    explicit CharPositions(std::string_view set)
    {
        // Walks from the back so that the first place of a repeated character is written last and
        // wins: in "aba", a gets 3 and then 1.
        for (std::size_t k = set.size(); k-- > 0;)
            positions_[static_cast<unsigned char>(set[k])] = static_cast<std::uint8_t>(k + 1);
    }
    int Of(char c) const { return positions_[static_cast<unsigned char>(c)]; }

private:
    std::array<std::uint8_t, 256> positions_{};
};

// Positions in OperatorString and DelimiterChars, and the characters of
// NumberChars in either case, made again when the separators are set.
struct SeparatorTables {
    // The value of SeparatorsGeneration for which the tables were made; a difference means they
    // are stale.
    std::uint32_t generation = 0;
    // Needed beside the generation, because a counter still at 0 would match the default above and
    // the empty tables would be taken as current.
    bool made = false;
    CharPositions operators{""}, delimiters{""};
    std::array<bool, 256> numberChars{};
};

SeparatorTables separatorTables;

[[gnu::noinline]] void MakeSeparatorTables()
{
    // The tables are filled before the generation is recorded below, so that a current generation
    // implies current contents.
    separatorTables.operators = CharPositions(OperatorString);
    separatorTables.delimiters = CharPositions(DelimiterChars);
    // Folding each byte here lets a lookup accept either case without converting the character
    // again.
    for (int b = 0; b < 256; ++b)
        separatorTables.numberChars[static_cast<std::size_t>(b)] =
            NumberChars.find(FoldedChar(static_cast<char>(b))) != std::string::npos;
    separatorTables.generation = SeparatorsGeneration;
    separatorTables.made = true;
}

// Gives the shared tables, remaking them first if the separators have changed. The reference stays
// valid, but its contents change with the next remake.
inline const SeparatorTables& Separators()
{
    if (!separatorTables.made || separatorTables.generation != SeparatorsGeneration) [[unlikely]]
        MakeSeparatorTables();
    return separatorTables;
}

// Whether the character in upper case is one of NumberChars.
bool IsNumberCharIgnoringCase(char c) { return Separators().numberChars[static_cast<unsigned char>(c)]; }

bool InOperatorString(char c) { return Separators().operators.Of(c) != 0; }
bool IsDelimiter(char c) { return Separators().delimiters.Of(c) != 0; }

// The code of a character of the working text: itself from 194 on, otherwise
// its position in OperatorString (0 when it is not there).
int CodeOf(char c)
{
    // Without the unsigned cast, a platform with signed char would turn the high bytes into
    // negative numbers and they would miss the range test.
    const int u = static_cast<unsigned char>(c);
    if (u >= 194)
        return u;
    return Separators().operators.Of(c);
}

// The rank of an operator-stack entry.
int RankOf(char c)
{
    // The limit is 196 here but 194 in CodeOf: bytes 194 and 195 are told apart by their own value
    // while reading, yet on the stack they rank by their place in OperatorString. The two
    // functions are therefore not interchangeable.
    const int u = static_cast<unsigned char>(c);
    if (u >= 196)
        return u;
    return Separators().operators.Of(c);
}

// 208 is left out on purpose of the range test, so a character with that code goes on to the later
// branches of CompileExpression.
bool IsCallCode(int code) { return (code >= 198 && code <= 207) || code >= 209; }

// The last node of the current equation's property calls when no opcode has
// bound it yet (and it is not waiting already); nullptr otherwise.
TPropertyCallNode* UnboundPropertyNode(const std::vector<TPropertyCallNode*>& waiting)
{
    // Nodes are appended at the end of the list, so the walk goes to the newest. A CodePosition of
    // 0 or more means an opcode is already bound to it.
    if (!CurrentEquation)
        return nullptr;
    TPropertyCallNode* last = CurrentEquation->propertyCalls;
    while (last && last->Next)
        last = last->Next;
    if (!last || last->CodePosition >= 0 || std::find(waiting.begin(), waiting.end(), last) != waiting.end())
        return nullptr;
    return last;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a pair formed by a replacement is left for a
    // later call. The text searched for must not be empty, or the loop would not end.
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void StringError(int number)
{
    PendingHelpContext = 190;
    ErrorNumber = number;
}

TFunctionRec* OpenRoutine()
{
    // Index 0 means that no routine is open, so callers must expect nullptr.
    if (OpenFunctionIndex < 1 || OpenFunctionIndex > kMaxFunctions)
        return nullptr;
    return FunctionTable[OpenFunctionIndex];
}

// The character offset in the Equations window's text that a working-text
// position stands for (approximately: see ApplyNameCaseInEquations).
int EditorPosition(int position) { return StatementStart + WorkingTextShift + position - 1; }

// Marker characters typed into a line would be read as operators or calls;
// a character from 195 on may still continue a name.
bool RefuseMarkerCharacters(const std::string& text)
{
    // Generated lines may hold marker characters of their own and are exempt.
    if (GeneratedLine)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int u = static_cast<unsigned char>(text[i]);
        if (u < 192)
            continue;
        // An operand starts at the beginning of the text or behind a delimiter or operator. Bytes
        // 192 to 194 are refused anywhere, higher ones just at such a start: byte 200 passes in
        // the middle of a name but not behind "(".
        const bool startsOperand = i == 0 || IsDelimiter(text[i - 1]) || InOperatorString(text[i - 1]);
        if (u <= 194 || startsOperand) {
            ErrorNumber = 16;
            return true;
        }
    }
    return false;
}

// A number followed by "[": units typed in brackets after a value. Here
// units are a comment after the equation, brackets inside braces; message
// 376 keeps its number and goes on to say so in its second parameter, with
// the number and units as typed (rest: the text from the number on, since
// the units may hold operators).
std::string UnitFormHint(std::string_view number, std::string_view rest)
{
    // The number must contain "[". Both views begin at the same character, so the offset found in
    // one holds in the other. For 5[m/s] the number may end at "/", while rest still reaches "]"
    // and gives m/s. Empty units, a missing "]" or more than 30 characters fall back to the word
    // "units".
    const std::size_t open = number.find('[');
    const std::size_t close = rest.find(']', open);
    std::string units = close == std::string_view::npos ? std::string() : std::string(rest.substr(open + 1, close - open - 1));
    if (units.empty() || units.size() > 30)
        units = "units";
    return ". Units go in a comment after the equation, in brackets inside braces: x = " +
           std::string(number.substr(0, open)) + " {[" + units + "]}";
}

} // namespace

// Frees the references that no equation has taken. EmitUserFunctionCall removes a record from this
// list when it hands it on, so none is deleted twice.
void ClearPendingReferences()
{
    for (TReferenceRec* r : PendingReferences)
        delete r;
    PendingReferences.clear();
}

// Checks the line and rewrites it in place into the form CompileExpression reads. On an error it
// returns at once, leaving the text partly rewritten and without the closing
// RestoreStringConstants call, so the caller must not compile it.
void CheckEquationText(std::string& text, int maxLength, HEquation /*eq*/)
{
    ErrorNumber = 0;
    // The first entry's storage is kept from line to line.
    StringLiteralStore.resize(1);
    // Entry 0 holds the line as it came in, so it has to be copied before the masking below
    // changes the text.
    StringLiteralStore[0] = text;

    MaskStringConstants(text, maxLength);
    if (ErrorNumber != 0 || RefuseMarkerCharacters(text))
        return;

    // A leading minus has no left operand, so it becomes the unary mark here; the pair rules below
    // look at two characters and would miss it.
    if (!text.empty() && text[0] == '-')
        text[0] = UnaryMinusMark;
    // Blanks go before the test of the last character, so that "x=3+ " is refused just like
    // "x=3+".
    while (!text.empty() && text.back() == ' ')
        text.pop_back();

    static constexpr std::string_view kBadEnd = "=+-(^*/";
    if (!text.empty() && kBadEnd.find(text.back()) != std::string_view::npos) {
        ErrorNumber = 3;
        return;
    }
    // The pairs that are syntax errors, and the pairs that the sign rules
    // rewrite, found in one walk over the text.
    // Characters that can begin such a pair.
    static constexpr auto kLeads = [] {
        // A new pair rule below also needs its first character in this table, or the walk skips it
        // unseen.
        std::array<bool, 256> t{};
        for (char c : std::string_view("=(,^*/+-)"))
            t[static_cast<unsigned char>(c)] = true;
        return t;
    }();
    bool rewrite = false;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const char a = text[i], b = text[i + 1];
        if (!kLeads[static_cast<unsigned char>(a)])
            continue;
        // Besides missing operands, this refuses ")(": a product must be written with its
        // operator.
        const bool bad = (a == '=' && (b == '*' || b == '/')) || (a == '(' && b == ')') ||
                         (a == ',' && (b == ')' || b == ',' || b == ':')) ||
                         ((a == '^' || a == '*' || a == '/' || a == '+' || a == '-') && b == ')') ||
                         (a == ')' && b == '(');
        if (bad) {
            ErrorNumber = 3;
            return;
        }
        // "=+" and "(+" also set the flag although no replacement below matches them; their plus
        // is dropped in the later sign pass.
        rewrite = rewrite || (a == '*' && b == '*') || ((a == '-' || a == '+' || a == '=' || a == '(') && (b == '-' || b == '+'));
    }

    if (rewrite) {
        // The order matters, since each replacement can form the pair for the next: a---b becomes
        // a+-b and then a-b, and a----b becomes a++b and then a+b. The unary marks come last, when
        // runs of signs are already reduced.
        ReplaceAll(text, "**", "^");
        ReplaceAll(text, "--", "+");
        ReplaceAll(text, "+-", "-");
        ReplaceAll(text, "-+", "-");
        ReplaceAll(text, "++", "+");
        ReplaceAll(text, "=-", std::string("=") + UnaryMinusMark);
        ReplaceAll(text, "(-", std::string("(") + UnaryMinusMark);
    }

    // The equal sign outside every parenthesis.
    int parens = 0;
    int brackets = 0;
    // A 0-based index into the text before it is wrapped. Equal signs inside parentheses are
    // passed over, so f(a=1)=2 has one that counts.
    std::size_t equals = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(')
            ++parens;
        else if (c == ')')
            --parens;
        else if (c == '[')
            ++brackets;
        else if (c == ']')
            --brackets;
        else if (c == '=' && parens == 0) {
            if (equals != std::string::npos) {
                ErrorNumber = 13;
                return;
            }
            equals = i;
            if (i > 0 && std::string_view("+-*/^").find(text[i - 1]) != std::string_view::npos) {
                ErrorNumber = 3;
                return;
            }
        }
    }
    // Tested before the missing equal sign, because an open parenthesis hides it: "(x=1" should
    // report the parenthesis (error 1), not a missing "=" (error 12).
    if (parens != 0) {
        ErrorNumber = 1;
        return;
    }
    if (equals == std::string::npos) {
        // Outside a routine, a line starting with IF and having no equal sign gets its own message
        // in place of the general one.
        if (OpenFunctionIndex == 0 && text.size() >= 2 && SameTextIgnoringCase(text.substr(0, 2), "IF")) {
            PendingHelpContext = 150;
            ErrorNumber = 244;
        } else {
            ErrorNumber = 12;
        }
        return;
    }
    if (brackets != 0) {
        ErrorNumber = 76;
        return;
    }

    {
        // Static so that its storage is reused from line to line, which also makes this function
        // unfit for concurrent calls. The wrapping adds five characters: "x=3" grows from 3 to 8,
        // EndMark included, within the 6 reserved.
        static std::string residualForm;
        residualForm.clear();
        residualForm.reserve(text.size() + 6);
        residualForm += '(';
        residualForm.append(text, 0, equals);
        residualForm += ")=(";
        residualForm.append(text, equals + 1, std::string::npos);
        residualForm += ')';
        residualForm += EndMark;
        text.assign(residualForm);
    }
    if (static_cast<int>(text.size()) > maxLength) {
        // The residual form would lose its end: the line is too long.
        ErrorNumber = 42;
        return;
    }
    // The opening "(" and the ")" before the sign move it by two: in "x=3" it is at index 1, in
    // "(x)=(3)" at index 3.
    std::size_t equalSign = equals + 2;

    // Signs: a "+" or "-" after "(", the argument separator, an operator or ":".
    const CharPositions operators(OperatorString);
    char previous = '+';
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Looked up before previous is overwritten. A character that is no operator gives 0, so a
        // sign behind an operand stays a binary one.
        const int prevPosition = operators.Of(previous);
        previous = c;
        if ((c == '+' || c == '-') && prevPosition > 2) {
            // A prefix plus has no effect and is removed. The index is not advanced, because the
            // next character has moved into its place, and equalSign follows when the removal was
            // to its left.
            if (c == '+') {
                text.erase(i, 1);
                --WorkingTextShift;
                if (i < equalSign)
                    --equalSign;
                continue;
            }
            text[i] = UnaryMinusMark;
        }
        ++i;
    }

    // Strings.
    const std::size_t rhsStart = equalSign + 2;
    bool lookup = false;
    // Looks for "LOOKUP(" in either case. The six characters before a "(" decide, so a longer name
    // with that ending counts too. Such a call lifts some of the string checks below.
    for (std::size_t at = 0; !lookup && (at = text.find('(', at)) != std::string::npos; ++at)
        lookup = at >= 6 && SameTextIgnoringCase(std::string_view(text).substr(at - 6, 6), "LOOKUP");
    if (Contains(text, "$)=(")) {
        if (!StringCallOutput) {
            // With a string name on the left, the right side must reach a quote or "$" before its
            // first delimiter: a$=b$ passes, a$=b+c gives error 246.
            for (std::size_t i = rhsStart; i < text.size(); ++i) {
                const char c = text[i];
                if (c == '\'' || c == '$')
                    break;
                if (IsDelimiter(c)) {
                    StringError(246);
                    return;
                }
            }
        }
    } else if (Contains(text, ")=('")) {
        // A quoted string assigned to a name without "$", as in x='abc', is an error unless a
        // string subscript or a lookup appears in the line.
        if (!Contains(text, "$[") && !lookup) {
            StringError(245);
            return;
        }
    } else {
        // Finds the end of the first name on the right side. In x=a$ it ends in "$" while the left
        // side is no string, which gives error 245; a left side that starts with a quote is let
        // through.
        std::size_t k = rhsStart;
        while (k < text.size() && !IsDelimiter(text[k]))
            ++k;
        const bool stringName = k > rhsStart && k < text.size() && text[k - 1] == '$';
        if (stringName && !(text.size() > 1 && text[1] == '\'') && !lookup) {
            StringError(245);
            return;
        }
    }
    // Strings take no arithmetic, so a "$" directly followed by an operator is refused, as is a
    // quoted left side when no string name occurs in the line.
    if ((Contains(text, "')=") && !Contains(text, "$")) || Contains(text, "$+") || Contains(text, "$-") ||
        Contains(text, "$*") || Contains(text, "$/") || Contains(text, "$^")) {
        StringError(245);
        return;
    }

    if (CurrentModule && CurrentModule->complexMode) {
        RewritePolarNotation(text, maxLength);
        // The rewriting of the parts must not start on a text that the polar step has refused.
        if (ErrorNumber != 0)
            return;
        RewriteComplexParts('R', text, maxLength);
        RewriteComplexParts('I', text, maxLength);
    }

    RestoreStringConstants(text, maxLength);
}

// Converts the text from infix to postfix: operands are emitted as they are met, operators wait on
// the stack until one of no higher rank arrives. With "*" ranked above "+", a+b*c comes out as a b
// c * +. Pushing EndMark ends the loop.
void CompileExpression(std::string& text, int maxLength, HEquation /*eq*/)
{
    ErrorNumber = 0;
    std::string stack(1, ' ');  // the bottom entry, rank 0
    // The node of each property call whose opcode waits on the stack: its
    // opcode character is read right after the call's node joined the list,
    // and the opcode's place in the code binds the node to the call.
    std::vector<TPropertyCallNode*> propertyNodes;
    auto emit = [&](int rank) {
        if (rank >= OpPropertyFirst && rank <= OpPropertyLast && !propertyNodes.empty()) {
            // The code size before EmitCode is the index the opcode is about to get, so the
            // binding has to come first. The entry is popped even when it is nullptr, which keeps
            // the list level with the property opcodes on the stack.
            if (TPropertyCallNode* node = propertyNodes.back(); node && CurrentEquation)
                node->CodePosition = static_cast<std::int32_t>(CurrentEquation->code.size());
            propertyNodes.pop_back();
        }
        EmitCode(rank);
    };
    int position = 0;
    const CharPositions operators(OperatorString), digits(DigitChars);
    // CodeOf, by the table.
    auto codeOf = [&](char c) {
        const int u = static_cast<unsigned char>(c);
        return u >= 194 ? u : operators.Of(c);
    };
    while (position < static_cast<int>(text.size()) && !(stack.size() && stack.back() == EndMark) &&
           ErrorNumber == 0) {
        // Advanced before the read, so a helper that rewrites the text sets position one before
        // the character to be read next.
        ++position;
        const char c = text[position - 1];
        const int code = codeOf(c);
        if (code == 0) {
            if (digits.Of(c) != 0)
                CompileNumber(text, maxLength, position);
            else if (LetterChars.find(UpperChar(c)) != std::string::npos)
                CompileName(text, maxLength, position);
            else if (c == '\'')
                CompileStringLiteral(text, maxLength, position);
            else
                ErrorNumber = 16;
        } else if (code == OpEnd || (code >= OpArgumentSeparator && code <= OpPower) || IsCallCode(code)) {
            // An operator may follow only an operand, ")", "(" or an argument
            // separator (so x*-y is refused); a call also an operator.
            // A user Function's opcode character follows its ")" and ends an operand.
            int d = position > 1 ? CodeOf(text[position - 2]) : 0;
            // The opcode character counts as the end of an operand, so it gets the same 0 that an
            // ordinary character has.
            if (d == OpUserFunction)
                d = 0;
            if (!(d <= OpArgumentSeparator || (code > OpPower && d <= OpPower))) {
                ErrorNumber = 3;
                break;
            }
            while (!stack.empty()) {
                const int rank = RankOf(stack.back());
                // A waiting operator stays if it ranks strictly below the new one. Equal ranks are
                // emitted first, so a-b-c becomes a b - c - and groups from the left. Entries
                // above OpPower are calls whose arguments are complete, so they are emitted
                // whatever comes next.
                if (rank < code && rank <= OpPower)
                    break;
                emit(rank);
                stack.pop_back();
            }
            // Pushed even when no node is found, so that each property opcode on the stack has one
            // entry here and the last in is the first bound.
            if (code >= OpPropertyFirst && code <= OpPropertyLast)
                propertyNodes.push_back(UnboundPropertyNode(propertyNodes));
            stack.push_back(c);
        } else if (code == OpCloseParen) {
            // Emits what was waiting inside the parentheses; the "(" itself is then dropped
            // without producing code.
            while (stack.size() > 1 && stack.back() != '(') {
                emit(RankOf(stack.back()));
                stack.pop_back();
            }
            if (!stack.empty())
                stack.pop_back();
        } else if (code == OpOpenParen) {
            stack.push_back(c);
        } else if (code == OpColon) {
            ErrorNumber = 85;
        } else if (code == static_cast<unsigned char>(ContinuationMark)) {
            // The next chunk replaces the text, but the stack is kept, so an expression carries on
            // across chunks. Position 0 makes the loop start with the chunk's first character.
            // With no chunk left the mark is just skipped.
            if (!ContinuationChunks.empty()) {
                text = ContinuationChunks.front();
                ContinuationChunks.pop_front();
                position = 0;
            }
        } else if (code == OpSum || code == OpProductLoop || code == OpSumEnd) {
            // These are emitted in place, without waiting on the stack.
            EmitCode(code);
        } else if (code == OpUserFunction) {
            EmitUserFunctionCall();
        }
    }
}

void AddConstantOperand(real value)
{
    // The code word carries no index: the nth OperandConstant belongs to the nth value in the
    // table. A word without its stored value would shift all later ones, hence the test.
    if (AppendConstant(value))
        EmitCode(OperandConstant);
}

void AddStringOperand(std::int32_t index)
{
    // As with constants, the index goes into the string table and not into the code, so both must
    // grow together.
    if (AppendStringConstant(index))
        EmitCode(OperandString);
}

void CompileNumber(std::string& text, int /*maxLength*/, int& position)
{
    const int start = position;
    int p = position;
    while (p <= static_cast<int>(text.size())) {
        const char c = text[p - 1];
        if (InOperatorString(c)) {
            // A sign right behind E belongs to the exponent: 1E-5+x is read as 1E-5 and stops at
            // the second sign.
            const bool exponentSign = (c == '+' || c == '-') && p > start && UpperChar(text[p - 2]) == 'E';
            if (!exponentSign)
                break;
        }
        ++p;
    }
    const int last = p - 1;
    // Taken as typed: the suffixes and the exponent letter are read in either
    // case (the reading takes "e" as "E"); messages show the upper case.
    std::string_view number = std::string_view(text).substr(start - 1, last - start + 1);
    // Set before the checks, so the position is on the number's last character, suffix included,
    // whichever way the function returns.
    position = last;

    int mark = 0;
    auto endsWith = [&](std::string_view suffix) {
        return number.size() >= suffix.size() && SameTextIgnoringCase(number.substr(number.size() - suffix.size()), suffix);
    };
    // The DEG suffix is taken off in complex mode alone, RAD in any mode. What remains is parsed
    // as the number, and the mark is emitted behind its constant.
    if (CurrentModule && CurrentModule->complexMode && number.size() > 3 && endsWith("DEG")) {
        number.remove_suffix(3);
        mark = MarkDegrees;
    } else if (endsWith("RAD")) {
        number.remove_suffix(3);
        mark = MarkRadians;
    }

    if (std::count(number.begin(), number.end(), LocaleDecimalSeparator) > 1) {
        ErrorNumber = 9;
        return;
    }
    for (char ch : number)
        if (!IsNumberCharIgnoringCase(ch)) {
            SetMessageParam(1, std::string(1, FoldedChar(ch)));
            std::string evaluated = UpperCase(number);
            // The hint gets the text from the number on, since the number itself may have been cut
            // at an operator inside the units.
            if (ch == '[')
                evaluated += UnitFormHint(number, std::string_view(text).substr(start - 1));
            SetMessageParam(2, evaluated);
            ErrorNumber = 376;
            return;
        }
    bool ok = false;
    const real value = ParseNumberText(number, ok);
    if (!ok) {
        SetMessageParam(1, UpperCase(number));
        ErrorNumber = 2;
        return;
    }
    // The no-value mark 9.99E3998 and infinity's 1E3999 are the program's
    // own: typed, they would silently read as no value or as infinity, so
    // they are refused. The decimal reading of 1E3999 may land a few units
    // of the last place beside the mark; other values, larger ones too, are
    // numbers.
    if (IsNotSet(value) || std::fabs(std::fabs(value) - InfinityValue) <= InfinityValue * 1E-17L) {
        ErrorNumber = 323;
        return;
    }
    AddConstantOperand(value);
    // The mark applies to the constant emitted just before it, so 30DEG gives OperandConstant and
    // then MarkDegrees, with 30 in the table.
    if (mark != 0 && ErrorNumber == 0)
        EmitCode(mark);
}

void CompileStringLiteral(std::string& text, int /*maxLength*/, int& position)
{
    // A string must be a whole operand: an argument or one side of an equality or comparison.
    // Anything else next to its quotes is refused.
    auto mayPrecede = [](char c) { return c == '(' || c == '=' || c == '<' || c == '>' || c == ArgumentSeparator; };
    auto mayFollow = [](char c) { return c == ')' || c == '=' || c == '<' || c == '>' || c == ArgumentSeparator; };
    if (position > 1 && !mayPrecede(text[position - 2])) {
        StringError(245);
        return;
    }
    // Position is 1-based and on the opening quote, so as a 0-based index it already points behind
    // it. In ('ab') it is 2, close is 4, closing is 5, and the two characters from index 2 are
    // stored.
    const auto close = text.find('\'', static_cast<std::size_t>(position));
    if (close == std::string::npos) {
        ErrorNumber = 245;
        return;
    }
    const int closing = static_cast<int>(close) + 1;
    if (closing < static_cast<int>(text.size()) && !mayFollow(text[closing])) {
        ErrorNumber = 245;
        return;
    }
    const std::int32_t index = StoreStringValue(text.substr(position, close - position));
    AddStringOperand(index);
    position = closing;
}

bool CompileModuleNameReference(std::string& text, int /*maxLength*/, int& position, const NameInText& name)
{
    // Entry 0 is passed over, and a module whose calledMark is not set does not match.
    for (std::size_t k = 1; k < ModuleList.size(); ++k) {
        const TModuleRec* m = ModuleList[k];
        if (!m || !m->calledMark || m->upperName != name.upperName)
            continue;
        const int length = name.last - name.first + 1;
        text.replace(name.first - 1, length, 1, static_cast<char>(OpModuleCall));
        // A five-letter name shrinks to one character, so the shift grows by 4 and the positions
        // behind it still lead to the same place in the editor.
        WorkingTextShift += length - 1;
        if (CurrentEquation)
            CurrentEquation->moduleNumber = static_cast<std::int32_t>(k);
        // One before the new opcode character, so that the loop in CompileExpression reads it next
        // and treats it as a call.
        position = name.first - 1;
        return true;
    }
    return false;
}

// Compiles the name at position, with its subscript if it has one. The candidates are tried in a
// fixed order: built-in, external, property, module and user function calls, then constants and
// table words, then ranges, variables or locals.
void CompileName(std::string& text, int maxLength, int& position)
{
    NameInText nm;
    nm.first = position;
    int p = position;
    while (p <= static_cast<int>(text.size()) && !IsDelimiter(text[p - 1]))
        ++p;
    if (p <= static_cast<int>(text.size()) && text[p - 1] == '[') {
        int bracket = p;
        const int lengthBefore = static_cast<int>(text.size());
        bool usesNames = false;
        // The call may change the text's length and moves bracket, so offsets taken before it are
        // valid only up to the name's start.
        const int error = EvaluateSubscript(text, maxLength, bracket, usesNames);
        WorkingTextShift += lengthBefore - static_cast<int>(text.size());
        if (error != 0) {
            // A subscript that cannot be evaluated now is acceptable just inside a routine, where
            // it can be computed when the statement runs. Auxiliary equations are excluded.
            const bool computed = OpenFunctionIndex > 0 && !CompilingAuxiliaryEquation &&
                                  (error == 481 || (error == 14 && usesNames));
            if (!computed)
                return;
            if (!ComputedSubscriptCompiler) {
                SetNotHandledYet("A subscript whose value is known only when the statement runs");
                return;
            }
            ErrorNumber = 0;
            PendingHelpContext = 0;
            const auto close = text.find(']', static_cast<std::size_t>(bracket - 1));
            bracket = close == std::string::npos ? static_cast<int>(text.size()) : static_cast<int>(close) + 1;
            nm.computedSubscript = true;
            // The altered text keeps ReuseCompiledEquation from matching this statement at the
            // next compile.
            MarkEquationForRecompile(CurrentEquation);
        }
        p = bracket + 1;
        // Something must separate the subscript from what follows: x[1]y is error 14.
        if (p <= static_cast<int>(text.size()) && !IsDelimiter(text[p - 1])) {
            PendingHelpContext = 4;
            ErrorNumber = 14;
            return;
        }
    }
    nm.last = p - 1;
    nm.name = text.substr(nm.first - 1, nm.last - nm.first + 1);
    nm.upperName = UpperCase(nm.name);
    // Since last is 1-based, using it as a 0-based index gives the character right behind the
    // name.
    nm.argumentListFollows = nm.last < static_cast<int>(text.size()) && text[nm.last] == '(';

    auto claimedBy = [&](NameClaimCompiler compiler, bool mayClaim, const char* what) {
        // An error counts as claimed, so that the name is not offered to the next candidate after
        // a failed attempt.
        if (compiler)
            return compiler(text, maxLength, position, nm) || ErrorNumber != 0;
        if (mayClaim) {
            SetNotHandledYet(std::string(what) + " " + nm.name);
            return true;
        }
        return false;
    };
    if (claimedBy(BuiltinCallCompiler, nm.argumentListFollows || nm.upperName == "PI", "The built-in function"))
        return;
    if (claimedBy(ExternalFunctionCallCompiler, nm.argumentListFollows, "The external function"))
        return;
    if (claimedBy(PropertyCallCompiler, nm.argumentListFollows, "The property function"))
        return;
    if (CompileModuleNameReference(text, maxLength, position, nm))
        return;
    if (claimedBy(UserFunctionCallCompiler, nm.argumentListFollows, "The Function"))
        return;

    // Set only after the claims, because a call compiler that takes the name decides itself where
    // reading resumes.
    position = nm.last;
    if (!nm.upperName.empty() && nm.upperName.back() == '#') {
        const int k = FindConstant(nm.upperName);
        // An unknown name ending in "#" is no error here; it goes on to the tests below and may
        // end as an ordinary variable.
        if (k >= 0) {
            EmitCode(OperandNamedConstant);
            EmitCode(k);
            return;
        }
    }
    if (nm.upperName == "TABLERUN#") {
        EmitCode(OperandTableRun);
        if (TFunctionRec* r = OpenRoutine())
            r->usesTableRun = 1;
        return;
    }
    if (nm.upperName == "TABLENAME$") {
        EmitCode(OperandTableName);
        return;
    }
    // No compiler has claimed the name, so an argument list behind it means an unknown function
    // and must not become a variable.
    if (nm.argumentListFollows) {
        SetMessageParam(1, "Function " + nm.name);
        PendingHelpContext = 84;
        ErrorNumber = 378;
        return;
    }

    // Tested before the variable lookups, which would otherwise enter the whole range as one name.
    if (nm.name.find("..") != std::string::npos) {
        if (RangeOperandCompiler)
            RangeOperandCompiler(text, maxLength, position, nm);
        else
            SetNotHandledYet("The array range " + nm.name);
        return;
    }
    if (OpenFunctionIndex == 0) {
        if (CurrentModule && CurrentModule->complexMode) {
            if (ComplexVariableCompiler)
                ComplexVariableCompiler(text, maxLength, position, nm);
            else
                SetNotHandledYet("A variable in complex mode");
            return;
        }
        const int n = FindOrAddVariable(nm.name, EditorPosition(nm.first), text);
        if (ErrorNumber != 0 || n < 1)
            return;
        // The operand is two words, the opcode and the variable's number. ReuseCompiledEquation
        // steps through the code by this pair to register the variables again, so the layout must
        // match there.
        EmitCode(OperandVariable);
        EmitCode(n);
        return;
    }
    // The flag is set just inside a routine and after the hook was found installed, so no test for
    // nullptr is needed.
    if (nm.computedSubscript) {
        ComputedSubscriptCompiler(text, maxLength, position, nm);
        return;
    }
    const int n = FindOrAddLocal(nm.name, EditorPosition(nm.first));
    if (ErrorNumber != 0)
        return;
    // The number follows as the second word. ReuseCompiledEquation takes a 0 in the second place
    // of a routine's code as the sign that the result is named.
    EmitCode(OperandLocal);
    EmitCode(n);
}

void EmitUserFunctionCall()
{
    if (PendingReferences.empty()) {
        ErrorNumber = 229;
        return;
    }
    // Nested calls finish from the inside out, so the last pending reference belongs to this call.
    // It passes to the equation's list, which is appended at the end and so keeps the order of the
    // opcodes in the code.
    TReferenceRec* r = PendingReferences.back();
    PendingReferences.pop_back();
    AppendFunctionReference(r);
    EmitCode(OpUserFunction);
}

} // namespace kav
