/*
 * Builds the named test pictures for judging the effect's look, all as 24-bit BGR images. Some are
 * painted with QPainter on a white canvas, the grey field is computed pixel by pixel, and the rest
 * are derived from photographs, either dimmed with noise or moved to a target mean by a power
 * curve. WithMean finds that curve's exponent by repeatedly running Powered and measuring the
 * result with MeanLuma, so all three assume three bytes per pixel. Gallery gathers the pictures
 * with optional crop points and adds each photograph only when its file exists.
 */
#include "pictures.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lookpictures {
namespace {

QImage Blank(int w, int h) {
    QImage image(w, h, QImage::Format_BGR888);
    image.fill(Qt::white);
    return image;
}

// The weights sum to 256, so grey stays grey: white gives (255·256+128)>>8 = 255. Byte 0 is blue
// in Format_BGR888, so it takes the small weight. The +128 rounds instead of truncating.
int Luma(const uchar* bgr) { return (29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2] + 128) >> 8; }

double MeanLuma(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) sum += Luma(row + 3 * x);
    }
    return sum / (static_cast<double>(image.width()) * image.height());
}

// Every channel through v -> 255 (v / 255)^g.
QImage Powered(const QImage& image, double g) {
    // The table maps 0 to 0 and 255 to 255 for any g, so black and white are kept. For example, g
    // = 2 sends 128 to round(255·0.502²) = 64.
    uchar table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<uchar>(std::lround(255.0 * std::pow(v / 255.0, g)));
    QImage out = image;
    for (int y = 0; y < out.height(); ++y) {
        uchar* row = out.scanLine(y);
        // Only width·3 bytes per row are touched, so any row padding is left alone. This needs a
        // 3-byte format, which every caller converts to first.
        for (int i = 0; i < out.width() * 3; ++i) row[i] = table[row[i]];
    }
    return out;
}

}  // namespace

QString DefaultPhotoFolder() {
    return QStringLiteral("/usr/lib/python3/dist-packages/skimage/data");
}

QImage LineArt() {
    QImage image = Blank(480, 360);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 1));
    for (int i = 0; i < 6; ++i)
        p.drawEllipse(QRectF(20 + i * 10, 20 + i * 8, 180 - i * 20, 140 - i * 16));
    for (int i = 0; i < 12; ++i) {
        p.setPen(QPen(Qt::black, 1 + i % 3));
        p.drawLine(260 + i * 16, 190, 300 + i * 12, 340);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    for (int x = 250; x < 470; x += 9)
        for (int y = 200; y < 350; y += 9) p.drawEllipse(QRectF(x, y, 3, 3));
    // Antialiasing is switched on only after the straight lines and dots, so those stay hard-edged
    // while the curl and triangle are smoothed.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::NoBrush);
    QPainterPath curl;
    curl.moveTo(240, 40);
    for (int i = 0; i < 60; ++i)
        curl.lineTo(240 + 3 * i + 18 * std::sin(i * 0.5), 100 + 30 * std::cos(i * 0.5));
    p.drawPath(curl);
    p.drawPolygon(QPolygonF({QPointF(30, 340), QPointF(130, 200), QPointF(230, 340)}));
    return image;
}

QImage Text() {
    QImage image = Blank(640, 300);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    int y = 10;
    // Each line's baseline sits at y + size and y then advances by size + 12. The last line starts
    // at y = 186, well inside the 300 px height.
    for (int size : {10, 12, 14, 18, 24, 36}) {
        QFont font;
        font.setPixelSize(size);
        p.setFont(font);
        p.drawText(10, y + size, QStringLiteral("Graphite pencil 0123456789 (%1 px)").arg(size));
        y += size + 12;
    }
    return image;
}

QImage SmallText() {
    QImage image = Blank(480, 360);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    const QString words = QStringLiteral(
        "The quick brown fox jumps over the lazy dog; graphite on paper 0123456789.");
    int y = 8;
    // The loop stops once the line top reaches 350. Alternating 9 and 10 px lines advance 14 and
    // 15 px, which gives 24 lines, the last with its baseline at 351.
    for (int line = 0; y < 350; ++line) {
        const int size = line % 2 == 0 ? 9 : 10;
        QFont font;
        font.setPixelSize(size);
        p.setFont(font);
        p.drawText(8, y + size, words);
        y += size + 5;
    }
    return image;
}

QImage Graphics() {
    QImage image = Blank(480, 360);
    QPainter p(&image);
    p.fillRect(20, 20, 200, 140, QColor(40, 90, 200));
    p.fillRect(50, 50, 140, 80, QColor(250, 220, 40));
    p.fillRect(260, 20, 200, 140, QColor(20, 20, 20));
    p.fillRect(300, 60, 40, 40, Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(200, 40, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(40, 190, 150, 150));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(260, 200, 200, 140);
    // A 136 grey rectangle on a 120 one gives a low-contrast edge of only 16 levels.
    p.setBrush(QColor(136, 136, 136));
    p.drawRect(300, 230, 120, 80);
    return image;
}

// The ball is lit from the upper left: its grey follows the cosine of the light's angle
// to its surface over a little ambient light, so it runs from about 210 on its lit side to
// about 50 beyond its terminator. Its shadow on the ground, lower right, is 111 in the
// middle with a soft edge.
QImage GreyFieldWithBall() {
    constexpr int w = 480, h = 360;
    constexpr double cx = 220, cy = 160, r = 90;
    // The light direction is a unit vector, with lz = √0.39 ≈ 0.624. At the ball's centre the
    // normal is (0, 0, 1), so v = 40 + 170·0.624 ≈ 146.
    const double lx = -0.5, ly = -0.6, lz = std::sqrt(1.0 - lx * lx - ly * ly);
    QImage image(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            double v = 128.0;
            // The shadow: an ellipse on the ground, darkest in the middle.
            const double sx = (x - (cx + 70)) / 130.0, sy = (y - (cy + 110)) / 45.0;
            const double s = std::sqrt(sx * sx + sy * sy);
            // Darkening reaches its full 17 inside s < 2/3 and fades to 0 at the ellipse's rim.
            if (s < 1.0) v -= 17.0 * std::min(1.0, (1.0 - s) * 3.0);
            const double dx = (x - cx) / r, dy = (y - cy) / r;
            if (dx * dx + dy * dy < 1.0) {
                const double dz = std::sqrt(1.0 - dx * dx - dy * dy);
                // This assignment replaces v outright, so the shadow never darkens the ball
                // itself.
                v = 40.0 + 170.0 * std::max(0.0, dx * lx + dy * ly + dz * lz);
            }
            const uchar g = static_cast<uchar>(std::lround(v));
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g;
        }
    }
    return image;
}

QImage DarkAndNoisy(const QImage& photo) {
    QImage image = photo.convertToFormat(QImage::Format_BGR888);
    // The fixed seed makes the noise identical on every call.
    uint32_t seed = 99;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < image.width() * 3; ++i) {
            int noise = 0;
            for (int k = 0; k < 4; ++k) {
                seed = seed * 1664525u + 1013904223u;
                // Each draw lies in −9..8, and odd k adds 1, so the four draws sum to about zero
                // on average. The sum spans −36..34.
                noise += static_cast<int>(seed >> 24) % 18 - 9 + (k & 1);
            }
            // White becomes 12 + 51 = 63 before noise. Black can fall to 12 − 18 = −6, which is
            // why the clamp is needed.
            row[i] = static_cast<uchar>(std::clamp(12 + row[i] / 5 + noise / 2, 0, 255));
        }
    }
    return image;
}

QImage WithMean(const QImage& photo, double mean) {
    const QImage image = photo.convertToFormat(QImage::Format_BGR888);
    // The mean falls as the power rises: halve the interval until it is reached.
    double lo = 0.05, hi = 20.0;
    for (int i = 0; i < 40; ++i) {
        // The midpoint is geometric because the exponent acts multiplicatively. Forty steps shrink
        // the 400:1 range far below a visible difference.
        const double g = std::sqrt(lo * hi);
        (MeanLuma(Powered(image, g)) > mean ? lo : hi) = g;
    }
    return Powered(image, std::sqrt(lo * hi));
}

std::vector<Named> Gallery(const QString& photos, std::vector<QString>* missing) {
    const QImage sample(QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg"));
    std::vector<Named> set = {{"sample", sample},
                              {"line-art", LineArt()},
                              {"text", Text()},
                              {"small-text", SmallText()},
                              {"graphics", Graphics()},
                              {"grey-field", GreyFieldWithBall(), {120, 120}},
                              {"low-light", DarkAndNoisy(sample)}};
    const auto photo = [&](const char* file) {
        const QString path = photos + "/" + file;
        // Converting here gives WithMean and the consumers the same 3-byte layout as the drawn
        // pictures.
        if (QFileInfo::exists(path)) return QImage(path).convertToFormat(QImage::Format_BGR888);
        if (missing) missing->push_back(path);
        return QImage();
    };
    struct FromPhoto {
        const char* name;
        const char* file;
        double mean;  // 0: as it is
        QPoint crop;
    };
    const FromPhoto made[] = {{"photo-astronaut", "astronaut.png", 0, {-1, -1}},
                              {"photo-chelsea", "chelsea.png", 0, {-1, -1}},
                              {"photo-grass", "grass.png", 0, {-1, -1}},
                              {"photo-gravel", "gravel.png", 0, {-1, -1}},
                              {"photo-brick", "brick.png", 0, {-1, -1}},
                              {"photo-text", "text.png", 0, {-1, -1}},
                              {"dark-scene", "camera.png", 40, {150, 60}},
                              {"night-sky", "hubble_deep_field.jpg", 0, {-1, -1}},
                              {"high-key", "coffee.png", 206, {-1, -1}}};
    for (const FromPhoto& m : made) {
        const QImage image = photo(m.file);
        // Absent photos are skipped, so the set holds the seven fixed pictures plus between zero
        // and nine from photographs.
        if (image.isNull()) continue;
        set.push_back({m.name, m.mean > 0 ? WithMean(image, m.mean) : image, m.crop});
    }
    return set;
}

}  // namespace lookpictures
