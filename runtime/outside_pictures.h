// Pictures from outside (a report's, a diagram's, the clipboard's) as their
// bytes: what they are, and what decoding them takes, read from their bytes
// before any decoder library sees them. The libraries bound neither their
// time nor what they allocate, so what can be counted is counted first (a
// JPEG picture's scans, a PNG picture's chunks, an SVG picture's elements, a
// metafile's records and bitmap headers) and a picture past a bound of one
// picture is never handed to them; decoding itself happens in a process of
// its own (picture_decoder.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

enum class PictureFormat { Unknown, Metafile, EnhancedMetafile, Png, Jpeg, Svg, Gif, Bmp };

// What the bytes hold, by their signatures.
PictureFormat DetectPictureFormat(const std::vector<std::uint8_t>& bytes);

// The picture's size in pixels as its header gives it (a metafile's at 96
// per inch); 0, 0 when it gives none. Nothing past what gives it is read (a
// JPEG picture's frame, an SVG picture's root element): a window asks it
// as it paints.
void PictureNaturalSize(const std::vector<std::uint8_t>& bytes, int& width, int& height);

// The pixels of one picture decoded, and of the pictures of one report or
// one document in all: 256 MB as 32-bit pixels. A picture of exactly this
// many (8000 x 8000) is read.
constexpr std::int64_t kPicturePixelLimit = 64000000;

// The steps of decoding that the pictures of one report or one document may
// take in all, charged before each decoder is called. A step is one sample
// of one component that a decoder goes over (a JPEG picture's scans each go
// over every sample of the components they hold), with an element of an SVG
// picture or a metafile's record charged as what drawing it takes
// (kDrawnElementSteps). The ten to twenty scans that encoders write take at
// most some 1,500,000,000 steps at the bound of pixels above, while a few
// thousand empty scans of a small file would take minutes.
constexpr std::int64_t kPictureDecodeWorkLimit = 2000000000;

// The memory a decoder may hold for one picture, as its header lets it be
// reckoned: the decoded image, a progressive JPEG picture's coefficients
// (two bytes a sample of every component, kept until the last scan), a
// metafile's bitmaps.
constexpr std::int64_t kPictureDecoderByteLimit = std::int64_t{320} << 20;

// What an SVG picture may hold: elements, the numbers of its paths' data and
// point lists, and texts. Qt's renderer draws each element over the whole
// picture at worst, lays each text out with its fonts, and goes over a
// path's segments once per line of pixels.
constexpr std::int64_t kSvgElementLimit = 10000;
constexpr std::int64_t kSvgPathNumberLimit = 100000;
constexpr std::int64_t kSvgTextLimit = 1000;

// The records a metafile or enhanced metafile picture may hold: the
// libraries turn each into SVG, keeping what every record made.
constexpr std::int64_t kMetafileRecordLimit = 100000;

// The steps charged for an element of a drawing (an SVG element, a
// metafile's record), and for each number of its paths and character of
// its texts: what reading and drawing them takes with Qt's renderer beside
// what decoding a JPEG picture takes (100,000 lines of a metafile were
// converted, read and drawn at 800 x 800 in 6 s, some 60 microseconds each,
// while 2,000,000,000 steps of JPEG decoding take some 1.5 s). What an
// element's pixels take beyond that is held by the time a picture may take.
constexpr std::int64_t kDrawnElementSteps = 65536;
constexpr std::int64_t kDrawnNumberSteps = 4096;

// What decoding one picture takes, read from its bytes: its size, the steps
// and memory of decoding it at a given size, and why it is past a bound of
// one picture (a clause that follows "its" or "The picture's": "decoder
// would hold 512 MB, more than ..."); refusal is empty within every bound.
struct PictureCost {
    PictureFormat format = PictureFormat::Unknown;
    std::int64_t width = 0, height = 0;  // as its header gives it; 0 when it gives none
    std::int64_t steps = 0;
    std::int64_t memory = 0;
    std::int64_t scans = 0;  // a JPEG picture's
    std::string refusal;
    bool damaged = false;  // refused as no picture that can be read, not for a bound
};

// The size a picture is decoded at to be shown at shownWidth x shownHeight:
// a raster picture's pixels never beyond its own, a drawing (SVG, metafile)
// at the size shown; its own size when nothing is shown (a report's).
void PictureDecodeSize(const PictureCost& cost, std::int64_t shownWidth, std::int64_t shownHeight,
                       std::int64_t& width, std::int64_t& height);

// The cost of decoding the picture at width x height (PictureDecodeSize).
PictureCost MeasurePicture(const std::vector<std::uint8_t>& bytes, std::int64_t width, std::int64_t height);

// The cost of decoding the picture to be shown at shownWidth x shownHeight,
// with the size it is decoded at (PictureDecodeSize of its cost at its own
// size): its cost at its own size when that is refused, else at the size
// decoded. Its bytes are read once for both.
PictureCost MeasureShownPicture(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth,
                                std::int64_t shownHeight, std::int64_t& width, std::int64_t& height);

// What decoding a JPEG picture's bytes takes, read from its marker segments
// in one pass: its scans and the steps they take in all, and the bytes of
// the coefficients a decoder keeps when the picture comes in several scans.
// Nothing for bytes that are no JPEG picture.
struct JpegWork {
    std::int64_t width = 0, height = 0, components = 0;
    std::int64_t scans = 0, steps = 0;
    std::int64_t coefficientBytes = 0;  // all the frame's coefficients, two bytes each
    bool progressive = false;
};
JpegWork MeasureJpeg(const std::vector<std::uint8_t>& bytes);

// The chunks of a PNG picture: its header, and those that a decoder reads
// before or after the image data without drawing them (texts, colour
// profiles, palettes suggested, EXIF data), whose inflating alone took
// minutes. PngForDecoder gives the picture with only the chunks that
// drawing it uses: the header, palette, transparency, gamma, colour and
// background chunks, the image data and the end.
struct PngChunks {
    std::int64_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    std::int64_t imageDataBytes = 0;
    std::int64_t chunksLeftOut = 0, bytesLeftOut = 0;
    bool damaged = false;  // no header, or a chunk past the bytes
};
PngChunks MeasurePng(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> PngForDecoder(const std::vector<std::uint8_t>& bytes);

// What an SVG picture holds, counted in one pass over its text without
// building it: elements, the numbers of path data and point lists, texts and
// their characters, and the size its root element gives (width and height,
// else its view box), in pixels at 96 per inch. outside is the first
// reference it holds to anything beyond its own bytes (an image, a style
// sheet or an entity named by a path or an address, a use of another
// file, a style's import or url()), as written; empty when it holds none.
// Such a picture is not drawn: a picture is drawn from its own bytes only.
// The SVG pictures it holds as data (an <image> of "data:...;base64,...",
// packed or not), which are drawn with it, are read too, to any depth: what
// they hold is counted with it, and a reference of theirs beyond their
// bytes is the picture's. What reading them takes is bounded (nested says
// why the picture is refused past that bound; empty within it).
struct SvgCounts {
    std::int64_t elements = 0, numbers = 0, texts = 0, characters = 0;
    double width = 0, height = 0;
    std::string outside;
    std::string nested;
};
SvgCounts CountSvg(std::string_view text);

// A count as the messages about pictures give it: "64,000,000".
std::string GroupedNumber(std::int64_t n);

} // namespace kav
