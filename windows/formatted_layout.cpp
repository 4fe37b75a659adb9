// The equation typesetter: the postfix code of an equation is walked once
// with a stack of box lists, as an evaluator would walk it with values; each
// operator pops its operands, places them relative to each other and pushes
// the combined list. The drawing pass draws a list through the primitives.
#include "windows/formatted_pass.h"

#include "compiler/compiled_code.h"
#include "compiler/duplicate_loops.h"
#include "compiler/problem_model.h"
#include "compiler/statements.h"
#include "compiler/unit_functions.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/preferences.h"
#include "variables/constants.h"
#include "variables/unit_system.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kav {

namespace {

constexpr char kMinusChar = static_cast<char>(150);
constexpr char kCentredDot = static_cast<char>(183);
constexpr char kLoweredEnd = 11;
constexpr std::size_t kMaxStack = 1100;

void Widen(TLayoutBoxRec& b, int d)
{
    b.width += d;
    b.rect.right += d;
}

// Moves a box so that its left edge is at x.
void PlaceBoxAt(TLayoutBoxRec& b, int x)
{
    const int dx = x - b.rect.left;
    b.rect.left += dx;
    b.rect.right += dx;
}

bool InExponentScan(const TLayoutBoxRec& b, bool& inExponent)
{
    // Returns whether the box lies inside an exponent group.
    if (b.mark == kMarkExponentFirst)
        inExponent = true;
    const bool inside = inExponent;
    if (b.mark == kMarkExponentLast || b.exponentEnd)
        inExponent = false;
    return inside;
}

void Union(TLongRect& u, const TLongRect& r, bool& any)
{
    if (!any) {
        u = r;
        any = true;
        return;
    }
    u.left = std::min(u.left, r.left);
    u.top = std::min(u.top, r.top);
    u.right = std::max(u.right, r.right);
    u.bottom = std::max(u.bottom, r.bottom);
}

} // namespace

// ---------------------------------------------------------------- boxes

TLayoutBoxRec TFormattedView::NewLayoutBox(const std::string& source, int size, int style)
{
    TLayoutBoxRec b;
    std::string text = source.substr(0, 30);
    int minus = 0;
    for (char& c : text)
        if (c == '-') {
            c = kMinusChar;
            ++minus;
        }
    b.text = text;
    b.face = faceNumber;
    b.size = size;
    b.style = style;
    TextSizeStyle(size, style);
    b.height = GetFontHeight("Hg");
    if (b.height == 15)
        b.height = 16;
    std::string plain;
    for (char c : text)
        if (c != 5 && c != 6)
            plain += c;
    b.width = StringWidth(plain) + 2 * minus * LayoutUnitX;
    const std::size_t underscore = text.find('_');
    if (underscore != std::string::npos) {
        const std::string before = text.substr(0, underscore);
        const std::string after = text.substr(underscore + 1);
        int w = StringWidth(before);
        if (text.find('@') != std::string::npos) {
            w -= StringWidth("@");
            b.height = GetFontHeight("D");
        }
        if (text.find(kLoweredEnd) != std::string::npos)
            w -= StringWidth(std::string(1, kLoweredEnd));
        TextSizeStyle(size - 2, style);
        w += StringWidth(after) + LayoutUnitX;
        TextSizeStyle(size, style);
        b.width = w;
    }
    if (text.find("\\.") != std::string::npos)
        b.width -= StringWidth("\\.");
    for (const char* accent : {"\\*", "\\_", "\\^"})
        if (text.find(accent) != std::string::npos)
            b.width -= StringWidth("\\");
    const int y = pass_ ? pass_->y : 0;
    b.rect = {0, y, b.width, y + b.height};
    return b;
}

int TFormattedView::RightEdge(const BoxList& list)
{
    if (list.empty())
        return 0;
    int right = list.front().rect.right;
    for (const TLayoutBoxRec& b : list)
        if (b.size > 0)
            right = std::max(right, b.rect.right);
    return right;
}

int TFormattedView::GetWidth(const BoxList& list)
{
    if (list.empty())
        return 0;
    int right = INT_MIN;
    for (const TLayoutBoxRec& b : list) {
        if (b.size <= 0)
            continue;
        int w = b.width;
        if (!b.text.empty() && b.text.back() == '_') {
            TextSizeStyle(b.size, b.style);
            w -= StringWidth("_") / 3;
        }
        right = std::max(right, b.rect.left + w);
    }
    if (right == INT_MIN)
        return 0;
    return right - list.front().rect.left;
}

TLongRect TFormattedView::ListBounds(const BoxList& list, bool withoutExponents)
{
    TLongRect u;
    bool any = false;
    bool inExponent = false;
    for (const TLayoutBoxRec& b : list) {
        const bool inside = InExponentScan(b, inExponent);
        if (b.size <= 0 || (withoutExponents && inside))
            continue;
        Union(u, b.rect, any);
    }
    if (!any && !list.empty())
        u = list.front().rect;
    return u;
}

int TFormattedView::GetHeight(const BoxList& list) const
{
    const TLongRect u = ListBounds(list, true);
    return u.bottom - u.top;
}

int TFormattedView::BoxListAxis(BoxList& list) const
{
    if (list.empty())
        return 0;
    if (list.size() == 1)
        return (list[0].rect.top + list[0].rect.bottom) / 2;
    TLongRect u;
    bool any = false;
    bool inExponent = false;
    TLayoutBoxRec* widest = nullptr;
    for (TLayoutBoxRec& b : list) {
        const bool inside = InExponentScan(b, inExponent);
        if (b.width <= 0 || inside)
            continue;
        Union(u, b.rect, any);
        if (b.kind == bkFractionLine || b.kind == -bkFractionLine) {
            if (!widest || b.width > widest->width)
                widest = &b;
        }
    }
    for (TLayoutBoxRec& b : list)
        if (b.kind == -bkFractionLine)
            b.kind = bkFractionLine;
    if (widest) {
        widest->kind = -bkFractionLine;
        return widest->rect.top + 9 * LayoutUnitY;
    }
    if (!any)
        return (list[0].rect.top + list[0].rect.bottom) / 2;
    return (u.top + u.bottom) / 2;
}

void TFormattedView::AlignBoxAxis(BoxList& a, BoxList& b) const
{
    ShiftV(b, BoxListAxis(a) - BoxListAxis(b));
}

void TFormattedView::AppendBoxList(BoxList& list, BoxList tail)
{
    list.insert(list.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
}

void TFormattedView::WrapInGroup(BoxList& list) const
{
    if (list.empty())
        return;
    if (!list.front().IsGroup()) {
        TLayoutBoxRec group;
        group.size = -1;
        group.face = faceNumber;
        group.rect = list.front().rect;
        list.insert(list.begin(), group);
    }
    TLongRect u;
    bool any = false;
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i].size > 0)
            Union(u, list[i].rect, any);
    if (any)
        list.front().rect = u;
}

void TFormattedView::ClearSpacingKind(BoxList& list)
{
    for (TLayoutBoxRec& b : list)
        if (b.kind == bkBreak)
            b.kind = bkText;
}

bool TFormattedView::NeedsBrackets(const BoxList& list)
{
    int depth = 0;
    bool r = false, s = false, o = false;
    for (const TLayoutBoxRec& b : list) {
        const bool open = b.text == "(" || b.kind == bkOpenBracket || b.kind == bkOpenBracket2;
        const bool close = b.text == ")" || b.kind == bkCloseBracket || b.kind == bkCloseBracket2;
        if (b.mark == 5 || b.mark == 6) {
            r = true;
            s = true;
        }
        if (open) {
            if (!s)
                o = true;
            ++depth;
        }
        if (close) {
            --depth;
            if (depth == 0) {
                if (o)
                    r = false;
                o = false;
            }
        }
    }
    return r;
}

void TFormattedView::AddBrackets(BoxList& list)
{
    if (list.empty())
        return;
    const int h = GetHeight(list);
    const TLongRect bounds = ListBounds(list, true);
    const int bottom = bounds.bottom;
    const int listLeft = LeftEdge(list);
    TLayoutBoxRec open, close;
    if (std::abs(h - H) < 2) {
        // Brackets round a shrunk list (an exponent, a limit) shrink with it.
        int size = 0;
        for (const TLayoutBoxRec& b : list)
            if (b.size > 0 && (b.kind == bkText || b.kind == bkBreak))
                size = std::max(size, b.size);
        if (size <= 0 || size > baseSize)
            size = baseSize;
        open = NewLayoutBox("(", size, 0);
        Widen(open, LayoutUnitX);
        close = NewLayoutBox(")", size, 0);
    } else {
        open = NewLayoutBox("", baseSize, 0);
        close = NewLayoutBox("", baseSize, 0);
        open.kind = bkOpenBracket;
        close.kind = bkCloseBracket;
        const int w = std::max(h / 5, 7 * LayoutUnitX);
        for (TLayoutBoxRec* b : {&open, &close}) {
            b->height = h;
            b->width = w;
            b->rect.right = b->rect.left + w;
        }
    }
    for (TLayoutBoxRec* b : {&open, &close}) {
        b->rect.bottom = bottom;
        b->rect.top = bottom - h;
    }
    PlaceBoxAt(open, listLeft);
    ShiftH(list, open.width);
    PlaceBoxAt(close, RightEdge(list) + LayoutUnitX);
    BoxList result;
    result.push_back(open);
    AppendBoxList(result, std::move(list));
    result.push_back(close);
    list = std::move(result);
    WrapInGroup(list);
}

// ---------------------------------------------------------------- stack

BoxList TFormattedView::Pop()
{
    if (!pass_ || pass_->stack.empty())
        return {};
    BoxList top = std::move(pass_->stack.back());
    pass_->stack.pop_back();
    return top;
}

void TFormattedView::Push(BoxList list)
{
    if (!pass_)
        return;
    if (pass_->stack.size() >= kMaxStack) {
        ErrorNumber = 9;
        return;
    }
    pass_->stack.push_back(std::move(list));
}

std::string TFormattedView::ConstantNumberText(const BoxList& list, bool& ok) const
{
    // A number box, or a group of a minus sign and a number box.
    ok = false;
    std::string text;
    for (const TLayoutBoxRec& b : list) {
        if (b.size <= 0)
            continue;
        text += b.text;
    }
    for (char& c : text)
        if (c == kMinusChar)
            c = '-';
    RemoveBlanks(text);
    ok = !text.empty();
    return text;
}

bool TFormattedView::TopNumber(int& value)
{
    BoxList top = Pop();
    bool ok = false;
    const std::string text = ConstantNumberText(top, ok);
    if (!ok)
        return false;
    value = TextToInteger(text, ok);
    return ok;
}

bool TFormattedView::SubCode(int& value, bool nilWhenNotNumber)
{
    // The sub-code lies beneath the arguments: the caller has taken them off.
    if (TopNumber(value))
        return true;
    if (nilWhenNotNumber)
        pass_->nil = true;
    return false;
}

// ---------------------------------------------------------------- operators

BoxList TFormattedView::LayoutBinary(std::int32_t code, BoxList left, BoxList right)
{
    const int ux = LayoutUnitX;
    std::string text;
    int kind = bkText;
    int extra = 0;
    switch (code) {
    case OpArgumentSeparator:
        text = std::string(1, ArgumentSeparator) + " ";
        break;
    case OpPlus:
        text = " + ";
        kind = bkBreak;
        extra = ux;
        break;
    case OpMinus:
        text = std::string(" ") + kMinusChar + " ";
        kind = bkBreak;
        extra = 3 * ux;
        if (NeedsBrackets(right))
            AddBrackets(right);
        break;
    case OpEquals:
        text = pass_ && pass_->bodyKind > 0 ? " := " : "  =  ";
        break;
    case OpTimes:
        text = std::string(" ") + kCentredDot + " ";
        kind = bkBreak;
        extra = ux;
        if (NeedsBrackets(left))
            AddBrackets(left);
        if (NeedsBrackets(right))
            AddBrackets(right);
        break;
    default:
        text = " ? ";
        break;
    }
    TLayoutBoxRec op = NewLayoutBox(text, baseSize, 0);
    Widen(op, extra);
    op.kind = kind;
    op.mark = code;
    const int at = LeftEdge(left) + GetWidth(left) + (code == OpTimes ? ux : 2 * ux);
    PlaceBoxAt(op, at);
    BoxList opList{op};
    AlignBoxAxis(left, opList);
    ShiftH(right, opList[0].rect.left + opList[0].width - LeftEdge(right));
    AlignBoxAxis(opList, right);
    AppendBoxList(left, std::move(opList));
    AppendBoxList(left, std::move(right));
    WrapInGroup(left);
    return left;
}

BoxList TFormattedView::LayoutFraction(BoxList numerator, BoxList denominator)
{
    const int ux = LayoutUnitX;
    const int uy = LayoutUnitY;
    auto singleDigit = [](const BoxList& l) {
        return l.size() == 1 && l[0].text.size() == 1 && l[0].text[0] >= '0' && l[0].text[0] <= '9';
    };
    if (inlineDivision || (singleDigit(numerator) && singleDigit(denominator))) {
        TLayoutBoxRec slash = NewLayoutBox(" / ", baseSize, 0);
        slash.mark = kMarkInlineSlash;
        Widen(slash, 2 * ux);
        PlaceBoxAt(slash, RightEdge(numerator) + ux);
        BoxList s{slash};
        AlignBoxAxis(numerator, s);
        ShiftH(denominator, s[0].rect.left + s[0].width - LeftEdge(denominator));
        AlignBoxAxis(s, denominator);
        AppendBoxList(numerator, std::move(s));
        AppendBoxList(numerator, std::move(denominator));
        WrapInGroup(numerator);
        return numerator;
    }
    const int widthN = GetWidth(numerator);
    const int widthD = GetWidth(denominator);
    const int w = std::max(widthN, widthD) + 4 * uy;
    ClearSpacingKind(numerator);
    ClearSpacingKind(denominator);
    const TLongRect nb = ListBounds(numerator, false);
    TLayoutBoxRec line = NewLayoutBox("", baseSize, 0);
    line.kind = bkFractionLine;
    line.mark = kMarkFractionLine;
    line.width = w;
    line.height = ux;
    line.rect.left = LeftEdge(numerator);
    line.rect.right = line.rect.left + w;
    line.rect.top = nb.bottom - H;
    line.rect.bottom = line.rect.top + uy;
    int largestBottom = INT_MIN;
    for (const TLayoutBoxRec& b : numerator)
        largestBottom = std::max(largestBottom, b.rect.bottom);
    ShiftV(numerator, line.rect.bottom - largestBottom + 6 * ux);
    ShiftH(numerator, (w - widthN) / 2);
    const TLongRect db = ListBounds(denominator, false);
    ShiftV(denominator, line.rect.top - db.top + H - 5 * uy);
    ShiftH(denominator, line.rect.left - LeftEdge(denominator) + (w - widthD) / 2);
    BoxList result;
    TLayoutBoxRec group;
    group.size = -1;
    group.kind = bkFractionGroup;
    group.face = faceNumber;
    result.push_back(group);
    AppendBoxList(result, std::move(numerator));
    result.push_back(line);
    AppendBoxList(result, std::move(denominator));
    TLongRect u;
    bool any = false;
    for (std::size_t i = 1; i < result.size(); ++i)
        if (result[i].size > 0)
            Union(u, result[i].rect, any);
    result.front().rect = u;
    return result;
}

BoxList TFormattedView::LayoutPower(BoxList base, BoxList exponent)
{
    const int uy = LayoutUnitY;
    ClearSpacingKind(exponent);
    for (TLayoutBoxRec& b : exponent) {
        if (b.size > 5)
            b.size -= 3;
        b.rect.left = b.rect.left * 7 / 8;
        b.rect.top = b.rect.top * 7 / 8;
        b.rect.right = b.rect.right * 7 / 8;
        b.rect.bottom = b.rect.bottom * 7 / 8;
        b.width = b.rect.right - b.rect.left;
    }
    const bool marked = std::any_of(exponent.begin(), exponent.end(), [](const TLayoutBoxRec& b) { return b.mark != 0; });
    if (marked) {
        AddBrackets(exponent);
        ShiftH(exponent, -1);
    }
    exponent.front().mark = kMarkExponentFirst;
    if (exponent.size() == 1)
        exponent.front().exponentEnd = true;
    else
        exponent.back().mark = kMarkExponentLast;

    // The name of a one-argument call takes the exponent: sin²(x).
    std::size_t nameAt = 0;
    while (nameAt < base.size() && base[nameAt].IsGroup())
        ++nameAt;
    bool afterName = false;
    if (nameAt < base.size() && base[nameAt].functionName) {
        afterName = true;
        int depth = 0;
        bool seenGroup = false;
        for (std::size_t i = nameAt + 1; i < base.size(); ++i) {
            const TLayoutBoxRec& b = base[i];
            const bool open = b.text == "(" || b.kind == bkOpenBracket || b.kind == bkOpenBracket2;
            const bool close = b.text == ")" || b.kind == bkCloseBracket || b.kind == bkCloseBracket2;
            if (open)
                ++depth;
            if (close) {
                --depth;
                if (depth == 0)
                    seenGroup = true;
                continue;
            }
            if (seenGroup && depth == 0 && b.mark != 0 && !b.IsGroup()) {
                afterName = false;
                break;
            }
        }
    }
    if (afterName) {
        TLayoutBoxRec& name = base[nameAt];
        ShiftH(exponent, name.rect.right - LeftEdge(exponent));
        ShiftV(exponent, name.rect.top - BoxListAxis(exponent) + 3 * uy);
        const int expRight = RightEdge(exponent);
        const int restLeft = nameAt + 1 < base.size() ? base[nameAt + 1].rect.left : expRight;
        for (std::size_t i = nameAt + 1; i < base.size(); ++i) {
            base[i].rect.left += expRight - restLeft;
            base[i].rect.right += expRight - restLeft;
        }
        base.insert(base.begin() + static_cast<std::ptrdiff_t>(nameAt) + 1, exponent.begin(), exponent.end());
    } else {
        if (std::any_of(base.begin(), base.end(), [](const TLayoutBoxRec& b) { return b.mark != 0; }))
            AddBrackets(base);
        const TLongRect bb = ListBounds(base, true);
        ShiftH(exponent, RightEdge(base) - LeftEdge(exponent));
        ShiftV(exponent, bb.top - BoxListAxis(exponent) + 3 * uy);
        const int axisBase = BoxListAxis(base);
        const int expBottom = ListBounds(exponent, false).bottom;
        if (axisBase < expBottom - 3 * uy)
            ShiftV(exponent, -(expBottom - axisBase));
        AppendBoxList(base, std::move(exponent));
    }
    WrapInGroup(base);
    return base;
}

BoxList TFormattedView::LayoutNegate(BoxList operand)
{
    int depth = 0;
    bool bracket = false;
    for (const TLayoutBoxRec& b : operand) {
        if (b.kind == bkOpenBracket || b.kind == bkOpenBracket2)
            ++depth;
        else if (b.kind == bkCloseBracket || b.kind == bkCloseBracket2)
            --depth;
        else if (depth == 0 && (b.mark == 5 || b.mark == 6))
            bracket = true;
    }
    if (bracket)
        AddBrackets(operand);
    TLayoutBoxRec minus = NewLayoutBox(std::string(1, kMinusChar), baseSize, 0);
    // The sign's own spacing is counted once, not twice.
    minus.width -= 2 * LayoutUnitX;
    minus.rect.right -= 2 * LayoutUnitX;
    Widen(minus, 2 * LayoutUnitX);
    PlaceBoxAt(minus, LeftEdge(operand));
    BoxList m{minus};
    AlignBoxAxis(operand, m);
    ShiftH(operand, m[0].width);
    AppendBoxList(m, std::move(operand));
    WrapInGroup(m);
    return m;
}

BoxList TFormattedView::LayoutAbs(BoxList operand)
{
    ClearSpacingKind(operand);
    const int uy = LayoutUnitY;
    const int h = GetHeight(operand);
    const int bottom = ListBounds(operand, true).bottom;
    TLayoutBoxRec right = NewLayoutBox("", baseSize, 0);
    right.kind = bkBar;
    right.width = 7 * LayoutUnitX;
    right.height = h;
    PlaceBoxAt(right, RightEdge(operand));
    right.rect.right = right.rect.left + right.width;
    right.rect.bottom = bottom + 2 * uy;
    right.rect.top = right.rect.bottom - h;
    TLayoutBoxRec left = right;
    PlaceBoxAt(left, LeftEdge(operand));
    left.rect.bottom = bottom + 2 * uy;
    left.rect.top = bottom + 4 * uy - h;
    ShiftH(operand, 7 * LayoutUnitX);
    right.rect.left += 7 * LayoutUnitX;
    right.rect.right += 7 * LayoutUnitX;
    BoxList result{left};
    AppendBoxList(result, std::move(operand));
    result.push_back(right);
    WrapInGroup(result);
    return result;
}

BoxList TFormattedView::LayoutSqrt(BoxList operand)
{
    ClearSpacingKind(operand);
    const TLongRect ob = ListBounds(operand, false);
    TLayoutBoxRec root = NewLayoutBox("", baseSize, 0);
    root.kind = bkRoot;
    root.rect = ob;
    root.rect.top -= 2 * LayoutUnitY;
    root.rect.bottom += LayoutUnitY;
    const int d = (root.rect.bottom - root.rect.top) / 2 + 2 * LayoutUnitX;
    root.width = d + GetWidth(operand);
    root.height = root.rect.bottom - root.rect.top;
    ShiftH(operand, d);
    const TLongRect moved = ListBounds(operand, false);
    root.rect.left = std::min(root.rect.left, moved.left);
    root.rect.right = std::max(root.rect.left + root.width, moved.right);
    BoxList result{root};
    AppendBoxList(result, std::move(operand));
    return result;
}

// ---------------------------------------------------------------- operands

std::string TFormattedView::FormatConstantText(real value)
{
    std::string text;
    if (std::fabs(value) > 1E6L) {
        text = FormatNumberText({nfExponential, 5, 0}, value);
        for (;;) {
            const std::size_t e = text.find('E');
            if (e == std::string::npos || e == 0 || text[e - 1] != '0')
                break;
            text.erase(e - 1, 1);
        }
        ReplaceAllText("E-0", "E-", text, 255);
        if (text.size() >= 3 && text.compare(text.size() - 3, 3, "E+0") == 0)
            text.erase(text.size() - 3);
        ReplaceAllText("E+0", "E+", text, 255);
        ReplaceAllText(".E", "E", text, 255);
        ReplaceAllText("E+", "E", text, 255);
        return text;
    }
    bool found = false;
    for (int digits = 2; digits <= 9 && !found; ++digits) {
        AutoFormatDigits = digits;
        text = FormatValueText({nfAutomatic, static_cast<std::int16_t>(digits), 0}, value);
        bool ok = false;
        const real back = ParseNumberText(text, ok);
        found = ok && back == value;
    }
    if (!found) {
        AutoFormatDigits = 4;
        text = FormatValueText({nfAutomatic, 4, 0}, value);
    }
    AutoFormatDigits = 4;
    return text;
}

BoxList TFormattedView::NameBox(const std::string& stored, bool)
{
    std::string name = stored;
    const HEquation eq = pass_->shown;
    if (CurrentModule && CurrentModule->complexMode && eq && eq->imaginaryPart != kRealPartOnlyEquation &&
        eq->imaginaryPart != kImaginaryPartOnlyEquation && eq->imaginaryPart != 2 && name.size() > 2) {
        const std::string tail = UpperCase(name.substr(name.size() - 2));
        if (tail == "_R" || tail == "_I")
            name.resize(name.size() - 2);
    }
    if (Preferences.Subscripts()) {
        const std::size_t open = name.find('[');
        if (open != std::string::npos && !name.empty() && name.back() == ']') {
            name.pop_back();
            name[open] = '_';
        }
    }
    bool greek = false;
    FormatVariableName(name, kMaxNameLength, greek);
    bool greekSub = false, greekSecond = false;
    const std::size_t u = name.find('_');
    if (u != std::string::npos && u + 1 < name.size()) {
        std::string rest = name.substr(u + 1);
        std::string second;
        const std::size_t u2 = rest.find('_');
        if (u2 != std::string::npos) {
            second = rest.substr(u2 + 1);
            rest = rest.substr(0, u2);
            FormatVariableName(second, kMaxNameLength, greekSecond);
        }
        FormatVariableName(rest, kMaxNameLength, greekSub);
        name = name.substr(0, u + 1) + rest + (u2 != std::string::npos ? "_" + second : std::string());
    }
    TLayoutBoxRec b = NewLayoutBox(name, baseSize, greek ? kSymbolStyle : 0);
    b.greekSubscript = greekSub;
    b.greekSecondSubscript = greekSecond;
    return {b};
}

bool TFormattedView::DoOperand(std::int32_t code)
{
    Pass& p = *pass_;
    const std::vector<std::int32_t>& words = p.equation->code;
    auto operandWord = [&](std::int32_t& w) {
        if (p.index >= words.size()) {
            ErrorNumber = 3;
            return false;
        }
        w = words[p.index++];
        return true;
    };
    std::int32_t w = 0;
    switch (code) {
    case OperandConstant: {
        if (p.constant >= p.equation->constants.size()) {
            ErrorNumber = 3;
            return false;
        }
        const real value = p.equation->constants[p.constant++];
        if (value == kPi) {
            TLayoutBoxRec b = NewLayoutBox("p", baseSize, kSymbolStyle);
            b.kind = bkPi;
            Push({b});
            return true;
        }
        std::string text = FormatConstantText(value);
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "E0") == 0)
            text.erase(text.size() - 2);
        TLayoutBoxRec b = NewLayoutBox(text, baseSize, 0);
        if (text.find('E') != std::string::npos) {
            b.kind = bkExponentNumber;
            b.width = b.width + StringWidth(std::string(1, static_cast<char>(215)) + "10 ") + LayoutUnitX -
                      StringWidth("E");
            b.rect.right = b.rect.left + b.width;
            b.rect.top -= 2 * LayoutUnitY;
            b.rect.bottom += 2 * LayoutUnitY;
        }
        Push({b});
        return true;
    }
    case OperandVariable: {
        if (!operandWord(w))
            return false;
        const TVariableRec* v = CurrentModule ? CurrentModule->Variable(w) : nullptr;
        Push(NameBox(v ? v->name : "?", false));
        return true;
    }
    case OperandImaginaryPart: {
        if (!operandWord(w))
            return false;
        if (p.shown->imaginaryPart == kImaginaryPartOnlyEquation) {
            const TVariableRec* v = CurrentModule ? CurrentModule->Variable(w) : nullptr;
            Push(NameBox(v ? v->name : "?", false));
        }
        return true;
    }
    case OperandLocal: {
        if (!operandWord(w))
            return false;
        std::string name = "?";
        if (w < 0) {
            if (const TVariableRec* v = MainModule ? MainModule->Variable(-w) : nullptr)
                name = v->name;
        } else if (p.bodyKind >= 1 && p.bodyKind <= kMaxFunctions && FunctionTable[p.bodyKind]) {
            for (const TLocalVarRec* l = FunctionTable[p.bodyKind]->locals; l; l = l->next)
                if (l->number == w) {
                    name = l->name;
                    break;
                }
        }
        Push(NameBox(name, true));
        return true;
    }
    case OperandGoto: {
        if (!operandWord(w))
            return false;
        if (w < 30001) {
            TLayoutBoxRec go = NewLayoutBox("GoTo", baseSize, 0);
            TLayoutBoxRec label = NewLayoutBox(std::to_string(w), baseSize, 4);
            PlaceBoxAt(label, go.rect.right + 6 * LayoutUnitX);
            BoxList l{go, label};
            WrapInGroup(l);
            Push(std::move(l));
        } else if (w < 32001) {
            PendingElseLabel = w;
        } else {
            PendingUntilLabel = w;
        }
        return true;
    }
    case OperandString: {
        if (p.string >= p.equation->stringConstants.size()) {
            ErrorNumber = 3;
            return false;
        }
        const std::int32_t index = p.equation->stringConstants[p.string++];
        Push({NewLayoutBox("'" + GetStringValue(index) + "'", baseSize, 0)});
        return true;
    }
    case OperandTableRun:
        Push({NewLayoutBox("TableRun#", baseSize, 0)});
        return true;
    case OperandTableName:
        Push({NewLayoutBox("TableName$", baseSize, 0)});
        return true;
    case OperandNamedConstant: {
        if (!operandWord(w))
            return false;
        std::string value = "?", units;
        if (w >= 0 && static_cast<std::size_t>(w) < ConstantList.size()) {
            const TConstantRec& c = *ConstantList[static_cast<std::size_t>(w)];
            const bool english = UnitSystem.EnglishUnits();
            value = english ? c.EngValueText : c.SIValueText;
            units = c.Units(english);
        }
        TLayoutBoxRec v = NewLayoutBox(value, baseSize, 0);
        BoxList list{v};
        if (!units.empty()) {
            TLayoutBoxRec u = NewLayoutBox(MarkSuperscripts(units, 30), baseSize, 2);
            PlaceBoxAt(u, v.rect.right + StringWidth(" "));
            list.push_back(u);
        }
        WrapInGroup(list);
        AddBrackets(list);
        Push(std::move(list));
        return true;
    }
    case OperandImaginaryUnit:
        Push({NewLayoutBox(Preferences.ImaginaryJ() ? "j" : "i", baseSize, 0)});
        return true;
    case MarkDegrees:
        if (!p.stack.empty() && !p.stack.back().empty()) {
            TLayoutBoxRec& top = p.stack.back().back();
            top.text += static_cast<char>(176);
            TextSizeStyle(top.size, top.style);
            top.rect.right += StringWidth(std::string(1, static_cast<char>(176)));
        }
        return true;
    case MarkRadians:
        if (!p.stack.empty() && !p.stack.back().empty())
            p.stack.back().back().text += "rad";
        return true;
    case ModuleArgumentsEnd:
        LayoutModuleCall(true);
        return true;
    default:
        return true;
    }
}

// ---------------------------------------------------------------- statements

void TFormattedView::StatementKeyword(const std::string& keyword, int indent)
{
    TLayoutBoxRec b = NewLayoutBox(keyword, baseSize, 0);
    b.blockOpener = true;
    b.indent = indent;
    Push({b});
}

// ---------------------------------------------------------------- the pass

bool IntegralLimitHasDivision(const std::string& text)
{
    // Small limits of an integral keep their divisions in line.
    const std::string upper = UpperCase(text);
    for (std::size_t at = upper.find("INTEGRAL("); at != std::string::npos; at = upper.find("INTEGRAL(", at + 1)) {
        int depth = 0;
        int argument = 0;
        for (std::size_t i = at + 8; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0)
                    break;
            } else if (depth == 1 && c == ArgumentSeparator) {
                ++argument;
            } else if (depth >= 1 && argument >= 2 && c == '/') {
                return true;
            }
        }
    }
    return false;
}

BoxList TFormattedView::doFormatEqn(HEquation equation, int y, std::int32_t bodyKind)
{
    if (!equation)
        return {};
    Pass p;
    Pass* outer = pass_;
    pass_ = &p;
    p.shown = equation;
    p.equation = equation;
    p.bodyKind = bodyKind;
    p.y = y;
    struct Restore {
        TFormattedView& v;
        Pass* outer;
        ~Restore() { v.pass_ = outer; }
    } restore{*this, outer};

    if (equation->fromDuplicate) {
        const auto* aux = static_cast<const TDuplicateAuxBlock*>(equation->auxiliaryBlock);
        if (!aux || !aux->templateEquation)
            return {};
        p.equation = aux->templateEquation;
    }
    const HEquation source = p.equation;
    p.callRecord = source->functionReferences;
    p.listRecord = source->listCalls;
    p.sum = source->summations;
    p.property = source->propertyCalls;
    if (const auto* branch = static_cast<const TIfBranchRec*>(source->statementBlock)) {
        p.ifStatement = true;
        const HEquation then = branch->thenStatement;
        if (then && then->code.size() >= 2 && then->code[0] == OperandGoto)
            p.jumpTarget = then->code[1];
    }
    const std::vector<std::int32_t>& code = source->code;
    if (source->integrals && IntegralLimitHasDivision(source->text))
        inlineDivision = true;

    if (source->moduleNumber < 0) {
        // A Module call: its own codes are skipped up to the copied arguments.
        while (p.index < code.size()) {
            const std::int32_t c = code[p.index++];
            if (c == ModuleArgumentsBegin)
                break;
            if (c == OperandConstant)
                ++p.constant;
            else if (c == OperandString)
                ++p.string;
            else if (c == OperandVariable || c == OperandLocal || c == OperandGoto || c == OperandNamedConstant ||
                     c == OperandImaginaryPart)
                ++p.index;
        }
    }

    const std::int32_t label = source->label;
    if (label == kRoutineEndLabel)
        return {};
    if (label >= 1 && label <= 30000) {
        Push({NewLayoutBox(std::to_string(label) + ":", baseSize, 4)});
    } else if (label >= 30001 && label <= 31999) {
        if (label == PendingElseLabel)
            PendingElseLabel = 0;
        if (label % 2 == 0 && IfDepth > 0) {
            --IfDepth;
            StatementKeyword("EndIf", IfDepth * indentStep);
            return Pop();
        }
        if (PendingElseLabel > 0) {
            StatementKeyword("Else", IfDepth * indentStep - indentStep / 2);
            return Pop();
        }
        if (IfDepth > 0)
            --IfDepth;
    } else if (label >= kRepeatLabelBase) {
        StatementKeyword("Repeat", IfDepth * indentStep);
        ++IfDepth;
        return Pop();
    }

    ErrorNumber = 0;
    while (p.index < code.size() && ErrorNumber <= 0 && !p.nil && !p.stop) {
        const std::int32_t c = code[p.index++];
        if (c < 0) {
            DoOperand(c);
            continue;
        }
        if (c == OpEquals && p.ifStatement) {
            // An If or Until statement: the condition alone, behind its keyword.
            Pop();
            BoxList condition = Pop();
            const bool until = p.jumpTarget > 32000;
            if (until && IfDepth > 0)
                --IfDepth;
            TLayoutBoxRec keyword = NewLayoutBox(until ? "Until " : "If  ", baseSize, 0);
            BoxList list{keyword};
            ShiftH(condition, keyword.rect.right - LeftEdge(condition));
            AlignBoxAxis(list, condition);
            AppendBoxList(list, std::move(condition));
            if (!until) {
                TLayoutBoxRec then = NewLayoutBox("  Then", baseSize, 0);
                PlaceBoxAt(then, RightEdge(list) > 0 ? ListBounds(list, false).right : 0);
                BoxList t{then};
                AlignBoxAxis(list, t);
                AppendBoxList(list, std::move(t));
                ++IfDepth;
            }
            WrapInGroup(list);
            if (!until) {
                list.front().blockOpener = true;
                p.opensBlock = true;
            }
            Push(std::move(list));
            continue;
        }
        if (c >= OpPlus && c <= OpTimes) {
            if (p.stack.size() < 2) {
                ErrorNumber = 3;
                break;
            }
            BoxList right = Pop();
            BoxList left = Pop();
            Push(LayoutBinary(c, std::move(left), std::move(right)));
            continue;
        }
        if (c == OpDivide) {
            if (p.stack.size() < 2) {
                ErrorNumber = 3;
                break;
            }
            // a/b/c is one fraction over b c.
            const std::int32_t local = p.bodyKind > 0 ? OperandLocal : OperandVariable;
            for (;;) {
                const std::size_t i = p.index;
                const bool variable = i + 2 < code.size() && code[i] == local && code[i + 2] == OpDivide;
                const bool constant = i + 1 < code.size() && code[i] == OperandConstant && code[i + 1] == OpDivide;
                if (!variable && !constant)
                    break;
                p.index = i + 1;
                DoOperand(code[i]);
                BoxList operand = Pop();
                BoxList denominator = Pop();
                Push(LayoutBinary(OpTimes, std::move(denominator), std::move(operand)));
                ++p.index;  // the following "/"
            }
            BoxList denominator = Pop();
            BoxList numerator = Pop();
            Push(LayoutFraction(std::move(numerator), std::move(denominator)));
            continue;
        }
        if (c == OpNegate) {
            if (p.stack.empty()) {
                ErrorNumber = 3;
                break;
            }
            Push(LayoutNegate(Pop()));
            continue;
        }
        if (c == OpPower) {
            if (p.stack.size() < 2) {
                ErrorNumber = 3;
                break;
            }
            BoxList exponent = Pop();
            BoxList base = Pop();
            Push(LayoutPower(std::move(base), std::move(exponent)));
            continue;
        }
        if (c >= 195)
            DoFunction(c);
    }

    BoxList result;
    if (p.nil || ErrorNumber > 0) {
        result.clear();
    } else if (p.stack.empty()) {
        result.clear();
    } else if (p.stack.size() > 1) {
        if (ErrorNumber <= 0)
            ErrorNumber = 9;
        result.clear();
    } else {
        result = std::move(p.stack.front());
    }
    p.stack.clear();
    if (!result.empty() && equation->fromDuplicate)
        AppendDuplicateRanges(result, equation);
    if (!result.empty() && bodyKind > 0) {
        const bool opens = p.opensBlock || result.front().blockOpener;
        result.front().indent = (opens ? IfDepth - 1 : IfDepth) * indentStep;
    }
    return result;
}

// ---------------------------------------------------------------- drawing

void TFormattedView::DrawFormattedEqn(const BoxList& list, int x, HEquation equation, int& bracketCounter, int y)
{
    if (!canvas)
        return;
    int dx = 0, dy = 0;
    if (equation) {
        dx = equation->dragX;
        dy = equation->dragY;
        if (printing && print) {
            dx = dx * print->pixelsPerInchX / 96;
            dy = dy * print->pixelsPerInchY / 96;
        }
    }
    x += dx;
    y += dy;
    const int ux = LayoutUnitX;
    const int uy = LayoutUnitY;
    for (const TLayoutBoxRec& b : list) {
        MoveTOSK(x + b.rect.left, y + b.rect.top);
        const int height = b.rect.bottom - b.rect.top;
        switch (b.kind) {
        case bkText:
        case bkBreak:
        case bkExponentNumber:
            if (b.size > 0) {
                if (b.kind == bkExponentNumber)
                    MoveSK(0, 2 * uy);
                TextSizeStyle(b.size, b.style);
                DrawUnderScoreString(b.text, b.size, b.style, b.kind, false, b.greekSubscript,
                                     b.greekSecondSubscript, b.operatorEndsSubscript);
            }
            break;
        case bkFractionLine:
        case -bkFractionLine:
            MoveSK(0, -3 * uy);
            LineToSK(b.width, 0);
            break;
        case bkRoot: {
            MoveSK(b.rect.right - b.rect.left, 4 * uy - H);
            const int h = b.rect.bottom - b.rect.top;
            LineToSK(-(b.rect.right - b.rect.left - h / 2), 0);
            LineToSK(-h / 4, h);
            LineToSK(-h / 6, -h / 2);
            LineToSK(-h / 8, h / 8);
            break;
        }
        case bkOpenBracket:
        case bkOpenBracket2:
            ++bracketCounter;
            if (bracketCounter % 2 == 1) {
                MoveSK(4 * ux, 5 * uy - H);
                LineToSK(-3 * ux, 0);
                LineToSK(0, height);
                LineToSK(3 * ux, 0);
            } else {
                const int left = x + b.rect.left + 2 * ux;
                const int w = b.rect.right - b.rect.left;
                const int cx = left + w / 2 + ux;
                const CanvasRect r{cx - w / 2, (y + b.rect.top) * verticalScale, cx + w / 2 + w / 2,
                                   (y + b.rect.bottom) * verticalScale};
                canvas->Arc(r, 90 * 16, 180 * 16, kBlack, penWidth);
            }
            break;
        case bkCloseBracket:
        case bkCloseBracket2:
            if (bracketCounter % 2 == 1) {
                MoveSK(ux, 5 * uy - H);
                LineToSK(3 * ux, 0);
                LineToSK(0, height);
                LineToSK(-3 * ux, 0);
            } else {
                const int left = x + b.rect.left - ux;
                const int w = b.rect.right - b.rect.left;
                const int cx = left + w / 2;
                const CanvasRect r{cx - w, (y + b.rect.top) * verticalScale, cx + w / 2,
                                   (y + b.rect.bottom) * verticalScale};
                canvas->Arc(r, 270 * 16, 180 * 16, kBlack, penWidth);
            }
            --bracketCounter;
            break;
        case bkBar:
            MoveSK(3 * ux, 2 * uy - H);
            LineToSK(0, height);
            break;
        case bkIntegral:
            TextSizeStyle(b.size, kSymbolStyle);
            MoveSK(0, -2 * uy);
            DrawString(std::string(1, static_cast<char>(242)));
            break;
        case bkSum:
        case bkProduct:
            TextSizeStyle(b.size, kSymbolStyle);
            DrawString(b.kind == bkSum ? "S" : "P");
            break;
        case bkPi:
            TextSizeStyle(b.size, kSymbolStyle);
            MoveSK(0, -uy);
            DrawString("p");
            break;
        default:
            break;
        }
    }
    TextSizeStyle(baseSize, 0);
}

} // namespace kav
