// texture_maker OUT.cpp: draws the hatching and writes it as C++ data for the library,
// every value exact (hexadecimal floats), with HatchingTexture() returning it.
#include <cstdio>
#include <vector>

#include "internal.h"
#include "texture.h"

namespace {

// Writes one layer as an aligned constexpr float array, eight values to a line; it reports success
// by whether the closing brace line was written.
bool WriteLayer(std::FILE* out, const char* name, const std::vector<float>& values) {
    std::fprintf(out, "alignas(64) constexpr float %s[%zu] = {\n", name, values.size());
    // %a prints the value as a hexadecimal float, so the compiled array holds exactly the drawn
    // bits, and the f suffix keeps the literal a float.
    for (size_t i = 0; i < values.size(); ++i)
        std::fprintf(out, "%af,%s", static_cast<double>(values[i]), i % 8 == 7 ? "\n" : " ");
    return std::fprintf(out, "};\n\n") > 0;
}

}  // namespace

// Exits 2 on wrong arguments and 1 when the file cannot be opened or fully written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: texture_maker OUT.cpp\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(
        out,
        "// The graphite hatching, drawn at build time by texture_maker (effect/texture.cpp).\n"
        "#include \"internal.h\"\n\n"
        "namespace corvexa {\n"
        "namespace {\n\n");
    // Layer B is drawn and written only after layer A's write succeeds; fixed seeds make every
    // build write the same data.
    bool ok = WriteLayer(out, "kLayerA",
                         corvexa::MakeHatchLayer(corvexa::kHatchSizeA, corvexa::kHatchSeedA)) &&
              WriteLayer(out, "kLayerB",
                         corvexa::MakeHatchLayer(corvexa::kHatchSizeB, corvexa::kHatchSeedB));
    std::fprintf(out,
                 "constexpr Hatching kHatching{{kHatchSizeA, kLayerA}, {kHatchSizeB, kLayerB}};\n\n"
                 "}  // namespace\n\n"
                 "const Hatching& HatchingTexture() { return kHatching; }\n\n"
                 "}  // namespace corvexa\n");
    // fclose flushes buffered output, so a late write failure is caught here too; the file is
    // closed even when a layer failed.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "texture_maker: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
