#include "app/shell/StartupHeap.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

constexpr std::uintptr_t kHugePage = 2u << 20;
constexpr std::uintptr_t kPage = 4096;
constexpr std::size_t kLargestFromHeapWhenGrowing = 1u << 20;
// The C library's own padding of each growth of the heap.
constexpr std::size_t kDefaultTopPad = 128u << 10;

} // namespace

StartupHeap::StartupHeap(std::size_t reserve)
    : m_reserve(reserve)
{
#if defined(__GLIBC__)
    // One heap for every thread. Free memory at the top of the heap is kept up to twice the
    // reserve, so that the reserve is not handed back before it is used. Blocks up to 1 MiB come
    // from the heap (the block that grows it below among them) when its free top is too small.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TRIM_THRESHOLD, int(2 * reserve));
    mallopt(M_MMAP_THRESHOLD, int(kLargestFromHeapWhenGrowing));

    // A block larger than the heap's free top makes the heap grow, by the block and the padding;
    // freed, it leaves the whole reserve at the top, its pages untouched. A volatile pointer keeps
    // the compiler from dropping the pair.
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    mallopt(M_TOP_PAD, int(reserve));
    void* volatile grown = std::malloc(mallinfo2().keepcost + 1);
    std::free(grown);
    mallopt(M_TOP_PAD, int(kDefaultTopPad));
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t hugeFrom = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t hugeTo = end & ~(kHugePage - 1);
    if (start == std::uintptr_t(-1) || hugeTo <= hugeFrom
        || madvise(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE) != 0)
        return;
    m_hugeFrom = hugeFrom;
    m_hugeTo = hugeTo;

    // New blocks are cut from the bottom of the free top; what lies below the boundary is held back
    // (untouched, so it costs no memory), a page short of it for the held block's own bookkeeping.
    const std::uintptr_t topFrom = end - mallinfo2().keepcost;
    if (topFrom < hugeFrom && hugeFrom - topFrom > 2 * kPage)
        m_heldBack = std::malloc(hugeFrom - topFrom - kPage);
#else
    (void)reserve;
#endif
}

StartupHeap::~StartupHeap()
{
    release();
}

void StartupHeap::release()
{
    std::free(m_heldBack);
    m_heldBack = nullptr;
#if defined(__GLIBC__)
    // From now on the heap's free top is handed back past half the reserve, as a long run asks.
    if (m_hugeTo > m_hugeFrom && !m_released)
        mallopt(M_TRIM_THRESHOLD, int(m_reserve / 2));
#endif
    m_released = true;
}
