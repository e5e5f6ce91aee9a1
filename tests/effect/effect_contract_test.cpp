// The calling contract of libcorvexa.so, loaded at run time as the program loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "corvexa.h"

extern "C" {
// Declared with C linkage; the layout test compares the size and field offsets they report for the
// record with what this C++ build sees.
size_t CorvexaRecordSizeFromC(void);
size_t CorvexaPointerOffsetFromC(void);
size_t CorvexaReserved2OffsetFromC(void);
}

namespace {

const std::string kLibrary = TESSORIN_BIN_DIR "/libcorvexa.so";

// Opens the library once, on the first call, through the function-local static; later calls reuse
// the same pointer. It is null when the library cannot be opened or lacks PencilDrawing. The
// handle is never closed, so the pointer stays valid for the whole test run.
PencilDrawingFn Entry() {
    static PencilDrawingFn fn = [] {
        // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than
        // inside a test call; RTLD_LOCAL keeps the library's symbols out of later lookups.
        void* lib = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        // Both branches of the lambda must return the same type, hence the cast of null.
        if (lib == nullptr) return static_cast<PencilDrawingFn>(nullptr);
        return reinterpret_cast<PencilDrawingFn>(dlsym(lib, "PencilDrawing"));
    }();
    return fn;
}

// A picture with padded rows, filled with a fixed pattern that has edges and tones.
struct Picture {
    // Each row holds width * 3 pixel bytes, then `padding` bytes: for 13 x 7 with padding 5,
    // stride is 44 and bytes holds 308.
    int32_t width, height, stride;
    std::vector<uint8_t> bytes;
    Picture(int32_t w, int32_t h, int32_t padding, uint8_t seed)
        : width(w), height(h), stride(w * 3 + padding), bytes(static_cast<size_t>(stride) * h) {
        // Each byte is (i * 37 + seed) XOR (row * 11), cut to 8 bits; i / stride is the row. For
        // seed 1, byte 0 is 1. Different seeds make source and destination differ, so an untouched
        // or copied destination shows.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>((i * 37 + seed) ^ (i / stride * 11));
        // A block of value 20 over the middle third of rows and the second quarter of columns
        // gives edges; for 13 x 7, rows 2 to 3 and columns 3 to 5.
        for (int32_t y = h / 3; y < 2 * h / 3; ++y)
            for (int32_t x = w / 4; x < w / 2; ++x) {
                uint8_t* p = &bytes[static_cast<size_t>(y) * stride + 3 * x];
                p[0] = p[1] = p[2] = 20;
            }
    }
    // The record points into `bytes`, so the Picture must outlive it and not be resized. It always
    // has 3 channels and zero in both remaining fields.
    ImageDescriptor Record() { return {width, height, stride, 3, 0, bytes.data(), 0}; }
};

TEST(EffectLibrary, LoadsAndExportsOnlyTheEntryPoint) {
    ASSERT_NE(Entry(), nullptr) << "cannot load PencilDrawing from " << kLibrary;
    // Lists the library's dynamic symbols; --defined-only leaves out those it only imports.
    FILE* pipe = popen(("nm -D --defined-only " + kLibrary).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char type = 0;
        char name[400] = {};
        // The pattern skips the address, then reads the type letter and the name; upper-case
        // letters mark global symbols, lower-case ones local.
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2 && type >= 'A' && type <= 'Z')
            exported.insert(name);
    }
    pclose(pipe);
    // _init and _fini can appear in a shared object's list without being part of the library's
    // interface, so they are ignored.
    exported.erase("_init");
    exported.erase("_fini");
    EXPECT_EQ(exported, std::set<std::string>{"PencilDrawing"});
}

TEST(EffectLibrary, RecordLayoutIsTheSameFromC) {
    // 40 bytes in all, with the pixel pointer at 24 and the second reserved field at 32, from both
    // languages.
    EXPECT_EQ(CorvexaRecordSizeFromC(), sizeof(ImageDescriptor));
    EXPECT_EQ(CorvexaRecordSizeFromC(), 40u);
    EXPECT_EQ(CorvexaPointerOffsetFromC(), 24u);
    EXPECT_EQ(CorvexaReserved2OffsetFromC(), 32u);
}

// `change` turns a valid call into one with a single bad argument; the two flags ask for a null
// record, which a reference to a record cannot express.
struct BadCall {
    const char* name;
    std::function<void(ImageDescriptor& src, ImageDescriptor& dst, int32_t& length,
                       int32_t& directions, bool& nullSrc, bool& nullDst)>
        change;
    int32_t expected;
};

class RejectedCall : public testing::TestWithParam<BadCall> {};

// Every refusal has its own code, and neither picture changes (rows and padding alike).
TEST_P(RejectedCall, ReturnsItsCodeAndWritesNothing) {
    ASSERT_NE(Entry(), nullptr);
    Picture src(13, 7, 5, 1), dst(13, 7, 5, 2);
    const std::vector<uint8_t> srcBefore = src.bytes, dstBefore = dst.bytes;
    ImageDescriptor s = src.Record(), d = dst.Record();
    // Both within range, so only `change` makes the call bad.
    int32_t length = 8, directions = 8;
    bool nullSrc = false, nullDst = false;
    GetParam().change(s, d, length, directions, nullSrc, nullDst);
    EXPECT_EQ(Entry()(nullSrc ? nullptr : &s, nullDst ? nullptr : &d, length, directions),
              GetParam().expected);
    // Whole buffers are compared, so a write into padding also fails.
    EXPECT_EQ(src.bytes, srcBefore);
    EXPECT_EQ(dst.bytes, dstBefore);
}

using R = ImageDescriptor;
const BadCall kBadCalls[] = {
    {"NullSource", [](R&, R&, int32_t&, int32_t&, bool& ns, bool&) { ns = true; },
     CORVEXA_ERR_NULL_RECORD},
    {"NullDestination", [](R&, R&, int32_t&, int32_t&, bool&, bool& nd) { nd = true; },
     CORVEXA_ERR_NULL_RECORD},
    {"NullSourcePixels", [](R& s, R&, int32_t&, int32_t&, bool&, bool&) { s.Pointer = nullptr; },
     CORVEXA_ERR_NULL_PIXELS},
    {"NullDestinationPixels",
     [](R&, R& d, int32_t&, int32_t&, bool&, bool&) { d.Pointer = nullptr; },
     CORVEXA_ERR_NULL_PIXELS},
    {"ZeroWidth", [](R& s, R& d, int32_t&, int32_t&, bool&, bool&) { s.Width = d.Width = 0; },
     CORVEXA_ERR_SIZE},
    {"NegativeHeight",
     [](R& s, R& d, int32_t&, int32_t&, bool&, bool&) { s.Height = d.Height = -7; },
     CORVEXA_ERR_SIZE},
    {"FourChannels", [](R& s, R&, int32_t&, int32_t&, bool&, bool&) { s.Channels = 4; },
     CORVEXA_ERR_CHANNELS},
    {"DestinationOneChannel", [](R&, R& d, int32_t&, int32_t&, bool&, bool&) { d.Channels = 1; },
     CORVEXA_ERR_CHANNELS},
    {"StrideBelowRow", [](R& s, R&, int32_t&, int32_t&, bool&, bool&) { s.Stride = 13 * 3 - 1; },
     CORVEXA_ERR_STRIDE},
    {"NegativeStride", [](R&, R& d, int32_t&, int32_t&, bool&, bool&) { d.Stride = -44; },
     CORVEXA_ERR_STRIDE},
    // 3000 * 800000 bytes do not fit 31 bits; the pixels are never reached.
    {"StrideTimesHeightOverflows",
     [](R& s, R& d, int32_t&, int32_t&, bool&, bool&) {
         s.Width = d.Width = 1000;
         // A stride of exactly 1000 * 3 passes the stride check, so the product of 3000 and 800000
         // (about 2.4 billion, above INT32_MAX) is the first thing refused.
         s.Stride = d.Stride = 3000;
         s.Height = d.Height = 800000;
     },
     CORVEXA_ERR_OVERFLOW},
    {"WidthsDiffer", [](R&, R& d, int32_t&, int32_t&, bool&, bool&) { d.Width = 12; },
     CORVEXA_ERR_SIZE_MISMATCH},
    {"HeightsDiffer", [](R&, R& d, int32_t&, int32_t&, bool&, bool&) { d.Height = 6; },
     CORVEXA_ERR_SIZE_MISMATCH},
    {"LineLengthZero", [](R&, R&, int32_t& l, int32_t&, bool&, bool&) { l = 0; },
     CORVEXA_ERR_LINE_LENGTH},
    {"LineLengthAboveMax",
     [](R&, R&, int32_t& l, int32_t&, bool&, bool&) { l = CORVEXA_MAX_LINE_LENGTH + 1; },
     CORVEXA_ERR_LINE_LENGTH},
    {"DirectionsZero", [](R&, R&, int32_t&, int32_t& n, bool&, bool&) { n = 0; },
     CORVEXA_ERR_DIRECTIONS},
    {"DirectionsAboveMax",
     [](R&, R&, int32_t&, int32_t& n, bool&, bool&) { n = CORVEXA_MAX_DIRECTIONS + 1; },
     CORVEXA_ERR_DIRECTIONS},
};

// Each case is named by its `name`, as in Contract/RejectedCall.NullSource.
INSTANTIATE_TEST_SUITE_P(Contract, RejectedCall, testing::ValuesIn(kBadCalls),
                         [](const auto& info) { return std::string(info.param.name); });

struct GoodCall {
    int32_t width, height, padding, length, directions;
};

class AcceptedCall : public testing::TestWithParam<GoodCall> {};

// A drawing is grey, fills every pixel byte and leaves padding and source alone; the same
// call in place (where the effect keeps its planes in its own memory, not in the
// destination) gives the same bytes.
TEST_P(AcceptedCall, DrawsGreyInsideTheRowsOnlyAndInPlaceToo) {
    ASSERT_NE(Entry(), nullptr);
    const GoodCall c = GetParam();
    Picture src(c.width, c.height, c.padding, 3), dst(c.width, c.height, c.padding, 4);
    const std::vector<uint8_t> srcBefore = src.bytes, dstBefore = dst.bytes;
    ImageDescriptor s = src.Record(), d = dst.Record();
    // Only a call that succeeds is checked for its output.
    ASSERT_EQ(Entry()(&s, &d, c.length, c.directions), CORVEXA_OK);
    EXPECT_EQ(src.bytes, srcBefore);
    for (int32_t y = 0; y < c.height; ++y) {
        const uint8_t* row = &dst.bytes[static_cast<size_t>(y) * dst.stride];
        for (int32_t x = 0; x < c.width; ++x) {
            // Grey: the three bytes of every pixel are equal.
            ASSERT_EQ(row[3 * x], row[3 * x + 1]) << x << "," << y;
            ASSERT_EQ(row[3 * x], row[3 * x + 2]) << x << "," << y;
        }
        // Bytes from width * 3 up to the stride are padding and must keep the destination's
        // earlier values.
        for (int32_t i = c.width * 3; i < dst.stride; ++i)
            ASSERT_EQ(row[i], dstBefore[static_cast<size_t>(y) * dst.stride + i])
                << "padding of row " << y;
    }
    // Same seed as the source, so the in-place input matches `src` byte for byte.
    Picture same(c.width, c.height, c.padding, 3);
    ImageDescriptor inPlace = same.Record();
    ASSERT_EQ(Entry()(&inPlace, &inPlace, c.length, c.directions), CORVEXA_OK);
    EXPECT_EQ(same.bytes.size(), dst.bytes.size());
    // Only pixel bytes are compared: padding here is the source's pattern, not the destination's.
    // Indexing by dst.stride holds because both pictures share their dimensions.
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t i = 0; i < c.width * 3; ++i) {
            const size_t at = static_cast<size_t>(y) * dst.stride + i;
            ASSERT_EQ(same.bytes[at], dst.bytes[at]) << "in-place byte " << i << " of row " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Contract, AcceptedCall,
                         testing::Values(GoodCall{1, 1, 0, 8, 8}, GoodCall{5, 3, 3, 1, 1},
                                         GoodCall{37, 23, 1, 8, 8}, GoodCall{67, 40, 2, 20, 8},
                                         GoodCall{30, 20, 0, CORVEXA_MAX_LINE_LENGTH,
                                                  CORVEXA_MAX_DIRECTIONS},
                                         GoodCall{1025, 2, 1, 12, 8},
                                         // Several strips, the last one short: rows that
                                         // neighbouring strips read are drawn last.
                                         GoodCall{53, 150, 2, 20, 8}, GoodCall{41, 133, 1, 33, 7},
                                         // A column or two, drawn by columns, whose result
                                         // is written across the rows.
                                         GoodCall{1, 300, 1, 8, 8}, GoodCall{2, 150, 3, 20, 8}),
                         [](const auto& info) {
                             // For example "37x23_len8_dirs8"; padding is not part of the name.
                             const GoodCall& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) +
                                    "_len" + std::to_string(c.length) + "_dirs" +
                                    std::to_string(c.directions);
                         });

}  // namespace
