// Measures the look of the pencil-drawing effect with a handful of figures, each on a
// picture made to show one fault (or on photos), so that two builds of the library can be
// compared figure by figure:
//
//   effect_look_measure [--photos DIR] LIBRARY [LIBRARY...]
//
// LIBRARY is a path to a libcorvexa.so; each is loaded at run time and measured with the
// same code. DIR holds the free test photographs of Debian's python3-skimage
// (/usr/lib/python3/dist-packages/skimage/data by default); figures whose photo is missing
// are left out. Every run uses line length 8 and 8 directions unless a figure says
// otherwise.
#include <dlfcn.h>

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "corvexa.h"
#include "pictures.h"

namespace {

// A BGR picture with rows padded to 4 bytes, as the program's buffers are.
struct Picture {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bytes;
    Picture() = default;
    Picture(int w, int h)
        : width(w),
          height(h),
          stride((w * 3 + 3) / 4 * 4),
          bytes(static_cast<size_t>(stride) * h) {}
    uint8_t* At(int x, int y) {
        return &bytes[static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x)];
    }
    const uint8_t* At(int x, int y) const {
        return &bytes[static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x)];
    }
    int Grey(int x, int y) const { return *At(x, y); }
    void Set(int x, int y, int v) { Set(x, y, v, v, v); }
    void Set(int x, int y, int b, int g, int r) {
        uint8_t* p = At(x, y);
        p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g),
        p[2] = static_cast<uint8_t>(r);
    }
    int Luma(int x, int y) const {
        const uint8_t* p = At(x, y);
        return (29 * p[0] + 150 * p[1] + 77 * p[2] + 128) >> 8;
    }
};

Picture Flat(int w, int h, int v) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Set(x, y, v);
    return p;
}

Picture FromImage(QImage image) {
    image = image.convertToFormat(QImage::Format_BGR888);
    Picture p(image.width(), image.height());
    for (int y = 0; y < p.height; ++y)
        std::memcpy(p.At(0, y), image.constScanLine(y), static_cast<size_t>(p.width) * 3);
    return p;
}

QImage ToImage(const Picture& p) {
    QImage image(p.width, p.height, QImage::Format_BGR888);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(image.scanLine(y), p.At(0, y), static_cast<size_t>(p.width) * 3);
    return image;
}

// The picture after a round trip through a JPEG file of the given quality.
Picture Jpeg(const Picture& p, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ToImage(p).save(&buffer, "JPEG", quality);
    return FromImage(QImage::fromData(bytes, "JPEG"));
}

class Library {
public:
    explicit Library(const std::string& path) {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_) fn_ = reinterpret_cast<PencilDrawingFn>(dlsym(handle_, "PencilDrawing"));
    }
    bool Ok() const { return fn_ != nullptr; }
    Picture Draw(const Picture& src, int length = 8) const {
        Picture dst(src.width, src.height);
        const ImageDescriptor s{
            src.width, src.height, src.stride, 3, 0, const_cast<uint8_t*>(src.bytes.data()), 0};
        const ImageDescriptor d{dst.width, dst.height, dst.stride, 3, 0, dst.bytes.data(), 0};
        if (fn_(&s, &d, length, 8) != CORVEXA_OK) std::fprintf(stderr, "effect call failed\n");
        return dst;
    }

private:
    void* handle_ = nullptr;
    PencilDrawingFn fn_ = nullptr;
};

double ShareAtMost(const Picture& p, int level) {
    size_t n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) n += p.Grey(x, y) <= level;
    return 100.0 * static_cast<double>(n) / (static_cast<double>(p.width) * p.height);
}

// Mean grey over a rectangle.
double Mean(const Picture& p, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += p.Grey(x, y);
    return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
}

// Mean of each column over rows y0..y1: the texture averages out, strokes along a
// vertical edge stay.
std::vector<double> ColumnMeans(const Picture& p, int y0, int y1) {
    std::vector<double> m(static_cast<size_t>(p.width), 0.0);
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < p.width; ++x)
            m[static_cast<size_t>(x)] += p.Grey(x, y) / double(y1 - y0);
    return m;
}

struct Photo {
    std::string name;
    Picture picture;
};

// ---- The figures -----------------------------------------------------------------------

// 1. Share of result pixels at or below 10 on photos.
std::string BlackShare(const Library& lib, const std::vector<Photo>& photos) {
    std::string out;
    for (const Photo& ph : photos) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %.2f %%  ", ph.name.c_str(),
                      ShareAtMost(lib.Draw(ph.picture), 10));
        out += text;
    }
    return out;
}

// 2. A 1-px black line on white: the cross-section through it, and a 3x3 black dot: its
// centre against the darkest pixel of the ring around it.
std::string ThinLine(const Library& lib) {
    Picture line = Flat(96, 96, 255);
    for (int y = 16; y < 80; ++y) line.Set(48, y, 0);
    const Picture out = lib.Draw(line);
    std::vector<double> m = ColumnMeans(out, 32, 64);
    Picture dot = Flat(96, 96, 255);
    for (int y = 47; y < 50; ++y)
        for (int x = 47; x < 50; ++x) dot.Set(x, y, 0);
    const Picture d = lib.Draw(dot);
    int ring = 255;
    for (int y = 46; y <= 50; ++y)
        for (int x = 46; x <= 50; ++x)
            if (x == 46 || x == 50 || y == 46 || y == 50) ring = std::min(ring, d.Grey(x, y));
    char text[200];
    std::snprintf(
        text, sizeof text,
        "line cross-section %.0f %.0f %.0f [%.0f] %.0f %.0f %.0f; dot centre %d, darkest ring %d",
        m[45], m[46], m[47], m[48], m[49], m[50], m[51], d.Grey(48, 48), ring);
    return text;
}

// 3a. A step of 16 grey levels (lo | lo + 16): how much darker the stroke is than the flat
// ground on either side. On dark, middle and light grounds, and on a middle ground in a
// picture that also holds black-on-white edges (strokes are measured against the picture's
// strongest).
double StepStroke(const Library& lib, int lo, bool strongEdges) {
    Picture step(192, 128);
    for (int y = 0; y < step.height; ++y)
        for (int x = 0; x < step.width; ++x) step.Set(x, y, x < 96 ? lo : lo + 16);
    if (strongEdges)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < step.width; ++x) step.Set(x, y, (x / 24) % 2 ? 0 : 255);
    const std::vector<double> m = ColumnMeans(lib.Draw(step), 32, 112);
    double left = 0, right = 0;
    for (int x = 32; x < 64; ++x) left += m[static_cast<size_t>(x)] / 32;
    for (int x = 128; x < 160; ++x) right += m[static_cast<size_t>(x)] / 32;
    double stroke = 255;
    for (int x = 88; x < 104; ++x) stroke = std::min(stroke, m[static_cast<size_t>(x)]);
    return std::min(left, right) - stroke;
}

std::string WeakStep(const Library& lib) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "levels darker than the darker ground: 40|56 %.0f, 100|116 %.0f, 180|196 "
                  "%.0f, 100|116 beside black-on-white edges %.0f",
                  StepStroke(lib, 40, false), StepStroke(lib, 100, false),
                  StepStroke(lib, 180, false), StepStroke(lib, 100, true));
    return text;
}

// 3b. JPEG grid: mean step between neighbours across 8-pixel block borders over the mean
// step at the other seven phases, both directions, where the source is at least `from`.
double GridRatio(const Library& lib, const Picture& photo, int from) {
    const Picture jpeg = Jpeg(photo, 50);
    const Picture out = lib.Draw(jpeg);
    double sum[8] = {}, count[8] = {};
    for (int y = 0; y + 1 < out.height; ++y)
        for (int x = 0; x + 1 < out.width; ++x) {
            if (jpeg.Luma(x, y) < from) continue;
            if (jpeg.Luma(x + 1, y) >= from) {
                sum[x % 8] += std::abs(out.Grey(x + 1, y) - out.Grey(x, y));
                count[x % 8] += 1;
            }
            if (jpeg.Luma(x, y + 1) >= from) {
                sum[y % 8] += std::abs(out.Grey(x, y + 1) - out.Grey(x, y));
                count[y % 8] += 1;
            }
        }
    double others = 0;
    for (int i = 0; i < 7; ++i) others += sum[i] / count[i] / 7;
    return (sum[7] / count[7]) / others;
}

// 3c. A dark noisy photo: the share of pixels that the strokes darken by more than 40
// levels compared with the same photo without noise (crackle that reads as ink).
std::string LowLight(const Library& lib, const Picture& photo) {
    Picture dark(photo.width, photo.height), noisy(photo.width, photo.height);
    uint32_t seed = 99;
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) {
            const uint8_t* p = photo.At(x, y);
            int v[3], n[3];
            for (int c = 0; c < 3; ++c) {
                v[c] = 12 + p[c] / 5;
                // Sum of four uniform values: close to Gaussian noise of sigma 5.
                int noise = 0;
                for (int k = 0; k < 4; ++k) {
                    seed = seed * 1664525u + 1013904223u;
                    noise += static_cast<int>(seed >> 24) % 18 - 9 + (k & 1);
                }
                n[c] = std::clamp(v[c] + noise / 2, 0, 255);
            }
            dark.Set(x, y, v[0], v[1], v[2]);
            noisy.Set(x, y, n[0], n[1], n[2]);
        }
    const Picture a = lib.Draw(dark), b = lib.Draw(noisy);
    double mean = 0, darkened = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            mean += b.Grey(x, y);
            darkened += a.Grey(x, y) - b.Grey(x, y) > 40;
        }
    const double n = static_cast<double>(a.width) * a.height;
    char text[120];
    std::snprintf(text, sizeof text,
                  "mean %.0f, %.2f %% darkened by > 40 against the clean dark photo", mean / n,
                  100.0 * darkened / n);
    return text;
}

// 3d. Flat mid grey with noise of sigma about 5: the share of pixels darker by more than 40
// than the same grey without noise.
std::string Noise(const Library& lib) {
    const Picture flat = Flat(256, 256, 140);
    Picture noisy = flat;
    uint32_t seed = 7;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            int noise = 0;
            for (int k = 0; k < 4; ++k) {
                seed = seed * 1664525u + 1013904223u;
                noise += static_cast<int>(seed >> 24) % 18 - 9 + (k & 1);
            }
            noisy.Set(x, y, 140 + noise / 2);
        }
    const Picture a = lib.Draw(flat), b = lib.Draw(noisy);
    double darkened = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) darkened += a.Grey(x, y) - b.Grey(x, y) > 40;
    char text[80];
    std::snprintf(text, sizeof text, "%.2f %% darkened by > 40 against flat grey",
                  100.0 * darkened / (256.0 * 256.0));
    return text;
}

// 4. Line lengths 6..20 on the sample: how many give distinct bytes, and how far the
// stroke of a square's top edge reaches past its corner at each length.
std::string Lengths(const Library& lib, const Picture& sample) {
    std::vector<std::vector<uint8_t>> results;
    for (int length = 6; length <= 20; ++length) {
        std::vector<uint8_t> bytes = lib.Draw(sample, length).bytes;
        if (std::find(results.begin(), results.end(), bytes) == results.end())
            results.push_back(std::move(bytes));
    }
    Picture square = Flat(160, 160, 255);
    for (int y = 60; y < 100; ++y)
        for (int x = 60; x < 100; ++x) square.Set(x, y, 40);
    std::string reach;
    for (int length = 6; length <= 20; ++length) {
        const Picture out = lib.Draw(square, length);
        // Ink past the corner along the row above the edge and the rows beside it.
        double ink = 0;
        for (int x = 100; x < 140; ++x)
            for (int y = 57; y <= 61; ++y) ink += (255.0 - out.Grey(x, y)) / 255.0;
        char text[32];
        std::snprintf(text, sizeof text, " %d:%.2f", length, ink);
        reach += text;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%zu distinct of 15; ink past the corner", results.size());
    return text + reach;
}

// 5. Large flat darks: a black silhouette on white, a flat mid-blue picture, the dark half
// of a two-tone picture. Means well inside each area.
std::string FlatDarks(const Library& lib) {
    Picture silhouette = Flat(256, 256, 255);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const double dx = (x - 128) / 80.0, dy = (y - 128) / 100.0;
            if (dx * dx + dy * dy < 1) silhouette.Set(x, y, 0);
        }
    Picture blue(160, 120);
    for (int y = 0; y < blue.height; ++y)
        for (int x = 0; x < blue.width; ++x) blue.Set(x, y, 200, 110, 40);
    Picture twoTone(200, 120);
    for (int y = 0; y < twoTone.height; ++y)
        for (int x = 0; x < twoTone.width; ++x) twoTone.Set(x, y, x < 100 ? 60 : 200);
    char text[200];
    std::snprintf(text, sizeof text,
                  "silhouette %.0f, mid-blue (luma %d) %.0f, two-tone dark half (luma 60) %.0f",
                  Mean(lib.Draw(silhouette), 108, 98, 148, 158), blue.Luma(0, 0),
                  Mean(lib.Draw(blue), 0, 0, 160, 120), Mean(lib.Draw(twoTone), 20, 20, 80, 100));
    return text;
}

// 6. Halo: the band 3..10 px outside a black square against open paper far from it, and
// the share of that paper at 250 or above.
std::string Halo(const Library& lib) {
    Picture square = Flat(256, 256, 255);
    for (int y = 96; y < 160; ++y)
        for (int x = 96; x < 160; ++x) square.Set(x, y, 0);
    const Picture out = lib.Draw(square);
    double band = 0, paper = 0, bandN = 0, paperN = 0, clean = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int dx = std::max({96 - x, x - 159, 0}), dy = std::max({96 - y, y - 159, 0});
            const int distance = std::max(dx, dy);
            if (distance >= 3 && distance <= 10) band += out.Grey(x, y), bandN += 1;
            if (distance >= 40)
                paper += out.Grey(x, y), paperN += 1, clean += out.Grey(x, y) >= 250;
        }
    char text[160];
    std::snprintf(text, sizeof text,
                  "band %.1f, paper %.1f: halo %.1f levels; paper >= 250: %.1f %%", band / bandN,
                  paper / paperN, paper / paperN - band / bandN, 100.0 * clean / paperN);
    return text;
}

// 7. A 3x3 and a 4x4 highlight on mid grey: ink the speck adds within 12 pixels of it, in
// black-pixel equivalents (further off, the speck's share of the histogram only shifts the
// tone).
std::string Speck(const Library& lib) {
    const Picture flat = Flat(128, 128, 128);
    const Picture a = lib.Draw(flat);
    std::string text;
    for (int n : {3, 4}) {
        Picture speck = flat;
        for (int y = 63; y < 63 + n; ++y)
            for (int x = 63; x < 63 + n; ++x) speck.Set(x, y, 255);
        const Picture b = lib.Draw(speck);
        double ink = 0;
        for (int y = 52; y <= 76; ++y)
            for (int x = 52; x <= 76; ++x) ink += std::max(0, a.Grey(x, y) - b.Grey(x, y)) / 255.0;
        char part[64];
        std::snprintf(part, sizeof part, "%s%dx%d %.1f", n == 3 ? "" : ", ", n, n, ink);
        text += part;
    }
    return text + " black-pixel equivalents";
}

// 8. Repetition: correlation of the high-passed result with itself shifted by s pixels
// (the mean of the horizontal and the vertical shift).
double ShiftCorrelation(const std::vector<float>& hp, int w, int h, int s) {
    double total = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const int dx = axis == 0 ? s : 0, dy = axis == 1 ? s : 0;
        if (dx >= w || dy >= h) return NAN;
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
        for (int y = 0; y + dy < h; y += 2)
            for (int x = 0; x + dx < w; x += 2) {
                const double a = hp[static_cast<size_t>(y) * w + x],
                             b = hp[static_cast<size_t>(y + dy) * w + x + dx];
                sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, n += 1;
            }
        const double cov = sab / n - sa / n * sb / n;
        total += cov / std::sqrt((saa / n - sa / n * sa / n) * (sbb / n - sb / n * sb / n)) / 2;
    }
    return total;
}

std::string Repetition(const Library& lib, const Picture& src) {
    const Picture out = lib.Draw(src);
    const int w = out.width, h = out.height;
    // High pass: the result less its 9 x 9 box mean.
    std::vector<double> integral(static_cast<size_t>(w + 1) * (h + 1), 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            integral[static_cast<size_t>(y + 1) * (w + 1) + x + 1] =
                out.Grey(x, y) + integral[static_cast<size_t>(y) * (w + 1) + x + 1] +
                integral[static_cast<size_t>(y + 1) * (w + 1) + x] -
                integral[static_cast<size_t>(y) * (w + 1) + x];
    std::vector<float> hp(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - 4), x1 = std::min(w, x + 5), y0 = std::max(0, y - 4),
                      y1 = std::min(h, y + 5);
            const double box = integral[static_cast<size_t>(y1) * (w + 1) + x1] -
                               integral[static_cast<size_t>(y0) * (w + 1) + x1] -
                               integral[static_cast<size_t>(y1) * (w + 1) + x0] +
                               integral[static_cast<size_t>(y0) * (w + 1) + x0];
            hp[static_cast<size_t>(y) * w + x] =
                static_cast<float>(out.Grey(x, y) - box / ((x1 - x0) * (y1 - y0)));
        }
    std::string text;
    for (int s : {256, 512, 1024, 300}) {
        char part[48];
        std::snprintf(part, sizeof part, "%s%d: %.2f  ", s == 300 ? "control " : "", s,
                      ShiftCorrelation(hp, w, h, s));
        text += part;
    }
    return text;
}

Picture DarkGradient(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Set(x, y, 30 + 70 * x / w + 20 * y / h);
    return p;
}

// 9. Tone: the picture's values kept, measured over the means of 16 x 16 blocks of the
// source's luminance and of the result (in `crop`, or the whole picture): the mean lift
// (result - source) of the darkest fifth of the blocks and of the middle fifth (the 40th to
// 60th percentile, by the source), and Spearman's rank correlation of the two sets of block
// means (tied blocks share their mean rank).
struct ToneFigures {
    double sourceMean, resultMean, darkLift, middleLift, rho;
};

std::vector<double> Ranks(const std::vector<double>& v) {
    std::vector<size_t> order(v.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
    std::vector<double> rank(v.size());
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        while (j < order.size() && v[order[j]] == v[order[i]]) ++j;
        for (size_t k = i; k < j; ++k) rank[order[k]] = (i + j - 1) / 2.0;
        i = j;
    }
    return rank;
}

double Spearman(const std::vector<double>& a, const std::vector<double>& b) {
    const std::vector<double> ra = Ranks(a), rb = Ranks(b);
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) ma += ra[i] / n, mb += rb[i] / n;
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sab += (ra[i] - ma) * (rb[i] - mb);
        saa += (ra[i] - ma) * (ra[i] - ma);
        sbb += (rb[i] - mb) * (rb[i] - mb);
    }
    // A set whose blocks are all alike has no order to keep or lose.
    return saa == 0 || sbb == 0 ? 1.0 : sab / std::sqrt(saa * sbb);
}

ToneFigures Tone(const Picture& src, const Picture& out, int x0, int y0, int x1, int y1) {
    std::vector<double> before, after;
    for (int by = y0; by + 16 <= y1; by += 16)
        for (int bx = x0; bx + 16 <= x1; bx += 16) {
            double a = 0, b = 0;
            for (int y = by; y < by + 16; ++y)
                for (int x = bx; x < bx + 16; ++x) a += src.Luma(x, y), b += out.Grey(x, y);
            before.push_back(a / 256), after.push_back(b / 256);
        }
    std::vector<size_t> order(before.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return before[a] < before[b]; });
    const auto lift = [&](double from, double to) {
        const size_t i0 = static_cast<size_t>(from * order.size()),
                     i1 = std::max(i0 + 1, static_cast<size_t>(to * order.size()));
        double sum = 0;
        for (size_t i = i0; i < i1; ++i) sum += after[order[i]] - before[order[i]];
        return sum / static_cast<double>(i1 - i0);
    };
    double sourceMean = 0, resultMean = 0;
    for (size_t i = 0; i < before.size(); ++i)
        sourceMean += before[i] / before.size(), resultMean += after[i] / after.size();
    return {sourceMean, resultMean, lift(0.0, 0.2), lift(0.4, 0.6), Spearman(before, after)};
}

struct TonePicture {
    std::string name;
    Picture picture;
    QRect crop;  // where the blocks are taken; the whole picture when empty
    QRect skin;  // a face's skin, whose mean is printed as well; none when empty
};

void PrintTone(const Library& lib, const std::vector<TonePicture>& set) {
    std::vector<double> rhos;
    double dark = 0, middle = 0, worstMiddle = -255;
    for (const TonePicture& t : set) {
        const Picture out = lib.Draw(t.picture);
        const QRect r = t.crop.isEmpty() ? QRect(0, 0, out.width, out.height) : t.crop;
        const ToneFigures f =
            Tone(t.picture, out, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
        std::printf(
            "    %-16s mean %5.1f -> %5.1f  dark fifth %+6.1f  middle fifth %+6.1f  rho %5.2f",
            t.name.c_str(), f.sourceMean, f.resultMean, f.darkLift, f.middleLift, f.rho);
        if (!t.skin.isEmpty()) {
            double before = 0, after = 0;
            for (int y = t.skin.top(); y <= t.skin.bottom(); ++y)
                for (int x = t.skin.left(); x <= t.skin.right(); ++x)
                    before += t.picture.Luma(x, y), after += out.Grey(x, y);
            const double n = static_cast<double>(t.skin.width()) * t.skin.height();
            std::printf("  skin %5.1f -> %5.1f", before / n, after / n);
        }
        std::printf("\n");
        rhos.push_back(f.rho);
        dark += f.darkLift / set.size(), middle += f.middleLift / set.size();
        worstMiddle = std::max(worstMiddle, f.middleLift);
    }
    std::sort(rhos.begin(), rhos.end());
    const size_t n = rhos.size();
    std::printf(
        "    over %zu pictures: dark fifth %+.1f, middle fifth %+.1f (highest %+.1f), rho median "
        "%.2f, lowest %.2f\n",
        n, dark, middle, worstMiddle, n % 2 ? rhos[n / 2] : (rhos[n / 2 - 1] + rhos[n / 2]) / 2,
        rhos.front());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // the pictures with text need fonts
    QString photos = lookpictures::DefaultPhotoFolder();
    std::vector<std::string> libraries;
    std::vector<int> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--photos" && i + 1 < argc) photos = argv[++i];
        else if (a == "--only" && i + 1 < argc)
            for (const QString& n : QString(argv[++i]).split(',')) only.push_back(n.toInt());
        else libraries.push_back(a);
    }
    if (libraries.empty()) {
        std::fprintf(stderr,
                     "usage: effect_look_measure [--photos DIR] [--only N,N...] LIBRARY "
                     "[LIBRARY...]\n");
        return 2;
    }
    const auto wanted = [&](int figure) {
        return only.empty() || std::find(only.begin(), only.end(), figure) != only.end();
    };
    const Picture sample = FromImage(QImage(TESSORIN_SOURCE_DIR "/resources/sample.jpg"));
    const Picture large = FromImage(QImage(TESSORIN_SOURCE_DIR "/resources/photo-4000x3000.jpg"));
    std::vector<Photo> blackPhotos = {{"sample", sample}}, gridPhotos = {{"sample", sample}};
    for (const char* name : {"astronaut.png", "grass.png", "chelsea.png", "coffee.png"}) {
        const QString path = photos + "/" + name;
        if (!QFileInfo::exists(path)) continue;
        const Photo photo{name, FromImage(QImage(path))};
        if (std::strcmp(name, "chelsea.png") != 0 && std::strcmp(name, "coffee.png") != 0)
            blackPhotos.push_back(photo);
        if (std::strcmp(name, "grass.png") != 0) gridPhotos.push_back(photo);
    }
    // The tone set: faces, fur, a cup, a text page, a dark scene, a night sky, a mid-grey
    // field with a shaded ball, a high-key picture, line art, grass, brick, a face in a
    // 12-megapixel photo (drawn whole, measured on the face) and small text.
    std::vector<TonePicture> toneSet;
    for (const lookpictures::Named& n : lookpictures::Gallery(photos))
        for (const char* name :
             {"photo-astronaut", "photo-chelsea", "sample", "text", "dark-scene", "night-sky",
              "grey-field", "high-key", "line-art", "photo-grass", "photo-brick", "small-text"})
            if (n.name == name) toneSet.push_back({name, FromImage(n.image), {}, {}});
    // The skin of the two faces: cheeks, nose and mouth, without hair and background.
    for (TonePicture& t : toneSet)
        if (t.name == "photo-astronaut") t.skin = QRect(QPoint(176, 80), QPoint(271, 175));
    toneSet.push_back({"12 MP face", large, QRect(QPoint(1230, 330), QPoint(2229, 1079)),
                       QRect(QPoint(1410, 600), QPoint(2109, 1079))});
    const Picture gradient = DarkGradient(3000, 2000);

    for (const std::string& path : libraries) {
        const Library lib(path);
        if (!lib.Ok()) {
            std::fprintf(stderr, "cannot load PencilDrawing from %s\n", path.c_str());
            return 1;
        }
        std::printf("== %s\n", path.c_str());
        if (wanted(1))
            std::printf("1 pixels <= 10:      %s\n", BlackShare(lib, blackPhotos).c_str());
        if (wanted(2)) std::printf("2 thin line:         %s\n", ThinLine(lib).c_str());
        if (wanted(3)) {
            std::printf("3 weak step:         %s\n", WeakStep(lib).c_str());
            std::printf("3 JPEG q50 grid:     bright areas (source >= 170):");
            for (const Photo& ph : gridPhotos)
                std::printf(" %s %.3f", ph.name.c_str(), GridRatio(lib, ph.picture, 170));
            std::printf("\n                     whole picture:");
            for (const Photo& ph : gridPhotos)
                std::printf(" %s %.3f", ph.name.c_str(), GridRatio(lib, ph.picture, 0));
            std::printf(" (border step / other steps)\n");
            std::printf("3 low light:         %s\n", LowLight(lib, sample).c_str());
            std::printf("3 noise:             %s\n", Noise(lib).c_str());
        }
        if (wanted(4)) std::printf("4 line lengths:      %s\n", Lengths(lib, sample).c_str());
        if (wanted(5)) std::printf("5 flat darks:        %s\n", FlatDarks(lib).c_str());
        if (wanted(6)) std::printf("6 halo:              %s\n", Halo(lib).c_str());
        if (wanted(7)) std::printf("7 speck:             %s\n", Speck(lib).c_str());
        if (wanted(8)) {
            std::printf("8 repetition, dark gradient 3000x2000: %s\n",
                        Repetition(lib, gradient).c_str());
            std::printf("8 repetition, photo 4000x3000:         %s\n",
                        Repetition(lib, large).c_str());
        }
        if (wanted(9)) {
            std::printf("9 tone (16 x 16 blocks, length 8):\n");
            PrintTone(lib, toneSet);
        }
        std::fflush(stdout);
    }
    return 0;
}
