// Pictures made for the readers' tests: progressive JPEG pictures as an
// encoder writes them, and the same with scans added that hold no data, each
// of which a decoder still goes over the whole picture for.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

namespace kav::testing {

// The image as a progressive JPEG picture, with extraScans more scans before
// its end: copies of its last scan's header with no data after them.
inline QByteArray ProgressiveJpeg(const QImage& image, int extraScans = 0)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image))
        return {};
    buffer.close();
    // Outside a marker, coded data never holds 0xFF 0xDA.
    const qsizetype last = bytes.lastIndexOf(QByteArrayLiteral("\xFF\xDA"));
    if (last < 0 || !bytes.endsWith(QByteArrayLiteral("\xFF\xD9")))
        return {};
    const int length = (static_cast<unsigned char>(bytes[last + 2]) << 8) | static_cast<unsigned char>(bytes[last + 3]);
    const QByteArray header = bytes.mid(last, 2 + length);
    QByteArray scans;
    scans.reserve(header.size() * extraScans);
    for (int k = 0; k < extraScans; ++k)
        scans += header;
    bytes.insert(bytes.size() - 2, scans);
    return bytes;
}

// The same picture with a comment segment after its start of image holding
// k: other bytes (another picture to whoever keeps pictures by their bytes),
// the same pixels.
inline QByteArray WithComment(QByteArray jpeg, int k)
{
    const QByteArray text = QByteArray::number(k);
    QByteArray segment("\xFF\xFE", 2);
    segment.append(static_cast<char>((text.size() + 2) >> 8));
    segment.append(static_cast<char>(text.size() + 2));
    segment.append(text);
    jpeg.insert(2, segment);
    return jpeg;
}

// A progressive JPEG picture whose last scan names a component its frame
// does not have: a decoder goes over every scan before it and then fails.
inline QByteArray FailingJpeg(const QImage& image, int extraScans)
{
    QByteArray bytes = ProgressiveJpeg(image, extraScans);
    const qsizetype last = bytes.lastIndexOf(QByteArrayLiteral("\xFF\xDA"));
    if (last >= 0)
        bytes[last + 5] = 99;  // the first component's number, after the length and count
    return bytes;
}

// The image in the format named ("png", "bmp", "jpeg").
inline QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// A grey picture of width x height pixels, all of one shade.
inline QImage GreyPicture(int width, int height, int shade = 0)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(QColor(shade, shade, shade));
    return image;
}

} // namespace kav::testing
