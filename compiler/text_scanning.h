// Scanning the lines of the equation text before they are compiled: the
// equation separator that splits a line, control characters, and comments.
//
// Brace comments nest; a double-quote comment cannot nest; inside either kind
// the other kind's delimiters are ordinary text. A comment may run over many
// lines. Each finished comment leaves a record (its offsets in the text) for
// the editor's colouring and the Formatted Equations window; a comment
// {[units]} gives units to the variable its line sets.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>
#include <string>

namespace kav {

// One finished comment.
struct TCommentRec {
    std::int32_t start = 0;         // offset of the first character inside the comment
    std::int32_t end = 0;           // offset of the closing delimiter
    std::uint8_t isTextComment = 0; // a double-quote comment
    std::uint8_t selected = 0;
    TLongRect displayRect;          // written by the Formatted Equations window
    TCommentRec* next = nullptr;
    std::int32_t checksum = 0;      // double-quote comments: sum of the bytes start..end
    std::int32_t layoutX = 0;       // where the user placed it in the Formatted Equations window
    std::int32_t layoutY = 0;
    std::uint8_t bang = 0;          // the comment begins with "!"
};

// The comments of the current compile in text order, and the copies of the
// placed ones kept from the previous compile.
inline TCommentRec* CommentList = nullptr;
inline TCommentRec* CommentListTail = nullptr;
inline TCommentRec* KeptCommentList = nullptr;
void FreeCommentList(TCommentRec*& head);

// The comment state of one compile; it carries across lines.
enum CommentKindValue : std::int32_t { ckNone = 0, ckBrace = 1, ckQuote = 2 };
struct TCommentState {
    std::int32_t depth = 0;          // nesting depth, 0 outside comments
    std::int32_t kind = ckNone;
    std::int32_t openOffset = -1;    // opening delimiter of the outermost open comment
    std::int32_t closeOffset = -1;   // closing delimiter of the comment just finished
    std::int32_t runningColumn = 0;  // characters of the physical line already consumed
};
inline TCommentState CommentState;

// The units that a {[units]} comment gave, and the line it stood on.
struct TPendingUnitsComment {
    std::string units;               // at most 30 characters
    std::int32_t lineNumber = 0;
};
inline TPendingUnitsComment PendingUnitsComment;

// The text being compiled (the copy of the Equations window's text), which
// comment offsets index.
inline std::string EquationTextBuffer;

// Characters of a statement label: digits and the decimal separator.
std::string LabelCharacters();

// The 1-based position of the separator that ends the first equation of the
// raw line, 0 when none. With the decimal comma a trailing ":" is deleted.
int FindEquationSeparator(std::string& line);
// The first line feed and end-of-file character, and every tab and NUL,
// become blanks.
void BlankControlCharacters(std::string& line);
// Removes the comments from the line (shortened in place), recording each
// comment that closes; error 17 or 75.
void StripComments(std::string& line);
// The first delimiter that counts: its 1-based position (0 when none) and
// kind (0 none, 1 opening, 2 closing); an opening comment sets CommentState.kind.
int FindCommentDelimiter(const std::string& line, int& kind);
// Records the comment that has just closed.
void NewCommentRec();
// Sum of the byte values of EquationTextBuffer from..to inclusive.
std::int32_t CommentTextChecksum(std::int32_t from, std::int32_t to);
// The layout position of the first kept comment of the same checksum and
// length; that kept record matches only once.
void MatchKeptComment(std::int32_t start, std::int32_t end, std::int32_t checksum, std::int32_t& layoutX,
                      std::int32_t& layoutY);
// Keeps the comments that were placed by the user and empties the current list.
void RecycleCommentList();
// Frees the text chunks the SUM and PRODUCT expansion left behind.
void FreeSumProductExpansions();

} // namespace kav
