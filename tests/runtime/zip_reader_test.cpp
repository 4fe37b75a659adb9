// ZIP archives as packed office documents are: stored and deflated entries
// read back through the directory; damaged, truncated and hostile archives
// are refused without reading past their bytes, and without taking memory
// or time for what an entry merely claims; each entry is unpacked once, and
// a long unpacking stops when asked to.
#include "runtime/byte_record.h"
#include "runtime/zip_reader.h"
#include "tests/runtime/zip_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace kav {
namespace {

using testing::Archive;
using testing::Deflated;

std::string Text(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(ZipReader, StoredAndDeflatedEntriesComeBackWhole)
{
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += "<text:p>line " + std::to_string(i) + "</text:p>\n";
    ZipReader zip;
    ASSERT_TRUE(zip.Open(Archive({{"mimetype", "application/vnd.oasis.opendocument.text"},
                                  {"content.xml", big, true},
                                  {"Pictures/empty", "", false}})));
    EXPECT_EQ(zip.Names(), (std::vector<std::string>{"mimetype", "content.xml", "Pictures/empty"}));
    std::vector<std::uint8_t> content;
    ASSERT_TRUE(zip.Read("mimetype", content));
    EXPECT_EQ(Text(content), "application/vnd.oasis.opendocument.text");
    ASSERT_TRUE(zip.Read("content.xml", content));
    EXPECT_EQ(Text(content), big);
    ASSERT_TRUE(zip.Read("Pictures/empty", content));
    EXPECT_TRUE(content.empty());
    EXPECT_FALSE(zip.Read("styles.xml", content));
    // An entry larger than the caller allows is not unpacked, and the reason
    // says so, not that the archive is something else.
    EXPECT_FALSE(zip.Read("content.xml", content, 100));
    EXPECT_TRUE(content.empty());
    EXPECT_TRUE(zip.PartTooLarge());
    EXPECT_EQ(zip.Refusal(), "it is too large: its content.xml unpacks to " + std::to_string(big.size()) +
                                 " bytes, more than the 100 bytes that such a part may take");
    // A content.xml of more than 64 MB (claimed by one packed byte here).
    ASSERT_TRUE(zip.Open(Archive({{"content.xml", "", false, std::string(1, '\x03'), (64u << 20) + 1}})));
    EXPECT_FALSE(zip.Read("content.xml", content, 64u << 20));
    EXPECT_EQ(zip.Refusal(), "it is too large: its content.xml unpacks to 67108865 bytes, more than the 64 MB that "
                             "such a part may take");
    EXPECT_FALSE(zip.Read("styles.xml", content));
    EXPECT_FALSE(zip.PartTooLarge());
    EXPECT_EQ(zip.Refusal(), "it has no part styles.xml");
}

TEST(ZipReader, DamagedArchivesAreRefused)
{
    const std::vector<std::uint8_t> good = Archive({{"a.txt", "hello, archive", false}, {"b.txt", "packed text", true}});
    std::vector<std::uint8_t> content;

    // No end record, or only part of the archive.
    ZipReader zip;
    EXPECT_FALSE(zip.Open({}));
    EXPECT_FALSE(zip.Open(std::vector<std::uint8_t>(good.begin(), good.begin() + 40)));

    // A changed byte of an entry's data fails its checksum.
    std::vector<std::uint8_t> flipped = good;
    flipped[30 + 5 + 2] ^= 0x20;
    ASSERT_TRUE(zip.Open(flipped));
    EXPECT_FALSE(zip.Read("a.txt", content));
    EXPECT_TRUE(zip.Read("b.txt", content));

    // A directory that claims more than the file holds.
    std::vector<std::uint8_t> huge = good;
    const std::size_t end = huge.size() - 22;
    PutU32LE(huge.data() + end + 12, 0x7FFFFFF0);
    EXPECT_FALSE(zip.Open(huge));

    // An entry whose packed size runs past the end of the file.
    std::vector<std::uint8_t> past = good;
    const std::size_t directory = GetU32LE(past.data() + end + 16);
    PutU32LE(past.data() + directory + 20, 0x7FFFFFF0);
    ASSERT_TRUE(zip.Open(past));
    EXPECT_FALSE(zip.Read("a.txt", content));

    // An entry whose local header lies outside the file.
    std::vector<std::uint8_t> away = good;
    PutU32LE(away.data() + directory + 42, 0xFFFFFF00);
    ASSERT_TRUE(zip.Open(away));
    EXPECT_FALSE(zip.Read("a.txt", content));

    // A deflated entry that unpacks to less than its directory says.
    std::vector<std::uint8_t> shortened = good;
    const std::size_t second = directory + 46 + 5;
    PutU32LE(shortened.data() + second + 24, 4000);
    ASSERT_TRUE(zip.Open(shortened));
    EXPECT_FALSE(zip.Read("b.txt", content));
}

// One packed byte that claims 256 MB (the picture of a crafted report), and a
// short stream padded to claim 16 MB: both are refused, and no memory is
// taken for what they claim.
TEST(ZipReader, AnEntryIsHeldToWhatItsPackedBytesCanUnpackTo)
{
    const std::string zeros(3u << 20, '\0');
    std::string padded = Deflated("a short picture");
    padded.resize(20000, '\0');
    ZipReader zip;
    ASSERT_TRUE(zip.Open(Archive({{"bomb", "", false, std::string(1, '\x03'), 256u << 20},
                                  {"padded", "", false, padded, 16u << 20},
                                  {"zeros", zeros, true}})));
    const std::size_t limit = 256u << 20;
    std::vector<std::uint8_t> content;
    EXPECT_FALSE(zip.Read("bomb", content, limit));
    EXPECT_LT(content.capacity(), std::size_t{1} << 20);
    EXPECT_FALSE(zip.Read("padded", content, limit));
    EXPECT_LT(content.capacity(), std::size_t{1} << 20);
    // Deflate's best ratio is no damage.
    ASSERT_TRUE(zip.Read("zeros", content, limit));
    EXPECT_EQ(content.size(), zeros.size());
}

TEST(ZipReader, EachEntryIsUnpackedOnceAndALongUnpackingStopsWhenAsked)
{
    const std::vector<std::uint8_t> archive = Archive({{"zeros", std::string(3u << 20, '\0'), true}});
    const std::size_t limit = 64u << 20;
    std::vector<std::uint8_t> content;
    ZipReader zip;
    ASSERT_TRUE(zip.Open(archive));
    int polls = 0;
    const auto count = [&polls] {
        ++polls;
        return false;
    };
    ASSERT_TRUE(zip.Read("zeros", content, limit, count));
    const int first = polls;
    EXPECT_GT(first, 0);
    // Asked again, it comes from memory: nothing is unpacked, nothing polled.
    content.clear();
    ASSERT_TRUE(zip.Read("zeros", content, limit, count));
    EXPECT_EQ(polls, first);
    EXPECT_EQ(content.size(), 3u << 20);

    ZipReader stopped;
    ASSERT_TRUE(stopped.Open(archive));
    EXPECT_FALSE(stopped.Read("zeros", content, limit, [] { return true; }));
    EXPECT_TRUE(stopped.Stopped());
    EXPECT_TRUE(content.empty());
    // A stopped read decides nothing about the entry.
    EXPECT_TRUE(stopped.Read("zeros", content, limit));
    EXPECT_FALSE(stopped.Stopped());
}

// A directory that names the same packed bytes forty times: together the
// entries unpack to no more than the whole archive could at deflate's ratio.
TEST(ZipReader, EntriesThatShareTheirPackedBytesUnpackToNoMoreThanTheArchiveCould)
{
    std::vector<std::string> aliases;
    for (int i = 0; i < 40; ++i)
        aliases.push_back("z" + std::to_string(i));
    const std::vector<std::uint8_t> archive =
        Archive({{"zeros", std::string(1u << 20, '\0'), true, std::nullopt, std::nullopt, aliases}});
    ZipReader zip;
    ASSERT_TRUE(zip.Open(archive));
    std::size_t unpacked = 0;
    int whole = 0;
    std::vector<std::uint8_t> content;
    for (const std::string& name : zip.Names())
        if (zip.Read(name, content)) {
            ++whole;
            unpacked += content.size();
        }
    EXPECT_GE(whole, 1);
    EXPECT_LT(whole, 41);
    EXPECT_LE(unpacked, ZipReader::kMaxDeflateRatio * archive.size());
}

} // namespace
} // namespace kav
