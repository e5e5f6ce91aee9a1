#include "arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace corvexa {
namespace {

size_t RoundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

size_t PageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// Blocks smaller than half a huge page stay in ordinary pages: a huge page would mostly
// hold memory the call never touches.
size_t Granule(size_t bytes) {
    return bytes >= Arena::kHugePage / 2 ? Arena::kHugePage : PageSize();
}

}  // namespace

Arena::~Arena() { Release(); }

void Arena::Release() {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

bool Arena::Reserve(size_t bytes) {
    if (bytes <= size_) return false;
    Release();
    const size_t granule = Granule(bytes);
    const size_t size = RoundUp(bytes, granule);
    // One granule more than needed, so that a start on a granule boundary can be cut out:
    // only whole aligned 2 MiB ranges can be huge pages.
    const size_t mapped = granule > PageSize() ? size + granule : size;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<uint8_t*>(p);
    if (mapped > size) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        const size_t head = RoundUp(at, granule) - at;
        if (head > 0) munmap(p, head);
        if (mapped - head > size) munmap(start + head + size, mapped - head - size);
        start += head;
#ifdef MADV_HUGEPAGE
        // Only advice: where the system has no huge pages to give, ordinary ones serve.
        madvise(start, size, MADV_HUGEPAGE);
#endif
    }
    data_ = start;
    size_ = size;
    return true;
}

void Arena::Shrink(size_t bytes) {
    const size_t keep = RoundUp(bytes, Granule(bytes));
    if (keep >= size_) return;
    if (keep == 0) {
        Release();
        return;
    }
    munmap(data_ + keep, size_ - keep);
    size_ = keep;
}

}  // namespace corvexa
