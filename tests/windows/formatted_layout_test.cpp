// The typesetter on real compiled equations: the boxes of the typical
// constructs pinned on the recording canvas, and the rules that decide
// brackets, fractions, powers and numbers.
#include "tests/windows/formatted_test_support.h"

#include "compiler/compiled_code.h"
#include "runtime/error_state.h"

namespace kav {
namespace {

using testing::FormattedTest;

class FormattedLayout : public FormattedTest {};

TEST_F(FormattedLayout, FractionInsideARoot)
{
    const BoxList l = Layout("y = sqrt(1/x)\nx = 2");
    ASSERT_EQ(Shape(l), "y  =  V1_x");
    const TLayoutBoxRec* root = BoxOfKind(l, bkRoot);
    const TLayoutBoxRec* line = BoxOfKind(l, bkFractionLine);
    const TLayoutBoxRec* one = Box(l, "1");
    const TLayoutBoxRec* x = Box(l, "x");
    ASSERT_TRUE(root && line && one && x);
    // The numerator over the line, the denominator under it, both centred on it.
    EXPECT_EQ(one->rect, (TLongRect{57, 91, 63, 104}));
    EXPECT_EQ(line->rect, (TLongRect{55, 97, 65, 98}));
    EXPECT_EQ(x->rect, (TLongRect{57, 105, 63, 118}));
    // The root sign spans the fraction, two units above and one below it, and
    // leaves half its height plus two units for its hook on the left.
    EXPECT_EQ(root->rect, (TLongRect{38, 89, 65, 119}));
    EXPECT_EQ(line->rect.left - root->rect.left, (root->rect.bottom - root->rect.top) / 2 + 2);

    // Drawn: the bar back from the right edge, then the three strokes of the sign.
    int counter = 0;
    view.DrawFormattedEqn(l, 0, nullptr, counter, 0);
    std::vector<RecordingCanvas::Shape> lines;
    for (const auto& s : canvas.shapes)
        if (s.kind == RecordingCanvas::Shape::LineShape)
            lines.push_back(s);
    ASSERT_EQ(lines.size(), 5u);  // the root's four strokes and the fraction line
    EXPECT_EQ(lines[0].rect.top, lines[0].rect.bottom);  // the bar is level
    EXPECT_EQ(lines[0].rect.left, root->rect.right);
    // Down to the foot (a stroke's end is its rectangle's right and bottom), up again.
    EXPECT_EQ(lines[1].rect.bottom, root->rect.bottom);
    EXPECT_LT(lines[2].rect.bottom, lines[1].rect.bottom);
}

TEST_F(FormattedLayout, SubscriptedGreekName)
{
    const BoxList l = Layout("theta_max = 2");
    const TLayoutBoxRec* name = Box(l, "q_max");
    ASSERT_NE(name, nullptr) << Shape(l);
    EXPECT_EQ(name->style, kSymbolStyle);
    EXPECT_FALSE(name->greekSubscript);
    // The letter at full size, the subscript two sizes smaller plus a unit.
    EXPECT_EQ(name->width, 6 + 3 * 5 + 1);

    int counter = 0;
    view.DrawFormattedEqn(l, 10, nullptr, counter, 0);
    const RecordingCanvas::Text* theta = canvas.Find("q");
    const RecordingCanvas::Text* m = canvas.Find("m");
    ASSERT_TRUE(theta && m);
    EXPECT_EQ(theta->font.face, "Symbol");
    EXPECT_EQ(m->font.face, "Arial");
    EXPECT_EQ(m->font.height, 11);
    EXPECT_EQ(m->x, theta->x + 6 + 1);
    EXPECT_EQ(m->y, theta->y + 13 / 3);

    // A Greek subscript is drawn in the Symbol face too.
    const BoxList l2 = Layout("T_alpha = 2");
    const TLayoutBoxRec* t = Box(l2, "T_a");
    ASSERT_NE(t, nullptr) << Shape(l2);
    EXPECT_EQ(t->style, 0);
    EXPECT_TRUE(t->greekSubscript);
}

TEST_F(FormattedLayout, SumWithLimits)
{
    const BoxList l = Layout("s = sum(x[i]^2, i=1, 3)\nx[1] = 1; x[2] = 2; x[3] = 3");
    EXPECT_EQ(Shape(l), "s  =  SUMi=13(x_i\xA0^2)");
    const TLayoutBoxRec* sign = BoxOfKind(l, bkSum);
    const TLayoutBoxRec* lower = Box(l, "i=1");
    const TLayoutBoxRec* upper = Box(l, "3");
    const TLayoutBoxRec* two = Box(l, "2");
    ASSERT_TRUE(sign && lower && upper && two);
    EXPECT_EQ(sign->size, 24);
    EXPECT_EQ(lower->size, 10);
    EXPECT_EQ(upper->size, 10);
    // The limits under and over the sign, centred on it two units to the left.
    EXPECT_EQ(sign->rect, (TLongRect{39, 93, 57, 117}));
    EXPECT_EQ(lower->rect, (TLongRect{38, 115, 53, 125}));
    EXPECT_EQ(upper->rect, (TLongRect{43, 87, 48, 97}));
    // The summand after the sign with its raised, smaller power.
    const TLayoutBoxRec* open = Box(l, "(");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->rect.left, sign->rect.right + 4);
    EXPECT_EQ(two->size, 10);
    EXPECT_LT(two->rect.top, open->rect.top);

    int counter = 0;
    view.DrawFormattedEqn(l, 0, nullptr, counter, 0);
    const RecordingCanvas::Text* s = canvas.Find("S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->font.face, "Symbol");
    EXPECT_EQ(s->font.height, 24);
}

TEST_F(FormattedLayout, IntegralWithLimits)
{
    const BoxList l = Layout("z = integral(2*t, t, 0, 10)");
    EXPECT_EQ(Shape(l), "z  =  INT100(2 * t) dt");
    const TLayoutBoxRec* sign = BoxOfKind(l, bkIntegral);
    const TLayoutBoxRec* upper = Box(l, "10");
    const TLayoutBoxRec* lower = Box(l, "0");
    const TLayoutBoxRec* open = Box(l, "(");
    const TLayoutBoxRec* d = Box(l, "d");
    ASSERT_TRUE(sign && upper && lower && open && d);
    EXPECT_GE(sign->size, view.baseSize + 2);
    // The limits four sizes smaller, the upper one at the top right of the
    // sign, the lower one at its foot; the integrand after the sign.
    EXPECT_EQ(upper->size, view.baseSize - 4);
    EXPECT_EQ(lower->size, view.baseSize - 4);
    EXPECT_LT(upper->rect.top, sign->rect.top);
    EXPECT_GT(lower->rect.bottom, sign->rect.bottom);
    EXPECT_GT(upper->rect.left, lower->rect.left);
    EXPECT_EQ(open->rect.left, sign->rect.right);
    EXPECT_GT(d->rect.left, Box(l, ")")->rect.right);

    // Divisions in the limits stay in line, and only there.
    EXPECT_EQ(Shape(Layout("z = integral(t/a, t, 0, a/b)\na = 1\nb = 2")), "z  =  INTa / b0(t / a) dt");
    EXPECT_EQ(Shape(Layout("z = x/a + integral(t, t, 0, 2)\na = 1\nx = 2")), "z  =  x_a + INT20(t) dt");
    EXPECT_TRUE(IntegralLimitHasDivision("z=integral(t,t,0,(a/b))"));
    EXPECT_FALSE(IntegralLimitHasDivision("z=integral(t/a,t,0,1)"));

    int counter = 0;
    view.DrawFormattedEqn(l, 0, nullptr, counter, 0);
    const RecordingCanvas::Text* integral = canvas.Find(std::string(1, static_cast<char>(242)));
    ASSERT_NE(integral, nullptr);
    EXPECT_EQ(integral->font.face, "Symbol");
    EXPECT_EQ(integral->font.height, sign->size);
}

TEST_F(FormattedLayout, CallWithSeveralArguments)
{
    const BoxList l = Layout("FUNCTION f(a, b, c)\n f := a + b * c\nEND\ny = f(1, x, 3)\nx = 2", 0);
    ASSERT_EQ(Shape(l), "y  =  f(1, x, 3)") << Shape(l);
    const TLayoutBoxRec* name = Box(l, "f");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->style, 1);
    EXPECT_FALSE(name->functionName);  // only one-argument calls take a power after the name
    // Each separator a unit right of its argument, each argument a unit right of its separator.
    std::vector<const TLayoutBoxRec*> items;
    for (const TLayoutBoxRec& b : l)
        if (b.size > 0)
            items.push_back(&b);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->text == ", ") {
            EXPECT_EQ(items[i]->kind, bkBreak);
            EXPECT_EQ(items[i]->rect.left, items[i - 1]->rect.right + 1);
            EXPECT_EQ(items[i + 1]->rect.left, items[i]->rect.right + 1);
        }
}

// The rules for brackets, fractions, powers and numbers, as the text each layout reads.
TEST_F(FormattedLayout, BracketsFractionsPowersAndNumbers)
{
    struct Case {
        const char* rhs;
        const char* shape;
    } cases[] = {
        {"1/2", "1 / 2"},              // two digits stay in line
        {"3/4", "3 / 4"},
        {"1/a", "1_a"},                // a name makes a stacked fraction
        {"12/4", "12_4"},              // so does a number of two digits
        {"a/b/c", "a_b * c"},          // one fraction over b c
        {"(a+b)^2", "(a + b)^2"},
        {"a^(b+c)", "a^(b + c)"},
        {"sin(a)^2", "sin^2(a)"},      // the power after the name
        {"a - (b - c)", "a - (b - c)"},
        {"a + (b - c)", "a + b - c"},
        {"(a+b)*c", "(a + b) * c"},
        {"-(a+b)", "-(a + b)"},
        {"abs(a - b)", "|a - b|"},
        {"3.14159265359", "pi"},
        {"3.1416", "3.1416"},
        {"2500000", "2.5E6"},
        {"123456", "123456"},
        {"1.5e6", "1.5E6"},
    };
    for (const Case& c : cases) {
        const BoxList l = Layout(std::string("y = ") + c.rhs + "\na = 1\nb = 2\nc = 3");
        EXPECT_EQ(Shape(l), std::string("y  =  ") + c.shape) << c.rhs;
    }
    // A number with an exponent is drawn as a power of ten.
    const BoxList l = Layout("y = 1500000");
    const TLayoutBoxRec* number = Box(l, "1.5E6");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->kind, bkExponentNumber);
    int counter = 0;
    view.DrawFormattedEqn(l, 0, nullptr, counter, 0);
    const RecordingCanvas::Text* ten = canvas.Find("10");
    const RecordingCanvas::Text* six = canvas.Find("6");
    ASSERT_TRUE(ten && six && canvas.Find(std::string(1, static_cast<char>(215))));
    EXPECT_EQ(six->font.height, 13 - 3);
    EXPECT_LT(six->y, ten->y);
}

TEST_F(FormattedLayout, NestedTallBracketsAlternateSquareAndRound)
{
    const BoxList l = Layout("y = (((a/b + 1)*c + 1)*d + 1)*e\na=1\nb=2\nc=3\nd=4\ne=5");
    int opens = 0;
    for (const TLayoutBoxRec& b : l)
        if (b.kind == bkOpenBracket)
            ++opens;
    ASSERT_EQ(opens, 3) << Shape(l);
    int counter = 0;
    view.DrawFormattedEqn(l, 0, nullptr, counter, 0);
    EXPECT_EQ(counter, 0);
    // Drawn from the outside in: square (three lines), round (an arc), square.
    std::string kinds;
    for (const auto& s : canvas.shapes)
        kinds += s.kind == RecordingCanvas::Shape::ArcShape ? 'A' : 'L';
    const std::size_t arc = kinds.find('A');
    ASSERT_NE(arc, std::string::npos);
    EXPECT_EQ(kinds.substr(0, 3), "LLL");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'A'), 2);  // the inner pair's two halves
}

TEST_F(FormattedLayout, LeftoverEntriesAreASyntaxError)
{
    Check("y = 1");
    HEquation e = Equation(0);
    ASSERT_NE(e, nullptr);
    // A malformed line: two entries are left on the stack.
    e->code = {OperandVariable, 1, OperandConstant};
    ErrorNumber = 0;
    EXPECT_TRUE(view.doFormatEqn(e, 0, 0).empty());
    EXPECT_EQ(ErrorNumber, 9);
    e->code = {OperandVariable, 1, OpPlus};
    ErrorNumber = 0;
    EXPECT_TRUE(view.doFormatEqn(e, 0, 0).empty());
    EXPECT_EQ(ErrorNumber, 3);
}

} // namespace
} // namespace kav
