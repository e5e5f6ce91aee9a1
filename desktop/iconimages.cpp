// Build tool: writes chosen sizes of an icon file as PNG images in the folder layout of a
// freedesktop icon theme, OUTDIR/<n>x<n>/apps/NAME.png.
//
//   tessorin-iconimages ICON OUTDIR NAME SIZE...
//
// Fails (status 1, reason on stderr) when the icon cannot be read, when it holds no image
// of a requested size, or when a PNG cannot be written.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QMap>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: tessorin-iconimages ICON OUTDIR NAME SIZE...\n");
        return 2;
    }
    const QString& iconFile = args[0];
    const QDir outDir(args[1]);
    const QString& name = args[2];

    // Every image the icon holds, by its square side.
    QMap<int, QImage> images;
    QImageReader reader(iconFile);
    const int count = reader.imageCount();
    if (count < 1) {
        std::fprintf(stderr, "%s could not be read: %s\n", qUtf8Printable(iconFile),
                     qUtf8Printable(reader.errorString()));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const QImage image = reader.jumpToImage(i) ? reader.read() : QImage();
        if (image.isNull()) {
            std::fprintf(stderr, "%s: image %d could not be read: %s\n", qUtf8Printable(iconFile),
                         i, qUtf8Printable(reader.errorString()));
            return 1;
        }
        if (image.width() == image.height()) images.insert(image.width(), image);
    }

    for (const QString& sizeText : args.mid(3)) {
        bool ok = false;
        const int side = sizeText.toInt(&ok);
        if (!ok || !images.contains(side)) {
            std::fprintf(stderr, "%s holds no %s x %s image\n", qUtf8Printable(iconFile),
                         qUtf8Printable(sizeText), qUtf8Printable(sizeText));
            return 1;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(side);
        const QString path =
            outDir.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!outDir.mkpath(folder) || !images[side].save(path, "PNG")) {
            std::fprintf(stderr, "%s could not be written\n", qUtf8Printable(path));
            return 1;
        }
    }
    return 0;
}
