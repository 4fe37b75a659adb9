// Pictures put together byte by byte for the tests of pictures from outside:
// metafiles of given records (bitmaps whose headers claim what their records
// do not hold, a million lines), enhanced metafiles of many records, SVG
// text, PNG pictures with text chunks, and the marker segments of JPEG
// pictures. Each is made where the test runs, so that no large file is kept.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kav::testing {

inline void AppendLe16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void AppendBe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// ---- Metafiles.

struct MetafileRecord {
    std::uint16_t function;
    std::vector<std::uint8_t> parameters;  // an even count of bytes
};

// A placeable metafile of width x height units at 1440 units an inch
// holding the records and the end record. Its first record starts at byte
// 40 (22 bytes of the placeable header, 18 of the metafile's).
inline std::vector<std::uint8_t> PlaceableMetafile(const std::vector<MetafileRecord>& records,
                                                   std::int16_t width = 1440, std::int16_t height = 1440)
{
    std::vector<std::uint8_t> b;
    AppendLe32(b, 0x9AC6CDD7u);
    AppendLe16(b, 0);
    for (const std::int16_t v : {std::int16_t{0}, std::int16_t{0}, width, height})
        AppendLe16(b, static_cast<std::uint16_t>(v));
    AppendLe16(b, 1440);
    AppendLe32(b, 0);
    std::uint16_t sum = 0;
    for (std::size_t k = 0; k < 20; k += 2)
        sum ^= static_cast<std::uint16_t>(b[k] | (b[k + 1] << 8));
    AppendLe16(b, sum);
    const std::size_t header = b.size();
    AppendLe16(b, 1);
    AppendLe16(b, 9);
    AppendLe16(b, 0x300);
    AppendLe32(b, 0);  // size in words, set below
    AppendLe16(b, 0);
    AppendLe32(b, 3);  // the largest record in words, set below
    AppendLe16(b, 0);
    std::uint32_t largest = 3;
    for (const MetafileRecord& r : records) {
        const std::uint32_t words = 3 + static_cast<std::uint32_t>(r.parameters.size() / 2);
        largest = std::max(largest, words);
        AppendLe32(b, words);
        AppendLe16(b, r.function);
        b.insert(b.end(), r.parameters.begin(), r.parameters.end());
    }
    AppendLe32(b, 3);
    AppendLe16(b, 0);
    const std::uint32_t words = static_cast<std::uint32_t>((b.size() - header) / 2);
    for (int i = 0; i < 4; ++i) {
        b[header + 6 + i] = static_cast<std::uint8_t>(words >> (8 * i));
        b[header + 12 + i] = static_cast<std::uint8_t>(largest >> (8 * i));
    }
    return b;
}

// A bitmap's information header (headerSize bytes as the header says, 40
// written) followed by bits bytes of zeros.
inline std::vector<std::uint8_t> Bitmap(std::uint32_t headerSize, std::int32_t width, std::int32_t height,
                                        std::uint16_t depth, std::size_t bits)
{
    std::vector<std::uint8_t> b;
    AppendLe32(b, headerSize);
    AppendLe32(b, static_cast<std::uint32_t>(width));
    AppendLe32(b, static_cast<std::uint32_t>(height));
    AppendLe16(b, 1);
    AppendLe16(b, depth);
    for (int k = 0; k < 6; ++k)
        AppendLe32(b, 0);
    b.resize(b.size() + bits, 0);
    return b;
}

// A STRETCHDIB record drawing the bitmap at 0, 0, 100 x 100.
inline MetafileRecord StretchDib(const std::vector<std::uint8_t>& bitmap)
{
    MetafileRecord r{0x0F43, {}};
    AppendLe32(r.parameters, 0x00CC0020u);  // copy the source
    AppendLe16(r.parameters, 0);            // colours as RGB
    for (const std::uint16_t v : {10, 10, 0, 0, 100, 100, 0, 0})
        AppendLe16(r.parameters, v);
    r.parameters.insert(r.parameters.end(), bitmap.begin(), bitmap.end());
    if (r.parameters.size() % 2)
        r.parameters.push_back(0);
    return r;
}

// A metafile of one move and lines lines across its square, written record
// by record into its bytes.
inline std::vector<std::uint8_t> LinesMetafile(int lines)
{
    std::vector<std::uint8_t> b = PlaceableMetafile({{0x0214, {0, 0, 0, 0}}});  // MOVETO 0, 0
    b.resize(b.size() - 6);  // the end record, put back below
    b.reserve(b.size() + 10 * static_cast<std::size_t>(lines) + 6);
    for (int k = 0; k < lines; ++k) {
        AppendLe32(b, 5);
        AppendLe16(b, 0x0213);  // LINETO y, x
        AppendLe16(b, static_cast<std::uint16_t>((k * 13) % 1440));
        AppendLe16(b, static_cast<std::uint16_t>((k * 7) % 1440));
    }
    AppendLe32(b, 3);
    AppendLe16(b, 0);
    const std::uint32_t words = static_cast<std::uint32_t>((b.size() - 22) / 2);
    for (int i = 0; i < 4; ++i)
        b[22 + 6 + i] = static_cast<std::uint8_t>(words >> (8 * i));
    return b;
}

// An enhanced metafile of 100 x 100 pixels: its header, the given records
// (each its type and parameters) and the end record.
inline std::vector<std::uint8_t> EnhancedMetafile(const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& records)
{
    std::vector<std::uint8_t> b;
    AppendLe32(b, 1);
    AppendLe32(b, 108);
    for (const std::uint32_t v : {0u, 0u, 100u, 100u, 0u, 0u, 2646u, 2646u})
        AppendLe32(b, v);
    AppendLe32(b, 0x464D4520u);
    AppendLe32(b, 0x10000u);
    AppendLe32(b, 0);  // bytes, set below
    AppendLe32(b, static_cast<std::uint32_t>(records.size() + 2));
    AppendLe32(b, 1);
    AppendLe32(b, 0);  // no description
    AppendLe32(b, 0);
    AppendLe32(b, 0);
    for (const std::uint32_t v : {1024u, 768u, 320u, 240u})
        AppendLe32(b, v);
    for (int k = 0; k < 5; ++k)
        AppendLe32(b, 0);  // no pixel format, no OpenGL, the size in micrometres
    for (const auto& [type, parameters] : records) {
        AppendLe32(b, type);
        AppendLe32(b, static_cast<std::uint32_t>(8 + parameters.size()));
        b.insert(b.end(), parameters.begin(), parameters.end());
    }
    for (const std::uint32_t v : {14u, 20u, 0u, 16u, 20u})
        AppendLe32(b, v);
    const std::uint32_t total = static_cast<std::uint32_t>(b.size());
    for (int i = 0; i < 4; ++i)
        b[48 + i] = static_cast<std::uint8_t>(total >> (8 * i));
    return b;
}

// An enhanced metafile of lines LINETO records, written into its bytes.
inline std::vector<std::uint8_t> EnhancedLines(int lines)
{
    std::vector<std::uint8_t> b = EnhancedMetafile({});
    b.resize(b.size() - 20);  // the end record, put back below
    b.reserve(b.size() + 16 * static_cast<std::size_t>(lines) + 20);
    for (int k = 0; k < lines; ++k) {
        AppendLe32(b, 54);  // EMR_LINETO
        AppendLe32(b, 16);
        AppendLe32(b, static_cast<std::uint32_t>(k % 100));
        AppendLe32(b, static_cast<std::uint32_t>((k * 7) % 100));
    }
    for (const std::uint32_t v : {14u, 20u, 0u, 16u, 20u})
        AppendLe32(b, v);
    const std::uint32_t total = static_cast<std::uint32_t>(b.size()), records = static_cast<std::uint32_t>(lines) + 2;
    for (int i = 0; i < 4; ++i) {
        b[48 + i] = static_cast<std::uint8_t>(total >> (8 * i));
        b[52 + i] = static_cast<std::uint8_t>(records >> (8 * i));
    }
    return b;
}

// ---- SVG.

inline std::string Svg(const std::string& body, int width = 2000, int height = 2000)
{
    const std::string w = std::to_string(width), h = std::to_string(height);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
           " " + h + "\">" + body + "</svg>";
}

inline std::string Repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        out += s;
    return out;
}

// One path of segments line segments (a move, then "L x y" each).
inline std::string SvgPath(int segments)
{
    std::string d = "M0 0";
    d.reserve(static_cast<std::size_t>(segments) * 12);
    for (int k = 0; k < segments; ++k)
        d += " L" + std::to_string((k * 37) % 2000) + " " + std::to_string((k * 91) % 2000);
    return Svg("<path d=\"" + d + "\" fill=\"none\" stroke=\"black\"/>");
}

inline std::vector<std::uint8_t> Bytes(const std::string& s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Base64 (RFC 4648) of the bytes, with its padding.
inline std::string Base64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        std::uint32_t v = static_cast<std::uint8_t>(bytes[at]) << 16;
        if (at + 1 < bytes.size())
            v |= static_cast<std::uint8_t>(bytes[at + 1]) << 8;
        if (at + 2 < bytes.size())
            v |= static_cast<std::uint8_t>(bytes[at + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += at + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=';
        out += at + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// The bytes as a gzip stream (RFC 1952), as an .svgz file holds a picture.
inline std::string Gzipped(const std::string& bytes)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// An SVG picture of width x height that draws the picture given as data in
// an <image> of its size, over a blue ground.
inline std::string SvgHolding(const std::string& picture, int width = 40, int height = 30,
                              const std::string& type = "image/svg+xml")
{
    return Svg("<rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                   "\" fill=\"blue\"/><image xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"data:" + type +
                   ";base64," + Base64(picture) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
                   std::to_string(height) + "\"/>",
               width, height);
}

// Two SVG pictures of the same length, of one colour each (first, second:
// "#ff0000"), whose std::hash values are the same, made in a few
// milliseconds. The standard library's hash of a string on 64 bits
// (MurmurHash64A by Austin Appleby, with the seed 0xc70f6907 and the
// multiplier 0xc6a4a7935bd1e995 of libstdc++'s hash_bytes.cc) mixes each
// block of 8 bytes into its state by steps that can each be undone: after
// the two pictures' different colours, a block is chosen for each that
// brings the two states together, and the bytes after it are the same. The
// blocks sit in a comment, of printable characters.
struct SameHashPair {
    std::string first, second;
};
inline SameHashPair SameHashSvgPictures(const std::string& firstColour, const std::string& secondColour, int width,
                                        int height)
{
    constexpr std::uint64_t kMultiplier = 0xc6a4a7935bd1e995ull;
    constexpr std::uint64_t kSeed = 0xc70f6907ull;
    // The multiplier's inverse modulo 2^64, by Newton's steps.
    std::uint64_t inverse = kMultiplier;
    for (int k = 0; k < 6; ++k)
        inverse *= 2 - kMultiplier * inverse;
    const auto mix = [](std::uint64_t k) {
        k *= kMultiplier;
        k ^= k >> 47;
        return k * kMultiplier;
    };
    const auto unmix = [&](std::uint64_t d) {
        std::uint64_t k = d * inverse;
        k ^= k >> 47;  // a shift of 47 undoes itself
        return k * inverse;
    };
    const auto load = [](const char* p) {
        std::uint64_t v = 0;
        for (int k = 7; k >= 0; --k)
            v = v << 8 | static_cast<std::uint8_t>(p[k]);
        return v;
    };
    const auto head = [&](const std::string& colour) {
        std::string text = Svg("<rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                                   "\" fill=\"" + colour + "\"/>",
                               width, height);
        text.resize(text.size() - 6);  // "</svg>" follows the comment
        while ((text.size() + 4) % 8 != 0)
            text += ' ';
        return text + "<!--";
    };
    const std::string firstHead = head(firstColour), secondHead = head(secondColour);
    const std::string tail = "--></svg>";
    const std::size_t length = firstHead.size() + 8 + tail.size();
    const auto state = [&](const std::string& text) {
        std::uint64_t h = kSeed ^ (length * kMultiplier);
        for (std::size_t at = 0; at + 8 <= text.size(); at += 8) {
            h ^= mix(load(text.data() + at));
            h *= kMultiplier;
        }
        return h;
    };
    const std::uint64_t apart = state(firstHead) ^ state(secondHead);
    const auto printable = [](std::uint64_t v) {
        for (int k = 0; k < 8; ++k) {
            const char c = static_cast<char>(v >> (8 * k));
            if (c < 0x20 || c > 0x7E || c == '-' || c == '<' || c == '>' || c == '&')
                return false;
        }
        return true;
    };
    const auto text = [](std::uint64_t v) {
        std::string out;
        for (int k = 0; k < 8; ++k)
            out += static_cast<char>(v >> (8 * k));
        return out;
    };
    // Letters for the first block; the second is whatever undoes the
    // difference, tried until it is printable (one in some thousands).
    std::uint64_t seed = 1;
    for (;;) {
        std::uint64_t block = 0;
        for (int k = 0; k < 8; ++k) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            block |= static_cast<std::uint64_t>('a' + (seed >> 33) % 26) << (8 * k);
        }
        const std::uint64_t other = unmix(apart ^ mix(block));
        if (printable(other))
            return {firstHead + text(block) + tail, secondHead + text(other) + tail};
    }
}

// ---- PNG.

inline void PngChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    AppendBe32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    AppendBe32(out, static_cast<std::uint32_t>(crc32(0, out.data() + from, static_cast<uInt>(out.size() - from))));
}

inline std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

// A grey PNG picture of width x height pixels, with texts zTXt chunks before
// its image data, each of which inflates to textBytes bytes.
inline std::vector<std::uint8_t> PngWithTexts(int width, int height, int texts, std::size_t textBytes)
{
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    AppendBe32(header, static_cast<std::uint32_t>(width));
    AppendBe32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 0, 0, 0, 0});
    PngChunk(b, "IHDR", header);
    if (texts > 0) {
        std::vector<std::uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
        const std::vector<std::uint8_t> packed = Deflated(std::vector<std::uint8_t>(textBytes, 'a'));
        text.insert(text.end(), packed.begin(), packed.end());
        for (int k = 0; k < texts; ++k)
            PngChunk(b, "zTXt", text);
    }
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), static_cast<std::size_t>(width), 40);
    }
    PngChunk(b, "IDAT", Deflated(rows));
    PngChunk(b, "IEND", {});
    return b;
}

// ---- JPEG marker segments (only what measuring reads: no coded data).

inline void JpegSegment(std::vector<std::uint8_t>& out, std::uint8_t marker, const std::vector<std::uint8_t>& data)
{
    out.push_back(0xFF);
    out.push_back(marker);
    out.push_back(static_cast<std::uint8_t>((data.size() + 2) >> 8));
    out.push_back(static_cast<std::uint8_t>(data.size() + 2));
    out.insert(out.end(), data.begin(), data.end());
}

// A start of image and a progressive frame of width x height with the
// given components, each sampled 1 x 1 and numbered from 1.
inline std::vector<std::uint8_t> ProgressiveFrame(int width, int height, int components)
{
    std::vector<std::uint8_t> b = {0xFF, 0xD8};
    std::vector<std::uint8_t> frame = {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                                       static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
                                       static_cast<std::uint8_t>(components)};
    for (int c = 1; c <= components; ++c)
        frame.insert(frame.end(), {static_cast<std::uint8_t>(c), 0x11, 0});
    JpegSegment(b, 0xC2, frame);
    return b;
}

// A scan of one component, holding no data.
inline void JpegScan(std::vector<std::uint8_t>& out, std::uint8_t component)
{
    JpegSegment(out, 0xDA, {1, component, 0, 0, 0, 0});
}

} // namespace kav::testing
