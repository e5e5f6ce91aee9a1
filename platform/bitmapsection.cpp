#include "bitmapsection.h"

#include <sys/mman.h>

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
// stays on the heap so overruns are still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void BitmapSection::SetByteLimit(std::size_t bytes) { g_byteLimit = bytes; }

std::unique_ptr<BitmapSection> BitmapSection::Create(int32_t width, int32_t height) {
    if (width < 1 || height < 1) return nullptr;
    const int64_t stride = StrideFor(width);
    const int64_t bytes = stride * height;
    if (stride > std::numeric_limits<int32_t>::max() || bytes > std::numeric_limits<int32_t>::max())
        return nullptr;
    const std::size_t limit = g_byteLimit;
    if (limit != 0 && static_cast<std::size_t>(bytes) > limit) return nullptr;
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
            new BitmapSection(width, height, static_cast<int32_t>(stride), raw, mapped, bits));
    }
    // calloc hands out zeroed memory; the extra bytes let the block start on a 64-byte line.
    void* raw = std::calloc(static_cast<std::size_t>(bytes) + kAlignment, 1);
    if (raw == nullptr) return nullptr;
    const auto addr = reinterpret_cast<std::uintptr_t>(raw);
    auto* bits = reinterpret_cast<std::uint8_t*>((addr + kAlignment - 1) & ~(kAlignment - 1));
    return std::unique_ptr<BitmapSection>(
        new BitmapSection(width, height, static_cast<int32_t>(stride), raw, 0, bits));
}

BitmapSection::BitmapSection(int32_t width, int32_t height, int32_t stride, void* raw,
                             std::size_t mapped, std::uint8_t* bits)
    : width_(width), height_(height), stride_(stride), raw_(raw), mapped_(mapped), bits_(bits) {}

BitmapSection::~BitmapSection() {
    if (mapped_ != 0) {
        munmap(raw_, mapped_);
    } else {
        std::free(raw_);
    }
}

}  // namespace platform
