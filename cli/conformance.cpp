/*
 * Checks a shared library's PencilDrawing export against a list of promises, each run in a forked
 * child so that a crash, a hang or a stray memory touch cannot take down the caller. In the child,
 * every picture lives in a Block: an anonymous mapping filled with kFill whose pixels sit against
 * inaccessible pages. Each such page is recorded in the global guards table so the fault handler
 * can name what was touched. A check builds blocks, calls the function and compares snapshots or
 * results, then sends one verdict byte and its words down a pipe. The parent waits up to a time
 * limit and reads the answer or the signal that ended the child, and RunConformance prints one
 * line per promise.
 */
#include "conformance.h"

#include <QFileInfo>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvexa.h"

namespace Cli {

namespace {

// Passed unchanged as the line length and direction count to every call meant to succeed; the
// error cases spoil copies of them instead.
constexpr int32_t kLength = 8;
constexpr int32_t kDirections = 8;
// Every byte of a block's mapping that is not a pixel holds this, so a stray write shows.
constexpr uint8_t kFill = 0xA5;

// Read once and kept; every mapping, body and guard in the child is sized in whole pages of this.
size_t PageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Smallest multiple of `to` not below `n`: 8143 rounded to 4096 gives 8192.
size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// --- In the child: guard pages and the report of a touch ------------------------------

// Inaccessible pages around the blocks, each with the words that name a touch of it.
struct Guard {
    uintptr_t begin, end;
    const void* owner;
    char what[96];
};
// A guard past this many slots is still made inaccessible by Protect but gets no slot, so a touch
// of it is not named and ends the child as a plain crash.
constexpr int kMaxGuards = 256;
Guard guards[kMaxGuards];
// Atomic because OnFault reads it from a signal handler; Protect fills a slot before raising the
// count, so the handler only walks filled slots.
std::atomic<int> guardCount{0};
// The write end of the pipe to the parent, set in the child just after the fork; Check reads the
// first byte as the verdict and the rest as the text.
int reportFd = -1;

// Sends the answer ('H' held, 'B' broken, then what was seen) to the parent.
void Send(char verdict, const char* text) {
    // The verdict byte goes first and alone; if it cannot be written nothing more is tried, and
    // the loop below resends the remainder after a partial write.
    char head = verdict;
    if (write(reportFd, &head, 1) != 1) return;
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(reportFd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// A fault on a guard page is a touch outside the blocks: reported as the broken promise.
// Any other fault ends the child as the crash it is.
void OnFault(int sig, siginfo_t* info, void* context) {
    // si_addr is the faulting address; it is matched against each guard's half-open range [begin,
    // end).
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    const int count = guardCount.load();
    for (int i = 0; i < count; ++i) {
        if (address < guards[i].begin || address >= guards[i].end) continue;
        const char* verb = "touched";
#if defined(__x86_64__)
        // Bit 1 of the page-fault error code: the access was a write.
        const auto* uc = static_cast<const ucontext_t*>(context);
        verb = (uc->uc_mcontext.gregs[REG_ERR] & 2) ? "wrote" : "read";
#else
        (void)context;
#endif
        // 160 bytes hold the longest verb, the fixed words and a `what` of up to 95 characters
        // with room to spare.
        char text[160] = "";
        std::strcat(text, verb);
        std::strcat(text, " memory ");
        std::strcat(text, guards[i].what);
        std::strcat(text, " (a guard page)");
        Send('B', text);
        // Exit status 0 after a 'B' answer makes the parent report the broken promise rather than
        // a crash.
        _exit(0);
    }
    // Blocked while this handler runs, the raised signal ends the child once it returns.
    signal(sig, SIG_DFL);
    // Check then sees the child ended by this signal and reports it as a crash.
    raise(sig);
}

// A picture block in a mapping of its own with inaccessible pages around it. Every byte
// that is not a pixel (row padding, the slack before and after) holds kFill.
class Block {
public:
    // Packed tests the slack and padding around a whole block; the two guarded-row layouts put a
    // guard page against one edge of every row, so any access past a row's start or end faults at
    // once.
    enum class Layout {
        kPacked,           // the last row's pixels end within 64 bytes of a guard page
        kGuardAfterRows,   // every row's pixels end right at a guard page
        kGuardBeforeRows,  // every row's pixels start right after a guard page
    };

    // Stride is ignored for the two guarded-row layouts, which use two pages per row.
    Block(const char* name, int32_t width, int32_t height, int32_t stride, size_t misalign = 0,
          Layout layout = Layout::kPacked)
        : name_(name), width_(width), height_(height) {
        const size_t page = PageSize();
        const size_t rowBytes = static_cast<size_t>(width) * 3;
        if (layout == Layout::kPacked) {
            stride_ = stride;
            // Bytes from the first pixel to the last: every row but the last takes a full stride,
            // the last only its pixels.
            const size_t needed = static_cast<size_t>(stride) * (height - 1) + rowBytes;
            // 64 bytes of slack plus the misalignment, rounded up to whole pages; one guard page
            // then goes on each side.
            const size_t body = RoundUp(needed + misalign + 64, page);
            Map(body + 2 * page);
            accessible_.push_back({map_ + page, body});
            const uintptr_t end = reinterpret_cast<uintptr_t>(map_ + page + body);
            // The start is pulled back to a 64-byte boundary and moved `misalign` bytes on, so the
            // last pixel ends under 64 bytes before the trailing guard. With 4096-byte pages, 61 ×
            // 43 and stride 188: needed is 8079, body 8192, the start lands 8128 bytes before the
            // body's end, and the last pixel ends 49 bytes short of the guard.
            pixels_ = reinterpret_cast<uint8_t*>((end - needed - misalign) / 64 * 64 + misalign);
            Protect(map_, page, "before the %s block");
            Protect(map_ + page + body, page, "after the %s block");
        } else {
            // Each row gets one accessible page and one guard page, so a row's Width × 3 bytes
            // must fit in a page.
            stride_ = static_cast<int32_t>(2 * page);
            const bool after = layout == Layout::kGuardAfterRows;
            // After-rows: a leading guard, then per row an accessible page and its guard.
            // Before-rows: per row a guard and an accessible page, then a closing guard. Both need
            // height × 2 pages plus one.
            Map(static_cast<size_t>(height) * stride_ + page);
            for (int32_t r = 0; r < height; ++r) {
                uint8_t* rowPages = map_ + (after ? page : 0) + static_cast<size_t>(r) * stride_;
                if (after) {
                    accessible_.push_back({rowPages, page});
                    Protect(rowPages + page, page, "just after the pixels of row %d of the %s", r);
                } else {
                    accessible_.push_back({rowPages + page, page});
                    Protect(rowPages, page, "just before the pixels of row %d of the %s", r);
                }
            }
            if (after) Protect(map_, page, "before the %s block");
            else Protect(map_ + static_cast<size_t>(height) * stride_, page, "after the %s block");
            // After-rows: the first row's pixels end exactly at its guard page; before-rows: they
            // start exactly after it. With a stride of two pages every later row lands the same
            // way in its own pair.
            pixels_ = after ? map_ + 2 * page - rowBytes : map_ + page;
        }
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() {
        // Forget this block's guards: its pages may be mapped again for another block.
        int count = guardCount.load();
        for (int i = 0; i < count; ++i)
            if (guards[i].owner == this) guards[i].begin = guards[i].end = 0;
        while (count > 0 && guards[count - 1].end == 0) --count;
        guardCount.store(count);
        munmap(map_, mapSize_);
    }

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Stride() const { return stride_; }
    uint8_t* Row(int32_t r) const { return pixels_ + static_cast<ptrdiff_t>(r) * stride_; }
    ImageDescriptor Record() const { return {width_, height_, stride_, 3, 0, pixels_, 0}; }

    // A picture with soft tones, hard edges and some grain, the same for the same seed.
    void Paint(uint32_t seed) {
        // A linear congruential sequence that depends only on the seed and the pixel's position,
        // so repainting with the same seed restores exactly the same bytes, which the repeat-call
        // checks rely on.
        uint32_t state = seed * 2654435761u + 12345u;
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) {
                state = state * 1664525u + 1013904223u;
                const bool inside = x > width_ / 4 && x < width_ * 3 / 4 && y > height_ / 3;
                const int tone = (x * 160) / width_ + (y * 60) / height_ + (inside ? 40 : 0);
                for (int c = 0; c < 3; ++c)
                    Row(y)[x * 3 + c] =
                        static_cast<uint8_t>((tone + c * 17 + ((state >> (8 + c * 5)) & 15)) & 255);
            }
    }

    void CopyPixelsFrom(const Block& other) {
        // Copies row by row at each block's own stride, so the strides may differ but the sizes
        // must match.
        for (int32_t y = 0; y < height_; ++y) std::memcpy(Row(y), other.Row(y), width_ * 3);
    }

    // Every accessible byte, in order.
    std::vector<uint8_t> Snapshot() const {
        // Ranges come in the order they were recorded, and Changes walks them in the same order,
        // so its running index lines up with this vector.
        std::vector<uint8_t> bytes;
        for (const auto& [start, size] : accessible_)
            bytes.insert(bytes.end(), start, start + size);
        return bytes;
    }

    // "" when no byte changed since `before` (pixels counted only when `pixelsToo`), else
    // how many and where the first one is.
    std::string Changes(const std::vector<uint8_t>& before, bool pixelsToo) const {
        size_t count = 0, i = 0;
        std::string first;
        for (const auto& [start, size] : accessible_)
            for (size_t k = 0; k < size; ++k, ++i) {
                const uint8_t* p = start + k;
                // With `pixelsToo` false only padding and the kFill slack are judged, so a
                // destination the call is meant to write can still be checked.
                if (*p == before[i] || (!pixelsToo && IsPixel(p))) continue;
                if (count++ == 0) first = Where(p);
            }
        if (count == 0) return {};
        // For example "3 bytes of the destination changed (first: row 2, padding byte 0)".
        return std::to_string(count) + (count == 1 ? " byte" : " bytes") + " of the " + name_ +
               " changed (first: " + first + ")";
    }

    // "" when the pixels equal `other`'s, else where they first differ.
    std::string PixelDifference(const Block& other) const {
        // Compares only each row's Width × 3 bytes at both blocks' own strides, so blocks with
        // different layouts compare by pixels alone; `other` must be at least as large.
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_ * 3; ++x)
                if (Row(y)[x] != other.Row(y)[x])
                    return "row " + std::to_string(y) + ", pixel " + std::to_string(x / 3);
        return {};
    }

private:
    struct Range {
        uint8_t* start;
        size_t size;
    };

    // A failed mapping ends the child with a broken answer that names the check, not the library.
    void Map(size_t size) {
        mapSize_ = size;
        void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            Send('B', "the check could not map memory for its pictures");
            _exit(0);
        }
        map_ = static_cast<uint8_t*>(map);
        // Filling the whole mapping before any page is protected gives every byte that is not
        // later written as a pixel the value kFill.
        std::memset(map_, kFill, size);
    }

    void Protect(uint8_t* start, size_t size, const char* format, int32_t row = -1) {
        // The page becomes inaccessible first, whether or not a slot is left to name it.
        mprotect(start, size, PROT_NONE);
        const int slot = guardCount.load();
        if (slot >= kMaxGuards) return;
        Guard& g = guards[slot];
        g.begin = reinterpret_cast<uintptr_t>(start);
        g.end = g.begin + size;
        g.owner = this;
        if (row < 0) std::snprintf(g.what, sizeof g.what, format, name_);
        else std::snprintf(g.what, sizeof g.what, format, row, name_);
        guardCount.store(slot + 1);
    }

    // Bytes before the first pixel or past the last row's pixels are slack; inside, a byte is a
    // pixel when its offset within its stride is under Width × 3.
    bool IsPixel(const uint8_t* p) const {
        if (p < pixels_) return false;
        const size_t offset = static_cast<size_t>(p - pixels_);
        if (offset >= static_cast<size_t>(stride_) * (height_ - 1) + width_ * 3) return false;
        return offset % stride_ < static_cast<size_t>(width_) * 3;
    }

    // With stride 188 and width 61, offset 190 is "row 1, byte 2" and offset 185 is "row 0,
    // padding byte 2".
    std::string Where(const uint8_t* p) const {
        const size_t blockEnd = static_cast<size_t>(stride_) * (height_ - 1) + width_ * 3;
        if (p < pixels_) return std::to_string(pixels_ - p) + " bytes before the block";
        const size_t offset = static_cast<size_t>(p - pixels_);
        if (offset >= blockEnd)
            return std::to_string(offset - blockEnd + 1) + " bytes after the block";
        const size_t row = offset / stride_, column = offset % stride_;
        if (column < static_cast<size_t>(width_) * 3)
            return "row " + std::to_string(row) + ", byte " + std::to_string(column);
        return "row " + std::to_string(row) + ", padding byte " +
               std::to_string(column - width_ * 3);
    }

    // Kept as the pointer given; every caller passes a string literal.
    const char* name_;
    int32_t width_, height_, stride_ = 0;
    uint8_t* map_ = nullptr;
    size_t mapSize_ = 0;
    uint8_t* pixels_ = nullptr;
    // The pages a check may read and compare, in address order; guard pages are never among them.
    std::vector<Range> accessible_;
};

// --- The promises ---------------------------------------------------------------------

std::string StatusName(int32_t status) {
    // Statuses 0 to −9 index this table by their negation, so −3 prints as "CORVEXA_ERR_SIZE
    // (-3)"; any other value prints as its bare number.
    static const char* const names[] = {"CORVEXA_OK",
                                        "CORVEXA_ERR_NULL_RECORD",
                                        "CORVEXA_ERR_NULL_PIXELS",
                                        "CORVEXA_ERR_SIZE",
                                        "CORVEXA_ERR_CHANNELS",
                                        "CORVEXA_ERR_STRIDE",
                                        "CORVEXA_ERR_OVERFLOW",
                                        "CORVEXA_ERR_SIZE_MISMATCH",
                                        "CORVEXA_ERR_LINE_LENGTH",
                                        "CORVEXA_ERR_DIRECTIONS"};
    if (status <= 0 && status >= -9)
        return std::string(names[-status]) + " (" + std::to_string(status) + ")";
    return std::to_string(status);
}

std::string Size(const Block& b) {
    return std::to_string(b.Width()) + " × " + std::to_string(b.Height());
}

// One call on valid pictures; "" when it succeeded, else what it returned.
std::string CallOk(PencilDrawingFn fn, const Block& src, const Block& dst) {
    // Both records come straight from the blocks, so the call writes into dst's mapping and any
    // stray access meets its guards.
    const ImageDescriptor s = src.Record(), d = dst.Record();
    const int32_t status = fn(&s, &d, kLength, kDirections);
    if (status == CORVEXA_OK) return {};
    return "returned " + StatusName(status) + " for a valid " + Size(src) + " picture";
}

std::string CallOkInPlace(PencilDrawingFn fn, const Block& block) {
    const ImageDescriptor r = block.Record();
    const int32_t status = fn(&r, &r, kLength, kDirections);
    if (status == CORVEXA_OK) return {};
    return "returned " + StatusName(status) + " for a valid " + Size(block) + " picture in place";
}

// RunInChild loads the library and finds PencilDrawing before any check runs, so reaching this
// check means the promise held.
std::string CheckLoads(PencilDrawingFn) { return {}; }

std::string CheckSourceUntouched(PencilDrawingFn fn) {
    // Strides five bytes past the pixels give padding, so a write there also breaks this promise,
    // not only a pixel write.
    Block src("source", 61, 43, 61 * 3 + 5), dst("destination", 61, 43, 61 * 3 + 5);
    src.Paint(1);
    const std::vector<uint8_t> before = src.Snapshot();
    if (std::string e = CallOk(fn, src, dst); !e.empty()) return e;
    return src.Changes(before, true);
}

std::string CheckPaddingUntouched(PencilDrawingFn fn) {
    // Different paddings on each side; only non-pixel bytes are judged in both blocks, the
    // destination first.
    Block src("source", 54, 37, 54 * 3 + 10), dst("destination", 54, 37, 54 * 3 + 14);
    src.Paint(2);
    const std::vector<uint8_t> srcBefore = src.Snapshot(), dstBefore = dst.Snapshot();
    if (std::string e = CallOk(fn, src, dst); !e.empty()) return e;
    if (std::string e = dst.Changes(dstBefore, false); !e.empty()) return e;
    return src.Changes(srcBefore, false);
}

std::string CheckStaysInRows(PencilDrawingFn fn) {
    using L = Block::Layout;
    // Each pairing puts the source's guards on one side of its rows and the destination's on the
    // other, so reading or writing past either edge of any row faults in one of the two runs.
    // OnFault reports such a touch; here only the status is checked.
    for (const auto& [srcLayout, dstLayout] :
         {std::pair{L::kGuardAfterRows, L::kGuardBeforeRows},
          std::pair{L::kGuardBeforeRows, L::kGuardAfterRows}}) {
        Block src("source", 40, 9, 0, 0, srcLayout), dst("destination", 40, 9, 0, 0, dstLayout);
        src.Paint(3);
        if (std::string e = CallOk(fn, src, dst); !e.empty()) return e;
    }
    return {};
}

std::string CheckErrors(PencilDrawingFn fn) {
    struct Case {
        const char* what;
        int32_t expected;
        void (*spoil)(ImageDescriptor& s, ImageDescriptor& d, int32_t& length, int32_t& dirs);
    };
    using D = ImageDescriptor;
    using I = int32_t;
    // The first two cases spoil nothing: the call below passes null for the source record at index
    // 0 and for the destination at index 1, so they must stay first and in this order. A source
    // stride of 1 << 30 with height 12 makes 12 × 2^30, past 2^31.
    static const Case cases[] = {
        {"a null source record", CORVEXA_ERR_NULL_RECORD, nullptr},
        {"a null destination record", CORVEXA_ERR_NULL_RECORD, nullptr},
        {"a null source Pointer", CORVEXA_ERR_NULL_PIXELS,
         [](D& s, D&, I&, I&) { s.Pointer = nullptr; }},
        {"a null destination Pointer", CORVEXA_ERR_NULL_PIXELS,
         [](D&, D& d, I&, I&) { d.Pointer = nullptr; }},
        {"source Width 0", CORVEXA_ERR_SIZE, [](D& s, D&, I&, I&) { s.Width = 0; }},
        {"source Height -1", CORVEXA_ERR_SIZE, [](D& s, D&, I&, I&) { s.Height = -1; }},
        {"destination Height 0", CORVEXA_ERR_SIZE, [](D&, D& d, I&, I&) { d.Height = 0; }},
        {"source Channels 4", CORVEXA_ERR_CHANNELS, [](D& s, D&, I&, I&) { s.Channels = 4; }},
        {"destination Channels 1", CORVEXA_ERR_CHANNELS, [](D&, D& d, I&, I&) { d.Channels = 1; }},
        {"source Stride below Width × 3", CORVEXA_ERR_STRIDE,
         [](D& s, D&, I&, I&) { s.Stride = s.Width * 3 - 1; }},
        {"destination Stride below Width × 3", CORVEXA_ERR_STRIDE,
         [](D&, D& d, I&, I&) { d.Stride = d.Width * 3 - 1; }},
        {"source Stride × Height past 2^31", CORVEXA_ERR_OVERFLOW,
         [](D& s, D&, I&, I&) { s.Stride = 1 << 30; }},
        {"a destination one pixel narrower", CORVEXA_ERR_SIZE_MISMATCH,
         [](D&, D& d, I&, I&) { d.Width -= 1; }},
        {"lineLength 0", CORVEXA_ERR_LINE_LENGTH, [](D&, D&, I& l, I&) { l = 0; }},
        {"lineLength 257", CORVEXA_ERR_LINE_LENGTH,
         [](D&, D&, I& l, I&) { l = CORVEXA_MAX_LINE_LENGTH + 1; }},
        {"directions 0", CORVEXA_ERR_DIRECTIONS, [](D&, D&, I&, I& n) { n = 0; }},
        {"directions 65", CORVEXA_ERR_DIRECTIONS,
         [](D&, D&, I&, I& n) { n = CORVEXA_MAX_DIRECTIONS + 1; }},
    };
    // Fresh blocks for every case, so bytes left by one case cannot hide or cause another case's
    // finding.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        Block src("source", 16, 12, 16 * 3 + 4), dst("destination", 16, 12, 16 * 3 + 4);
        src.Paint(4);
        const std::vector<uint8_t> srcBefore = src.Snapshot(), dstBefore = dst.Snapshot();
        ImageDescriptor s = src.Record(), d = dst.Record();
        int32_t length = kLength, directions = kDirections;
        if (c.spoil) c.spoil(s, d, length, directions);
        // The spoiled copies go in, while the blocks themselves keep their true layout for the
        // checks after.
        const int32_t status = fn(i == 0 ? nullptr : &s, i == 1 ? nullptr : &d, length, directions);
        const std::string with = std::string("with ") + c.what + ": ";
        if (status != c.expected)
            return with + "returned " + StatusName(status) + ", expected " + StatusName(c.expected);
        // Pixels count too: a faulty call must leave both blocks exactly as they were.
        if (std::string e = dst.Changes(dstBefore, true); !e.empty()) return with + e;
        if (std::string e = src.Changes(srcBefore, true); !e.empty()) return with + e;
    }
    return {};
}

std::string CheckDeterministic(PencilDrawingFn fn) {
    // Tight rows with no padding; every later call is compared with this first result.
    Block src("source", 47, 31, 47 * 3), first("destination", 47, 31, 47 * 3);
    src.Paint(5);
    if (std::string e = CallOk(fn, src, first); !e.empty()) return e;
    for (int call = 2; call <= 4; ++call) {
        // The same input every time, even after a call that wrote its source.
        src.Paint(5);
        // A fresh destination each time, holding only kFill, so bytes from an earlier call cannot
        // make results agree.
        Block again("destination", 47, 31, 47 * 3);
        if (std::string e = CallOk(fn, src, again); !e.empty()) return e;
        if (std::string where = again.PixelDifference(first); !where.empty())
            return "call " + std::to_string(call) + " gave another result than call 1 (first at " +
                   where + ")";
    }
    return {};
}

std::string CheckThreads(PencilDrawingFn fn) {
    constexpr int kThreads = 4, kCalls = 6;
    std::vector<std::unique_ptr<Block>> sources, alone, results;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread gets its own size and source stride, so the simultaneous calls work on
        // different pictures.
        const int32_t w = 50 + 7 * t, h = 30 + 5 * t;
        sources.push_back(std::make_unique<Block>("source", w, h, w * 3 + t));
        sources.back()->Paint(10 + t);
        alone.push_back(std::make_unique<Block>("destination", w, h, w * 3));
        results.push_back(std::make_unique<Block>("destination", w, h, w * 3));
        // Each reference result is made here by a call alone, before any thread starts.
        if (std::string e = CallOk(fn, *sources[t], *alone[t]); !e.empty()) return e;
    }
    std::atomic<int> ready{0};
    std::vector<std::string> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread counts itself in and spins until all have, so their calls start together
            // and overlap.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            // A thread stops at its first finding; seen[t] is written only by thread t and read
            // only after every join.
            for (int call = 1; call <= kCalls && seen[t].empty(); ++call) {
                // Repainted before each call in case a call wrote its source.
                sources[t]->Paint(10 + t);
                if (std::string e = CallOk(fn, *sources[t], *results[t]); !e.empty()) seen[t] = e;
                else if (std::string where = results[t]->PixelDifference(*alone[t]); !where.empty())
                    seen[t] = "thread " + std::to_string(t + 1) + ", call " + std::to_string(call) +
                              ": another result than the same picture run alone (first at " +
                              where + ")";
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& s : seen)
        if (!s.empty()) return s;
    return {};
}

std::string CheckInPlace(PencilDrawingFn fn) {
    // All three blocks share size and stride; `both` holds a copy of the source pixels and goes in
    // as source and destination at once.
    Block src("source", 45, 33, 45 * 3 + 5), dst("destination", 45, 33, 45 * 3 + 5),
        both("picture", 45, 33, 45 * 3 + 5);
    src.Paint(6);
    both.CopyPixelsFrom(src);
    if (std::string e = CallOk(fn, src, dst); !e.empty()) return e;
    if (std::string e = CallOkInPlace(fn, both); !e.empty()) return e;
    if (std::string where = both.PixelDifference(dst); !where.empty())
        return "in place gave another result than out of place (first at " + where + ")";
    return {};
}

std::string CheckTinySizes(PencilDrawingFn fn) {
    // Tight strides, so the only non-pixel bytes judged are the destination's slack around the
    // block; its pixels are the call's to write.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 57}, std::pair{57, 1}}) {
        Block src("source", w, h, w * 3), dst("destination", w, h, w * 3);
        src.Paint(7);
        const std::vector<uint8_t> srcBefore = src.Snapshot(), dstBefore = dst.Snapshot();
        const std::string at = Size(src) + ": ";
        if (std::string e = CallOk(fn, src, dst); !e.empty()) return at + e;
        if (std::string e = dst.Changes(dstBefore, false); !e.empty()) return at + e;
    }
    return {};
}

std::string CheckOddStrides(PencilDrawingFn fn) {
    // The reference uses tight rows; each pair below changes only the strides, so the pixels must
    // come out the same.
    constexpr int32_t w = 38, h = 23, row = w * 3;
    Block src("source", w, h, row), reference("destination", w, h, row);
    src.Paint(8);
    if (std::string e = CallOk(fn, src, reference); !e.empty()) return e;
    for (const auto& [srcStride, dstStride] :
         {std::pair{row + 1, row + 3}, std::pair{row + 7, row + 1}, std::pair{row, row + 1021},
          std::pair{row + 1021, row}}) {
        Block oddSrc("source", w, h, srcStride), oddDst("destination", w, h, dstStride);
        oddSrc.Paint(8);
        const std::string at = "source Stride " + std::to_string(srcStride) +
                               ", destination Stride " + std::to_string(dstStride) + ": ";
        if (std::string e = CallOk(fn, oddSrc, oddDst); !e.empty()) return at + e;
        if (std::string where = oddDst.PixelDifference(reference); !where.empty())
            return at + "another result than with Stride " + std::to_string(row) + " (first at " +
                   where + ")";
    }
    return {};
}

std::string CheckUnaligned(PencilDrawingFn fn) {
    constexpr int32_t w = 39, h = 21, stride = w * 3 + 2;
    Block src("source", w, h, stride), reference("destination", w, h, stride);
    src.Paint(9);
    if (std::string e = CallOk(fn, src, reference); !e.empty()) return e;
    // Odd byte counts past a 64-byte boundary, given to the packed layout's misalign argument.
    for (const auto& [srcShift, dstShift] : {std::pair{1, 3}, std::pair{3, 1}, std::pair{5, 7}}) {
        Block shiftedSrc("source", w, h, stride, srcShift),
            shiftedDst("destination", w, h, stride, dstShift);
        shiftedSrc.Paint(9);
        const std::string at = "source " + std::to_string(srcShift) + " and destination " +
                               std::to_string(dstShift) + " bytes past a 64-byte boundary: ";
        if (std::string e = CallOk(fn, shiftedSrc, shiftedDst); !e.empty()) return at + e;
        if (std::string where = shiftedDst.PixelDifference(reference); !where.empty())
            return at + "another result than with aligned blocks (first at " + where + ")";
    }
    return {};
}

// `name` is the short word printed, `promise` the sentence printed when it holds, and `check`
// returns "" when it held or else what was seen.
struct Promise {
    const char* name;
    const char* promise;
    std::string (*check)(PencilDrawingFn);
};

// Order matters: "loads" comes first, and RunConformance stops right after it when it breaks.
const Promise kPromises[] = {
    {"loads", "the file loads and exports PencilDrawing", CheckLoads},
    {"source-untouched", "the source block, padding included, is left as it was",
     CheckSourceUntouched},
    {"padding-untouched", "row padding and the memory around the blocks are left as they were",
     CheckPaddingUntouched},
    {"stays-in-rows", "nothing outside each row's Width × 3 bytes is read or written",
     CheckStaysInRows},
    {"errors-write-nothing",
     "each faulty call returns the status corvexa.h names and writes nothing", CheckErrors},
    {"deterministic", "the same call gives the same result every time", CheckDeterministic},
    {"threads", "calls from several threads at once give the results of calls alone", CheckThreads},
    {"in-place", "in place gives the result of out of place", CheckInPlace},
    {"tiny-sizes", "1 × 1, 1 × N and N × 1 pictures work and stay in their rows", CheckTinySizes},
    {"odd-strides", "odd strides give the result of tight rows", CheckOddStrides},
    {"unaligned-pointers", "unaligned pixel pointers give the result of aligned ones",
     CheckUnaligned},
};

// --- In the parent: one child per promise ---------------------------------------------

struct Outcome {
    bool held = false;
    std::string seen;
};

[[noreturn]] void RunInChild(const std::string& library, const Promise& promise) {
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    // Installed before the library is loaded, so any guard touch from then on is answered by
    // OnFault.
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
    // RTLD_NOW resolves every symbol at load time, so an unresolved symbol shows up here as a load
    // failure rather than later as a crash.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Send('B', (std::string("could not be loaded: ") + dlerror()).c_str());
        _exit(0);
    }
    auto fn = reinterpret_cast<PencilDrawingFn>(dlsym(handle, "PencilDrawing"));
    if (fn == nullptr) {
        Send('B', "does not export PencilDrawing");
        _exit(0);
    }
    const std::string seen = promise.check(fn);
    Send(seen.empty() ? 'H' : 'B', seen.c_str());
    // _exit ends the child without running exit handlers or flushing streams it inherited from the
    // parent.
    _exit(0);
}

Outcome Check(const std::string& library, const Promise& promise, int timeoutMs) {
    int fds[2];
    // O_CLOEXEC keeps the pipe out of any program exec'd from the child, so only this child and
    // parent hold its ends.
    if (pipe2(fds, O_CLOEXEC) != 0) return {false, "the check could not open a pipe"};
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {false, "the check could not start a child process"};
    }
    if (pid == 0) {
        close(fds[0]);
        reportFd = fds[1];
        RunInChild(library, promise);
    }
    // The parent closes its write end so that read returns 0, ending the loop, once the child's
    // end is gone.
    close(fds[1]);
    std::string answer;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // A poll timeout loops back to find no time left; other poll errors also retry until the
        // deadline.
        if (ready <= 0) continue;
        char buffer[512];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    // A child past the deadline is killed before it is reaped, so waitpid does not wait on a hung
    // call.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        return {false, "no answer within " + std::to_string(timeoutMs) +
                           " ms: the call hangs or is far too slow"};
    // A signal here ended a child that answered in time: a fault off the guard pages or any other
    // fatal signal.
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* abbrev = sigabbrev_np(sig);
        return {false, std::string("crashed: signal ") + std::to_string(sig) + " (SIG" +
                           (abbrev ? abbrev : "?") + ", " + strsignal(sig) + ")"};
    }
    // No verdict byte and no signal: the child exited by a path that did not reach Send.
    if (answer.empty())
        return {false, "the library ended the process (exit status " +
                           std::to_string(WEXITSTATUS(status)) + ") before answering"};
    // The first byte is the verdict, the rest the words shown for a broken promise.
    return {answer[0] == 'H', answer.substr(1)};
}

}  // namespace

bool RunConformance(const QString& libraryPath, int timeoutMs, QTextStream& out) {
    // An absolute path, so dlopen opens this file instead of searching library folders for a bare
    // name.
    const std::string library = QFileInfo(libraryPath).absoluteFilePath().toStdString();
    out << "Checking " << QString::fromStdString(library) << "\n";
    int broken = 0, count = 0;
    for (const Promise& promise : kPromises) {
        // Flushed before each fork so the lines so far show while a slow check runs.
        out.flush();
        const Outcome outcome = Check(library, promise, timeoutMs);
        ++count;
        if (!outcome.held) ++broken;
        // Names are left-aligned in 20 columns; a held promise prints its sentence, a broken one
        // what was seen.
        out << (outcome.held ? "held    " : "BROKEN  ")
            << QStringLiteral("%1  ").arg(QLatin1String(promise.name), -20)
            << QString::fromStdString(outcome.held ? promise.promise : outcome.seen) << "\n";
        // Without a loadable library every other check would fail the same way, so the rest are
        // skipped.
        if (!outcome.held && promise.check == CheckLoads) {
            out << "The other promises were not checked: the library cannot be called.\n";
            out.flush();
            return false;
        }
    }
    if (broken == 0) out << "All " << count << " promises held.\n";
    else out << broken << " of " << count << " promises broken.\n";
    out.flush();
    // True only when every promise checked held.
    return broken == 0;
}

}  // namespace Cli
