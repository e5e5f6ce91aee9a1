#include "bitmapsection.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <limits>

namespace platform {

namespace {

std::atomic<std::size_t> g_byteLimit{0};
constexpr std::size_t kAlignment = 64;

// Blocks from this size on are mapped directly, on 2 MB boundaries, and offered to the
// kernel for huge pages: a photo's block then takes a few dozen page faults instead of
// thousands, which dominates opening a large picture. Under AddressSanitizer every block
// stays on the heap so overruns are still caught: neither these nor shared blocks are made
// unless asked for.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::atomic<std::uint64_t> g_nextSerial{1};
std::atomic<std::size_t> g_sharedFrom{0};

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// A zero-filled block of `bytes` in a memory file of its own, mapped at its start; false
// when the file or its mapping cannot be had. The pages are made present and writable at
// once: one pass over the block costs far less than a fault for each page at its first
// write (a shared mapping's MAP_POPULATE would map them for reading only).
bool MapShared(std::size_t bytes, int* fd, void** raw, std::size_t* mapped) {
    const std::size_t size = (bytes + PageSize() - 1) / PageSize() * PageSize();
    const int file = memfd_create("tessorin-picture", MFD_CLOEXEC);
    if (file < 0) return false;
    if (ftruncate(file, static_cast<off_t>(size)) != 0) {
        close(file);
        return false;
    }
    void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (start == MAP_FAILED) {
        close(file);
        return false;
    }
    // Without the advice (kernels before 5.14) the pages come at their first touch.
    madvise(start, size, MADV_POPULATE_WRITE);
    *fd = file;
    *raw = start;
    *mapped = size;
    return true;
}

}  // namespace

void BitmapSection::SetByteLimit(std::size_t bytes) { g_byteLimit = bytes; }

void BitmapSection::SetSharedFrom(std::size_t bytes) { g_sharedFrom = bytes; }

std::unique_ptr<BitmapSection> BitmapSection::Create(int32_t width, int32_t height, Memory memory) {
    if (width < 1 || height < 1) return nullptr;
    const int64_t stride = StrideFor(width);
    const int64_t bytes = stride * height;
    if (stride > std::numeric_limits<int32_t>::max() || bytes > std::numeric_limits<int32_t>::max())
        return nullptr;
    const std::size_t limit = g_byteLimit;
    if (limit != 0 && static_cast<std::size_t>(bytes) > limit) return nullptr;
    const std::size_t chosen = g_sharedFrom;
    const bool shared =
        memory == Memory::kShared ||
        (memory == Memory::kShareable &&
         (chosen != 0 ? static_cast<std::size_t>(bytes) >= chosen
                      : kMapLargeBlocks && static_cast<std::size_t>(bytes) >= kSharedFrom));
    if (shared) {
        int fd = -1;
        void* raw = nullptr;
        std::size_t mapped = 0;
        if (MapShared(static_cast<std::size_t>(bytes), &fd, &raw, &mapped)) {
            return std::unique_ptr<BitmapSection>(
                new BitmapSection(width, height, static_cast<int32_t>(stride), raw, mapped,
                                  static_cast<std::uint8_t*>(raw), fd));
        }
        // Without a memory file (out of descriptors, say) a shareable block is still
        // made, privately; the host then copies its pixels.
        if (memory == Memory::kShared) return nullptr;
    }
    if (kMapLargeBlocks && static_cast<std::size_t>(bytes) >= kHugePage) {
        // Fresh anonymous pages read as zero. The extra huge page lets the block start on
        // a 2 MB boundary.
        const std::size_t mapped = static_cast<std::size_t>(bytes) + kHugePage;
        void* raw =
            mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return nullptr;
        const auto addr = reinterpret_cast<std::uintptr_t>(raw);
        auto* bits = reinterpret_cast<std::uint8_t*>((addr + kHugePage - 1) & ~(kHugePage - 1));
        madvise(bits, static_cast<std::size_t>(bytes), MADV_HUGEPAGE);
        return std::unique_ptr<BitmapSection>(
            new BitmapSection(width, height, static_cast<int32_t>(stride), raw, mapped, bits, -1));
    }
    // calloc hands out zeroed memory; the extra bytes let the block start on a 64-byte line.
    void* raw = std::calloc(static_cast<std::size_t>(bytes) + kAlignment, 1);
    if (raw == nullptr) return nullptr;
    const auto addr = reinterpret_cast<std::uintptr_t>(raw);
    auto* bits = reinterpret_cast<std::uint8_t*>((addr + kAlignment - 1) & ~(kAlignment - 1));
    return std::unique_ptr<BitmapSection>(
        new BitmapSection(width, height, static_cast<int32_t>(stride), raw, 0, bits, -1));
}

BitmapSection::BitmapSection(int32_t width, int32_t height, int32_t stride, void* raw,
                             std::size_t mapped, std::uint8_t* bits, int sharedFd)
    : width_(width),
      height_(height),
      stride_(stride),
      raw_(raw),
      mapped_(mapped),
      bits_(bits),
      sharedFd_(sharedFd),
      serial_(g_nextSerial.fetch_add(1)) {}

BitmapSection::~BitmapSection() {
    if (sharedFd_ >= 0) close(sharedFd_);
    if (mapped_ != 0) {
        munmap(raw_, mapped_);
    } else {
        std::free(raw_);
    }
}

}  // namespace platform
