// Fuzzes the picture loader: the input bytes are written to a file and opened into a
// buffer that already holds a picture. The buffer must end either holding a picture of
// an allowed size, decoded the same way every time (no leftover memory shows), or exactly
// as it was, with a reason.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "bitmapsection.h"
#include "cimage.h"
#include "imagecodec.h"

namespace {

QString g_path;

// Largest picture decoded in full. Bigger ones (up to the loader's limit, from a few
// bytes of run-length or deflate data) take seconds each under the sanitizers and would
// starve the search; their headers are still read and checked.
constexpr int64_t kFullDecodePixels = int64_t{1} << 22;

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_picture: %s\n", what);
    std::abort();
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray name = QFile::encodeName(g_path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Require(fd >= 0, "cannot write the input file");
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        Require(n > 0, "cannot write the input file");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// The previous picture: 7 x 3 with a pattern in every byte, padding included.
void MakePrevious(Cimage& c) {
    Require(c.CreateNewImage(7, 3), "cannot make the previous picture");
    for (std::size_t i = 0; i < c.PixelBytes().size(); ++i)
        c.PixelBytes()[i] = static_cast<std::uint8_t>(i * 31 + 7);
}

bool IsPrevious(const Cimage& c, const std::uint8_t* pointer) {
    if (c.Width() != 7 || c.Height() != 3 || c.Pointer() != pointer || c.hdc() == nullptr)
        return false;
    for (std::size_t i = 0; i < c.PixelBytes().size(); ++i)
        if (c.PixelBytes()[i] != static_cast<std::uint8_t>(i * 31 + 7)) return false;
    return true;
}

bool SamePixels(const Cimage& a, const Cimage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Stride() != b.Stride())
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(a.Width()) * 3;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (std::size_t x = 0; x < rowBytes; ++x)
            if (a.Pointer()[y * static_cast<int64_t>(a.Stride()) + x] !=
                b.Pointer()[y * static_cast<int64_t>(b.Stride()) + x])
                return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Qt gets arguments of its own: libFuzzer's flags are not for it to read or strip.
    static int argc = 1;
    static char name[] = "fuzz_picture";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    const QString folder =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    g_path = QStringLiteral("%1/tessorin-fuzz-%2.picture").arg(folder).arg(::getpid());
    std::atexit([] { QFile::remove(g_path); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteInput(data, size);
    {
        platform::PictureDecoder probe;
        QString why;
        if (probe.Open(g_path, &why)) {
            const QSize announced = probe.Size();
            Require(
                announced.width() >= 1 && announced.height() >= 1 &&
                    int64_t{announced.width()} * announced.height() <= platform::kMaxPicturePixels,
                "the announced size passed the check but is not allowed");
            if (int64_t{announced.width()} * announced.height() > kFullDecodePixels) return -1;
        } else {
            Require(!why.isEmpty(), "a refused header gave no reason");
        }
    }
    Cimage image;
    MakePrevious(image);
    const std::uint8_t* previous = image.Pointer();
    QString reason;
    if (!image.LoadPictureFromFile(g_path, &reason)) {
        Require(!reason.isEmpty(), "a refused file gave no reason");
        Require(IsPrevious(image, previous), "a refused file changed the buffer");
        return 0;
    }
    const int64_t pixels = int64_t{image.Width()} * image.Height();
    Require(image.Width() >= 1 && image.Height() >= 1, "opened picture has no pixels");
    Require(pixels <= platform::kMaxPicturePixels, "opened picture is over the size limit");
    Require(image.Stride() == platform::BitmapSection::StrideFor(image.Width()), "wrong stride");
    Require(image.Pointer() != nullptr && image.hdc() != nullptr && image.handle() != nullptr,
            "opened picture is not a ready buffer");
    Require(image.PixelBytes().size() == static_cast<std::size_t>(image.Stride()) * image.Height(),
            "pixel bytes do not cover the block");

    // A second decode must give the same pixels: rows the decoder never wrote would show
    // whatever the memory held before.
    Cimage again;
    Require(again.LoadPictureFromFile(g_path, &reason), "a file that opened once was refused");
    Require(SamePixels(image, again), "two decodes of one file differ");
    return 0;
}
