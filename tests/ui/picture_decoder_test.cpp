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
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
// of processor time and 1.6 GB, so the decoder's limit of processor time
// ends it. (The bitmap header whose size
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
        EXPECT_EQ(d.leftOut, "decoding takes more than the 1 s of processor time that a picture may take");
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

// A decoder program written for a test: a shell script in a folder of its
// own, removed with it.
class DecoderScripts {
public:
    DecoderScripts()
        : folder_(std::filesystem::temp_directory_path() / ("kav-decoders-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(folder_);
    }
    ~DecoderScripts() { std::filesystem::remove_all(folder_); }
    std::string Script(const std::string& name, const std::string& body) const
    {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0700);
        return path.string();
    }
    std::filesystem::path Path(const std::string& name) const { return folder_ / name; }
    // A reply file of the decoder's exchange.
    std::string Reply(const std::string& name, const std::vector<std::uint8_t>& reply) const
    {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(reply.data()), static_cast<std::streamsize>(reply.size()));
        return Path(name).string();
    }

private:
    std::filesystem::path folder_;
};

// A wall clock that moves a second at every reading: a decoder that does no
// work is seen to do none without waiting for it.
std::function<std::int64_t()> HurriedClock()
{
    auto now = std::make_shared<std::int64_t>(0);
    return [now] { return *now += 1000; };
}

// The reply of a decoder that decoded a 10 x 10 picture of one grey.
std::vector<std::uint8_t> GreyReply()
{
    DecodedPicture grey;
    grey.width = grey.height = 10;
    grey.format = 4;  // 32-bit pixels
    grey.bytesPerLine = 40;
    grey.data.assign(400, 0x80);
    return EncodeDecoderReply(grey);
}

// The side that waits ends a decoder that does not answer, one the user
// stops, and takes nothing from one that answers out of turn; a decoder
// that cannot be started is named. A decoder that does no work (it waits)
// is ended by the wall clock only far beyond any picture's time, and that
// is no verdict on the picture. The document's decoding time, once spent,
// holds back every further picture.
TEST(PictureDoor, ADecoderIsEndedWhenItDoesNoWorkOrTheUserStopsIt)
{
    testing::App();
    const DecoderScripts scripts;
    const std::string larger = scripts.Reply("larger.reply", DecoderReplyHead(100000, 100000, 4, 400000));
    const std::vector<std::uint8_t> png = Bytes(testing::Encoded(testing::GreyPicture(10, 10), "png"));
    const struct {
        const char* name;
        std::string program;
        std::function<bool()> stop;
        std::string leftOut;
        bool pastBound, again;
    } cases[] = {
        {"silent", scripts.Script("silent", "exec sleep 30"), {}, "decoder did no work for 10 s and was ended", true,
         true},
        {"stopped", scripts.Script("stopped", "exec sleep 30"), [] { return true; }, "decoding was stopped", true, true},
        {"garbled", scripts.Script("garbled", "echo hello"), {}, "decoder failed on it", false, false},
        {"too large", scripts.Script("larger", "cat " + larger), {}, "decoder failed on it", false, false},
        {"missing", scripts.Path("missing").string(), {},
         "decoder, the program " + scripts.Path("missing").string() + ", could not be started: No such file or directory",
         true, false},
    };
    for (const auto& c : cases) {
        PictureDecoderSetup setup;
        setup.program = c.program;
        setup.stop = c.stop;
        setup.clock = HurriedClock();
        PictureBudget budget;
        const DecodedPicture d = DecodeOutsidePicture(png, 10, 10, budget, setup);
        EXPECT_FALSE(d.Decoded()) << c.name;
        EXPECT_EQ(d.leftOut, c.leftOut) << c.name;
        EXPECT_EQ(d.pastBound, c.pastBound) << c.name;
        EXPECT_EQ(d.again, c.again) << c.name;
    }
    // The document's time spent: no decoder starts.
    PictureBudget spent;
    spent.millisecondsLeft = 0;
    const DecodedPicture late = DecodeOutsidePicture(png, 10, 10, spent);
    EXPECT_EQ(late.leftOut, "decoding would pass the 15 s of processor time that the pictures of a document may take "
                            "to decode in all");
    EXPECT_EQ(spent.decodersStarted, 0);
}

// The bounds counted the wall clock: on a busy machine a picture that takes
// 2.0 to 2.5 s of processor time took 6 to 7 s and was left out. A decoder
// is held to the processor time it takes, however long it waits for a
// processor: one that answers after 2 s of waiting, against a limit of
// 1 s, is read; one that works past its 300 ms is ended, charged all of it,
// whatever the machine's load. With 200 ms left of the document's time,
// that is the decoder's.
TEST(PictureDoor, ADecodersLimitIsTheProcessorTimeItTakes)
{
    testing::App();
    const DecoderScripts scripts;
    const std::string grey = scripts.Reply("grey.reply", GreyReply());
    const std::vector<std::uint8_t> png = Bytes(testing::Encoded(testing::GreyPicture(10, 10), "png"));
    {
        PictureDecoderSetup setup;
        setup.program = scripts.Script("slow", "sleep 2; cat " + grey);
        setup.milliseconds = 1000;
        PictureBudget budget;
        const DecodedPicture d = DecodeOutsidePicture(png, 10, 10, budget, setup);
        EXPECT_TRUE(d.Decoded()) << d.leftOut;
        EXPECT_LT(budget.decoderMilliseconds, 1000);
    }
    const std::string busy = scripts.Script("busy", "while :; do :; done");
    {
        PictureDecoderSetup setup;
        setup.program = busy;
        setup.milliseconds = 300;
        PictureBudget budget;
        const DecodedPicture d = DecodeOutsidePicture(png, 10, 10, budget, setup);
        EXPECT_EQ(d.leftOut, "decoding takes more than the 300 ms of processor time that a picture may take");
        EXPECT_TRUE(d.pastBound);
        EXPECT_FALSE(d.again);
        EXPECT_GE(budget.decoderMilliseconds, 300);
        EXPECT_EQ(budget.millisecondsLeft, kPictureBudgetMilliseconds - budget.decoderMilliseconds);
    }
    PictureDecoderSetup setup;
    setup.program = busy;
    PictureBudget little;
    little.millisecondsLeft = 200;
    EXPECT_EQ(DecodeOutsidePicture(png, 10, 10, little, setup).leftOut,
              "decoding takes more than the 200 ms of processor time that a picture may take");
    EXPECT_LE(little.millisecondsLeft, 0);
}

// A picture that met one busy moment stayed left out for the whole
// document. The document's pictures keep a verdict only where it is one:
// a picture whose decoder did no work, or whose decoding the user stopped,
// is decoded again when it is next asked for.
TEST(PictureDoor, APictureLeftOutForNowIsDecodedAgainWhenNextAskedFor)
{
    testing::App();
    const DecoderScripts scripts;
    const std::string grey = scripts.Reply("grey.reply", GreyReply());
    const std::vector<std::uint8_t> png = Bytes(testing::Encoded(testing::GreyPicture(10, 10), "png"));
    PictureStore store;
    std::vector<std::string> notes;
    store.note = [&](const std::string& why) { notes.push_back(why); };
    store.setup.program = scripts.Script("silent", "exec sleep 30");
    store.setup.clock = HurriedClock();
    EXPECT_EQ(store.Get(png, 10, 10).leftOut, "decoder did no work for 10 s and was ended");
    store.setup.stop = [] { return true; };
    EXPECT_EQ(store.Get(png, 10, 10).leftOut, "decoding was stopped");
    store.setup.stop = {};
    store.setup.program = scripts.Script("answers", "cat " + grey);
    EXPECT_TRUE(store.Get(png, 10, 10).Decoded());
    EXPECT_EQ(store.Budget().decodersStarted, 2);
    // Neither was a verdict worth telling; a picture left out for good is
    // told of once.
    EXPECT_TRUE(notes.empty());
    const std::vector<std::uint8_t> damaged = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    store.Get(damaged, 10, 10);
    store.Get(damaged, 10, 10);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "bytes are no picture that KAV can read");
}

// Every kept picture was looked for in a list, once per picture at every
// paint: 20,000 different 1 x 1 pictures took 10 s a paint. Pictures are
// found by their bytes through a table: finding 32,000 of them again takes
// a small part of a second of processor time. Each one asked for polls the
// user's stop, which ends the asking: nothing more is looked at or decoded.
TEST(PictureDoor, FindingADocumentsPicturesIsLinearAndPollsTheStop)
{
    testing::App();
    PictureStore store;
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int k = 0; k < 32000; ++k) {
        // Bytes that are no picture: each is kept with its verdict, no
        // decoder started.
        std::vector<std::uint8_t> b = {'K', 'A', 'V', 0, 0, 0, 0};
        std::memcpy(b.data() + 3, &k, sizeof k);
        pictures.push_back(std::move(b));
    }
    for (const auto& p : pictures)
        store.Get(p, 1, 1);
    EXPECT_EQ(store.Budget().decodersStarted, 0);
    const auto processor = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
    };
    const double before = processor();
    for (const auto& p : pictures)
        EXPECT_EQ(store.Get(p, 1, 1).leftOut, "bytes are no picture that KAV can read");
    EXPECT_LT(processor() - before, 0.5);

    int polls = 0;
    store.setup.stop = [&] { return ++polls > 0; };
    const std::vector<std::uint8_t> png = Bytes(testing::Encoded(testing::GreyPicture(10, 10), "png"));
    EXPECT_EQ(store.Get(png, 10, 10).leftOut, "decoding was stopped");
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(store.Budget().decodersStarted, 0);
}

// An SVG picture's <image> of a file, a style sheet, the password file, a
// FIFO (which held the decoder until its clock) and its own standard input
// were opened by the decoder, and so were they when the <image> was in a
// picture the SVG picture held as data. Such a picture is refused before it
// is decoded; and the decoder, given one without that check, can open no
// file at all: the picture is drawn from its own bytes, without the red
// file it names, and at once, whatever waits behind the FIFO.
TEST(PictureDoor, TheDecoderOpensNoFileAPictureNames)
{
    testing::App();
    const DecoderScripts scripts;
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    red.save(QString::fromStdString(scripts.Path("red.png").string()), "PNG");
    const std::string fifo = scripts.Path("fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& named : {scripts.Path("red.png").string(), fifo, std::string("/dev/stdin"),
                                     std::string("/etc/passwd")})
    for (const bool inside : {false, true}) {
        const std::string direct = testing::Svg(
            "<rect width=\"20\" height=\"20\" fill=\"blue\"/><image xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "xlink:href=\"" + named + "\" width=\"20\" height=\"20\"/>",
            20, 20);
        const std::vector<std::uint8_t> svg = testing::Bytes(inside ? testing::SvgHolding(direct, 20, 20) : direct);
        PictureBudget checked;
        const DecodedPicture refused = DecodeOutsidePicture(svg, 20, 20, checked);
        // A long name is quoted by its first 60 characters.
        const std::string quoted = named.size() > 60 ? named.substr(0, 60) + "..." : named;
        EXPECT_EQ(refused.leftOut, "reference to \"" + quoted + "\" points outside its own bytes");
        EXPECT_EQ(checked.decodersStarted, 0);

        PictureDecoderSetup unchecked;
        unchecked.measureFirst = false;
        PictureBudget budget;
        const DecodedPicture d = DecodeOutsidePicture(svg, 20, 20, budget, unchecked);
        ASSERT_TRUE(d.Decoded()) << named << ": " << d.leftOut;
        const QColor middle = Pixel(d, 10, 10);
        EXPECT_EQ(middle.red(), 0) << named << (inside ? ", inside" : "");
        EXPECT_GT(middle.blue(), 200) << named << (inside ? ", inside" : "");
    }
}

// Two different pictures of the same length whose std::hash values were the
// same (a pair made in milliseconds) were taken as one: the second was
// drawn, printed and saved with the first one's pixels. A picture is known
// by its bytes: the red picture and the blue one each come back with their
// own colour, asked for at once (a print) or in the background (a paint),
// and each is decoded once.
TEST(PictureDoor, TwoPicturesOfOneWeakHashAreTwoPictures)
{
    testing::App();
    const testing::SameHashPair pair = testing::SameHashSvgPictures("#ff0000", "#0000ff", 20, 20);
    ASSERT_NE(pair.first, pair.second);
    ASSERT_EQ(pair.first.size(), pair.second.size());
    ASSERT_EQ(std::hash<std::string_view>{}(pair.first), std::hash<std::string_view>{}(pair.second));
    const std::vector<std::uint8_t> red = testing::Bytes(pair.first), blue = testing::Bytes(pair.second);
    const auto colour = [](const DecodedPicture* d) {
        return d && d->Decoded() ? Pixel(*d, 10, 10).name().toStdString() : std::string("none");
    };

    PictureStore printed;
    EXPECT_EQ(colour(&printed.Get(red, 20, 20)), "#ff0000");
    EXPECT_EQ(colour(&printed.Get(blue, 20, 20)), "#0000ff");
    EXPECT_EQ(colour(&printed.Get(red, 20, 20)), "#ff0000");
    EXPECT_EQ(printed.Budget().decodersStarted, 2);

    PictureStore painted;
    PictureStore::Id redId = PictureStore::kNoId, blueId = PictureStore::kNoId;
    EXPECT_EQ(painted.Find(red, 20, 20, &redId), nullptr);
    EXPECT_EQ(painted.Find(blue, 20, 20, &blueId), nullptr);
    EXPECT_NE(redId, blueId);
    std::vector<PictureStore::Id> came;
    while (painted.Busy()) {
        painted.Pump();
        for (const PictureStore::Id id : painted.TakeSettled())
            came.push_back(id);
        ::usleep(1000);
    }
    EXPECT_EQ(came, (std::vector<PictureStore::Id>{redId, blueId}));
    EXPECT_EQ(colour(painted.Find(red, 20, 20)), "#ff0000");
    EXPECT_EQ(colour(painted.Find(blue, 20, 20)), "#0000ff");
    // The same bytes met elsewhere in memory are the same picture.
    const std::vector<std::uint8_t> redAgain = red;
    EXPECT_EQ(colour(painted.Find(redAgain, 20, 20)), "#ff0000");
    EXPECT_EQ(painted.Budget().decodersStarted, 2);
}

// Inside a running decoder, a library that a picture took over took an
// open file of the program (pidfd_open, then pidfd_getfd) and read it. The
// decoder's filter lets it do only what decoding needs: code run inside it
// once it has shut itself off (a library loaded into it for this test)
// reaches neither the program that started it (its process, its open
// files, its memory, a signal), nor a file, the network or another
// program; it cannot use its descriptors but for what they are for, nor
// make an unlisted call however harmless; and the picture is still decoded.
TEST(PictureDecoderFilter, CodeInsideTheDecoderCanDoOnlyWhatDecodingNeeds)
{
    testing::App();
    const DecoderScripts scripts;
    const std::string secret = scripts.Path("secret").string();
    std::ofstream(secret) << "what the program holds open";
    const int held = ::open(secret.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string input = scripts.Reply("picture.png", Bytes(testing::Encoded(testing::GreyPicture(10, 10), "png")));
    QProcess decoder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KAV_DECODER_PROBE_PATH));
    env.insert(QStringLiteral("KAV_PROBE_PARENT"), QString::number(::getpid()));
    env.insert(QStringLiteral("KAV_PROBE_FD"), QString::number(held));
    decoder.setProcessEnvironment(env);
    // Its input a file, as the program gives it one: a file can be mapped.
    decoder.setStandardInputFile(QString::fromStdString(input));
    decoder.start(QString::fromStdString(PictureDecoderProgram()),
                  {QStringLiteral("10"), QStringLiteral("10"), QString::number(kPictureDecoderProcessBytes),
                   QStringLiteral("5000"), QStringLiteral("checked")});
    ASSERT_TRUE(decoder.waitForStarted(-1));
    ASSERT_TRUE(decoder.waitForFinished(-1));
    ::close(held);
    const QByteArray output = decoder.readAllStandardOutput();
    const qsizetype reply = output.indexOf("KAVPIC1\n");
    ASSERT_GE(reply, 0) << output.toStdString();
    std::map<std::string, std::pair<long, int>> said;
    for (const QByteArray& line : output.left(reply).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 3)
            said[parts.mid(0, parts.size() - 2).join(' ').toStdString()] = {parts[parts.size() - 2].toLong(),
                                                                            parts.back().toInt()};
    }
    for (const char* call : {"pidfd_open", "pidfd_getfd", "process_vm_readv", "ptrace", "kill", "openat", "socket",
                             "execve", "clone of a process", "mmap of a file", "read of its output", "getcwd"}) {
        ASSERT_TRUE(said.contains(call)) << call << "\n" << output.left(reply).toStdString();
        EXPECT_EQ(said[call].first, -1) << call;
        EXPECT_EQ(said[call].second, EPERM) << call << ": " << std::strerror(said[call].second);
    }
    EXPECT_EQ(said["mmap of memory"], std::make_pair(0L, 0));
    DecodedPicture picture;
    ASSERT_TRUE(DecodeDecoderReply(std::vector<std::uint8_t>(output.begin() + reply, output.end()), 10, 10, picture));
    EXPECT_TRUE(picture.Decoded());
}

} // namespace
} // namespace kav
