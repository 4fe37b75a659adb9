/*
 * Tests the scanning of equation text: taking comments out of lines and recording their offsets,
 * finding equation separators and blanking control characters. StripLines feeds a text line by
 * line to StripComments, which carries an open comment from line to line in CommentState and
 * appends records to CommentList; Comments reads that list back as spans. These are globals, so
 * the fixture empties them after each test. One test goes through Solve instead, to cover a very
 * long line.
 */
#include "driver_fixture.h"

#include <vector>

namespace kav::testing {
namespace {

class TextScanningTest : public DriverTest {
protected:
    void TearDown() override
    {
        FreeCommentList(CommentList);
        // FreeCommentList is given the head alone, so the tail is cleared by hand; otherwise it
        // could still point at a freed record.
        CommentListTail = nullptr;
        FreeCommentList(KeptCommentList);
        EquationTextBuffer.clear();
        CurrentLineStart = 0;
        CurrentLineNumber = 0;
        DriverTest::TearDown();
    }

    // Strips the comments of each line of the text as the line loop does
    // (each line's start offset set, the running column reset).
    std::vector<std::string> StripLines(const std::string& text)
    {
        EquationTextBuffer = text;
        // Cleared once for the whole text and not for each line, so that a comment left open
        // continues on the next line.
        CommentState = {};
        std::vector<std::string> out;
        std::size_t start = 0;
        int number = 0;
        // With <= a text that is empty or ends in a line break still yields its last, empty line:
        // "a\r\n" has size 3, the second line starts at 3, and the next start of 5 ends the loop.
        while (start <= text.size()) {
            std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            CurrentLineStart = static_cast<std::int32_t>(start);
            CurrentLineNumber = ++number;
            CommentState.runningColumn = 0;
            StripComments(line);
            out.push_back(line);
            start = end + 2;
        }
        return out;
    }

    // Offsets into the whole text, counted from 0: start is the first character inside the
    // delimiters and end is the closing delimiter. In "x = 1 {first}" the brace is at 6, so the
    // span is 7 to 12.
    struct Span {
        int start, end;
        bool text;
        bool operator==(const Span&) const = default;
    };
    static std::vector<Span> Comments()
    {
        std::vector<Span> out;
        for (TCommentRec* c = CommentList; c; c = c->next)
            out.push_back({c->start, c->end, c->isTextComment == 1});
        return out;
    }
};

TEST_F(TextScanningTest, CommentsAndTheirOffsets)
{
    EXPECT_EQ(StripLines("x = 1 {first} + 2 {second}"), std::vector<std::string>{"x = 1  + 2 "});
    EXPECT_EQ(Comments(), (std::vector<Span>{{7, 12, false}, {19, 25, false}}));
}

TEST_F(TextScanningTest, NestedBracesAreOneComment)
{
    EXPECT_EQ(StripLines("a = 1 {a {nested} b} + 1"), std::vector<std::string>{"a = 1  + 1"});
    // The inner braces belong to the text of the outer comment, so the span runs to the last brace
    // at 19, and the depth is back at 0 after it.
    EXPECT_EQ(Comments(), (std::vector<Span>{{7, 19, false}}));
    EXPECT_EQ(CommentState.depth, 0);
}

TEST_F(TextScanningTest, EachKindHoldsTheOthersDelimiters)
{
    EXPECT_EQ(StripLines("y = 2 \"text { not a brace\" + 1"), std::vector<std::string>{"y = 2  + 1"});
    EXPECT_EQ(Comments(), (std::vector<Span>{{7, 25, true}}));
    // Stripping appends to the list, so the first comment must go before the second text is
    // checked on its own.
    FreeCommentList(CommentList);
    CommentListTail = nullptr;
    EXPECT_EQ(StripLines("y = 2 {brace \" not a quote} + 1"), std::vector<std::string>{"y = 2  + 1"});
    EXPECT_EQ(Comments(), (std::vector<Span>{{7, 26, false}}));
}

TEST_F(TextScanningTest, ACommentOverSeveralLines)
{
    const std::string text = "a = 1\r\nb = 2 {starts\r\nmiddle\r\nends} + 1\r\nc = 3";
    EXPECT_EQ(StripLines(text), (std::vector<std::string>{"a = 1", "b = 2 ", "", " + 1", "c = 3"}));
    ASSERT_EQ(Comments().size(), 1u);
    // The offsets count the line breaks: "a = 1\r\n" takes 7 characters and the brace is 6 into
    // the second line, at 13, so the comment starts at 14.
    EXPECT_EQ(Comments()[0], (Span{14, 34, false}));
    EXPECT_EQ(text[13], '{');
    EXPECT_EQ(text[34], '}');
}

TEST_F(TextScanningTest, EmptyCommentsAreNotRecordedAndBangIsMarked)
{
    EXPECT_EQ(StripLines("x = 1 {} + 2 {!note}"), std::vector<std::string>{"x = 1  + 2 "});
    // The empty pair of braces is taken out of the line but leaves no record, so the one record is
    // the comment with the bang.
    ASSERT_EQ(Comments().size(), 1u);
    EXPECT_EQ(CommentList->bang, 1);
}

TEST_F(TextScanningTest, UnitsComment)
{
    StripLines("v = 3 {[m/s] speed}");
    // The units are what stands between the brackets; the words after them are not part of it.
    EXPECT_EQ(PendingUnitsComment.units, "m/s");
    EXPECT_EQ(PendingUnitsComment.lineNumber, 1);
}

TEST_F(TextScanningTest, TextCommentsKeepTheirPlace)
{
    const std::string text = "\"a note\"\r\nx = 1";
    StripLines(text);
    ASSERT_NE(CommentList, nullptr);
    CommentList->layoutX = 40;
    CommentList->layoutY = 60;
    // Recycling empties CommentList, yet the placement comes back when the same text is stripped
    // again. This is how a comment keeps its place although its record is made anew.
    RecycleCommentList();
    EXPECT_EQ(CommentList, nullptr);
    StripLines(text);
    EXPECT_EQ(CommentList->layoutX, 40);
    EXPECT_EQ(CommentList->layoutY, 60);
    // Edited text: the placement is lost.
    RecycleCommentList();
    StripLines("\"a nöte\"\r\nx = 1");
    EXPECT_EQ(CommentList->layoutX, 0);
}

TEST_F(TextScanningTest, EquationSeparators)
{
    struct Case {
        // The decimal character decides the separator: a semicolon with a decimal point, a colon
        // with a decimal comma. Positions count from 1, and 0 means that there is none. A
        // separator inside braces is found too (position 9), so comments must be stripped first. A
        // colon does not separate after a line number, in :=, inside parentheses or in a string
        // constant.
        char decimal;
        std::string line;
        int position;
        std::string after;
    };
    const Case cases[] = {
        {'.', "a = 1; b = 2", 6, "a = 1; b = 2"},
        {'.', "a = 1 {x;y} b", 9, "a = 1 {x;y} b"},
        {',', "10: x = 1", 0, "10: x = 1"},
        {',', "x := 1", 0, "x := 1"},
        {',', "a = 1: b = 2", 6, "a = 1: b = 2"},
        {',', "CALL p(a: b)", 0, "CALL p(a: b)"},
        {',', "x = 1:", 0, "x = 1"},
        {',', "s$ = 'a:b'", 0, "s$ = 'a:b'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        InitializeSeparators(c.decimal);
        // A copy, because the call can change its line: the closing colon of "x = 1:" is removed.
        std::string line = c.line;
        EXPECT_EQ(FindEquationSeparator(line), c.position);
        EXPECT_EQ(line, c.after);
    }
    // The separators are global, so the decimal point is put back for the tests that follow.
    InitializeSeparators('.');
}

TEST_F(TextScanningTest, ControlCharactersBecomeBlanks)
{
    // The zero is appended as a character, since inside the literal it would end the text there.
    // The second line feed stays, as the first alone becomes a blank.
    std::string line = std::string("x\t=\t1") + '\0' + "\n\n";
    BlankControlCharacters(line);
    EXPECT_EQ(line, std::string("x = 1 ") + " \n");
}

// Lines of every length up to 40 with each control character (and a
// character one bit away from it) at each place, against the rules applied
// one character at a time: the first line feed and the first end-of-file
// mark become blanks, and every tab and zero.
TEST_F(TextScanningTest, ControlCharactersAnywhereInLinesOfAnyLength)
{
    auto reference = [](std::string line) {
        bool lf = false, eof = false;
        for (char& c : line) {
            if (c == '\n' && !lf) {
                lf = true;
                c = ' ';
            } else if (c == '\x1A' && !eof) {
                eof = true;
                c = ' ';
            } else if (c == '\t' || c == '\0') {
                c = ' ';
            }
        }
        return line;
    };
    for (char control : {'\n', '\x1A', '\t', '\0', '\x0B', '\x1B', '\x8A', '\x01'})
        for (std::size_t length = 1; length <= 40; ++length)
            for (std::size_t at = 0; at < length; ++at) {
                std::string line(length, 'a');
                line[at] = control;
                // Longer lines get a second control character among their last seven places. A
                // repeated line feed or end-of-file mark must stay, while a repeated tab or zero
                // is blanked too.
                if (length > 20)
                    line[length - 1 - at % 7] = control;
                const std::string expected = reference(line);
                BlankControlCharacters(line);
                EXPECT_EQ(line, expected) << int(control) << " " << length << " " << at;
            }
}

TEST_F(TextScanningTest, ALongLineOfManyComments)
{
    // Comments of both kinds, one after the other, on one physical line far
    // beyond the line limit: removed in one pass, each recorded.
    std::string line = "x = 1 ";
    for (int i = 0; i < 60000; ++i)
        line += "{c}\"q\"";
    line += " + 2";
    Solve(line);
    EXPECT_EQ(ErrorNumber, 0);
    // What is left after the comments are removed is x = 1 + 2.
    EXPECT_EQ(Value("x"), 3);
    int count = 0;
    for (TCommentRec* c = CommentList; c; c = c->next)
        ++count;
    EXPECT_EQ(count, 120000);
    ASSERT_NE(CommentListTail, nullptr);
    // The line ends in "q" with its quotes, followed by the four characters of " + 2": the closing
    // quote is at size - 5 and the q, where the comment starts, at size - 6.
    EXPECT_EQ(CommentListTail->start, static_cast<int>(line.size()) - 6);
    EXPECT_EQ(CommentListTail->isTextComment, 1);
}

} // namespace
} // namespace kav::testing
