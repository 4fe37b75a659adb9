// Pictures kept as their bytes: a metafile written by the metafile library's
// own writer is recognised and turned into SVG by the system's metafile
// reader, so that a stored background picture can be drawn; an enhanced
// metafile whose header or records do not fit its bytes is refused, with
// the reason, before the library sees it.
#include "runtime/metafile_pictures.h"
#include "tests/diagram/enhanced_metafile.h"
#include "tests/diagram/metafile_writer.h"


#include <gtest/gtest.h>


namespace kav {
namespace {

using testing::SmallMetafile;

TEST(MetafilePictures, AMetafileIsRecognisedAndTurnedIntoSvg)
{
    const std::vector<std::uint8_t> wmf = SmallMetafile();
    ASSERT_GT(wmf.size(), 40u);
    EXPECT_EQ(DetectPictureFormat(wmf), PictureFormat::Metafile);
    int width = 0, height = 0;
    PictureNaturalSize(wmf, width, height);
    EXPECT_EQ(width, 192);
    EXPECT_EQ(height, 96);
    const std::string svg = PictureToSvg(wmf);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // The rectangle's blue fill and the line's red survive the conversion.
    EXPECT_NE(svg.find("fill:blue"), std::string::npos) << svg;
    EXPECT_NE(svg.find("stroke:red"), std::string::npos) << svg;
}

TEST(MetafilePictures, FormatsBySignature)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        PictureFormat format;
    } cases[] = {
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}, PictureFormat::Png},
        {{0xFF, 0xD8, 0xFF, 0xE0}, PictureFormat::Jpeg},
        {{' ', '<', 's', 'v', 'g', '>'}, PictureFormat::Svg},
        {{'h', 'e', 'l', 'l', 'o'}, PictureFormat::Unknown},
        {{}, PictureFormat::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectPictureFormat(c.bytes), c.format);
    // Damaged metafile bytes give no picture, never a crash.
    std::vector<std::uint8_t> damaged = SmallMetafile();
    damaged.resize(30);
    EXPECT_TRUE(PictureToSvg(damaged).empty());
    EXPECT_TRUE(PictureToSvg({'x'}).empty());
}

TEST(MetafilePictures, AnEnhancedMetafileIsCheckedAgainstItsBytesBeforeTheLibraryReadsIt)
{
    using namespace testing;
    const std::vector<std::uint8_t> good = SmallEnhancedMetafile();
    ASSERT_EQ(DetectPictureFormat(good), PictureFormat::EnhancedMetafile);
    EXPECT_EQ(EnhancedMetafileDamage(good), "");
    std::string problem = "not cleared";
    EXPECT_NE(PictureToSvg(good, &problem).find("<svg"), std::string::npos);
    EXPECT_EQ(problem, "");

    struct Case {
        std::size_t at;
        std::uint32_t value;
        const char* damage;
    };
    const std::uint32_t size = static_cast<std::uint32_t>(good.size());
    const Case cases[] = {
        // The description at the very end of the bytes (the library read past them).
        {kEmfDescriptionOffset, size, "its header's description lies outside the header"},
        {kEmfDescriptionChars, 11, "its header's description lies outside the header"},
        {kEmfDescriptionOffset, 40, "its header's description lies outside the header"},
        {kEmfHeaderSize, size + 4, "its header's size does not fit its 184 bytes"},
        {kEmfHeaderSize, 86, "its header's size does not fit its 184 bytes"},
        {kEmfTotalBytes, size + 1, "its header claims 185 bytes, but it holds 184"},
        {kEmfTotalBytes, kEmfEndRecord, "it has no end record"},
        {kEmfFirstRecord + 4, 14, "the record at byte 128 has a size of 14 bytes that does not fit"},
        {kEmfFirstRecord + 4, 4096, "the record at byte 128 has a size of 4096 bytes that does not fit"},
        {kEmfFirstRecord, 1, "the record at byte 128 is misplaced"},
        {kEmfEndRecord + 8, 3, "its end record's palette lies outside the record"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> damaged = good;
        SetLE32(damaged, c.at, c.value);
        EXPECT_EQ(EnhancedMetafileDamage(damaged), c.damage) << c.at << " " << c.value;
        EXPECT_EQ(PictureToSvg(damaged, &problem), "");
        EXPECT_EQ(problem, std::string("The enhanced metafile picture is damaged: ") + c.damage + "; it is not drawn.");
    }

    // A header with room for the pixel format, which lies past it.
    std::vector<std::uint8_t> format = good;
    SetLE32(format, kEmfPixelFormatBytes, 40);
    SetLE32(format, kEmfPixelFormatOffset, 120);
    EXPECT_EQ(EnhancedMetafileDamage(format), "its header's pixel format lies outside the header");
    SetLE32(format, kEmfPixelFormatOffset, 0);
    SetLE32(format, kEmfPixelFormatBytes, 0);
    EXPECT_EQ(EnhancedMetafileDamage(format), "");
    // No description placed: its count, however large, is not read and costs nothing.
    std::vector<std::uint8_t> unplaced = good;
    SetLE32(unplaced, kEmfDescriptionOffset, 0);
    SetLE32(unplaced, kEmfDescriptionChars, 0xFFFFFFFFu);
    EXPECT_EQ(EnhancedMetafileDamage(unplaced), "");
    EXPECT_NE(PictureToSvg(unplaced, &problem).find("<svg"), std::string::npos);
    // Cut short: the end record is gone and the header's count no longer fits.
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + 150);
    EXPECT_EQ(EnhancedMetafileDamage(cut), "its header claims 184 bytes, but it holds 150");
}

} // namespace
} // namespace kav
