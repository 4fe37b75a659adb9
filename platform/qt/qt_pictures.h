// Pictures from outside (a report's, a document's diagram pictures) decoded
// within a bound of pixels: the size that the picture's header gives is read
// first, so that a picture past the bound is never decoded.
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

struct BoundedPicture {
    QImage image;          // null when the picture is left out
    bool tooLarge = false; // left out for its pixels, which the header gave
    std::int64_t width = 0, height = 0;  // its size, when known
};

// The picture of bytes when it has at most pixelsLeft pixels; tooLarge
// (and the size) when it has more; a null image without tooLarge when the
// bytes are no picture that can be read.
BoundedPicture ReadBoundedPicture(const QByteArray& bytes, std::int64_t pixelsLeft);

// The pixels that the header of a picture's bytes gives it; 0 when none.
std::int64_t ClaimedPixels(const QByteArray& bytes);

// A count as the messages about pictures give it: "64,000,000".
std::string GroupedNumber(std::int64_t n);

} // namespace kav::qt
