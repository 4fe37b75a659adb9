// The fuzz entry point of pictures from outside, as a diagram and a report
// meet them: the rest of the input after its first byte is a picture's
// bytes. Every input is measured as the door measures it (a JPEG picture's
// scans, a PNG picture's chunks, an SVG picture's elements, a metafile's
// records and bitmap headers), and a metafile within its bounds is turned
// into SVG by its library here, in this process, as the decoder does it.
// When bit 0 of the first byte is set, the picture is also drawn as a
// diagram draws it: through the document's pictures, at a size the first
// byte gives, in the decoder's process (kav-picture), twice; the second
// time must start no decoder. Nothing may crash or hang, a picture's
// measure must not depend on more than its bytes, what comes back is never
// larger than asked, and an SVG picture that names anything beyond its own
// bytes reaches no decoder.
#include "fuzz_support.h"

#include "runtime/metafile_pictures.h"
#include "runtime/outside_pictures.h"
#include "runtime/picture_decoder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kav;
    fuzz::InitializeOnce();
    if (size < 1)
        return 0;
    const std::uint8_t choice = data[0];
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const std::int64_t width = 16 + (choice >> 1 & 7) * 40, height = 16 + (choice >> 4 & 7) * 30;

    // Measured twice, the same.
    const PictureCost cost = MeasurePicture(bytes, width, height);
    const PictureCost again = MeasurePicture(bytes, width, height);
    if (cost.steps != again.steps || cost.memory != again.memory || cost.refusal != again.refusal)
        __builtin_trap();
    if (cost.refusal.empty() && (cost.steps < 0 || cost.memory < 0 || cost.memory > kPictureDecoderByteLimit))
        __builtin_trap();
    const PngChunks chunks = MeasurePng(bytes);
    if (!chunks.damaged && MeasurePng(PngForDecoder(bytes)).chunksLeftOut != 0)
        __builtin_trap();
    int naturalWidth = 0, naturalHeight = 0;
    PictureNaturalSize(bytes, naturalWidth, naturalHeight);

    // The metafile conversion, within its checks, as the decoder does it.
    if (cost.refusal.empty() &&
        (cost.format == PictureFormat::Metafile || cost.format == PictureFormat::EnhancedMetafile)) {
        std::string problem;
        const std::string svg = PictureToSvg(bytes, &problem);
        if (!problem.empty() && !svg.empty())
            __builtin_trap();
    }

    // Drawn as a diagram draws it, decoded once.
    if (choice & 1) {
        PictureStore store;
        const DecodedPicture& first = store.Get(bytes, width, height);
        if (first.Decoded() && (first.width > width || first.height > height))
            __builtin_trap();
        const std::int64_t started = store.Budget().decodersStarted;
        store.Get(bytes, width, height);
        if (store.Budget().decodersStarted != started || started > 1)
            __builtin_trap();
        if (store.Budget().workLeft < 0 || store.PixelsKept() > width * height)
            __builtin_trap();
        if (cost.format == PictureFormat::Svg && started > 0 &&
            !CountSvg(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())).outside.empty())
            __builtin_trap();
    }
    return 0;
}
