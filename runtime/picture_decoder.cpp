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

#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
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

std::int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t Milliseconds(const timeval& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_usec / 1000;
}

} // namespace

// One decoder process at work: its reply so far, read as it comes within
// what a reply of a picture of that size can hold, and its processor time,
// read from the system as it goes and taken whole when it has ended.
class DecoderRun {
public:
    DecoderRun(std::function<std::int64_t()> clock) : clock_(std::move(clock))
    {
        if (!clock_)
            clock_ = SteadyMilliseconds;
    }
    ~DecoderRun() { End(); }
    DecoderRun(const DecoderRun&) = delete;
    DecoderRun& operator=(const DecoderRun&) = delete;

    bool Start(const std::string& program, const std::vector<std::uint8_t>& bytes, std::int64_t width,
               std::int64_t height, std::int64_t processBytes, std::int64_t milliseconds, bool checked,
               std::size_t replyLimit);
    // Reads what the decoder said, waiting at most waitMilliseconds for it,
    // and ends it past its limits. True once it is over.
    bool Advance(int waitMilliseconds);
    // Ends the decoder now (the user's stop, or it is over).
    void End();
    void Stopped()
    {
        stopped = true;
        End();
    }
    int Pid() const { return pid_; }

    std::vector<std::uint8_t> reply;
    bool ended = false;      // the decoder closed its output
    bool outOfTime = false;  // it took the processor time it may take
    bool stalled = false;    // it did no work, or ran past any time a picture takes
    bool stopped = false;
    bool tooLong = false;
    bool over = false;
    int status = 0;
    std::int64_t processorMilliseconds = 0;
    std::int64_t peakKilobytes = 0;
    std::string startFailure;

private:
    std::int64_t ProcessorNow() const
    {
        timespec t{};
        if (cpuClock_ == 0 || ::clock_gettime(cpuClock_, &t) != 0)
            return processorMilliseconds;
        return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    void Reap(bool kill);

    std::function<std::int64_t()> clock_;
    pid_t pid_ = 0;
    int output_ = -1;
    clockid_t cpuClock_ = 0;
    std::int64_t limit_ = 0;
    std::size_t replyLimit_ = 0;
    std::int64_t started_ = 0, lastWork_ = 0;
};

bool DecoderRun::Start(const std::string& program, const std::vector<std::uint8_t>& bytes, std::int64_t width,
                       std::int64_t height, std::int64_t processBytes, std::int64_t milliseconds, bool checked,
                       std::size_t replyLimit)
{
    limit_ = milliseconds;
    replyLimit_ = replyLimit;
    // The picture waits in memory that the decoder reads as its input: no
    // pipe to fill while it is not reading yet.
    const int input = ::memfd_create("kav-picture", MFD_CLOEXEC);
    if (input < 0) {
        startFailure = std::strerror(errno);
        over = true;
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(input, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            startFailure = std::strerror(errno);
            ::close(input);
            over = true;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    ::lseek(input, 0, SEEK_SET);
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        startFailure = std::strerror(errno);
        ::close(input);
        over = true;
        return false;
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
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input);
    ::close(output[1]);
    if (spawned != 0) {
        pid_ = 0;
        startFailure = std::strerror(spawned);
        ::close(output[0]);
        over = true;
        return false;
    }
    output_ = output[0];
    ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
    if (::clock_getcpuclockid(pid_, &cpuClock_) != 0)
        cpuClock_ = 0;
    started_ = lastWork_ = clock_();
    return true;
}

bool DecoderRun::Advance(int waitMilliseconds)
{
    if (over)
        return true;
    // Its limit is the processor time it took, however long it waited for
    // a processor; the wall clock ends only a decoder that does no work.
    const std::int64_t now = clock_();
    const std::int64_t processor = ProcessorNow();
    if (processor > processorMilliseconds) {
        processorMilliseconds = processor;
        lastWork_ = now;
    }
    if (processorMilliseconds > limit_) {
        outOfTime = true;
        End();
        return true;
    }
    if (now - lastWork_ > kPictureDecoderStallMilliseconds || now - started_ > kPictureDecoderWallMilliseconds) {
        stalled = true;
        End();
        return true;
    }
    pollfd p{output_, POLLIN, 0};
    const int ready = ::poll(&p, 1, waitMilliseconds);
    if (ready < 0 && errno != EINTR) {
        End();
        return true;
    }
    if (ready <= 0)
        return false;
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(output_, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return false;
        if (n <= 0) {
            ended = n == 0;
            End();
            return true;
        }
        if (reply.size() + static_cast<std::size_t>(n) > replyLimit_) {
            tooLong = true;
            End();
            return true;
        }
        const bool headWhole = reply.size() >= kReplyHead + 16;
        reply.insert(reply.end(), chunk.begin(), chunk.begin() + n);
        // A picture's pixels are read into room made once for them, which
        // they then keep (DecodeDecoderReply).
        if (!headWhole)
            if (const std::uint64_t whole = PictureReplySize(reply); whole > reply.size() && whole <= replyLimit_)
                reply.reserve(static_cast<std::size_t>(whole));
    }
}

void DecoderRun::Reap(bool kill)
{
    if (pid_ == 0)
        return;
    rusage usage{};
    pid_t r = 0;
    if (!kill) {
        while ((r = ::wait4(pid_, &status, WNOHANG, &usage)) < 0 && errno == EINTR) {
        }
    }
    if (r != pid_) {
        // Said all it has but still there, or past a limit: ended. Its
        // verdict comes from what it said, not from how it ended.
        ::kill(pid_, SIGKILL);
        while ((r = ::wait4(pid_, &status, 0, &usage)) < 0 && errno == EINTR) {
        }
    }
    if (r == pid_) {
        processorMilliseconds = std::max(processorMilliseconds, Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime));
        peakKilobytes = std::max<std::int64_t>(peakKilobytes, usage.ru_maxrss);
    }
    pid_ = 0;
    cpuClock_ = 0;
}

void DecoderRun::End()
{
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
    if (pid_ != 0) {
        Reap(!ended);
        // A decoder ended by its own limit of processor time took it all.
        if (!stopped && !stalled && WIFSIGNALED(status) &&
            (WTERMSIG(status) == SIGXCPU || (WTERMSIG(status) == SIGKILL && processorMilliseconds >= limit_)))
            outOfTime = true;
    }
    over = true;
}

namespace {

// What is settled before a decoder starts: the size it decodes at, the
// steps charged, and its limits.
struct DecodeJob {
    std::int64_t width = 0, height = 0;
    std::int64_t steps = 0;
    std::int64_t limit = 0;
    std::string program;
    std::size_t replyLimit = 0;
};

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

namespace {

// Settles what decoding the picture takes and charges it: false with the
// verdict when no decoder is to start (a bound of the picture, or what its
// report or document has left).
bool PrepareDecode(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth, std::int64_t shownHeight,
                   PictureBudget& budget, const PictureDecoderSetup& setup, DecodeJob& job, DecodedPicture& verdict)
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
        if (!cost.damaged && Area(width, height) > budget.pixelsLeft) {
            verdict = LeftOut(GroupedNumber(width) + " x " + GroupedNumber(height) + " pixels pass the " +
                                  GroupedNumber(budget.pixelLimit) + " that " + whose + " may take in all",
                              true);
            return false;
        }
        if (!cost.refusal.empty()) {
            verdict = LeftOut(cost.refusal, !cost.damaged);
            return false;
        }
        if (cost.steps > budget.workLeft) {
            const std::string past = " steps of decoding that " + whose + " may take in all";
            if (cost.scans > 0)
                verdict = LeftOut(GroupedNumber(cost.scans) + " scans of " + GroupedNumber(cost.width) + " x " +
                                      GroupedNumber(cost.height) + " pixels take more than the " +
                                      GroupedNumber(kPictureDecodeWorkLimit) + past,
                                  true);
            else
                verdict = LeftOut("decoding takes " + GroupedNumber(cost.steps) + " steps, more than the " +
                                      GroupedNumber(std::max<std::int64_t>(budget.workLeft, 0)) + " left of the " +
                                      GroupedNumber(kPictureDecodeWorkLimit) + past,
                                  true);
            return false;
        }
    } else if (width <= 0 || height <= 0) {
        width = height = 8000;
    }
    if (budget.millisecondsLeft <= 0) {
        verdict = LeftOut("decoding would pass the " + Seconds(kPictureBudgetMilliseconds) +
                              " of processor time that " + whose + " may take to decode in all",
                          true);
        return false;
    }
    // Charged now, whatever the decoder makes of it.
    budget.workLeft -= cost.steps;
    job.width = width;
    job.height = height;
    job.steps = cost.steps;
    job.limit = std::min<std::int64_t>(setup.milliseconds, budget.millisecondsLeft);
    job.program = setup.program.empty() ? PictureDecoderProgram() : setup.program;
    job.replyLimit =
        kReplyHead + 16 + static_cast<std::size_t>(Area(width, height)) * 8 + 8 * static_cast<std::size_t>(height) + 8;
    ++budget.decodersStarted;
    return true;
}

bool StartDecode(DecoderRun& run, const std::vector<std::uint8_t>& bytes, const DecodeJob& job,
                 const PictureDecoderSetup& setup)
{
    return run.Start(job.program, bytes, job.width, job.height, setup.processBytes, job.limit, setup.measureFirst,
                     job.replyLimit);
}

// What an ended decoder gives: its processor time charged, and the picture
// or why it is left out.
DecodedPicture FinishDecode(DecoderRun& run, const DecodeJob& job, PictureBudget& budget,
                            const PictureDecoderSetup& setup)
{
    // One that passed its limit took all of it, whenever this side saw it.
    const std::int64_t took = run.outOfTime ? std::max(run.processorMilliseconds, job.limit) : run.processorMilliseconds;
    budget.millisecondsLeft -= took;
    budget.decoderMilliseconds += took;
    budget.decoderPeakKilobytes = std::max<std::int64_t>(budget.decoderPeakKilobytes, run.peakKilobytes);
    if (!run.startFailure.empty())
        return LeftOut("decoder, the program " + job.program + ", could not be started: " + run.startFailure, true);
    if (run.stopped) {
        DecodedPicture stopped = LeftOut("decoding was stopped", true);
        stopped.again = true;
        return stopped;
    }
    if (run.outOfTime)
        return LeftOut("decoding takes more than the " + Seconds(job.limit) +
                           " of processor time that a picture may take",
                       true);
    if (run.stalled) {
        DecodedPicture stalled = LeftOut("decoder did no work for " + Seconds(kPictureDecoderStallMilliseconds) +
                                             " and was ended",
                                         true);
        stalled.again = true;
        return stalled;
    }
    DecodedPicture picture;
    if (!run.tooLong && run.ended && DecodeDecoderReply(std::move(run.reply), job.width, job.height, picture)) {
        budget.decoderPeakKilobytes = std::max(budget.decoderPeakKilobytes, picture.peakKilobytes);
        if (picture.Decoded())
            budget.pixelsLeft -= std::int64_t{picture.width} * picture.height;
        return picture;
    }
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == kDecoderOutOfMemory)
        return LeftOut("decoder needs more than the " + GroupedNumber(setup.processBytes >> 20) +
                           " MB that decoding a picture may take",
                       true);
    return LeftOut("decoder failed on it", false);
}

// Waits for a started decoder, polling the user's stop.
void WaitForDecoder(DecoderRun& run, const PictureDecoderSetup& setup)
{
    while (!run.Advance(100))
        if (setup.stop && setup.stop()) {
            run.Stopped();
            break;
        }
}

} // namespace

DecodedPicture DecodeOutsidePicture(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth,
                                    std::int64_t shownHeight, PictureBudget& budget, const PictureDecoderSetup& setup)
{
    DecodeJob job;
    DecodedPicture verdict;
    if (!PrepareDecode(bytes, shownWidth, shownHeight, budget, setup, job, verdict))
        return verdict;
    DecoderRun run(setup.clock);
    if (StartDecode(run, bytes, job, setup))
        WaitForDecoder(run, setup);
    return FinishDecode(run, job, budget, setup);
}

// ---- The document's pictures.

namespace {

// What one call of Pump settles at most without a decoder (pictures refused
// by their bytes or by the budget): their bytes measured, and their number.
// Some milliseconds of work; the rest waits for the next call.
constexpr std::int64_t kPumpBytes = std::int64_t{4} << 20;
constexpr int kPumpPictures = 256;

} // namespace

struct PictureStore::Running {
    Id id = kNoId;
    DecodeJob job;
    std::unique_ptr<DecoderRun> run;
    bool regrow = false;
    std::int64_t shownWidth = 0, shownHeight = 0;
    PictureBudget trial;  // a picture decoded again larger: the budget it was charged to
};

PictureStore::PictureStore() = default;
PictureStore::~PictureStore() = default;

PictureStore::Id PictureStore::Lookup(const std::vector<std::uint8_t>& bytes, Sha256Digest& digest)
{
    const auto same = [&](Id id) {
        const Kept& k = kept_[id];
        return !k.gone && k.bytes.size() == bytes.size() &&
               (bytes.empty() || std::memcmp(k.bytes.data(), bytes.data(), bytes.size()) == 0);
    };
    const std::uint8_t* where = bytes.data();
    if (where)
        if (const auto met = lastMet_.find(where); met != lastMet_.end() && same(met->second))
            return met->second;
    digest = Sha256(bytes.data(), bytes.size());
    const auto [first, last] = byDigest_.equal_range(digest);
    for (auto it = first; it != last; ++it)
        if (same(it->second)) {
            if (where) {
                // Places of bytes long gone are forgotten in one go.
                if (lastMet_.size() > kept_.size() + 4096)
                    lastMet_.clear();
                lastMet_[where] = it->second;
            }
            return it->second;
        }
    return kNoId;
}

PictureStore::Id PictureStore::Keep(const std::vector<std::uint8_t>& bytes, const Sha256Digest& digest)
{
    const Id id = kept_.size();
    Kept& k = kept_.emplace_back();
    k.bytes = bytes;
    k.digest = digest;
    byDigest_.emplace(digest, id);
    if (const std::uint8_t* where = bytes.data()) {
        if (lastMet_.size() > kept_.size() + 4096)
            lastMet_.clear();
        lastMet_[where] = id;
    }
    return id;
}

namespace {

// Shown much larger than it was kept (a picture made larger, a print): it
// is decoded again at the new size while the budget lasts.
bool ShownLarger(const DecodedPicture& picture, std::int64_t keptWidth, std::int64_t keptHeight,
                 std::int64_t shownWidth, std::int64_t shownHeight)
{
    const bool larger = shownWidth * 2 > keptWidth * 3 || shownHeight * 2 > keptHeight * 3;
    const bool couldGrow = picture.Decoded() && (picture.width < shownWidth || picture.height < shownHeight);
    return larger && couldGrow;
}

// The budget a picture decoded again is charged to: its old pixels given
// back for the trial.
PictureBudget RegrowBudget(const PictureBudget& budget, const DecodedPicture& old)
{
    PictureBudget trial = budget;
    trial.pixelsLeft += std::int64_t{old.width} * old.height;
    return trial;
}

} // namespace

void PictureStore::Settle(Id id, DecodedPicture&& decoded, std::int64_t shownWidth, std::int64_t shownHeight,
                          bool regrow)
{
    Kept& k = kept_[id];
    // A window drew it as waiting: what it draws changes.
    if (k.waiting)
        settled_.push_back(id);
    k.waiting = false;
    k.shownWidth = shownWidth;
    k.shownHeight = shownHeight;
    if (regrow) {
        // The larger pixels replace the old ones; the old stay otherwise.
        if (decoded.Decoded())
            k.picture = std::move(decoded);
        return;
    }
    k.picture = std::move(decoded);
    if (!k.picture.Decoded() && !k.picture.again && note)
        note(k.picture.leftOut);
}

const DecodedPicture& PictureStore::Get(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth,
                                        std::int64_t shownHeight)
{
    Sha256Digest digest{};
    Id id = Lookup(bytes, digest);
    // A picture decoded in the background is waited for: its decoder is
    // held to its limits.
    if (id != kNoId && running_ && running_->id == id) {
        WaitForDecoder(*running_->run, setup);
        FinishRunning();
    }
    if (setup.stop && setup.stop()) {
        // The user stopped the command that asks: nothing more is decoded.
        static DecodedPicture stopped;
        stopped = LeftOut("decoding was stopped", true);
        stopped.again = true;
        if (id != kNoId && !kept_[id].waiting && !kept_[id].picture.again)
            return kept_[id].picture;
        return stopped;
    }
    // Kept (also one waiting to be decoded again larger in the background).
    if (id != kNoId) {
        Kept& k = kept_[id];
        if ((!k.waiting || k.picture.Decoded()) && !k.picture.again) {
            if (!ShownLarger(k.picture, k.shownWidth, k.shownHeight, shownWidth, shownHeight)) {
                if (k.waiting && !(running_ && running_->id == id))
                    Settle(id, {}, k.shownWidth, k.shownHeight, true);
                return k.picture;
            }
            PictureBudget trial = RegrowBudget(budget_, k.picture);
            DecodedPicture again = DecodeOutsidePicture(bytes, shownWidth, shownHeight, trial, setup);
            const std::int64_t pixelsLeft = budget_.pixelsLeft;
            budget_ = trial;
            budget_.pixelsLeft = again.Decoded() ? trial.pixelsLeft : pixelsLeft;
            Settle(id, std::move(again), shownWidth, shownHeight, true);
            return k.picture;
        }
    }
    // Not yet decoded, waiting in line, or left out for now: decoded now.
    if (running_) {
        // The decoder at work first: the budget is charged in turn.
        WaitForDecoder(*running_->run, setup);
        FinishRunning();
    }
    if (id == kNoId)
        id = Keep(bytes, digest);
    DecodedPicture decoded = DecodeOutsidePicture(bytes, shownWidth, shownHeight, budget_, setup);
    Settle(id, std::move(decoded), shownWidth, shownHeight, false);
    return kept_[id].picture;
}

void PictureStore::PutInLine(Id id)
{
    Kept& k = kept_[id];
    if (k.askedInTurn == turn_)
        return;
    k.askedInTurn = turn_;
    asked_.push_back(id);
}

const DecodedPicture* PictureStore::Find(const std::vector<std::uint8_t>& bytes, std::int64_t shownWidth,
                                         std::int64_t shownHeight, Id* idOut)
{
    Sha256Digest digest{};
    Id id = Lookup(bytes, digest);
    if (idOut)
        *idOut = id;
    if (id != kNoId) {
        Kept& k = kept_[id];
        if (k.waiting) {
            // Asked for again: on the screen now, so before the others.
            if (!(running_ && running_->id == id))
                PutInLine(id);
            return k.picture.Decoded() ? &k.picture : nullptr;
        }
        // Made much larger: decoded again in the background, drawn from the
        // old pixels meanwhile.
        if (!k.picture.again && ShownLarger(k.picture, k.shownWidth, k.shownHeight, shownWidth, shownHeight) &&
            !(running_ && running_->id == id)) {
            k.waiting = true;
            k.shownWidth = shownWidth;
            k.shownHeight = shownHeight;
            PutInLine(id);
        }
        return &k.picture;
    }
    id = Keep(bytes, digest);
    if (idOut)
        *idOut = id;
    Kept& k = kept_[id];
    k.waiting = true;
    k.shownWidth = shownWidth;
    k.shownHeight = shownHeight;
    PutInLine(id);
    return nullptr;
}

bool PictureStore::Waiting(Id id) const
{
    return id < kept_.size() && kept_[id].waiting && !kept_[id].gone;
}

void PictureStore::PaintBegins()
{
    TakeAsked();
}

void PictureStore::TakeAsked()
{
    ++turn_;
    if (asked_.empty())
        return;
    line_.insert(line_.begin(), asked_.begin(), asked_.end());
    asked_.clear();
    // A picture that paint after paint asks for is in line many times; past
    // a bound the line keeps each once, in its first place.
    if (line_.size() > 2 * kept_.size() + 1024) {
        std::vector<bool> seen(kept_.size());
        std::deque<Id> once;
        for (const Id id : line_)
            if (id < seen.size() && !seen[id] && kept_[id].waiting) {
                seen[id] = true;
                once.push_back(id);
            }
        line_ = std::move(once);
    }
}

bool PictureStore::StartNext(std::int64_t& workLeft)
{
    // What the last paint asked for goes first, in the order it asked.
    TakeAsked();
    while (!line_.empty()) {
        const Id id = line_.front();
        line_.pop_front();
        if (id >= kept_.size() || !kept_[id].waiting || kept_[id].gone)
            continue;
        Kept& k = kept_[id];
        workLeft -= static_cast<std::int64_t>(k.bytes.size()) + 4096;
        // A picture kept already is being decoded again larger.
        const bool regrow = k.picture.Decoded();
        auto running = std::make_unique<Running>();
        running->id = id;
        running->regrow = regrow;
        running->shownWidth = k.shownWidth;
        running->shownHeight = k.shownHeight;
        running->trial = regrow ? RegrowBudget(budget_, k.picture) : budget_;
        DecodedPicture verdict;
        if (!PrepareDecode(k.bytes, k.shownWidth, k.shownHeight, running->trial, setup, running->job, verdict)) {
            if (regrow)
                budget_.workLeft = running->trial.workLeft;
            else
                budget_ = running->trial;
            Settle(id, std::move(verdict), k.shownWidth, k.shownHeight, regrow);
            return true;
        }
        // Charged as it starts, whatever comes of it.
        budget_.workLeft = running->trial.workLeft;
        budget_.decodersStarted = running->trial.decodersStarted;
        running->run = std::make_unique<DecoderRun>(setup.clock);
        StartDecode(*running->run, k.bytes, running->job, setup);
        running_ = std::move(running);
        return false;
    }
    return false;
}

void PictureStore::FinishRunning()
{
    if (!running_)
        return;
    std::unique_ptr<Running> done = std::move(running_);
    DecodedPicture decoded = FinishDecode(*done->run, done->job, done->trial, setup);
    if (done->regrow) {
        const std::int64_t pixelsLeft = budget_.pixelsLeft;
        budget_ = done->trial;
        budget_.pixelsLeft = decoded.Decoded() ? done->trial.pixelsLeft : pixelsLeft;
    } else {
        budget_ = done->trial;
    }
    if (done->id < kept_.size() && !kept_[done->id].gone)
        Settle(done->id, std::move(decoded), done->shownWidth, done->shownHeight, done->regrow);
}

bool PictureStore::Pump()
{
    bool came = false;
    std::int64_t workLeft = kPumpBytes;
    int pictures = kPumpPictures;
    // Every picture settled without a decoder comes out at once, within
    // the work of one call; one decoder runs at a time.
    for (;;) {
        if (running_) {
            if (!running_->run->Advance(0))
                return came;
            FinishRunning();
            came = true;
        }
        if ((line_.empty() && asked_.empty()) || workLeft <= 0 || pictures-- <= 0)
            return came;
        if (StartNext(workLeft))
            came = true;
        else if (!running_)
            return came;
    }
}

std::vector<PictureStore::Id> PictureStore::TakeSettled()
{
    std::vector<Id> taken;
    taken.swap(settled_);
    return taken;
}

bool PictureStore::Busy() const
{
    return running_ != nullptr || !line_.empty() || !asked_.empty();
}

int PictureStore::RunningDecoder() const
{
    return running_ ? running_->run->Pid() : 0;
}

void PictureStore::Stop()
{
    if (running_) {
        running_->run->Stopped();
        FinishRunning();
    }
    const auto stop = [this](Id id) {
        if (id >= kept_.size() || !kept_[id].waiting)
            return;
        Kept& k = kept_[id];
        settled_.push_back(id);
        k.waiting = false;
        if (!k.picture.Decoded()) {
            k.picture = LeftOut("decoding was stopped", true);
            k.picture.again = true;
        }
    };
    for (const Id id : asked_)
        stop(id);
    for (const Id id : line_)
        stop(id);
    asked_.clear();
    line_.clear();
}

void PictureStore::Retry()
{
    for (Id id = 0; id < kept_.size(); ++id) {
        Kept& k = kept_[id];
        if (k.gone || k.waiting || !k.picture.again)
            continue;
        const auto [first, last] = byDigest_.equal_range(k.digest);
        for (auto it = first; it != last; ++it)
            if (it->second == id) {
                byDigest_.erase(it);
                break;
            }
        k.gone = true;
        k.bytes = {};
        k.picture = {};
    }
}

void PictureStore::Reset()
{
    if (running_) {
        running_->run->Stopped();
        running_.reset();
    }
    line_.clear();
    asked_.clear();
    settled_.clear();
    kept_.clear();
    byDigest_.clear();
    lastMet_.clear();
    turn_ = 1;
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
