// Fuzzes the effect's entry point with arbitrary records, sizes, strides, line lengths and
// direction counts (layout in effect_input.h). What is checked:
// - the status is one the header documents, and its condition really holds: success only
//   for a call the header allows, an error code only when its own cause is present;
// - the effect touches no memory but the pixel bytes of the blocks it was given: each
//   block is allocated at exactly Stride * Height bytes (AddressSanitizer guards both
//   ends) and its row padding is poisoned where the shadow memory can express it; a
//   record the header calls invalid points at a page that cannot be read or written;
// - on an error nothing is written; on success the destination's padding is untouched,
//   every pixel is grey (blue = green = red), and a second run gives the same bytes.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "corvexa.h"
#include "effect_input.h"

namespace {

// Largest block the harness hands out: bigger valid calls are skipped, not run.
constexpr int64_t kMaxBlockBytes = int64_t{1} << 20;
// Largest pixels x line length x directions of a call that is run: the effect's work grows
// with all three, and under the sanitizers a 400 x 400 picture with 256-pixel strokes in
// 64 directions takes minutes. Long strokes and many directions are still tried, on
// smaller pictures.
constexpr int64_t kMaxWork = int64_t{1} << 24;
constexpr std::uint8_t kPaddingCanary = 0xA5;

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_effect: %s\n", what);
    std::abort();
}

// A page that faults on any access: the Pointer of records the effect must refuse.
std::uint8_t* TrapPage() {
    static std::uint8_t* page = [] {
        void* p = ::mmap(nullptr, static_cast<std::size_t>(::getpagesize()), PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        Require(p != MAP_FAILED, "mmap failed");
        return static_cast<std::uint8_t*>(p);
    }();
    return page;
}

struct Record {
    ImageDescriptor d{};
    bool null = false;
};

// The header's rules for one record on its own.
int32_t RecordProblem(const ImageDescriptor& d) {
    if (d.Pointer == nullptr) return CORVEXA_ERR_NULL_PIXELS;
    if (d.Width < 1 || d.Height < 1) return CORVEXA_ERR_SIZE;
    if (d.Channels != 3) return CORVEXA_ERR_CHANNELS;
    if (int64_t{d.Stride} < int64_t{d.Width} * 3) return CORVEXA_ERR_STRIDE;
    if (int64_t{d.Stride} * d.Height > INT32_MAX) return CORVEXA_ERR_OVERFLOW;
    return CORVEXA_OK;
}

bool Holds(int32_t status, const ImageDescriptor& s, const ImageDescriptor& t, int32_t lineLength,
           int32_t directions) {
    auto either = [&](auto pred) { return pred(s) || pred(t); };
    switch (status) {
    case CORVEXA_ERR_NULL_PIXELS: return either([](const ImageDescriptor& d) { return d.Pointer == nullptr; });
    case CORVEXA_ERR_SIZE: return either([](const ImageDescriptor& d) { return d.Width < 1 || d.Height < 1; });
    case CORVEXA_ERR_CHANNELS: return either([](const ImageDescriptor& d) { return d.Channels != 3; });
    case CORVEXA_ERR_STRIDE:
        return either([](const ImageDescriptor& d) { return int64_t{d.Stride} < int64_t{d.Width} * 3; });
    case CORVEXA_ERR_OVERFLOW:
        return either([](const ImageDescriptor& d) { return int64_t{d.Stride} * d.Height > INT32_MAX; });
    case CORVEXA_ERR_SIZE_MISMATCH: return s.Width != t.Width || s.Height != t.Height;
    case CORVEXA_ERR_LINE_LENGTH: return lineLength < 1 || lineLength > 256;
    case CORVEXA_ERR_DIRECTIONS: return directions < 1 || directions > 64;
    case CORVEXA_ERR_OUT_OF_MEMORY:
    case CORVEXA_ERR_INTERNAL: return true;  // allowed for any call, but reported below
    default: return false;
    }
}

// One block of Stride * Height bytes from the heap, so AddressSanitizer's red zones sit
// right before its first and after its last byte.
class Block {
public:
    Block(const ImageDescriptor& d, const std::uint8_t* fill, std::size_t fillSize)
        : d_(d), bytes_(static_cast<std::size_t>(int64_t{d.Stride} * d.Height)) {
        data_ = static_cast<std::uint8_t*>(std::malloc(bytes_ == 0 ? 1 : bytes_));
        Require(data_ != nullptr, "out of memory");
        for (std::size_t i = 0; i < bytes_; ++i)
            data_[i] = fillSize ? fill[i % fillSize] : static_cast<std::uint8_t>(i * 131 + 17);
        for (int32_t y = 0; y < d.Height; ++y)
            std::memset(Padding(y), kPaddingCanary, PaddingBytes());
    }
    ~Block() {
        Unpoison();
        std::free(data_);
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return bytes_; }

    // Poisons each row's padding: reading or writing it is then reported. Shadow memory
    // can only mark the tail of an 8-byte granule, so padding followed by the next row's
    // pixels inside one granule stays readable; the canaries catch writes there.
    void Poison() { for (int32_t y = 0; y < d_.Height; ++y) ASAN_POISON_MEMORY_REGION(Padding(y), PaddingBytes()); }
    void Unpoison() { ASAN_UNPOISON_MEMORY_REGION(data_, bytes_); }

    bool PaddingIntact() const {
        for (int32_t y = 0; y < d_.Height; ++y)
            for (std::size_t i = 0; i < PaddingBytes(); ++i)
                if (Padding(y)[i] != kPaddingCanary) return false;
        return true;
    }

    bool AllGrey() const {
        for (int32_t y = 0; y < d_.Height; ++y) {
            const std::uint8_t* row = data_ + int64_t{y} * d_.Stride;
            for (int32_t x = 0; x < d_.Width; ++x)
                if (row[3 * x] != row[3 * x + 1] || row[3 * x] != row[3 * x + 2]) return false;
        }
        return true;
    }

private:
    std::uint8_t* Padding(int32_t y) const { return data_ + int64_t{y} * d_.Stride + int64_t{d_.Width} * 3; }
    std::size_t PaddingBytes() const { return static_cast<std::size_t>(d_.Stride - int64_t{d_.Width} * 3); }

    ImageDescriptor d_;
    std::size_t bytes_;
    std::uint8_t* data_ = nullptr;
};

ImageDescriptor ReadRecord(const std::uint8_t* data, std::size_t size, fuzz::Field first, bool& null) {
    using fuzz::Field;
    auto f = [&](int offset) { return fuzz::ReadField(data, size, static_cast<Field>(first + offset)); };
    ImageDescriptor d{};
    d.Width = f(0).value;
    d.Height = f(1).value;
    const fuzz::FieldValue padding = f(2);
    d.Stride = padding.raw ? padding.value
                           : static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t{d.Width} * 3 + padding.value));
    d.Channels = f(3).value;
    d.Reserved1 = f(4).value;
    d.Reserved2 = f(5).value;
    null = f(6).value != 0;
    return d;
}

bool Fits(const ImageDescriptor& d) {
    return RecordProblem(d) == CORVEXA_OK && int64_t{d.Stride} * d.Height <= kMaxBlockBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz;
    bool srcNull = false, dstNull = false;
    ImageDescriptor src = ReadRecord(data, size, kSrcWidth, srcNull);
    ImageDescriptor dst = src;
    dstNull = srcNull;
    if (ReadField(data, size, kDstLikeSrc).value != 0) dst = ReadRecord(data, size, kDstWidth, dstNull);
    const bool inPlace = ReadField(data, size, kInPlace).value == 1;
    const int32_t lineLength = ReadField(data, size, kLineLength).value;
    const int32_t directions = ReadField(data, size, kDirections).value;
    const std::uint8_t* pixels = size > kHeaderBytes ? data + kHeaderBytes : nullptr;
    const std::size_t pixelBytes = size > kHeaderBytes ? size - kHeaderBytes : 0;

    // Valid records get real memory when it is small enough; the rest point at the trap.
    src.Pointer = srcNull ? nullptr : TrapPage();
    dst.Pointer = dstNull ? nullptr : TrapPage();
    const bool srcValid = RecordProblem(src) == CORVEXA_OK;
    const bool dstValid = RecordProblem(dst) == CORVEXA_OK;
    if ((srcValid && !Fits(src)) || (dstValid && !Fits(dst))) return -1;

    std::unique_ptr<Block> srcBlock, dstBlock;
    if (srcValid) {
        srcBlock = std::make_unique<Block>(src, pixels, pixelBytes);
        src.Pointer = srcBlock->data();
    }
    const bool sameMemory = inPlace && srcValid && dstValid && src.Stride == dst.Stride &&
                            src.Height == dst.Height;
    if (sameMemory) {
        dst.Pointer = src.Pointer;
    } else if (dstValid) {
        dstBlock = std::make_unique<Block>(dst, nullptr, 0);
        dst.Pointer = dstBlock->data();
    }
    Block* out = sameMemory ? srcBlock.get() : dstBlock.get();
    std::vector<std::uint8_t> before;
    if (out != nullptr) before.assign(out->data(), out->data() + out->size());

    const bool allowed = srcValid && dstValid && src.Width == dst.Width && src.Height == dst.Height &&
                         lineLength >= 1 && lineLength <= 256 && directions >= 1 && directions <= 64;
    if (allowed && int64_t{src.Width} * src.Height * lineLength * directions > kMaxWork) return -1;
    if (srcBlock) srcBlock->Poison();
    if (dstBlock) dstBlock->Poison();
    const int32_t status = PencilDrawing(&src, &dst, lineLength, directions);
    if (srcBlock) srcBlock->Unpoison();
    if (dstBlock) dstBlock->Unpoison();

    Require(status != CORVEXA_ERR_INTERNAL, "the effect reported an internal failure");
    Require(status != CORVEXA_ERR_OUT_OF_MEMORY, "the effect ran out of memory on a small picture");
    if (!allowed) {
        Require(status != CORVEXA_OK, "a call the header forbids succeeded");
        Require(Holds(status, src, dst, lineLength, directions), "the status names a cause that is not there");
        if (out != nullptr)
            Require(std::memcmp(before.data(), out->data(), before.size()) == 0, "a refused call wrote pixels");
        return 0;
    }
    Require(status == CORVEXA_OK, "a valid call failed");
    Require(out->PaddingIntact(), "the effect wrote row padding");
    Require(out->AllGrey(), "the result is not grey");
    if (!sameMemory) {
        // Same input, same bytes: run again into a fresh destination.
        Block second(dst, nullptr, 0);
        ImageDescriptor dst2 = dst;
        dst2.Pointer = second.data();
        Require(PencilDrawing(&src, &dst2, lineLength, directions) == CORVEXA_OK, "a second run failed");
        Require(std::memcmp(second.data(), out->data(), out->size()) == 0, "two runs gave different bytes");
    }
    return 0;
}
