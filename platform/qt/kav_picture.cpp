// kav-picture: the program's picture decoder. It decodes one picture from
// outside in a process of its own, so that whatever the decoder library
// does (a loop without end, gigabytes asked for) ends with this process:
// it holds itself to the processor time and the memory beyond its start
// that it is given, and the program that started it ends it when its time
// has passed.
//
//   kav-picture WIDTH HEIGHT PROCESS-BYTES MILLISECONDS checked|unchecked
//
// The picture's bytes come on the standard input; the reply
// (runtime/picture_decoder.h) goes to the standard output. Built without
// the sanitizers of a test build, whose reserved address space would not
// fit the limits it sets.
#include "platform/qt/qt_picture_decode.h"
#include "runtime/picture_decoder.h"

#include <QGuiApplication>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::int64_t Number(const char* text)
{
    std::int64_t value = -1;
    const char* end = text + std::strlen(text);
    const auto [last, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && last == end ? value : -1;
}

bool WriteAll(const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(1, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Past the memory it may take: said once, and the process ends.
std::vector<std::uint8_t> outOfMemoryReply;

[[noreturn]] void OutOfMemory()
{
    WriteAll(outOfMemoryReply.data(), outOfMemoryReply.size());
    ::_exit(kav::kDecoderOutOfMemory);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kav;
    if (argc != 6)
        return 2;
    const std::int64_t width = Number(argv[1]), height = Number(argv[2]);
    const std::int64_t processBytes = Number(argv[3]), milliseconds = Number(argv[4]);
    const bool checked = std::strcmp(argv[5], "unchecked") != 0;
    if (width <= 0 || height <= 0 || processBytes <= 0 || milliseconds <= 0)
        return 2;
    // One heap for every thread: each further one would reserve address
    // space of its own.
    mallopt(M_ARENA_MAX, 1);
    // Processor time: the program ends it by the clock before this passes.
    const rlim_t seconds = static_cast<rlim_t>((milliseconds + 999) / 1000);
    rlimit cpu{seconds, seconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);

    std::vector<std::uint8_t> bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    DecodedPicture memory;
    memory.leftOut = "decoder needs more than the " + GroupedNumber(processBytes >> 20) +
                     " MB that decoding a picture may take";
    memory.pastBound = true;
    outOfMemoryReply = EncodeDecoderReply(memory);
    std::set_new_handler(OutOfMemory);

    // Drawings need the font database of an application; pictures of pixels
    // need none.
    const PictureFormat format = DetectPictureFormat(bytes);
    const bool drawing = format == PictureFormat::Svg || format == PictureFormat::Metafile ||
                         format == PictureFormat::EnhancedMetafile;
    static int appArgc = 3;
    static char name[] = "kav-picture", platform[] = "-platform", offscreen[] = "offscreen";
    static char* appArgv[] = {name, platform, offscreen, nullptr};
    QGuiApplication* app = drawing ? new QGuiApplication(appArgc, appArgv) : nullptr;
    (void)app;

    // Qt's readers refuse an image larger than their own bound, which is
    // this process's.
    QImageReader::setAllocationLimit(static_cast<int>(std::min<std::int64_t>(processBytes >> 20, 1 << 30)));
    // The memory it may take from here on, beyond what it holds now.
    const std::int64_t data = ProcessStatusKilobytes(0, "VmData:") * 1024 + processBytes;
    rlimit dataLimit{static_cast<rlim_t>(data), static_cast<rlim_t>(data)};
    ::setrlimit(RLIMIT_DATA, &dataLimit);

    std::string why;
    bool pastBound = false;
    const QImage image = qt::DecodePictureHere(bytes, width, height, checked, processBytes, why, pastBound);
    if (image.isNull()) {
        DecodedPicture left;
        left.leftOut = why.empty() ? "bytes are no picture that KAV can read" : why;
        left.pastBound = pastBound;
        left.peakKilobytes = ProcessStatusKilobytes(0, "VmHWM:");
        const std::vector<std::uint8_t> reply = EncodeDecoderReply(left);
        WriteAll(reply.data(), reply.size());
        ::_exit(0);
    }
    const std::vector<std::uint8_t> head = DecoderReplyHead(image.width(), image.height(),
                                                            static_cast<std::int32_t>(image.format()),
                                                            static_cast<std::int32_t>(image.bytesPerLine()),
                                                            ProcessStatusKilobytes(0, "VmHWM:"));
    if (!WriteAll(head.data(), head.size()))
        ::_exit(1);
    for (int y = 0; y < image.height(); ++y)
        if (!WriteAll(image.constScanLine(y), static_cast<std::size_t>(image.bytesPerLine())))
            ::_exit(1);
    // Nothing to tidy: the process ends.
    ::_exit(0);
}
