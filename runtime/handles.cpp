#include "runtime/handles.h"

#include "runtime/error_state.h"

#include <cstdlib>
#include <new>

namespace kav {
void ReportOutOfMemory()
{
    ErrorNumber = 75;
    ShowMessageBox(LoadMessageText(75), 0, true);
}

void* AllocatePointer(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        ReportOutOfMemory();
    return p;
}

void FreePointer(void*& block)
{
    std::free(block);
    block = nullptr;
}

MemoryHandle AllocateHandle(std::size_t size)
{
    auto* master = static_cast<void**>(std::malloc(sizeof(void*)));
    void* block = master ? std::malloc(size == 0 ? 1 : size) : nullptr;
    if (!block) {
        std::free(master);
        ReportOutOfMemory();
        return nullptr;
    }
    *master = block;
    return master;
}

void FreeHandle(MemoryHandle& handle, std::size_t)
{
    if (handle) {
        std::free(*handle);
        std::free(handle);
    }
    handle = nullptr;
}

} // namespace kav
