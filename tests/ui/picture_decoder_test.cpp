// Pictures from outside go through one door: what decoding a picture takes
// is read from its bytes and charged to its report's or document's budget
// before a decoder is given it, whether the decoder then succeeds or not;
// the decoder runs in a process of its own (kav-picture) whose limits of
// time and memory hold whatever the library does, and which this side ends;
// and what comes back is the picture at the size it is shown at.
#include "runtime/picture_decoder.h"

#include "crafted_pictures.h"
#include "ui_test_support.h"

#include "platform/qt/qt_picture_decode.h"
#include "tests/diagram/enhanced_metafile.h"
#include "tests/diagram/metafile_writer.h"
#include "tests/runtime/crafted_picture_bytes.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace kav {
namespace {

std::vector<std::uint8_t> Bytes(const QByteArray& b)
{
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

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
        const JpegWork work = MeasureJpeg(Bytes(c.bytes));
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
    const JpegWork work = MeasureJpeg(Bytes(made));
    EXPECT_EQ(work.scans, 3);
    EXPECT_EQ(work.steps, (1 + 1 + 4) * 64);
    // Cut anywhere, the bytes are read without reading past them.
    for (qsizetype n = 0; n <= made.size(); ++n)
        EXPECT_LE(MeasureJpeg(Bytes(made.left(n))).scans, 3) << n;
}

// The bound of a picture's steps admits itself: the picture of exactly the
// steps left is decoded, with one step less it is left out before any
// decoder starts, its size, scans and steps given. Its steps are those of
// its scans and one for each sample put out (80 x 80, one component).
TEST(PictureReader, APictureOfMoreStepsThanLeftIsNotDecoded)
{
    testing::App();
    const std::vector<std::uint8_t> bytes = Bytes(testing::ProgressiveJpeg(testing::GreyPicture(80, 80), 1000));
    const std::int64_t steps = 1006 * 100 * 64 + 80 * 80;
    EXPECT_EQ(MeasurePicture(bytes, 80, 80).steps, steps);
    PictureBudget exactly;
    exactly.workLeft = steps;
    const DecodedPicture read = DecodeOutsidePicture(bytes, 0, 0, exactly);
    EXPECT_EQ(read.width, 80);
    EXPECT_EQ(read.height, 80);
    EXPECT_EQ(read.leftOut, "");
    EXPECT_EQ(exactly.workLeft, 0);
    EXPECT_EQ(exactly.decodersStarted, 1);
    PictureBudget less;
    less.workLeft = steps - 1;
    const DecodedPicture left = DecodeOutsidePicture(bytes, 0, 0, less);
    EXPECT_FALSE(left.Decoded());
    EXPECT_TRUE(left.pastBound);
    EXPECT_EQ(left.leftOut, "1,006 scans of 80 x 80 pixels take more than the 2,000,000,000 steps of decoding that "
                            "the pictures of a document may take in all");
    EXPECT_EQ(less.decodersStarted, 0);
    EXPECT_EQ(less.workLeft, steps - 1);
}

// A 1 x 1 GIF picture of one red pixel, as its format lays it out: the
// header, a screen of 1 x 1 with a table of two colours (red, black), an
// image of 1 x 1 and its one code, and the end.
std::vector<std::uint8_t> RedGif()
{
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0,
                                 ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'};
    return std::vector<std::uint8_t>(std::begin(gif), std::end(gif));
}

QColor Pixel(const DecodedPicture& d, int x, int y)
{
    return qt::ImageOf(d).pixelColor(x, y);
}

// Every kind of picture from outside comes back at the size it is shown at:
// a picture of pixels never beyond its own, a drawing drawn at that size.
TEST(PictureDoor, EveryKindIsDecodedAtTheSizeItIsShownAt)
{
    testing::App();
    QImage blue(40, 30, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QImage green(10, 10, QImage::Format_RGB32);
    green.fill(Qt::green);
    const std::string svg = testing::Svg("<rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"blue\"/>", 100, 50);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int shownWidth, shownHeight;
        QSize size;     // as decoded
        QPoint at;      // a pixel of the colour
        QColor colour;
    } cases[] = {
        {"PNG, shown smaller", Bytes(testing::Encoded(blue, "png")), 20, 15, {20, 15}, {10, 7}, Qt::blue},
        {"PNG, shown larger", Bytes(testing::Encoded(blue, "png")), 100, 100, {40, 30}, {20, 15}, Qt::blue},
        {"JPEG", Bytes(testing::Encoded(blue, "jpeg")), 20, 15, {20, 15}, {10, 7}, Qt::blue},
        {"GIF", RedGif(), 10, 10, {1, 1}, {0, 0}, Qt::red},
        {"BMP", Bytes(testing::Encoded(green, "bmp")), 10, 10, {10, 10}, {5, 5}, Qt::green},
        {"SVG", testing::Bytes(svg), 40, 20, {40, 20}, {20, 10}, Qt::blue},
        // 2 x 1 inches: the blue rectangle fills 200..1200 of 2880 x 1440 units.
        {"metafile", testing::SmallMetafile(), 192, 96, {192, 96}, {40, 48}, Qt::blue},
        // A black rectangle over the middle of 100 x 50 pixels of device.
        {"enhanced metafile", testing::SmallEnhancedMetafile(), 100, 50, {100, 50}, {50, 25}, Qt::black},
    };
    for (const auto& c : cases) {
        PictureBudget budget;
        const DecodedPicture d = DecodeOutsidePicture(c.bytes, c.shownWidth, c.shownHeight, budget);
        ASSERT_TRUE(d.Decoded()) << c.name << ": " << d.leftOut;
        EXPECT_EQ(QSize(d.width, d.height), c.size) << c.name;
        const QColor got = Pixel(d, c.at.x(), c.at.y());
        EXPECT_LT(std::abs(got.red() - c.colour.red()) + std::abs(got.green() - c.colour.green()) +
                      std::abs(got.blue() - c.colour.blue()),
                  60)
            << c.name << ": " << got.name().toStdString();
        EXPECT_EQ(budget.decodersStarted, 1) << c.name;
        EXPECT_EQ(budget.pixelsLeft, kPicturePixelLimit - std::int64_t{d.width} * d.height) << c.name;
    }
}

// A 574-byte JPEG picture that takes 1,980,000,000 steps and then fails,
// named 200 times, was decoded 200 times (past 60 s): the budget was charged
// only for pictures that decode. Its steps are charged before the decoder
// is called, whatever the decoder makes of it: 1,000 x 1,000 grey pixels
// are 15,625 blocks of 64, 1,000,000 steps a scan, six scans as the encoder
// wrote them and 1,000 more, and 1,000,000 more for the pixels put out.
TEST(PictureDoor, WorkIsChargedBeforeTheDecoderIsCalledWhetherItSucceedsOrNot)
{
    testing::App();
    const std::vector<std::uint8_t> failing = Bytes(testing::FailingJpeg(testing::GreyPicture(1000, 1000, 40), 1000));
    const std::int64_t steps = 1006LL * 1000000 + 1000000;
    PictureBudget budget;
    const DecodedPicture first = DecodeOutsidePicture(failing, 0, 0, budget);
    EXPECT_FALSE(first.Decoded());
    EXPECT_FALSE(first.pastBound);
    EXPECT_EQ(first.leftOut, "bytes are no picture that KAV can read");
    EXPECT_EQ(budget.decodersStarted, 1);
    EXPECT_EQ(budget.workLeft, kPictureDecodeWorkLimit - steps);
    EXPECT_EQ(budget.pixelsLeft, kPicturePixelLimit);  // nothing kept
    // Another such picture no longer fits what is left: no decoder starts.
    const std::vector<std::uint8_t> again =
        Bytes(testing::FailingJpeg(testing::GreyPicture(1000, 1000, 41), 1000));
    const DecodedPicture second = DecodeOutsidePicture(again, 0, 0, budget);
    EXPECT_TRUE(second.pastBound);
    EXPECT_EQ(second.leftOut, "1,006 scans of 1,000 x 1,000 pixels take more than the 2,000,000,000 steps of "
                              "decoding that the pictures of a document may take in all");
    EXPECT_EQ(budget.decodersStarted, 1);
}

// The decoder's own limits hold the library whatever its input: shown here
// with the checks before it turned off, so that the library is given what
// they would refuse. A metafile of 1,500,000 lines takes libwmf some 40 s
// and 1.6 GB, so the decoder's clock ends it. (The bitmap header whose size
// reads 0x7F000000, which the checks refuse too, is read by the library in
// 0.7 to 2 s here, so it is no measure of the clock.) A picture whose
// pixels need more memory than decoding may take is refused by it.
TEST(PictureDoor, TheDecodersLimitsHoldWhateverTheLibraryDoes)
{
    testing::App();
    PictureDecoderSetup unchecked;
    unchecked.measureFirst = false;
    unchecked.milliseconds = 1000;
    const std::vector<std::uint8_t> hang =
        testing::PlaceableMetafile({testing::StretchDib(testing::Bitmap(0x7F000000u, 10, 10, 24, 320))});
    {
        PictureBudget budget;
        const DecodedPicture d = DecodeOutsidePicture(testing::LinesMetafile(1500000), 400, 400, budget, unchecked);
        EXPECT_FALSE(d.Decoded());
        EXPECT_TRUE(d.pastBound);
        EXPECT_EQ(d.leftOut, "decoding takes longer than the 1 s that a picture may take");
        // The time it took is charged, and the document's time is what
        // the next picture is held to.
        EXPECT_GE(budget.decoderMilliseconds, 1000);
        EXPECT_EQ(budget.millisecondsLeft, kPictureBudgetMilliseconds - budget.decoderMilliseconds);
    }
    // With the checks, neither reaches a decoder.
    for (const std::vector<std::uint8_t>& bytes : {testing::LinesMetafile(1500000), hang}) {
        PictureBudget budget;
        EXPECT_FALSE(DecodeOutsidePicture(bytes, 400, 400, budget).Decoded());
        EXPECT_EQ(budget.decodersStarted, 0);
    }
    // 8,000 x 8,000 pixels in a decoder that may take 32 MB.
    PictureDecoderSetup small;
    small.processBytes = std::int64_t{32} << 20;
    PictureBudget budget;
    const DecodedPicture d =
        DecodeOutsidePicture(Bytes(testing::Encoded(testing::GreyPicture(8000, 8000, 0), "png")), 100, 100, budget, small);
    EXPECT_TRUE(d.pastBound);
    EXPECT_EQ(d.leftOut, "decoder needs more than the 32 MB that decoding a picture may take");
}

// The side that waits ends a decoder that does not answer in its time, one
// the user stops, and takes nothing from one that answers out of turn; a
// decoder that cannot be started is named. The document's decoding time,
// once spent, holds back every further picture.
TEST(PictureDoor, ADecoderIsEndedWhenItsTimeHasPassedOrTheUserStopsIt)
{
    testing::App();
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("kav-decoders-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto script = [&](const std::string& name, const std::string& body) {
        const fs::path path = folder / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0700);
        return path.string();
    };
    // A reply of a picture larger than asked.
    DecodedPicture larger;
    larger.width = larger.height = 100000;
    larger.format = 4;
    larger.bytesPerLine = 400000;
    const std::vector<std::uint8_t> head = DecoderReplyHead(100000, 100000, 4, 400000);
    std::ofstream(folder / "larger.reply", std::ios::binary).write(reinterpret_cast<const char*>(head.data()),
                                                                  static_cast<std::streamsize>(head.size()));
    const std::vector<std::uint8_t> png = Bytes(testing::Encoded(testing::GreyPicture(10, 10), "png"));
    const struct {
        const char* name;
        std::string program;
        std::function<bool()> stop;
        std::string leftOut;
        bool pastBound;
    } cases[] = {
        {"silent", script("silent", "exec sleep 30"), {}, "decoding takes longer than the 300 ms that a picture may take",
         true},
        {"stopped", script("stopped", "exec sleep 30"), [] { return true; }, "decoding was stopped", true},
        {"garbled", script("garbled", "echo hello"), {}, "decoder failed on it", false},
        {"too large", script("larger", "cat " + (folder / "larger.reply").string()), {}, "decoder failed on it", false},
        {"missing", (folder / "missing").string(), {},
         "decoder, the program " + (folder / "missing").string() + ", could not be started: No such file or directory",
         true},
    };
    for (const auto& c : cases) {
        PictureDecoderSetup setup;
        setup.program = c.program;
        setup.milliseconds = 300;
        setup.stop = c.stop;
        PictureBudget budget;
        const DecodedPicture d = DecodeOutsidePicture(png, 10, 10, budget, setup);
        EXPECT_FALSE(d.Decoded()) << c.name;
        EXPECT_EQ(d.leftOut, c.leftOut) << c.name;
        EXPECT_EQ(d.pastBound, c.pastBound) << c.name;
    }
    // The document's time spent: no decoder starts.
    PictureBudget spent;
    spent.millisecondsLeft = 0;
    const DecodedPicture late = DecodeOutsidePicture(png, 10, 10, spent);
    EXPECT_EQ(late.leftOut, "decoding would pass the 15 s that the pictures of a document may take to decode in all");
    EXPECT_EQ(spent.decodersStarted, 0);
    // With 200 ms left, that is the decoder's time.
    PictureDecoderSetup silent;
    silent.program = (folder / "silent").string();
    PictureBudget little;
    little.millisecondsLeft = 200;
    EXPECT_EQ(DecodeOutsidePicture(png, 10, 10, little, silent).leftOut,
              "decoding takes longer than the 200 ms that a picture may take");
    fs::remove_all(folder);
}

} // namespace
} // namespace kav
