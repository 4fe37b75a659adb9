/*
 * Carries out canvas drawing calls on a QPainter, turning plain colours, fonts, pens, brushes and
 * rectangles into their Qt forms. SetFont fixes the font state that later text calls measure and
 * draw with. Shapes set their own pen and brush between save and restore, so they leave the
 * painter as it was, while text and clip settings stay. Pictures come from the shared
 * DocumentPictures store; one without an image may get a dashed frame with a note that
 * FitPictureNote sizes to the box.
 */
#include "windows/ui/painter_canvas.h"

#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_picture_decode.h"
#include "platform/qt/qt_text.h"
#include "windows/display_fonts.h"

#include "runtime/picture_decoder.h"

#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPolygon>


namespace kav {

// Red is in bits 16 to 23: 0xFF8000 gives 255, 128, 0. Higher bits are dropped, so the colour is
// opaque.
QColor ToQColor(RGBColor color)
{
    return QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

QFont ToQFont(const CanvasFont& font)
{
    QFont f(qt::InstalledFace(font.face));
    // The Symbol face's letters stand larger on their line than the Greek
    // letters of the faces that draw them here.
    const int height = font.face == "Symbol" ? (font.height * 6 + 2) / 5 : font.height;
    // Symbol heights grow by a fifth, rounded: 10 becomes 62 / 5 = 12 and 13 becomes 80 / 5 = 16.
    // Qt refuses pixel sizes of zero or less, hence the least of 1.
    f.setPixelSize(std::max(1, height));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Each table is indexed by the distance from "A" or "a", so an entry must keep its place: "C" is
// index 2, a Chi, and "Q" index 16, a Theta. Digits and other codes without a case keep their
// value.
QChar SymbolCharToUnicode(unsigned char c)
{
    static const char16_t kUpper[26] = {u'Α', u'Β', u'Χ', u'Δ', u'Ε', u'Φ', u'Γ', u'Η', u'Ι', u'ϑ', u'Κ', u'Λ', u'Μ',
                                        u'Ν', u'Ο', u'Π', u'Θ', u'Ρ', u'Σ', u'Τ', u'Υ', u'ς', u'Ω', u'Ξ', u'Ψ', u'Ζ'};
    static const char16_t kLower[26] = {u'α', u'β', u'χ', u'δ', u'ε', u'φ', u'γ', u'η', u'ι', u'ϕ', u'κ', u'λ', u'μ',
                                        u'ν', u'ο', u'π', u'θ', u'ρ', u'σ', u'τ', u'υ', u'ϖ', u'ω', u'ξ', u'ψ', u'ζ'};
    if (c >= 'A' && c <= 'Z')
        return QChar(kUpper[c - 'A']);
    if (c >= 'a' && c <= 'z')
        return QChar(kLower[c - 'a']);
    switch (c) {
    case 165: return QChar(u'∞');
    case 176: return QChar(u'°');
    case 177: return QChar(u'±');
    case 180: return QChar(u'×');
    case 182: return QChar(u'∂');
    case 208: return QChar(u'∠');
    case 242: return QChar(u'∫');
    default: return QChar(c);
    }
}

QString PainterCanvas::ToDisplay(const std::string& text) const
{
    if (!symbol_)
        return qt::ToQString(text);
    QString s;
    s.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text)
        s.append(SymbolCharToUnicode(static_cast<unsigned char>(c)));
    return s;
}

// The three fields must change together: symbol_ picks how text is mapped, qfont_ measures and
// draws it, and TextOut reads the turn from font_.
void PainterCanvas::SetFont(const CanvasFont& font)
{
    font_ = font;
    qfont_ = ToQFont(font);
    symbol_ = font.face == "Symbol";
    painter_.setFont(qfont_);
}

int PainterCanvas::TextWidth(const std::string& text)
{
    return QFontMetrics(qfont_, painter_.device()).horizontalAdvance(ToDisplay(text));
}

int PainterCanvas::TextHeight(const std::string&)
{
    return QFontMetrics(qfont_, painter_.device()).height();
}

int PainterCanvas::TextAscent()
{
    return QFontMetrics(qfont_, painter_.device()).ascent();
}

void PainterCanvas::TextOut(int x, int y, const std::string& text)
{
    const QString s = ToDisplay(text);
    const QFontMetrics metrics(qfont_, painter_.device());
    painter_.setFont(qfont_);
    painter_.setPen(ToQColor(color_));
    if (font_.escapement != 0) {
        // The background of turned text turns with it.
        painter_.save();
        painter_.translate(x, y);
        // escapement counts tenths of a degree counterclockwise while Qt turns clockwise, so 900
        // becomes -90 and the text reads upwards. The shift to x, y comes first, which makes that
        // point the pivot.
        painter_.rotate(-font_.escapement / 10.0);
        if (opaque_)
            painter_.fillRect(QRect(0, 0, metrics.horizontalAdvance(s), metrics.height()), ToQColor(background_));
        painter_.drawText(0, metrics.ascent(), s);
        painter_.restore();
        return;
    }
    if (opaque_)
        painter_.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()), ToQColor(background_));
    painter_.drawText(x, y + metrics.ascent(), s);
}

QPen ToQPen(const CanvasPen& pen)
{
    // Width 0 would be Qt's cosmetic pen, one pixel wide at every scale; at least 1 lets the line
    // follow the painter's scaling.
    QPen q(ToQColor(pen.color), std::max(1, pen.width));
    q.setStyle(pen.style == PenStyle::Dotted ? Qt::DotLine : pen.style == PenStyle::Dashed ? Qt::DashLine : Qt::SolidLine);
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::MiterJoin);
    return q;
}

// The table follows the numeric order of the brush styles, so the two must change together; % 8
// wraps larger numbers back into it.
QBrush ToQBrush(const CanvasBrush& brush)
{
    static const Qt::BrushStyle kStyles[] = {Qt::NoBrush,      Qt::SolidPattern,     Qt::BDiagPattern, Qt::FDiagPattern,
                                             Qt::CrossPattern, Qt::DiagCrossPattern, Qt::VerPattern,   Qt::HorPattern};
    return QBrush(ToQColor(brush.color), kStyles[static_cast<int>(brush.style) % 8]);
}

void PainterCanvas::PenLine(int x1, int y1, int x2, int y2, const CanvasPen& pen)
{
    painter_.save();
    painter_.setPen(ToQPen(pen));
    painter_.drawLine(x1, y1, x2, y2);
    painter_.restore();
}

// Fewer than two points draw nothing. A single call also carries the joins and the dash pattern on
// through the points, where separate lines would start afresh.
void PainterCanvas::Polyline(const std::vector<CanvasPoint>& points, const CanvasPen& pen)
{
    if (points.size() < 2)
        return;
    // One call for the whole line: long curves are drawn at once.
    static_assert(sizeof(CanvasPoint) == sizeof(QPoint));
    QPolygon polygon(static_cast<qsizetype>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        polygon[static_cast<qsizetype>(i)] = QPoint(points[i].x, points[i].y);
    painter_.save();
    painter_.setPen(ToQPen(pen));
    painter_.drawPolyline(polygon);
    painter_.restore();
}

void PainterCanvas::PenPolygon(const std::vector<CanvasPoint>& points, const CanvasPen& pen, const CanvasBrush& brush)
{
    QPolygon polygon;
    for (const CanvasPoint& p : points)
        polygon << QPoint(p.x, p.y);
    painter_.save();
    painter_.setPen(ToQPen(pen));
    painter_.setBrush(ToQBrush(brush));
    painter_.drawPolygon(polygon);
    painter_.restore();
}

void PainterCanvas::PenEllipse(const CanvasRect& r, const CanvasPen& pen, const CanvasBrush& brush)
{
    painter_.save();
    painter_.setPen(ToQPen(pen));
    painter_.setBrush(ToQBrush(brush));
    painter_.drawEllipse(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    painter_.restore();
}

void PainterCanvas::RoundRect(const CanvasRect& r, int rounding, const CanvasPen& pen, const CanvasBrush& brush)
{
    painter_.save();
    painter_.setPen(ToQPen(pen));
    painter_.setBrush(ToQBrush(brush));
    const QRect q(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    // The rounding is the width and height of the corner's ellipse.
    if (rounding > 0)
        painter_.drawRoundedRect(q, rounding / 2.0, rounding / 2.0);
    else
        painter_.drawRect(q);
    painter_.restore();
}

void PainterCanvas::SetClipRect(const CanvasRect& r)
{
    painter_.setClipRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
}

void PainterCanvas::ClearClip()
{
    painter_.setClipping(false);
}

void PainterCanvas::FillRect(const CanvasRect& r, RGBColor color)
{
    // right and bottom lie just outside the rectangle, but QRect's second corner lies inside it,
    // hence the - 1: left 10 and right 20 fill columns 10 to 19. The other shapes convert their
    // rectangles the same way, except Arc.
    painter_.fillRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)), ToQColor(color));
}

void PainterCanvas::FrameRect(const CanvasRect& r, RGBColor color)
{
    painter_.save();
    painter_.setPen(QPen(ToQColor(color), 1));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    painter_.restore();
}

void PainterCanvas::Line(int x1, int y1, int x2, int y2, RGBColor color, int width)
{
    painter_.save();
    painter_.setPen(QPen(ToQColor(color), std::max(1, width)));
    painter_.drawLine(x1, y1, x2, y2);
    painter_.restore();
}

// Difference against white gives 255 minus each channel: 200 becomes 55, and a second call brings
// back 200.
void PainterCanvas::InvertRect(const CanvasRect& r)
{
    painter_.save();
    painter_.setCompositionMode(QPainter::CompositionMode_Difference);
    painter_.fillRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)), Qt::white);
    painter_.restore();
}

void PainterCanvas::Ellipse(const CanvasRect& r, RGBColor pen, RGBColor fill)
{
    painter_.save();
    // Small dots (accents, markers) are round only when smoothed.
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setPen(QPen(ToQColor(pen), 1));
    painter_.setBrush(ToQColor(fill));
    painter_.drawEllipse(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    painter_.restore();
}

void PainterCanvas::Polygon(const std::vector<CanvasPoint>& points, RGBColor pen, RGBColor fill)
{
    QPolygon polygon;
    for (const CanvasPoint& p : points)
        polygon << QPoint(p.x, p.y);
    painter_.save();
    painter_.setPen(QPen(ToQColor(pen), 1));
    painter_.setBrush(ToQColor(fill));
    painter_.drawPolygon(polygon);
    painter_.restore();
}

// Angles are sixteenths of a degree, counterclockwise from three o'clock: a span of 1440 is a
// quarter circle.
void PainterCanvas::Arc(const CanvasRect& r, int startAngle16, int spanAngle16, RGBColor color, int width)
{
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setPen(QPen(ToQColor(color), std::max(1, width)));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawArc(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), startAngle16, spanAngle16);
    painter_.restore();
}

std::int64_t DecodedPicturePixels()
{
    return DocumentPictures().PixelsKept();
}

// Sets font to the largest size, from its own down to 6 pixels, at which the wrapped text fits the
// box, and shown to the words to draw. If they do not fit even at 6, they are shortened to one
// line with an ellipsis. The static cache has no lock, so calls must not overlap on different
// threads.
void FitPictureNote(const QString& text, const QRect& box, QFont& font, QString& shown)
{
    // Fitted once for each text, box size and font: a page of many pictures
    // on their way draws the same words in the same boxes.
    struct Fitted {
        int pixelSize;
        QString shown;
    };
    static QHash<QString, Fitted> fitted;
    const QString key = text + QLatin1Char('\n') + QString::number(box.width()) + QLatin1Char('x') +
                        QString::number(box.height()) + QLatin1Char('\n') + font.key() + QLatin1Char('\n') +
                        QString::number(font.pixelSize());
    if (const auto known = fitted.constFind(key); known != fitted.constEnd()) {
        font.setPixelSize(known->pixelSize);
        shown = known->shown;
        return;
    }
    const auto keep = [&] {
        if (fitted.size() >= 1024)
            fitted.clear();
        fitted.insert(key, {font.pixelSize(), shown});
    };
    // pixelSize() is -1 for a font set in points; three quarters of its height serve instead, so a
    // height of 16 starts at 12.
    const int from = std::max(6, font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height() * 3 / 4);
    for (int size = from; size >= 6; --size) {
        font.setPixelSize(size);
        const QRect need = QFontMetrics(font).boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, text);
        if (box.contains(need)) {
            shown = text;
            keep();
            return;
        }
    }
    font.setPixelSize(6);
    // The width can be negative, as DrawPicture takes 4 off each side: a picture 6 wide leaves -2.
    shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, box.width()));
    keep();
}

// A null d means there is no result yet. A result that is not decoded gives its reason in leftOut,
// and without a reason nothing is drawn.
void PainterCanvas::DrawPicture(const CanvasRect& r, const std::vector<std::uint8_t>& bytes)
{
    if (skipPictures_ || bytes.empty() || r.right <= r.left || r.bottom <= r.top)
        return;
    const QRect target(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    if (!visible_.isEmpty() && !visible_.intersects(target))
        return;
    // Decoded once for the document, at the size it is shown at; every
    // paint draws what was decoded. A window's paint never waits for a
    // decoder.
    PictureStore::Id id = PictureStore::kNoId;
    const DecodedPicture* d = waitForPictures_
                                  ? &DocumentPictures().Get(bytes, r.right - r.left, r.bottom - r.top)
                                  : DocumentPictures().Find(bytes, r.right - r.left, r.bottom - r.top, &id);
    // Only Find is given id, so a canvas that waits for its pictures lists nothing here. The area
    // is stored in device coordinates, independent of the painter's current transform.
    if (onTheirWay_ && id != PictureStore::kNoId && DocumentPictures().Waiting(id))
        onTheirWay_->emplace_back(id, painter_.transform().mapRect(target));
    if (d && d->Decoded()) {
        painter_.save();
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter_.drawImage(target, qt::ImageOf(*d));
        painter_.restore();
        return;
    }
    if (d && d->leftOut.empty())
        return;
    // In the picture's place: why it is not drawn, or that it is on its way.
    const std::string words = d ? "The picture's " + d->leftOut + "; it is not drawn."
                                : std::string("The picture is being decoded; Escape stops it.");
    painter_.save();
    painter_.setPen(QPen(d ? Qt::darkGray : Qt::lightGray, 1, Qt::DashLine));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(target);
    painter_.setPen(d ? Qt::black : Qt::darkGray);
    const QRect inner = target.adjusted(4, 4, -4, -4);
    QFont font = painter_.font();
    QString shown;
    FitPictureNote(qt::ToQString(words), inner, font, shown);
    painter_.setFont(font);
    painter_.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, shown);
    painter_.restore();
}

void MeasureDefaultFont()
{
    const DisplayFontSet fonts = MakeDisplayFonts();
    const QFont font = ToQFont(fonts.normal);
    const QFontMetrics metrics(font);
    // What the line height has beyond the pixel size: height 16 at size 13 gives 3, and with a
    // leading of 0 the height passed on is 16 + 0 + 3 = 19.
    const int internalLeading = std::max(0, metrics.height() - font.pixelSize());
    SetDefaultFontMeasures(metrics.averageCharWidth(), metrics.height() + metrics.leading() + internalLeading, 96);
}

} // namespace kav
