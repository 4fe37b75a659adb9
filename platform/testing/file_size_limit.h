// A full disk for tests: a limit on the size of the files this process
// writes, so that a write past it fails with "File too large".
#pragma once

#include <csignal>
#include <cstdint>
#include <sys/resource.h>

namespace kav::platform::testing {

// Runs what with the files this process writes held to bytes (the signal a
// write past the limit raises ignored meanwhile); answers whether the limit
// could be set.
template <class What>
bool WithFileSizeLimit(std::uint64_t bytes, What what)
{
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = bytes;
    const bool set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (set)
        what();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    return set;
}

} // namespace kav::platform::testing
