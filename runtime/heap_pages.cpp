#include "runtime/heap_pages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>  // defines __GLIBC__ where it applies
#include <cstring>
#include <iterator>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace kav {

#if defined(__linux__) && defined(__GLIBC__)

namespace {

// Whether the kernel gives large pages at all (the setting reads like
// "always [madvise] never", the bracketed one in force).
// Set once the heap asked for large pages.
bool largePages = false;
// Set when the process gets small pages only (large pages disabled for it or
// for the system): its fresh memory is then made present in bulk.
bool smallPages = false;
std::uintptr_t heapPresentTo = 0;  // the heap's pages below it were made present
std::uintptr_t heapMarkedTo = 0;   // the heap below it was marked for large pages

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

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
    const bool available = LargePagesAvailable();
    smallPages = !available || prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1;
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
    if (available && before != reinterpret_cast<char*>(-1) && to > from)
        largePages = madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
    if (largePages)
        heapMarkedTo = to;
    // What reading a problem takes before its records grow.
    FaultInHeapAhead(std::size_t{2} << 20);
}

void FaultInHeapAhead(std::size_t bytes)
{
    if (largePages) {
        // The heap's later growth (a large problem's arrays go beyond the
        // first step) is marked too, as far as it has grown.
        auto* const top = static_cast<char*>(sbrk(0));
        if (top == reinterpret_cast<char*>(-1))
            return;
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(top) & ~(kLargePage - 1);
        if (end > heapMarkedTo && madvise(reinterpret_cast<void*>(heapMarkedTo), end - heapMarkedTo, MADV_HUGEPAGE) == 0)
            heapMarkedTo = end;
        return;
    }
#ifdef MADV_POPULATE_WRITE
    if (!smallPages || bytes == 0)
        return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // The heap's free top, from which new blocks are carved.
    const struct mallinfo2 info = mallinfo2();
    auto* const end = static_cast<char*>(sbrk(0));
    if (end == reinterpret_cast<char*>(-1) || info.keepcost == 0)
        return;
    const auto limit = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    const std::uintptr_t top = (reinterpret_cast<std::uintptr_t>(end) - info.keepcost) & ~(page - 1);
    const std::uintptr_t from = std::max(top, heapPresentTo);
    const std::uintptr_t to = std::min(limit, top + ((bytes + page - 1) & ~(page - 1)));
    if (to <= from)
        return;
    // Where the system cannot, the pages fault one by one as before.
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0)
        heapPresentTo = to;
#else
    (void)bytes;
#endif
}

bool LargePagesInUse() { return largePages; }

#else

void UseLargePagesForTheHeap() {}

void FaultInHeapAhead(std::size_t) {}

bool LargePagesInUse() { return false; }

#endif

} // namespace kav
