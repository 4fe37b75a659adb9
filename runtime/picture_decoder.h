// The one door through which a picture from outside (a report's, a
// diagram's, the clipboard's) is decoded. Its cost is read from its bytes
// and charged to the budget of its report or document before any decoder
// is called, whether the decoder then succeeds or not; then it is decoded,
// once, in a process of its own (the program kav-picture) that can open no
// file and is held to limits of processor time and memory that hold
// whatever the decoder library does; this side ends it when they pass or
// the user stops it. What comes back is the picture's pixels at the size it
// is shown at. A picture past a bound is left out, and says why.
//
// Every bound counts the work done, not how busy the machine is: a picture
// may take so much of its decoder's processor time, and the pictures of a
// report or a document so much in all. A wall clock ends only a decoder
// that does no work.
#pragma once

#include "runtime/digest.h"
#include "runtime/outside_pictures.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kav {

// The processor time one picture's decoder may take, and the memory its
// process may take beyond what it holds when it starts.
constexpr int kPictureDecodeMilliseconds = 5000;
constexpr std::int64_t kPictureDecoderProcessBytes = std::int64_t{400} << 20;
// The processor time the decoders of the pictures of one report or one
// document may take in all.
constexpr std::int64_t kPictureBudgetMilliseconds = 15000;
// A decoder that gains no processor time for this long (wall clock) does no
// work (it waits on something); one still running this long after it
// started is ended whatever it does. Neither ending is the picture's
// verdict: it is decoded again when it is next asked for.
constexpr std::int64_t kPictureDecoderStallMilliseconds = 10000;
constexpr std::int64_t kPictureDecoderWallMilliseconds = 120000;

// What the pictures of one report or one document may still take: pixels
// kept, steps of decoding (charged before each decoder is called), and
// processor time of their decoders; and whose they are, for the words of a
// refusal ("the pictures of a report").
struct PictureBudget {
    std::int64_t pixelLimit = kPicturePixelLimit;  // what pixelsLeft started from
    std::int64_t pixelsLeft = kPicturePixelLimit;
    std::int64_t workLeft = kPictureDecodeWorkLimit;
    std::int64_t millisecondsLeft = kPictureBudgetMilliseconds;  // of processor time
    std::string whose = "the pictures of a document";
    // What the decoders it started took: how many, their processor time in
    // all, and the largest memory one held.
    std::int64_t decodersStarted = 0;
    std::int64_t decoderMilliseconds = 0;
    std::int64_t decoderPeakKilobytes = 0;
};

// A picture as decoded: width x height pixels in the decoder's image format
// (a number of Qt's, which the windows read; opaque here), bytesPerLine
// bytes a row. When it is left out, leftOut says why (a clause that follows
// "its" or "The picture's": "decoding takes more than the 5 s of processor
// time that a picture may take"), and pastBound tells a picture left out
// for a bound (its place shows a placeholder) from bytes that are no
// picture. again marks a picture left out for now only (the user stopped
// its decoder, or the decoder did no work): it is decoded again when it is
// next asked for.
struct DecodedPicture {
    std::int32_t width = 0, height = 0, format = 0, bytesPerLine = 0;
    std::vector<std::uint8_t> data;
    std::string leftOut;
    bool pastBound = false;
    bool again = false;
    std::int64_t peakKilobytes = 0;  // the most memory its decoder held
    bool Decoded() const { return width > 0 && height > 0 && !data.empty(); }
};

// How pictures are decoded: the decoder program, the limits of one picture,
// the user's stop (asked while a decoder is waited for: true ends it), and
// the wall clock that ends a decoder doing no work (milliseconds; empty:
// the system's steady clock).
struct PictureDecoderSetup {
    std::string program;  // empty: PictureDecoderProgram()
    int milliseconds = kPictureDecodeMilliseconds;  // of processor time
    std::int64_t processBytes = kPictureDecoderProcessBytes;
    std::function<bool()> stop;
    std::function<std::int64_t()> clock;
    // Whether the picture's bytes are measured and checked before the
    // decoder is given them; only tests that show what the decoder's limits
    // hold on their own turn it off.
    bool measureFirst = true;
};

// The decoder program: $KAV_PICTURE_DECODER when set, else kav-picture
// beside the running program.
std::string PictureDecoderProgram();

// Decodes the picture to be shown at shownWidth x shownHeight (0, 0: at its
// own size, as a report shows it), within budget and setup, waiting for its
// decoder (and polling setup.stop while it waits).
DecodedPicture DecodeOutsidePicture(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth,
                                    std::int64_t shownHeight, PictureBudget& budget,
                                    const PictureDecoderSetup& setup = {});

class DecoderRun;

// The pictures of the open document (its diagram's, and those pasted into
// it), each decoded once however often it is painted: kept at the size it
// was first shown at, decoded again only when it is shown half as large
// again as it was kept (the old pixels given back), all against one
// budget. A new document starts afresh (Reset).
//
// A picture is known by its bytes: found through their SHA-256 digest and
// taken only when its bytes are the same, so that two pictures that share
// a weaker hash are never drawn one for the other, and no crafted set of
// pictures makes finding one slower than reading its bytes. Where the
// bytes were last met is remembered, so that a paint that asks again for
// the bytes it asked for before compares them instead of digesting them.
//
// Get decodes what it is asked for at once (a print, a copy, a run without
// windows). A window's paint uses Find, which never waits: a picture not
// yet decoded is put in line and decoded in the background, one decoder at
// a time, as Pump is called (a timer of the windows). What the last paint
// asked for goes before what earlier paints asked for (in the order it
// asked), so that what is on the screen is decoded first, however the user
// scrolls. Stop ends that work (Escape, a window closed).
class PictureStore {
public:
    // A picture kept, as the store numbers it: the same number for the
    // same bytes until Reset.
    using Id = std::size_t;
    static constexpr Id kNoId = static_cast<Id>(-1);

    PictureStore();
    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    const DecodedPicture& Get(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth,
                              std::int64_t shownHeight);
    // What is kept of the picture; null while it waits to be decoded (it is
    // then put in line). A picture left out for now stays so until Retry.
    // id, when given, receives the picture's number.
    const DecodedPicture* Find(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth,
                               std::int64_t shownHeight, Id* id = nullptr);
    // Whether the picture waits to be decoded (or decoded again larger):
    // what is drawn of it now will change.
    bool Waiting(Id id) const;
    // A window's paint begins: the pictures it finds waiting go before
    // those that earlier paints asked for.
    void PaintBegins();
    // Moves the background decoding on without waiting: reads what the
    // running decoder said, ends it past its limits, starts the next one.
    // True when a picture came out of it (decoded or left out). Pictures
    // settled without a decoder (refused by their bytes or the budget) come
    // out many at a call, but no more than a bounded amount of work each
    // call, so that the window it is called from goes on answering.
    bool Pump();
    // The pictures that came out of the background decoding since the last
    // call, each once: what a window draws of them changed.
    std::vector<Id> TakeSettled();
    // Whether pictures wait to be decoded, or a decoder runs.
    bool Busy() const;
    // Ends the background decoding: the running decoder is ended, and the
    // pictures in line are left out for now ("decoding was stopped").
    void Stop();
    // Forgets the pictures left out for now: each is decoded again when it
    // is next asked for.
    void Retry();
    void Reset();
    const PictureBudget& Budget() const { return budget_; }
    std::int64_t PixelsKept() const;
    // The process id of the decoder at work in the background; 0 for none.
    int RunningDecoder() const;
    PictureDecoderSetup setup;
    // Told once of each picture left out for good, with why (a clause that
    // follows "its"): a run without windows says it on its error stream.
    std::function<void(const std::string&)> note;

private:
    struct Kept {
        std::vector<std::uint8_t> bytes;  // what it is known by
        Sha256Digest digest{};
        std::int64_t shownWidth = 0, shownHeight = 0;
        DecodedPicture picture;
        bool waiting = false;  // in line (or being decoded) in the background
        bool gone = false;     // forgotten (Retry): found no more
        std::uint64_t askedInTurn = 0;  // the paint that last put it before the others
    };
    // The picture's number, kNoId when none is kept; digest receives the
    // bytes' digest when they had to be digested (always when none is kept).
    Id Lookup(const std::vector<std::uint8_t>& bytes, Sha256Digest& digest);
    Id Keep(const std::vector<std::uint8_t>& bytes, const Sha256Digest& digest);
    void Settle(Id id, DecodedPicture&& decoded, std::int64_t shownWidth, std::int64_t shownHeight, bool regrow);
    void PutInLine(Id id);
    // What the paint under way asked for goes before the line.
    void TakeAsked();
    bool StartNext(std::int64_t& workLeft);
    void FinishRunning();
    std::deque<Kept> kept_;  // by number
    // The digest's first bytes are as good a hash as any of its others.
    struct DigestHash {
        std::size_t operator()(const Sha256Digest& d) const
        {
            std::size_t h = 0;
            for (int k = 0; k < 8; ++k)
                h = h << 8 | d[static_cast<std::size_t>(k)];
            return h;
        }
    };
    std::unordered_multimap<Sha256Digest, Id, DigestHash> byDigest_;
    std::unordered_map<const std::uint8_t*, Id> lastMet_;
    std::deque<Id> line_;
    std::vector<Id> asked_;  // asked for by the paint under way (or the last one)
    std::uint64_t turn_ = 1;
    std::vector<Id> settled_;
    struct Running;
    std::unique_ptr<Running> running_;
    PictureBudget budget_;
};

// The open document's pictures.
PictureStore& DocumentPictures();

// The exchange with the decoder program, which both sides use. The program
// is started as: PROGRAM WIDTH HEIGHT PROCESS-BYTES MILLISECONDS CHECKED
// (MILLISECONDS of processor time)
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
