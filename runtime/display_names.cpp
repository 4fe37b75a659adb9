#include "runtime/display_names.h"

#include "runtime/arithmetic.h"
#include "runtime/number_text.h"
#include "runtime/text_encoding.h"
#include "settings/preferences.h"

#include <cmath>
#include <utility>

namespace kav {

namespace {

int Round(real x)
{
    return static_cast<int>(RoundToInt64(x));
}

bool IsCapital(char c)
{
    return c >= 'A' && c <= 'Z';
}

} // namespace

RGBColor ColorIndexToRGB(int index)
{
    static const RGBColor kColors[16] = {0x0000FF, 0xFF0000, 0x008000, 0x800080, 0x800000, 0xFFFF00,
                                         0x00FF00, 0x808000, 0x00FFFF, 0x808080, 0xFF00FF, 0x000080,
                                         0x008080, 0xC0C0C0, 0xFF8040, 0xFFFFFF};
    if (index >= 1 && index <= 16)
        return kColors[index - 1];
    return kBlack;
}

void GetFontName(int fontNumber, std::string& name)
{
    switch (fontNumber) {
    case 0: case 1: name = "Arial"; break;
    case 2: name = "Times New Roman"; break;
    case 3: name = "Courier New"; break;
    case 4: case 8: name = "Symbol"; break;
    case 5: name = "Century SchoolBk"; break;
    case 6: name = "Bookman Old Style"; break;
    case 7: name = "MS Sans Serif"; break;
    default: break;
    }
}

std::int16_t PackStyleCode(bool bold, bool italic, bool underline)
{
    return static_cast<std::int16_t>((bold ? 1 : 0) + (italic ? 2 : 0) + (underline ? 4 : 0));
}

void UnpackStyleCode(std::int16_t code, bool& bold, bool& italic, bool& underline)
{
    int rest = code;
    // 8 stands for the Symbol face, which is drawn plain.
    if (rest > 7)
        rest = 0;
    underline = rest >= 4;
    if (underline)
        rest -= 4;
    italic = rest >= 2;
    if (italic)
        rest -= 2;
    bold = rest == 1;
}

int FontHeightForSize(int sizeCode, int pixelsPerInch)
{
    int points = 9;
    switch (sizeCode) {
    case 1: points = 8; break;
    case 3: points = 10; break;
    case 4: points = 11; break;
    case 5: points = 12; break;
    case 6: points = 14; break;
    default: break;
    }
    return -Round(static_cast<real>(pixelsPerInch) * points / 72);
}

void SetDefaultFontMeasures(int averageWidth, int lineHeight, int screenPixelsPerInch)
{
    AverageCharWidth = averageWidth * screenPixelsPerInch / 96;
    TextLineHeight = lineHeight * screenPixelsPerInch / 96;
    // Columns and lines are counted by dividing by these.
    if (AverageCharWidth < 1)
        AverageCharWidth = 1;
    if (TextLineHeight < 1)
        TextLineHeight = 1;
}

void SelectTextFont(DrawCanvas& canvas, int fontNumber, int size, int styleCode, int colorIndex, int orientation,
                    int angle, real scale, bool printing, bool printInColor)
{
    CanvasFont font;
    font.height = Round(size * scale);
    switch (orientation) {
    case 1: font.escapement = 900; break;
    case 2: font.escapement = angle * 10; break;
    default: font.escapement = 0; break;
    }
    if (styleCode == 8 || fontNumber == 8) {
        fontNumber = 8;
    } else {
        UnpackStyleCode(static_cast<std::int16_t>(styleCode), font.bold, font.italic, font.underline);
    }
    GetFontName(fontNumber, font.face);
    canvas.SetFont(font);
    canvas.SetTextColor(printing && !printInColor ? kBlack : ColorIndexToRGB(colorIndex));
}

CanvasRect SmallRectToRect(const TSmallRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

TSmallRect RectToSmallRect(const CanvasRect& r)
{
    auto low16 = [](int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); };
    return {low16(r.left), low16(r.top), low16(r.right), low16(r.bottom)};
}

void OffsetSmallRect(TSmallRect& r, int dx, int dy)
{
    auto add = [](std::int16_t v, int d) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>((v + d) & 0xFFFF));
    };
    r.left = add(r.left, dx);
    r.right = add(r.right, dx);
    r.top = add(r.top, dy);
    r.bottom = add(r.bottom, dy);
}

void SetSmallRect(TSmallRect& r, int left, int top, int right, int bottom)
{
    r = RectToSmallRect({left, top, right, bottom});
}

namespace {

struct GreekLetter {
    const char* name;
    bool capital;
};

// By letter number 1..27 (the Symbol face's letter A .. Z and one more).
const GreekLetter kGreek[28] = {
    {"", false},        {"ALPHA", false}, {"BETA", false},   {"CHI", false},   {"DELTA", true},
    {"EPSILON", false}, {"PHI", true},    {"GAMMA", true},   {"ETA", false},   {"IOTA", false},
    {"JTHETA", true},   {"KAPPA", false}, {"LAMBDA", true},  {"MU", false},    {"NU", false},
    {"", false},        {"", false},      {"THETA", true},   {"RHO", false},   {"SIGMA", true},
    {"TAU", false},     {"UPSILON", false}, {"", false},     {"OMEGA", true},  {"XI", true},
    {"PSI", true},      {"ZETA", false},  {"", false},
};

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

void FormatVariableName(std::string& name, std::size_t maxLength, bool& greek)
{
    greek = false;
    if (!Preferences.Subscripts())
        return;
    const std::string upper5 = UpperCase(name.substr(0, 5));
    const std::size_t underscore = name.find('_');  // npos when none
    std::string base;
    std::string suffix;
    if (upper5 == "DELTA" && underscore != 5) {
        suffix = "_@" + (name.size() > 5 ? name.substr(5) : std::string());
        base = name.substr(0, 5);
    } else {
        std::size_t separator = underscore;
        if (separator == std::string::npos)
            separator = name.find('|');
        if (separator == std::string::npos) {
            base = name;
        } else {
            suffix = name.substr(separator);
            base = name.substr(0, std::min(separator, maxLength));
        }
        const std::string upperSuffix = UpperCase(suffix);
        if (StartsWith(upperSuffix, "_INFINITY")) {
            name = (base + "_" + static_cast<char>(165) + suffix.substr(9)).substr(0, maxLength);
            return;
        }
        if (StartsWith(upperSuffix, "_DOT"))
            suffix = "\\." + suffix.substr(4);
        else if (StartsWith(upperSuffix, "_STAR"))
            suffix = "*" + suffix.substr(5);
        else if (StartsWith(upperSuffix, "_BAR"))
            suffix = "\\_" + suffix.substr(4);
        else if (StartsWith(upperSuffix, "_HAT"))
            suffix = "\\^" + suffix.substr(4);
    }

    const std::string upperBase = UpperCase(base);
    if (!base.empty() && static_cast<unsigned char>(base[0]) == 165) {
        greek = true;
        name = (base + suffix).substr(0, maxLength);
        return;
    }
    int c = upperBase.empty() ? 0 : upperBase[0] - 64;
    if (upperBase == "ETA")
        c = 8;
    else if (upperBase == "OMEGA")
        c = 23;
    else if (upperBase == "PHI")
        c = 6;
    else if (upperBase == "PSI")
        c = 25;
    else if (upperBase == "THETA")
        c = 17;
    if (c >= 1 && c <= 27 && kGreek[c].name[0] != '\0' && upperBase == kGreek[c].name) {
        greek = true;
        const bool capital = kGreek[c].capital && base == kGreek[c].name;
        base = std::string(1, static_cast<char>(capital ? c + 64 : c + 96));
    }
    name = (base + suffix).substr(0, maxLength);
}

int GetNameDisplayWidth(const std::string& name)
{
    if (!Preferences.Subscripts())
        return static_cast<int>(name.size()) * AverageCharWidth;
    int count = 1;
    bool quoted = false;
    for (std::size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '\'')
            quoted = !quoted;
        if (c != '_' || quoted) {
            ++count;
            continue;
        }
        // An unquoted "_": the code after it is not shown.
        ++i;
        if (i < name.size()) {
            const char code = name[i];
            if (code == '.' || code == '@' || code == '\\' || code == '_')
                ++i;
        }
    }
    return count * AverageCharWidth;
}

void DrawNameOverbar(DrawCanvas& canvas, const std::string& name, int x, real scale, int width, int y, RGBColor color)
{
    if (name.empty() || !IsCapital(name[0]))
        y += Round(scale);
    const int penWidth = std::max(1, Round(scale / 2));
    int shift = 0;
    const int least = Round(5 * scale);
    if (width < least) {
        shift = std::max(1, (least - width) / 2);
        width = least;
    }
    canvas.Line(x - shift, y, x + width, y, color, penWidth);
}

void DrawNameHat(DrawCanvas& canvas, const std::string& name, int x, real scale, int width, int y, RGBColor color)
{
    int offset = 0;
    if (width > 6) {
        width -= Round(2 * scale);
        offset = Round(scale);
    } else {
        offset = (width - 6) / 2;
        width = 6;
    }
    if (width % 2 != 0)
        width -= 1;
    if (name.empty() || !IsCapital(name[0]))
        y += Round(scale);
    const int penWidth = std::max(1, Round(scale / 2));
    const int h = canvas.TextHeight(name);
    canvas.Line(x + offset, y, x + offset + width / 2, y - h / 5, color, penWidth);
    canvas.Line(x + offset + width / 2, y - h / 5, x + offset + width + 1, y + 1, color, penWidth);
}

ArrowHead ComputeArrowHead(CanvasPoint start, CanvasPoint tip, int size, real scale)
{
    ArrowHead head;
    const int w = Round(size * scale);
    const int l = Round(3 * size * scale);
    if (start.y == tip.y) {
        const int d = start.x < tip.x ? l : -l;
        head.wing1 = {tip.x - d, tip.y - w};
        head.wing2 = {tip.x - d, tip.y + w};
        head.inner = {tip.x - d / 2, tip.y};
        return head;
    }
    if (start.x == tip.x) {
        const int d = start.y < tip.y ? l : -l;
        head.wing1 = {tip.x - w, tip.y - d};
        head.wing2 = {tip.x + w, tip.y - d};
        head.inner = {tip.x, tip.y - d / 2};
        return head;
    }
    const real r = static_cast<real>(start.y - tip.y) / static_cast<real>(start.x - tip.x);
    const real t = start.x < tip.x ? 1 : -1;
    const real x0 = tip.x - t * std::sqrt(static_cast<real>(l) * l / (r * r + 1));
    const real y0 = tip.y + r * (x0 - tip.x);
    const real e = std::sqrt(1 / (1 / (r * r) + 1)) * w;
    head.wing1 = {Round(x0 - e), Round(y0 + e / r)};
    head.wing2 = {Round(x0 + e), Round(y0 - e / r)};
    const real inner = 0.7L * l;
    const real x1 = tip.x - t * std::sqrt(inner * inner / (r * r + 1));
    head.inner = {Round(x1), Round(tip.y + r * (x1 - tip.x))};
    return head;
}

void DrawArrowHead(DrawCanvas& canvas, CanvasPoint start, CanvasPoint tip, std::int16_t size, RGBColor color,
                   int arrowStyle, real scale)
{
    const ArrowHead head = ComputeArrowHead(start, tip, size, scale);
    switch (arrowStyle) {
    case 1:
        canvas.Polygon({tip, head.wing1, head.wing2}, color, color);
        break;
    case 2:
        canvas.Polygon({tip, head.wing1, head.wing2}, color, kWhite);
        break;
    case 3: {
        const int radius = Round(size * scale);
        canvas.Ellipse({tip.x - radius, tip.y - radius, tip.x + radius, tip.y + radius}, color, color);
        break;
    }
    case 4:
        canvas.Polygon({tip, head.wing1, head.inner, head.wing2}, color, color);
        break;
    default:
        break;
    }
}

void DrawLineStyleSample(DrawCanvas& canvas, int lineStyle, const CanvasRect& r, bool showNone,
                         bool selectedAndFocused)
{
    if (lineStyle > 0) {
        canvas.FillRect(r, kWhite);
        if (selectedAndFocused)
            canvas.FrameRect(r, kBlack);
    }
    if (lineStyle == 0) {
        if (showNone) {
            canvas.SetTextColor(kBlack);
            canvas.TextOut(r.left + 10, r.top, "None");
        }
        return;
    }
    const int y = (r.top + r.bottom) / 2;
    auto dashes = [&](int stroke, int pitch, int width) {
        for (int x = r.left + 5; x <= r.right - 5; x += pitch)
            canvas.Line(x, y, x + stroke, y, kBlack, width);
    };
    switch (lineStyle) {
    case 1: canvas.Line(r.left + 5, y, r.right - 5, y, kBlack, 1); break;
    case 3: canvas.Line(r.left + 5, y, r.right - 5, y, kBlack, 2); break;
    case 2: dashes(5, 8, 1); break;
    case 5: dashes(5, 8, 2); break;
    case 4: dashes(12, 16, 1); break;
    case 6: dashes(12, 16, 2); break;
    default: break;
    }
}

void SwapIntegers(std::int32_t& a, std::int32_t& b)
{
    std::swap(a, b);
}

void SwapSmallInts(std::int16_t& a, std::int16_t& b)
{
    std::swap(a, b);
}

} // namespace kav
