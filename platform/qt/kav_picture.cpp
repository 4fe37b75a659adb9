// kav-picture: the program's picture decoder. It decodes one picture from
// outside in a process of its own, so that whatever the decoder library
// does (a loop without end, gigabytes asked for) ends with this process:
// it holds itself to the processor time and the memory beyond its start
// that it is given, and the program that started it ends it when that time
// has passed. A picture is drawn from its own bytes only: before any
// library reads them, this process gives up its capabilities and shuts
// itself off from everything but decoding (it can open no file, make no
// connection, start no program and reach no other process), so that
// nothing a picture names (an SVG picture's image, style sheet or entity)
// is read, and a library that a picture takes over can do no more.
//
//   kav-picture WIDTH HEIGHT PROCESS-BYTES MILLISECONDS checked|unchecked
//
// The picture's bytes come on the standard input; the reply
// (runtime/picture_decoder.h) goes to the standard output. Built without
// the sanitizers of a test build, whose reserved address space would not
// fit the limits it sets.
#include "platform/qt/qt_picture_decode.h"
#include "runtime/metafile_pictures.h"
#include "runtime/picture_decoder.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QRawFont>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <cstddef>

#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

// The most memory this process has held, in kilobytes (read without
// opening a file).
std::int64_t PeakKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The capabilities the process holds (all of them when it runs as root)
// are given up: without them nothing passes the checks that keep one
// process from another, and the program's process, which is not dumpable,
// cannot be traced or have its files taken.
bool DropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capset, &header, none) == 0;
}

// The system calls the decoder may make once its picture is in memory:
// what decoding needs and nothing more. Every other call fails (EPERM),
// whatever it is: no file is opened or looked at, no connection made, no
// program started, no other process reached (no pidfd, ptrace, process_vm,
// kill of another), no file descriptor used but its input (read), its
// reply and its error stream (write). Found by tracing the decoder over a
// picture of every kind it reads: Qt's image readers, its SVG renderer and
// the threads it draws with (threads of this process only), libwmf and
// libemf2svg.
struct AllowedCall {
    enum Test { Any, ArgEquals, ArgHasBits };
    unsigned nr;
    Test test = Any;
    unsigned arg = 0;
    std::uint32_t value = 0;
};

bool ShutOff()
{
    const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
    const AllowedCall allowed[] = {
        {__NR_futex},
        {__NR_read, AllowedCall::ArgEquals, 0, 0},
        {__NR_write, AllowedCall::ArgEquals, 0, 1},
        {__NR_write, AllowedCall::ArgEquals, 0, 2},
        // Memory: anonymous only, never a file's.
        {__NR_mmap, AllowedCall::ArgHasBits, 3, MAP_ANONYMOUS},
        {__NR_munmap},
        {__NR_mremap},
        {__NR_mprotect},
        {__NR_madvise},
        {__NR_brk},
        // Threads of this process, never another process.
        {__NR_clone, AllowedCall::ArgHasBits, 0, CLONE_THREAD},
        {__NR_rseq},
        {__NR_set_robust_list},
        {__NR_rt_sigprocmask},
        {__NR_rt_sigaction},
        {__NR_rt_sigreturn},
        {__NR_sigaltstack},
        {__NR_restart_syscall},
        {__NR_sched_getaffinity, AllowedCall::ArgEquals, 0, 0},
        {__NR_sched_yield},
        {__NR_prctl, AllowedCall::ArgEquals, 0, PR_SET_NAME},
        {__NR_prctl, AllowedCall::ArgEquals, 0, PR_GET_NAME},
        // A thread's event counter (Qt's threads make one each), closed
        // with it.
        {__NR_eventfd2},
        {__NR_close},
        // Time, and the resources this process used.
        {__NR_clock_gettime},
        {__NR_clock_getres},
        {__NR_gettimeofday},
        {__NR_clock_nanosleep},
        {__NR_nanosleep},
        {__NR_getrusage},
        {__NR_getrandom},
        {__NR_getpid},
        {__NR_gettid},
        // Its own end: a signal to itself (abort), or exit.
        {__NR_tgkill, AllowedCall::ArgEquals, 0, self},
        {__NR_exit},
        {__NR_exit_group},
    };
    std::vector<sock_filter> filter;
    const auto add = [&](sock_filter f) { filter.push_back(f); };
    const std::uint32_t refuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    const auto loadNr = [&] { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))); };
    // This architecture only; the x32 numbering is refused too.
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
    add(BPF_STMT(BPF_RET | BPF_K, refuse));
    loadNr();
    add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
    add(BPF_STMT(BPF_RET | BPF_K, refuse));
    // clone3 passes its flags in memory, which no filter reads: it is said
    // not to exist, so that the C library makes threads with clone.
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)));
    for (const AllowedCall& call : allowed) {
        // Each rule from the call's number; an argument is the lower 32 bits
        // of its slot (the descriptors, flags and ids read are that wide).
        loadNr();
        if (call.test == AllowedCall::Any) {
            add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call.nr, 0, 1));
            add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
            continue;
        }
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call.nr, 0, 3));
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * call.arg)));
        if (call.test == AllowedCall::ArgEquals)
            add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call.value, 0, 1));
        else
            add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, call.value, 0, 1));
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    add(BPF_STMT(BPF_RET | BPF_K, refuse));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (!DropCapabilities() || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    // Every thread of the process, should a library have started one.
    return ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

// What drawing may need of the program's own files, loaded while files can
// still be opened: the readers of every format (a drawing may hold pictures
// of any), and the faces of the fonts that the program's texts use, kept
// open so that text of any size draws from them.
void LoadBeforeShuttingOff(bool drawing, const char* rasterFormat)
{
    const auto reader = [](const QByteArray& format) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader r(&empty, format);
        r.canRead();
    };
    if (rasterFormat)
        reader(rasterFormat);
    if (!drawing)
        return;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        reader(format);
    static std::vector<QRawFont> faces;
    for (const char* family : {"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans",
                               "DejaVu Sans Mono", "DejaVu Serif", "Sans Serif", "Serif", "Monospace"})
        for (const bool bold : {false, true})
            for (const bool italic : {false, true}) {
                QFont font(QString::fromLatin1(family));
                font.setBold(bold);
                font.setItalic(italic);
                font.setPixelSize(12);
                faces.push_back(QRawFont::fromFont(font));
            }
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
    const char* raster = format == PictureFormat::Jpeg ? "jpeg"
                         : format == PictureFormat::Png ? "png"
                         : format == PictureFormat::Gif ? "gif"
                         : format == PictureFormat::Bmp ? "bmp"
                                                        : nullptr;
    LoadBeforeShuttingOff(drawing, raster);

    // Qt's readers refuse an image larger than their own bound, which is
    // this process's.
    QImageReader::setAllocationLimit(static_cast<int>(std::min<std::int64_t>(processBytes >> 20, 1 << 30)));
    // The memory it may take from here on, beyond what it holds now.
    const std::int64_t data = ProcessStatusKilobytes(0, "VmData:") * 1024 + processBytes;
    rlimit dataLimit{static_cast<rlim_t>(data), static_cast<rlim_t>(data)};
    ::setrlimit(RLIMIT_DATA, &dataLimit);
    // A metafile is turned into SVG by its library while the library's own
    // files (its font maps) can be read; its records were checked first,
    // and nothing in them names a file. What that SVG draws is drawn below.
    const bool metafile = format == PictureFormat::Metafile || format == PictureFormat::EnhancedMetafile;
    std::string converted, why;
    bool pastBound = false;
    if (metafile) {
        const PictureCost cost = checked ? MeasurePicture(bytes, width, height) : PictureCost{};
        if (!cost.refusal.empty()) {
            why = cost.refusal;
            pastBound = !cost.damaged;
        } else {
            converted = PictureToSvg(bytes, nullptr, false);
        }
    }
    // From here on only decoding: the picture is its own bytes.
    if (!ShutOff()) {
        DecodedPicture refused;
        refused.leftOut = "decoder cannot shut itself off from the rest of the system";
        refused.pastBound = true;
        const std::vector<std::uint8_t> reply = EncodeDecoderReply(refused);
        WriteAll(reply.data(), reply.size());
        ::_exit(0);
    }

    const QImage image = !metafile ? qt::DecodePictureHere(bytes, width, height, checked, processBytes, why, pastBound)
                         : why.empty() ? qt::DrawConvertedHere(converted, width, height, why)
                                       : QImage();
    if (image.isNull()) {
        DecodedPicture left;
        left.leftOut = why.empty() ? "bytes are no picture that KAV can read" : why;
        left.pastBound = pastBound;
        left.peakKilobytes = PeakKilobytes();
        const std::vector<std::uint8_t> reply = EncodeDecoderReply(left);
        WriteAll(reply.data(), reply.size());
        ::_exit(0);
    }
    const std::vector<std::uint8_t> head = DecoderReplyHead(image.width(), image.height(),
                                                            static_cast<std::int32_t>(image.format()),
                                                            static_cast<std::int32_t>(image.bytesPerLine()),
                                                            PeakKilobytes());
    if (!WriteAll(head.data(), head.size()))
        ::_exit(1);
    for (int y = 0; y < image.height(); ++y)
        if (!WriteAll(image.constScanLine(y), static_cast<std::size_t>(image.bytesPerLine())))
            ::_exit(1);
    // Nothing to tidy: the process ends.
    ::_exit(0);
}
