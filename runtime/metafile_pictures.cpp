#include "runtime/metafile_pictures.h"

#include "runtime/byte_record.h"

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kav {
namespace {

std::string MetafileToSvg(const std::vector<std::uint8_t>& bytes)
{
    wmfAPI* api = nullptr;
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return {};
    }
    std::string svg;
    // The library reads but never writes its input.
    std::vector<std::uint8_t> input = bytes;
    if (wmf_mem_open(api, input.data(), static_cast<long>(input.size())) == wmf_E_None) {
        wmfD_Rect bbox;
        if (wmf_scan(api, 0, &bbox) == wmf_E_None) {
            wmf_svg_t* device = WMF_SVG_GetData(api);
            device->bbox = bbox;
            device->flags |= WMF_SVG_INLINE_IMAGES;
            device->out = wmf_stream_create(api, nullptr);
            unsigned int width = 0, height = 0;
            wmf_display_size(api, &width, &height, 96, 96);
            device->width = width ? width : 1;
            device->height = height ? height : 1;
            if (device->out && wmf_play(api, 0, &bbox) == wmf_E_None) {
                char* text = nullptr;
                unsigned long length = 0;
                wmf_stream_destroy(api, device->out, &text, &length);
                device->out = nullptr;
                if (text)
                    svg.assign(text, length);
            } else if (device->out) {
                char* text = nullptr;
                unsigned long length = 0;
                wmf_stream_destroy(api, device->out, &text, &length);
                device->out = nullptr;
            }
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    return svg;
}

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::size_t kHeaderFixedSize = 88;     // up to the millimetre size of the device
constexpr std::size_t kHeaderWithPixelFormat = 100;

// Whether the count items of itemSize bytes at offset lie within [from, end).
bool Within(std::uint64_t offset, std::uint64_t count, std::uint64_t itemSize, std::uint64_t from, std::uint64_t end)
{
    return offset >= from && offset <= end && count <= (end - offset) / itemSize;
}

std::string Grouped(std::int64_t n)
{
    return GroupedNumber(n);
}

// A device-independent bitmap (its header, colour table and bits) that a
// record holds in the bytes from `at` to `end`, and whether it holds what its
// header says: a header of a size that bitmaps have, a size of at least one
// pixel, a depth and compression the libraries draw, its colour table and,
// unless compressed, the bits of every row. The library's reader trusts the
// header: a size field of 0x7F000000 had it never return. bitsFrom and
// bitsBytes give where the bits lie when the record says so apart (enhanced
// metafiles); otherwise they follow the colour table.
std::string BitmapDamage(const std::vector<std::uint8_t>& b, std::uint64_t at, std::uint64_t end,
                         std::int64_t& pixels, bool& pastBound, std::int64_t bitsFrom = -1,
                         std::int64_t bitsBytes = -1)
{
    if (end < at || end - at < 4)
        return "holds no bitmap header";
    const std::uint32_t size = GetU32LE(b.data() + at);
    if (size != 12 && size != 16 && size != 40 && size != 52 && size != 56 && size != 64 && size != 108 &&
        size != 124)
        return "has a bitmap header of " + Grouped(size) + " bytes, a size that no bitmap header has";
    if (size > end - at)
        return "has a bitmap header of " + Grouped(size) + " bytes, more than its record holds";
    std::int64_t width = 0, height = 0;
    std::uint32_t depth = 0, compression = 0, colours = 0;
    if (size == 12) {
        width = GetU16LE(b.data() + at + 4);
        height = GetU16LE(b.data() + at + 6);
        depth = GetU16LE(b.data() + at + 10);
    } else {
        width = GetI32LE(b.data() + at + 4);
        height = std::llabs(std::int64_t{GetI32LE(b.data() + at + 8)});
        depth = GetU16LE(b.data() + at + 14);
        if (size >= 20)
            compression = GetU32LE(b.data() + at + 16);
        if (size >= 36)
            colours = GetU32LE(b.data() + at + 32);
    }
    if (width <= 0 || height <= 0)
        return "has a bitmap of " + Grouped(width) + " x " + Grouped(height) + " pixels";
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return "has a bitmap of " + Grouped(depth) + " bits a pixel";
    if (compression > 3)
        return "has a bitmap compressed in a way that metafiles cannot draw";
    pastBound = width * height > kPicturePixelLimit;
    if (pastBound)
        return "has a bitmap whose " + Grouped(width) + " x " + Grouped(height) + " pixels pass the " +
               Grouped(kPicturePixelLimit) + " that a picture may take";
    // The colour table: as many entries as the header counts, or as the
    // depth gives; masks after an information header of bit fields.
    const std::uint64_t entry = size == 12 ? 3 : 4;
    std::uint64_t table = depth <= 8 ? (colours != 0 ? colours : 1u << depth) : colours;
    if (depth <= 8 && table > (1u << depth))
        return "has a colour table of " + Grouped(table) + " entries, more than its " + Grouped(depth) +
               " bits a pixel can name";
    std::uint64_t tableBytes = table * entry + (compression == 3 && size == 40 ? 12 : 0);
    if (tableBytes > end - at - size)
        return "has a colour table that does not fit its record";
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * depth + 31) / 32 * 4;
    const std::uint64_t needed = rowBytes * static_cast<std::uint64_t>(height);
    std::uint64_t held = end - at - size - tableBytes;
    if (bitsFrom >= 0)
        held = static_cast<std::uint64_t>(std::max<std::int64_t>(bitsBytes, 0));
    if ((compression == 0 || compression == 3) && needed > held)
        return "has a bitmap of " + Grouped(width) + " x " + Grouped(height) + " pixels whose bits need " +
               Grouped(static_cast<std::int64_t>(needed)) + " bytes, more than its record holds";
    pixels += width * height;
    return {};
}

std::string RecordAt(std::uint64_t at)
{
    return "record at byte " + Grouped(static_cast<std::int64_t>(at));
}

// Where a metafile's records that carry a bitmap keep it, after the record's
// six bytes of size and function: the bitmap follows the parameters.
std::int64_t MetafileBitmapOffset(std::uint16_t function, std::uint32_t words)
{
    // Bit blocks come without a bitmap when the record has only its
    // parameters (function >> 8 of them, and the three words of the head).
    const bool withBitmap = words != static_cast<std::uint32_t>((function >> 8) + 3);
    switch (function) {
    case 0x0940: return withBitmap ? 6 + 16 : -1;  // DIBBITBLT
    case 0x0B41: return withBitmap ? 6 + 20 : -1;  // DIBSTRETCHBLT
    case 0x0F43: return 6 + 22;                     // STRETCHDIB
    case 0x0D33: return 6 + 18;                     // SETDIBTODEV
    case 0x0142: return 6 + 4;                      // DIBCREATEPATTERNBRUSH
    default: return -1;
    }
}

} // namespace

MetafileCounts MeasureMetafile(const std::vector<std::uint8_t>& b)
{
    MetafileCounts m;
    const std::uint64_t n = b.size();
    std::uint64_t at = n >= 22 && GetU32LE(b.data()) == 0x9AC6CDD7u ? 22 : 0;
    if (n < at + 18 || GetU16LE(b.data() + at + 2) != 9) {
        m.refusal = "metafile header is cut short";
        return m;
    }
    at += 18;
    while (true) {
        if (n - at < 6) {
            m.refusal = "metafile has no end record";
            return m;
        }
        const std::uint32_t words = GetU32LE(b.data() + at);
        const std::uint16_t function = GetU16LE(b.data() + at + 4);
        if (words < 3 || words > (n - at) / 2) {
            m.refusal = RecordAt(at) + " has a size of " + Grouped(words) + " words that does not fit";
            return m;
        }
        if (++m.records > kMetafileRecordLimit) {
            m.refusal = "records pass the " + Grouped(kMetafileRecordLimit) + " that a metafile picture may hold";
            m.pastBound = true;
            return m;
        }
        const std::uint64_t end = at + 2 * std::uint64_t{words};
        if (function == 0)
            return m;
        if (const std::int64_t offset = MetafileBitmapOffset(function, words); offset >= 0) {
            const std::string damage = BitmapDamage(b, at + static_cast<std::uint64_t>(offset), end, m.bitmapPixels, m.pastBound);
            if (!damage.empty()) {
                m.refusal = RecordAt(at) + " " + damage;
                return m;
            }
            if (m.bitmapPixels > kPicturePixelLimit) {
                m.refusal = "bitmaps hold more than the " + Grouped(kPicturePixelLimit) + " pixels that a picture may take";
                m.pastBound = true;
                return m;
            }
        }
        at = end;
    }
}

namespace {

// The enhanced metafile records that hold bitmaps, with the places of the
// offset and size of each bitmap's header and bits in the record.
struct BitmapFields {
    std::uint32_t type;
    std::uint32_t fields[2][4];  // offBmi, cbBmi, offBits, cbBits; 0 when none
};

constexpr BitmapFields kEnhancedBitmaps[] = {
    {76, {{84, 88, 92, 96}, {}}},                // BITBLT
    {77, {{84, 88, 92, 96}, {}}},                // STRETCHBLT
    {78, {{84, 88, 92, 96}, {112, 116, 120, 124}}},  // MASKBLT
    {79, {{96, 100, 104, 108}, {124, 128, 132, 136}}},  // PLGBLT
    {80, {{48, 52, 56, 60}, {}}},                // SETDIBITSTODEVICE
    {81, {{48, 52, 56, 60}, {}}},                // STRETCHDIBITS
    {93, {{16, 20, 24, 28}, {}}},                // CREATEMONOBRUSH
    {94, {{16, 20, 24, 28}, {}}},                // CREATEDIBPATTERNBRUSHPT
    {95, {{12, 16, 20, 24}, {}}},                // EXTCREATEPEN (a pen of a bitmap's pattern)
    {114, {{84, 88, 92, 96}, {}}},               // ALPHABLEND
    {116, {{84, 88, 92, 96}, {}}},               // TRANSPARENTBLT
};

} // namespace

MetafileCounts MeasureEnhancedMetafile(const std::vector<std::uint8_t>& b)
{
    MetafileCounts m;
    if (const std::string damage = EnhancedMetafileDamage(b); !damage.empty()) {
        m.refusal = "enhanced metafile is damaged: " + damage;
        return m;
    }
    const std::uint64_t total = GetU32LE(b.data() + 48);
    std::uint64_t at = 0;
    while (at < total) {
        const std::uint32_t type = GetU32LE(b.data() + at);
        const std::uint32_t size = GetU32LE(b.data() + at + 4);
        if (++m.records > kMetafileRecordLimit) {
            m.refusal = "records pass the " + Grouped(kMetafileRecordLimit) + " that a metafile picture may hold";
            m.pastBound = true;
            return m;
        }
        for (const BitmapFields& f : kEnhancedBitmaps) {
            if (f.type != type)
                continue;
            for (const auto& place : f.fields) {
                if (place[1] == 0)
                    continue;
                if (place[3] + 4 > size) {
                    m.refusal = RecordAt(at) + " is too short for the bitmap it names";
                    return m;
                }
                const std::uint32_t offBmi = GetU32LE(b.data() + at + place[0]);
                const std::uint32_t cbBmi = GetU32LE(b.data() + at + place[1]);
                const std::uint32_t offBits = GetU32LE(b.data() + at + place[2]);
                const std::uint32_t cbBits = GetU32LE(b.data() + at + place[3]);
                if (cbBmi == 0)
                    continue;
                if (offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits) {
                    m.refusal = RecordAt(at) + " places its bitmap outside the record";
                    return m;
                }
                const std::string damage = BitmapDamage(b, at + offBmi, at + offBmi + cbBmi, m.bitmapPixels,
                                                        m.pastBound, offBits, cbBits);
                if (!damage.empty()) {
                    m.refusal = RecordAt(at) + " " + damage;
                    return m;
                }
                if (m.bitmapPixels > kPicturePixelLimit) {
                    m.refusal =
                        "bitmaps hold more than the " + Grouped(kPicturePixelLimit) + " pixels that a picture may take";
                    m.pastBound = true;
                    return m;
                }
            }
        }
        if (type == kEmrEof)
            break;
        at += size;
    }
    return m;
}

std::string EnhancedMetafileDamage(const std::vector<std::uint8_t>& b)
{
    if (DetectPictureFormat(b) != PictureFormat::EnhancedMetafile)
        return "it has no enhanced metafile header";
    const std::uint64_t size = b.size();
    const std::uint32_t headerSize = GetU32LE(b.data() + 4);
    const std::uint32_t totalBytes = GetU32LE(b.data() + 48);
    if (headerSize < kHeaderFixedSize || headerSize % 4 != 0 || headerSize > size)
        return "its header's size does not fit its " + std::to_string(size) + " bytes";
    if (totalBytes < headerSize || totalBytes > size)
        return "its header claims " + std::to_string(totalBytes) + " bytes, but it holds " + std::to_string(size);
    // The description is read wherever its offset points, also when it
    // counts no characters.
    const std::uint32_t descriptionChars = GetU32LE(b.data() + 60);
    const std::uint32_t description = GetU32LE(b.data() + 64);
    if (description != 0 && !Within(description, std::max<std::uint32_t>(descriptionChars, 1), 2, kHeaderFixedSize,
                                    headerSize))
        return "its header's description lies outside the header";
    // The extension with the pixel format is there when the description
    // leaves room for it.
    const bool extended = description != 0 ? description >= kHeaderWithPixelFormat : headerSize >= kHeaderWithPixelFormat;
    if (extended) {
        const std::uint32_t formatBytes = GetU32LE(b.data() + 88);
        const std::uint32_t format = GetU32LE(b.data() + 92);
        if (formatBytes != 0 && !Within(format, formatBytes, 1, kHeaderFixedSize, headerSize))
            return "its header's pixel format lies outside the header";
    }
    // Every record within the bytes the header counts, up to the end record.
    std::uint64_t at = 0;
    while (at < totalBytes) {
        if (totalBytes - at < 8)
            return "the record at byte " + std::to_string(at) + " is cut off";
        const std::uint32_t type = GetU32LE(b.data() + at);
        const std::uint32_t recordSize = GetU32LE(b.data() + at + 4);
        if (recordSize < 8 || recordSize % 4 != 0 || recordSize > totalBytes - at)
            return "the record at byte " + std::to_string(at) + " has a size of " + std::to_string(recordSize) +
                   " bytes that does not fit";
        if ((at == 0) != (type == kEmrHeader))
            return "the record at byte " + std::to_string(at) + " is misplaced";
        if (type == kEmrEof) {
            if (recordSize < 20)
                return "its end record is too short";
            const std::uint32_t paletteEntries = GetU32LE(b.data() + at + 8);
            const std::uint32_t palette = GetU32LE(b.data() + at + 12);
            if (paletteEntries != 0 && !Within(palette, paletteEntries, 4, 16, recordSize))
                return "its end record's palette lies outside the record";
            return {};
        }
        at += recordSize;
    }
    return "it has no end record";
}

namespace {

std::string EnhancedMetafileToSvg(const std::vector<std::uint8_t>& bytes)
{
    generatorOptions options;
    std::memset(&options, 0, sizeof options);
    options.nameSpace = const_cast<char*>("");
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    int width = 0, height = 0;
    PictureNaturalSize(bytes, width, height);
    options.imgWidth = width;
    options.imgHeight = height;
    // The library reads the description's two texts to their ends: zeros
    // after the bytes end them there at the latest. A description it reads
    // lies within the header (EnhancedMetafileDamage), so its count is small.
    const bool described = GetU32LE(bytes.data() + 64) != 0;
    const std::size_t descriptionBytes = described ? 2 * std::size_t{GetU32LE(bytes.data() + 60)} : 0;
    std::vector<char> input(bytes.begin(), bytes.end());
    input.resize(bytes.size() + descriptionBytes + 4, '\0');
    char* out = nullptr;
    std::size_t length = 0;
    const int ok = emf2svg(input.data(), bytes.size(), &out, &length, &options);
    std::string svg;
    if (ok && out)
        svg.assign(out, length);
    std::free(out);
    return svg;
}

} // namespace

std::string PictureToSvg(const std::vector<std::uint8_t>& bytes, std::string* problem, bool checked)
{
    if (problem)
        problem->clear();
    const PictureFormat format = DetectPictureFormat(bytes);
    switch (format) {
    case PictureFormat::Metafile:
    case PictureFormat::EnhancedMetafile: {
        // The libraries trust the offsets and sizes they are given: a
        // damaged picture, or one past a bound, is refused before it is
        // handed over.
        const bool enhanced = format == PictureFormat::EnhancedMetafile;
        if (!checked)
            return enhanced ? EnhancedMetafileToSvg(bytes) : MetafileToSvg(bytes);
        const MetafileCounts counts = enhanced ? MeasureEnhancedMetafile(bytes) : MeasureMetafile(bytes);
        if (!counts.refusal.empty()) {
            if (problem) {
                const std::string damage = enhanced ? EnhancedMetafileDamage(bytes) : std::string();
                *problem = !damage.empty() ? "The enhanced metafile picture is damaged: " + damage + "; it is not drawn."
                                           : "The picture's " + counts.refusal + "; it is not drawn.";
            }
            return {};
        }
        return enhanced ? EnhancedMetafileToSvg(bytes) : MetafileToSvg(bytes);
    }
    case PictureFormat::Svg: return std::string(bytes.begin(), bytes.end());
    default: return {};
    }
}

} // namespace kav
