#include "runtime/picture_decoder.h"

#include "runtime/byte_record.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kav {

namespace {

constexpr char kReplyMagic[8] = {'K', 'A', 'V', 'P', 'I', 'C', '1', '\n'};
enum ReplyKind : std::uint32_t { kPicture = 0, kNoPicture = 1, kPastBound = 2 };
// The magic, the kind of reply, and the most memory the decoder held
// (kilobytes).
constexpr std::size_t kReplyHead = 8 + 4 + 4;
constexpr std::size_t kLongestText = 4096;

std::string Seconds(std::int64_t milliseconds)
{
    if (milliseconds % 1000 == 0)
        return GroupedNumber(milliseconds / 1000) + " s";
    return GroupedNumber(milliseconds) + " ms";
}

std::uint32_t ReadU32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return GetU32LE(b.data() + at);
}

// The whole size of a reply of a picture, from its head; 0 for a reply of
// no picture, or a head not yet whole.
std::uint64_t PictureReplySize(const std::vector<std::uint8_t>& b)
{
    if (b.size() < kReplyHead + 16 || std::memcmp(b.data(), kReplyMagic, 8) != 0 || ReadU32(b, 8) != kPicture)
        return 0;
    return kReplyHead + 16 + std::uint64_t{ReadU32(b, kReplyHead + 4)} * ReadU32(b, kReplyHead + 12);
}

// The decoder's reply so far, read as it comes within what a reply of a
// picture of that size can hold.
struct Exchange {
    std::vector<std::uint8_t> reply;
    bool ended = false;      // the decoder closed its output
    bool timedOut = false;
    bool stopped = false;
    bool tooLong = false;
    int status = 0;
    std::int64_t peakKilobytes = 0;
    std::int64_t milliseconds = 0;
    std::string startFailure;
};

Exchange RunDecoder(const std::string& program, const std::vector<std::uint8_t>& bytes, std::int64_t width,
                    std::int64_t height, std::int64_t processBytes, std::int64_t milliseconds, bool checked,
                    const std::function<bool()>& stop, std::size_t replyLimit)
{
    Exchange x;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    // The picture waits in memory that the decoder reads as its input: no
    // pipe to fill while it is not reading yet.
    const int input = ::memfd_create("kav-picture", MFD_CLOEXEC);
    if (input < 0) {
        x.startFailure = std::strerror(errno);
        return x;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(input, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            x.startFailure = std::strerror(errno);
            ::close(input);
            return x;
        }
        written += static_cast<std::size_t>(n);
    }
    ::lseek(input, 0, SEEK_SET);
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        x.startFailure = std::strerror(errno);
        ::close(input);
        return x;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing else of this program's goes with it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string arguments[] = {program, std::to_string(width), std::to_string(height), std::to_string(processBytes),
                               std::to_string(milliseconds), checked ? "checked" : "unchecked"};
    char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(),
                    arguments[4].data(), arguments[5].data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input);
    ::close(output[1]);
    if (spawned != 0) {
        x.startFailure = std::strerror(spawned);
        ::close(output[0]);
        return x;
    }
    std::vector<std::uint8_t> chunk(64 * 1024);
    while (true) {
        const std::int64_t left = milliseconds - elapsed();
        if (left <= 0) {
            x.timedOut = true;
            break;
        }
        if (stop && stop()) {
            x.stopped = true;
            break;
        }
        // The decoder's memory as it goes, for one that is ended before it
        // says how much it held.
        x.peakKilobytes = std::max(x.peakKilobytes, ProcessStatusKilobytes(pid, "VmHWM:"));
        pollfd p{output[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 100)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(output[0], chunk.data(), chunk.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            x.ended = n == 0;
            break;
        }
        if (x.reply.size() + static_cast<std::size_t>(n) > replyLimit) {
            x.tooLong = true;
            break;
        }
        const bool headWhole = x.reply.size() >= kReplyHead + 16;
        x.reply.insert(x.reply.end(), chunk.begin(), chunk.begin() + n);
        // A picture's pixels are read into room made once for them, which
        // they then keep (DecodeDecoderReply).
        if (!headWhole)
            if (const std::uint64_t whole = PictureReplySize(x.reply); whole > x.reply.size() && whole <= replyLimit)
                x.reply.reserve(static_cast<std::size_t>(whole));
    }
    ::close(output[0]);
    // A decoder that said all it has ends at once; one that did not is ended.
    if (x.ended) {
        for (int k = 0; k < 100; ++k) {
            const pid_t r = ::waitpid(pid, &x.status, WNOHANG);
            if (r == pid) {
                pid = 0;
                break;
            }
            if (r < 0 && errno != EINTR)
                break;
            ::usleep(10000);
        }
    }
    if (pid != 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &x.status, 0) < 0 && errno == EINTR) {
        }
    }
    x.milliseconds = elapsed();
    return x;
}


// width x height, held below any bound (a header may give 2^32 each way).
std::int64_t Area(std::int64_t width, std::int64_t height)
{
    constexpr std::int64_t kMost = std::int64_t{1} << 31;
    return std::clamp<std::int64_t>(width, 0, kMost) * std::clamp<std::int64_t>(height, 0, kMost);
}

DecodedPicture LeftOut(std::string why, bool pastBound)
{
    DecodedPicture d;
    d.leftOut = std::move(why);
    d.pastBound = pastBound;
    return d;
}

} // namespace

std::int64_t ProcessStatusKilobytes(int pid, const char* field)
{
    const std::string name = pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status";
    FILE* f = std::fopen(name.c_str(), "r");
    if (!f)
        return 0;
    char line[256];
    std::int64_t kilobytes = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, length) == 0)
            kilobytes = std::atoll(line + length);
    std::fclose(f);
    return kilobytes;
}

std::string PictureDecoderProgram()
{
    if (const char* named = std::getenv("KAV_PICTURE_DECODER"); named && *named)
        return named;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ((ec ? std::filesystem::current_path() : self.parent_path()) / "kav-picture").string();
}

std::vector<std::uint8_t> DecoderReplyHead(std::int32_t width, std::int32_t height, std::int32_t format,
                                           std::int32_t bytesPerLine, std::int64_t peakKilobytes)
{
    DecodedPicture head;
    head.peakKilobytes = peakKilobytes;
    head.width = width;
    head.height = height;
    head.format = format;
    head.bytesPerLine = bytesPerLine;
    head.data.resize(1);  // counts as decoded; the data is the caller's to write
    std::vector<std::uint8_t> out = EncodeDecoderReply(head);
    out.pop_back();
    return out;
}

std::vector<std::uint8_t> EncodeDecoderReply(const DecodedPicture& picture)
{
    std::vector<std::uint8_t> out(kReplyHead);
    std::memcpy(out.data(), kReplyMagic, 8);
    PutU32LE(out.data() + 12, static_cast<std::uint32_t>(std::clamp<std::int64_t>(picture.peakKilobytes, 0, 0xFFFFFFFF)));
    const auto put32 = [&](std::uint32_t v) {
        const std::size_t at = out.size();
        out.resize(at + 4);
        PutU32LE(out.data() + at, v);
    };
    if (picture.Decoded()) {
        PutU32LE(out.data() + 8, kPicture);
        put32(static_cast<std::uint32_t>(picture.width));
        put32(static_cast<std::uint32_t>(picture.height));
        put32(static_cast<std::uint32_t>(picture.format));
        put32(static_cast<std::uint32_t>(picture.bytesPerLine));
        out.insert(out.end(), picture.data.begin(), picture.data.end());
    } else {
        PutU32LE(out.data() + 8, picture.pastBound ? kPastBound : kNoPicture);
        const std::string text = picture.leftOut.substr(0, kLongestText);
        put32(static_cast<std::uint32_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}

bool DecodeDecoderReply(std::vector<std::uint8_t> b, std::int64_t width, std::int64_t height,
                        DecodedPicture& picture)
{
    picture = {};
    if (b.size() < kReplyHead + 4 || std::memcmp(b.data(), kReplyMagic, 8) != 0)
        return false;
    const std::uint32_t kind = ReadU32(b, 8);
    picture.peakKilobytes = ReadU32(b, 12);
    if (kind == kNoPicture || kind == kPastBound) {
        const std::uint32_t length = ReadU32(b, kReplyHead);
        if (length > kLongestText || b.size() != kReplyHead + 4 + length)
            return false;
        picture.leftOut.assign(b.begin() + kReplyHead + 4, b.end());
        picture.pastBound = kind == kPastBound;
        return !picture.leftOut.empty();
    }
    if (kind != kPicture || b.size() < kReplyHead + 16)
        return false;
    const std::int64_t w = ReadU32(b, kReplyHead), h = ReadU32(b, kReplyHead + 4);
    const std::int64_t format = ReadU32(b, kReplyHead + 8), line = ReadU32(b, kReplyHead + 12);
    // A picture of the size asked at most, each row of no more than eight
    // bytes a pixel, and the reply exactly its rows.
    if (w <= 0 || h <= 0 || w > width || h > height || line < w || line > 8 * w + 8 || format > 1000)
        return false;
    if (b.size() - (kReplyHead + 16) != static_cast<std::uint64_t>(line * h))
        return false;
    picture.width = static_cast<std::int32_t>(w);
    picture.height = static_cast<std::int32_t>(h);
    picture.format = static_cast<std::int32_t>(format);
    picture.bytesPerLine = static_cast<std::int32_t>(line);
    // The pixels stay where they were read.
    b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(kReplyHead + 16));
    picture.data = std::move(b);
    return true;
}

DecodedPicture DecodeOutsidePicture(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth,
                                    std::int64_t shownHeight, PictureBudget& budget, const PictureDecoderSetup& setup)
{
    const std::string& whose = budget.whose;
    std::int64_t width = shownWidth, height = shownHeight;
    PictureCost cost;
    if (setup.measureFirst) {
        // What decoding it takes, from its bytes alone: a picture past a
        // bound of one picture never reaches a decoder.
        cost = MeasureShownPicture(bytes, shownWidth, shownHeight, width, height);
        // Pixels that pass what the report or document has left are said to
        // pass that, also where they pass the bound of one picture.
        if (!cost.damaged && Area(width, height) > budget.pixelsLeft)
            return LeftOut(GroupedNumber(width) + " x " + GroupedNumber(height) + " pixels pass the " +
                               GroupedNumber(budget.pixelLimit) + " that " + whose + " may take in all",
                           true);
        if (!cost.refusal.empty())
            return LeftOut(cost.refusal, !cost.damaged);
        if (cost.steps > budget.workLeft) {
            const std::string past = " steps of decoding that " + whose + " may take in all";
            if (cost.scans > 0)
                return LeftOut(GroupedNumber(cost.scans) + " scans of " + GroupedNumber(cost.width) + " x " +
                                   GroupedNumber(cost.height) + " pixels take more than the " +
                                   GroupedNumber(kPictureDecodeWorkLimit) + past,
                               true);
            return LeftOut("decoding takes " + GroupedNumber(cost.steps) + " steps, more than the " +
                               GroupedNumber(std::max<std::int64_t>(budget.workLeft, 0)) + " left of the " +
                               GroupedNumber(kPictureDecodeWorkLimit) + past,
                           true);
        }
    } else if (width <= 0 || height <= 0) {
        width = height = 8000;
    }
    if (budget.millisecondsLeft <= 0)
        return LeftOut("decoding would pass the " + Seconds(kPictureBudgetMilliseconds) + " that " + whose +
                           " may take to decode in all",
                       true);
    // Charged now, whatever the decoder makes of it.
    budget.workLeft -= cost.steps;
    const std::int64_t limit = std::min<std::int64_t>(setup.milliseconds, budget.millisecondsLeft);
    const std::string program = setup.program.empty() ? PictureDecoderProgram() : setup.program;
    ++budget.decodersStarted;
    const std::size_t replyLimit =
        kReplyHead + 16 + static_cast<std::size_t>(Area(width, height)) * 8 + 8 * static_cast<std::size_t>(height) + 8;
    Exchange x = RunDecoder(program, bytes, width, height, setup.processBytes, limit, setup.measureFirst, setup.stop,
                                  replyLimit);
    const bool killed = WIFSIGNALED(x.status) && (WTERMSIG(x.status) == SIGXCPU || WTERMSIG(x.status) == SIGKILL);
    const bool outOfTime = !x.stopped && x.startFailure.empty() && (x.timedOut || killed);
    // A decoder ended by its own clock may be seen to end a little before
    // this side's: it took its whole time all the same.
    const std::int64_t took = outOfTime ? std::max(x.milliseconds, limit) : x.milliseconds;
    budget.millisecondsLeft -= took;
    budget.decoderMilliseconds += took;
    budget.decoderPeakKilobytes = std::max<std::int64_t>(budget.decoderPeakKilobytes, x.peakKilobytes);
    if (!x.startFailure.empty())
        return LeftOut("decoder, the program " + program + ", could not be started: " + x.startFailure, true);
    if (x.stopped)
        return LeftOut("decoding was stopped", true);
    if (outOfTime)
        return LeftOut("decoding takes longer than the " + Seconds(limit) + " that a picture may take", true);
    DecodedPicture picture;
    if (!x.tooLong && x.ended && DecodeDecoderReply(std::move(x.reply), width, height, picture)) {
        budget.decoderPeakKilobytes = std::max(budget.decoderPeakKilobytes, picture.peakKilobytes);
        if (picture.Decoded())
            budget.pixelsLeft -= std::int64_t{picture.width} * picture.height;
        return picture;
    }
    if (WIFEXITED(x.status) && WEXITSTATUS(x.status) == kDecoderOutOfMemory)
        return LeftOut("decoder needs more than the " + GroupedNumber(setup.processBytes >> 20) +
                           " MB that decoding a picture may take",
                       true);
    return LeftOut("decoder failed on it", false);
}

// ---- The document's pictures.

const DecodedPicture& PictureStore::Get(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth,
                                        std::int64_t shownHeight)
{
    const std::size_t hash =
        std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    auto it = std::find_if(kept_.begin(), kept_.end(),
                           [&](const Kept& k) { return k.hash == hash && k.size == bytes.size(); });
    if (it != kept_.end()) {
        // Shown much larger than it was kept (a picture made larger, a
        // print): decoded again at the new size while the budget lasts.
        const bool larger = shownWidth * 2 > it->shownWidth * 3 || shownHeight * 2 > it->shownHeight * 3;
        const bool couldGrow = it->picture.Decoded() &&
                               (it->picture.width < shownWidth || it->picture.height < shownHeight);
        if (!larger || !couldGrow)
            return it->picture;
        PictureBudget trial = budget_;
        trial.pixelsLeft += std::int64_t{it->picture.width} * it->picture.height;
        DecodedPicture again = DecodeOutsidePicture(bytes, shownWidth, shownHeight, trial, setup);
        const std::int64_t pixelsLeft = budget_.pixelsLeft;
        budget_ = trial;
        budget_.pixelsLeft = pixelsLeft;
        it->shownWidth = shownWidth;
        it->shownHeight = shownHeight;
        if (again.Decoded()) {
            budget_.pixelsLeft = trial.pixelsLeft;
            it->picture = std::move(again);
        }
        return it->picture;
    }
    Kept k;
    k.hash = hash;
    k.size = bytes.size();
    k.shownWidth = shownWidth;
    k.shownHeight = shownHeight;
    k.picture = DecodeOutsidePicture(bytes, shownWidth, shownHeight, budget_, setup);
    kept_.push_back(std::move(k));
    return kept_.back().picture;
}

void PictureStore::Reset()
{
    kept_.clear();
    PictureBudget fresh;
    fresh.pixelLimit = fresh.pixelsLeft = budget_.pixelLimit;
    fresh.whose = budget_.whose;
    budget_ = fresh;
}

std::int64_t PictureStore::PixelsKept() const
{
    std::int64_t pixels = 0;
    for (const Kept& k : kept_)
        pixels += std::int64_t{k.picture.width} * k.picture.height;
    return pixels;
}

PictureStore& DocumentPictures()
{
    static PictureStore store;
    return store;
}

} // namespace kav
