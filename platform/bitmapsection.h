#pragma once
// A block of 24-bit pixels that device contexts draw from and into.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// One zero-filled block of Height rows of Width pixels, 3 bytes per pixel in the order
// blue, green, red, rows top-down, each row padded to a multiple of 4 bytes. The block
// sits at a stable, 64-byte aligned address for the whole life of the section.
class BitmapSection {
public:
    // Bytes per row for a width: width * 3 rounded up to a multiple of 4.
    static constexpr int64_t StrideFor(int64_t width) { return (width * 3 + 3) & ~int64_t{3}; }

    // Makes a section, or returns null when a size is below 1, the block would exceed
    // the byte limit below, or the memory cannot be had.
    static std::unique_ptr<BitmapSection> Create(int32_t width, int32_t height);

    ~BitmapSection();
    BitmapSection(const BitmapSection&) = delete;
    BitmapSection& operator=(const BitmapSection&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Stride() const { return stride_; }
    std::uint8_t* Bits() const { return bits_; }
    std::size_t ByteSize() const { return static_cast<std::size_t>(stride_) * height_; }
    std::uint8_t* Row(int32_t y) const { return bits_ + static_cast<std::ptrdiff_t>(y) * stride_; }

    // Largest block Create will make, in bytes. Lowering it lets tests see what happens
    // when memory runs out; 0 restores the default (no limit beyond the 32-bit sizes).
    static void SetByteLimit(std::size_t bytes);

private:
    BitmapSection(int32_t width, int32_t height, int32_t stride, void* raw, std::size_t mapped,
                  std::uint8_t* bits);

    int32_t width_;
    int32_t height_;
    int32_t stride_;
    void* raw_;
    std::size_t mapped_;  // bytes mapped at raw_, or 0 when raw_ came from calloc
    std::uint8_t* bits_;
};

}  // namespace platform
