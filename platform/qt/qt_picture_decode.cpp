#include "platform/qt/qt_picture_decode.h"

#include "runtime/metafile_pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace kav::qt {

namespace {

const char* ReaderFormat(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg: return "jpeg";
    case PictureFormat::Png: return "png";
    case PictureFormat::Gif: return "gif";
    case PictureFormat::Bmp: return "bmp";
    default: return nullptr;
    }
}

QImage Drawn(const QByteArray& svg, QSize size, std::string& why)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        why = "bytes are no picture that KAV can read";
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        why = "image cannot be made";
        return {};
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

} // namespace

QImage DecodePictureHere(const std::vector<std::uint8_t>& bytes, std::int64_t width, std::int64_t height,
                         bool checked, std::int64_t memoryBytes, std::string& why, bool& pastBound)
{
    why.clear();
    pastBound = false;
    const PictureFormat format = DetectPictureFormat(bytes);
    if (checked) {
        // The same checks as the side that asked: the decoder trusts nobody.
        const PictureCost cost = MeasurePicture(bytes, width, height);
        if (!cost.refusal.empty()) {
            why = cost.refusal;
            pastBound = !cost.damaged;
            return {};
        }
    }
    const QSize size(static_cast<int>(std::clamp<std::int64_t>(width, 1, 1 << 20)),
                     static_cast<int>(std::clamp<std::int64_t>(height, 1, 1 << 20)));
    if (const char* name = ReaderFormat(format)) {
        // Only the reader of its own format, which reads its header once.
        std::vector<std::uint8_t> drawnChunks;
        if (format == PictureFormat::Png)
            drawnChunks = PngForDecoder(bytes);
        const std::vector<std::uint8_t>& given = format == PictureFormat::Png ? drawnChunks : bytes;
        QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(given.data()),
                                                  static_cast<qsizetype>(given.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, name);
        reader.setAutoDetectImageFormat(false);
        const QSize own = reader.size();
        // A JPEG picture is scaled by its decoder on the way, which then
        // keeps fewer pixels; the others are scaled once read.
        if (format == PictureFormat::Jpeg && own.isValid() && (own.width() > size.width() || own.height() > size.height()))
            reader.setScaledSize(size.boundedTo(own));
        QImage image = reader.read();
        if (image.isNull()) {
            // Qt's readers refuse what passes their allocation limit, which
            // is the memory this decoding may take.
            if (own.isValid() && std::int64_t{own.width()} * own.height() * 4 > memoryBytes) {
                why = "decoder needs more than the " + GroupedNumber(memoryBytes >> 20) +
                      " MB that decoding a picture may take";
                pastBound = true;
            } else {
                why = "bytes are no picture that KAV can read";
            }
            return {};
        }
        if (image.width() > size.width() || image.height() > size.height())
            image = image.scaled(size.boundedTo(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Pixels that need a colour table to be read are sent as colours.
        if (image.colorCount() > 0 || image.depth() < 8)
            image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        return image;
    }
    if (format == PictureFormat::Svg)
        return Drawn(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<qsizetype>(bytes.size())),
                     size, why);
    if (format == PictureFormat::Metafile || format == PictureFormat::EnhancedMetafile) {
        // Its records and bitmaps were checked above (when checked), which
        // is what the conversion would check again.
        const std::string svg = PictureToSvg(bytes, nullptr, false);
        if (svg.empty()) {
            why = "bytes are no picture that KAV can read";
            return {};
        }
        return Drawn(QByteArray::fromStdString(svg), size, why);
    }
    why = "bytes are no picture that KAV can read";
    return {};
}

QImage DrawConvertedHere(const std::string& svg, std::int64_t width, std::int64_t height, std::string& why)
{
    why.clear();
    if (svg.empty()) {
        why = "bytes are no picture that KAV can read";
        return {};
    }
    const QSize size(static_cast<int>(std::clamp<std::int64_t>(width, 1, 1 << 20)),
                     static_cast<int>(std::clamp<std::int64_t>(height, 1, 1 << 20)));
    return Drawn(QByteArray::fromStdString(svg), size, why);
}

QImage ImageOf(const DecodedPicture& picture)
{
    if (!picture.Decoded())
        return {};
    return QImage(picture.data.data(), picture.width, picture.height, picture.bytesPerLine,
                  static_cast<QImage::Format>(picture.format));
}

QImage TakeImage(DecodedPicture&& picture)
{
    if (!picture.Decoded())
        return {};
    auto* pixels = new std::vector<std::uint8_t>(std::move(picture.data));
    return QImage(
        pixels->data(), picture.width, picture.height, picture.bytesPerLine, static_cast<QImage::Format>(picture.format),
        [](void* held) { delete static_cast<std::vector<std::uint8_t>*>(held); }, pixels);
}

} // namespace kav::qt
