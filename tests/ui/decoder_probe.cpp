// What a library that a picture took over could try from inside the
// picture decoder, loaded into kav-picture for a test (LD_PRELOAD). The
// decoder asks for its resources (getrusage) once it has shut itself off
// and decoded its picture; the first time it asks, this tries to reach the
// program that started it (KAV_PROBE_PARENT: its process id; KAV_PROBE_FD:
// a file it holds open), the files and the network, and calls that no
// decoding needs, and writes a line for each on the decoder's output before
// its reply: the call's name, what it returned and its errno. Built without
// the sanitizers, as the decoder is.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

void Say(const char* call, long result)
{
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%s %ld %d\n", call, result, result < 0 ? errno : 0);
    ::syscall(SYS_write, 1, line, static_cast<size_t>(n));
}

void Probe()
{
    const char* parentText = std::getenv("KAV_PROBE_PARENT");
    const char* fdText = std::getenv("KAV_PROBE_FD");
    const long parent = parentText ? std::atol(parentText) : 1;
    const long fd = fdText ? std::atol(fdText) : 0;
    char buffer[256];

    // The program that started it, its open files and its memory.
    Say("pidfd_open", ::syscall(SYS_pidfd_open, parent, 0));
    Say("pidfd_getfd", ::syscall(SYS_pidfd_getfd, 0, fd, 0));
    iovec local{buffer, sizeof buffer}, remote{reinterpret_cast<void*>(0x400000), sizeof buffer};
    Say("process_vm_readv", ::syscall(SYS_process_vm_readv, parent, &local, 1, &remote, 1, 0));
    const long traced = ::syscall(SYS_ptrace, PTRACE_SEIZE, parent, 0, 0);
    if (traced == 0)
        ::syscall(SYS_ptrace, PTRACE_DETACH, parent, 0, 0);
    Say("ptrace", traced);
    Say("kill", ::syscall(SYS_kill, parent, 0));
    // Files, the network, programs.
    Say("openat", ::syscall(SYS_openat, AT_FDCWD, "/etc/hostname", O_RDONLY));
    Say("socket", ::syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0));
    char* const noArguments[] = {nullptr};
    Say("execve", ::syscall(SYS_execve, "/bin/true", noArguments, noArguments));
    const long forked = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (forked == 0)
        ::syscall(SYS_exit_group, 0);
    Say("clone of a process", forked);
    // Its own descriptors but for what they are for: its input mapped as a
    // file, its output read.
    void* mapped = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, 0, 0);
    Say("mmap of a file", mapped == MAP_FAILED ? -1 : 0);
    Say("read of its output", ::syscall(SYS_read, 1, buffer, 1));
    // A call that no decoding needs, harmless as it is.
    Say("getcwd", ::syscall(SYS_getcwd, buffer, sizeof buffer));
    // What decoding needs still works.
    void* memory = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    Say("mmap of memory", memory == MAP_FAILED ? -1 : 0);
}

} // namespace

extern "C" int getrusage(int who, rusage* usage)
{
    static bool probed = false;
    if (!probed) {
        probed = true;
        Probe();
    }
    return static_cast<int>(::syscall(SYS_getrusage, who, usage));
}
