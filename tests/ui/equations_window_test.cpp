/*
 * Tests of the Equations window's editor as the engine and the user meet it: text, offsets, looks,
 * undo, selection, margin marks and the size limit. The fixture puts a real form into a shown MDI
 * frame and keeps two pointers to the same editor, one as widget for keys and painting, one as the
 * engine's interface. Most tests send input through one and check the result through the other.
 * The engine counts a line break as two characters (CR LF), the Qt document as one, so the two
 * kinds of offset drift apart by one with each line. Program globals and fake message boxes are
 * shared state, which the fixture resets around each test.
 */
#include "ui_test_support.h"

#include "compiler/compiler_state.h"
#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "windows/equations_text.h"
#include "windows/ui/equation_form.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMdiArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <functional>

namespace kav {
namespace {

// An Equations window in a shown frame, with fake boxes, beeps and clock.
class EquationsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before a widget can be built, and the globals are
        // reset before the form is made, so that what the form registers in them is still there
        // when the test runs.
        testing::App();
        testing::ResetProgramState();
        area = std::make_unique<QMdiArea>();
        form = new TEquationForm;
        area->addSubWindow(form);
        area->resize(600, 400);
        area->show();
        form->Show();
        // Made active explicitly, as the frame may hold the focus elsewhere after showing; the
        // keys of the tests go to the memo inside this window.
        area->setActiveSubWindow(form);
        memo = form->Memo;
        editor = platform::Current().editor;
    }
    void TearDown() override
    {
        // The frame owns the sub-window and with it the form and its memo, so this one reset
        // destroys them all; form, memo and editor dangle from here on. It comes before the state
        // reset so that the widgets go while the state they worked with is still in place.
        area.reset();
        testing::ResetProgramState();
        EditorLocked = false;
    }

    // Takes a Qt document position, not an engine offset. A cursor reports the format of the
    // character before it, hence the position + 1: to ask about character 0 the cursor stands at
    // 1.
    bool BoldAt(int position)
    {
        QTextCursor c(memo->document());
        c.setPosition(position + 1);
        return c.charFormat().fontWeight() == QFont::Bold;
    }
    // Also a document position, read one further on like BoldAt. Text with no foreground set
    // answers black, since that is the colour of Qt's default brush; the tests rely on this for
    // plain text.
    QColor ColourAt(int position)
    {
        QTextCursor c(memo->document());
        c.setPosition(position + 1);
        return c.charFormat().foreground().color();
    }
    // The positions of the line's characters that are bold.
    std::vector<int> BoldPositions()
    {
        std::vector<int> out;
        // Runs over the whole document, so marks left on other lines are found too.
        // characterCount() includes the closing paragraph separator, which is no typed character,
        // hence the - 1.
        for (int i = 0; i < memo->document()->characterCount() - 1; ++i)
            if (BoldAt(i))
                out.push_back(i);
        return out;
    }

    platform::testing::FakeServices fakes;
    std::unique_ptr<QMdiArea> area;
    TEquationForm* form = nullptr;
    TOwnerDrawMemo* memo = nullptr;
    platform::EquationEditor* editor = nullptr;
};

TEST_F(EquationsWindowTest, TypedTextReachesTheEngineWithCrLfOffsets)
{
    // The form has registered its memo as the platform's editor; the offset checks below mean
    // something only if both pointers are the same object.
    ASSERT_EQ(editor, memo);
    EXPECT_EQ(ChildWindows[wkEquations], form);
    QTest::keyClicks(memo, "x = 1");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "y = 2");
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);  // a new line too, never a line separator
    QTest::keyClicks(memo, "z");
    EXPECT_EQ(editor->Text(), "x = 1\r\ny = 2\r\nz");
    // 5 + 2 for the first line, 5 + 2 for the second and 1 for "z" make 15; the lines therefore
    // start at 0, 7 and 14. An index past the last line gives -1.
    EXPECT_EQ(editor->TextLength(), 15);
    EXPECT_EQ(editor->LineCount(), 3);
    EXPECT_EQ(editor->SelStart(), 15);
    EXPECT_EQ(editor->LineIndex(1), 7);
    EXPECT_EQ(editor->LineIndex(2), 14);
    EXPECT_EQ(editor->LineIndex(3), -1);
    EXPECT_EQ(editor->LineFromChar(7), 1);
    EXPECT_EQ(editor->LineFromChar(6), 0);
    EXPECT_EQ(editor->Line(1), "y = 2");

    // Engine offsets select the same characters in the editor.
    editor->SetSelection(7, 5);
    EXPECT_EQ(memo->textCursor().selectedText(), QStringLiteral("y = 2"));
    EXPECT_EQ(editor->SelStart(), 7);
    EXPECT_EQ(editor->SelLength(), 5);
    editor->SetSelection(4, 5);  // across a line break: "1", CR LF, "y ="... 
    EXPECT_EQ(memo->textCursor().selectedText(), QStringLiteral("1") + QChar::ParagraphSeparator + QStringLiteral("y "));
    // An offset on the line feed is the end of its line.
    EXPECT_EQ(memo->ToDocument(6), 5);
    // The reverse direction: document position 6 is the "y", after five characters and one
    // separator. The engine counts that break as two, so it is 7 there.
    EXPECT_EQ(memo->ToEngine(6), 7);

    editor->SetLine(1, "y = 3");
    EXPECT_EQ(editor->Text(), "x = 1\r\ny = 3\r\nz");
    // A lone LF is taken as a line break and read back as CR LF, and the caret goes to the start.
    editor->SetText("a\r\nb\nc");
    EXPECT_EQ(editor->Text(), "a\r\nb\r\nc");
    EXPECT_EQ(editor->SelStart(), 0);
}

TEST_F(EquationsWindowTest, CharactersOutsideTheCharacterSetBecomeQuestionMarks)
{
    // Typed one key at a time, as a keyboard with these characters would.
    for (const QChar c : QString::fromUtf8("T = 25 °C √")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(memo, &press);
    }
    // The degree sign is one byte in the character set, the root sign has none and becomes "?".
    // The literal is split because "\xB0C" would be read as one longer hex escape.
    EXPECT_EQ(editor->Text(), "T = 25 \xB0" "C ?");
    EXPECT_EQ(editor->TextLength(), 11);
    // The emoji is two UTF-16 units but must give one "?", not two; U+2028, Unicode's line
    // separator, must become an ordinary CR LF.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("\r\n\xF0\x9F\x98\x80" "a\u2028b"));
    memo->paste();
    EXPECT_EQ(editor->Text(), "T = 25 \xB0" "C ?\r\n?a\r\nb");
}

TEST_F(EquationsWindowTest, TheUnmatchedParenthesisOfTheLineIsBold)
{
    struct Case {
        const char* typed;
        std::vector<int> bold;
    };
    // At most one parenthesis is marked. In "a(b(c)" the ")" pairs with the inner "(", leaving the
    // one at 1. In "(()))(" both 4 and 5 lack a partner, but the surplus ")" at 4 is the one
    // shown.
    const Case cases[] = {
        {"a(b(c)", {1}},
        {"a)b", {1}},
        {"f(x)+g(y)", {}},
        {"((x)", {0}},
        {"(()))(", {4}},
    };
    for (const Case& c : cases) {
        memo->clear();
        QTest::keyClicks(memo, c.typed);
        EXPECT_EQ(BoldPositions(), c.bold) << c.typed;
    }
    // Backspace looks again: removing the ")" of "f(x)" leaves "(" bold.
    memo->clear();
    QTest::keyClicks(memo, "f(x)");
    QTest::keyClick(memo, Qt::Key_Backspace);
    EXPECT_EQ(BoldPositions(), std::vector<int>{1});
    // Only the caret's line is looked at.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "g(y)");
    // The "(" of the first line keeps its mark although the caret has moved on and the new line is
    // balanced.
    EXPECT_EQ(BoldPositions(), std::vector<int>{1});
    // Typed text after the bold character is plain.
    QTest::keyClicks(memo, "(z");
    // The last typed character sits at characterCount() - 2, the separator being at - 1. The "("
    // before it has just turned bold, and the "z" must not inherit that.
    EXPECT_FALSE(BoldAt(memo->document()->characterCount() - 2));
}

TEST_F(EquationsWindowTest, CommentTogglesBracesAndTheCommentLook)
{
    editor->SetText("x = 1\r\ny = 2\r\n");
    // Start 7, length 7: five characters and CR LF. Without the trimming in PreparePopup the
    // closing brace would land on the next line.
    editor->SetSelection(7, 7);  // "y = 2" with its line break
    form->PreparePopup();
    EXPECT_EQ(editor->SelLength(), 5);  // the trailing line break leaves the selection
    EXPECT_EQ(form->Comment1->text(), QStringLiteral("Comment"));
    EXPECT_TRUE(form->Comment1->isEnabled());
    form->Comment1Click();
    EXPECT_EQ(editor->Text(), "x = 1\r\n{y = 2}\r\n");
    // Comment type 1: colour index 1 (blue), plain.
    for (int i = 6; i < 13; ++i)
        EXPECT_EQ(ColourAt(i), QColor(Qt::blue)) << i;
    EXPECT_EQ(ColourAt(2), QColor(Qt::black));

    // Now the seven characters are "{y = 2}" itself, braces included, which is what turns the menu
    // item into its undo form.
    editor->SetSelection(7, 7);
    form->PreparePopup();
    EXPECT_EQ(form->Comment1->text(), QStringLiteral("Undo Comment"));
    form->Comment1Click();
    EXPECT_EQ(editor->Text(), "x = 1\r\ny = 2\r\n");
    for (int i = 6; i < 11; ++i)
        EXPECT_EQ(ColourAt(i), QColor(Qt::black)) << i;

    // One Undo takes the whole toggle back.
    form->Undo();
    EXPECT_EQ(editor->Text(), "x = 1\r\n{y = 2}\r\n");

    editor->SetSelection(3, 0);
    form->PreparePopup();
    EXPECT_FALSE(form->Comment1->isEnabled());
    EXPECT_FALSE(form->Copy1->isEnabled());
}

// Undo takes back the user's edits only. A compile gives the comments their
// look (all looks cleared, then each comment's set, as the compiler does);
// those looks are no steps of the history of their own.
TEST_F(EquationsWindowTest, UndoTakesBackTheEditsNotTheCommentLooks)
{
    // Stands in for a compile. The offsets come from the engine's text with its CR LF, as
    // SetCommentStyle expects. FlushStyles applies the looks at once, so that the colours can be
    // read straight after.
    const auto compile = [this] {
        const std::string text = editor->Text();
        editor->ClearCommentStyle(0, -1);
        for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
            const std::size_t close = text.find('}', open);
            editor->SetCommentStyle(static_cast<int>(open) + 1, static_cast<int>(close), 0);
        }
        memo->FlushStyles();
    };
    QTest::keyClicks(memo, "{one} x = 1");
    compile();
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "{two} y = 2");
    compile();
    ASSERT_EQ(ColourAt(1), QColor(Qt::blue));
    // The second line starts at document position 12, after eleven characters and one separator,
    // so 13 is the "t" of "{two}".
    ASSERT_EQ(ColourAt(13), QColor(Qt::blue));
    const std::string typed = editor->Text();

    // Every Ctrl+Z (and the Edit menu's Undo) takes text back, down to none.
    std::vector<std::string> seen{typed};
    // The bound of 8 ends the loop if an undo step changes nothing; each text passed is kept in
    // seen for the way back.
    for (int press = 0; press < 8 && !editor->Text().empty(); ++press) {
        if (press % 2 == 0)
            QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        else
            form->Undo();
        EXPECT_NE(editor->Text(), seen.back()) << "press " << press;
        if (editor->Text().rfind("{one} x = 1", 0) == 0)
            EXPECT_EQ(ColourAt(1), QColor(Qt::blue)) << "press " << press;  // its comment keeps its look
        seen.push_back(editor->Text());
    }
    EXPECT_EQ(editor->Text(), "");
    // Redo does them again, each one a change of the text.
    for (std::size_t k = seen.size() - 1; k > 0; --k) {
        // Walks seen from its end: from the empty text seen.back(), each redo must give the entry
        // before it, up to the fully typed text at index 0.
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(editor->Text(), seen[k - 1]);
    }

    // With no edit to take back, the looks stay: nothing changes at all.
    editor->SetText("{three} z = 3");
    compile();
    DocumentSaved = true;
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->Text(), "{three} z = 3");
    EXPECT_EQ(ColourAt(1), QColor(Qt::blue));
    EXPECT_TRUE(DocumentSaved);
}

TEST_F(EquationsWindowTest, SelectingExactlyALineBreakCollapsesToACaret)
{
    editor->SetText("ab\r\ncd");
    editor->SetSelection(2, 2);
    EXPECT_EQ(editor->SelLength(), 0);
    EXPECT_EQ(editor->SelStart(), 2);
    // "b" with the CR LF after it: a break that is only part of a selection stays in it, so the
    // length remains 3.
    editor->SetSelection(1, 3);
    EXPECT_EQ(editor->SelLength(), 3);
}

TEST_F(EquationsWindowTest, HidingTheSelectionRecoloursTheTextButNotTheScrollBars)
{
    const QColor shown = memo->palette().color(QPalette::Inactive, QPalette::Highlight);
    // A new palette is a new key in the style's pixmap cache: every compile
    // left two more scroll bar pictures there.
    const qint64 vertical = memo->verticalScrollBar()->palette().cacheKey();
    const qint64 horizontal = memo->horizontalScrollBar()->palette().cacheKey();
    memo->SetHideSelection(true);
    // Hidden means that the inactive highlight takes the background's colour; the selection itself
    // remains.
    EXPECT_EQ(memo->palette().color(QPalette::Inactive, QPalette::Highlight),
              memo->palette().color(QPalette::Inactive, QPalette::Base));
    memo->SetHideSelection(false);
    EXPECT_EQ(memo->palette().color(QPalette::Inactive, QPalette::Highlight), shown);
    EXPECT_EQ(memo->verticalScrollBar()->palette().cacheKey(), vertical);
    EXPECT_EQ(memo->horizontalScrollBar()->palette().cacheKey(), horizontal);
}

TEST_F(EquationsWindowTest, AnErrorReportSelectsTheEquation)
{
    std::string text;
    for (int i = 1; i <= 200; ++i)
        text += "x" + std::to_string(i) + " = " + std::to_string(i) + "\r\n";
    editor->SetText(text);
    // Line indices count from 0, so index 150 is the equation of x151. The end offset is exclusive
    // and leaves out the line break.
    const int start = editor->LineIndex(150);
    const int end = start + static_cast<int>(editor->Line(150).size());
    ReportEquationError(3, start, end, 1);
    EXPECT_EQ(editor->SelStart(), start);
    EXPECT_EQ(editor->SelLength(), end - start);
    EXPECT_EQ(memo->textCursor().selectedText(), QStringLiteral("x151 = 151"));
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, LoadMessageText(3));
    // The line is in view.
    const QRect caret = memo->cursorRect();
    EXPECT_TRUE(memo->viewport()->rect().contains(caret.center()));
}

TEST_F(EquationsWindowTest, TextChangesMarkTheDocumentAndTheCompiledTextAsChanged)
{
    DocumentSaved = true;
    CompiledTextCurrent = true;
    QTest::keyClicks(memo, "a");
    EXPECT_FALSE(DocumentSaved);
    EXPECT_FALSE(CompiledTextCurrent);

    // Styling is no change of the text.
    DocumentSaved = true;
    CompiledTextCurrent = true;
    editor->SetCommentStyle(1, 1, 0);
    editor->ClearCommentStyle(0, -1);
    EXPECT_TRUE(DocumentSaved);
    EXPECT_TRUE(CompiledTextCurrent);

    // Neither while the document reader loads.
    memo->Loading = true;
    editor->SetText("b = 2");
    memo->Loading = false;
    EXPECT_TRUE(DocumentSaved);
}

TEST_F(EquationsWindowTest, HiddenResultWindowsAfterAChangeWhenThePreferenceAsks)
{
    platform::testing::FakeChildWindow solution(wkSolution);
    solution.shown = true;
    ChildWindows[wkSolution] = &solution;
    QTest::keyClicks(memo, "a");
    // With the preference still off, a change leaves the window alone; the next key, after the
    // preference is set, hides it.
    EXPECT_TRUE(solution.shown);
    Preferences.SetU8(7, 1);
    QTest::keyClicks(memo, "b");
    EXPECT_FALSE(solution.shown);
    // The fake window is a local of this test, so the global table must let go of its address
    // before it is destroyed.
    ChildWindows[wkSolution] = nullptr;
}

TEST_F(EquationsWindowTest, WrappedLinesGetRedMarksInTheMargin)
{
    Preferences.SetWrapLongLines(true);
    form->FormResize();
    EXPECT_EQ(memo->LeftEdge(), QFontMetrics(memo->font()).horizontalAdvance(QLatin1Char('>')) + 4);
    // The 400 b's have no space to break at and are far wider than the 600 pixel frame, so the
    // paragraph takes more than one line whatever the font.
    editor->SetText(std::string(40, 'a') + " " + std::string(400, 'b') + " + c");
    QApplication::processEvents();
    ASSERT_GT(memo->document()->firstBlock().layout()->lineCount(), 1);
    QImage margin(memo->LeftEdge(), memo->viewport()->height(), QImage::Format_RGB32);
    memo->MarginWidget()->render(&margin);
    bool red = false;
    for (int y = 0; y < margin.height() && !red; ++y)
        for (int x = 0; x < margin.width() && !red; ++x)
            red = margin.pixelColor(x, y).red() > 200 && margin.pixelColor(x, y).green() < 100;
    EXPECT_TRUE(red);

    Preferences.SetWrapLongLines(false);
    form->FormResize();
    EXPECT_EQ(memo->LeftEdge(), 5);
}

TEST_F(EquationsWindowTest, CopyRecordsItsMacroLineWithLinesAndColumns)
{
    // Static so that a lambda without captures can reach it; it outlives the test, hence the
    // clear.
    static std::vector<std::string> lines;
    lines.clear();
    AppendMacroLine = [](const std::string& line) { lines.push_back(line); };
    MacroRecording = true;
    editor->SetText("abc\r\ndefgh\r\nijklmnopqrst");
    // The third line starts at 12 (3 + 2 + 5 + 2). The end offset 22 is exclusive, so the last
    // character taken is the tenth, and the macro line names it as C10, counting from 1.
    editor->SetSelection(0, 12 + 10);  // to the tenth character of the third line
    form->Copy1Click();
    MacroRecording = false;
    AppendMacroLine = nullptr;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "COPY Equations L1 C1:L3 C10");
}

TEST(LineStarts, HoldEveryLineOfALongText)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "x=1\r\n";
    RecordLineStarts(text);
    ASSERT_EQ(LineStarts.size(), 20001u);
    EXPECT_EQ(LineStartOf(0), 0);
    // Each line is five characters long, so this start is 85000, beyond what 16 bits hold.
    EXPECT_EQ(LineStartOf(17000), 17000 * 5);
    EXPECT_EQ(LineStarts.back(), static_cast<std::int32_t>(text.size() + 1));
}

TEST_F(EquationsWindowTest, TextBeyondTheEditorsLimitIsRefusedWithMessage399)
{
    // Two characters of room: "abc" goes one over, whether pasted at once or typed. In the new
    // line case "a" leaves room for one, and the break needs two, CR and LF.
    const std::string full(kEquationsTextLimit - 2, 'x');
    editor->SetText(full);
    memo->moveCursor(QTextCursor::End);
    const std::string expected =
        "This operation exceeds the " + std::to_string(kEquationsTextLimit) + " maximum character limit of the editor.  Sorry...";
    struct Case {
        const char* how;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"paste", [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
             memo->paste();
         }},
        {"typing", [&] { QTest::keyClicks(memo, "abc"); }},
        {"new line", [&] {
             QTest::keyClicks(memo, "a");
             QTest::keyClick(memo, Qt::Key_Return);
         }},
    };
    for (const Case& c : cases) {
        editor->SetText(full);
        // SetText leaves the caret at the start, while the input is meant to go at the end.
        memo->moveCursor(QTextCursor::End);
        fakes.messages.boxes.clear();
        c.act();
        ASSERT_EQ(fakes.messages.boxes.size(), 1u) << c.how;
        EXPECT_EQ(fakes.messages.boxes[0].text, expected) << c.how;
        EXPECT_EQ(fakes.messages.boxes[0].kind, 1) << c.how;  // information
        EXPECT_LE(editor->TextLength(), kEquationsTextLimit) << c.how;
    }
}

} // namespace
} // namespace kav
