// How the process's heap takes memory from the system.
#pragma once

namespace kav {

// Lets the heap grow in large steps whose memory the kernel may back with
// large pages, and keeps big arrays in the heap for reuse. A problem of
// 10,000 equations touches some 20 MB of fresh memory, and on a virtual
// machine each 4 KB page costs 10 microseconds or more the first time it is
// touched; a large page costs about the same once for 2 MB. Called once at
// the start of a program, before its first large allocations; does nothing
// where the C library or the kernel offers no such thing.
void UseLargePagesForTheHeap();

// Whether UseLargePagesForTheHeap has set the heap up for large pages: the
// other memory a large problem fills in bulk (the arenas of its records) then
// asks for them too.
bool LargePagesInUse();

} // namespace kav
