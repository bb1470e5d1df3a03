#pragma once
// On virtual machines the first touch of each 4 KB page of fresh memory traps to the hypervisor and costs more
// than most of the work that touches it: the window a start builds (its controls, fonts, database rows and the
// window's backing store) touches several megabytes. The heap the start works in is laid on transparent huge
// pages instead, one fault per 2 MB. Where the system has no huge pages (or another allocator is in use, as
// under the sanitizers) this does nothing.
namespace StartHeap {

// Once, first thing in main, before the start allocates.
void layOnHugePages();

} // namespace StartHeap
