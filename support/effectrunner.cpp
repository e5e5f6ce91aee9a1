#include "effectrunner.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <utility>

namespace API {

QString EffectLibrary::FileName() { return QStringLiteral("libcorvexa.so"); }

QString EffectLibrary::InstalledFolderFromProgram() {
    return QStringLiteral(TESSORIN_LIBRARY_FROM_PROGRAM);
}

QStringList EffectLibrary::ProgramFolders(const QString& programFolder) {
    return {programFolder,
            QDir::cleanPath(QDir(programFolder).filePath(InstalledFolderFromProgram()))};
}

EffectLibrary::EffectLibrary(QStringList folders) : folders_(std::move(folders)) {}

QString EffectLibrary::FilePath() const {
    for (const QString& folder : folders_) {
        const QString path = QDir(folder).filePath(FileName());
        if (QFileInfo::exists(path)) return path;
    }
    return {};
}

PencilDrawingFn EffectLibrary::EntryPoint() {
    if (entry_ != nullptr) return entry_;
    const QString path = FilePath();
    if (path.isEmpty()) {
        QStringList places;
        for (const QString& folder : folders_) places << QDir::toNativeSeparators(folder);
        throw EffectLibraryError(QStringLiteral("The effect library %1 was not found in any of "
                                                "these folders: %2")
                                     .arg(FileName(), places.join(QStringLiteral(", ")))
                                     .toStdString());
    }
    // Never unloaded: the QLibrary object may go, the code stays mapped.
    QLibrary library(path);
    if (!library.load()) {
        throw EffectLibraryError(QStringLiteral("The effect library %1 could not be loaded: %2")
                                     .arg(QDir::toNativeSeparators(path), library.errorString())
                                     .toStdString());
    }
    auto fn = reinterpret_cast<PencilDrawingFn>(library.resolve("PencilDrawing"));
    if (fn == nullptr) {
        // The loader's own text adds nothing here (Qt often says only "Unknown error").
        throw EffectLibraryError(
            QStringLiteral("The effect library %1 was loaded but does not export the entry "
                           "point PencilDrawing; it is not a build of the pencil-drawing "
                           "effect this program needs.")
                .arg(QDir::toNativeSeparators(path))
                .toStdString());
    }
    entry_ = fn;
    return entry_;
}

EffectRun RunEffect(EffectLibrary& library, const Cimage& src, const Cimage& dst,
                    int32_t lineLength) {
    EffectRun run;
    if (src.handle() == nullptr) return run;
    if (dst.Pointer() == nullptr || dst.Width() != src.Width() || dst.Height() != src.Height())
        return run;
    const PencilDrawingFn pencilDrawing = library.EntryPoint();

    const TimeValue t1 = GetPreciseTime();
    ImageDescriptor source{};
    source.Width = src.Width();
    source.Height = src.Height();
    source.Channels = 3;
    source.Reserved1 = 0;
    source.Stride = src.Stride();
    source.Pointer = src.Pointer();
    ImageDescriptor target = source;
    target.Pointer = dst.Pointer();
    run.status = pencilDrawing(&source, &target, lineLength, kEffectDirections);
    const TimeValue t2 = GetPreciseTime();

    run.called = true;
    run.elapsed = t2 - t1;
    return run;
}

QString FormatElapsed(TimeValue elapsed, const QString& decimalSeparator) {
    // Work on the magnitude as unsigned so the most negative value has a magnitude too.
    const bool negative = elapsed < 0;
    const uint64_t magnitude =
        negative ? uint64_t{0} - static_cast<uint64_t>(elapsed) : static_cast<uint64_t>(elapsed);
    const uint64_t whole = magnitude / kTimeUnitsPerMs;
    uint64_t fraction = magnitude % kTimeUnitsPerMs;

    QString text;
    if (negative) text += QLatin1Char('-');
    text += QString::number(whole);
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
        text += decimalSeparator + digits;
    }
    return text;
}

QString ElapsedCaption(TimeValue elapsed, const QString& decimalSeparator) {
    return QStringLiteral("算法用时 ") + FormatElapsed(elapsed, decimalSeparator) +
           QStringLiteral(" ms");
}

}  // namespace API
