// The arena of a problem's fixed-size records: equations, variables, sparse
// elements and decoded code. A large problem makes tens of thousands of them
// at once, and the first touch of each fresh page is slow: records are carved
// in order from large chunks whose pages are made present ahead of them in a
// few calls, with no header per record, and a freed record waits on the free
// list of its size for the next one. Once no record is in use, the chunks are
// carved again from the start: the arena holds what the largest problem of
// the session needed, as the ordinary allocator would.
//
// Sanitizer builds take each record from the ordinary allocator, so that
// misuse of a record is caught.
#pragma once

#include <cstddef>

namespace kav {

constexpr std::size_t kRecordGrain = 16;            // sizes are rounded up to this
constexpr std::size_t kLargestArenaRecord = 1024;   // larger records use the ordinary allocator

// Memory for a record of that size (16-byte aligned). Throws std::bad_alloc.
void* TakeRecord(std::size_t size);
// Gives back a record taken with the same size; null is ignored.
void GiveRecord(void* p, std::size_t size) noexcept;
// The same for sparse elements, which come from an arena of their own.
void* TakeElementRecord(std::size_t size);
void GiveElementRecord(void* p, std::size_t size) noexcept;
// Gives back every sparse element at once when count is the number the
// arena holds (the caller is dropping all of them, having counted them):
// true when it did; false when they must be given back one by one.
bool GiveAllElementRecords(std::size_t count) noexcept;
// Bytes the arenas hold from the system.
std::size_t RecordArenaBytes() noexcept;

} // namespace kav
