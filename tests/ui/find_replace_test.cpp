#include "ui_test_support.h"

#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "runtime/text_search.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/find_dialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>

namespace kav {
namespace {

TEST(FindInTextBuffer, SearchesWithTheFindOptions)
{
    struct Case {
        const char* buffer;
        int selStart, selLength;
        const char* text;
        std::uint16_t options;
        int found;
    };
    const std::uint16_t down = kFindDown, word = kFindWholeWord, exact = kFindMatchCase;
    const Case cases[] = {
        {"abc abc", 0, 0, "abc", down, 0},
        {"abc abc", 0, 3, "abc", down, 4},           // past the previous match
        {"abc abc", 0, 0, "abc", down | word, 0},
        {"abcd", 0, 0, "abc", down | word, -1},
        {"x_abc", 0, 0, "abc", down | word, -1},      // "_" belongs to the word
        {"f(abc)", 0, 0, "abc", down | word, 2},
        {"ab abcd abc", 0, 0, "abc", down | word, 8},
        {"xabc", 1, 0, "abc", down | word, -1},        // a match never begins inside a word
        {"xabc abc", 1, 0, "abc", down | word, 5},
        {"xabc abc", 4, 0, "abc", word, -1},            // backward from inside a word
        {"x ABC", 0, 0, "abc", down, 2},              // both sides upper-cased
        {"x ABC", 0, 0, "abc", down | exact, -1},
        {"x ABC abc", 0, 0, "abc", down | exact, 6},
        {"abc abc abc", 11, 0, "abc", 0, 8},          // backward from the end: the last one first
        {"abc abc abc", 8, 0, "abc", 0, 4},
        {"abc abc", 2, 0, "abc", 0, -1},
        {"abc", 0, 0, "abcd", down, -1},
        {"", 0, 0, "a", down, -1},
        {"abc", 0, 0, "", down, -1},
        {"a\xE9" "b a\xC9" "b", 0, 3, "A\xC9" "B", down, 4},   // upper case of the character set
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindInTextBuffer(c.buffer, c.selStart, c.selLength, c.text, c.options), c.found)
            << c.buffer << " / " << c.text << " options " << c.options;
}

// The Equations window with its Find and Replace forms, as the main window wires them.
class FindReplaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        testing::ResetProgramState();
        ResetBeepState();
        area = std::make_unique<QMdiArea>();
        form = new TEquationForm;
        area->addSubWindow(form);
        area->show();
        form->Show();
        area->setActiveSubWindow(form);
        find = std::make_unique<TFindDialog>();
        replace = std::make_unique<TReplaceDialog>();
        find->equations = replace->equations = form;
        find->replaceForm = replace.get();
        replace->findForm = find.get();
        editor = form->Memo;
    }
    void TearDown() override
    {
        find.reset();
        replace.reset();
        area.reset();
        testing::ResetProgramState();
    }
    int Beeps()
    {
        // One beep a second at most: let the fake clock move on.
        fakes.clock.Advance(2000);
        return static_cast<int>(fakes.messages.beeps.size());
    }
    void OpenFind(const char* text, bool wholeWord = false, bool matchCase = false)
    {
        find->TargetKind = 1;
        find->FormActivate();
        find->FindWhat->setText(QString::fromLatin1(text));
        find->WholeWord->setChecked(wholeWord);
        find->MatchCase->setChecked(matchCase);
    }
    void OpenReplace(const char* text, const char* with, bool wholeWord = false, bool matchCase = false)
    {
        replace->FormActivate();
        replace->FindWhat->setText(QString::fromLatin1(text));
        replace->ReplaceWith->setText(QString::fromLatin1(with));
        replace->WholeWord->setChecked(wholeWord);
        replace->MatchCase->setChecked(matchCase);
    }

    platform::testing::FakeServices fakes;
    std::unique_ptr<QMdiArea> area;
    TEquationForm* form = nullptr;
    std::unique_ptr<TFindDialog> find;
    std::unique_ptr<TReplaceDialog> replace;
    TOwnerDrawMemo* editor = nullptr;
};

TEST(FindInEditorText, FindsWholeWordsBoundedOnBothSides)
{
    EXPECT_EQ(FindInEditorText("abc abc", 3, "abc", false, true), 4);
    EXPECT_EQ(FindInEditorText("abc abc", 1, "abc", false, true), 4);
    EXPECT_EQ(FindInEditorText("xabc abcd abc", 0, "abc", false, true), 10);
    EXPECT_EQ(FindInEditorText("x_abc ABC", 0, "abc", false, true), 6);
    EXPECT_EQ(FindInEditorText("x_abc ABC", 0, "abc", true, true), -1);
    EXPECT_EQ(FindInEditorText("xabc", 0, "abc", false, false), 1);
    EXPECT_EQ(FindInEditorText("abc", 1, "abc", false, false), -1);
}

TEST_F(FindReplaceTest, FindNextWalksThroughTheMatchesThenBeeps)
{
    editor->SetText("abc x\r\nABC abcd abc");
    OpenFind("abc");
    std::vector<int> found;
    for (int i = 0; i < 4; ++i) {
        find->FindNextClick();
        found.push_back(editor->SelLength() ? editor->SelStart() : -1);
    }
    EXPECT_EQ(found, (std::vector<int>{0, 7, 11, 16}));
    EXPECT_EQ(Beeps(), 0);
    find->FindNextClick();
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(find->Cancel->text(), QStringLiteral("Done"));
    EXPECT_EQ(replace->FindText, "abc");  // the forms share their search text

    // Whole word and match case, from the top of the file.
    OpenFind("abc", true, true);
    find->TopRB->setChecked(true);
    find->FindNextClick();
    EXPECT_EQ(editor->SelStart(), 0);
    find->FindNextClick();
    EXPECT_EQ(editor->SelStart(), 16);
}

TEST_F(FindReplaceTest, ReplaceHonoursMatchCaseAndWholeWord)
{
    editor->SetText("Abc abc abcd");
    editor->SetSelection(0, 3);  // "Abc": not the search text under Match case
    OpenReplace("abc", "x", false, true);
    replace->ReplaceClick();
    EXPECT_EQ(editor->Text(), "Abc abc abcd");
    EXPECT_EQ(editor->SelStart(), 4);  // the next match is selected
    EXPECT_EQ(editor->SelLength(), 3);
    replace->ReplaceClick();
    EXPECT_EQ(editor->Text(), "Abc x abcd");
    EXPECT_EQ(editor->SelStart(), 6);

    // Whole word: the selected "abc" of "abcd" is left alone.
    editor->SetSelection(6, 3);
    OpenReplace("abc", "y", true, false);
    replace->ReplaceClick();
    EXPECT_EQ(editor->Text(), "Abc x abcd");
}

TEST_F(FindReplaceTest, ReplaceAllReplacesEveryMatchOnceAsOneUndoStep)
{
    editor->SetText("aaaa");
    OpenReplace("a", "b");
    replace->ReplaceAllClick();
    EXPECT_EQ(editor->Text(), "bbbb");
    EXPECT_EQ(Beeps(), 0);  // it replaced: no not-found beep

    editor->SetText("a a\r\na");
    OpenReplace("a", "aa");
    replace->ReplaceAllClick();
    EXPECT_EQ(editor->Text(), "aa aa\r\naa");
    form->Undo();
    EXPECT_EQ(editor->Text(), "a a\r\na");

    editor->SetText("x xy x, X");
    OpenReplace("x", "z", true, false);
    replace->ReplaceAllClick();
    EXPECT_EQ(editor->Text(), "z xy z, z");
}

// Replace All tells that it found nothing to replace as Find tells that it
// found nothing: with the not-found beep, which a Replace All that replaced
// something does not give.
TEST_F(FindReplaceTest, ReplaceAllThatFindsNothingSaysSoAsFindDoes)
{
    struct Case {
        const char* text;
        int caret;
        bool fromTop;
        const char* after;
        int beeps;
    } cases[] = {
        {"abc abc", 7, false, "abc abc", 1},  // from the cursor at the end: nothing
        {"abc abc", 4, false, "abc x", 0},
        {"abc abc", 7, true, "x x", 0},
        {"xyz", 0, true, "xyz", 1},
    };
    for (const Case& c : cases) {
        editor->SetText(c.text);
        editor->SetSelection(c.caret, 0);
        Beeps();
        const int before = Beeps();
        OpenReplace("abc", "x");
        replace->TopRB->setChecked(c.fromTop);
        replace->CursorPosRB->setChecked(!c.fromTop);
        replace->ReplaceAllClick();
        EXPECT_EQ(editor->Text(), c.after) << c.text << " at " << c.caret;
        EXPECT_EQ(Beeps() - before, c.beeps) << c.text << " at " << c.caret;
    }
    // Find from the same place says it the same way.
    editor->SetText("abc abc");
    editor->SetSelection(7, 0);
    const int before = Beeps();
    OpenFind("abc");
    find->FindNextClick();
    EXPECT_EQ(Beeps() - before, 1);
}

TEST_F(FindReplaceTest, ReplaceFromTheTopGoesOnFromTheCursorAfterwards)
{
    editor->SetText("a a a");
    editor->SetSelection(5, 0);
    OpenReplace("a", "b");
    replace->TopRB->setChecked(true);
    replace->ReplaceClick();  // from the top: selects the first match
    EXPECT_EQ(editor->SelStart(), 0);
    replace->ReplaceClick();
    replace->ReplaceClick();
    EXPECT_EQ(editor->Text(), "b b a");
    EXPECT_EQ(editor->SelStart(), 4);
}

TEST_F(FindReplaceTest, ResidualsSearchHidesStartAtAndChecksWholeWord)
{
    find->TargetKind = 3;
    find->FormActivate();
    EXPECT_TRUE(find->GroupBox1->isHidden());
    EXPECT_TRUE(find->WholeWord->isChecked());
    EXPECT_TRUE(find->TopRB->isChecked());
    bool called = false;
    find->residualFind = [&](const std::string& text, bool fromCursor, bool& firstSearch, bool wholeWord, bool) {
        called = true;
        EXPECT_EQ(text, "x");
        EXPECT_FALSE(fromCursor);
        EXPECT_TRUE(firstSearch);
        EXPECT_TRUE(wholeWord);
    };
    find->FindWhat->setText(QStringLiteral("x"));
    find->FindNextClick();
    EXPECT_TRUE(called);
    find->TargetKind = 1;
    find->FormActivate();
    EXPECT_FALSE(find->GroupBox1->isHidden());
}

} // namespace
} // namespace kav
