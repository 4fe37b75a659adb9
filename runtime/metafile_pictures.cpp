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

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr std::uint32_t kEnhancedSignature = 0x464D4520u;  // " EMF"

bool IsMetafile(const std::vector<std::uint8_t>& b)
{
    if (b.size() >= 22 && GetU32LE(b.data()) == kPlaceableKey)
        return true;
    // A metafile without the placeable header: type 1 (memory) or 2 (disk),
    // a header of 9 words and version 0x100 or 0x300.
    if (b.size() < 18)
        return false;
    const std::uint16_t type = GetU16LE(b.data()), words = GetU16LE(b.data() + 2), version = GetU16LE(b.data() + 4);
    return (type == 1 || type == 2) && words == 9 && (version == 0x100 || version == 0x300);
}

bool IsEnhancedMetafile(const std::vector<std::uint8_t>& b)
{
    return b.size() >= 88 && GetU32LE(b.data()) == 1 && GetU32LE(b.data() + 40) == kEnhancedSignature;
}

bool IsSvg(const std::vector<std::uint8_t>& b)
{
    const std::size_t look = std::min<std::size_t>(b.size(), 1024);
    const std::string head(reinterpret_cast<const char*>(b.data()), look);
    const auto first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first == std::string::npos || head[first] != '<')
        return false;
    return head.find("<svg") != std::string::npos || head.compare(first, 5, "<?xml") == 0;
}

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

} // namespace

std::string EnhancedMetafileDamage(const std::vector<std::uint8_t>& b)
{
    if (!IsEnhancedMetafile(b))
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

PictureFormat DetectPictureFormat(const std::vector<std::uint8_t>& b)
{
    if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
        return PictureFormat::Png;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return PictureFormat::Jpeg;
    if (IsEnhancedMetafile(b))
        return PictureFormat::EnhancedMetafile;
    if (IsMetafile(b))
        return PictureFormat::Metafile;
    if (IsSvg(b))
        return PictureFormat::Svg;
    return PictureFormat::Unknown;
}

std::string PictureToSvg(const std::vector<std::uint8_t>& bytes, std::string* problem)
{
    if (problem)
        problem->clear();
    switch (DetectPictureFormat(bytes)) {
    case PictureFormat::Metafile: return MetafileToSvg(bytes);
    case PictureFormat::EnhancedMetafile:
        // The library trusts the offsets and sizes it is given: a damaged
        // picture is refused before it is handed over.
        if (const std::string damage = EnhancedMetafileDamage(bytes); !damage.empty()) {
            if (problem)
                *problem = "The enhanced metafile picture is damaged: " + damage + "; it is not drawn.";
            return {};
        }
        return EnhancedMetafileToSvg(bytes);
    case PictureFormat::Svg: return std::string(bytes.begin(), bytes.end());
    default: return {};
    }
}

void PictureNaturalSize(const std::vector<std::uint8_t>& b, int& width, int& height)
{
    width = height = 0;
    switch (DetectPictureFormat(b)) {
    case PictureFormat::Metafile:
        if (GetU32LE(b.data()) == kPlaceableKey) {
            const int left = GetI16LE(b.data() + 6), top = GetI16LE(b.data() + 8);
            const int right = GetI16LE(b.data() + 10), bottom = GetI16LE(b.data() + 12);
            const int inch = GetU16LE(b.data() + 14);
            if (inch > 0) {
                width = std::abs(right - left) * 96 / inch;
                height = std::abs(bottom - top) * 96 / inch;
            }
        }
        break;
    case PictureFormat::EnhancedMetafile: {
        // The frame in hundredths of a millimetre.
        const std::int64_t w = std::int64_t(GetI32LE(b.data() + 32)) - GetI32LE(b.data() + 24);
        const std::int64_t h = std::int64_t(GetI32LE(b.data() + 36)) - GetI32LE(b.data() + 28);
        width = static_cast<int>(std::llabs(w) * 96 / 2540);
        height = static_cast<int>(std::llabs(h) * 96 / 2540);
        break;
    }
    case PictureFormat::Png:
        if (b.size() >= 24) {
            width = static_cast<int>((std::uint32_t(b[16]) << 24) | (b[17] << 16) | (b[18] << 8) | b[19]);
            height = static_cast<int>((std::uint32_t(b[20]) << 24) | (b[21] << 16) | (b[22] << 8) | b[23]);
        }
        break;
    default:
        break;
    }
}

} // namespace kav
