// The drawing layer of the Formatted Equations window: one pen position in
// layout units, fonts by size and style, names in name notation, header lines.
#include "windows/formatted_view.h"

#include "compiler/compiled_code.h"
#include "compiler/problem_model.h"
#include "runtime/string_values.h"
#include "runtime/text_utils.h"
#include "settings/preferences.h"

#include <algorithm>

namespace kav {

namespace {

constexpr char kSuperscriptStart = 5;
constexpr char kSuperscriptEnd = 6;
constexpr char kLoweredStart = 10;
constexpr char kLoweredEnd = 11;
constexpr unsigned char kMinusSign = 150;
constexpr unsigned char kSubscriptEnd = 160;
constexpr unsigned char kInfinity = 165;

int ClampSize(int size) { return std::clamp(size, 6, 28); }

} // namespace

TFormattedView::TFormattedView()
{
    indentStep = 3 * DefaultCharWidth;
}

int TFormattedView::PixelsPerInchX() const { return printing && print ? print->pixelsPerInchX : screenPixelsPerInch; }
int TFormattedView::PixelsPerInchY() const { return printing && print ? print->pixelsPerInchY : screenPixelsPerInch; }

void TFormattedView::MoveTOSK(int x, int y)
{
    penX = x;
    penY = y;
}

void TFormattedView::MoveSK(int dx, int dy)
{
    penX += dx;
    penY += dy;
}

void TFormattedView::LineToSK(int dx, int dy)
{
    // Lines hang from a base line three quarters of the line height below the pen.
    const int base = penY + 3 * H / 4;
    if (canvas)
        canvas->Line(penX, base * verticalScale, penX + dx, (base + dy) * verticalScale, kBlack, penWidth);
    penX += dx;
    penY += dy;
}

void TFormattedView::ShiftV(BoxList& list, int dy) const
{
    for (TLayoutBoxRec& b : list) {
        b.rect.top += dy;
        b.rect.bottom += dy;
    }
}

void TFormattedView::ShiftH(BoxList& list, int dx) const
{
    for (TLayoutBoxRec& b : list) {
        b.rect.left += dx;
        b.rect.right += dx;
    }
}

void TFormattedView::InverttheRect(const TLongRect& r, int dx, int dy)
{
    if (!canvas)
        return;
    canvas->InvertRect({r.left + dx, r.top * verticalScale + dy, r.right + dx, r.bottom * verticalScale + dy});
}

CanvasFont TFormattedView::MakeFont(int size, int style) const
{
    CanvasFont font;
    if (style == kSymbolStyle) {
        font.face = "Symbol";
    } else {
        font.face = "Arial";
        GetFontName(faceNumber, font.face);
    }
    font.height = std::max(1, size * PixelsPerInchY() / 96);
    font.bold = style == 1 || style == 3;
    font.italic = style == 2 || style == 3;
    font.underline = style == 4;
    return font;
}

void TFormattedView::TextSizeStyle(int size, int style)
{
    size = ClampSize(size);
    if (canvas)
        canvas->SetFont(MakeFont(size, style));
    currentSize = size;
    currentStyle = style;
}

void TFormattedView::SelectStyleFont(int size, int style) { TextSizeStyle(size, style); }

void TFormattedView::SetupFonts()
{
    static const int kPrintPoints[] = {9, 8, 9, 10, 11, 12, 14};
    static const int kScreenPoints[] = {10, 9, 10, 12, 14, 16, 18};
    int points = 0;
    if (printing) {
        const int code = print ? print->fontSizeCode : 0;
        points = code >= 0 && code <= 6 ? kPrintPoints[code] : 9;
    } else {
        const int code = Preferences.ScreenFontSize();
        points = code >= 0 && code <= 6 ? kScreenPoints[code] : 0;
    }
    if (points > 0)
        baseSize = std::min(28, points * 96 / 72);
    // The small fonts first, then the normal ones, as the window makes them.
    const int small = baseSize * 7 / 8;
    TextSizeStyle(small, 1);
    TextSizeStyle(small, 0);
    TextSizeStyle(small, 2);
    TextSizeStyle(baseSize, 0);
    TextSizeStyle(baseSize, 1);
    TextSizeStyle(baseSize, 2);
    TextSizeStyle(baseSize, 0);
    if (printing && print)
        H = print->lineHeight;
    else
        H = canvas ? canvas->TextHeight("Hg") : 15;
    if (printing && print) {
        const int n = print->pageHeight / std::max(1, print->linesPerPage);
        LayoutLineStep = (n + 1) / 2 * 2;
    } else {
        LayoutLineStep = 3 * H / 4 + 1;
    }
}

int TFormattedView::StringWidth(const std::string& text)
{
    if (!canvas)
        return 0;
    return canvas->TextWidth(text.substr(0, 255));
}

int TFormattedView::GetFontHeight(const std::string& text) { return canvas ? canvas->TextHeight(text) : H; }

void TFormattedView::DrawString(const std::string& text)
{
    if (canvas)
        canvas->TextOut(penX, penY * verticalScale, text);
    penX += StringWidth(text);
    MaxX = std::max(MaxX, penX);
}

void TFormattedView::DrawUnderScoreString(std::string text, int size, int style, int boxKind, bool commaSpacing,
                                          bool greekSubscript, bool greekSecondSubscript,
                                          bool operatorEndsSubscript)
{
    if (!Preferences.Subscripts()) {
        DrawString(text);
        return;
    }
    const int ux = LayoutUnitX;
    const int uy = LayoutUnitY;
    const int s = size;
    const int small = s - 2;
    const int x0 = penX;
    bool subscript = false;
    bool raised = false;
    bool exponentDigits = false;
    int rememberedX = penX;
    int styleNow = style;
    const std::string name = text;
    auto closeSubscript = [&] {
        MoveSK(0, -(H / 3));
        TextSizeStyle(s, styleNow);
        subscript = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool last = i + 1 == text.size();
        switch (c) {
        case kSuperscriptStart:
            TextSizeStyle(small, styleNow);
            MoveSK(0, -((s / 2) - 4) * uy);
            continue;
        case kSuperscriptEnd:
            MoveSK(0, ((s / 2) - 4) * uy);
            TextSizeStyle(s, styleNow);
            subscript = false;
            continue;
        case kLoweredStart:
            TextSizeStyle(small, styleNow);
            MoveSK(0, ((s / 2) - 2) * uy);
            continue;
        case kLoweredEnd:
            MoveSK(0, -((s / 2) - 2) * uy);
            TextSizeStyle(s, styleNow);
            subscript = false;
            continue;
        default:
            break;
        }
        if (c == '_') {
            if (raised) {
                MoveSK(ux, H / 3);
                raised = false;
                penX = rememberedX;
            }
            if (subscript) {
                if (!last) {
                    DrawString(std::string(1, ArgumentSeparator));
                    styleNow = greekSecondSubscript ? kSymbolStyle : 0;
                    TextSizeStyle(small, styleNow);
                }
                continue;
            }
            styleNow = greekSubscript ? kSymbolStyle : 0;
            subscript = true;
            if (i + 1 < text.size() && text[i + 1] == '@') {
                // A prefix letter (Delta) goes on in full size: DELTAT is a
                // capital Delta followed by a T.
                text.erase(i, 2);
                std::string rest = text.substr(1);
                bool greek = false;
                FormatVariableName(rest, kMaxNameLength, greek);
                text = (text.substr(0, 1) + rest).substr(0, 31);
                styleNow = greek ? kSymbolStyle : 0;
                TextSizeStyle(s, styleNow);
                subscript = false;
                i = 0;  // the loop goes on with the character after the first
                continue;
            }
            TextSizeStyle(small, styleNow);
            MoveSK(ux, H / 3);
            continue;
        }
        if (c == '|') {
            styleNow = 0;
            TextSizeStyle(small, 0);
            MoveSK(ux, -(H / 3));
            rememberedX = penX;
            raised = true;
            continue;
        }
        if (c == '[' && subscript) {
            TextSizeStyle(small, 0);
            MoveSK(ux, -(H / 3));
            DrawString("[");
            continue;
        }
        if ((c == '*' || c == '+' || c == '-' || c == '/') && operatorEndsSubscript && subscript) {
            MoveSK(0, -((s / 2) - 1) * uy);
            subscript = false;
            TextSizeStyle(s, styleNow);
            DrawString(std::string(1, static_cast<char>(c)));
            continue;
        }
        if ((c == ',' || c == ';') && commaSpacing) {
            if (subscript)
                closeSubscript();
            DrawString(std::string(1, static_cast<char>(c)));
            if (!last && text[i + 1] != ' ')
                DrawString(" ");
            continue;
        }
        if ((c == 'E' || c == 'e') && boxKind == bkExponentNumber && !exponentDigits) {
            // The decimal exponent as a multiplication by a power of ten.
            TextSizeStyle(small, styleNow);
            MoveSK(3 * ux, uy);
            DrawString(std::string(1, static_cast<char>(215)));
            MoveSK(3 * ux, -uy);
            TextSizeStyle(s, styleNow);
            DrawString("10");
            TextSizeStyle(s - 3, styleNow);
            MoveSK(2 * ux, -((s / 2) - 3) * uy);
            exponentDigits = true;
            continue;
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '_' || text[i + 1] == '^' || text[i + 1] == '.')) {
            const char accent = text[i + 1];
            text.erase(i, 2);
            --i;
            if (canvas) {
                const int y = penY * verticalScale;
                if (accent == '_') {
                    DrawNameOverbar(*canvas, name, x0, verticalScale, penX + 1 - x0, y);
                } else if (accent == '^') {
                    DrawNameHat(*canvas, name, x0, verticalScale, penX - x0, y - 1);
                } else {
                    const int r = std::max(1, PixelsPerInchX() / 96);
                    const int cx = x0 + (penX - x0) / 2;
                    canvas->Ellipse({cx - r, y - r, cx + r + 1, y + r + 1}, kBlack, kBlack);
                }
            }
            continue;
        }
        if (c == kMinusSign) {
            MoveSK(ux, 0);
            DrawString(std::string(1, static_cast<char>(c)));
            MoveSK(ux, 0);
            continue;
        }
        if (c == kSubscriptEnd) {
            TextSizeStyle(s, styleNow);
            MoveSK(0, -(H / 3));
            subscript = false;
            continue;
        }
        if (c == kInfinity) {
            const int sizeBefore = currentSize;
            const int styleBefore = currentStyle;
            TextSizeStyle(s, kSymbolStyle);
            DrawString(std::string(1, static_cast<char>(c)));
            TextSizeStyle(sizeBefore, styleBefore);
            continue;
        }
        DrawString(std::string(1, static_cast<char>(c)));
    }
}

void TFormattedView::DrawFuncName(std::string name, int style)
{
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    if (Preferences.Subscripts()) {
        std::replace(name.begin(), name.end(), '[', '_');
        const std::size_t close = name.find(']');
        if (close != std::string::npos)
            name[close] = kLoweredEnd;
    }
    TextSizeStyle(baseSize, style);
    DrawUnderScoreString(name, baseSize, style, bkText, false, false, false, false);
    if (name.find('_') != std::string::npos)
        MoveSK(0, -(H / 3));
    if (name.find('|') != std::string::npos)
        MoveSK(LayoutUnitX, H / 3);
    TextSizeStyle(baseSize, 0);
}

int TFormattedView::LineStepCount(int dy) const
{
    const int step = std::max(1, LayoutLineStep);
    return (2 * dy + step - 1) / step;
}

void TFormattedView::AdvanceLayoutY(int dy)
{
    if (!printing || !print) {
        linePosition += dy;
        return;
    }
    dy = (dy + 1) / 2 * 2;
    const int n = LineStepCount(dy);
    linePosition += n * LayoutLineStep / 2;
    if (linePosition >= print->pageHeight - (3 * LayoutLineStep) / 2) {
        const int line = print->newPage ? print->newPage() : 0;
        ++print->page;
        linePosition = line * LayoutLineStep + n * LayoutLineStep / 2;
    }
}

std::string TFormattedView::MarkSuperscripts(std::string text, std::size_t limit)
{
    if (!Preferences.Subscripts())
        return text;
    for (;;) {
        const std::size_t caret = text.find('^');
        if (caret == std::string::npos)
            break;
        text[caret] = kSuperscriptStart;
        const std::size_t end = text.find_first_of(" ()*-/", caret + 1);
        if (end != std::string::npos)
            text.insert(end, 1, kSuperscriptEnd);
    }
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

std::string TFormattedView::ReplaceInName(std::string text, std::size_t limit, char old, const std::string& replacement)
{
    const std::string with = replacement.substr(0, 30);
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(old, from);
        if (at == std::string::npos)
            break;
        text.replace(at, 1, with);
        from = at + with.size();
    }
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

namespace {

// The display code of parameter k (0-based) of a reference record: negative
// hides it, N > 0 shows string value N instead of the name, 0 the name.
std::int32_t DisplayCode(const TReferenceRec* r, std::size_t k)
{
    return r && k < r->list.size() ? r->list[k] : 0;
}

// The name of parameter number k (1-based) of a routine.
std::string RoutineParameterName(const TFunctionRec& r, std::int32_t k)
{
    for (const TLocalVarRec* l = r.locals; l; l = l->next)
        if (l->number == k)
            return l->name;
    return std::string();
}

} // namespace

void TFormattedView::DrawFuncHeader(bool isHeader, int x, std::int32_t function)
{
    const TFunctionRec* r = function >= 1 && function <= kMaxFunctions ? FunctionTable[function] : nullptr;
    if (!r)
        return;
    const int ox = isHeader ? r->headerDragX : r->endDragX;
    const int oy = isHeader ? r->headerDragY : r->endDragY;
    const int y = penY;
    MoveTOSK(x + ox, y + oy);
    const int left = penX;
    const int top = penY;
    TextSizeStyle(baseSize, 0);
    DrawString(isHeader ? (r->outputCount >= 1 ? "Procedure" : "Function") : "End");
    MoveSK(10 * LayoutUnitX, 0);
    DrawFuncName(r->name, 1);
    if (isHeader) {
        TextSizeStyle(baseSize, 0);
        DrawString(" (");
        const std::int32_t inputs = r->parameterCount;
        const std::int32_t total = r->parameterCount + r->outputCount;
        int lineY = penY;
        auto drawList = [&](std::int32_t from, std::int32_t to) {
            for (std::int32_t k = from; k <= to; ++k) {
                const std::int32_t code = DisplayCode(r->parameterList, static_cast<std::size_t>(k - 1));
                if (code < 0)
                    continue;
                std::string name = code > 0 ? GetStringValue(code) : RoutineParameterName(*r, k);
                bool greek = false;
                FormatVariableName(name, kMaxNameLength, greek);
                DrawFuncName(name, greek ? kSymbolStyle : 0);
                penY = lineY;
                bool laterShown = false;
                for (std::int32_t j = k + 1; j <= to; ++j)
                    if (DisplayCode(r->parameterList, static_cast<std::size_t>(j - 1)) >= 0)
                        laterShown = true;
                if (laterShown) {
                    DrawString(std::string(1, ArgumentSeparator) + " ");
                    if (printing && print && penX > print->pageWidth - 2 * print->rightMargin) {
                        // The header stands a step above the position: the list goes
                        // on in the line below it.
                        AdvanceLayoutY(LayoutLineStep);
                        penY = lineY = linePosition - LayoutLineStep;
                        penX = x + ox + StringWidth("Procedure   ");
                    }
                }
            }
        };
        drawList(1, inputs);
        if (r->outputCount > 0) {
            DrawString(" : ");
            drawList(inputs + 1, total);
        }
        DrawString(")");
    }
    int right = penX;
    int height = H;
    if (isHeader && r->hasCommon) {
        // The main-program variables the routine reaches through $COMMON.
        std::string names;
        for (const TLocalVarRec* l = r->locals; l; l = l->next)
            if (l->number < 0)
                names += (names.empty() ? "" : std::string(1, ArgumentSeparator) + " ") + l->name;
        if (!names.empty()) {
            AdvanceLayoutY(LayoutLineStep);
            MoveTOSK(x + ox, linePosition - LayoutLineStep + oy);
            TextSizeStyle(baseSize, 0);
            DrawString("$Common " + names);
            right = std::max(right, penX);
            height = 2 * H;
        }
    }
    TEquationHitRec hit;
    hit.rect = {left - ox - 3, top - oy - 4, right - ox + 3, top + height - oy + 4};
    hit.function = isHeader ? function : -function;
    EquationHitList.push_back(hit);
    const std::uint8_t selected = r->selectedFlags[isHeader ? 0 : 1];
    if (selected && !printing && !copying)
        InverttheRect(hit.rect, ox, oy);
    if (clearSelection)
        FunctionTable[function]->selectedFlags[isHeader ? 0 : 1] = 0;
}

void TFormattedView::DrawBlockHeader(bool isHeader, int x, int y)
{
    TModuleRec* m = CurrentModule;
    if (!m)
        return;
    const int ox = isHeader ? m->headerDragX : m->endDragX;
    const int oy = isHeader ? m->headerDragY : m->endDragY;
    MoveTOSK(x + ox, y + oy);
    const int left = penX;
    const int top = penY;
    TextSizeStyle(baseSize, 0);
    DrawString(isHeader ? "MODULE" : "END");
    MoveSK(10 * LayoutUnitX, 0);
    DrawFuncName(m->name, 1);
    if (isHeader) {
        TextSizeStyle(baseSize, 0);
        DrawString(" (");
        const int lineY = penY;
        const int inputs = m->inputCount;
        const int total = m->inputCount + m->outputCount;
        auto drawList = [&](int from, int to) {
            for (int k = from; k <= to; ++k) {
                const std::int32_t code = DisplayCode(m->referenceRecord, static_cast<std::size_t>(k - 1));
                if (code < 0)
                    continue;
                std::string name;
                if (code > 0) {
                    name = GetStringValue(code);
                } else if (const TVariableRec* v = m->Variable(m->parameters[static_cast<std::size_t>(k)])) {
                    name = v->name;
                }
                bool greek = false;
                FormatVariableName(name, kMaxNameLength, greek);
                DrawFuncName(name, greek ? kSymbolStyle : 0);
                penY = lineY;
                bool laterShown = false;
                for (int j = k + 1; j <= to; ++j)
                    if (DisplayCode(m->referenceRecord, static_cast<std::size_t>(j - 1)) >= 0)
                        laterShown = true;
                if (laterShown)
                    DrawString(std::string(1, ArgumentSeparator) + " ");
            }
        };
        drawList(1, inputs);
        if (m->outputCount > 0) {
            DrawString(m->headerHasColon ? " : " : std::string(1, ArgumentSeparator) + " ");
            drawList(inputs + 1, total);
        }
        DrawString(")");
    }
    TEquationHitRec hit;
    hit.rect = {left - ox - 3, top - oy - 4, penX - ox + 3, top + H - oy + 4};
    hit.module = isHeader ? m->moduleNumber : -m->moduleNumber;
    EquationHitList.push_back(hit);
    const std::uint8_t selected = m->selectedFlags[isHeader ? 0 : 1];
    if (selected && !printing && !copying)
        InverttheRect(hit.rect, ox, oy);
    if (clearSelection)
        m->selectedFlags[isHeader ? 0 : 1] = 0;
}

} // namespace kav
