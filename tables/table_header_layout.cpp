#include "tables/table_header_layout.h"

#include "runtime/number_text.h"
#include "runtime/text_encoding.h"
#include "tables/table_kinds.h"

#include <algorithm>

namespace kav {

namespace {

constexpr char kRaised = 14;  // a name's raised part follows it

// Two points smaller, in pixels (at least 1).
int Smaller(int height, real scale) { return std::max(1, height - static_cast<int>(3 * scale + 0.5L)); }

int DrawPiece(DrawCanvas& canvas, bool draw, int x, int y, const std::string& text, const CanvasFont& font)
{
    canvas.SetFont(font);
    if (draw)
        canvas.TextOut(x, y, text);
    return canvas.TextWidth(text);
}

} // namespace

int LayoutHeaderName(DrawCanvas& canvas, bool draw, int x, int y, const std::string& original, const HeaderLayout& layout)
{
    const CanvasFont base = canvas.Font();
    std::string name = original;
    if (!name.empty() && name.back() == ']') {
        name.pop_back();
        if (const auto open = name.find('['); open != std::string::npos)
            name[open] = '_';
    }
    bool greek = false;
    if (layout.formattedNames)
        FormatVariableName(name, 255, greek);
    auto replace = [&](const std::string& from, const std::string& to) {
        for (std::size_t at = name.find(from); at != std::string::npos; at = name.find(from, at + to.size()))
            name.replace(at, from.size(), to);
    };
    replace("\\_", "__");
    replace("\\^", "_^");
    replace("\\.", "_.");
    replace("|", std::string("_") + kRaised);

    CanvasFont baseFont = base;
    if (greek)
        baseFont.face = "Symbol";
    const auto underscore = name.find('_');
    if (!layout.formattedNames || underscore == std::string::npos) {
        const int w = DrawPiece(canvas, draw, x, y, name, baseFont);
        canvas.SetFont(base);
        return w;
    }
    const std::string stem = name.substr(0, underscore);
    std::string rest = name.substr(underscore + 1);
    const int stemWidth = DrawPiece(canvas, draw, x, y, stem, baseFont);
    int pen = x + stemWidth;
    CanvasFont plain = base;

    if (!rest.empty() && rest[0] == '@') {
        rest.erase(0, 1);
        const auto end = rest.find('_');
        pen += DrawPiece(canvas, draw, pen, y, rest.substr(0, end), plain);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    }
    bool accent = false;
    if (!rest.empty()) {
        const char code = rest[0];
        if (code == '_' || code == '^' || code == '.') {
            accent = true;
            rest.erase(0, 1);
            if (draw) {
                canvas.SetFont(baseFont);
                if (code == '_') {
                    DrawNameOverbar(canvas, stem, x, layout.scale, stemWidth, y);
                } else if (code == '^') {
                    DrawNameHat(canvas, stem, x, layout.scale, stemWidth, y);
                } else {
                    const int e = layout.printing ? std::max(1, static_cast<int>(layout.scale)) : 1;
                    const int lower = !stem.empty() && (stem[0] < 'A' || stem[0] > 'Z') ? 1 : 0;
                    const int cx = x + stemWidth / 2;
                    const int cy = y + lower;
                    canvas.Ellipse({cx - e, cy - e, cx + e + 1, cy + e + 1}, kBlack, kBlack);
                }
            }
        } else if (code == kRaised) {
            rest.erase(0, 1);
            const auto end = rest.find('_');
            pen += DrawPiece(canvas, draw, pen, y - layout.lineHeight / 3, rest.substr(0, end), plain);
            rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        }
    }
    CanvasFont sub = plain;
    sub.height = Smaller(plain.height, layout.scale);
    const int subY = y + layout.lineHeight / 3;
    while (!rest.empty()) {
        const auto end = rest.find('_');
        std::string piece = rest.substr(0, end);
        const bool last = end == std::string::npos;
        rest = last ? std::string() : rest.substr(end + 1);
        if (last && UpperCase(piece) == "DELTA") {
            CanvasFont symbol = sub;
            symbol.face = "Symbol";
            pen += DrawPiece(canvas, draw, pen, subY, "D", symbol);
            break;
        }
        if (last && piece.find('[') != std::string::npos) {
            const auto open = piece.find('[');
            pen += DrawPiece(canvas, draw, pen, subY, piece.substr(0, open), sub);
            pen += DrawPiece(canvas, draw, pen, y, piece.substr(open), plain);
            break;
        }
        CanvasFont font = sub;
        if (piece.size() > 1 && layout.formattedNames) {
            bool pieceGreek = false;
            FormatVariableName(piece, 255, pieceGreek);
            if (pieceGreek)
                font.face = "Symbol";
        }
        pen += DrawPiece(canvas, draw, pen, subY, piece, font);
        if (!last && !accent)
            pen += DrawPiece(canvas, draw, pen, subY, std::string(1, ArgumentSeparator), sub);
        accent = false;
    }
    canvas.SetFont(base);
    return pen - x;
}

void DrawHeaderName(DrawCanvas& canvas, const CanvasRect& rect, const std::string& name, const HeaderLayout& layout)
{
    const int width = LayoutHeaderName(canvas, false, 0, 0, name, layout);
    const int x = std::max(rect.left + 1, rect.left + (rect.right - rect.left - width) / 2);
    LayoutHeaderName(canvas, true, x, rect.top + 10, name, layout);
}

int LayoutUnitsText(DrawCanvas& canvas, bool draw, int x, int y, const std::string& units, const HeaderLayout& layout)
{
    const CanvasFont base = canvas.Font();
    if (!layout.formattedNames || units.find_first_of("^_") == std::string::npos) {
        const int w = canvas.TextWidth(units);
        if (draw)
            canvas.TextOut(x, y, units);
        return w;
    }
    CanvasFont small = base;
    small.height = Smaller(base.height, layout.scale);
    const int drop = static_cast<int>(4 * layout.scale + 0.5L);
    int pen = x;
    int yy = y;
    bool raised = false, lowered = false;
    for (char c : units) {
        if (c == '^') {
            raised = true;
            canvas.SetFont(small);
            continue;
        }
        if (c == '_') {
            lowered = true;
            canvas.SetFont(small);
            yy = y + drop;
            continue;
        }
        if (c == ' ' || c == ')' || c == '*' || c == '-' || c == '/' || c == ']') {
            if (raised || lowered) {
                raised = lowered = false;
                yy = y;
                canvas.SetFont(base);
            }
        }
        const std::string one(1, c);
        if (draw)
            canvas.TextOut(pen, yy, one);
        pen += canvas.TextWidth(one);
    }
    canvas.SetFont(base);
    return pen - x;
}

void DrawHeaderUnits(DrawCanvas& canvas, const CanvasRect& rect, const std::string& units, const HeaderLayout& layout)
{
    if (units.empty())
        return;
    const int width = LayoutUnitsText(canvas, false, 0, 0, units, layout);
    const int x = std::max(rect.left + 1, rect.left + (rect.right - rect.left - width) / 2);
    const int y = layout.printing ? rect.top + layout.lineHeight * 3 / 8
                                  : rect.bottom - canvas.TextHeight(units) * 5 / 4;
    LayoutUnitsText(canvas, true, x, y, units, layout);
}

CanvasRect DrawSolveMarker(DrawCanvas& canvas, const CanvasRect& cell, std::int32_t first, std::int32_t last)
{
    const int x = cell.left + (cell.right - cell.left - 8) / 2;
    const int y = cell.top + 10;
    canvas.Polygon({{x, y}, {x, y + 14}, {x + 7, y + 7}}, kBlack, 0x00FF00);
    const CanvasFont saved = canvas.Font();
    CanvasFont small = saved;
    small.height = 11;  // 8 points
    small.bold = false;
    canvas.SetFont(small);
    canvas.SetTextColor(kGreen);
    const std::string range = std::to_string(first) + ".." + std::to_string(last);
    const int w = canvas.TextWidth(range);
    canvas.TextOut(cell.left + std::max(1, (cell.right - cell.left - w) / 2), cell.top + 25, range);
    canvas.SetTextColor(kBlack);
    canvas.SetFont(saved);
    return {x, cell.top + 10, x + 8, cell.top + 25};
}

std::string RowLabel(int tableKind, std::int32_t row, std::int32_t rows, std::int32_t arraysFirstIndex)
{
    switch (tableKind) {
    case tkParametric: return row > rows ? "Sum" : "Run " + std::to_string(row);
    case tkArrays: return "[" + std::to_string(row + arraysFirstIndex - 1) + "]";
    default: return "Row " + std::to_string(row);
    }
}

} // namespace kav
