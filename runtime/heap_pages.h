// How the process's heap takes memory from the system.
#pragma once

#include <cstddef>

namespace kav {

// Lets the heap grow in large steps whose memory the kernel may back with
// large pages, and keeps big arrays in the heap for reuse. A problem of
// 10,000 equations touches some 20 MB of fresh memory, and on a virtual
// machine each 4 KB page costs 10 microseconds or more the first time it is
// touched; a large page costs about the same once for 2 MB. Called once at
// the start of a program, before its first large allocations; asks for large
// pages only where the kernel offers them, and does nothing where the C
// library offers no such thing.
void UseLargePagesForTheHeap();

// Where the process gets small pages only (large pages disabled for it, as
// PR_SET_THP_DISABLE does, or for the whole system), makes the first bytes of
// the heap's free top present in one call, ahead of the blocks that will be
// carved from it (those present already cost nothing more): a fault at the first touch of each page costs tens of
// microseconds on a virtual machine, a page made present in bulk about one.
// Callers ask in step with the memory a large problem fills (the record
// arenas do). Where large pages serve, marks for them instead what the heap
// has grown beyond its first step since (a problem of 10,000 equations that
// fills in takes some 150 MB). Does nothing where the program did not set
// its heap up (UseLargePagesForTheHeap), or where the system cannot.
void FaultInHeapAhead(std::size_t bytes);

// Whether UseLargePagesForTheHeap has set the heap up for large pages: the
// other memory a large problem fills in bulk (the arenas of its records) then
// asks for them too.
bool LargePagesInUse();

} // namespace kav
