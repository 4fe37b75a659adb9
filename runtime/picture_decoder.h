// The one door through which a picture from outside (a report's, a
// diagram's, the clipboard's) is decoded. Its cost is read from its bytes
// and charged to the budget of its report or document before any decoder
// is called, whether the decoder then succeeds or not; then it is decoded,
// once, in a process of its own (the program kav-picture) under limits of
// processor time, memory and wall-clock time that hold whatever the decoder
// library does, and that this side ends when they pass or the user stops
// it. What comes back is the picture's pixels at the size it is shown at.
// A picture past a bound is left out, and says why.
#pragma once

#include "runtime/outside_pictures.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace kav {

// The time one picture's decoding may take (wall clock, which also bounds
// the decoder's processor time), and the memory its process may take beyond
// what it holds when it starts.
constexpr int kPictureDecodeMilliseconds = 5000;
constexpr std::int64_t kPictureDecoderProcessBytes = std::int64_t{400} << 20;
// The time the pictures of one report or one document may take to decode in
// all.
constexpr std::int64_t kPictureBudgetMilliseconds = 15000;

// What the pictures of one report or one document may still take: pixels
// kept, steps of decoding (charged before each decoder is called), and time
// of decoding; and whose they are, for the words of a refusal ("the
// pictures of a report").
struct PictureBudget {
    std::int64_t pixelLimit = kPicturePixelLimit;  // what pixelsLeft started from
    std::int64_t pixelsLeft = kPicturePixelLimit;
    std::int64_t workLeft = kPictureDecodeWorkLimit;
    std::int64_t millisecondsLeft = kPictureBudgetMilliseconds;
    std::string whose = "the pictures of a document";
    // What the decoders it started took: how many, their time in all, and
    // the largest memory one held.
    std::int64_t decodersStarted = 0;
    std::int64_t decoderMilliseconds = 0;
    std::int64_t decoderPeakKilobytes = 0;
};

// A picture as decoded: width x height pixels in the decoder's image format
// (a number of Qt's, which the windows read; opaque here), bytesPerLine
// bytes a row. When it is left out, leftOut says why (a clause that follows
// "its" or "The picture's": "decoding takes longer than the 5 s that a
// picture may take"), and pastBound tells a picture left out for a bound
// (its place shows a placeholder) from bytes that are no picture.
struct DecodedPicture {
    std::int32_t width = 0, height = 0, format = 0, bytesPerLine = 0;
    std::vector<std::uint8_t> data;
    std::string leftOut;
    bool pastBound = false;
    std::int64_t peakKilobytes = 0;  // the most memory its decoder held, as it said
    bool Decoded() const { return width > 0 && height > 0 && !data.empty(); }
};

// How pictures are decoded: the decoder program, the limits of one picture,
// and the user's stop, asked while the decoder runs (true ends it).
struct PictureDecoderSetup {
    std::string program;  // empty: PictureDecoderProgram()
    int milliseconds = kPictureDecodeMilliseconds;
    std::int64_t processBytes = kPictureDecoderProcessBytes;
    std::function<bool()> stop;
    // Whether the picture's bytes are measured and checked before the
    // decoder is given them; only tests that show what the decoder's limits
    // hold on their own turn it off.
    bool measureFirst = true;
};

// The decoder program: $KAV_PICTURE_DECODER when set, else kav-picture
// beside the running program.
std::string PictureDecoderProgram();

// Decodes the picture to be shown at shownWidth x shownHeight (0, 0: at its
// own size, as a report shows it), within budget and setup.
DecodedPicture DecodeOutsidePicture(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth,
                                    std::int64_t shownHeight, PictureBudget& budget,
                                    const PictureDecoderSetup& setup = {});

// The pictures of the open document (its diagram's, and those pasted into
// it), each decoded once however often it is painted: kept at the size it
// was first shown at, decoded again only when it is shown half as large
// again as it was kept (the old pixels given back), all against one
// budget. A new document starts afresh (Reset).
class PictureStore {
public:
    const DecodedPicture& Get(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth,
                              std::int64_t shownHeight);
    void Reset();
    const PictureBudget& Budget() const { return budget_; }
    std::int64_t PixelsKept() const;
    PictureDecoderSetup setup;

private:
    struct Kept {
        std::size_t hash = 0, size = 0;
        std::int64_t shownWidth = 0, shownHeight = 0;
        DecodedPicture picture;
    };
    std::list<Kept> kept_;
    PictureBudget budget_;
};

// The open document's pictures.
PictureStore& DocumentPictures();

// The exchange with the decoder program, which both sides use. The program
// is started as: PROGRAM WIDTH HEIGHT PROCESS-BYTES MILLISECONDS CHECKED
// (CHECKED "unchecked" has it hand a metafile's library the bytes without
// the checks of its records, for the tests of its limits), reads the
// picture's bytes from its standard input, and writes one reply to its
// standard output: the picture's pixels, or why it is left out, and the
// most memory it held.
std::vector<std::uint8_t> EncodeDecoderReply(const DecodedPicture& picture);
// The reply's head alone, for a picture whose data is written after it from
// where it lies (height x bytesPerLine bytes).
std::vector<std::uint8_t> DecoderReplyHead(std::int32_t width, std::int32_t height, std::int32_t format,
                                           std::int32_t bytesPerLine, std::int64_t peakKilobytes = 0);
// The decoder's exit status when it runs out of the memory it may take.
constexpr int kDecoderOutOfMemory = 4;
// A field of a process's status in kilobytes (pid 0: this process's):
// "VmHWM:" the most memory it has held, "VmData:" its private memory now;
// 0 when it cannot be read.
std::int64_t ProcessStatusKilobytes(int pid, const char* field);
// Reads a reply: false when the bytes are no whole reply of a picture of at
// most width x height pixels. A picture's pixels keep the reply's memory.
bool DecodeDecoderReply(std::vector<std::uint8_t> reply, std::int64_t width, std::int64_t height,
                        DecodedPicture& picture);

} // namespace kav
