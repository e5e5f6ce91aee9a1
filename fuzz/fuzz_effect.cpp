// Fuzzes the effect's entry point with arbitrary records, sizes, strides, line lengths,
// direction counts and overlaps of source and destination (layout in effect_input.h).
// What is checked, against the contract in corvexa.h:
// - the status is exactly the first problem in the documented order of checks;
// - the effect touches no memory but the blocks it was given: each block is allocated at
//   exactly its rows' bytes (AddressSanitizer guards both ends) with its row padding
//   poisoned where the shadow memory can express it, and a record the effect must refuse
//   points at a page that cannot be read or written;
// - on an error nothing is written; on success only the destination's pixel bytes change
//   (never its padding, never the source outside it), they are grey (blue = green = red),
//   a flat white source gives white, and they equal a reference run of the same call into a
//   separate block, whatever the overlap.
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

// The header's checks of one record, in the order of the codes.
int32_t RecordProblem(const ImageDescriptor& d) {
    if (d.Pointer == nullptr) return CORVEXA_ERR_NULL_PIXELS;
    if (d.Width < 1 || d.Height < 1) return CORVEXA_ERR_SIZE;
    if (d.Channels != 3) return CORVEXA_ERR_CHANNELS;
    if (int64_t{d.Stride} < int64_t{d.Width} * 3) return CORVEXA_ERR_STRIDE;
    if (int64_t{d.Stride} * d.Height > INT32_MAX) return CORVEXA_ERR_OVERFLOW;
    return CORVEXA_OK;
}

// The status the header promises: the first problem found, in its documented order.
int32_t Expected(const ImageDescriptor* src, const ImageDescriptor* dst, int32_t lineLength,
                 int32_t directions) {
    if (src == nullptr || dst == nullptr) return CORVEXA_ERR_NULL_RECORD;
    if (int32_t s = RecordProblem(*src)) return s;
    if (int32_t s = RecordProblem(*dst)) return s;
    if (src->Width != dst->Width || src->Height != dst->Height) return CORVEXA_ERR_SIZE_MISMATCH;
    if (lineLength < 1 || lineLength > CORVEXA_MAX_LINE_LENGTH) return CORVEXA_ERR_LINE_LENGTH;
    if (directions < 1 || directions > CORVEXA_MAX_DIRECTIONS) return CORVEXA_ERR_DIRECTIONS;
    return CORVEXA_OK;
}

// `rows` rows of `stride` bytes, `width` pixels each, from the heap, so AddressSanitizer's
// red zones sit right before its first and after its last byte.
class Block {
public:
    Block(int32_t width, int32_t stride, int32_t rows)
        : width_(width),
          stride_(stride),
          rows_(rows),
          bytes_(static_cast<std::size_t>(int64_t{stride} * rows)) {
        data_ = static_cast<std::uint8_t*>(std::malloc(bytes_));
        Require(data_ != nullptr, "out of memory");
    }
    ~Block() {
        Unpoison();
        std::free(data_);
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return bytes_; }
    std::uint8_t* Row(int32_t y) const { return data_ + int64_t{y} * stride_; }

    // Pixel bytes from `fill` (repeated; a pattern when empty), padding bytes a pattern too.
    void Fill(const std::uint8_t* fill, std::size_t fillSize) {
        for (std::size_t i = 0; i < bytes_; ++i)
            data_[i] = fillSize ? fill[i % fillSize] : static_cast<std::uint8_t>(i * 131 + 17);
        for (int32_t y = 0; y < rows_; ++y)
            for (int64_t i = int64_t{width_} * 3; i < stride_; ++i)
                Row(y)[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    }

    // Poisons each row's padding: reading or writing it is then reported. Shadow memory
    // can only mark the tail of an 8-byte granule, so padding followed by the next row's
    // pixels inside one granule stays readable; comparing the bytes afterwards catches
    // writes there.
    void Poison() {
        for (int32_t y = 0; y < rows_; ++y)
            ASAN_POISON_MEMORY_REGION(Row(y) + int64_t{width_} * 3, stride_ - int64_t{width_} * 3);
    }
    void Unpoison() { ASAN_UNPOISON_MEMORY_REGION(data_, bytes_); }

private:
    int32_t width_;
    int32_t stride_;
    int32_t rows_;
    std::size_t bytes_;
    std::uint8_t* data_ = nullptr;
};

struct Read {
    ImageDescriptor record{};
    bool nullPixels = false;
    bool nullRecord = false;
};

Read ReadRecord(const std::uint8_t* data, std::size_t size, fuzz::Field first) {
    auto f = [&](int offset) {
        return fuzz::ReadField(data, size, static_cast<fuzz::Field>(first + offset));
    };
    Read r;
    ImageDescriptor& d = r.record;
    d.Width = f(0).value;
    d.Height = f(1).value;
    const fuzz::FieldValue padding = f(2);
    d.Stride = padding.raw ? padding.value
                           : static_cast<int32_t>(std::min<int64_t>(
                                 INT32_MAX, int64_t{d.Width} * 3 + padding.value));
    d.Channels = f(3).value;
    d.Reserved1 = f(4).value;
    d.Reserved2 = f(5).value;
    const int32_t null = f(6).value;
    r.nullPixels = (null & 1) != 0;
    r.nullRecord = (null & 2) != 0;
    return r;
}

bool FitsBudget(const ImageDescriptor& d) { return int64_t{d.Stride} * d.Height <= kMaxBlockBytes; }

// The destination's pixel bytes, row by row.
bool SamePixels(const ImageDescriptor& a, const ImageDescriptor& b) {
    for (int32_t y = 0; y < a.Height; ++y)
        if (std::memcmp(a.Pointer + int64_t{y} * a.Stride, b.Pointer + int64_t{y} * b.Stride,
                        static_cast<std::size_t>(a.Width) * 3) != 0)
            return false;
    return true;
}

bool AllGrey(const ImageDescriptor& d) {
    for (int32_t y = 0; y < d.Height; ++y) {
        const std::uint8_t* row = d.Pointer + int64_t{y} * d.Stride;
        for (int32_t x = 0; x < d.Width; ++x)
            if (row[3 * x] != row[3 * x + 1] || row[3 * x] != row[3 * x + 2]) return false;
    }
    return true;
}

// Whether every pixel byte is 255.
bool White(const ImageDescriptor& d) {
    for (int32_t y = 0; y < d.Height; ++y) {
        const std::uint8_t* row = d.Pointer + int64_t{y} * d.Stride;
        if (!std::all_of(row, row + int64_t{d.Width} * 3, [](std::uint8_t v) { return v == 255; }))
            return false;
    }
    return true;
}

// True when every byte of `block` outside the pixel bytes of `dst` equals `before`.
bool OnlyPixelsChanged(const Block& block, const std::vector<std::uint8_t>& before,
                       const ImageDescriptor* dst) {
    std::vector<bool> pixel(block.size(), false);
    if (dst != nullptr && dst->Pointer >= block.data() &&
        dst->Pointer < block.data() + block.size())
        for (int32_t y = 0; y < dst->Height; ++y) {
            const std::size_t at =
                static_cast<std::size_t>(dst->Pointer - block.data()) + int64_t{y} * dst->Stride;
            std::fill_n(pixel.begin() + static_cast<std::ptrdiff_t>(at), int64_t{dst->Width} * 3,
                        true);
        }
    for (std::size_t i = 0; i < block.size(); ++i)
        if (!pixel[i] && block.data()[i] != before[i]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz;
    Read src = ReadRecord(data, size, kSrcWidth);
    Read dst = src;
    if (ReadField(data, size, kDstLikeSrc).value != 0) dst = ReadRecord(data, size, kDstWidth);
    const int32_t overlap = ReadField(data, size, kOverlap).value;
    const int32_t lineLength = ReadField(data, size, kLineLength).value;
    const int32_t directions = ReadField(data, size, kDirections).value;
    const std::uint8_t* pixels = size > kHeaderBytes ? data + kHeaderBytes : nullptr;
    const std::size_t pixelBytes = size > kHeaderBytes ? size - kHeaderBytes : 0;

    // Records the effect must refuse point at the trap page; valid ones get real memory.
    src.record.Pointer = src.nullPixels ? nullptr : TrapPage();
    dst.record.Pointer = dst.nullPixels ? nullptr : TrapPage();
    const bool srcValid = !src.nullRecord && RecordProblem(src.record) == CORVEXA_OK;
    const bool dstValid = !dst.nullRecord && RecordProblem(dst.record) == CORVEXA_OK;
    if ((srcValid && !FitsBudget(src.record)) || (dstValid && !FitsBudget(dst.record))) return -1;
    const ImageDescriptor* srcArg = src.nullRecord ? nullptr : &src.record;
    const ImageDescriptor* dstArg = dst.nullRecord ? nullptr : &dst.record;
    const int32_t expected = Expected(srcArg, dstArg, lineLength, directions);
    if (expected == CORVEXA_OK &&
        int64_t{src.record.Width} * src.record.Height * lineLength * directions > kMaxWork)
        return -1;

    // Memory: the source's block, and the destination either in a block of its own or in
    // one shared with the source, shifted by half the picture down or up.
    const ImageDescriptor& s = src.record;
    const bool shared = overlap != kSeparate && srcValid && dstValid &&
                        s.Width == dst.record.Width && s.Height == dst.record.Height &&
                        s.Stride == dst.record.Stride;
    const int32_t shift = !shared || overlap == kSameMemory ? 0 : std::max(1, s.Height / 2);
    std::unique_ptr<Block> srcBlock, dstBlock;
    if (srcValid) {
        srcBlock = std::make_unique<Block>(s.Width, s.Stride, s.Height + shift);
        srcBlock->Fill(pixels, pixelBytes);
        src.record.Pointer = srcBlock->Row(overlap == kShiftedUp ? shift : 0);
    }
    if (shared) {
        dst.record.Pointer = srcBlock->Row(overlap == kShiftedDown ? shift : 0);
    } else if (dstValid) {
        dstBlock = std::make_unique<Block>(dst.record.Width, dst.record.Stride, dst.record.Height);
        dstBlock->Fill(nullptr, 0);
        dst.record.Pointer = dstBlock->data();
    }
    std::vector<std::uint8_t> srcBefore, dstBefore;
    if (srcBlock) srcBefore.assign(srcBlock->data(), srcBlock->data() + srcBlock->size());
    if (dstBlock) dstBefore.assign(dstBlock->data(), dstBlock->data() + dstBlock->size());

    // The reference: the same call from a copy of the source into a separate block.
    std::unique_ptr<Block> refSrc, refDst;
    ImageDescriptor refSrcRecord = src.record, refDstRecord = dst.record;
    if (expected == CORVEXA_OK) {
        refSrc = std::make_unique<Block>(s.Width, s.Stride, s.Height);
        for (int32_t y = 0; y < s.Height; ++y)
            std::memcpy(refSrc->Row(y), src.record.Pointer + int64_t{y} * s.Stride,
                        static_cast<std::size_t>(s.Stride));
        refDst = std::make_unique<Block>(s.Width, dst.record.Stride, s.Height);
        refDst->Fill(nullptr, 0);
        refSrcRecord.Pointer = refSrc->data();
        refDstRecord.Pointer = refDst->data();
    }

    if (srcBlock) srcBlock->Poison();
    if (dstBlock) dstBlock->Poison();
    const int32_t status = PencilDrawing(srcArg, dstArg, lineLength, directions);
    if (srcBlock) srcBlock->Unpoison();
    if (dstBlock) dstBlock->Unpoison();

    Require(status == expected, "the status is not the first problem in the header's order");
    if (expected != CORVEXA_OK) {
        Require(!srcBlock || OnlyPixelsChanged(*srcBlock, srcBefore, nullptr),
                "a refused call wrote memory");
        Require(!dstBlock || OnlyPixelsChanged(*dstBlock, dstBefore, nullptr),
                "a refused call wrote memory");
        return 0;
    }
    Require(OnlyPixelsChanged(*srcBlock, srcBefore, shared ? &dst.record : nullptr),
            "the call wrote the source, its padding or memory outside the destination's pixels");
    Require(!dstBlock || OnlyPixelsChanged(*dstBlock, dstBefore, &dst.record),
            "the call wrote the destination's row padding");
    Require(AllGrey(dst.record), "the result is not grey");
    if (White(refSrcRecord)) Require(White(dst.record), "a white source did not give white");

    refSrc->Poison();
    refDst->Poison();
    Require(PencilDrawing(&refSrcRecord, &refDstRecord, lineLength, directions) == CORVEXA_OK,
            "the reference run failed");
    refSrc->Unpoison();
    refDst->Unpoison();
    Require(SamePixels(refDstRecord, dst.record),
            "the result differs from a run into a separate block");
    return 0;
}
