// Draws pictures as pencil drawings at several line lengths, each picture as one sheet
// beside its source, so that the look can be judged by eye.
//
//   effect_gallery [options] [PICTURE...]
//
//   --out DIR          where the sheets go (default: the current folder)
//   --lengths L,L,...  line lengths (default 6,7,8,12,20)
//   --photos DIR       Debian's python3-skimage test photos (default: its install folder);
//                      those present join the default set
//   --against LIBRARY  another build of libcorvexa.so, drawn in a second row of each sheet
//   --strip FILE       instead of sheets: one before/after strip (needs --against) of a
//                      240 x 180 crop of each picture at length 8: source, the other
//                      build, this one; PICTURE@X,Y crops from (X, Y), else the middle
//
// Without PICTURE arguments the set is the sample, pictures made here (line art, text
// from 10 to 36 px, flat graphics, the sample dark and noisy) and, when installed, the
// free photos: a portrait (astronaut, public domain), fur (chelsea, CC0), grass and
// gravel (CC0) and handwriting (text, public domain). A PICTURE that is not a file names
// one of these (sample, line-art, text, graphics, low-light, photo-astronaut, ...).
#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "internal.h"

namespace {

using Drawer = std::function<bool(const QImage& src, QImage& dst, int length)>;

// The effect as linked into this program.
bool DrawOurs(const QImage& src, QImage& dst, int length) {
    const ImageDescriptor s{src.width(),
                            src.height(),
                            static_cast<int32_t>(src.bytesPerLine()),
                            3,
                            0,
                            const_cast<uint8_t*>(src.constBits()),
                            0};
    const ImageDescriptor d{
        dst.width(), dst.height(), static_cast<int32_t>(dst.bytesPerLine()), 3, 0, dst.bits(), 0};
    return corvexa::Run(&s, &d, length, 8) == CORVEXA_OK;
}

// A picture to draw: from a file, or made here.
struct Source {
    QString name;
    QImage image;
    QPoint crop = {-1, -1};  // top-left of the strip's crop; the middle when negative
};

QImage Blank(int w, int h) {
    QImage image(w, h, QImage::Format_BGR888);
    image.fill(Qt::white);
    return image;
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
    for (int size : {10, 12, 14, 18, 24, 36}) {
        QFont font;
        font.setPixelSize(size);
        p.setFont(font);
        p.drawText(10, y + size, QStringLiteral("Graphite pencil 0123456789 (%1 px)").arg(size));
        y += size + 12;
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
    p.setBrush(QColor(136, 136, 136));
    p.drawRect(300, 230, 120, 80);
    return image;
}

// A photo as if taken in low light: dark, with noise of sigma about 5.
QImage DarkAndNoisy(const QImage& photo) {
    QImage image = photo.convertToFormat(QImage::Format_BGR888);
    uint32_t seed = 99;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < image.width() * 3; ++i) {
            int noise = 0;
            for (int k = 0; k < 4; ++k) {
                seed = seed * 1664525u + 1013904223u;
                noise += static_cast<int>(seed >> 24) % 18 - 9 + (k & 1);
            }
            row[i] = static_cast<uchar>(std::clamp(12 + row[i] / 5 + noise / 2, 0, 255));
        }
    }
    return image;
}

std::vector<Source> DefaultSet(const QString& photos) {
    const QImage sample(QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg"));
    std::vector<Source> set = {{"sample", sample},
                               {"line-art", LineArt()},
                               {"text", Text()},
                               {"graphics", Graphics()},
                               {"low-light", DarkAndNoisy(sample)}};
    for (const char* name : {"astronaut", "chelsea", "grass", "gravel", "text"}) {
        const QString path = photos + "/" + name + ".png";
        if (QFileInfo::exists(path))
            set.push_back({QStringLiteral("photo-%1").arg(name), QImage(path)});
        else std::printf("not found, left out: %s\n", qPrintable(path));
    }
    return set;
}

// One sheet: the source, then the drawing at each length; a second row from another
// build when there is one. Each cell is labelled above.
QImage Sheet(const QImage& src, const std::vector<int>& lengths,
             const std::vector<std::pair<QString, Drawer>>& rows) {
    const int w = src.width(), h = src.height(), label = 18, gap = 6;
    QImage sheet((w + gap) * static_cast<int>(lengths.size() + 1),
                 (h + label) * static_cast<int>(rows.size()), QImage::Format_BGR888);
    sheet.fill(QColor(200, 200, 200));
    QPainter p(&sheet);
    QFont font;
    font.setPixelSize(13);
    p.setFont(font);
    QImage result(src.size(), QImage::Format_BGR888);
    for (size_t r = 0; r < rows.size(); ++r) {
        const int top = static_cast<int>(r) * (h + label);
        p.drawText(4, top + 14, QStringLiteral("source"));
        p.drawImage(0, top + label, src);
        for (size_t i = 0; i < lengths.size(); ++i) {
            const int left = static_cast<int>(i + 1) * (w + gap);
            if (!rows[r].second(src, result, lengths[i])) return {};
            p.drawText(left + 4, top + 14,
                       QStringLiteral("%1, length %2").arg(rows[r].first).arg(lengths[i]));
            p.drawImage(left, top + label, result);
        }
    }
    return sheet;
}

// A crop from the middle of each picture, in a row: source, the other build, this build.
QImage Strip(const std::vector<Source>& set, const Drawer& before, int cropW, int cropH) {
    const int gap = 4;
    QImage strip(3 * cropW + 2 * gap, static_cast<int>(set.size()) * (cropH + gap) - gap,
                 QImage::Format_BGR888);
    strip.fill(Qt::white);
    QPainter p(&strip);
    for (size_t i = 0; i < set.size(); ++i) {
        const QImage& src = set[i].image;
        QImage a(src.size(), QImage::Format_BGR888), b(src.size(), QImage::Format_BGR888);
        if (!before(src, a, 8) || !DrawOurs(src, b, 8)) return {};
        const QPoint corner = set[i].crop.x() >= 0
                                  ? set[i].crop
                                  : QPoint((src.width() - cropW) / 2, (src.height() - cropH) / 2);
        const QRect crop(corner, QSize(cropW, cropH));
        const int top = static_cast<int>(i) * (cropH + gap);
        p.drawImage(0, top, src.copy(crop).convertToFormat(QImage::Format_Grayscale8));
        p.drawImage(cropW + gap, top, a.copy(crop));
        p.drawImage(2 * (cropW + gap), top, b.copy(crop));
    }
    return strip;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString out = QStringLiteral("."),
            photos = QStringLiteral("/usr/lib/python3/dist-packages/skimage/data");
    QString against, strip;
    std::vector<int> lengths = {6, 7, 8, 12, 20};
    std::vector<Source> set;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool value = i + 1 < args.size();
        if (a == "--out" && value) out = args[++i];
        else if (a == "--photos" && value) photos = args[++i];
        else if (a == "--against" && value) against = args[++i];
        else if (a == "--strip" && value) strip = args[++i];
        else if (a == "--lengths" && value) {
            lengths.clear();
            for (const QString& l : args[++i].split(',')) lengths.push_back(l.toInt());
        } else if (a.startsWith("--")) {
            std::fprintf(
                stderr, "unknown option %s (see the opening comment of bench/effect/gallery.cpp)\n",
                qPrintable(a));
            return 2;
        } else {
            QString name = a;
            QPoint crop(-1, -1);
            if (const int at = a.lastIndexOf('@'); at > 0) {
                const QStringList xy = a.mid(at + 1).split(',');
                if (xy.size() == 2) crop = QPoint(xy[0].toInt(), xy[1].toInt()), name = a.left(at);
            }
            if (QFileInfo::exists(name)) {
                set.push_back({QFileInfo(name).completeBaseName(), QImage(name), crop});
                continue;
            }
            const std::vector<Source> defaults = DefaultSet(photos);
            const auto found = std::find_if(defaults.begin(), defaults.end(),
                                            [&](const Source& s) { return s.name == name; });
            set.push_back({name, found == defaults.end() ? QImage() : found->image, crop});
        }
    }
    if (set.empty()) set = DefaultSet(photos);
    for (Source& s : set) {
        if (s.image.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(s.name));
            return 1;
        }
        s.image = s.image.convertToFormat(QImage::Format_BGR888);
    }

    std::vector<std::pair<QString, Drawer>> rows = {{QStringLiteral("this build"), DrawOurs}};
    if (!against.isEmpty()) {
        void* lib = dlopen(against.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        const auto fn =
            lib ? reinterpret_cast<PencilDrawingFn>(dlsym(lib, "PencilDrawing")) : nullptr;
        if (fn == nullptr) {
            std::fprintf(stderr, "cannot load PencilDrawing from %s\n", qPrintable(against));
            return 1;
        }
        rows.push_back(
            {QStringLiteral("other build"), [fn](const QImage& src, QImage& dst, int length) {
                 const ImageDescriptor s{src.width(),
                                         src.height(),
                                         static_cast<int32_t>(src.bytesPerLine()),
                                         3,
                                         0,
                                         const_cast<uint8_t*>(src.constBits()),
                                         0};
                 const ImageDescriptor d{dst.width(),
                                         dst.height(),
                                         static_cast<int32_t>(dst.bytesPerLine()),
                                         3,
                                         0,
                                         dst.bits(),
                                         0};
                 return fn(&s, &d, length, 8) == CORVEXA_OK;
             }});
    }

    std::printf("path: %s\n", corvexa::ActivePath());
    if (!strip.isEmpty()) {
        if (rows.size() < 2) {
            std::fprintf(stderr, "--strip needs --against\n");
            return 2;
        }
        const QImage image =
            Strip(set, rows[1].second, 240, 180).convertToFormat(QImage::Format_Grayscale8);
        if (image.isNull() || !image.save(strip)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(strip));
            return 1;
        }
        std::printf("wrote %s\n", qPrintable(strip));
        return 0;
    }
    QDir().mkpath(out);
    for (const Source& s : set) {
        const QImage sheet = Sheet(s.image, lengths, rows);
        const QString name = QStringLiteral("%1/%2.png").arg(out, s.name);
        if (sheet.isNull() || !sheet.save(name)) {
            std::fprintf(stderr, "cannot draw or write %s\n", qPrintable(name));
            return 1;
        }
        std::printf("wrote %s\n", qPrintable(name));
    }
    return 0;
}
