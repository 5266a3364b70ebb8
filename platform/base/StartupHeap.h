#pragma once
// The main window's start-up makes a few thousand widgets and paints full-screen images;
// on a fresh heap every first touch of a 4 KB page is a page fault, and on a virtual
// machine those faults cost more than the widgets themselves. The heap is grown once, up
// front, and offered to the kernel for 2 MB pages; large buffers (window images) come
// from the heap too, so a repaint reuses pages already in place instead of mapping fresh
// ones each time.

#include <cstddef>

// Call first thing in main, on the thread that makes the windows. `bytes` of heap are
// reserved beyond what is in use; the heap is never trimmed below that again. Does
// nothing where the allocator is not the C library's (sanitizer builds).
void ReserveStartupHeap(std::size_t bytes);
