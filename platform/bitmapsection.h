#pragma once
// A block of 24-bit pixels that device contexts draw from and into.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// One zero-filled block of Height rows of Width pixels, 3 bytes per pixel in the order
// blue, green, red, rows top-down, each row padded to a multiple of 4 bytes. The block
// sits at a stable, 64-byte aligned address for the whole life of the section.
//
// A block may live in shared memory (a memory file of its own, mapped at its start), so
// that another process, such as the effect host, can map the same pixels through the
// file's descriptor instead of having them copied.
class BitmapSection {
public:
    // Bytes per row for a width: width * 3 rounded up to a multiple of 4.
    static constexpr int64_t StrideFor(int64_t width) { return (width * 3 + 3) & ~int64_t{3}; }

    enum class Memory {
        // Private memory: huge pages for large blocks, the heap for small ones.
        kPrivate,
        // For pictures an effect host may be given: shared memory from kSharedFrom bytes
        // on, private below (and private under AddressSanitizer, where every block stays
        // on the heap so overruns are caught), so the host reads and writes the very bytes
        // the program holds. Shared blocks come in 4 KiB pages.
        kShareable,
        // Always shared memory, whatever the size.
        kShared,
    };
    static constexpr std::size_t kSharedFrom = 64 * 1024;

    // Makes a section, or returns null when a size is below 1, the block would exceed
    // the byte limit below, or the memory cannot be had.
    static std::unique_ptr<BitmapSection> Create(int32_t width, int32_t height,
                                                 Memory memory = Memory::kPrivate);

    ~BitmapSection();
    BitmapSection(const BitmapSection&) = delete;
    BitmapSection& operator=(const BitmapSection&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Stride() const { return stride_; }
    std::uint8_t* Bits() const { return bits_; }
    std::size_t ByteSize() const { return static_cast<std::size_t>(stride_) * height_; }
    std::uint8_t* Row(int32_t y) const { return bits_ + static_cast<std::ptrdiff_t>(y) * stride_; }

    // The descriptor of the memory file that holds the block at offset 0, or -1 when the
    // block is private. Owned by the section (close-on-exec); valid for its whole life.
    int SharedMemory() const { return sharedFd_; }
    // The bytes of the memory file (ByteSize rounded up to whole pages), 0 when private.
    std::size_t SharedBytes() const { return sharedFd_ >= 0 ? mapped_ : 0; }
    // A number no other section made by this process has, so a process that mapped this
    // block's memory can tell it from a later block at the same address.
    std::uint64_t Serial() const { return serial_; }

    // Largest block Create will make, in bytes. Lowering it lets tests see what happens
    // when memory runs out; 0 restores the default (no limit beyond the 32-bit sizes).
    static void SetByteLimit(std::size_t bytes);
    // The size from which kShareable blocks are shared, also under AddressSanitizer, for
    // tests and measurements that compare private and shared pictures; 0 restores the
    // default.
    static void SetSharedFrom(std::size_t bytes);

private:
    BitmapSection(int32_t width, int32_t height, int32_t stride, void* raw, std::size_t mapped,
                  std::uint8_t* bits, int sharedFd);

    int32_t width_;
    int32_t height_;
    int32_t stride_;
    void* raw_;
    std::size_t mapped_;  // bytes mapped at raw_, or 0 when raw_ came from calloc
    std::uint8_t* bits_;
    int sharedFd_;  // the memory file mapped at raw_, or -1
    std::uint64_t serial_;
};

}  // namespace platform
