// What `cmake --install` put into the test prefix (installed by the CTest step before these
// tests): the files in their places, the installed programs finding the effect library in
// the prefix's library folder, the menu entry and the theme's icon images.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString kPrefix = QStringLiteral(TESSORIN_INSTALL_PREFIX);
const QString kSource = QStringLiteral(TESSORIN_SOURCE_DIR);

QString Installed(const QString& relative) { return QDir(kPrefix).filePath(relative); }

TEST(Install, PutsEachFileInItsPlace) {
    struct Entry {
        const char* path;
        bool executable;
    };
    for (const Entry& e :
         {Entry{"bin/tessorin", true}, Entry{"bin/tessorin-cli", true},
          Entry{"bin/tessorin-effect-host", true}, Entry{"lib/libcorvexa.so", false},
          Entry{"share/applications/tessorin.desktop", false},
          Entry{"share/icons/hicolor/16x16/apps/tessorin.png", false},
          Entry{"share/icons/hicolor/32x32/apps/tessorin.png", false},
          Entry{"share/icons/hicolor/48x48/apps/tessorin.png", false}}) {
        const QFileInfo file(Installed(QString::fromLatin1(e.path)));
        EXPECT_TRUE(file.isFile()) << e.path;
        EXPECT_EQ(file.isExecutable(), e.executable) << e.path;
    }
    // One place for the library: the programs must find it through the lookup, not by luck.
    EXPECT_FALSE(QFileInfo::exists(Installed(QStringLiteral("bin/libcorvexa.so"))));
}

TEST(Install, InstalledRunnerFindsTheLibraryInThePrefix) {
    QProcess cli;
    cli.start(Installed(QStringLiteral("bin/tessorin-cli")),
              {QStringLiteral("--runs"), QStringLiteral("2"),
               kSource + QStringLiteral("/resources/sample.jpg")});
    ASSERT_TRUE(cli.waitForFinished(120'000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(cli.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("runs=2 min="))) << lines[2].toStdString();
}

TEST(Install, InstalledWindowProgramStartsWithTheLibraryInThePrefix) {
    // Start-up runs the effect before the window appears, and a library that cannot be had
    // ends the program at once with status 1; still running after a while means it loaded.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSORIN_DISMISS_MESSAGES"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(Installed(QStringLiteral("bin/tessorin")), {});
    ASSERT_TRUE(program.waitForStarted());
    const bool ended = program.waitForFinished(5'000);
    EXPECT_FALSE(ended) << "ended with status " << program.exitCode() << ": "
                        << program.readAllStandardError().toStdString();
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
}

TEST(Install, MenuEntryIsValidAndStartsTheInstalledProgram) {
    const QString entry = Installed(QStringLiteral("share/applications/tessorin.desktop"));
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty())
        << "desktop-file-validate (Debian desktop-file-utils) is missing";
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {entry});
    ASSERT_TRUE(validate.waitForFinished(60'000));
    const QString report = QString::fromUtf8(validate.readAll());
    EXPECT_EQ(validate.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.isEmpty()) << report.toStdString();

    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Name=Tessorin")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Icon=tessorin")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Categories=Graphics;2DGraphics;RasterGraphics;")));
    // The prefix's name holds a space, so the program's path is one quoted argument; a file
    // manager's "Open with" passes the picture after it.
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Exec=\"%1\" %f").arg(Installed(QStringLiteral("bin/tessorin")))))
        << lines.filter(QStringLiteral("Exec=")).join(QLatin1Char(' ')).toStdString();

    // The picture types offered to file managers are ones the program opens.
    const QStringList mimeLines = lines.filter(QRegularExpression(QStringLiteral("^MimeType=")));
    ASSERT_EQ(mimeLines.size(), 1);
    const QStringList types = mimeLines[0].mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const char* type : {"image/jpeg", "image/png", "image/bmp"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
    for (const QString& type : types)
        EXPECT_FALSE(QImageReader::imageFormatsForMimeType(type.toLatin1()).isEmpty())
            << type.toStdString() << " is not a type the picture reader opens";
}

// Both images as unpremultiplied ARGB with every fully transparent pixel set to 0, so only
// what is seen is compared.
QImage Visible(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (qAlpha(row[x]) == 0) row[x] = 0;
    }
    return out;
}

TEST(Install, IconImagesHaveTheirSizesAndTransparentBackground) {
    for (int side : {16, 32, 48}) {
        const QImage image(
            Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/tessorin.png").arg(side)));
        ASSERT_FALSE(image.isNull()) << side;
        EXPECT_EQ(image.size(), QSize(side, side));
        EXPECT_TRUE(image.hasAlphaChannel()) << side;
        EXPECT_EQ(qAlpha(image.pixel(0, side - 1)), 0) << side << ": the corner must be clear";
    }
    // The 48 px image is the one the repository also keeps as a PNG.
    const QImage extracted(
        Installed(QStringLiteral("share/icons/hicolor/48x48/apps/tessorin.png")));
    const QImage kept(kSource + QStringLiteral("/resources/app-48.png"));
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(Visible(extracted), Visible(kept));
}

}  // namespace
