#include "platform/qt/qt_pictures.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <climits>

namespace kav::qt {

namespace {

// Qt's decoders refuse an image whose memory passes the program-wide
// allocation limit; it is set for one picture and given back afterwards,
// so that no other picture of the program is held to what one report had
// left.
class AllocationLimit {
public:
    explicit AllocationLimit(std::int64_t pixels) : saved_(QImageReader::allocationLimit())
    {
        // Four bytes a pixel, rounded up: the bound admits itself.
        const std::int64_t megabytes = (std::max<std::int64_t>(pixels, 1) * 4 + (1 << 20) - 1) >> 20;
        QImageReader::setAllocationLimit(static_cast<int>(std::clamp<std::int64_t>(megabytes, 1, INT_MAX)));
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(saved_); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    int saved_;
};

} // namespace

BoundedPicture ReadBoundedPicture(const QByteArray& bytes, std::int64_t pixelsLeft)
{
    BoundedPicture result;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const auto tooMany = [&](std::int64_t width, std::int64_t height) {
        result.tooLarge = true;
        result.width = width;
        result.height = height;
        result.image = QImage();
        return result;
    };
    const QSize claimed = reader.size();
    if (claimed.isValid() && static_cast<std::int64_t>(claimed.width()) * claimed.height() > pixelsLeft)
        return tooMany(claimed.width(), claimed.height());
    // A header that gives no size: the decoder itself is held to what is left.
    const AllocationLimit limit(pixelsLeft);
    result.image = reader.read();
    if (result.image.isNull())
        return result;
    result.width = result.image.width();
    result.height = result.image.height();
    if (result.width * result.height > pixelsLeft)
        return tooMany(result.width, result.height);
    return result;
}

std::int64_t ClaimedPixels(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    return size.isValid() ? static_cast<std::int64_t>(size.width()) * size.height() : 0;
}

std::string GroupedNumber(std::int64_t n)
{
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > (n < 0 ? 1 : 0); i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

} // namespace kav::qt
