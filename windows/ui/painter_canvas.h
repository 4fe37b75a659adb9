// The drawing surface on a QPainter (a widget, an image, a printer), and the
// measures of the default display font.
#pragma once

#include "runtime/display_names.h"
#include "runtime/picture_decoder.h"

#include <QFont>
#include <QPainter>

#include <utility>
#include <vector>

namespace kav {

// The font of a canvas font, in the installed face that stands for its face
// name (qt::InstalledFace); the Symbol face draws its letters as Unicode Greek.
QFont ToQFont(const CanvasFont& font);
// The Symbol font's character as Unicode (a is alpha, 165 infinity ...).
QChar SymbolCharToUnicode(unsigned char c);

// The pixels of the open document's pictures kept decoded for its paints:
// never more than kPicturePixelLimit.
std::int64_t DecodedPicturePixels();

// How the words of a picture's place are fitted into its box: the largest
// font from the painter's size down to 6 pixels at which the whole text fits
// the box, word-wrapped; else, at 6 pixels, the one line that fits, ending
// in "..." where it is cut. shown is what to draw, font the font to draw it
// in.
void FitPictureNote(const QString& text, const QRect& box, QFont& font, QString& shown);

class PainterCanvas : public DrawCanvas {
public:
    explicit PainterCanvas(QPainter& painter) : painter_(painter) {}
    // Whether pictures are decoded as they are drawn (a print, a copy: the
    // default), or a window's paint draws what is decoded and a place for
    // the rest, which is decoded in the background (DocumentPictures).
    void SetWaitForPictures(bool wait) { waitForPictures_ = wait; }
    // A canvas that only measures draws no picture, and decodes none.
    void SkipPictures() { skipPictures_ = true; }
    // The part of the surface a paint draws (a window's region to repaint):
    // a picture wholly outside it is not looked at, however many there are.
    void SetVisibleArea(const QRect& area) { visible_ = area; }
    // Where a paint drew pictures that are still on their way (decoded in
    // the background), each place with the picture's number: what the
    // window draws again when the picture comes.
    using PicturePlaces = std::vector<std::pair<PictureStore::Id, QRect>>;
    void NotePicturesOnTheirWay(PicturePlaces* places) { onTheirWay_ = places; }
    // The painter drawn on (pictures drawn with a transform of their own).
    QPainter& Painter() { return painter_; }

    void SetFont(const CanvasFont& font) override;
    const CanvasFont& Font() const override { return font_; }
    void SetTextColor(RGBColor color) override { color_ = color; }
    void SetTextBackground(bool opaque, RGBColor color) override
    {
        opaque_ = opaque;
        background_ = color;
    }
    int TextWidth(const std::string& text) override;
    int TextHeight(const std::string& text) override;
    int TextAscent() override;
    void TextOut(int x, int y, const std::string& text) override;
    void PenLine(int x1, int y1, int x2, int y2, const CanvasPen& pen) override;
    void Polyline(const std::vector<CanvasPoint>& points, const CanvasPen& pen) override;
    void PenPolygon(const std::vector<CanvasPoint>& points, const CanvasPen& pen, const CanvasBrush& brush) override;
    void PenEllipse(const CanvasRect& r, const CanvasPen& pen, const CanvasBrush& brush) override;
    void RoundRect(const CanvasRect& r, int rounding, const CanvasPen& pen, const CanvasBrush& brush) override;
    void SetClipRect(const CanvasRect& r) override;
    void ClearClip() override;
    void FillRect(const CanvasRect& r, RGBColor color) override;
    void FrameRect(const CanvasRect& r, RGBColor color) override;
    void Line(int x1, int y1, int x2, int y2, RGBColor color, int width) override;
    void InvertRect(const CanvasRect& r) override;
    void Ellipse(const CanvasRect& r, RGBColor pen, RGBColor fill) override;
    void Polygon(const std::vector<CanvasPoint>& points, RGBColor pen, RGBColor fill) override;
    void Arc(const CanvasRect& r, int startAngle16, int spanAngle16, RGBColor color, int width) override;
    void DrawPicture(const CanvasRect& r, const std::vector<std::uint8_t>& bytes) override;

    QString ToDisplay(const std::string& text) const;

private:
    QPainter& painter_;
    CanvasFont font_;
    QFont qfont_;
    bool symbol_ = false;
    RGBColor color_ = kBlack;
    bool opaque_ = false;
    RGBColor background_ = kWhite;
    bool waitForPictures_ = true;
    bool skipPictures_ = false;
    QRect visible_;  // empty: all of it
    PicturePlaces* onTheirWay_ = nullptr;
};

QColor ToQColor(RGBColor color);
QPen ToQPen(const CanvasPen& pen);
QBrush ToQBrush(const CanvasBrush& brush);

// Measures the default display font (the normal font of the text windows)
// and hands the numbers to the engine (DefaultCharWidth, DefaultLineHeight).
void MeasureDefaultFont();

} // namespace kav
