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
// Without PICTURE arguments the set is lookpictures::Gallery (pictures.h): the sample,
// pictures made here (line art, text from 10 to 36 px, a page of 9 and 10 px text, flat
// graphics, a mid-grey field with a shaded ball, the sample dark and noisy) and, when
// installed, pictures from the free photos: a portrait, fur, grass, gravel, brick,
// handwriting, a dark scene, a night sky and a high-key picture. A PICTURE that is not a
// file names one of these (sample, line-art, grey-field, photo-astronaut, dark-scene, ...).
#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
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
#include "pictures.h"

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

using Source = lookpictures::Named;

std::vector<Source> DefaultSet(const QString& photos) {
    std::vector<QString> missing;
    std::vector<Source> set = lookpictures::Gallery(photos, &missing);
    for (const QString& path : missing) std::printf("not found, left out: %s\n", qPrintable(path));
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
    QString out = QStringLiteral("."), photos = lookpictures::DefaultPhotoFolder();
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
