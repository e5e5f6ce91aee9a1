// Writes the pencil drawing of a picture at several line lengths as PNG files, so the
// look can be judged by eye.
//
//   effect_gallery [picture] [output folder] [line lengths...]
//
// Defaults: resources/sample.jpg, the current folder, lengths 6 8 12 20.
#include <QImage>
#include <QString>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "internal.h"

int main(int argc, char** argv) {
    const QString input = argc > 1 ? argv[1] : QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg");
    const QString folder = argc > 2 ? argv[2] : QStringLiteral(".");
    std::vector<int> lengths;
    for (int i = 3; i < argc; ++i) lengths.push_back(std::atoi(argv[i]));
    if (lengths.empty()) lengths = {6, 8, 12, 20};

    QImage picture(input);
    if (picture.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(input));
        return 1;
    }
    picture = picture.convertToFormat(QImage::Format_BGR888);
    QImage result(picture.size(), QImage::Format_BGR888);
    const ImageDescriptor src{picture.width(), picture.height(),
                              static_cast<int32_t>(picture.bytesPerLine()), 3, 0,
                              picture.bits(), 0};
    const ImageDescriptor dst{result.width(), result.height(),
                              static_cast<int32_t>(result.bytesPerLine()), 3, 0, result.bits(), 0};
    std::printf("path: %s\n", corvexa::ActivePath());
    for (int length : lengths) {
        const int32_t status = corvexa::Run(&src, &dst, length, 8);
        if (status != CORVEXA_OK) {
            std::fprintf(stderr, "length %d: status %d\n", length, status);
            return 1;
        }
        const QString name = QStringLiteral("%1/pencil-length-%2.png").arg(folder).arg(length);
        if (!result.save(name)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
        std::printf("wrote %s\n", qPrintable(name));
    }
    if (std::getenv("CORVEXA_GALLERY_EXTRA")) {
        picture.save(folder + "/source.png");
        // The hatching as it draws a mid tone.
        const corvexa::Hatching& h = corvexa::HatchingTexture();
        QImage tile(1024, 1024, QImage::Format_Grayscale8);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x)
                tile.scanLine(y)[x] = static_cast<uchar>(255.0 * std::exp2(-1.0 * (h.a.Row(y)[x % h.a.size] + h.b.Row(y)[x % h.b.size])) + 0.5);
        tile.save(folder + "/pencil-texture.png");
    }
    return 0;
}
