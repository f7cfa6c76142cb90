#pragma once

#include <cstddef>
#include <cstdint>

// Fresh memory is dear at start: each page the process touches for the first time costs a page
// fault, and before its first frame Tavix touches megabytes of it (the store, the fonts, the views,
// the window's backing image), a page fault for every 4 KiB. Made first thing in main, before any
// thread starts, this lays the heap out so that most of that memory faults in 2 MiB at a time:
// - the heap is grown once, by `reserve` bytes of address space, over a range the kernel may back
//   with huge pages (nothing is touched here: a page costs only when it is first used);
// - blocks are cut from that range while it lasts, the large ones too (the window's backing image);
// - every thread allocates from the one heap, so the threads that read the store and the fonts
//   while Qt starts fill the same range instead of heaps of their own;
// - the sliver of the heap below the first huge-page boundary is held back until release(), so that
//   the start's allocations land where huge pages can back them.
// Where the C library or the kernel offers none of this, nothing changes.
class StartupHeap {
public:
    static constexpr std::size_t kDefaultReserve = 32u << 20;

    explicit StartupHeap(std::size_t reserve = kDefaultReserve);
    // Releases what is still held back.
    ~StartupHeap();

    StartupHeap(const StartupHeap&) = delete;
    StartupHeap& operator=(const StartupHeap&) = delete;

    // Gives the held-back sliver to the heap (once the window is up, it is as good as any memory)
    // and lets the heap hand its free top back again.
    void release();

    // The range laid out for huge pages; empty when nothing could be.
    std::uintptr_t hugePagesFrom() const { return m_hugeFrom; }
    std::uintptr_t hugePagesTo() const { return m_hugeTo; }

private:
    std::size_t m_reserve;
    bool m_released = false;
    void* m_heldBack = nullptr;
    std::uintptr_t m_hugeFrom = 0;
    std::uintptr_t m_hugeTo = 0;
};
