// Pictures as documents and the clipboard keep them: their bytes, which may
// be a Windows metafile, an enhanced metafile, PNG, JPEG, GIF, BMP or SVG.
// The two metafile forms are turned into SVG by the system's metafile
// libraries (libwmf for metafiles, libemf2svg for enhanced metafiles) so that
// they can be drawn; the bytes themselves are never changed, so that
// documents keep what they were given. Every record and every bitmap header
// is checked against its bytes and the bounds of a picture before a library
// sees them; the conversion itself runs in the picture decoder's process
// (picture_decoder.h), which holds whatever the library does.
#pragma once

#include "runtime/outside_pictures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// SVG text for a metafile or an enhanced metafile (empty when the library
// cannot read it); the bytes of an SVG picture as text; empty otherwise.
// A metafile whose records or bitmaps do not fit its bytes or pass a bound
// is never handed to the library: the result is empty and problem, when
// given, receives the words that say so.
// checked false hands a metafile to the library as it stands: only the
// decoder's own process does, for the tests of the limits that hold it.
std::string PictureToSvg(const std::vector<std::uint8_t>& bytes, std::string* problem = nullptr,
                         bool checked = true);

// Why an enhanced metafile's header or records do not fit its bytes (its
// description, pixel format, every record's size, the end record and its
// palette); empty when they do.
std::string EnhancedMetafileDamage(const std::vector<std::uint8_t>& bytes);

// What a metafile or an enhanced metafile holds, read record by record: its
// records and the pixels of its bitmaps. refusal (a clause that follows
// "its", as PictureCost's) says why it is damaged or past a bound: more
// records than kMetafileRecordLimit, a record that does not fit the bytes, a
// bitmap whose header has a size no bitmap has, or whose pixels do not fit
// its record or pass the pixels of a picture.
struct MetafileCounts {
    std::int64_t records = 0, bitmapPixels = 0;
    std::string refusal;
    bool pastBound = false;  // refused for a bound, not as damaged
};
MetafileCounts MeasureMetafile(const std::vector<std::uint8_t>& bytes);
MetafileCounts MeasureEnhancedMetafile(const std::vector<std::uint8_t>& bytes);

} // namespace kav
