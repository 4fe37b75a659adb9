// What decoding a picture from outside takes, read from its bytes before any
// decoder library sees them: a metafile's records and bitmap headers, an SVG
// picture's elements, path numbers and texts, a PNG picture's chunks that
// drawing does not use, and the memory a JPEG decoder keeps for a picture of
// several scans. The expected counts are worked out by hand beside each case.
#include "runtime/metafile_pictures.h"
#include "runtime/outside_pictures.h"
#include "tests/runtime/crafted_picture_bytes.h"

#include <gtest/gtest.h>

#include <cctype>

namespace kav {
namespace {

using namespace testing;

// Every record and bitmap header is checked before the metafile library is
// handed the picture. A bitmap header whose size field read 0x7F000000 had
// the library never return; a bitmap claiming 30,000 x 30,000 pixels took
// past 4 GB; 1,500,000 lines past 40 s. The first record starts at byte 40.
TEST(OutsidePictures, AMetafilesRecordsAndBitmapsAreCheckedBeforeTheLibrarySeesThem)
{
    std::vector<std::uint8_t> cut = PlaceableMetafile({StretchDib(Bitmap(40, 10, 10, 24, 320))});
    cut.resize(cut.size() - 30);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* refusal;
        bool pastBound;
    } cases[] = {
        {"a bitmap header of 0x7F000000 bytes", PlaceableMetafile({StretchDib(Bitmap(0x7F000000u, 10, 10, 24, 320))}),
         "record at byte 40 has a bitmap header of 2,130,706,432 bytes, a size that no bitmap header has", false},
        {"a header larger than its record", PlaceableMetafile({StretchDib(Bitmap(124, 10, 10, 24, 0))}),
         "record at byte 40 has a bitmap header of 124 bytes, more than its record holds", false},
        {"30,000 x 30,000 pixels", PlaceableMetafile({StretchDib(Bitmap(40, 30000, 30000, 24, 1000))}),
         "record at byte 40 has a bitmap whose 30,000 x 30,000 pixels pass the 64,000,000 that a picture may take",
         true},
        // 8,000 pixels of 24 bits: rows of 24,000 bytes, 192,000,000 in all.
        {"8,000 x 8,000 pixels in 1,000 bytes", PlaceableMetafile({StretchDib(Bitmap(40, 8000, 8000, 24, 1000))}),
         "record at byte 40 has a bitmap of 8,000 x 8,000 pixels whose bits need 192,000,000 bytes, more than "
         "its record holds",
         false},
        {"a depth of 7 bits", PlaceableMetafile({StretchDib(Bitmap(40, 10, 10, 7, 320))}),
         "record at byte 40 has a bitmap of 7 bits a pixel", false},
        {"1,500,000 lines", LinesMetafile(1500000), "records pass the 100,000 that a metafile picture may hold", true},
        {"a record cut short", cut, "record at byte 40 has a size of 194 words that does not fit", false},
    };
    for (const auto& c : cases) {
        const MetafileCounts counts = MeasureMetafile(c.bytes);
        EXPECT_EQ(counts.refusal, c.refusal) << c.name;
        EXPECT_EQ(counts.pastBound, c.pastBound) << c.name;
        // Refused, it never reaches the library.
        std::string problem;
        EXPECT_EQ(PictureToSvg(c.bytes, &problem), "") << c.name;
        EXPECT_EQ(problem, std::string("The picture's ") + c.refusal + "; it is not drawn.") << c.name;
        const PictureCost cost = MeasurePicture(c.bytes, 100, 100);
        EXPECT_EQ(cost.refusal, c.refusal) << c.name;
        EXPECT_EQ(cost.damaged, !c.pastBound) << c.name;
    }

    // Within every bound: the bitmap's 100 pixels and two records (the
    // bitmap's and the end), 100,000 lines and their move and end; each
    // record is charged as an element drawn, each bitmap pixel 16 steps.
    const std::vector<std::uint8_t> bitmap = PlaceableMetafile({StretchDib(Bitmap(40, 10, 10, 24, 320))});
    const MetafileCounts small = MeasureMetafile(bitmap);
    EXPECT_EQ(small.refusal, "");
    EXPECT_EQ(small.records, 2);
    EXPECT_EQ(small.bitmapPixels, 100);
    EXPECT_EQ(MeasurePicture(bitmap, 100, 100).steps,
              2 * kDrawnElementSteps + 100 * 16 + static_cast<std::int64_t>(bitmap.size()));
    const std::vector<std::uint8_t> lines = LinesMetafile(99998);
    EXPECT_EQ(MeasureMetafile(lines).records, 100000);
    EXPECT_EQ(MeasureMetafile(lines).refusal, "");
    EXPECT_EQ(MeasureMetafile(LinesMetafile(99999)).refusal,
              "records pass the 100,000 that a metafile picture may hold");
}

// An enhanced metafile of 1,000,000 records took past 4 GB in the library:
// its records are counted too, and the bitmaps of its records are checked
// as a metafile's are (the header of 108 bytes puts the first record at
// byte 108).
TEST(OutsidePictures, AnEnhancedMetafilesRecordsAndBitmapsAreCheckedToo)
{
    EXPECT_EQ(MeasureEnhancedMetafile(EnhancedLines(1000000)).refusal,
              "records pass the 100,000 that a metafile picture may hold");
    // The header, the lines and the end.
    const MetafileCounts ten = MeasureEnhancedMetafile(EnhancedLines(10));
    EXPECT_EQ(ten.refusal, "");
    EXPECT_EQ(ten.records, 12);

    // STRETCHDIBITS: 72 bytes of fields after its type and size, the
    // bitmap's header at 80 and its bits at 120.
    const auto stretch = [](std::uint32_t headerSize, std::int32_t width, std::int32_t height, std::uint32_t bits) {
        std::vector<std::uint8_t> p;
        for (int k = 0; k < 10; ++k)
            AppendLe32(p, 0);  // bounds and places
        AppendLe32(p, 80);
        AppendLe32(p, 40);
        AppendLe32(p, 120);
        AppendLe32(p, bits);
        for (int k = 0; k < 4; ++k)
            AppendLe32(p, 0);
        const std::vector<std::uint8_t> bitmap = Bitmap(headerSize, width, height, 24, bits);
        p.insert(p.end(), bitmap.begin(), bitmap.end());
        return EnhancedMetafile({{81, p}});
    };
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* refusal;
    } cases[] = {
        {stretch(0x7F000000u, 10, 10, 320),
         "record at byte 108 has a bitmap header of 2,130,706,432 bytes, a size that no bitmap header has"},
        {stretch(40, 30000, 30000, 0),
         "record at byte 108 has a bitmap whose 30,000 x 30,000 pixels pass the 64,000,000 that a picture may take"},
        {stretch(40, 100, 100, 320),
         "record at byte 108 has a bitmap of 100 x 100 pixels whose bits need 30,000 bytes, more than its record "
         "holds"},
        {stretch(40, 10, 10, 320), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeasureEnhancedMetafile(c.bytes).refusal, c.refusal);
}

// An SVG picture is counted in one pass over its text: its elements, the
// numbers of its paths and point lists (each may start a segment), its
// texts and their characters, and the size its root gives. 20,000
// rectangles filling 2,000 x 2,000 pixels took 48.8 s to draw, one path of
// 200,000 segments 12.9 s at every paint, 20,000 texts past 40 s.
TEST(OutsidePictures, AnSvgPicturesElementsPathsAndTextsAreCountedBeforeItIsRead)
{
    const std::string small = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" height=\"96pt\"><g><rect/>"
                              "<path d=\"M1,2L3-4z\"/><text>Hi<tspan>yo</tspan></text><!-- <rect/> --></g></svg>";
    const SvgCounts counts = CountSvg(small);
    EXPECT_EQ(counts.elements, 6);    // svg, g, rect, path, text, tspan
    EXPECT_EQ(counts.numbers, 5);     // 1, 2, 3, -4 and the closing z
    EXPECT_EQ(counts.texts, 2);
    EXPECT_EQ(counts.characters, 4);  // "Hi", "yo"
    EXPECT_DOUBLE_EQ(counts.width, 192);   // 2 inches at 96 a pixel
    EXPECT_DOUBLE_EQ(counts.height, 128);  // 96 points of 4/3 pixels
    EXPECT_EQ(MeasurePicture(Bytes(small), 192, 128).steps,
              6 * kDrawnElementSteps + (5 + 4) * kDrawnNumberSteps + static_cast<std::int64_t>(small.size()));
    const SvgCounts box = CountSvg("<svg viewBox=\"0 0 300 150\" width=\"100%\"/>");
    EXPECT_DOUBLE_EQ(box.width, 300);
    EXPECT_DOUBLE_EQ(box.height, 150);

    const std::string rect = "<rect x=\"0\" y=\"0\" width=\"2000\" height=\"2000\" fill=\"red\"/>";
    const std::string text = "<text x=\"1\" y=\"2\">ab</text>";
    const struct {
        const char* name;
        std::string svg;
        const char* refusal;
    } cases[] = {
        {"20,000 rectangles", Svg(Repeat(rect, 20000)), "20,001 elements pass the 10,000 that an SVG picture may hold"},
        {"9,999 rectangles", Svg(Repeat(rect, 9999)), ""},
        // "M0 0", then two numbers a segment.
        {"a path of 200,000 segments", SvgPath(200000),
         "paths hold 400,002 numbers, more than the 100,000 that an SVG picture may hold"},
        {"a path of 49,999 segments", SvgPath(49999), ""},
        {"20,000 texts", Svg(Repeat(text, 20000)), "20,001 elements pass the 10,000 that an SVG picture may hold"},
        {"1,001 texts", Svg(Repeat(text, 1001)), "1,001 texts pass the 1,000 that an SVG picture may hold"},
        {"1,000 texts", Svg(Repeat(text, 1000)), ""},
        // An entity's numbers count at each reference: 2 + 30,000 x 4.
        {"path data in an entity", "<!DOCTYPE svg [<!ENTITY d \"L1 2 L3 4\">]>" +
                                       Svg("<path d=\"M0 0" + Repeat("&d;", 30000) + "\"/>"),
         "paths hold 120,002 numbers, more than the 100,000 that an SVG picture may hold"},
    };
    for (const auto& c : cases) {
        const PictureCost cost = MeasurePicture(Bytes(c.svg), 400, 400);
        EXPECT_EQ(cost.refusal, c.refusal) << c.name;
        EXPECT_FALSE(cost.damaged) << c.name;
    }
}

// An SVG picture that names a file or an address had the decoder open it
// (an <image> of the password file, a style sheet, a FIFO that held the
// decoder): every reference that drawing would follow must stay inside the
// picture's own bytes, or the picture is refused before any decoder sees
// it. Fragments, data written into the picture and links are its own.
TEST(OutsidePictures, AnSvgPictureThatRefersBeyondItsOwnBytesIsRefused)
{
    const struct {
        const char* name;
        std::string svg;
        const char* outside;  // the reference quoted; empty when it holds none
    } cases[] = {
        {"an image of a path", Svg("<image xlink:href=\"/etc/passwd\" width=\"9\" height=\"9\"/>"), "/etc/passwd"},
        {"an image of a relative name", Svg("<image href=' picture.png'/>"), "picture.png"},
        {"an image of an address", Svg("<image href=\"file:///dev/zero\"/>"), "file:///dev/zero"},
        {"a style sheet", "<?xml-stylesheet type=\"text/css\" href=\"/any/file.css\"?>" + Svg("<rect/>"), "/any/file.css"},
        {"a style's import", Svg("<style>@import \"/a.css\"; rect{fill:red}</style>"), "/a.css"},
        {"a style's url() in CDATA", Svg("<style><![CDATA[@font-face{src:url(/f.ttf)}]]></style>"), "/f.ttf"},
        {"a style attribute", Svg("<rect style=\"fill:url(x.svg#g)\"/>"), "x.svg#g"},
        {"a use of another file", Svg("<use xlink:href=\"other.svg#a\"/>"), "other.svg#a"},
        {"an external entity", "<!DOCTYPE svg [<!ENTITY e SYSTEM \"/etc/passwd\">]>" + Svg("<text>&e;</text>"), "/etc/passwd"},
        {"a public external entity", "<!DOCTYPE svg [<!ENTITY % p PUBLIC \"-//x\" \"http://h/p.dtd\"> %p;]>" + Svg("<rect/>"),
         "http://h/p.dtd"},
        {"an image inside an entity", "<!DOCTYPE svg [<!ENTITY i \"<image href='/x.png'/>\">]>" + Svg("&i;"), "/x.png"},
        {"the picture's own", "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/svg11.dtd\">" +
                                  Svg("<defs><linearGradient id=\"g\"/></defs><rect fill=\"url(#g)\"/><use href=\"#g\"/>"
                                      "<image href=\"DATA:image/png;base64,iVBO\"/><a href=\"http://x/\"><rect/></a>"),
         ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountSvg(c.svg).outside, c.outside) << c.name;
        const PictureCost cost = MeasurePicture(Bytes(c.svg), 100, 100);
        if (*c.outside)
            EXPECT_EQ(cost.refusal, "reference to \"" + std::string(c.outside) + "\" points outside its own bytes") << c.name;
        else
            EXPECT_EQ(cost.refusal, "") << c.name;
        EXPECT_FALSE(cost.damaged) << c.name;
    }
}

// An SVG picture holding another as data (<image href="data:image/svg+xml;
// base64,...">) passed the check while the picture inside named a file, and
// the renderer, which draws what it holds, went for the file. What a
// picture holds is read as the picture is, however deep, in every way the
// renderer reads it: packed (gzip), with references in the address, after
// the last "base64," (which is where Qt's renderer starts), percent-encoded;
// what the pictures inside hold is counted with the picture. The pictures
// inside are made here from an SVG text of a known reference, and the
// quoted reference is the innermost one.
TEST(OutsidePictures, APictureInsideAnotherIsCheckedToAnyDepth)
{
    const std::string names = Svg("<image xlink:href=\"/etc/passwd\" width=\"9\" height=\"9\"/>", 40, 30);
    const std::string own = Svg("<rect width=\"40\" height=\"30\" fill=\"red\"/>", 40, 30);
    const std::string encoded = Base64(names);
    const auto image = [](const std::string& href) {
        return Svg("<rect/><image xlink:href=\"" + href + "\" width=\"40\" height=\"30\"/>", 40, 30);
    };
    std::string deep = names;
    for (int k = 0; k < 25; ++k)
        deep = SvgHolding(deep);
    std::string percent;
    for (const char c : names)
        percent += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : "%" + [&] {
            static const char kHex[] = "0123456789ABCDEF";
            return std::string{kHex[static_cast<std::uint8_t>(c) >> 4], kHex[c & 15]};
        }();
    const struct {
        const char* name;
        std::string svg;
        const char* outside;
    } cases[] = {
        {"a picture inside", SvgHolding(names), "/etc/passwd"},
        {"labelled as PNG", SvgHolding(names, 40, 30, "image/png"), "/etc/passwd"},
        {"packed", SvgHolding(Gzipped(names)), "/etc/passwd"},
        {"25 deep", deep, "/etc/passwd"},
        {"a character reference in its base64",
         image("data:image/svg+xml;base64," + encoded.substr(0, 10) + "&#" +
               std::to_string(static_cast<int>(encoded[10])) + ";" + encoded.substr(11)),
         "/etc/passwd"},
        {"an entity holding its base64",
         "<!DOCTYPE svg [<!ENTITY b \"" + encoded + "\"><!ENTITY c \"&b;\">]>" + image("data:image/svg+xml;base64,&c;"),
         "/etc/passwd"},
        {"after the last base64,", image("data:text/plain,xbase64," + encoded), "/etc/passwd"},
        {"broken by blanks and other characters",
         image("data:image/svg+xml;base64," + encoded.substr(0, 7) + " \n!*" + encoded.substr(7)), "/etc/passwd"},
        {"percent-encoded", image("data:image/svg+xml," + percent), "/etc/passwd"},
        {"a picture of its own inside", SvgHolding(SvgHolding(own)), ""},
        {"a PNG picture inside", SvgHolding(std::string("\x89PNG\r\n\x1a\n<image href='/x'/>", 27), 40, 30, "image/png"),
         ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountSvg(c.svg).outside, c.outside) << c.name;
        const PictureCost cost = MeasurePicture(Bytes(c.svg), 40, 30);
        if (*c.outside)
            EXPECT_EQ(cost.refusal, "reference to \"" + std::string(c.outside) + "\" points outside its own bytes") << c.name;
        else
            EXPECT_EQ(cost.refusal, "") << c.name;
    }

    // What the pictures inside hold is counted with the picture: the svg,
    // rect and image of each picture around, the svg and two rects inside.
    const SvgCounts counted = CountSvg(SvgHolding(SvgHolding(Svg("<rect/><rect/>"))));
    EXPECT_EQ(counted.elements, 3 + 3 + 3);
    EXPECT_EQ(counted.nested, "");
    // Its size is its own, read from its first element alone.
    int width = 0, height = 0;
    PictureNaturalSize(Bytes(SvgHolding(SvgHolding(own), 64, 48)), width, height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
}

// Reading the pictures inside is bounded: what they unpack to and what the
// references of their addresses expand to count against 8 times the
// picture's own bytes (at least a megabyte); past that, or through more
// entities than the renderer reads, the picture is refused, not read on.
TEST(OutsidePictures, ReadingThePicturesInsideIsBounded)
{
    const std::string bomb = SvgHolding(Gzipped("<svg>" + std::string(20u << 20, ' ') + "</svg>"));
    EXPECT_LT(bomb.size(), 100000u);
    const SvgCounts unpacked = CountSvg(bomb);
    EXPECT_EQ(unpacked.nested, "pictures inside it take more than the 1,048,576 bytes that checking a picture may read");
    EXPECT_EQ(MeasurePicture(Bytes(bomb), 40, 30).refusal, unpacked.nested);
    EXPECT_FALSE(MeasurePicture(Bytes(bomb), 40, 30).damaged);

    // Each entity ten of the one before, at the end of an address.
    std::string entities = "<!ENTITY e0 \"AAAA\">";
    for (int k = 1; k <= 8; ++k)
        entities += "<!ENTITY e" + std::to_string(k) + " \"" + Repeat("&e" + std::to_string(k - 1) + ";", 10) + "\">";
    const std::string laughs = "<!DOCTYPE svg [" + entities + "]>" +
                               Svg("<image xlink:href=\"data:image/svg+xml;base64,&e8;\"/>", 40, 30);
    EXPECT_EQ(CountSvg(laughs).nested,
              "pictures inside it take more than the 1,048,576 bytes that checking a picture may read");

    std::string chain = "<!ENTITY e0 \"PHN2Zz4=\">";
    for (int k = 1; k <= 16; ++k)
        chain += "<!ENTITY e" + std::to_string(k) + " \"&e" + std::to_string(k - 1) + ";\">";
    const std::string through16 = "<!DOCTYPE svg [" + chain + "]>" +
                                  Svg("<image xlink:href=\"data:image/svg+xml;base64,&e15;\"/>", 40, 30);
    EXPECT_EQ(CountSvg(through16).nested, "");
    const std::string through17 = "<!DOCTYPE svg [" + chain + "]>" +
                                  Svg("<image xlink:href=\"data:image/svg+xml;base64,&e16;\"/>", 40, 30);
    EXPECT_EQ(CountSvg(through17).nested, "address of a picture inside it goes through more than the 16 entities, "
                                          "one inside another, that are read");
}

// A PNG picture of 10 x 10 pixels with 999 zTXt chunks (each of which
// inflates to 2 MB) had its text inflated twice at every paint, 47 s. The
// decoder is given only the chunks that drawing uses; the others are only
// walked over, and counted.
TEST(OutsidePictures, APngPicturesTextChunksNeverReachItsDecoder)
{
    const std::vector<std::uint8_t> png = PngWithTexts(10, 10, 999, 2000000);
    const PngChunks chunks = MeasurePng(png);
    EXPECT_FALSE(chunks.damaged);
    EXPECT_EQ(chunks.width, 10);
    EXPECT_EQ(chunks.height, 10);
    EXPECT_EQ(chunks.chunksLeftOut, 999);
    const std::vector<std::uint8_t> given = PngForDecoder(png);
    // The signature, the header chunk (12 + 13), the image data chunk and
    // the end chunk (12).
    const std::vector<std::uint8_t> plain = PngWithTexts(10, 10, 0, 0);
    EXPECT_EQ(given, plain);
    EXPECT_EQ(MeasurePng(given).chunksLeftOut, 0);
    // Charged: every sample, the image data, and the bytes walked over.
    const std::int64_t walked = static_cast<std::int64_t>(png.size() - plain.size());
    EXPECT_EQ(chunks.bytesLeftOut, walked);
    EXPECT_EQ(MeasurePicture(png, 10, 10).steps, 10 * 10 + chunks.imageDataBytes + walked);
    // A chunk that runs past the bytes is damage.
    std::vector<std::uint8_t> cut = png;
    cut.resize(200);
    EXPECT_TRUE(MeasurePng(cut).damaged);
    EXPECT_TRUE(MeasurePicture(cut, 10, 10).damaged);
}

// A 227-byte progressive CMYK JPEG picture of 8,000 x 8,000 pixels peaked
// at 925 MB: its decoder keeps every coefficient of a picture of several
// scans, two bytes for each sample of its four components (512,000,000
// bytes), beside the 256,000,000 of the image. Its memory is reckoned
// before it is decoded; a picture of one scan keeps no coefficients.
TEST(OutsidePictures, AJpegDecodersOwnMemoryIsReckonedBeforeItIsDecoded)
{
    std::vector<std::uint8_t> cmyk = ProgressiveFrame(8000, 8000, 4);
    for (std::uint8_t c = 1; c <= 4; ++c)
        JpegScan(cmyk, c);
    cmyk.insert(cmyk.end(), {0xFF, 0xD9});
    EXPECT_LT(cmyk.size(), 227u);
    const JpegWork work = MeasureJpeg(cmyk);
    EXPECT_EQ(work.coefficientBytes, 4LL * 1000 * 1000 * 64 * 2);
    EXPECT_TRUE(work.progressive);
    // 768,000,000 bytes are 733 MB (rounded up); shown at 100 x 100, the
    // decoder scales by 1/8 (1,000 x 1,000 pixels put out, and the picture
    // shown): 516,040,000 bytes, 493 MB.
    EXPECT_EQ(MeasurePicture(cmyk, 0, 0).refusal,
              "decoder would hold 733 MB, more than the 320 MB that decoding a picture may take");
    EXPECT_EQ(MeasurePicture(cmyk, 100, 100).refusal,
              "decoder would hold 493 MB, more than the 320 MB that decoding a picture may take");

    // One component of one scan: no coefficients kept, 64 MB of image.
    std::vector<std::uint8_t> grey = ProgressiveFrame(8000, 8000, 1);
    grey[3] = 0xC0;  // a baseline frame
    JpegScan(grey, 1);
    EXPECT_EQ(MeasurePicture(grey, 0, 0).refusal, "");
    EXPECT_EQ(MeasurePicture(grey, 0, 0).memory, 64000000);

    // Thirty scans and one of a component the frame does not have (a
    // decoder fails there, after the others): each goes over the 64,000,000
    // samples of the picture, and each sample put out is one step more.
    std::vector<std::uint8_t> failing = ProgressiveFrame(8000, 8000, 1);
    for (int k = 0; k < 29; ++k)
        JpegScan(failing, 1);
    JpegScan(failing, 99);
    EXPECT_EQ(MeasurePicture(failing, 0, 0).steps, 30LL * 64000000 + 64000000);
    EXPECT_EQ(MeasurePicture(failing, 0, 0).scans, 30);
}

// A picture's own size is read from what gives it alone, as a window asks
// it at every paint: a JPEG picture's first frame (scans before it, and a
// second frame after its scans, change nothing), an SVG picture's root
// element (its width and height in pixels at 96 an inch, else its view box;
// none when the root is no svg element). Measuring the whole picture finds
// the same size.
TEST(OutsidePictures, APicturesOwnSizeIsReadFromWhatGivesItAlone)
{
    std::vector<std::uint8_t> scansAround = {0xFF, 0xD8};
    JpegScan(scansAround, 1);
    const std::vector<std::uint8_t> frame = ProgressiveFrame(320, 200, 1);
    scansAround.insert(scansAround.end(), frame.begin() + 2, frame.end());
    for (int k = 0; k < 50; ++k)
        JpegScan(scansAround, 1);
    const std::vector<std::uint8_t> second = ProgressiveFrame(16, 8, 3);
    scansAround.insert(scansAround.end(), second.begin() + 2, second.end());
    JpegScan(scansAround, 2);
    const std::string rects = Repeat("<rect width=\"3in\" height=\"3in\"/>", 500);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int width, height;
    } cases[] = {
        {"JPEG, a frame and scans", [] {
             std::vector<std::uint8_t> b = ProgressiveFrame(640, 480, 3);
             JpegScan(b, 1);
             return b;
         }(),
         640, 480},
        {"JPEG, scans before and a frame after", scansAround, 320, 200},
        // 2 in = 192 pixels, 1 in = 96, 36 pt = 48.
        {"SVG, inches", Bytes("<svg width=\"2in\" height=\"1in\">" + rects + "</svg>"), 192, 96},
        {"SVG, points after a declaration", Bytes("<?xml version=\"1.0\"?><!-- a drawing -->"
                                                  "<!DOCTYPE svg [<!ENTITY e \"<g/>\">]>"
                                                  "<svg width=\"36pt\" height=\"36pt\">&e;" + rects + "</svg>"),
         48, 48},
        {"SVG, its view box", Bytes("<svg viewBox=\"0 0 300 150\"><svg width=\"10\" height=\"10\"/></svg>"), 300, 150},
        {"SVG, a root that is no svg element", Bytes("<?xml version=\"1.0\"?><g><svg width=\"10\" height=\"10\"/></g>"),
         0, 0},
    };
    for (const auto& c : cases) {
        int width = -1, height = -1;
        PictureNaturalSize(c.bytes, width, height);
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
        const PictureCost cost = MeasurePicture(c.bytes, 0, 0);
        EXPECT_EQ(cost.width, c.width) << c.name;
        EXPECT_EQ(cost.height, c.height) << c.name;
    }
}

} // namespace
} // namespace kav
