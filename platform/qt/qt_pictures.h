// Pictures from outside (a report's, a document's diagram pictures) decoded
// within a bound of pixels and a bound of decoding work: the size that the
// picture's header gives, and the scans of a JPEG picture, are read first, so
// that a picture past either bound is never decoded.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <string>

namespace kav::qt {

// The pixels that the pictures of one report, or the diagram pictures held
// at one time, may take in all: 256 MB as 32-bit pixels. A picture of
// exactly this many pixels (8000 x 8000) is read.
constexpr std::int64_t kPicturePixelLimit = 64000000;

// The steps of decoding that one picture (a diagram's), or the pictures of
// one report in all, may take: a step is one sample of one component that
// one scan of a JPEG picture goes over. A progressive JPEG goes over its
// whole picture once per scan; the ten to twenty scans that encoders write
// take at most some 1,500,000,000 steps at the bound of pixels above, while
// a few thousand empty scans of a small file would take minutes.
constexpr std::int64_t kPictureDecodeWorkLimit = 2000000000;

struct BoundedPicture {
    QImage image;          // null when the picture is left out
    bool tooLarge = false; // left out for its pixels, which the header gave
    bool tooMuchWork = false; // left out for the steps its scans take
    std::int64_t width = 0, height = 0;  // its size, when known
    std::int64_t scans = 0, work = 0;    // a JPEG picture's scans and their steps
};

// The picture of bytes when it has at most pixelsLeft pixels and its scans
// take at most workLeft steps; tooLarge (and the size) when it has more
// pixels, tooMuchWork (the size, the scans and the steps) when its scans take
// more; a null image without either when the bytes are no picture that can
// be read.
BoundedPicture ReadBoundedPicture(const QByteArray& bytes, std::int64_t pixelsLeft,
                                  std::int64_t workLeft = kPictureDecodeWorkLimit);

// What decoding a JPEG picture's bytes takes, read from its marker segments
// in one pass: its scans, and the steps they take in all. Nothing for bytes
// that are no JPEG picture.
struct DecodeWork {
    std::int64_t scans = 0, steps = 0;
};
DecodeWork JpegDecodeWork(const QByteArray& bytes);

// The pixels that the header of a picture's bytes gives it; 0 when none.
std::int64_t ClaimedPixels(const QByteArray& bytes);

// A count as the messages about pictures give it: "64,000,000".
std::string GroupedNumber(std::int64_t n);

// Why a picture was left out, to follow its owner's word ("its", "The
// picture's"): "W x H pixels pass the LIMIT that " or "S scans of W x H
// pixels take more than the N steps of decoding that ", then whose bound it
// is ("a picture may take"). Empty for a picture that was read.
std::string PictureRefusalText(const BoundedPicture& picture, std::int64_t pixelLimit, const std::string& whose);

} // namespace kav::qt
