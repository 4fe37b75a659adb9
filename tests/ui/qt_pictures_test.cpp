// The reader of pictures from outside: what decoding a JPEG picture takes is
// read from its marker segments before the decoder is given it, and a
// picture whose scans take more steps than it may is never decoded.
#include "platform/qt/qt_pictures.h"

#include "crafted_pictures.h"
#include "ui_test_support.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace kav::qt {
namespace {

QByteArray Baseline(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

QImage Colour(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

// The steps of a picture's scans, as an encoder writes them and with scans
// added: each scan takes 64 steps for every 8 x 8 block of the components it
// holds, the blocks counted by whole units of the frame's largest sampling
// (colour is written with its two colour components at half the
// resolution each way, in units of 16 x 16 pixels).
TEST(PictureReader, AJpegPicturesScansAreCountedFromItsMarkers)
{
    testing::App();
    const QImage grey = testing::GreyPicture(80, 80);
    // Grey 80 x 80: 100 blocks. Colour 81 x 81: 6 x 6 units of 4 blocks of
    // the first component and one of each other.
    const std::int64_t greyScan = 100 * 64;
    const struct {
        const char* name;
        QByteArray bytes;
        std::int64_t scans, steps;
    } cases[] = {
        {"grey, progressive", testing::ProgressiveJpeg(grey), 6, 6 * greyScan},
        {"grey, 1,000 scans more", testing::ProgressiveJpeg(grey, 1000), 1006, 1006 * greyScan},
        // Six scans of the first component, four of each other.
        {"colour, progressive", testing::ProgressiveJpeg(Colour(80, 80)), 10, (6 * 100 + 8 * 25) * 64},
        {"colour, one scan", Baseline(Colour(81, 81)), 1, (144 + 36 + 36) * 64},
        {"no JPEG", QByteArray("\x89PNG\r\n\x1a\n", 8), 0, 0},
        {"empty", QByteArray(), 0, 0},
    };
    for (const auto& c : cases) {
        const DecodeWork work = JpegDecodeWork(c.bytes);
        EXPECT_EQ(work.scans, c.scans) << c.name;
        EXPECT_EQ(work.steps, c.steps) << c.name;
    }

    // Hand-made segments: fill bytes before a marker, a scan before the
    // frame (nothing to go over), a scan naming a component the frame does
    // not have (taken as its largest), stuffed zeros and restart markers in
    // coded data, a segment running past the end.
    const QByteArray frame = QByteArrayLiteral("\xFF\xC2\x00\x11\x08\x00\x10\x00\x10\x03"
                                               "\x01\x22\x00\x02\x11\x00\x03\x11\x00");  // 16 x 16, 2 x 2 sampling
    const QByteArray scanOf2 = QByteArrayLiteral("\xFF\xDA\x00\x0A\x02\x02\x00\x03\x00\x00\x00\x00");
    const QByteArray scanOf9 = QByteArrayLiteral("\xFF\xDA\x00\x08\x01\x09\x00\x01\x3F\x00");
    const QByteArray data = QByteArrayLiteral("\x12\xFF\x00\x34\xFF\xD3\x56");
    const QByteArray made = QByteArrayLiteral("\xFF\xD8") + scanOf2 + QByteArrayLiteral("\xFF\xFF\xFF") + frame +
                            scanOf2 + data + scanOf9 + data + QByteArrayLiteral("\xFF\xD9") + scanOf2;
    const DecodeWork work = JpegDecodeWork(made);
    EXPECT_EQ(work.scans, 3);
    EXPECT_EQ(work.steps, (1 + 1 + 4) * 64);
    // Cut anywhere, the bytes are read without reading past them.
    for (qsizetype n = 0; n <= made.size(); ++n)
        EXPECT_LE(JpegDecodeWork(made.left(n)).scans, 3) << n;
}

// The bound of a picture's steps admits itself: the picture of exactly the
// steps left is decoded, with one step less it is left out, its size, scans
// and steps given.
TEST(PictureReader, APictureOfMoreStepsThanLeftIsNotDecoded)
{
    testing::App();
    const QByteArray bytes = testing::ProgressiveJpeg(testing::GreyPicture(80, 80), 1000);
    const std::int64_t steps = 1006 * 100 * 64;
    const BoundedPicture read = ReadBoundedPicture(bytes, kPicturePixelLimit, steps);
    EXPECT_EQ(read.image.size(), QSize(80, 80));
    EXPECT_FALSE(read.tooMuchWork);
    EXPECT_EQ(read.work, steps);
    const BoundedPicture left = ReadBoundedPicture(bytes, kPicturePixelLimit, steps - 1);
    EXPECT_TRUE(left.image.isNull());
    EXPECT_TRUE(left.tooMuchWork);
    EXPECT_FALSE(left.tooLarge);
    EXPECT_EQ(left.width, 80);
    EXPECT_EQ(left.height, 80);
    EXPECT_EQ(left.scans, 1006);
    EXPECT_EQ(left.work, steps);
}

} // namespace
} // namespace kav::qt
