/*
 * Finds, loads and calls the effect library inside the program's own process, and turns its
 * statuses and times into words. EffectLibrary settles on one file in this order: a file the
 * caller chose, then the environment variable, then the first of its folders that holds
 * FileName(). EntryPoint loads that file once and caches the PencilDrawing pointer. When the file
 * is the same one another EffectLibrary uses (KeepApartFrom), it first copies the file to a
 * temporary folder. RunEffect calls that pointer over two Cimages and times only the call with
 * GetPreciseTime.
 */
#include "effectrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>
#include <utility>

namespace API {

QString EffectLibrary::FileName() { return QStringLiteral("libcorvexa.so"); }

QString EffectLibrary::InstalledFolderFromProgram() {
    return QStringLiteral(TESSORIN_LIBRARY_FROM_PROGRAM);
}

// The program's own folder is searched first, then the installed library folder relative to it;
// cleanPath folds any ".." so the second entry is a plain path.
QStringList EffectLibrary::ProgramFolders(const QString& programFolder) {
    return {programFolder,
            QDir::cleanPath(QDir(programFolder).filePath(InstalledFolderFromProgram()))};
}

EffectLibrary::EffectLibrary(QStringList folders) : folders_(std::move(folders)) {}

// A library with a fixed file has no folders, so FilePath returns that file whether or not it
// exists; ExistingFile is where its absence is reported.
EffectLibrary EffectLibrary::File(const QString& path) {
    EffectLibrary library({});
    library.file_ = path;
    return library;
}

// An empty chosen file or an empty environment variable counts as not given, so the search falls
// through to the next source.
EffectLibrary EffectLibrary::ForProgram(const QString& chosenFile, QStringList folders) {
    if (!chosenFile.isEmpty()) return File(chosenFile);
    const QString named = qEnvironmentVariable(kEnvironmentVariable);
    if (!named.isEmpty()) return File(named);
    return EffectLibrary(std::move(folders));
}

EffectLibrary::EffectLibrary(EffectLibrary&&) noexcept = default;
EffectLibrary& EffectLibrary::operator=(EffectLibrary&&) noexcept = default;
EffectLibrary::~EffectLibrary() = default;

// The first folder in list order that holds FileName() wins; an empty result means no folder did.
QString EffectLibrary::FilePath() const {
    if (!file_.isEmpty()) return file_;
    for (const QString& folder : folders_) {
        const QString path = QDir(folder).filePath(FileName());
        if (QFileInfo::exists(path)) return path;
    }
    return {};
}

// Stores the other library's path as it resolves at this moment; EntryPoint compares against that
// stored path, not against a fresh lookup.
void EffectLibrary::KeepApartFrom(const EffectLibrary& other) { apartFrom_ = other.FilePath(); }

namespace {

// True when both names lead to one file (the same path, a link, another spelling).
bool SameFile(const QString& a, const QString& b) {
    // The error_code overload reports a missing or unreadable file as an error instead of
    // throwing, and any error makes the answer false.
    std::error_code error;
    return std::filesystem::equivalent(a.toStdString(), b.toStdString(), error) && !error;
}

}  // namespace

// Throws in two cases: no folder held the file (the message lists every folder searched), or a
// chosen file is not a regular file.
QString EffectLibrary::ExistingFile() const {
    const QString path = FilePath();
    if (path.isEmpty()) {
        QStringList places;
        for (const QString& folder : folders_) places << QDir::toNativeSeparators(folder);
        throw EffectLibraryError(QCoreApplication::translate("EffectLibrary",
                                                             "The effect library %1 was not "
                                                             "found in any of these folders: %2")
                                     .arg(FileName(), places.join(QStringLiteral(", ")))
                                     .toStdString());
    }
    if (!file_.isEmpty() && !QFileInfo(path).isFile()) {
        throw EffectLibraryError(QCoreApplication::translate("EffectLibrary",
                                                             "The effect library %1 was not "
                                                             "found: there is no such file.")
                                     .arg(QDir::toNativeSeparators(path))
                                     .toStdString());
    }
    return path;
}

PencilDrawingFn EffectLibrary::EntryPoint() {
    // Only a successful load is cached; every failure throws before entry_ is set, so a later call
    // tries the whole load again.
    if (entry_ != nullptr) return entry_;
    const QString path = ExistingFile();
    // An absolute name, so the loader takes exactly this file and searches no system folder.
    QString loadPath = QFileInfo(path).absoluteFilePath();
    // privateCopy_ is a member, so the temporary folder lives as long as this EffectLibrary.
    if (!apartFrom_.isEmpty() && SameFile(path, apartFrom_)) {
        // The loader hands out the instance it already has for a file it has loaded, so an
        // instance of its own needs a file of its own.
        privateCopy_ = std::make_unique<QTemporaryDir>();
        loadPath = privateCopy_->filePath(QFileInfo(path).fileName());
        if (!privateCopy_->isValid() || !QFile::copy(path, loadPath)) {
            throw EffectLibraryError(
                QCoreApplication::translate("EffectLibrary",
                                            "The effect library %1 could not be copied to %2 to "
                                            "load it a second time.")
                    .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(QDir::tempPath()))
                    .toStdString());
        }
    }
    // Never unloaded: the QLibrary object may go, the code stays mapped.
    QLibrary library(loadPath);
    if (!library.load()) {
        throw EffectLibraryError(
            QCoreApplication::translate("EffectLibrary",
                                        "The effect library %1 could not be loaded: %2")
                .arg(QDir::toNativeSeparators(path), library.errorString())
                .toStdString());
    }
    // The resolved symbol is cast to PencilDrawingFn as is, with no check of its signature.
    auto fn = reinterpret_cast<PencilDrawingFn>(library.resolve("PencilDrawing"));
    if (fn == nullptr) {
        // The loader's own text adds nothing here (Qt often says only "Unknown error").
        throw EffectLibraryError(
            QCoreApplication::translate("EffectLibrary",
                                        "The effect library %1 was loaded but does not export "
                                        "the entry point PencilDrawing; it is not a build of "
                                        "the pencil-drawing effect this program needs.")
                .arg(QDir::toNativeSeparators(path))
                .toStdString());
    }
    entry_ = fn;
    return entry_;
}

EffectRun RunEffect(EffectLibrary& library, const Cimage& src, const Cimage& dst,
                    int32_t lineLength) {
    EffectRun run;
    // A skipped run is returned as default-constructed, and EntryPoint is never reached, so a skip
    // neither loads the library nor throws.
    if (src.handle() == nullptr) return run;
    if (dst.Pointer() == nullptr || dst.Width() != src.Width() || dst.Height() != src.Height())
        return run;
    const PencilDrawingFn pencilDrawing = library.EntryPoint();

    // The clock is read before the descriptors are filled, so their few stores fall inside the
    // measured time.
    const TimeValue t1 = GetPreciseTime();
    ImageDescriptor source{};
    source.Width = src.Width();
    source.Height = src.Height();
    source.Channels = 3;
    source.Reserved1 = 0;
    source.Stride = src.Stride();
    source.Pointer = src.Pointer();
    // The result record is a copy of the source record with only the pointer changed, so dst's
    // rows are taken to lie at the source's stride.
    ImageDescriptor target = source;
    target.Pointer = dst.Pointer();
    run.status = pencilDrawing(&source, &target, lineLength, kEffectDirections);
    const TimeValue t2 = GetPreciseTime();

    // called is set even when status reports a failure; callers tell success from failure by
    // status.
    run.called = true;
    run.elapsed = t2 - t1;
    return run;
}

namespace {

struct StatusWords {
    int32_t status;
    const char* words;
};

// Every status of corvexa.h, in the header's order, with its words (translated when shown).
constexpr StatusWords kStatusWords[] = {
    {CORVEXA_OK, QT_TRANSLATE_NOOP("EffectStatus", "success")},
    {CORVEXA_ERR_NULL_RECORD, QT_TRANSLATE_NOOP("EffectStatus", "a picture record was missing")},
    {CORVEXA_ERR_NULL_PIXELS,
     QT_TRANSLATE_NOOP("EffectStatus", "a picture record had no pixel memory")},
    {CORVEXA_ERR_SIZE, QT_TRANSLATE_NOOP("EffectStatus", "the picture size was not accepted")},
    {CORVEXA_ERR_CHANNELS,
     QT_TRANSLATE_NOOP("EffectStatus", "the number of colour channels was not accepted")},
    {CORVEXA_ERR_STRIDE,
     QT_TRANSLATE_NOOP("EffectStatus", "the row length in bytes was too small for the width")},
    {CORVEXA_ERR_OVERFLOW,
     QT_TRANSLATE_NOOP("EffectStatus", "the picture is too large for the effect")},
    {CORVEXA_ERR_SIZE_MISMATCH,
     QT_TRANSLATE_NOOP("EffectStatus", "the source and result sizes differ")},
    {CORVEXA_ERR_LINE_LENGTH,
     QT_TRANSLATE_NOOP("EffectStatus", "the line length was not accepted")},
    {CORVEXA_ERR_DIRECTIONS,
     QT_TRANSLATE_NOOP("EffectStatus", "the number of stroke directions was not accepted")},
    {CORVEXA_ERR_OUT_OF_MEMORY,
     QT_TRANSLATE_NOOP("EffectStatus", "scratch memory could not be obtained")},
    {CORVEXA_ERR_INTERNAL, QT_TRANSLATE_NOOP("EffectStatus", "an internal failure in the effect")},
};

}  // namespace

// Statuses are looked up linearly in the table, and the marked text is translated only here, at
// lookup time.
QString EffectStatusWords(int32_t status) {
    for (const StatusWords& entry : kStatusWords)
        if (entry.status == status) return QCoreApplication::translate("EffectStatus", entry.words);
    return QCoreApplication::translate("EffectStatus",
                                       "a status the effect library does not document");
}

// For example, an unknown status -7 gives "a status the effect library does not document (status
// -7)".
QString EffectStatusReason(int32_t status) {
    return QCoreApplication::translate("EffectStatus", "%1 (status %2)")
        .arg(EffectStatusWords(status))
        .arg(status);
}

// Splits the value into whole milliseconds and a remainder. For example, 12 whole and a remainder
// of 50 give the zero-padded "0050", trimmed to "005", so the text is "12.005" with "." as
// separator.
QString FormatElapsed(TimeValue elapsed, const QString& decimalSeparator) {
    // Work on the magnitude as unsigned so the most negative value has a magnitude too.
    const bool negative = elapsed < 0;
    // Subtracting in unsigned arithmetic gives the most negative TimeValue a magnitude without
    // signed overflow.
    const uint64_t magnitude =
        negative ? uint64_t{0} - static_cast<uint64_t>(elapsed) : static_cast<uint64_t>(elapsed);
    const uint64_t whole = magnitude / kTimeUnitsPerMs;
    uint64_t fraction = magnitude % kTimeUnitsPerMs;

    QString text;
    if (negative) text += QLatin1Char('-');
    text += QString::number(whole);
    // A zero remainder prints the whole milliseconds alone, with no separator.
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
        text += decimalSeparator + digits;
    }
    return text;
}

// The prefix is fixed text that is not passed through translate, unlike the other strings in this
// file.
QString ElapsedCaption(TimeValue elapsed, const QString& decimalSeparator) {
    return QStringLiteral("算法用时 ") + FormatElapsed(elapsed, decimalSeparator) +
           QStringLiteral(" ms");
}

}  // namespace API
