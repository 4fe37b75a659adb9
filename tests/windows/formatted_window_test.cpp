// The Formatted Equations window's content on the recording canvas: where
// equations, headers and comments go, selection and dragging, the copied
// picture's passes, printing with page-width breaks, and a layout error.
#include "tests/windows/formatted_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/text_scanning.h"
#include "runtime/error_state.h"

namespace kav {
namespace {

using testing::FormattedTest;

class FormattedWindow : public FormattedTest {
protected:
    void TearDown() override
    {
        IncludedFileList.clear();
        FormattedTest::TearDown();
    }
    void Paint()
    {
        canvas.texts.clear();
        canvas.shapes.clear();
        view.clientWidth = 800;
        view.clientHeight = 600;
        view.Paint(canvas);
    }
    const TEquationHitRec* HitOf(HEquation e) const
    {
        for (const TEquationHitRec& h : view.EquationHitList)
            if (view.HitEquation(h) == e)
                return &h;
        return nullptr;
    }
    const TEquationHitRec* HeaderHit(std::int32_t function) const
    {
        for (const TEquationHitRec& h : view.EquationHitList)
            if (h.equation == 0 && h.function == function)
                return &h;
        return nullptr;
    }
    static const TCommentRec* Comment(int n)
    {
        const TCommentRec* c = CommentList;
        for (int k = 0; c && k < n; ++k)
            c = c->next;
        return c;
    }
    // The texts drawn at or below y whose x is at least x, joined in drawing order.
    std::string TextsFrom(int x, int top, int bottom) const
    {
        std::string s;
        for (const auto& t : canvas.texts)
            if (t.x >= x && t.y >= top && t.y < bottom)
                s += t.text;
        return s;
    }
};

TEST_F(FormattedWindow, EquationsOfOneLineSideBySide)
{
    Check("a = 1; b = 2; c = 3\nd = 4");
    Paint();
    ASSERT_EQ(view.EquationHitList.size(), 4u);
    const TEquationHitRec& a = view.EquationHitList[0];
    const TEquationHitRec& b = view.EquationHitList[1];
    const TEquationHitRec& c = view.EquationHitList[2];
    const TEquationHitRec& d = view.EquationHitList[3];
    EXPECT_EQ(a.rect.top, b.rect.top);
    EXPECT_EQ(b.rect.top, c.rect.top);
    EXPECT_LT(a.rect.right, b.rect.left);
    EXPECT_LT(b.rect.right, c.rect.left);
    EXPECT_GT(d.rect.top, a.rect.bottom);
    EXPECT_EQ(d.rect.left, a.rect.left);
}

TEST_F(FormattedWindow, CommentsBesideAndBetweenEquations)
{
    Check("x = 1  \"!beside\"\n\"alone\"\ny = 2");
    Paint();
    const TCommentRec* beside = Comment(0);
    const TCommentRec* alone = Comment(1);
    ASSERT_TRUE(beside && alone && beside->isTextComment && alone->isTextComment);
    const TEquationHitRec* x = HitOf(Equation(0));
    const TEquationHitRec* y = HitOf(Equation(1));
    ASSERT_TRUE(x && y);
    // Right of its equation, on its line; the "!" is not drawn.
    EXPECT_GT(beside->displayRect.left, x->rect.right);
    EXPECT_LT(beside->displayRect.top, x->rect.bottom);
    EXPECT_EQ(TextsFrom(beside->displayRect.left, beside->displayRect.top, beside->displayRect.bottom), "beside");
    // A comment on a line of its own at the left, then a blank line.
    EXPECT_EQ(alone->displayRect.left, 10);
    EXPECT_GE(Equation(1)->layoutRect.top - alone->displayRect.top, 2 * view.LayoutLineStep);
}

TEST_F(FormattedWindow, DraggingMovesAnEquationAndAClickSelectsIt)
{
    Check("a = 1\nb = 2");
    Paint();
    const TEquationHitRec* b = HitOf(Equation(1));
    ASSERT_NE(b, nullptr);
    const TLongRect before = b->rect;
    const int x0 = canvas.Find("b")->x;
    const int cx = (before.left + before.right) / 2;
    const int cy = (before.top + before.bottom) / 2;
    view.MouseDown(cx, cy);
    view.MouseMove(cx + 30, cy);
    CanvasRect outline;
    ASSERT_TRUE(view.DragOutline(outline));
    EXPECT_EQ(outline.left, before.left + 30);
    view.MouseUp(cx + 30, cy);
    EXPECT_EQ(Equation(1)->dragX, 30);
    EXPECT_FALSE(Equation(1)->selected);
    Paint();
    EXPECT_EQ(canvas.Find("b")->x, x0 + 30);
    // Hit where it is drawn now; a click without moving toggles its selection.
    view.MouseDown(cx, cy);
    view.MouseUp(cx, cy);
    EXPECT_FALSE(Equation(1)->selected);  // the old place is empty: a click on nothing unselects
    view.MouseDown(cx + 30, cy);
    view.MouseUp(cx + 31, cy);
    EXPECT_TRUE(Equation(1)->selected);
    EXPECT_TRUE(view.IsSelected());
    Paint();
    ASSERT_FALSE(canvas.shapes.empty());
    EXPECT_EQ(canvas.shapes.back().kind, RecordingCanvas::Shape::Invert);
    EXPECT_EQ(canvas.shapes.back().rect.left, HitOf(Equation(1))->rect.left + 30);
    view.UnselectAll();
    EXPECT_FALSE(view.IsSelected());
}

TEST_F(FormattedWindow, DraggedHeaderIsHighlightedAndHitWhereDrawn)
{
    Check("FUNCTION f(a, b)\n f := a + b\nEND\ny = f(1, 2)");
    Paint();
    const TEquationHitRec* header = HeaderHit(1);
    ASSERT_NE(header, nullptr);
    const int cx = (header->rect.left + header->rect.right) / 2;
    const int cy = (header->rect.top + header->rect.bottom) / 2;
    view.MouseDown(cx, cy);
    view.MouseUp(cx, cy + 20);
    EXPECT_EQ(FunctionTable[1]->headerDragY, 20);
    view.MouseDown(cx, cy + 20);
    view.MouseUp(cx, cy + 20);
    EXPECT_EQ(FunctionTable[1]->selectedFlags[0], 1);
    Paint();
    header = HeaderHit(1);
    ASSERT_NE(header, nullptr);
    const RecordingCanvas::Text* keyword = canvas.Find("Function");
    ASSERT_NE(keyword, nullptr);
    EXPECT_EQ(keyword->y, header->rect.top + 4 + 20);  // drawn 20 lower than its stored place
    bool inverted = false;
    for (const auto& s : canvas.shapes)
        if (s.kind == RecordingCanvas::Shape::Invert && s.rect.top == header->rect.top + 20)
            inverted = true;
    EXPECT_TRUE(inverted);
    // Every compile clears the selection of header and End lines; the move stays.
    Check("FUNCTION f(a, b)\n f := a + b\nEND\ny = f(1, 2)");
    EXPECT_EQ(FunctionTable[1]->selectedFlags[0], 0);
    EXPECT_EQ(FunctionTable[1]->headerDragY, 20);
}

TEST_F(FormattedWindow, CopyDrawsOnlyTheSelectionAndClearsIt)
{
    Check("a = 1\nbb = 2\nc = 3");
    Paint();
    Equation(1)->selected = 1;
    RecordingCanvas measuring;
    int width = 0, height = 0;
    view.MeasureCopy(measuring, width, height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_EQ(Equation(1)->selected, 1);  // the measuring pass keeps the selection
    RecordingCanvas picture;
    view.PaintCopy(picture);
    std::string drawn;
    for (const auto& t : picture.texts)
        drawn += t.text;
    EXPECT_EQ(drawn, "bb  =  2");
    EXPECT_EQ(Equation(1)->selected, 0);
    // The picture is as wide as the selected equation and a margin.
    EXPECT_LT(width, 10 + 6 * 8 + 40);
}

TEST_F(FormattedWindow, PrintingBreaksALongEquationAtAPlusAndIndentsTheRest)
{
    std::string text = "y = a";
    for (int k = 1; k <= 30; ++k)
        text += " + a";
    Check(text + "\na = 1");
    TFormattedPrintTarget page;
    page.pixelsPerInchX = page.pixelsPerInchY = 96;
    page.pageWidth = 300;
    page.pageHeight = 2000;
    page.linesPerPage = 100;
    page.lineHeight = 15;
    page.leftMargin = 30;
    page.rightMargin = 20;
    view.Print(canvas, page);
    // The equation's texts on more than one line; each continuation begins with "+".
    std::map<int, std::vector<const RecordingCanvas::Text*>> rows;
    for (const auto& t : canvas.texts)
        if (t.text != " ")
            rows[t.y].push_back(&t);
    int continued = 0;
    for (const auto& [y, row] : rows) {
        const auto* first = *std::min_element(row.begin(), row.end(), [](auto* p, auto* q) { return p->x < q->x; });
        if (first->text == "+") {
            ++continued;
            EXPECT_GE(first->x, 4 * page.leftMargin / 3 - 1);
        }
        for (const auto* t : row)
            EXPECT_LE(t->x, page.pageWidth - page.rightMargin / 2) << t->text;
    }
    EXPECT_GE(continued, 1);
}

TEST_F(FormattedWindow, PrintedHeaderContinuesItsParametersOnTheNextLine)
{
    Check("PROCEDURE p(alpha1, alpha2, alpha3 : beta1, beta2, beta3)\n beta1 := alpha1\n beta2 := alpha2\n"
          " beta3 := alpha3\nEND\nCALL p(1, 2, 3 : u, v, w)");
    TFormattedPrintTarget page;
    page.pixelsPerInchX = page.pixelsPerInchY = 96;
    page.pageWidth = 260;
    page.pageHeight = 2000;
    page.linesPerPage = 100;
    page.lineHeight = 15;
    page.leftMargin = 10;
    page.rightMargin = 40;
    view.Print(canvas, page);
    const RecordingCanvas::Text* keyword = canvas.Find("Procedure");
    ASSERT_NE(keyword, nullptr);
    int below = 0;
    for (const auto& t : canvas.texts)
        if (t.y > keyword->y && t.y < keyword->y + 2 * view.LayoutLineStep && t.x > keyword->x + 40)
            ++below;
    EXPECT_GT(below, 0);  // parameters went on on the next line, indented past the keyword
}

TEST_F(FormattedWindow, CommonVariablesOfAFunctionStandUnderItsHeader)
{
    Check("FUNCTION shared(x)\n $COMMON g, h\n shared := x*g + h\nEND\ng = 9.81\nh = 1\ny = shared(2)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    Paint();
    const RecordingCanvas::Text* keyword = canvas.Find("Function");
    const RecordingCanvas::Text* common = canvas.Find("$Common g, h");
    ASSERT_NE(keyword, nullptr);
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->x, keyword->x);
    EXPECT_EQ(common->y, keyword->y + view.LayoutLineStep);
    // The statements keep clear of the $Common line.
    int below = 0;
    for (const auto& t : canvas.texts) {
        if (&t == common || t.y <= keyword->y)
            continue;
        EXPECT_GE(t.y, common->y + view.LayoutLineStep / 2) << t.text;
        ++below;
    }
    EXPECT_GT(below, 0);
}

TEST_F(FormattedWindow, FarAboveTheViewNothingIsLaidOutAgain)
{
    std::string text;
    for (int k = 1; k <= 120; ++k)
        text += "x" + std::to_string(k) + " = " + std::to_string(k) + "\n";
    Check(text);
    Paint();  // the first paint lays out everything
    const TLongRect first = Equation(0)->layoutRect;
    ASSERT_GT(view.lastContentHeight, 2000);
    view.scrollY = view.lastContentHeight - 300;
    Paint();
    for (const auto& t : canvas.texts)
        EXPECT_GT(t.y, view.scrollY - 200) << t.text;
    EXPECT_EQ(Equation(0)->layoutRect.top, first.top);  // kept its place
    EXPECT_GT(canvas.texts.size(), 10u);
}

TEST_F(FormattedWindow, IncludedFilesAreListedInGreen)
{
    Check("a = 1");
    IncludedFileList.push_back({"$Include extra.txt", 1});
    Paint();
    std::string green;
    for (const auto& t : canvas.texts)
        if (t.color == kGreen)
            green += t.text;
    EXPECT_EQ(green, "$Include extra.txt");
}

TEST_F(FormattedWindow, ALayoutErrorIsReportedAtItsEquationAndClosesTheWindow)
{
    Check("a = 1\nb = 2");
    HEquation b = Equation(1);
    b->code = {OperandVariable, 1, OperandConstant};
    b->constants = {2};
    Paint();
    EXPECT_TRUE(view.closeRequested);
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_EQ(fakes.messages.boxes.back().text, LoadMessageText(9));
    EXPECT_EQ(Selected(), "b = 2");
}

} // namespace
} // namespace kav
