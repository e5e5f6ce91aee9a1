#include "arena.h"

#include <link.h>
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

void Arena::Populate(size_t begin, size_t end) const {
    end = end < size_ ? end : size_;
    if (begin >= end) return;
    const size_t page = PageSize();
    begin = begin / page * page;
#ifdef MADV_POPULATE_WRITE
    if (madvise(data_ + begin, end - begin, MADV_POPULATE_WRITE) == 0) return;
#endif
    // Without the advice (older systems): one write per page. The block is still all zero,
    // so writing a zero changes nothing.
    for (size_t at = begin; at < end; at += page) data_[at] = 0;
}

void MapLoadedPages(const void* inside) {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            const uintptr_t self = reinterpret_cast<uintptr_t>(data);
            const size_t page = PageSize();
            bool mine = false;
            for (int i = 0; i < info->dlpi_phnum && !mine; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                mine = ph.p_type == PT_LOAD && self >= start && self < start + ph.p_memsz;
            }
            if (!mine) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) != 0) continue;
                const uintptr_t start = (info->dlpi_addr + ph.p_vaddr) / page * page;
                const uintptr_t end = info->dlpi_addr + ph.p_vaddr + ph.p_filesz;
#ifdef MADV_POPULATE_READ
                madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
#endif
            }
            return 1;
        },
        const_cast<void*>(inside));
}

}  // namespace corvexa
