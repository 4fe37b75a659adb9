#include "plots/plot_draw.h"

#include "runtime/arithmetic.h"
#include "runtime/number_text.h"
#include "tables/table_variables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kav {

int RoundInt(real x)
{
    if (!std::isfinite(static_cast<double>(x)))
        return x > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    const real r = RoundHalfEven(x);
    if (r >= static_cast<real>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<real>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

int TruncInt(real x)
{
    if (!std::isfinite(static_cast<double>(x)))
        return x > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    const real r = Truncate(x);
    if (r >= static_cast<real>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<real>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

real PlotLog10(real x)
{
    if (x <= 0)
        x = 1E-9L;
    return std::log(x) / 2.3025851L;
}

real PlotPower(real base, real exponent)
{
    return base > 0 ? std::exp(exponent * std::log(base)) : 0;
}

namespace {

constexpr int kOffPage = 32600;

RGBColor IndexColor(int index, const PlotDrawState& state)
{
    return state.Blacken() ? kBlack : ColorIndexToColor(index);
}

// The small size of exponents, subscripts and superscripts.
int SmallScriptSize(int size) { return size < 16 ? size - 2 : size * 3 / 4; }

bool IsCapital(const std::string& text) { return !text.empty() && text[0] >= 'A' && text[0] <= 'Z'; }

CanvasRect Normalized(CanvasRect r)
{
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
    return r;
}

} // namespace

// ---- Pens, symbols, text and dashes.

CanvasPen PlotPen(int style, int colorIndex, const PlotDrawState& state, const CanvasPen& current)
{
    const real scale = state.PlotScale;
    CanvasPen pen = current;
    pen.color = IndexColor(colorIndex, state);
    const int w = std::max(1, TruncInt(scale) - 1);
    const int thick = std::max(2, TruncInt(2 * scale) - 1);
    switch (style) {
    case 1: pen.style = PenStyle::Solid; pen.width = w; break;
    case 2: pen.style = PenStyle::Dotted; pen.width = w; break;
    case 3: pen.style = PenStyle::Solid; pen.width = thick; break;
    case 4: pen.style = PenStyle::Dashed; pen.width = w; break;
    case 5: pen.style = PenStyle::Dotted; pen.width = thick; break;
    case 6: pen.style = PenStyle::Dashed; pen.width = thick; break;
    case 15:
        pen.style = PenStyle::Solid;
        pen.width = std::max(1, TruncInt(state.PrintInColor ? scale / 1.5L : scale / 3));
        break;
    case 16: pen.style = PenStyle::Dotted; pen.width = 1; break;
    default: pen.width = w; break;
    }
    return pen;
}

void DrawPlotSymbol(DrawCanvas& canvas, int x, int y, int kind, int colorIndex, int size, int barCount,
                    const CanvasRect& frame, const PlotDrawState& state)
{
    const real scale = state.PlotScale;
    const int r = RoundInt((size / 2) * scale);
    while (kind > 21)
        kind -= 21;
    if (kind <= 0)
        return;
    const CanvasPen pen = PlotPen(1, colorIndex, state, {});
    // Filled shapes keep their colour on paper without colour; copies without colour are black.
    const RGBColor fill = state.CopyingPlot && !state.CopyInColor ? kBlack : ColorIndexToColor(colorIndex);
    const CanvasBrush white{BrushStyle::Solid, kWhite};
    const CanvasBrush solid{BrushStyle::Solid, fill};
    const CanvasPen whitePen{kWhite, pen.width, PenStyle::Solid};

    auto shape = [&](int kindOfShape, int radius) -> std::vector<CanvasPoint> {
        const int q = radius;
        switch (kindOfShape) {
        case 2: return {{x - q, y - q}, {x + q, y - q}, {x + q, y + q}, {x - q, y + q}};
        case 3: return {{x, y - q}, {x - q, y + q}, {x + q, y + q}};
        case 4: return {{x - q, y + q}, {x + q, y - q}, {x + q, y + q}, {x - q, y - q}};
        case 5: return {{x, y + q}, {x - q, y - q}, {x + q, y - q}};
        case 6: return {{x - q, y - q}, {x + q, y + q}, {x - q, y + q}, {x + q, y - q}};
        case 7: return {{x, y + q}, {x - q, y}, {x, y - q}, {x + q, y}};
        default: return {};
        }
    };
    auto disc = [&](int radius) { return CanvasRect{x - radius, y + 1 - radius, x + radius, y + 1 + radius}; };

    const int halo = r + RoundInt(scale);
    switch (kind) {
    case 1: canvas.PenEllipse(disc(r), pen, white); break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: canvas.PenPolygon(shape(kind, r), pen, white); break;
    case 8:
        canvas.PenEllipse(disc(halo), whitePen, white);
        canvas.PenEllipse(disc(r), pen, solid);
        break;
    case 9:
    case 10:
    case 12:
    case 14:
        canvas.PenPolygon(shape(kind - 7, halo), whitePen, white);
        canvas.PenPolygon(shape(kind - 7, r), pen, solid);
        break;
    case 11:
    case 13: canvas.PenPolygon(shape(kind - 7, r), pen, solid); break;
    case 15:
        canvas.PenLine(x - r, y - r, x + r + 1, y + r + 1, pen);
        canvas.PenLine(x + r, y - r, x - r - 1, y + r + 1, pen);
        break;
    default: {
        static const BrushStyle kBars[6] = {BrushStyle::Solid,     BrushStyle::DiagCross, BrushStyle::BDiagonal,
                                            BrushStyle::FDiagonal, BrushStyle::Cross,     BrushStyle::Clear};
        const CanvasBrush brush{kBars[kind - 16], fill};
        CanvasRect box;
        if (barCount <= 0) {
            box = {frame.left, frame.top + 1, frame.right, frame.bottom - 1};
        } else {
            const int b = RoundInt(static_cast<real>(frame.right - frame.left) * 0.75L / (2.0L * barCount));
            box = {x - b, y, x + b, frame.bottom};
        }
        canvas.RoundRect(Normalized(box), 0, pen, brush);
        break;
    }
    }
}

void OutTextxyP(DrawCanvas& canvas, int x, int y, const std::string& text, bool opaque, TextAlignment alignment)
{
    if (text.empty())
        return;
    const int w = canvas.TextWidth(text) + 4;
    const int h = canvas.TextHeight(text);
    const int px = alignment.horizontal == 2 ? x - w / 2 : alignment.horizontal == 3 ? x - w : x;
    const int py = alignment.vertical == 2 ? y - h / 2 : alignment.vertical == 3 ? y - h : y;
    canvas.SetTextBackground(opaque, kWhite);
    canvas.TextOut(px, py, text);
}

void DrawDottedLine(DrawCanvas& canvas, CanvasPoint from, CanvasPoint to, DashState& dash, const CanvasPen& pen,
                    real scale)
{
    const bool dotted = pen.style == PenStyle::Dotted;
    const real dashLength = RoundInt((dotted ? 5 : 12) * scale);
    const real gap = RoundInt((dotted ? 3 : 4) * scale);
    const real dx = to.x - from.x, dy = to.y - from.y;
    const real length = std::sqrt(dx * dx + dy * dy);
    if (length == 0)
        return;
    const real ux = dx / length, uy = dy / length;
    const CanvasPen solid{pen.color, pen.width, PenStyle::Solid};
    auto at = [&](real s) { return CanvasPoint{from.x + RoundInt(s * ux), from.y + RoundInt(s * uy)}; };
    auto draw = [&](real s0, real s1) {
        const CanvasPoint a = at(s0), b = s1 >= length ? to : at(s1);
        canvas.PenLine(a.x, a.y, b.x, b.y, solid);
    };
    real pos = 0;
    if (dash.remaining > 1E-6L) {
        if (dash.penDown) {
            if (length <= dash.remaining) {
                draw(0, length);
                dash.remaining -= length;
                return;
            }
            draw(0, dash.remaining);
            pos = dash.remaining;
            if (length - pos < gap) {
                dash.remaining = gap - (length - pos);
                dash.penDown = false;
                return;
            }
            pos += gap;
        } else {
            if (length < dash.remaining) {
                dash.remaining -= length;
                return;
            }
            pos = dash.remaining;
        }
    }
    const real period = dashLength + gap;
    for (int o = 0;; ++o) {
        const real start = pos + o * period;
        const real rest = length - start;
        if (rest < dashLength) {
            draw(start, length);
            dash.remaining = dashLength - rest;
            dash.penDown = true;
            return;
        }
        draw(start, start + dashLength);
        if (rest - dashLength < gap) {
            dash.remaining = gap - (rest - dashLength);
            dash.penDown = false;
            return;
        }
        if (period <= 0)
            return;
    }
}

// ---- The spline.

bool CubicSpline::Compute()
{
    const std::size_t n = x.size();
    b.assign(n, 0);
    c.assign(n, 0);
    d.assign(n, 0);
    if (n < 2 || y.size() != n)
        return false;
    for (std::size_t i = 1; i < n; ++i)
        if (!(x[i] > x[i - 1]))
            return false;
    // 0-based transcription of SPLINE.
    if (n < 3) {
        b[0] = (y[1] - y[0]) / (x[1] - x[0]);
        b[1] = b[0];
        return true;
    }
    const std::size_t nm1 = n - 1;
    d[0] = x[1] - x[0];
    c[1] = (y[1] - y[0]) / d[0];
    for (std::size_t i = 1; i < nm1; ++i) {
        d[i] = x[i + 1] - x[i];
        b[i] = 2 * (d[i - 1] + d[i]);
        c[i + 1] = (y[i + 1] - y[i]) / d[i];
        c[i] = c[i + 1] - c[i];
    }
    b[0] = -d[0];
    b[nm1] = -d[n - 2];
    c[0] = 0;
    c[nm1] = 0;
    if (n > 3) {
        c[0] = c[2] / (x[3] - x[1]) - c[1] / (x[2] - x[0]);
        c[nm1] = c[n - 2] / (x[nm1] - x[n - 3]) - c[n - 3] / (x[n - 2] - x[n - 4]);
        c[0] = c[0] * d[0] * d[0] / (x[3] - x[0]);
        c[nm1] = -c[nm1] * d[n - 2] * d[n - 2] / (x[nm1] - x[n - 4]);
    }
    for (std::size_t i = 1; i < n; ++i) {
        const real t = d[i - 1] / b[i - 1];
        b[i] = b[i] - t * d[i - 1];
        c[i] = c[i] - t * c[i - 1];
    }
    c[nm1] = c[nm1] / b[nm1];
    for (std::size_t ib = 1; ib <= nm1; ++ib) {
        const std::size_t i = nm1 - ib;
        c[i] = (c[i] - d[i] * c[i + 1]) / b[i];
    }
    b[nm1] = (y[nm1] - y[n - 2]) / d[n - 2] + d[n - 2] * (c[n - 2] + 2 * c[nm1]);
    for (std::size_t i = 0; i < nm1; ++i) {
        b[i] = (y[i + 1] - y[i]) / d[i] - d[i] * (c[i + 1] + 2 * c[i]);
        d[i] = (c[i + 1] - c[i]) / d[i];
        c[i] = 3 * c[i];
    }
    c[nm1] = 3 * c[nm1];
    d[nm1] = d[n - 2];
    return true;
}

real CubicSpline::Evaluate(real u) const
{
    const std::size_t n = x.size();
    if (n == 0)
        return 0;
    // Binary search for the interval (SEVAL).
    std::size_t i = 0, j = n;
    while (j > i + 1) {
        const std::size_t k = (i + j) / 2;
        if (u < x[k])
            j = k;
        else
            i = k;
    }
    const real dx = u - x[i];
    return y[i] + dx * (b[i] + dx * (c[i] + dx * d[i]));
}

// ---- Text items.

std::string PlotTextItemText(const TPlotTextRec& item)
{
    const std::int16_t n = item.VariableNumber();
    std::string text = item.Text();
    if (n < 1 || n > TableVariableCount() || !(item.AutoUpdateValue() || text == "~"))
        return text;
    TableVariableInfo v;
    if (!GetTableVariable(n, v))
        return text;
    text.clear();
    if (item.ShowVarName())
        text = v.name + "=";
    text += FormatValueText(v.format, v.value);
    if (item.ShowVarUnits())
        text += " [" + (v.units.empty() ? std::string(" ") : v.units) + "]";
    if (text.size() > 80)
        text.resize(80);
    return text;
}

PlotRenderer::PlotRenderer(DrawCanvas& canvas, TPlotRec& plot, const PlotDrawState& state)
    : canvas_(canvas), plot_(plot), state_(state)
{
    DrawnExtent = FrameRect();
}

void PlotRenderer::Extend(int x, int y)
{
    // A picture copy is measured by what it draws, bitmap or not.
    if (state_.Printing || (state_.BitmapMode && !state_.CopyingPlot))
        return;
    DrawnExtent.left = std::min(DrawnExtent.left, x);
    DrawnExtent.right = std::max(DrawnExtent.right, x);
    DrawnExtent.top = std::min(DrawnExtent.top, y);
    DrawnExtent.bottom = std::max(DrawnExtent.bottom, y);
}

void PlotRenderer::ScaleNumberBox(int index, const CanvasRect& box)
{
    Extend(box.left, box.top);
    Extend(box.right, box.bottom);
    CanvasRect& b = ScaleNumberBounds[static_cast<std::size_t>(index)];
    if (b.left > b.right) {
        b = box;
        return;
    }
    b = {std::min(b.left, box.left), std::min(b.top, box.top), std::max(b.right, box.right), std::max(b.bottom, box.bottom)};
}

void PlotRenderer::MeasureTextItem(TPlotTextRec& item)
{
    TPlotTextRec copy = item;
    copy.SetText(PlotTextItemText(item));
    MeasureOrDrawText(copy, false);
    item.SetBounds(copy.Bounds());
}

void PlotRenderer::MeasureOrDrawText(TPlotTextRec& item, bool draw)
{
    const real scale = state_.PlotScale;
    const std::string text = item.Text();
    const int orientation = item.Orientation();
    const int angle = item.Angle();
    auto selectFont = [&](int fontIndex, int size) {
        SelectTextFont(canvas_, fontIndex, size, item.Style(), item.Color(), orientation, angle, scale, state_.Printing,
                       state_.PrintInColor);
        if (state_.Blacken())
            canvas_.SetTextColor(kBlack);
    };
    selectFont(item.FontIndex(), item.Size());
    const int W = text.empty() ? 0 : canvas_.TextWidth(text);
    const int H = text.empty() ? 0 : canvas_.TextHeight(text) * 96 / 72;
    TSmallRect b = item.Bounds();
    int width = W, height = H;
    if (orientation == 1) {
        height = W;
        width = H * 72 / 96;
    } else if (orientation == 2) {
        const real a = angle * kRadiansPerDegree;
        height = RoundInt(std::fabs(std::sin(a)) * W * 1.01L) + H;
        if (angle > 0)
            height = 2 - height;
        width = RoundInt(std::cos(a) * W * 1.01L) + H;
    }
    const bool measureBottom = b.bottom == 999;
    b.right = static_cast<std::int16_t>(b.left + width + 1);
    if (measureBottom)
        b.bottom = static_cast<std::int16_t>(b.top + height + 1);
    item.SetBounds(b);

    const bool rich = state_.Subscripts && !item.Literal() &&
                      (text.find('_') != std::string::npos || text.find('\\') != std::string::npos);
    const bool opaque = item.Opaque();
    if (!rich) {
        if (!draw)
            return;
        if (orientation == 0)
            OutTextxyP(canvas_, b.left, b.top, text, opaque, {1, 1});
        else if (orientation == 1)
            OutTextxyP(canvas_, b.left, b.bottom, text, opaque, {1, 1});
        else
            OutTextxyP(canvas_, b.left + (angle < 0 ? H : 0), b.top, text, opaque, {1, 1});
        return;
    }

    // Character by character: horizontal text from the left, vertical and
    // inclined text from the bottom upwards.
    const bool upward = orientation != 0;
    const std::string first = text.substr(0, 1);
    const int capitalShift = IsCapital(first) ? 0 : 1;
    int pos = upward ? b.bottom : b.left;
    int shift = 0;  // baseline shift: down (horizontal) or right (vertical)
    enum Mode { None, Underscore, Down, Up };
    std::vector<Mode> modes;
    bool symbolFont = false;
    int fontIndex = item.FontIndex();
    int size = item.Size();
    auto applyFont = [&] { selectFont(symbolFont ? 8 : fontIndex, size); };
    auto normal = [&] {
        size = item.Size();
        shift = 0;
        applyFont();
    };
    auto open = [&](Mode m) {
        modes.push_back(m);
        size = SmallScriptSize(item.Size());
        shift = m == Up ? -(H * 3 / 12) : H * 3 / 8;
        if (upward && m == Up)
            shift = -(H * 3 / 8);
        applyFont();
    };
    auto closeInnermost = [&] {
        // "_" subscripts first, then "\d", then "\u".
        for (Mode m : {Underscore, Down, Up}) {
            auto it = std::find(modes.rbegin(), modes.rend(), m);
            if (it != modes.rend()) {
                modes.erase(std::next(it).base());
                symbolFont = false;
                normal();
                return;
            }
        }
        symbolFont = false;
        applyFont();
    };
    auto drawChar = [&](char ch) {
        const std::string s(1, ch);
        const int w = canvas_.TextWidth(s);
        if (draw) {
            if (upward)
                OutTextxyP(canvas_, b.left + shift, pos, s, opaque, {1, 1});
            else
                OutTextxyP(canvas_, pos, b.top + shift, s, opaque, {1, 1});
        }
        pos += upward ? -w : w;
    };
    auto accent = [&](char kind) {
        if (!draw || orientation == 2)
            return;
        const RGBColor color = state_.Blacken() ? kBlack : ColorIndexToColor(item.Color());
        const CanvasPen pen{color, 1, PenStyle::Solid};
        if (upward) {
            if (kind == '.') {
                const int rad = RoundInt(item.Size() * scale / 12);
                const int cx = b.left + capitalShift, cy = (b.bottom + pos) / 2;
                canvas_.PenEllipse({cx - rad, cy - rad, cx + rad, cy + rad}, pen, {BrushStyle::Solid, color});
            } else {
                canvas_.PenLine(b.left, b.bottom, b.left, pos, pen);
            }
            return;
        }
        const int y = b.top + shift + capitalShift;
        if (kind == '_') {
            canvas_.PenLine(b.left, y, pos, y, pen);
        } else if (kind == '^') {
            DrawNameHat(canvas_, first, b.left, scale, pos - b.left, b.top + shift, color);
        } else {
            const int rad = RoundInt(item.Size() * scale / 12);
            const int cx = (b.left + pos) / 2;
            canvas_.PenEllipse({cx - rad, y - rad, cx + rad, y + rad}, pen, {BrushStyle::Solid, color});
        }
    };

    applyFont();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const bool underscoreOpen = std::find(modes.begin(), modes.end(), Underscore) != modes.end();
        if (ch == '_' && !underscoreOpen) {
            open(Underscore);
            continue;
        }
        if ((ch == ' ' || ch == '=') && underscoreOpen) {
            modes.erase(std::find(modes.begin(), modes.end(), Underscore));
            normal();
            drawChar(ch);
            continue;
        }
        if (ch != '\\') {
            drawChar(ch);
            continue;
        }
        // An escape.
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next == 'd' || next == 'u') {
            open(next == 'd' ? Down : Up);
            ++i;
            continue;
        }
        bool accented = false;
        if (next == '_' || next == '^' || next == '.') {
            accent(next);
            ++i;
            accented = true;
            next = i + 1 < text.size() ? text[i + 1] : '\0';
        }
        if (next == 's') {
            symbolFont = true;
            applyFont();
            ++i;
        } else if (next == 'n') {
            symbolFont = false;
            applyFont();
            ++i;
        } else if (!accented) {
            closeInnermost();
        } else {
            closeInnermost();
        }
    }
    TSmallRect after = item.Bounds();
    if (upward)
        after.top = static_cast<std::int16_t>(pos);
    else
        after.right = static_cast<std::int16_t>(pos);
    item.SetBounds(after);
}

void PlotRenderer::DrawPlotTextItem(TPlotTextRec& item)
{
    const real s = (state_.Printing || state_.CopyingBitmap) ? RoundHalfEven(state_.PlotScale) : 1;
    const std::string shown = PlotTextItemText(item);
    if (shown != item.Text())
        item.SetText(shown);
    const bool opaque = item.Opaque();
    const int orientation = item.Orientation();
    TSmallRect b = item.Bounds();
    if (opaque || b.right == 999 || b.bottom == 999)
        MeasureOrDrawText(item, false);
    b = item.Bounds();
    if (opaque && orientation != 2) {
        const CanvasRect n = Normalized(SmallRectToRect(b));
        canvas_.FillRect({n.left - 2, n.top - 1, n.right + 2, n.bottom + 1}, kWhite);
    }
    MeasureOrDrawText(item, true);
    b = item.Bounds();

    // The legend sample: the curve's line and symbol before a horizontal item.
    int c = 0;
    const TCurveRec* curve = nullptr;
    if (orientation == 0 && item.LegendSymbol() >= 1)
        for (const TCurveRec& k : plot_.Curves)
            if (k.CurveNumber() == item.LegendSymbol()) {
                curve = &k;
                break;
            }
    if (curve) {
        c = RoundInt(25 * s);
        const int y = (b.top + b.bottom) / 2;
        if (opaque) {
            const CanvasRect n = Normalized(SmallRectToRect(b));
            canvas_.FillRect({n.left - 2 - c, n.top - 1, n.right + 2, n.bottom + 1}, kWhite);
            MeasureOrDrawText(item, true);
        }
        const int style = curve->LineStyle();
        const CanvasPen pen = PlotPen(style, curve->Color(), state_, pen_);
        if (style == 1 || style == 3) {
            canvas_.PenLine(b.left - c, y, b.left - RoundInt(2 * s), y, pen);
        } else if (style == 2 || style == 4 || style == 5 || style == 6) {
            DashState dash;
            DrawDottedLine(canvas_, {b.left - c, y}, {b.left - RoundInt(2 * s), y}, dash, pen, state_.PlotScale);
        }
        const CanvasRect box{b.left - c, b.top + RoundInt(2 * s), b.left - RoundInt(3 * s), b.bottom - RoundInt(4 * s)};
        DrawPlotSymbol(canvas_, b.left - c / 2, y, curve->Symbol(), curve->Color(), curve->SymbolSize(), -1, box, state_);
    }
    if (item.Framed()) {
        const CanvasRect n = Normalized(SmallRectToRect(b));
        canvas_.FrameRect({n.left - 3 - c, n.top - 1, n.right + 3, n.bottom + 1}, kBlack);
    }
}

void PlotRenderer::FrameText(const CanvasRect& rect)
{
    CanvasRect r = Normalized(rect);
    if (r.right - r.left < 4 || r.bottom - r.top < 5)
        r = {r.left - 3, r.top - 3, r.right + 3, r.bottom + 3};
    const CanvasPen pen{kRed, 1, PenStyle::Dotted};
    canvas_.PenLine(r.left, r.top, r.right, r.top, pen);
    canvas_.PenLine(r.right, r.top, r.right, r.bottom, pen);
    canvas_.PenLine(r.right, r.bottom, r.left, r.bottom, pen);
    canvas_.PenLine(r.left, r.bottom, r.left, r.top, pen);
}

void PlotRenderer::DrawTextItems()
{
    Unclip();
    for (TPlotTextRec& item : plot_.TextItemList) {
        if (item.State() >= 0) {
            DrawPlotTextItem(item);
            if (item.Selected() && state_.ShowSelection()) {
                CanvasRect r = Normalized(SmallRectToRect(item.Bounds()));
                if (item.Orientation() == 1)
                    r = {r.left, r.top + 6, r.right, r.bottom + 6};
                FrameText(r);
            }
        }
        const TSmallRect b = item.Bounds();
        Extend(b.left, b.top);
        Extend(b.right, b.bottom);
    }
}

void PlotRenderer::DrawObjectItems()
{
    const real scale = state_.PlotScale;
    for (TObjectItemRec& o : plot_.ObjectItemList) {
        const int kind = o.ObjectKind();
        if (kind > okEllipse)
            continue;
        const RGBColor lineColor = state_.Blacken() ? kBlack : RGBFromStoredColor(o.LineColor());
        CanvasPen pen{lineColor, 1, PenStyle::Solid};
        const int lw = o.LineWidth();
        if (lw < 2)
            pen.width = scale > 2 ? RoundInt(scale / 2) : 1;
        else if (lw == 2)
            pen.width = scale > 2 ? RoundInt(scale) : 2;
        else
            pen.style = PenStyle::Dotted;
        const TSmallRect p = o.Points();
        if (kind == okLine) {
            canvas_.PenLine(p.left, p.top, p.right, p.bottom, pen);
            DrawArrowHead(canvas_, {p.left, p.top}, {p.right, p.bottom}, o.Rounding(), lineColor, o.ArrowKind(), scale);
            if (!o.SingleArrow())
                DrawArrowHead(canvas_, {p.right, p.bottom}, {p.left, p.top}, o.Rounding(), lineColor, o.ArrowKind(),
                              scale);
        } else {
            static const BrushStyle kFills[8] = {BrushStyle::Clear,     BrushStyle::Solid, BrushStyle::BDiagonal,
                                                 BrushStyle::FDiagonal, BrushStyle::Cross, BrushStyle::DiagCross,
                                                 BrushStyle::Vertical,  BrushStyle::Horizontal};
            const int fs = o.FillStyle();
            const CanvasBrush brush{fs >= 0 && fs < 8 ? kFills[fs] : BrushStyle::Clear,
                                    state_.Blacken() ? kBlack : RGBFromStoredColor(o.FillColor())};
            const CanvasRect r = Normalized(SmallRectToRect(p));
            if (kind == okRectangle)
                canvas_.RoundRect(r, o.Rounding(), pen, brush);
            else
                canvas_.PenEllipse(r, pen, brush);
        }
        Extend(p.left, p.top);
        Extend(p.right, p.bottom);
        if (o.Selected() && state_.ShowSelection())
            for (int k = 0; k < (kind == okLine ? 3 : 4); ++k) {
                const TSmallRect h = o.Handle(k);
                if (h.right > h.left && h.bottom > h.top)
                    canvas_.FillRect(SmallRectToRect(h), lineColor);
            }
    }
}

// ---- Axes.

bool PlotRenderer::X2ScaleExists() const
{
    for (std::size_t i = 1; i < plot_.Curves.size(); ++i)
        if (plot_.Curves[i].XAxis() == 2)
            return true;
    return false;
}

bool PlotRenderer::AllOnLeft() const
{
    for (std::size_t i = 1; i < plot_.Curves.size(); ++i)
        if (plot_.Curves[i].YAxis() != 1)
            return false;
    return true;
}

int PlotRenderer::ValueToPixel(const TCurveRec& c, int axis, real v) const
{
    const bool log = c.LogScale(axis == 1 ? 0 : 1);
    const real min = axis == 1 ? c.XMin() : c.YMin();
    const real max = axis == 1 ? c.XMax() : c.YMax();
    const int origin = axis == 1 ? plot_.FrameLeft : plot_.FrameBottom;
    const real span = axis == 1 ? plot_.FrameRight - plot_.FrameLeft : plot_.FrameTop - plot_.FrameBottom;
    real ratio;
    if (log) {
        const real lo = PlotLog10(min), hi = PlotLog10(max);
        if (hi == lo)
            return kOffPage;
        ratio = (PlotLog10(v) - lo) / (hi - lo);
    } else {
        if (max == min)
            return kOffPage;
        ratio = (v - min) / (max - min);
    }
    const real x = ratio * span;
    // A value that cannot be placed (overflow, not a number) lies off the page.
    if (!std::isfinite(static_cast<double>(x)) || std::fabs(x) >= 2147483647.0L)
        return kOffPage;
    const int pixel = RoundInt(x) + origin;
    return std::clamp(pixel, -kOffPage, kOffPage);
}

bool PlotRenderer::AxisStepUsable(const TCurveRec& c, int axis) const
{
    const int xy = axis == 1 ? 0 : 1;
    if (c.LogScale(xy))
        return true;
    const real step = xy == 0 ? c.XStep() : c.YStep();
    const real min = xy == 0 ? c.XMin() : c.YMin();
    const real max = xy == 0 ? c.XMax() : c.YMax();
    if (!(step > 0) || !std::isfinite(static_cast<double>(step)))
        return false;
    // A step that would give a tick per fraction of a pixel is no scale.
    const real ticks = (max - min) / step;
    return std::isfinite(static_cast<double>(ticks)) && std::fabs(ticks) <= 10000;
}

bool PlotRenderer::NextScaleTick(const TCurveRec& c, int axis, int step, TickState& st, Tick& out) const
{
    const int xy = axis == 1 ? 0 : 1;
    const real min = xy == 0 ? c.XMin() : c.YMin();
    const real max = xy == 0 ? c.XMax() : c.YMax();
    const int format = c.ScaleFormat(xy);
    out = Tick{};
    if (c.LogScale(xy)) {
        if (step == 1) {
            out.value = min;
            out.labelled = true;
        } else {
            const real prev = st.previous;
            int e = TruncInt(PlotLog10(prev));
            real m = prev / CalcIntPower(e, 10);
            if (m < 1) {
                --e;
                m *= 10;
            }
            if (m >= 9.9999999L) {
                ++e;
                m /= 10;
            }
            int k = 1;
            while (!(k > 1.001L * m))
                ++k;
            if (!c.LogTicks(xy))
                k = 10;
            real tick = CalcIntPower(e, 10) * k;
            if (tick == prev)
                tick *= 10;
            if (tick >= max) {
                tick = max;
                out.pastEnd = true;
            }
            out.value = tick;
            out.labelled = k == 1 || k == 10 || (st.decades == 1 && (k == 2 || k == 5)) || out.pastEnd;
        }
        if (format == 2)
            out.labelled = false;
    } else {
        const real interval = xy == 0 ? c.XStep() : c.YStep();
        out.labelled = format != 2;
        if (step == 1)
            out.value = RoundHalfEven(min / interval) * interval;
        else
            out.value = st.previous + interval;
        if (out.value - max > 0.001L * interval) {
            out.labelled = false;
            out.pastEnd = true;
        }
    }
    st.previous = out.value;
    out.pixel = ValueToPixel(c, axis, out.value);
    NumberFormat f{nfExponential, c.ScaleDigits(xy), 0};
    if (format == 1)
        f.kind = nfFixed;
    else if (format == 3)
        f.kind = nfAutomatic;
    out.text = FormatValueText(f, out.value);
    if (out.text.size() > 255)
        out.text.resize(255);
    return out.pastEnd;
}

std::vector<PlotRenderer::Tick> PlotRenderer::AxisTicks(const TCurveRec& c, int axis) const
{
    std::vector<Tick> ticks;
    if (!AxisStepUsable(c, axis))
        return ticks;
    TickState st;
    const int xy = axis == 1 ? 0 : 1;
    st.decades = RoundInt(PlotLog10(xy == 0 ? c.XMax() : c.YMax()) - PlotLog10(xy == 0 ? c.XMin() : c.YMin()));
    for (int step = 1; step < 100000; ++step) {
        Tick t;
        const bool pastEnd = NextScaleTick(c, axis, step, st, t);
        ticks.push_back(t);
        if (pastEnd)
            break;
    }
    return ticks;
}

void PlotRenderer::AxisFont(int index)
{
    const TPlotSettingsRec& s = plot_.Settings;
    SelectTextFont(canvas_, s.AxisFont(index), s.AxisFontSize(index), s.AxisStyle(index), s.AxisColor(index), 0, 0,
                   state_.PlotScale, state_.Printing, state_.PrintInColor);
    if (state_.Blacken())
        canvas_.SetTextColor(kBlack);
}

void PlotRenderer::DrawScaleNumber(int index, int x, int y, const std::string& text)
{
    const TPlotSettingsRec& s = plot_.Settings;
    scaleColor_ = s.AxisColor(index);
    const bool xAxis = index <= 1;
    const auto e = text.find('E');
    if (e == std::string::npos) {
        const int w = canvas_.TextWidth(text);
        const int h = canvas_.TextHeight(text);
        if (xAxis) {
            if (!state_.MetafileMode && previousNumberEnd_ > 0 && x < previousNumberEnd_)
                return;
            OutTextxyP(canvas_, x, y, text, false, {2, 3});
            ScaleNumberBox(index, {x - (w + 4) / 2, y - h, x - (w + 4) / 2 + w + 4, y});
        } else {
            OutTextxyP(canvas_, x, y, text, false, {index == 2 ? 3 : 1, 2});
            ScaleNumberBox(index, index == 2 ? CanvasRect{x - w - 4, y - h / 2, x, y - h / 2 + h}
                                             : CanvasRect{x, y - h / 2, x + w + 4, y - h / 2 + h});
        }
        previousNumberEnd_ = x + w;
        lastLabelY_ = y;
        return;
    }
    // Mantissa x 10 with a raised exponent.
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    bool times = true;
    if (mantissa == "1") {
        mantissa.clear();
        times = false;
    } else if (mantissa == "-1") {
        mantissa = "-";
        times = false;
    }
    if (exponent.rfind("+0", 0) == 0)
        exponent.erase(0, 2);
    else if (exponent.rfind("-0", 0) == 0)
        exponent.erase(1, 1);
    else if (!exponent.empty() && exponent[0] == '+')
        exponent.erase(0, 1);
    const int size = s.AxisFontSize(index);
    const int small = size < 16 ? size - 2 : size * 2 / 3;
    const CanvasFont normalFont = canvas_.Font();
    const RGBColor color = state_.Blacken() ? kBlack : ColorIndexToColor(s.AxisColor(index));
    auto smallFont = [&] {
        SelectTextFont(canvas_, s.AxisFont(index), small, s.AxisStyle(index), s.AxisColor(index), 0, 0, state_.PlotScale,
                       state_.Printing, state_.PrintInColor);
        canvas_.SetTextColor(color);
    };
    const int wMantissa = mantissa.empty() ? 0 : canvas_.TextWidth(mantissa);
    const int wTen = canvas_.TextWidth("10");
    const int hTen = canvas_.TextHeight("10");
    smallFont();
    const int wExponent = exponent.empty() ? 0 : canvas_.TextWidth(exponent);
    const int wTimes = times ? canvas_.TextWidth("x") : 0;
    canvas_.SetFont(normalFont);
    canvas_.SetTextColor(color);
    const int total = wMantissa + wTimes + wTen + wExponent;
    TextAlignment align{1, 2};
    if (xAxis) {
        align = {1, 3};
        x -= total / 2;
        if (previousNumberEnd_ > 0 && x - previousNumberEnd_ < total / 2)
            return;
    } else if (index == 2) {
        x -= total;
    }
    canvas_.SetTextBackground(false, kWhite);
    int pos = x;
    if (!mantissa.empty()) {
        OutTextxyP(canvas_, pos, y, mantissa, false, align);
        pos += wMantissa;
    }
    if (times) {
        smallFont();
        OutTextxyP(canvas_, pos, y - hTen / 10, "x", false, align);
        pos += wTimes;
        canvas_.SetFont(normalFont);
        canvas_.SetTextColor(color);
    }
    OutTextxyP(canvas_, pos, y, "10", false, align);
    pos += wTen;
    smallFont();
    const int exponentY = y + RoundInt(state_.PlotScale) - hTen * 3 / 8;
    OutTextxyP(canvas_, pos, exponentY, exponent, false, align);
    canvas_.SetFont(normalFont);
    canvas_.SetTextColor(color);
    previousNumberEnd_ = pos;
    lastLabelY_ = exponentY;
    const int right = pos + wExponent + 4;
    if (xAxis)
        ScaleNumberBox(index, {x - 1, std::min(y - hTen, exponentY - hTen), right, y});
    else
        ScaleNumberBox(index, {x - 1, std::min(y - hTen / 2, exponentY - hTen / 2), right, y + (hTen + 1) / 2});
}

void PlotRenderer::MinorTicks(const TCurveRec& c, bool horizontal, int a, int b)
{
    const int xy = horizontal ? 0 : 1;
    const int n = c.MinorTicks(xy);
    if (n == 0 || c.LogScale(xy))
        return;
    const bool first = firstCurve_;
    if (horizontal) {
        if (c.XAxis() != 2 && !first)
            return;
        if (c.XAxis() == 2 && x2AxisDone_)
            return;
    } else {
        if (c.YAxis() != 2 && !first)
            return;
        if (c.YAxis() == 2 && (y2AxisDone_ || yGridDone_))
            return;
    }
    const TPlotSettingsRec& s = plot_.Settings;
    const CanvasPen border = PlotPen(1, s.BorderColor(), state_, pen_);
    const CanvasPen grid = PlotPen(s.GridStyle() == 1 ? 16 : 15, s.GridColor(), state_, pen_);
    const int tm = RoundInt(s.MinorTickLength() * state_.PlotScale);
    const int count = std::abs(n);
    const int left = plot_.FrameLeft, right = plot_.FrameRight, top = plot_.FrameTop, bottom = plot_.FrameBottom;
    const bool x2 = X2ScaleExists(), allLeft = AllOnLeft();
    for (int l = 1; l <= count; ++l) {
        const int m = a + static_cast<int>(static_cast<long long>(l) * (b - a) / (count + 1));
        if (horizontal) {
            if (!(m > left && m < right))
                continue;
            if (n < 0) {
                canvas_.PenLine(m, top, m, bottom - 1, grid);
            } else if (c.XAxis() != 2) {
                canvas_.PenLine(m, bottom, m, bottom - tm, border);
                if (!x2)
                    canvas_.PenLine(m, top, m, top + tm, border);
            } else {
                canvas_.PenLine(m, top, m, top + tm, border);
            }
        } else {
            if (!(m > top && m < bottom))
                continue;
            if (n < 0) {
                canvas_.PenLine(right - 1, m, left + 1, m, grid);
            } else if (c.YAxis() != 2) {
                canvas_.PenLine(left, m, left + tm, m, border);
                if (allLeft)
                    canvas_.PenLine(right, m, right - tm, m, border);
            } else {
                canvas_.PenLine(right, m, right - tm, m, border);
            }
        }
    }
}

void PlotRenderer::HorizontalAxisPass(TCurveRec& c, int t)
{
    const TPlotSettingsRec& s = plot_.Settings;
    const bool upper = c.XAxis() == 2;
    const int index = upper ? paUpperX : paLowerX;
    AxisFont(index);
    int d = RoundInt(1.2L * canvas_.TextHeight("TEST"));
    if (t < 0)
        d += std::abs(RoundInt(s.MajorTickLength() * state_.PlotScale / 2));
    const CanvasPen border = PlotPen(1, s.BorderColor(), state_, pen_);
    const int left = plot_.FrameLeft, right = plot_.FrameRight, top = plot_.FrameTop, bottom = plot_.FrameBottom;
    const bool x2 = X2ScaleExists();
    previousNumberEnd_ = -1000;
    if (!AxisStepUsable(c, 1)) {
        BadAxisStep = true;
        return;
    }
    TickState st;
    st.decades = RoundInt(PlotLog10(c.XMax()) - PlotLog10(c.XMin()));
    int previousPixel = 0;
    for (int step = 1; step < 100000; ++step) {
        Tick tick;
        const bool pastEnd = NextScaleTick(c, 1, step, st, tick);
        if (step == 1)
            previousPixel = tick.pixel;
        const int pixel = tick.pixel;
        if (tick.labelled && pixel >= left && pixel <= right) {
            if (!upper)
                DrawScaleNumber(1, pixel, bottom + 8 * d / 7, tick.text);
            else
                DrawScaleNumber(0, pixel, top + RoundInt(s.AxisOffset(0) * state_.PlotScale) - 2 * d / 7, tick.text);
            AxisFont(index);
        }
        if ((!c.GridLines(0) || t < 0) && pixel > left && pixel < right) {
            if (!upper) {
                canvas_.PenLine(pixel, bottom, pixel, bottom - t, border);
                if (!x2)
                    canvas_.PenLine(pixel, top, pixel, top + t, border);
            } else {
                canvas_.PenLine(pixel, top, pixel, top + t, border);
            }
        }
        if (c.GridLines(0) && pixel > left && pixel < right) {
            const CanvasPen grid = PlotPen(s.GridStyle() == 1 ? 16 : 15, s.GridColor(), state_, pen_);
            canvas_.PenLine(pixel, top, pixel, bottom - 1, grid);
            pen_ = PlotPen(1, scaleColor_, state_, pen_);
        }
        MinorTicks(c, true, previousPixel, pixel);
        previousPixel = pixel;
        if (pastEnd)
            break;
    }
}

void PlotRenderer::VerticalAxisPass(TCurveRec& c, int t)
{
    const TPlotSettingsRec& s = plot_.Settings;
    const real scale = state_.PlotScale;
    const bool allLeft = AllOnLeft();
    int x1 = plot_.FrameLeft - RoundInt(scale), x2 = plot_.FrameRight + RoundInt(3 * scale);
    if (t < 0) {
        x1 += t;
        x2 -= t;
    }
    lastLabelY_ = -1000;
    const int left = plot_.FrameLeft, right = plot_.FrameRight, top = plot_.FrameTop, bottom = plot_.FrameBottom;
    const CanvasPen border = PlotPen(1, s.BorderColor(), state_, pen_);
    const bool right2 = c.YAxis() == 2;
    if (!AxisStepUsable(c, 2)) {
        BadAxisStep = true;
        return;
    }
    TickState st;
    st.decades = RoundInt(PlotLog10(c.YMax()) - PlotLog10(c.YMin()));
    int previousPixel = 0;
    for (int step = 1; step < 100000; ++step) {
        Tick tick;
        const bool pastEnd = NextScaleTick(c, 2, step, st, tick);
        if (step == 1)
            previousPixel = tick.pixel;
        const int pixel = tick.pixel;
        if (tick.labelled && pixel >= top && pixel <= bottom) {
            if (firstCurve_ && !right2) {
                AxisFont(paLeftY);
                if (std::abs(pixel - lastLabelY_) > 10)
                    DrawScaleNumber(2, x1, RoundInt(pixel - scale), tick.text);
            } else if (right2 && !y2AxisDone_) {
                AxisFont(paRightY);
                if (std::abs(pixel - lastLabelY_) >= 20 || state_.MetafileMode)
                    DrawScaleNumber(3, x2 + RoundInt(s.AxisOffset(3) * scale), RoundInt(pixel - scale), tick.text);
            }
        }
        if (pixel >= top && pixel <= bottom) {
            if (firstCurve_ && (!c.GridLines(1) || t < 0))
                canvas_.PenLine(left, pixel, left + t, pixel, border);
            if (((right2 && !y2AxisDone_) || allLeft) && !c.GridLines(1) && !yGridDone_)
                canvas_.PenLine(right, pixel, right - t, pixel, border);
        }
        if (c.GridLines(1) && (firstCurve_ || (right2 && !y2AxisDone_)) && pixel > top && pixel < bottom) {
            const CanvasPen grid = PlotPen(s.GridStyle() == 1 ? 16 : 15, s.GridColor(), state_, pen_);
            canvas_.PenLine(right - 1, pixel, left + 1, pixel, grid);
            pen_ = PlotPen(1, scaleColor_, state_, pen_);
        }
        MinorTicks(c, false, previousPixel, pixel);
        previousPixel = pixel;
        if (pastEnd)
            break;
    }
}

void PlotRenderer::DrawFrame()
{
    const TPlotSettingsRec& s = plot_.Settings;
    const CanvasPen pen = PlotPen(s.ThickBorder() ? 3 : 1, s.BorderColor(), state_, pen_);
    const int left = plot_.FrameLeft, right = plot_.FrameRight, top = plot_.FrameTop, bottom = plot_.FrameBottom;
    canvas_.Polyline({{left, bottom}, {right, bottom}, {right, top}}, pen);
    canvas_.Polyline({{left, bottom}, {left, top}, {right, top}}, pen);
}

void PlotRenderer::DrawZeroLines(const TCurveRec& c)
{
    const CanvasPen pen = PlotPen(1, scaleColor_, state_, pen_);
    if (c.ZeroLine(0)) {
        const int x = ValueToPixel(c, 1, 0);
        if (x >= plot_.FrameLeft && x <= plot_.FrameRight)
            canvas_.PenLine(x, ValueToPixel(c, 2, c.YMin()), x, ValueToPixel(c, 2, c.YMax()), pen);
    }
    if (c.ZeroLine(1)) {
        const int y = ValueToPixel(c, 2, 0);
        if (y >= plot_.FrameTop && y <= plot_.FrameBottom)
            canvas_.PenLine(ValueToPixel(c, 1, c.XMin()), y, ValueToPixel(c, 1, c.XMax()), y, pen);
    }
}

// ---- Curves.

void PlotRenderer::ClipToFrame()
{
    if (!state_.MetafileMode && !state_.PrintPreview) {
        const CanvasRect f = FrameRect();
        canvas_.SetClipRect({f.left, f.top, f.right + 1, f.bottom + 1});
    }
}

void PlotRenderer::Unclip()
{
    if (!state_.PrintPreview)
        canvas_.ClearClip();
}

bool PlotRenderer::ClipSegmentToFrame(CanvasPoint& a, CanvasPoint& b) const
{
    const int left = plot_.FrameLeft - 1, right = plot_.FrameRight + 1;
    const int top = plot_.FrameTop - 1, bottom = plot_.FrameBottom + 1;
    auto inside = [&](const CanvasPoint& p) { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; };
    auto clipEnd = [&](CanvasPoint& p, const CanvasPoint& q) {
        // Onto the vertical edge first, then onto the horizontal one.
        if (p.x < left || p.x > right) {
            const int edge = p.x < left ? left : right;
            if (p.y == q.y || q.x == p.x) {
                p.x = edge;
            } else {
                const real t = static_cast<real>(edge - q.x) / (p.x - q.x);
                p.y = q.y + RoundInt(t * (p.y - q.y));
                p.x = edge;
            }
        }
        if (p.y < top || p.y > bottom) {
            const int edge = p.y < top ? top : bottom;
            if (p.x == q.x || p.y == q.y) {
                p.y = edge;
            } else {
                const real t = static_cast<real>(edge - q.y) / (p.y - q.y);
                p.x = q.x + RoundInt(t * (p.x - q.x));
                p.y = edge;
            }
        }
    };
    if (inside(a) && inside(b))
        return true;
    // Both ends beyond one side: nothing to draw.
    if ((a.x < left && b.x < left) || (a.x > right && b.x > right) || (a.y < top && b.y < top) ||
        (a.y > bottom && b.y > bottom))
        return false;
    const CanvasPoint a0 = a, b0 = b;
    if (!inside(a))
        clipEnd(a, b0);
    if (!inside(b))
        clipEnd(b, a0);
    return inside(a) && inside(b);
}

void PlotRenderer::Segment(CanvasPoint a, CanvasPoint b, const CanvasPen& pen, bool dotted, DashState& dash)
{
    if ((state_.MetafileMode || state_.PrintPreview) && !ClipSegmentToFrame(a, b))
        return;
    if (dotted)
        DrawDottedLine(canvas_, a, b, dash, pen, state_.PlotScale);
    else
        canvas_.PenLine(a.x, a.y, b.x, b.y, pen);
}

void PlotRenderer::DrawPolylineCurve(const TCurveRec& c, const CanvasPen& pen)
{
    const int style = c.LineStyle();
    const bool solid = style == 1 || style == 3 || style == 15 || style == 16;
    const std::size_t n = std::min(c.XValues.size(), c.YValues.size());
    if (n < 2)
        return;
    std::vector<CanvasPoint> points(n);
    for (std::size_t i = 0; i < n; ++i)
        points[i] = {ValueToPixel(c, 1, c.XValues[i]), ValueToPixel(c, 2, c.YValues[i])};
    if (solid && !state_.MetafileMode && !state_.PrintPreview) {
        canvas_.Polyline(points, pen);
        return;
    }
    DashState dash;
    if (solid) {
        // Runs of segments that lie inside the frame go as one polyline.
        std::vector<CanvasPoint> run;
        for (std::size_t i = 1; i < n; ++i) {
            CanvasPoint a = points[i - 1], b = points[i];
            const bool whole = ClipSegmentToFrame(a, b);
            if (!whole) {
                if (run.size() > 1)
                    canvas_.Polyline(run, pen);
                run.clear();
                continue;
            }
            if (run.empty() || !(run.back() == a)) {
                if (run.size() > 1)
                    canvas_.Polyline(run, pen);
                run = {a};
            }
            run.push_back(b);
            if (!(b == points[i])) {
                canvas_.Polyline(run, pen);
                run.clear();
            }
        }
        if (run.size() > 1)
            canvas_.Polyline(run, pen);
        return;
    }
    for (std::size_t i = 1; i < n; ++i)
        Segment(points[i - 1], points[i], pen, true, dash);
}

void PlotRenderer::DrawSplineCurve(const TCurveRec& c, const CanvasPen& pen)
{
    const std::size_t n = std::min(c.XValues.size(), c.YValues.size());
    const bool logX = c.LogScale(0), logY = c.LogScale(1);
    auto tx = [&](real v) { return logX ? PlotLog10(v) : v; };
    auto ty = [&](real v) { return logY ? PlotLog10(v) : v; };
    const std::int32_t resolution = std::max<std::int32_t>(2, state_.SplineResolution);
    CubicSpline spline;
    if (n <= static_cast<std::size_t>(resolution)) {
        for (std::size_t i = 0; i < n; ++i) {
            spline.x.push_back(tx(c.XValues[i]));
            spline.y.push_back(ty(c.YValues[i]));
        }
    } else {
        // Down-sampled into bins over the range of the X values.
        real xmin = c.XValues[0], xmax = c.XValues[0];
        std::size_t iMin = 0, iMax = 0;
        for (std::size_t i = 1; i < n; ++i) {
            if (c.XValues[i] < xmin) {
                xmin = c.XValues[i];
                iMin = i;
            }
            if (c.XValues[i] > xmax) {
                xmax = c.XValues[i];
                iMax = i;
            }
        }
        if (!(xmax > xmin)) {
            xmin = c.XMin();
            xmax = c.XMax();
        }
        std::vector<std::ptrdiff_t> bins(static_cast<std::size_t>(resolution) + 2, -1);
        bins[1] = static_cast<std::ptrdiff_t>(iMin);
        bins[static_cast<std::size_t>(resolution) + 1] = static_cast<std::ptrdiff_t>(iMax);
        for (std::size_t i = 0; i < n; ++i) {
            if (i == iMin || i == iMax)
                continue;
            const int bin = RoundInt((c.XValues[i] - xmin) / (xmax - xmin) * resolution) + 1;
            if (bin >= 1 && bin <= resolution + 1 && bins[static_cast<std::size_t>(bin)] < 0)
                bins[static_cast<std::size_t>(bin)] = static_cast<std::ptrdiff_t>(i);
        }
        for (std::size_t k = 1; k < bins.size(); ++k)
            if (bins[k] >= 0) {
                spline.x.push_back(tx(c.XValues[static_cast<std::size_t>(bins[k])]));
                spline.y.push_back(ty(c.YValues[static_cast<std::size_t>(bins[k])]));
            }
    }
    splinePoints_ = spline.x.size();
    if (spline.x.size() >= 2 && spline.x[1] < spline.x[0]) {
        std::reverse(spline.x.begin(), spline.x.end());
        std::reverse(spline.y.begin(), spline.y.end());
    }
    if (!spline.Compute()) {
        // X values that do not increase strictly give no spline: the points are joined.
        DrawPolylineCurve(c, pen);
        return;
    }
    const real x0 = logX ? PlotLog10(c.XMin()) : c.XMin(), x1 = logX ? PlotLog10(c.XMax()) : c.XMax();
    const real y0 = logY ? PlotLog10(c.YMin()) : c.YMin(), y1 = logY ? PlotLog10(c.YMax()) : c.YMax();
    auto linear = [&](real v, real lo, real hi, int origin, real span) {
        if (hi == lo)
            return kOffPage;
        const real p = (v - lo) / (hi - lo) * span;
        if (!std::isfinite(static_cast<double>(p)) || std::fabs(p) >= 2147483647.0L)
            return kOffPage;
        return std::clamp(RoundInt(p) + origin, -kOffPage, kOffPage);
    };
    const real first = spline.x.front(), last = spline.x.back();
    std::vector<CanvasPoint> points;
    points.reserve(static_cast<std::size_t>(resolution));
    for (std::int32_t i = 0; i < resolution; ++i) {
        const real u = i == 0 ? first : first + (last - first) * i / (resolution - 1);
        const real v = i == 0 ? spline.y.front() : spline.Evaluate(u);
        points.push_back({linear(u, x0, x1, plot_.FrameLeft, plot_.FrameRight - plot_.FrameLeft),
                          linear(v, y0, y1, plot_.FrameBottom, plot_.FrameTop - plot_.FrameBottom)});
    }
    const int style = c.LineStyle();
    if (style == 1 || style == 3 || style == 15 || style == 16) {
        if (!state_.MetafileMode && !state_.PrintPreview) {
            canvas_.Polyline(points, pen);
            return;
        }
        DashState unused;
        for (std::size_t i = 1; i < points.size(); ++i)
            Segment(points[i - 1], points[i], pen, false, unused);
        return;
    }
    DashState dash;
    const std::size_t stride = style == 2 ? 2 : 1;
    for (std::size_t i = stride; i < points.size(); i += stride)
        Segment(points[i - stride], points[i], pen, true, dash);
}

void PlotRenderer::DrawContourLines(const TCurveRec& c, const CanvasPen& pen)
{
    const std::size_t n = std::min(c.XValues.size(), c.YValues.size());
    DashState unused;
    for (std::size_t i = 0; i + 1 < n; i += 2)
        Segment({ValueToPixel(c, 1, c.XValues[i]), ValueToPixel(c, 2, c.YValues[i])},
                {ValueToPixel(c, 1, c.XValues[i + 1]), ValueToPixel(c, 2, c.YValues[i + 1])}, pen, false, unused);
}

RGBColor PlotRenderer::BandColor(int k, int bands) const
{
    const bool grey = state_.Printing && !state_.PrintInColor;
    if (k <= 0)
        return grey ? kBlack : 0x000080;
    const int v = bands > 0 ? (k - 1) * 254 / bands + 1 : 1;
    if (grey)
        return static_cast<RGBColor>((v << 16) | (v << 8) | v);
    return static_cast<RGBColor>((v << 16) | ((256 - v) % 256));
}

void PlotRenderer::DrawColourBands(const TCurveRec& c)
{
    // The grid: XValues n, Xmin, Xmax, then the (n + 1)^2 node values;
    // YValues n, Ymin, Ymax, first level, last level, level step.
    if (c.XValues.size() < 3 || c.YValues.size() < 6)
        return;
    const int n = TruncInt(c.XValues[0]);
    if (n < 1 || c.XValues.size() < 3 + static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1))
        return;
    const real xmin = c.XValues[1], xmax = c.XValues[2];
    const real ymin = c.YValues[1], ymax = c.YValues[2];
    const real first = c.YValues[3], last = c.YValues[4], step = c.YValues[5];
    if (!(step != 0) || !std::isfinite(static_cast<double>((last - first) / step)))
        return;
    const int bands = std::abs(TruncInt((last - first) / step));
    if (bands > 100000)
        return;
    struct Node {
        CanvasPoint p;
        real v;
    };
    auto node = [&](int i, int j) {
        const real x = xmin + static_cast<real>(i) / n * (xmax - xmin);
        const real y = ymin + static_cast<real>(j) / n * (ymax - ymin);
        return Node{{ValueToPixel(c, 1, x), ValueToPixel(c, 2, y)},
                    c.XValues[3 + static_cast<std::size_t>(i) * static_cast<std::size_t>(n + 1) + static_cast<std::size_t>(j)]};
    };
    auto fill = [&](const std::vector<CanvasPoint>& points, int k) {
        if (points.size() < 3)
            return;
        const RGBColor color = BandColor(std::min(k, bands + 1), bands);
        canvas_.PenPolygon(points, {color, 1, PenStyle::Solid}, {BrushStyle::Solid, color});
    };
    auto edge = [](const Node& a, const Node& b, real level) {
        real f;
        if (b.v == a.v)
            f = level > a.v ? 1 : 0;
        else
            f = std::clamp((level - a.v) / (b.v - a.v), static_cast<real>(0), static_cast<real>(1));
        return CanvasPoint{a.p.x + RoundInt(f * (b.p.x - a.p.x)), a.p.y + RoundInt(f * (b.p.y - a.p.y))};
    };
    auto triangle = [&](Node a, Node b, Node m) {
        Node t[3] = {a, b, m};
        std::sort(std::begin(t), std::end(t), [](const Node& p, const Node& q) { return p.v < q.v; });
        const Node& lo = t[0];
        const Node& mid = t[1];
        const Node& hi = t[2];
        if (hi.v <= first) {
            fill({lo.p, mid.p, hi.p}, 0);
            return;
        }
        if (lo.v >= last) {
            fill({lo.p, mid.p, hi.p}, lo.v == last ? bands : bands + 1);
            return;
        }
        if (hi.v > last)
            fill({lo.p, mid.p, hi.p}, bands + 1);
        // The pieces between consecutive levels, from below the first level up.
        real below = std::min(lo.v, first);
        for (int k = 0; k <= bands + 1; ++k) {
            const real level = first + k * step;
            const real from = k == 0 ? below : first + (k - 1) * step;
            if (from >= hi.v)
                break;
            if (level <= lo.v)
                continue;
            std::vector<CanvasPoint> piece;
            // Along the long edge from the lowest to the highest corner, then back down the others.
            piece.push_back(edge(lo, hi, from));
            piece.push_back(edge(lo, hi, level));
            if (level > mid.v && from < mid.v) {
                piece.push_back(edge(mid, hi, level));
                piece.push_back(mid.p);
                piece.push_back(edge(lo, mid, from));
            } else if (level <= mid.v) {
                piece.push_back(edge(lo, mid, level));
                piece.push_back(edge(lo, mid, from));
            } else {
                piece.push_back(edge(mid, hi, level));
                piece.push_back(edge(mid, hi, from));
            }
            fill(piece, std::min(k, bands + 1));
        }
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const Node a = node(i, j), b = node(i + 1, j), d = node(i + 1, j + 1), e = node(i, j + 1);
            triangle(a, b, d);
            triangle(a, e, d);
        }
    if (plot_.Settings.BandedLegend()) {
        Unclip();
        DrawBandLegend(bands, last, step);
        ClipToFrame();
    }
}

void PlotRenderer::DrawBandLegend(int bands, real last, real step)
{
    const real scale = state_.PlotScale;
    const int left = plot_.FrameRight + RoundInt(20 * scale);
    const int width = RoundInt(20 * scale);
    const int frameHeight = plot_.FrameBottom - plot_.FrameTop;
    int h = 20;
    bool reduced = false;
    if ((bands + 2) * RoundInt(19 * scale) > frameHeight) {
        h = RoundInt(frameHeight * 0.95L / (bands + 2) / scale);
        reduced = true;
    }
    const int boxHeight = RoundInt(h * scale);
    // The legend with a blank margin belongs to the picture.
    const int margin = 10;
    Extend(left + width + margin, plot_.FrameTop + (bands + 2) * boxHeight + margin);
    for (int k = 0; k <= bands + 1; ++k) {
        const RGBColor color = BandColor(k, bands);
        const int top = plot_.FrameTop + k * boxHeight;
        canvas_.PenPolygon({{left, top}, {left + width, top}, {left + width, top + boxHeight}, {left, top + boxHeight}},
                           {color, 1, PenStyle::Solid}, {BrushStyle::Solid, color});
    }
    AxisFont(paLeftY);
    const int labelX = left + width + RoundInt(10 * scale);
    int labelY = plot_.FrameTop;
    for (int k = bands + 1; k >= 1; --k) {
        if (reduced && k != 1 && k != bands + 1 && k != (bands + 2) / 2)
            continue;
        // The last level at the lowest boundary, one step less at each one above.
        const real level = last - (bands + 1 - k) * step;
        labelY = plot_.FrameTop + k * boxHeight;
        const std::string label = FormatValueText(ChooseAutoFormat(4, level), level);
        OutTextxyP(canvas_, labelX, labelY, label, false, {1, 2});
        Extend(labelX + canvas_.TextWidth(label) + 4 + margin, labelY + canvas_.TextHeight(label) / 2 + margin);
    }
}

void PlotRenderer::DrawCurveLine(TCurveRec& c)
{
    ClipToFrame();
    const int style = c.LineStyle();
    if (style == 0) {
        Unclip();
        return;
    }
    CanvasPen pen = pen_;
    if (style >= 1 && style <= 16)
        pen = pen_ = PlotPen(style, c.Color(), state_, pen_);
    if (!c.XValues.empty() && !c.YValues.empty()) {
        if (c.CurveKind() == ckColourBands)
            DrawColourBands(c);
        else if (c.CurveKind() == ckContourLines)
            DrawContourLines(c, pen);
        else if (c.SplineFit())
            DrawSplineCurve(c, pen);
        else
            DrawPolylineCurve(c, pen);
    }
    Unclip();
}

void PlotRenderer::DrawCurveSymbols(const TCurveRec& c)
{
    const int every = c.SymbolEvery();
    if (every < 1)
        return;
    ClipToFrame();
    const std::size_t n = std::min(c.XValues.size(), c.YValues.size());
    const int barCount = c.SplineFit() && splinePoints_ > 0 && n > static_cast<std::size_t>(state_.SplineResolution)
                             ? static_cast<int>(splinePoints_)
                             : c.PointCount();
    CanvasRect inside{plot_.FrameLeft - 1, plot_.FrameTop - 1, plot_.FrameRight + 1, plot_.FrameBottom + 1};
    if (state_.MetafileMode)
        inside = {plot_.FrameLeft + 1, plot_.FrameTop - 1, plot_.FrameRight - 1, plot_.FrameBottom + 1};
    const CanvasRect frame = FrameRect();
    CanvasPoint previous{-kOffPage - 1, 0};
    for (std::size_t i = 0; i < n; i += static_cast<std::size_t>(every)) {
        const int x = ValueToPixel(c, 1, c.XValues[i]);
        const int y = ValueToPixel(c, 2, c.YValues[i]);
        if (x < inside.left || x > inside.right || y < inside.top || y > inside.bottom)
            continue;
        // The same symbol again at the same pixel changes nothing.
        if (x == previous.x && y == previous.y)
            continue;
        previous = {x, y};
        DrawPlotSymbol(canvas_, x, y, c.Symbol(), c.Color(), c.SymbolSize(), barCount, frame, state_);
    }
    Unclip();
}

void PlotRenderer::DrawErrorBars(const TCurveRec& c)
{
    if (c.SourceTableKind() != 1)
        return;
    const CanvasPen pen = PlotPen(1, c.Color(), state_, pen_);
    const std::size_t n = std::min(c.XValues.size(), c.YValues.size());
    const int cap = RoundInt(2 * state_.PlotScale);
    ClipToFrame();
    DashState unused;
    if (c.ErrorBars(1) && c.HasYErrors)
        for (std::size_t i = 0; i < n && i < c.YErrors.size(); ++i) {
            const real e = c.YErrors[i];
            const int x = ValueToPixel(c, 1, c.XValues[i]);
            const int y1 = ValueToPixel(c, 2, c.YValues[i] + e), y2 = ValueToPixel(c, 2, c.YValues[i] - e);
            Segment({x, y1}, {x, y2}, pen, false, unused);
            Segment({x - 2, y1}, {x + 2, y1}, pen, false, unused);
            Segment({x - 2, y2}, {x + 2, y2}, pen, false, unused);
        }
    if (c.ErrorBars(0) && c.HasXErrors)
        for (std::size_t i = 0; i < n && i < c.XErrors.size(); ++i) {
            const real e = c.XErrors[i];
            const int y = ValueToPixel(c, 2, c.YValues[i]);
            const int x1 = ValueToPixel(c, 1, c.XValues[i] + e), x2 = ValueToPixel(c, 1, c.XValues[i] - e);
            Segment({x1, y}, {x2, y}, pen, false, unused);
            Segment({x1, y - cap}, {x1, y + cap}, pen, false, unused);
            Segment({x2, y - cap}, {x2, y + cap}, pen, false, unused);
        }
    Unclip();
}

void PlotRenderer::DrawCurveWithAxes(TCurveRec& c)
{
    const TPlotSettingsRec& s = plot_.Settings;
    const int t = RoundInt(s.MajorTickLength() * state_.PlotScale);
    splinePoints_ = 0;
    if (c.CurveNumber() == 1 || (c.XAxis() == 2 && !x2AxisDone_))
        HorizontalAxisPass(c, t);
    VerticalAxisPass(c, t);
    if (c.GridLines(1))
        yGridDone_ = true;
    if (c.YAxis() == 2)
        y2AxisDone_ = true;
    DrawCurveLine(c);
    DrawErrorBars(c);
    pen_ = PlotPen(1, scaleColor_, state_, pen_);
    if (c.Symbol() > 0)
        DrawCurveSymbols(c);
    DrawFrame();
    pen_ = PlotPen(1, scaleColor_, state_, pen_);
    DrawZeroLines(c);
}

void PlotRenderer::DisplayPlot()
{
    // A plot without curves shows nothing.
    if (plot_.Curves.empty())
        return;
    x2AxisDone_ = y2AxisDone_ = yGridDone_ = false;
    canvas_.FillRect({plot_.FrameLeft, plot_.FrameTop, plot_.FrameRight, plot_.FrameBottom}, kWhite);
    DrawnExtent = FrameRect();
    state_.SplineResolution = 200;
    for (std::size_t i = 0; i < plot_.Curves.size(); ++i) {
        firstCurve_ = i == 0;
        TCurveRec& c = plot_.Curves[i];
        DrawCurveWithAxes(c);
        if (c.XAxis() == 2)
            x2AxisDone_ = true;
        if (c.YAxis() == 2)
            y2AxisDone_ = true;
    }
    DrawObjectItems();
    DrawTextItems();
}

} // namespace kav
