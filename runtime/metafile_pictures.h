// Pictures as documents and the clipboard keep them: their bytes, which may
// be a Windows metafile, an enhanced metafile, PNG, JPEG or SVG. The two
// metafile forms are turned into SVG by the system's metafile libraries
// (libwmf for metafiles, libemf2svg for enhanced metafiles) so that the
// interface can draw them; the bytes themselves are never changed, so that
// documents keep what they were given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

enum class PictureFormat { Unknown, Metafile, EnhancedMetafile, Png, Jpeg, Svg };

// What the bytes hold, by their signatures.
PictureFormat DetectPictureFormat(const std::vector<std::uint8_t>& bytes);

// SVG text for a metafile or an enhanced metafile (empty when the library
// cannot read it); the bytes of an SVG picture as text; empty otherwise.
// An enhanced metafile whose header or records do not fit its bytes is never
// handed to the library: the result is empty and problem, when given,
// receives the words that say so.
std::string PictureToSvg(const std::vector<std::uint8_t>& bytes, std::string* problem = nullptr);

// Why an enhanced metafile's header or records do not fit its bytes (its
// description, pixel format, every record's size, the end record and its
// palette); empty when they do.
std::string EnhancedMetafileDamage(const std::vector<std::uint8_t>& bytes);

// The picture's size in pixels at 96 per inch as its header suggests it
// (0, 0 when it tells none).
void PictureNaturalSize(const std::vector<std::uint8_t>& bytes, int& width, int& height);

} // namespace kav
