// Memory handles: a handle is a pointer to a master pointer that holds the
// address of the record's block, so a record keeps its identity when resized.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <climits>
#include <type_traits>

namespace kav {

using MemoryHandle = void**;

// Error 75 with its box: the memory for a record could not be had.
void ReportOutOfMemory();

// A plain block, or nullptr after reporting failure (error 75 with a box).
void* AllocatePointer(std::size_t size);
void FreePointer(void*& block);
// A new handle whose block has that size (contents not initialised), or
// nullptr after reporting failure (error 75 with a box).
MemoryHandle AllocateHandle(std::size_t size);
// Frees the block and its master pointer and sets the variable to nullptr.
void FreeHandle(MemoryHandle& handle, std::size_t size = 0);

// Frees every node of a singly linked list of plain blocks whose first field
// is the next link, and empties the head.
template <typename Node>
void FreeNodeList(Node*& head)
{
    while (head) {
        Node* next = head->next;
        void* block = head;
        FreePointer(block);
        head = next;
    }
}

// A growable array of trivially copyable elements: count, capacity in bytes and
// the element block's handle, grown by a fixed step in bytes. Elements are 1-based.
template <typename T>
struct GrowableArray {
    static_assert(std::is_trivially_copyable_v<T>);
    std::int32_t count = 0;
    std::int32_t capacity = 0;  // bytes
    MemoryHandle handle = nullptr;

    T* Data() const { return handle ? static_cast<T*>(*handle) : nullptr; }
    T& operator[](std::int32_t i) const { return Data()[i - 1]; }

    // Appends one element, growing the block by step bytes when it is full.
    // Returns false (error 75 reported) when the block cannot grow.
    bool Append(const T& value, std::int32_t step)
    {
        if (capacity / static_cast<std::int32_t>(sizeof(T)) < count + 1) {
            const std::int64_t grown = static_cast<std::int64_t>(capacity) + step;
            if (grown > INT32_MAX) {
                ReportOutOfMemory();
                return false;
            }
            MemoryHandle old = handle;
            handle = AllocateHandle(static_cast<std::size_t>(grown));
            if (!handle) {
                handle = old;
                return false;
            }
            const std::int32_t oldCapacity = capacity;
            capacity = static_cast<std::int32_t>(grown);
            if (old) {
                std::memcpy(*handle, *old, static_cast<std::size_t>(oldCapacity));
                FreeHandle(old);
            }
        }
        ++count;
        std::memcpy(Data() + (count - 1), &value, sizeof(T));
        return true;
    }

    void Free()
    {
        FreeHandle(handle);
        count = 0;
        capacity = 0;
    }
};

} // namespace kav
