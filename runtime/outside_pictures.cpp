#include "runtime/outside_pictures.h"

#include "runtime/byte_record.h"
#include "runtime/metafile_pictures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <deque>
#include <map>

#include <zlib.h>

namespace kav {

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr std::uint32_t kEnhancedSignature = 0x464D4520u;  // " EMF"
// No count of a file of some megabytes comes near it; past it the steps
// stay where they are.
constexpr std::int64_t kCeiling = std::numeric_limits<std::int64_t>::max() / 4;

std::int64_t Add(std::int64_t a, std::int64_t b)
{
    return std::min(kCeiling, a + std::min(kCeiling, b));
}

std::int64_t Times(std::int64_t a, std::int64_t b)
{
    if (a <= 0 || b <= 0)
        return 0;
    return a > kCeiling / b ? kCeiling : a * b;
}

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

// The sizes a bitmap file's header may have (core, info and its later forms).
bool BitmapHeaderSize(std::uint32_t size)
{
    return size == 12 || size == 16 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 ||
           size == 124;
}

bool IsBmp(const std::vector<std::uint8_t>& b)
{
    return b.size() >= 26 && b[0] == 'B' && b[1] == 'M' && BitmapHeaderSize(GetU32LE(b.data() + 14));
}

bool IsGif(const std::vector<std::uint8_t>& b)
{
    return b.size() >= 13 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0);
}

JpegWork WalkJpeg(const std::vector<std::uint8_t>& bytes, bool frameOnly);

std::uint32_t GetU32BE(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::string Pixels(std::int64_t width, std::int64_t height)
{
    return GroupedNumber(width) + " x " + GroupedNumber(height) + " pixels";
}

// Why a picture that refers beyond its own bytes is not drawn, quoting the
// reference as plain text.
std::string OutsideReferenceRefusal(std::string_view target)
{
    std::string shown;
    for (const char c : target.substr(0, 60))
        shown += c >= 32 && c < 127 ? c : '?';
    if (target.size() > 60)
        shown += "...";
    return "reference to \"" + shown + "\" points outside its own bytes";
}

std::string PixelRefusal(std::int64_t width, std::int64_t height)
{
    return Pixels(width, height) + " pass the " + GroupedNumber(kPicturePixelLimit) + " that a picture may take";
}

std::string Megabytes(std::int64_t bytes)
{
    return GroupedNumber((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// ---- GIF: the logical screen, and the first image (the one a reader
// decodes), found by walking its blocks.

struct GifFrame {
    std::int64_t screenWidth = 0, screenHeight = 0, width = 0, height = 0;
    bool found = false;
};

GifFrame MeasureGif(const std::vector<std::uint8_t>& b)
{
    GifFrame g;
    if (!IsGif(b))
        return g;
    const std::size_t n = b.size();
    g.screenWidth = GetU16LE(b.data() + 6);
    g.screenHeight = GetU16LE(b.data() + 8);
    std::size_t at = 13;
    if (b[10] & 0x80)
        at += 3u * (2u << (b[10] & 7));
    const auto skipBlocks = [&](std::size_t& p) {
        while (p < n && b[p] != 0)
            p += 1u + b[p];
        ++p;
    };
    while (at < n) {
        if (b[at] == 0x21) {  // an extension: its label, then data blocks
            at += 2;
            skipBlocks(at);
        } else if (b[at] == 0x2C && at + 10 <= n) {
            g.width = GetU16LE(b.data() + at + 5);
            g.height = GetU16LE(b.data() + at + 7);
            g.found = true;
            break;
        } else {
            break;
        }
    }
    return g;
}

// ---- BMP: the size its header gives.

struct BmpHeader {
    std::int64_t width = 0, height = 0;
    bool valid = false;
};

BmpHeader MeasureBmp(const std::vector<std::uint8_t>& b)
{
    BmpHeader h;
    if (!IsBmp(b))
        return h;
    const std::uint32_t size = GetU32LE(b.data() + 14);
    if (size == 12) {
        h.width = GetU16LE(b.data() + 18);
        h.height = GetU16LE(b.data() + 20);
    } else {
        h.width = std::llabs(std::int64_t{GetI32LE(b.data() + 18)});
        h.height = std::llabs(std::int64_t{GetI32LE(b.data() + 22)});
    }
    h.valid = true;
    return h;
}

// ---- SVG: one pass over the text.

bool NameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool Space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The name without its namespace prefix ("svg:path" is a path).
std::string_view LocalName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The numbers of path data or a point list: each may start a segment.
std::int64_t CountNumbers(std::string_view s)
{
    std::int64_t count = 0;
    bool inNumber = false, dot = false, exponent = false, afterE = false;
    for (const char c : s) {
        const bool wasAfterE = afterE;
        afterE = false;
        if (c >= '0' && c <= '9') {
            if (!inNumber) {
                ++count;
                inNumber = true;
                dot = exponent = false;
            }
        } else if (c == '.') {
            if (!inNumber || dot || exponent) {
                ++count;
                inNumber = true;
                exponent = false;
            }
            dot = true;
        } else if ((c == 'e' || c == 'E') && inNumber && !exponent) {
            exponent = true;
            afterE = true;
        } else if (c == '-' || c == '+') {
            if (!wasAfterE) {
                ++count;
                inNumber = true;
                dot = exponent = false;
            }
        } else if (c == 'z' || c == 'Z') {
            ++count;  // a closing segment
            inNumber = false;
        } else {
            inNumber = false;
        }
    }
    return count;
}

// A length of the root element in pixels at 96 per inch (0 for a share of
// something else, or none).
double SvgLength(std::string_view s)
{
    while (!s.empty() && Space(s.front()))
        s.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || !std::isfinite(value) || value <= 0)
        return 0;
    std::string_view unit(end, static_cast<std::size_t>(s.data() + s.size() - end));
    while (!unit.empty() && Space(unit.back()))
        unit.remove_suffix(1);
    double scale = 1;
    if (unit == "pt")
        scale = 96.0 / 72.0;
    else if (unit == "pc")
        scale = 16;
    else if (unit == "mm")
        scale = 96.0 / 25.4;
    else if (unit == "cm")
        scale = 96.0 / 2.54;
    else if (unit == "in")
        scale = 96;
    else if (unit == "em")
        scale = 16;
    else if (unit == "ex")
        scale = 8;
    else if (!unit.empty() && unit != "px")
        return 0;
    return std::min(value * scale, 1e9);
}

struct EntityCounts {
    std::int64_t elements = 0, numbers = 0, characters = 0;
    // Its value, as a reference to it is read: character references
    // replaced, references to other entities kept.
    std::string value;
};

// An entity's value is at most what Qt's reader expands one reference to.
constexpr std::int64_t kEntityExpansion = 4096;

// The entities a reference may go through, one inside another.
constexpr int kEntityDepth = 16;

void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A character reference's name ("#65", "#x41"): its character appended;
// false when the name is none.
bool CharacterReference(std::string_view name, std::string& out)
{
    if (name.size() < 2 || name[0] != '#')
        return false;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t c = 0;
    const auto [last, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), c, hex ? 16 : 10);
    if (ec != std::errc() || last != digits.data() + digits.size() || digits.empty())
        return false;
    AppendUtf8(out, c);
    return true;
}

// The pictures an SVG picture holds as data (an <image> of
// "data:...;base64,..."), which its renderer draws with all that they name
// in turn: each is read as the picture is, to any depth, one after another
// (never one inside the reading of another). What they take to be read
// (the text of references expanded, bytes unpacked) is charged against one
// bound for the whole picture; past it the picture is refused.
struct NestedPictures {
    std::deque<std::string> waiting;
    std::int64_t bytesLeft = 0;
    std::int64_t bound = 0;
    std::string refusal;

    bool Take(std::int64_t n)
    {
        bytesLeft -= n;
        if (bytesLeft >= 0)
            return true;
        if (refusal.empty())
            refusal = "pictures inside it take more than the " + GroupedNumber(bound) +
                      " bytes that checking a picture may read";
        return false;
    }
};

// The bytes a picture inside another may take to be read: some times the
// outer picture's own, at least a megabyte.
std::int64_t NestedBound(std::size_t outerBytes)
{
    return std::max<std::int64_t>(std::int64_t{1} << 20, 8 * static_cast<std::int64_t>(outerBytes));
}

// Base64 as Qt's reader takes it: every character outside the alphabet
// (blanks, "=", anything) passed over.
std::string FromBase64(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char ch : text) {
        int d = -1;
        if (ch >= 'A' && ch <= 'Z')
            d = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            d = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            d = ch - '0' + 52;
        else if (ch == '+')
            d = 62;
        else if (ch == '/')
            d = 63;
        if (d < 0)
            continue;
        buffer = (buffer << 6 | static_cast<std::uint32_t>(d)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(buffer >> bits & 0xFF);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string FromPercents(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '%' && k + 2 < text.size() && HexDigit(text[k + 1]) >= 0 && HexDigit(text[k + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[k + 1]) * 16 + HexDigit(text[k + 2]));
            k += 2;
        } else {
            out += text[k];
        }
    }
    return out;
}

// A gzip stream unpacked (Qt's SVG reader takes a packed picture too),
// within what nested may still read; false past it or for no whole stream.
bool Gunzip(const std::string& packed, std::string& out, NestedPictures& nested)
{
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(packed.size(), 0x7FFFFFFF));
    char chunk[65536];
    int status = Z_OK;
    bool within = true;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        const std::size_t made = sizeof chunk - z.avail_out;
        if (!nested.Take(static_cast<std::int64_t>(made))) {
            within = false;
            break;
        }
        out.append(chunk, made);
        if (status == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    return within && status == Z_STREAM_END;
}

class SvgCounter {
public:
    // sizeOnly: the root element's size alone, which the first element
    // gives: nothing after it is read. nested: where the pictures it holds
    // as data are put to be read in turn (none: they are not looked into).
    SvgCounter(std::string_view text, bool sizeOnly, NestedPictures* nested = nullptr)
        : s_(text), sizeOnly_(sizeOnly), nested_(nested)
    {
    }

    SvgCounts Count()
    {
        std::size_t at = 0;
        const std::size_t n = s_.size();
        while (at < n) {
            const std::size_t lt = s_.find('<', at);
            const std::size_t stop = lt == std::string_view::npos ? n : lt;
            Content(s_.substr(at, stop - at));
            if (lt == std::string_view::npos)
                break;
            const std::string_view rest = s_.substr(lt);
            if (rest.starts_with("<!--")) {
                at = Past(lt + 4, "-->");
            } else if (rest.starts_with("<![CDATA[")) {
                const std::size_t end = s_.find("]]>", lt + 9);
                const std::size_t last = end == std::string_view::npos ? n : end;
                if (inText_ > 0)
                    c_.characters += static_cast<std::int64_t>(last - (lt + 9));
                if (inStyle_ > 0)
                    StyleText(s_.substr(lt + 9, last - (lt + 9)));
                at = end == std::string_view::npos ? n : end + 3;
            } else if (rest.starts_with("<!")) {
                at = Declaration(lt);
            } else if (rest.starts_with("<?")) {
                at = Past(lt + 2, "?>");
                // A style sheet of another file, which Qt's renderer reads.
                if (rest.substr(2).starts_with("xml-stylesheet")) {
                    const std::string_view pi = s_.substr(lt, at - lt);
                    const std::size_t href = pi.find("href");
                    std::string_view target = "a style sheet";
                    if (href != std::string_view::npos) {
                        const std::size_t quote = pi.find_first_of("\"'", href);
                        if (quote != std::string_view::npos) {
                            const std::size_t close = pi.find(pi[quote], quote + 1);
                            target = pi.substr(quote + 1, (close == std::string_view::npos ? pi.size() : close) - quote - 1);
                        }
                    }
                    Outside(target);
                }
            } else if (rest.starts_with("</")) {
                std::size_t p = lt + 2;
                const std::size_t begin = p;
                while (p < n && NameChar(s_[p]))
                    ++p;
                const std::string_view closed = LocalName(s_.substr(begin, p - begin));
                if (IsText(closed) && inText_ > 0)
                    --inText_;
                if (closed == "style" && inStyle_ > 0)
                    --inStyle_;
                at = Past(p, ">");
            } else {
                at = Element(lt);
                if (sizeOnly_)
                    break;
            }
        }
        return c_;
    }

private:
    std::size_t Past(std::size_t from, std::string_view end) const
    {
        const std::size_t found = s_.find(end, from);
        return found == std::string_view::npos ? s_.size() : found + end.size();
    }

    static bool IsText(std::string_view name) { return name == "text" || name == "tspan" || name == "textPath"; }

    // Text between tags: a text element's characters, and what the entities
    // it names stand for.
    void Content(std::string_view text)
    {
        if (inText_ > 0)
            c_.characters += static_cast<std::int64_t>(text.size());
        if (inStyle_ > 0)
            StyleText(text);
        References(text, false);
    }

    // The first reference to something beyond the picture's bytes.
    void Outside(std::string_view target)
    {
        const auto trimmed = [](char c) { return Space(c) || c == '"' || c == '\''; };
        while (!target.empty() && trimmed(target.front()))
            target.remove_prefix(1);
        while (!target.empty() && trimmed(target.back()))
            target.remove_suffix(1);
        if (c_.outside.empty())
            c_.outside = target.empty() ? std::string("(an empty name)") : std::string(target.substr(0, 200));
    }

    // Whether a reference stays inside the picture: a fragment of it, or
    // data written into it.
    static bool Inside(std::string_view target)
    {
        while (!target.empty() && (Space(target.front()) || target.front() == '"' || target.front() == '\''))
            target.remove_prefix(1);
        if (target.starts_with("#"))
            return true;
        if (target.size() < 5)
            return false;
        std::string head(target.substr(0, 5));
        for (char& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return head == "data:";
    }

    static bool IsData(std::string_view target)
    {
        while (!target.empty() && (Space(target.front()) || target.front() == '"' || target.front() == '\''))
            target.remove_prefix(1);
        return Inside(target) && !target.starts_with("#");
    }

    // An attribute's value as the reader gives it: character references,
    // the five predefined entities and the declared ones (through one
    // another, kEntityDepth deep) replaced, without reading an entity's
    // value inside the reading of another. False past what nested may read
    // or deeper than that.
    bool Expanded(std::string_view raw, std::string& out)
    {
        struct Frame {
            std::string_view text;
            std::size_t at = 0;
        };
        std::vector<Frame> frames{{raw, 0}};
        while (!frames.empty()) {
            Frame& f = frames.back();
            if (f.at >= f.text.size()) {
                frames.pop_back();
                continue;
            }
            const std::size_t amp = f.text.find('&', f.at);
            const std::size_t plain = (amp == std::string_view::npos ? f.text.size() : amp) - f.at;
            if (!nested_->Take(static_cast<std::int64_t>(plain)))
                return false;
            out.append(f.text.substr(f.at, plain));
            f.at += plain;
            if (amp == std::string_view::npos)
                continue;
            const std::size_t semi = f.text.substr(amp + 1, 128).find(';');
            if (semi == std::string_view::npos) {
                out += '&';
                ++f.at;
                continue;
            }
            const std::string_view name = f.text.substr(amp + 1, semi);
            f.at = amp + semi + 2;
            if (!nested_->Take(1))
                return false;
            if (CharacterReference(name, out))
                continue;
            static constexpr std::pair<std::string_view, char> kPredefined[] = {
                {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
            bool predefined = false;
            for (const auto& [n, c] : kPredefined)
                if (name == n) {
                    out += c;
                    predefined = true;
                }
            if (predefined)
                continue;
            const auto e = entities_.find(std::string(name));
            if (e == entities_.end()) {
                out.append(f.text.substr(amp, semi + 2));
                continue;
            }
            if (frames.size() > kEntityDepth) {
                if (nested_->refusal.empty())
                    nested_->refusal = "address of a picture inside it goes through more than the " +
                                       std::to_string(kEntityDepth) + " entities, one inside another, that are read";
                return false;
            }
            frames.push_back({e->second.value, 0});
        }
        return true;
    }

    // A picture held as data: its bytes as the renderer would take them
    // (after the last "base64,", as Qt's reader does; and after the first
    // comma, as the address is written: base64 or percent-encoded),
    // unpacked when packed, and read in turn unless they are a picture of
    // pixels, which names nothing.
    void DataPicture(std::string_view raw)
    {
        if (!nested_ || !nested_->refusal.empty())
            return;
        std::string value;
        if (!Expanded(raw, value))
            return;
        std::vector<std::string> payloads;
        if (const std::size_t last = value.rfind("base64,"); last != std::string::npos)
            payloads.push_back(FromBase64(std::string_view(value).substr(last + 7)));
        if (const std::size_t comma = value.find(','); comma != std::string::npos) {
            std::string head = value.substr(0, comma);
            for (char& c : head)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::string_view data = std::string_view(value).substr(comma + 1);
            std::string payload = head.ends_with(";base64") ? FromBase64(data) : FromPercents(data);
            if (payloads.empty() || payload != payloads.front())
                payloads.push_back(std::move(payload));
        }
        for (std::string& payload : payloads) {
            if (!nested_->Take(static_cast<std::int64_t>(payload.size())))
                return;
            if (payload.size() >= 2 && static_cast<std::uint8_t>(payload[0]) == 0x1F &&
                static_cast<std::uint8_t>(payload[1]) == 0x8B) {
                std::string unpacked;
                if (!Gunzip(payload, unpacked, *nested_)) {
                    if (!nested_->refusal.empty())
                        return;
                }
                payload = std::move(unpacked);
            }
            const std::vector<std::uint8_t> head(payload.begin(), payload.begin() + std::min<std::size_t>(payload.size(), 1024));
            switch (DetectPictureFormat(head)) {
            case PictureFormat::Png:
            case PictureFormat::Jpeg:
            case PictureFormat::Gif:
            case PictureFormat::Bmp:
                continue;
            default:
                break;
            }
            if (payload.find('<') != std::string::npos)
                nested_->waiting.push_back(std::move(payload));
        }
    }

    // Style text (a style element's, a style attribute's, a presentation
    // attribute's): url() of another file, @import of a style sheet.
    void StyleText(std::string_view text)
    {
        for (std::size_t at = text.find("url("); at != std::string_view::npos; at = text.find("url(", at + 4)) {
            const std::size_t close = text.find(')', at + 4);
            const std::string_view target = text.substr(at + 4, (close == std::string_view::npos ? text.size() : close) - at - 4);
            if (!Inside(target))
                Outside(target);
        }
        for (std::size_t at = text.find("@import"); at != std::string_view::npos; at = text.find("@import", at + 7)) {
            std::string_view target = text.substr(at + 7, 200);
            target = target.substr(0, std::min(target.find(';'), target.size()));
            Outside(target);
        }
    }

    // Each reference to a declared entity counts what its value holds.
    void References(std::string_view text, bool pathData)
    {
        if (entities_.empty())
            return;
        for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
            // A reference's name is short: its end is looked for nearby only.
            const std::size_t semi = text.substr(amp + 1, 128).find(';');
            if (semi == std::string_view::npos)
                continue;
            const auto e = entities_.find(std::string(text.substr(amp + 1, semi)));
            if (e == entities_.end())
                continue;
            c_.elements = Add(c_.elements, e->second.elements);
            if (pathData)
                c_.numbers = Add(c_.numbers, e->second.numbers);
            if (inText_ > 0)
                c_.characters = Add(c_.characters, e->second.characters);
        }
    }

    // A declaration (a document type): the general entities of its internal
    // part are noted, each with what its value holds.
    std::size_t Declaration(std::size_t lt)
    {
        const std::size_t n = s_.size();
        std::size_t at = lt + 2;
        char quote = 0;
        int brackets = 0;
        for (; at < n; ++at) {
            const char c = s_[at];
            if (quote) {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                brackets = std::max(0, brackets - 1);
            } else if (c == '<' && s_.substr(at).starts_with("<!ENTITY")) {
                Entity(at + 8);
            } else if (c == '>' && brackets == 0) {
                return at + 1;
            }
        }
        return n;
    }

    void Entity(std::size_t at)
    {
        const std::size_t n = s_.size();
        while (at < n && Space(s_[at]))
            ++at;
        const bool parameter = at < n && s_[at] == '%';
        if (parameter)
            ++at;
        while (at < n && Space(s_[at]))
            ++at;
        const std::size_t begin = at;
        while (at < n && NameChar(s_[at]))
            ++at;
        const std::string name(s_.substr(begin, at - begin));
        while (at < n && Space(s_[at]))
            ++at;
        // An external entity names a file or an address.
        if (s_.substr(at).starts_with("SYSTEM") || s_.substr(at).starts_with("PUBLIC")) {
            std::size_t q = s_.find_first_of("\"'", at);
            if (s_.substr(at).starts_with("PUBLIC") && q != std::string_view::npos) {
                const std::size_t close = s_.find(s_[q], q + 1);
                q = close == std::string_view::npos ? close : s_.find_first_of("\"'", close + 1);
            }
            std::string_view target = "an external entity";
            if (q != std::string_view::npos) {
                const std::size_t close = s_.find(s_[q], q + 1);
                target = s_.substr(q + 1, (close == std::string_view::npos ? n : close) - q - 1);
            }
            Outside(target);
            return;
        }
        if (parameter)
            return;  // a parameter entity: used only inside the declaration
        if (name.empty() || at >= n || (s_[at] != '"' && s_[at] != '\''))
            return;
        const std::size_t close = s_.find(s_[at], at + 1);
        const std::string_view value =
            s_.substr(at + 1, (close == std::string_view::npos ? n : close) - (at + 1));
        // Markup or style in its value is drawn where it is named.
        if (value.find('<') != std::string_view::npos || value.find("url(") != std::string_view::npos) {
            SvgCounter inner(value, false, nested_);
            if (const std::string outside = inner.Count().outside; !outside.empty())
                Outside(outside);
        }
        EntityCounts e;
        if (value.find('&') != std::string_view::npos) {
            // Entities inside entities: as much as one reference can expand to.
            e = {kEntityExpansion / 2, kEntityExpansion, kEntityExpansion};
        } else {
            e.elements = static_cast<std::int64_t>(std::count(value.begin(), value.end(), '<'));
            e.numbers = CountNumbers(value);
            e.characters = static_cast<std::int64_t>(value.size());
        }
        // The first declaration of a name is the one a reference reads.
        if (nested_ && !entities_.contains(name)) {
            for (std::size_t at = 0; at < value.size();) {
                const std::size_t amp = value.find('&', at);
                if (amp == std::string_view::npos) {
                    e.value.append(value.substr(at));
                    break;
                }
                e.value.append(value.substr(at, amp - at));
                const std::size_t semi = value.substr(amp + 1, 128).find(';');
                if (semi == std::string_view::npos || !CharacterReference(value.substr(amp + 1, semi), e.value)) {
                    e.value += '&';
                    at = amp + 1;
                } else {
                    at = amp + semi + 2;
                }
            }
        } else if (entities_.contains(name)) {
            e.value = std::move(entities_[name].value);
        }
        entities_[name] = e;
    }

    std::size_t Element(std::size_t lt)
    {
        const std::size_t n = s_.size();
        std::size_t at = lt + 1;
        const std::size_t begin = at;
        while (at < n && NameChar(s_[at]))
            ++at;
        const std::string_view name = LocalName(s_.substr(begin, at - begin));
        c_.elements = Add(c_.elements, 1);
        const bool root = !rootSeen_;
        rootSeen_ = true;
        const bool path = name == "path";
        const bool points = name == "polyline" || name == "polygon";
        const bool text = IsText(name);
        if (text)
            ++c_.texts;
        double width = 0, height = 0, boxWidth = 0, boxHeight = 0;
        bool selfClosing = false;
        while (at < n) {
            while (at < n && Space(s_[at]))
                ++at;
            if (at >= n)
                break;
            if (s_[at] == '>') {
                ++at;
                break;
            }
            if (s_[at] == '/') {
                selfClosing = true;
                ++at;
                continue;
            }
            const std::size_t attributeBegin = at;
            while (at < n && NameChar(s_[at]))
                ++at;
            if (at == attributeBegin) {
                ++at;  // a stray character
                continue;
            }
            const std::string_view attribute = LocalName(s_.substr(attributeBegin, at - attributeBegin));
            while (at < n && Space(s_[at]))
                ++at;
            if (at >= n || s_[at] != '=')
                continue;
            ++at;
            while (at < n && Space(s_[at]))
                ++at;
            if (at >= n || (s_[at] != '"' && s_[at] != '\''))
                continue;
            const char quote = s_[at];
            const std::size_t close = s_.find(quote, at + 1);
            const std::size_t end = close == std::string_view::npos ? n : close;
            const std::string_view value = s_.substr(at + 1, end - (at + 1));
            at = close == std::string_view::npos ? n : close + 1;
            const bool data = (path && attribute == "d") || (points && attribute == "points");
            if (data)
                c_.numbers = Add(c_.numbers, CountNumbers(value));
            // Links (<a>) are not followed in drawing; every other address
            // is, and must stay inside the picture.
            const bool address = (attribute == "href" || attribute == "src") && name != "a";
            if (address && !Inside(value))
                Outside(value);
            else if (!data)
                StyleText(value);
            if (address && IsData(value))
                DataPicture(value);
            References(value, data);
            if (root && name == "svg") {
                if (attribute == "width")
                    width = SvgLength(value);
                else if (attribute == "height")
                    height = SvgLength(value);
                else if (attribute == "viewBox")
                    ViewBox(value, boxWidth, boxHeight);
            }
        }
        if (root && name == "svg") {
            c_.width = width > 0 ? width : boxWidth;
            c_.height = height > 0 ? height : boxHeight;
        }
        if (text && !selfClosing)
            ++inText_;
        if (name == "style" && !selfClosing)
            ++inStyle_;
        return at;
    }

    static void ViewBox(std::string_view value, double& width, double& height)
    {
        double v[4] = {};
        int k = 0;
        const char* p = value.data();
        const char* end = value.data() + value.size();
        while (k < 4 && p < end) {
            while (p < end && (Space(*p) || *p == ','))
                ++p;
            const auto [next, ec] = std::from_chars(p, end, v[k]);
            if (ec != std::errc())
                return;
            p = next;
            ++k;
        }
        if (k == 4 && std::isfinite(v[2]) && std::isfinite(v[3]) && v[2] > 0 && v[3] > 0) {
            width = std::min(v[2], 1e9);
            height = std::min(v[3], 1e9);
        }
    }

    std::string_view s_;
    const bool sizeOnly_;
    NestedPictures* nested_;
    SvgCounts c_;
    bool rootSeen_ = false;
    int inText_ = 0;
    int inStyle_ = 0;
    std::map<std::string, EntityCounts> entities_;
};

// The chunks a PNG picture keeps for its decoder: what drawing it uses.
bool KeptPngChunk(const std::uint8_t* type)
{
    static constexpr std::array<const char*, 11> kKept = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA",
                                                          "cHRM", "sRGB", "sBIT", "bKGD", "pHYs"};
    for (const char* k : kKept)
        if (std::memcmp(type, k, 4) == 0)
            return true;
    return false;
}

// The bytes a pixel of the image Qt's PNG reader makes for the colour type
// and depth, and whether that image has a colour table (it is then made
// into 32-bit pixels before it is scaled or handed over).
std::int64_t PngPixelBytes(const PngChunks& p, bool& table)
{
    const bool deep = p.bitDepth == 16;
    table = p.colourType == 3 || (p.colourType == 0 && p.bitDepth < 8);
    switch (p.colourType) {
    case 0: return deep ? 2 : 1;
    case 3: return 1;
    default: return deep ? 8 : 4;
    }
}

std::int64_t PngChannels(int colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

} // namespace

std::string GroupedNumber(std::int64_t n)
{
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > (n < 0 ? 1 : 0); i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

PictureFormat DetectPictureFormat(const std::vector<std::uint8_t>& b)
{
    if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
        return PictureFormat::Png;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return PictureFormat::Jpeg;
    if (IsGif(b))
        return PictureFormat::Gif;
    if (IsBmp(b))
        return PictureFormat::Bmp;
    if (IsEnhancedMetafile(b))
        return PictureFormat::EnhancedMetafile;
    if (IsMetafile(b))
        return PictureFormat::Metafile;
    if (IsSvg(b))
        return PictureFormat::Svg;
    return PictureFormat::Unknown;
}

void PictureNaturalSize(const std::vector<std::uint8_t>& b, int& width, int& height)
{
    width = height = 0;
    std::int64_t w = 0, h = 0;
    switch (DetectPictureFormat(b)) {
    case PictureFormat::Metafile:
        if (GetU32LE(b.data()) == kPlaceableKey) {
            const int left = GetI16LE(b.data() + 6), top = GetI16LE(b.data() + 8);
            const int right = GetI16LE(b.data() + 10), bottom = GetI16LE(b.data() + 12);
            const int inch = GetU16LE(b.data() + 14);
            if (inch > 0) {
                w = std::abs(right - left) * 96 / inch;
                h = std::abs(bottom - top) * 96 / inch;
            }
        }
        break;
    case PictureFormat::EnhancedMetafile: {
        // The frame in hundredths of a millimetre.
        const std::int64_t fw = std::int64_t(GetI32LE(b.data() + 32)) - GetI32LE(b.data() + 24);
        const std::int64_t fh = std::int64_t(GetI32LE(b.data() + 36)) - GetI32LE(b.data() + 28);
        w = std::llabs(fw) * 96 / 2540;
        h = std::llabs(fh) * 96 / 2540;
        break;
    }
    case PictureFormat::Png:
        if (b.size() >= 24) {
            w = GetU32BE(b.data() + 16);
            h = GetU32BE(b.data() + 20);
        }
        break;
    case PictureFormat::Jpeg: {
        const JpegWork j = WalkJpeg(b, true);
        w = j.width;
        h = j.height;
        break;
    }
    case PictureFormat::Gif: {
        const GifFrame g = MeasureGif(b);
        w = g.screenWidth;
        h = g.screenHeight;
        break;
    }
    case PictureFormat::Bmp: {
        const BmpHeader bmp = MeasureBmp(b);
        w = bmp.width;
        h = bmp.height;
        break;
    }
    case PictureFormat::Svg: {
        const SvgCounts s =
            SvgCounter(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), true).Count();
        w = std::llround(s.width);
        h = std::llround(s.height);
        break;
    }
    default:
        break;
    }
    constexpr std::int64_t kMost = std::numeric_limits<int>::max();
    width = static_cast<int>(std::clamp<std::int64_t>(w, 0, kMost));
    height = static_cast<int>(std::clamp<std::int64_t>(h, 0, kMost));
}

namespace {

// MeasureJpeg's walk over the marker segments; frameOnly stops it at the
// frame, which gives the picture's size, without going over the scans.
JpegWork WalkJpeg(const std::vector<std::uint8_t>& bytes, bool frameOnly)
{
    JpegWork work;
    const std::uint8_t* b = bytes.data();
    const std::int64_t n = static_cast<std::int64_t>(bytes.size());
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return work;
    struct Component {
        int id = 0, h = 1, v = 1;
        std::int64_t steps = 0;
    };
    std::vector<Component> components;
    std::int64_t largest = 0;  // the steps of the frame's largest component
    bool frame = false;
    std::int64_t at = 2;
    while (at + 1 < n) {
        // Entropy-coded data, and the bytes a decoder passes over to the
        // next marker.
        if (b[at] != 0xFF) {
            ++at;
            continue;
        }
        const std::uint8_t marker = b[at + 1];
        // Fill bytes, a stuffed zero, restart markers and TEM stand alone.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || at + 3 >= n)
            break;
        const std::int64_t length = (b[at + 2] << 8) | b[at + 3];
        if (length < 2)
            break;
        const std::uint8_t* segment = b + at + 4;
        const std::int64_t size = std::min<std::int64_t>(length - 2, n - (at + 4));
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame && !frame && size >= 6) {
            // The frame: its size, and each component's sampling, which
            // gives the blocks of that component.
            frame = true;
            work.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            work.height = (segment[1] << 8) | segment[2];
            work.width = (segment[3] << 8) | segment[4];
            const int count = segment[5];
            int hMax = 1, vMax = 1;
            for (int k = 0; k < count && 6 + 3 * k + 2 < size; ++k) {
                const int h = std::max(1, segment[6 + 3 * k + 1] >> 4), v = std::max(1, segment[6 + 3 * k + 1] & 15);
                hMax = std::max(hMax, h);
                vMax = std::max(vMax, v);
                components.push_back({segment[6 + 3 * k], h, v});
            }
            work.components = static_cast<std::int64_t>(components.size());
            // Blocks by whole units of the interleaved scans, which is what
            // any scan of the component goes over at most.
            const std::int64_t unitsX = (work.width + 8 * hMax - 1) / (8 * hMax);
            const std::int64_t unitsY = (work.height + 8 * vMax - 1) / (8 * vMax);
            for (Component& c : components) {
                c.steps = unitsX * c.h * unitsY * c.v * 64;
                largest = std::max(largest, c.steps);
                work.coefficientBytes = Add(work.coefficientBytes, 2 * c.steps);
            }
            if (frameOnly)
                break;
        } else if (marker == 0xDA && size >= 1) {
            // A scan goes over every block of the components it names (one
            // the frame does not name is taken as its largest).
            ++work.scans;
            const int count = segment[0];
            for (int k = 0; k < count && 1 + 2 * k < size; ++k) {
                const auto c = std::find_if(components.begin(), components.end(),
                                            [&](const Component& e) { return e.id == segment[1 + 2 * k]; });
                work.steps = Add(work.steps, c != components.end() ? c->steps : largest);
            }
        }
        at += 2 + length;
    }
    return work;
}

} // namespace

JpegWork MeasureJpeg(const std::vector<std::uint8_t>& bytes)
{
    return WalkJpeg(bytes, false);
}

PngChunks MeasurePng(const std::vector<std::uint8_t>& b)
{
    PngChunks p;
    const std::size_t n = b.size();
    if (n < 8 || std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) != 0) {
        p.damaged = true;
        return p;
    }
    std::size_t at = 8;
    bool header = false;
    while (at + 12 <= n) {
        const std::uint64_t length = GetU32BE(b.data() + at);
        const std::uint8_t* type = b.data() + at + 4;
        if (length > n - at - 12) {
            p.damaged = true;
            return p;
        }
        if (std::memcmp(type, "IHDR", 4) == 0 && !header && length >= 13) {
            header = true;
            p.width = GetU32BE(b.data() + at + 8);
            p.height = GetU32BE(b.data() + at + 12);
            p.bitDepth = b[at + 16];
            p.colourType = b[at + 17];
            p.interlace = b[at + 20];
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            p.imageDataBytes += static_cast<std::int64_t>(length);
        } else if (!KeptPngChunk(type)) {
            ++p.chunksLeftOut;
            p.bytesLeftOut += static_cast<std::int64_t>(length) + 12;
        }
        at += 12 + length;
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    if (!header)
        p.damaged = true;
    return p;
}

std::vector<std::uint8_t> PngForDecoder(const std::vector<std::uint8_t>& b)
{
    std::vector<std::uint8_t> out;
    const std::size_t n = b.size();
    if (n < 8)
        return b;
    out.reserve(n);
    out.insert(out.end(), b.begin(), b.begin() + 8);
    std::size_t at = 8;
    while (at + 12 <= n) {
        const std::uint64_t length = GetU32BE(b.data() + at);
        if (length > n - at - 12)
            break;
        const std::uint8_t* type = b.data() + at + 4;
        if (KeptPngChunk(type))
            out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
        at += 12 + length;
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    // What follows (a chunk cut short) goes to the decoder as it stands, to
    // be refused there as damaged.
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(std::min(at, n)), b.end());
    return out;
}

SvgCounts CountSvg(std::string_view text)
{
    NestedPictures nested;
    nested.bound = nested.bytesLeft = NestedBound(text.size());
    SvgCounts c = SvgCounter(text, false, &nested).Count();
    // The pictures it holds, and those they hold, one after another: what
    // they hold is drawn with it.
    while (c.outside.empty() && nested.refusal.empty() && !nested.waiting.empty()) {
        const std::string inner = std::move(nested.waiting.front());
        nested.waiting.pop_front();
        const SvgCounts i = SvgCounter(inner, false, &nested).Count();
        c.elements = Add(c.elements, i.elements);
        c.numbers = Add(c.numbers, i.numbers);
        c.texts = Add(c.texts, i.texts);
        c.characters = Add(c.characters, i.characters);
        c.outside = i.outside;
    }
    c.nested = nested.refusal;
    return c;
}

void PictureDecodeSize(const PictureCost& cost, std::int64_t shownWidth, std::int64_t shownHeight,
                       std::int64_t& width, std::int64_t& height)
{
    const bool drawing = cost.format == PictureFormat::Svg || cost.format == PictureFormat::Metafile ||
                         cost.format == PictureFormat::EnhancedMetafile;
    const bool shown = shownWidth > 0 && shownHeight > 0;
    if (drawing) {
        width = shown ? shownWidth : cost.width;
        height = shown ? shownHeight : cost.height;
        if (width <= 0 || height <= 0) {
            // A drawing that tells no size, shown nowhere: as a report
            // shows a pasted picture of none.
            width = 400;
            height = 300;
        }
        return;
    }
    width = shown && cost.width > 0 ? std::min(cost.width, shownWidth) : cost.width;
    height = shown && cost.height > 0 ? std::min(cost.height, shownHeight) : cost.height;
}

namespace {

// What measuring a picture reads from its bytes, read once: its cost at
// any size is reckoned from it (CostAt).
struct PictureReading {
    PictureFormat format = PictureFormat::Unknown;
    std::int64_t size = 0;               // of its bytes
    std::int64_t width = 0, height = 0;  // as its header gives it
    JpegWork jpeg;
    PngChunks png;
    GifFrame gif;
    SvgCounts svg;
    MetafileCounts metafile;
};

PictureReading ReadPicture(const std::vector<std::uint8_t>& bytes)
{
    PictureReading r;
    r.format = DetectPictureFormat(bytes);
    r.size = static_cast<std::int64_t>(bytes.size());
    switch (r.format) {
    case PictureFormat::Jpeg:
        r.jpeg = MeasureJpeg(bytes);
        r.width = r.jpeg.width;
        r.height = r.jpeg.height;
        break;
    case PictureFormat::Png:
        r.png = MeasurePng(bytes);
        r.width = r.png.width;
        r.height = r.png.height;
        break;
    case PictureFormat::Gif:
        r.gif = MeasureGif(bytes);
        r.width = r.gif.screenWidth;
        r.height = r.gif.screenHeight;
        break;
    case PictureFormat::Bmp: {
        const BmpHeader h = MeasureBmp(bytes);
        r.width = h.width;
        r.height = h.height;
        break;
    }
    case PictureFormat::Svg:
        r.svg = CountSvg(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        r.width = std::llround(r.svg.width);
        r.height = std::llround(r.svg.height);
        break;
    case PictureFormat::Metafile:
    case PictureFormat::EnhancedMetafile: {
        int w = 0, h = 0;
        PictureNaturalSize(bytes, w, h);
        r.width = w;
        r.height = h;
        r.metafile = r.format == PictureFormat::Metafile ? MeasureMetafile(bytes) : MeasureEnhancedMetafile(bytes);
        break;
    }
    case PictureFormat::Unknown:
        break;
    }
    return r;
}

PictureCost CostAt(const PictureReading& r, std::int64_t width, std::int64_t height)
{
    PictureCost c;
    c.format = r.format;
    c.width = r.width;
    c.height = r.height;
    width = std::max<std::int64_t>(width, 0);
    height = std::max<std::int64_t>(height, 0);
    const std::int64_t size = r.size;
    const std::int64_t target = Times(width, height);
    const auto tooLarge = [&] {
        if (Times(c.width, c.height) > kPicturePixelLimit) {
            c.refusal = PixelRefusal(c.width, c.height);
            return true;
        }
        return false;
    };
    // A raster picture as read (pixelBytes a pixel), then, when it has a
    // colour table or is scaled, as 32-bit pixels for the scaler, and at the
    // size asked.
    const auto rasterBytes = [&](std::int64_t readWidth, std::int64_t readHeight, std::int64_t pixelBytes, bool table) {
        const std::int64_t read = Times(readWidth, readHeight);
        const bool scaled = width > 0 && height > 0 && (readWidth != width || readHeight != height);
        std::int64_t bytes = Times(read, pixelBytes);
        if (table || (scaled && pixelBytes != 4))
            bytes = Add(bytes, Times(read, 4));
        return scaled ? Add(bytes, Times(target, 4)) : bytes;
    };
    switch (c.format) {
    case PictureFormat::Jpeg: {
        const JpegWork& j = r.jpeg;
        c.scans = j.scans;
        if (tooLarge())
            break;
        // Qt's reader has the decoder scale by 1/2, 1/4 or 1/8 towards the
        // size asked; the decoder keeps every coefficient of a picture that
        // comes in more than one scan, and converts each component of what
        // it puts out.
        std::int64_t denominator = 1;
        if (width > 0 && height > 0) {
            const std::int64_t ratio = std::min(c.width / width, c.height / height);
            denominator = ratio < 2 ? 1 : ratio < 4 ? 2 : ratio < 8 ? 4 : 8;
        }
        const std::int64_t outWidth = (c.width + denominator - 1) / denominator;
        const std::int64_t outHeight = (c.height + denominator - 1) / denominator;
        const std::int64_t out = Times(outWidth, outHeight);
        c.steps = Add(j.steps, Times(out, std::max<std::int64_t>(j.components, 1)));
        c.memory = Add(j.progressive || j.scans > 1 ? j.coefficientBytes : 0,
                       rasterBytes(outWidth, outHeight, j.components == 1 ? 1 : 4, false));
        break;
    }
    case PictureFormat::Png: {
        const PngChunks& p = r.png;
        if (p.damaged) {
            c.refusal = "bytes are no PNG picture that can be read";
            c.damaged = true;
            break;
        }
        if (tooLarge())
            break;
        // Every sample of the image, and the bytes read past: the chunks
        // that are left out only looked at.
        c.steps = Add(Add(Times(Times(c.width, c.height), PngChannels(p.colourType)), p.imageDataBytes),
                      p.bytesLeftOut);
        bool table = false;
        const std::int64_t pixelBytes = PngPixelBytes(p, table);
        c.memory = rasterBytes(c.width, c.height, pixelBytes, table);
        break;
    }
    case PictureFormat::Gif: {
        const GifFrame& g = r.gif;
        if (tooLarge())
            break;
        // Its first image is what is decoded; one larger than the picture's
        // own size is held to that bound too.
        if (Times(g.width, g.height) > kPicturePixelLimit) {
            c.refusal = "first image's " + PixelRefusal(g.width, g.height);
            break;
        }
        c.steps = Add(Add(Times(c.width, c.height), Times(g.width, g.height)), size);
        c.memory = rasterBytes(c.width, c.height, 1, true);
        break;
    }
    case PictureFormat::Bmp: {
        if (tooLarge())
            break;
        c.steps = Add(Times(c.width, c.height), size);
        c.memory = rasterBytes(c.width, c.height, 4, true);
        break;
    }
    case PictureFormat::Svg: {
        const SvgCounts& s = r.svg;
        if (!s.outside.empty())
            c.refusal = OutsideReferenceRefusal(s.outside);
        else if (!s.nested.empty())
            c.refusal = s.nested;
        else if (s.elements > kSvgElementLimit)
            c.refusal = GroupedNumber(s.elements) + " elements pass the " + GroupedNumber(kSvgElementLimit) +
                        " that an SVG picture may hold";
        else if (s.numbers > kSvgPathNumberLimit)
            c.refusal = "paths hold " + GroupedNumber(s.numbers) + " numbers, more than the " +
                        GroupedNumber(kSvgPathNumberLimit) + " that an SVG picture may hold";
        else if (s.texts > kSvgTextLimit)
            c.refusal = GroupedNumber(s.texts) + " texts pass the " + GroupedNumber(kSvgTextLimit) +
                        " that an SVG picture may hold";
        if (!c.refusal.empty())
            break;
        // Each element read, laid out and drawn, each number of a path and
        // each character of a text; what drawing takes beyond (the pixels an
        // element covers) is held to the time a picture may take.
        c.steps = Add(Add(Times(s.elements, kDrawnElementSteps), Times(s.numbers, kDrawnNumberSteps)),
                      Add(Times(s.characters, kDrawnNumberSteps), size));
        c.memory = Add(Add(Times(target, 4), Times(s.elements, 2048)), Times(size, 4));
        break;
    }
    case PictureFormat::Metafile:
    case PictureFormat::EnhancedMetafile: {
        const MetafileCounts& m = r.metafile;
        if (!m.refusal.empty()) {
            c.refusal = m.refusal;
            c.damaged = !m.pastBound;
            break;
        }
        // The library turns every record into an element of SVG text and
        // each bitmap into a PNG picture inside it; the SVG is then read and
        // drawn.
        c.steps = Add(Add(Times(m.records, kDrawnElementSteps), Times(m.bitmapPixels, 16)), size);
        c.memory = Add(Add(Times(target, 4), Times(m.records, 2048)), Times(m.bitmapPixels, 12));
        break;
    }
    case PictureFormat::Unknown:
        c.refusal = "bytes are no picture that KAV can read";
        c.damaged = true;
        break;
    }
    // A picture of pixels whose header gives it none is damaged.
    const bool raster = c.format == PictureFormat::Jpeg || c.format == PictureFormat::Png ||
                        c.format == PictureFormat::Gif || c.format == PictureFormat::Bmp;
    if (c.refusal.empty() && raster && (c.width <= 0 || c.height <= 0)) {
        c.refusal = "header gives it no size";
        c.damaged = true;
    }
    if (c.refusal.empty() && target > kPicturePixelLimit)
        c.refusal = PixelRefusal(width, height);
    if (c.refusal.empty() && c.memory > kPictureDecoderByteLimit)
        c.refusal = "decoder would hold " + Megabytes(c.memory) + ", more than the " +
                    Megabytes(kPictureDecoderByteLimit) + " that decoding a picture may take";
    return c;
}

} // namespace

PictureCost MeasurePicture(const std::vector<std::uint8_t>& bytes, std::int64_t width, std::int64_t height)
{
    return CostAt(ReadPicture(bytes), width, height);
}

PictureCost MeasureShownPicture(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth,
                                std::int64_t shownHeight, std::int64_t& width, std::int64_t& height)
{
    const PictureReading read = ReadPicture(bytes);
    const PictureCost own = CostAt(read, 0, 0);
    PictureDecodeSize(own, shownWidth, shownHeight, width, height);
    return own.refusal.empty() ? CostAt(read, width, height) : own;
}
} // namespace kav
