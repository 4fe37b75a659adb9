// The decoding of a picture from outside with Qt's readers and renderer, as
// the picture decoder's program (kav-picture) does it in a process of its
// own, and the images the windows make of what it hands back.
#pragma once

#include "runtime/picture_decoder.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace kav::qt {

// Decodes the bytes into an image of width x height pixels (a raster
// picture's own size when that is smaller; a drawing drawn at that size):
// JPEG, PNG (without the chunks drawing does not use), GIF and BMP by Qt's
// readers of those formats only, SVG by Qt's renderer, metafiles turned
// into SVG first. checked false hands a metafile to its library without the
// checks of its records. A reader that refuses an image larger than
// memoryBytes says so. Null with why (and whether for a bound) when not.
QImage DecodePictureHere(const std::vector<std::uint8_t>& bytes, std::int64_t width, std::int64_t height,
                         bool checked, std::int64_t memoryBytes, std::string& why, bool& pastBound);

// Draws the SVG text that a metafile was turned into at width x height.
// Null with why when it cannot be drawn.
QImage DrawConvertedHere(const std::string& svg, std::int64_t width, std::int64_t height, std::string& why);

// The image of a decoded picture, sharing its pixels (valid while the
// picture is); null for a picture left out.
QImage ImageOf(const DecodedPicture& picture);
// The image of a decoded picture, which takes its pixels over.
QImage TakeImage(DecodedPicture&& picture);

} // namespace kav::qt
