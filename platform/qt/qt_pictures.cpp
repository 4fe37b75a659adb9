#include "platform/qt/qt_pictures.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <limits>
#include <vector>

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

DecodeWork JpegDecodeWork(const QByteArray& bytes)
{
    DecodeWork work;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::int64_t n = bytes.size();
    // Qt's reader takes bytes that begin with a start-of-image marker for JPEG.
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return work;
    struct Component {
        int id = 0, h = 1, v = 1;
        std::int64_t steps = 0;
    };
    std::vector<Component> components;
    std::int64_t largest = 0;  // the steps of the frame's largest component
    bool frame = false;
    // No count of a file of some megabytes comes near it; past it the steps
    // stay where they are.
    constexpr std::int64_t kCeiling = std::numeric_limits<std::int64_t>::max() / 4;
    std::int64_t at = 2;
    while (at + 1 < n) {
        // Entropy-coded data, and the bytes a decoder passes over to the
        // next marker.
        if (b[at] != 0xFF) {
            ++at;
            continue;
        }
        const unsigned char marker = b[at + 1];
        // Fill bytes, a stuffed zero, restart markers and TEM stand alone.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || at + 3 >= n)
            break;
        const std::int64_t length = (b[at + 2] << 8) | b[at + 3];
        if (length < 2)
            break;
        const unsigned char* segment = b + at + 4;
        const std::int64_t size = std::min<std::int64_t>(length - 2, n - (at + 4));
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame && !frame && size >= 6) {
            // The frame: its size, and each component's sampling, which
            // gives the blocks of that component.
            frame = true;
            const std::int64_t height = (segment[1] << 8) | segment[2];
            const std::int64_t width = (segment[3] << 8) | segment[4];
            const int count = segment[5];
            int hMax = 1, vMax = 1;
            for (int k = 0; k < count && 6 + 3 * k + 2 < size; ++k) {
                const int h = std::max(1, segment[6 + 3 * k + 1] >> 4), v = std::max(1, segment[6 + 3 * k + 1] & 15);
                hMax = std::max(hMax, h);
                vMax = std::max(vMax, v);
                components.push_back({segment[6 + 3 * k], h, v});
            }
            // Blocks by whole units of the interleaved scans, which is what
            // any scan of the component goes over at most.
            const std::int64_t unitsX = (width + 8 * hMax - 1) / (8 * hMax);
            const std::int64_t unitsY = (height + 8 * vMax - 1) / (8 * vMax);
            for (Component& c : components) {
                c.steps = unitsX * c.h * unitsY * c.v * 64;
                largest = std::max(largest, c.steps);
            }
        } else if (marker == 0xDA && size >= 1) {
            // A scan goes over every block of the components it names (one
            // the frame does not name is taken as its largest).
            ++work.scans;
            const int count = segment[0];
            for (int k = 0; k < count && 1 + 2 * k < size; ++k) {
                const auto c = std::find_if(components.begin(), components.end(),
                                            [&](const Component& e) { return e.id == segment[1 + 2 * k]; });
                work.steps = std::min(kCeiling, work.steps + (c != components.end() ? c->steps : largest));
            }
        }
        at += 2 + length;
    }
    return work;
}

BoundedPicture ReadBoundedPicture(const QByteArray& bytes, std::int64_t pixelsLeft, std::int64_t workLeft)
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
    // A JPEG picture's decoder goes over the picture once per scan: the
    // scans are counted before it is given them.
    const DecodeWork work = JpegDecodeWork(bytes);
    result.scans = work.scans;
    result.work = work.steps;
    if (work.steps > workLeft) {
        result.tooMuchWork = true;
        result.width = claimed.isValid() ? claimed.width() : 0;
        result.height = claimed.isValid() ? claimed.height() : 0;
        return result;
    }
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

std::string PictureRefusalText(const BoundedPicture& picture, std::int64_t pixelLimit, const std::string& whose)
{
    const std::string size = GroupedNumber(picture.width) + " x " + GroupedNumber(picture.height) + " pixels";
    if (picture.tooLarge)
        return size + " pass the " + GroupedNumber(pixelLimit) + " that " + whose;
    if (picture.tooMuchWork)
        return GroupedNumber(picture.scans) + " scans of " + size + " take more than the " +
               GroupedNumber(kPictureDecodeWorkLimit) + " steps of decoding that " + whose;
    return {};
}

} // namespace kav::qt
