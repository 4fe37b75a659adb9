#include "runtime/heap_pages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>  // defines __GLIBC__ where it applies
#include <cstring>
#include <iterator>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kav {

#if defined(__linux__) && defined(__GLIBC__)

namespace {

// Whether the kernel gives large pages at all (the setting reads like
// "always [madvise] never", the bracketed one in force).
// Set once the heap asked for large pages.
bool largePages = false;

bool LargePagesAvailable()
{
    std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re");
    if (!f)
        return false;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    return read && std::strstr(line, "[never]") == nullptr;
}

} // namespace

void UseLargePagesForTheHeap()
{
    if (!LargePagesAvailable())
        return;
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    constexpr int kGrowth = 64 << 20;
    // Arrays of a large problem (up to 32 MB) come from the heap and are
    // reused there, instead of being mapped afresh, page by page, each time
    // one is made again; the heap keeps what is freed at its top up to twice
    // the growth step.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 2 * kGrowth);
    mallopt(M_TOP_PAD, kGrowth);
    // Small blocks are taken until the heap has grown once (by the step
    // above), then given back; the new part is marked for large pages. The
    // kernel keeps that mark for the part only, so the step is large.
    auto* const before = static_cast<char*>(sbrk(0));
    void* taken[64] = {};
    std::size_t count = 0;
    while (count < std::size(taken) && static_cast<char*>(sbrk(0)) == before)
        taken[count++] = std::malloc(64 << 10);
    for (std::size_t k = 0; k < count; ++k)
        std::free(taken[k]);
    auto* const after = static_cast<char*>(sbrk(0));
    const auto from = (reinterpret_cast<std::uintptr_t>(before) + kLargePage - 1) & ~(kLargePage - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(after) & ~(kLargePage - 1);
    if (before != reinterpret_cast<char*>(-1) && to > from)
        largePages = madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
}

bool LargePagesInUse() { return largePages; }

#else

void UseLargePagesForTheHeap() {}

bool LargePagesInUse() { return false; }

#endif

} // namespace kav
