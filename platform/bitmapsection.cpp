#include "bitmapsection.h"

#include <atomic>
#include <cstdlib>
#include <limits>

namespace platform {

namespace {
std::atomic<std::size_t> g_byteLimit{0};
constexpr std::size_t kAlignment = 64;
}  // namespace

void BitmapSection::SetByteLimit(std::size_t bytes) { g_byteLimit = bytes; }

std::unique_ptr<BitmapSection> BitmapSection::Create(int32_t width, int32_t height) {
    if (width < 1 || height < 1) return nullptr;
    const int64_t stride = StrideFor(width);
    const int64_t bytes = stride * height;
    if (stride > std::numeric_limits<int32_t>::max() ||
        bytes > std::numeric_limits<int32_t>::max())
        return nullptr;
    const std::size_t limit = g_byteLimit;
    if (limit != 0 && static_cast<std::size_t>(bytes) > limit) return nullptr;
    // calloc hands out zeroed pages without touching them for large blocks, which keeps
    // big pictures cheap to make; the extra bytes let the block start on a 64-byte line.
    void* raw = std::calloc(static_cast<std::size_t>(bytes) + kAlignment, 1);
    if (raw == nullptr) return nullptr;
    const auto addr = reinterpret_cast<std::uintptr_t>(raw);
    auto* bits = reinterpret_cast<std::uint8_t*>((addr + kAlignment - 1) & ~(kAlignment - 1));
    return std::unique_ptr<BitmapSection>(
        new BitmapSection(width, height, static_cast<int32_t>(stride), raw, bits));
}

BitmapSection::BitmapSection(int32_t width, int32_t height, int32_t stride, void* raw,
                             std::uint8_t* bits)
    : width_(width), height_(height), stride_(stride), raw_(raw), bits_(bits) {}

BitmapSection::~BitmapSection() { std::free(raw_); }

}  // namespace platform
