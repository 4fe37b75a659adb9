// Faults of the system that a test cannot otherwise bring about, each in a
// process of its own (a forked child, a death test): a system call that
// fails with a given error, as a file system without locks (ENOLCK) or
// without hard links answers, and a private view of the mounts, where a
// folder can be put on a read-only or a full file system.
#pragma once

#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <vector>

namespace kav::testing {

// From now on, in this process and the processes it starts, every call of
// the system calls numbered in calls fails with error. False when the
// system refuses the filter.
inline bool FailSystemCalls(std::initializer_list<long> calls, int error)
{
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<__u32>(offsetof(seccomp_data, arch))),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<__u32>(offsetof(seccomp_data, nr))),
    };
    for (const long call : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// This process gets mounts of its own, so that what it mounts is seen by it
// (and its children) alone. False where the system does not allow it (not
// root, or a container without the right).
inline bool PrivateMounts()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Puts an empty file system of the user's own (mode 0700) over folder:
// read-only, or with room for `bytes` only. Needs PrivateMounts first.
inline bool MountOver(const std::string& folder, bool readOnly, std::size_t bytes = 1 << 20)
{
    const std::string options = "mode=0700,size=" + std::to_string(bytes);
    return ::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
}

// The same folder under a second path (a bind mount). Needs PrivateMounts first.
inline bool BindMount(const std::string& folder, const std::string& second)
{
    return ::mount(folder.c_str(), second.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

} // namespace kav::testing
