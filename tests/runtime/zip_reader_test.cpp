// ZIP archives as packed office documents are: stored and deflated entries
// read back through the directory; damaged, truncated and hostile archives
// are refused without reading past their bytes.
#include "runtime/byte_record.h"
#include "runtime/zip_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace kav {
namespace {

struct Member {
    std::string name;
    std::string content;
    bool deflate = false;
};

void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::string Deflated(const std::string& text)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// An archive as a packer writes one: local headers with the data, the
// directory, its end record.
std::vector<std::uint8_t> Archive(const std::vector<Member>& members)
{
    std::vector<std::uint8_t> out, directory;
    for (const Member& m : members) {
        const std::string data = m.deflate ? Deflated(m.content) : m.content;
        const std::uint32_t crc = crc32(0L, reinterpret_cast<const Bytef*>(m.content.data()),
                                        static_cast<uInt>(m.content.size()));
        const auto offset = static_cast<std::uint32_t>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, m.deflate ? 8 : 0);
        Put32(out, 0);
        Put32(out, crc);
        Put32(out, static_cast<std::uint32_t>(data.size()));
        Put32(out, static_cast<std::uint32_t>(m.content.size()));
        Put16(out, static_cast<unsigned>(m.name.size()));
        Put16(out, 0);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), data.begin(), data.end());

        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, m.deflate ? 8 : 0);
        Put32(directory, 0);
        Put32(directory, crc);
        Put32(directory, static_cast<std::uint32_t>(data.size()));
        Put32(directory, static_cast<std::uint32_t>(m.content.size()));
        Put16(directory, static_cast<unsigned>(m.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory.insert(directory.end(), m.name.begin(), m.name.end());
    }
    const auto start = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(members.size()));
    Put16(out, static_cast<unsigned>(members.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, start);
    Put16(out, 0);
    return out;
}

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
    // An entry larger than the caller allows is not unpacked.
    EXPECT_FALSE(zip.Read("content.xml", content, 100));
    EXPECT_TRUE(content.empty());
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

} // namespace
} // namespace kav
