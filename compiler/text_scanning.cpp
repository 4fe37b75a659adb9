#include "compiler/text_scanning.h"

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/expression_compiler.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/number_text.h"
#include "runtime/text_encoding.h"
#include "settings/compiler_flags.h"

#include <algorithm>
#include <new>

namespace kav {

namespace {

constexpr char kQuote = '"';
constexpr std::size_t kUnitsTaken = 500;

char BufferChar(std::int32_t offset)
{
    if (offset < 0 || offset >= static_cast<std::int32_t>(EquationTextBuffer.size()))
        return '\0';
    return EquationTextBuffer[static_cast<std::size_t>(offset)];
}

// 1-based position of the first c in the line, 0 when none.
int FirstOf(const std::string& line, char c)
{
    const auto at = line.find(c);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

} // namespace

std::string LabelCharacters()
{
    return std::string("0123456789") + LocaleDecimalSeparator;
}

void FreeCommentList(TCommentRec*& head)
{
    while (head) {
        TCommentRec* next = head->next;
        delete head;
        head = next;
    }
}

int FindEquationSeparator(std::string& line)
{
    if (LocaleDecimalSeparator != ',')
        return FirstOf(line, ';');

    std::string trimmed = line;
    trimmed.erase(0, trimmed.find_first_not_of(' ') == std::string::npos ? trimmed.size()
                                                                            : trimmed.find_first_not_of(' '));
    const std::string upper = UpperCase(trimmed);
    for (const char* keyword : {"CALL", "PROCEDURE", "MODULE"})
        if (upper.rfind(keyword, 0) == 0)
            return 0;
    const std::string upperLine = UpperCase(line);
    const bool integralTable = upperLine.size() >= 14 && upperLine.compare(1, 13, "INTEGRALTABLE") == 0;
    const std::string labelChars = LabelCharacters();
    bool quoted = false;
    bool inLabel = true;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\'')
            quoted = !quoted;
        if (c == ':' && !quoted && !inLabel && !integralTable) {
            if (i + 1 == line.size()) {
                line.erase(i);
                return 0;
            }
            if (line[i + 1] != '=')
                return static_cast<int>(i) + 1;
        }
        if (labelChars.find(c) == std::string::npos)
            inLabel = false;
    }
    return 0;
}

void BlankControlCharacters(std::string& line)
{
    const auto lf = line.find('\n');
    if (lf != std::string::npos)
        line[lf] = ' ';
    const auto eof = line.find('\x1A');
    if (eof != std::string::npos)
        line[eof] = ' ';
    // Most lines hold neither: two fast searches spare a walk that writes.
    if (line.find('\t') == std::string::npos && line.find('\0') == std::string::npos)
        return;
    for (char& c : line)
        if (c == '\t' || c == '\0')
            c = ' ';
}

int FindCommentDelimiter(const std::string& line, int& kind)
{
    kind = 0;
    int brace = 0, close = 0, quote = 0;
    if (CommentState.kind != ckQuote) {
        brace = FirstOf(line, '{');
        close = FirstOf(line, '}');
    }
    if (CommentState.kind != ckBrace)
        quote = FirstOf(line, kQuote);
    int best = 0;
    for (int p : {brace, close, quote})
        if (p > 0 && (best == 0 || p < best))
            best = p;
    if (best == 0)
        return 0;
    if (best == brace) {
        CommentState.kind = ckBrace;
        kind = 1;
    } else if (best == close) {
        kind = CommentState.kind == ckBrace ? 2 : 0;
    } else if (CommentState.depth <= 0) {
        CommentState.kind = ckQuote;
        kind = 1;
    } else {
        kind = 2;
    }
    return best;
}

namespace {

// The delimiter search of FindCommentDelimiter over the rest of a line that
// begins at an offset, with the next position of each delimiter character
// kept, so that a line of many comments is scanned once.
class DelimiterScan {
public:
    explicit DelimiterScan(const std::string& line) : line_(line) {}

    // FindCommentDelimiter on the text from `from` on: the 1-based position
    // in that text (0 when none) and the kind.
    int Find(std::size_t from, int& kind)
    {
        kind = 0;
        std::size_t brace = std::string::npos, close = std::string::npos, quote = std::string::npos;
        if (CommentState.kind != ckQuote) {
            brace = Next(0, '{', from);
            close = Next(1, '}', from);
        }
        if (CommentState.kind != ckBrace)
            quote = Next(2, kQuote, from);
        const std::size_t best = std::min({brace, close, quote});
        if (best == std::string::npos)
            return 0;
        if (best == brace) {
            CommentState.kind = ckBrace;
            kind = 1;
        } else if (best == close) {
            kind = CommentState.kind == ckBrace ? 2 : 0;
        } else if (CommentState.depth <= 0) {
            CommentState.kind = ckQuote;
            kind = 1;
        } else {
            kind = 2;
        }
        return static_cast<int>(best - from) + 1;
    }
    // Whether the text from `from` on holds c (one of the three delimiters).
    bool Holds(char c, std::size_t from) { return Next(c == '{' ? 0 : c == '}' ? 1 : 2, c, from) != std::string::npos; }

private:
    const std::string& line_;
    std::size_t next_[3] = {0, 0, 0};
    bool known_[3] = {false, false, false};

    std::size_t Next(int slot, char c, std::size_t from)
    {
        std::size_t& at = next_[slot];
        if (!known_[slot] || (at != std::string::npos && at < from)) {
            at = line_.find(c, from);
            known_[slot] = true;
        }
        return at;
    }
};

} // namespace

// The comments are taken out in one pass over the line (the text outside
// comments is kept in order), so that a long line of many comments costs
// neither deep recursion nor repeated copies.
void StripComments(std::string& line)
{
    if (line.empty())
        return;
    TCommentState& s = CommentState;
    // Outside a comment, a line without a comment character stays as it is.
    if (s.depth <= 0 && line.find('{') == std::string::npos && line.find('}') == std::string::npos &&
        line.find(kQuote) == std::string::npos)
        return;
    DelimiterScan scan(line);
    std::string kept;
    std::size_t from = 0;
    while (from < line.size()) {
        int kind = 0;
        const int p = scan.Find(from, kind);
        if (s.depth <= 0) {
            if (kind == 1) {
                ++s.depth;
                if (s.depth == 1)
                    s.openOffset = CurrentLineStart + p + s.runningColumn - 1;
                s.runningColumn += p;
                kept.append(line, from, static_cast<std::size_t>(p - 1));
                from += static_cast<std::size_t>(p);
                continue;
            }
            if (kind == 2)
                ErrorNumber = 17;
            // No comment in the rest: it stays as it is.
            kept.append(line, from, std::string::npos);
            break;
        }
        if (kind == 0)
            break;  // the whole rest is comment text; the comment goes on at the next line
        s.runningColumn += p;
        from += static_cast<std::size_t>(p);
        if (kind == 1) {
            ++s.depth;
            continue;
        }
        --s.depth;
        if (s.depth == 0) {
            s.closeOffset = CurrentLineStart + s.runningColumn - 1;
            NewCommentRec();
            s.kind = ckNone;
            if (!scan.Holds('{', from) && !scan.Holds(kQuote, from))
                s.runningColumn = 0;
        }
    }
    line = std::move(kept);
}

std::int32_t CommentTextChecksum(std::int32_t from, std::int32_t to)
{
    std::int32_t sum = 0;
    for (std::int32_t i = from; i <= to; ++i)
        sum += static_cast<unsigned char>(BufferChar(i));
    return sum;
}

void MatchKeptComment(std::int32_t start, std::int32_t end, std::int32_t checksum, std::int32_t& layoutX,
                      std::int32_t& layoutY)
{
    for (TCommentRec* k = KeptCommentList; k; k = k->next)
        if (k->checksum == checksum && k->end - k->start == end - start) {
            layoutX = k->layoutX;
            layoutY = k->layoutY;
            k->checksum = 0;
            return;
        }
}

void NewCommentRec()
{
    const TCommentState& s = CommentState;
    if (CompilingLibraryFile || ReadingIncludedFile)
        return;
    if (s.openOffset + 1 >= s.closeOffset)
        return;
    TCommentRec* c = nullptr;
    try {
        c = new TCommentRec();
    } catch (const std::bad_alloc&) {
        ErrorNumber = 75;
        return;
    }
    c->start = s.openOffset + 1;
    c->end = s.closeOffset;
    c->selected = 0;
    c->bang = BufferChar(c->start) == '!' ? 1 : 0;
    if (!CompilingLibraryFile)
        platform::Current().editor->SetCommentStyle(c->start, c->end, c->bang);

    if (BufferChar(c->start) == '[') {
        std::int32_t close = -1;
        for (std::int32_t i = c->start + 1; i < c->end; ++i)
            if (BufferChar(i) == ']') {
                close = i;
                break;
            }
        if (close >= 0) {
            std::string units = EquationTextBuffer.substr(static_cast<std::size_t>(c->start + 1),
                                                          static_cast<std::size_t>(close - c->start - 1));
            if (units.size() > kUnitsTaken)
                units.resize(kUnitsTaken);
            if (units.size() > kMaxNameLength)
                units.resize(kMaxNameLength);
            PendingUnitsComment.units = units;
            PendingUnitsComment.lineNumber = CurrentLineNumber;
        }
    }

    c->checksum = 0;
    c->layoutX = 0;
    c->layoutY = 0;
    if (s.kind == ckQuote) {
        c->isTextComment = 1;
        c->checksum = CommentTextChecksum(c->start, c->end);
        MatchKeptComment(c->start, c->end, c->checksum, c->layoutX, c->layoutY);
    } else {
        c->isTextComment = 0;
    }
    c->next = nullptr;
    if (CommentListTail)
        CommentListTail->next = c;
    else
        CommentList = c;
    CommentListTail = c;
}

void RecycleCommentList()
{
    FreeCommentList(KeptCommentList);
    TCommentRec* keptTail = nullptr;
    for (TCommentRec* c = CommentList; c; c = c->next) {
        if (c->layoutX == 0 && c->layoutY == 0)
            continue;
        TCommentRec* copy = nullptr;
        try {
            copy = new TCommentRec(*c);
        } catch (const std::bad_alloc&) {
            break;  // a placement that cannot be kept is only forgotten
        }
        copy->next = nullptr;
        if (keptTail)
            keptTail->next = copy;
        else
            KeptCommentList = copy;
        keptTail = copy;
    }
    FreeCommentList(CommentList);
    CommentListTail = nullptr;
}

void FreeSumProductExpansions()
{
    ContinuationChunks.clear();
}

} // namespace kav
