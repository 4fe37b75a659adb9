// The drawing surface (DrawCanvas) that windows draw on, whether the screen,
// a printer, a picture for the clipboard or a recording that tests read
// back, with the colours, fonts, pens and brushes it takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// A colour as 0xRRGGBB.
using RGBColor = std::uint32_t;
constexpr RGBColor kBlack = 0x000000;
constexpr RGBColor kWhite = 0xFFFFFF;
constexpr RGBColor kRed = 0xFF0000;
constexpr RGBColor kBlue = 0x0000FF;
constexpr RGBColor kGreen = 0x008000;
constexpr RGBColor kYellow = 0xFFFF00;

// A font as the canvas takes it.
struct CanvasFont {
    std::string face = "Arial";
    int height = 13;        // character height in device pixels
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int escapement = 0;     // tenths of a degree, counter-clockwise
    bool operator==(const CanvasFont&) const = default;
};

struct CanvasRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const CanvasRect&) const = default;
};
struct CanvasPoint {
    int x = 0, y = 0;
    bool operator==(const CanvasPoint&) const = default;
};

// A pen of the plots and drawn objects: colour, width in device pixels and style.
enum class PenStyle : std::uint8_t { Solid, Dotted, Dashed };
struct CanvasPen {
    RGBColor color = kBlack;
    int width = 1;
    PenStyle style = PenStyle::Solid;
    bool operator==(const CanvasPen&) const = default;
};
// The fill of a shape: none, solid, or a hatch of lines in the colour.
enum class BrushStyle : std::uint8_t { Clear, Solid, BDiagonal, FDiagonal, Cross, DiagCross, Vertical, Horizontal };
struct CanvasBrush {
    BrushStyle style = BrushStyle::Clear;
    RGBColor color = kWhite;
    bool operator==(const CanvasBrush&) const = default;
};

// The drawing surface. Text is engine text (Windows-1252); in a "Symbol"
// face its letters are the Symbol font's (a is alpha, character 165 the
// infinity sign, 182 the partial sign, 208 the angle sign). Coordinates are
// the drawing's own: the surface maps them to its device (scrolling, printer
// margins) itself.
class DrawCanvas {
public:
    virtual ~DrawCanvas() = default;
    virtual void SetFont(const CanvasFont& font) = 0;
    virtual const CanvasFont& Font() const = 0;
    virtual void SetTextColor(RGBColor color) = 0;
    // Text is drawn on a transparent background, or on an opaque one of that colour.
    virtual void SetTextBackground(bool opaque, RGBColor color) = 0;
    virtual int TextWidth(const std::string& text) = 0;
    virtual int TextHeight(const std::string& text) = 0;
    // Draws text with its top-left corner at (x, y).
    virtual void TextOut(int x, int y, const std::string& text) = 0;

    // Plot drawing: lines with a pen, polylines, shapes outlined with a pen
    // and filled with a brush (rectangles with rounded corners of the given
    // size), and a clipping rectangle. Surfaces without their own draw them
    // with the plain operations below.
    virtual void PenLine(int x1, int y1, int x2, int y2, const CanvasPen& pen) { Line(x1, y1, x2, y2, pen.color, pen.width); }
    virtual void Polyline(const std::vector<CanvasPoint>& points, const CanvasPen& pen)
    {
        for (std::size_t i = 1; i < points.size(); ++i)
            PenLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, pen);
    }
    virtual void PenPolygon(const std::vector<CanvasPoint>& points, const CanvasPen& pen, const CanvasBrush& brush)
    {
        Polygon(points, pen.color, brush.style == BrushStyle::Clear ? kWhite : brush.color);
    }
    virtual void PenEllipse(const CanvasRect& r, const CanvasPen& pen, const CanvasBrush& brush)
    {
        Ellipse(r, pen.color, brush.style == BrushStyle::Clear ? kWhite : brush.color);
    }
    virtual void RoundRect(const CanvasRect& r, int rounding, const CanvasPen& pen, const CanvasBrush& brush)
    {
        PenPolygon({{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}}, pen, brush);
    }
    // Drawing outside r is dropped until ClearClip.
    virtual void SetClipRect(const CanvasRect& r) {}
    virtual void ClearClip() {}
    virtual void FillRect(const CanvasRect& r, RGBColor color) = 0;
    // A one-pixel frame inside the rectangle.
    virtual void FrameRect(const CanvasRect& r, RGBColor color) = 0;
    virtual void Line(int x1, int y1, int x2, int y2, RGBColor color, int width) = 0;
    // Inverts the colours inside the rectangle (the selection mark).
    virtual void InvertRect(const CanvasRect& r) = 0;
    virtual void Ellipse(const CanvasRect& r, RGBColor pen, RGBColor fill) = 0;
    virtual void Polygon(const std::vector<CanvasPoint>& points, RGBColor pen, RGBColor fill) = 0;
    // An arc of the ellipse in the rectangle: angles in 1/16 degree,
    // counter-clockwise from three o'clock. Surfaces without arcs of their own
    // draw it as short lines.
    virtual void Arc(const CanvasRect& r, int startAngle16, int spanAngle16, RGBColor color, int width);
    // A picture kept as its bytes (a metafile, an enhanced metafile, PNG,
    // JPEG or SVG; runtime/metafile_pictures.h) stretched into r. Surfaces
    // that cannot draw pictures leave it out.
    virtual void DrawPicture(const CanvasRect& r, const std::vector<std::uint8_t>& bytes) {}
};

} // namespace kav
