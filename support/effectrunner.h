#pragma once
// Loading the effect library at run time and one timed run of the effect over two
// buffers. The window and the command-line runner both call the effect through this.

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

#include "cimage.h"
#include "corvexa.h"
#include "precisetime.h"

class QTemporaryDir;

namespace API {

// Stroke directions the effect is always asked for.
inline constexpr int32_t kEffectDirections = 8;

// The effect library or its entry point could not be had; what() names the file looked
// for, every folder it was looked for in (or the one file named) and the loader's reason.
class EffectLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The effect library, loaded at the first EntryPoint() call: either looked for in a list
// of folders or exactly one file the user named. In a list the first folder that holds
// the file is used; a file there that does not load is an error, not a reason to try the
// next folder, so the library used is always the one a reader of the list expects. The
// entry point stays cached for the life of the object and the library is never unloaded.
class EffectLibrary {
public:
    // The library's file name on this platform.
    static QString FileName();

    // Where the programs look: their own folder first, then the library folder of an
    // installation (`programFolder`/../lib when installed under a prefix).
    static QStringList ProgramFolders(const QString& programFolder);
    // The installation's library folder relative to the programs' folder ("../lib").
    static QString InstalledFolderFromProgram();

    // The environment variable that names a library file for both programs, for launchers
    // that cannot pass --library.
    static constexpr const char* kEnvironmentVariable = "TESSORIN_LIBRARY";

    // The library looked for in `folders`, in order.
    explicit EffectLibrary(QStringList folders);
    // Exactly the library file `path`, whatever its name.
    static EffectLibrary File(const QString& path);
    // The library a program uses: the file `chosenFile` (its --library option) when not
    // empty, else the file the environment variable names when it is set and not empty,
    // else the one looked for in `folders`.
    static EffectLibrary ForProgram(const QString& chosenFile, QStringList folders);

    EffectLibrary(EffectLibrary&&) noexcept;
    EffectLibrary& operator=(EffectLibrary&&) noexcept;
    ~EffectLibrary();

    QStringList Folders() const { return folders_; }
    // The file used: the one named, or the one in the first folder that holds it; empty
    // when no folder does.
    QString FilePath() const;

    // The file to load: FilePath() when that file exists; throws EffectLibraryError naming
    // every folder looked in when none holds the library, or the named file when it is
    // missing.
    QString ExistingFile() const;

    // Makes this library an instance of its own even when its file is the one `other`
    // uses: a process loads one file only once, so that file is then loaded from a private
    // copy. Two different files are always separate instances, each with its own state.
    void KeepApartFrom(const EffectLibrary& other);

    // The resolved PencilDrawing; throws EffectLibraryError when the library cannot be
    // loaded or does not export it.
    PencilDrawingFn EntryPoint();

private:
    QStringList folders_;
    QString file_;       // when set: exactly this file, and folders_ is empty
    QString apartFrom_;  // a file this library must not share an instance with
    std::unique_ptr<QTemporaryDir> privateCopy_;
    PencilDrawingFn entry_ = nullptr;
};

// What one run did.
struct EffectRun {
    bool called = false;  // false: skipped, nothing was timed or written
    int32_t status = 0;   // the effect's status when called
    TimeValue elapsed = 0;
};

// Runs the effect over `src` into `dst` with `lineLength` and 8 directions and times it
// with GetPreciseTime. Both records describe src's size; dst supplies only its pixel
// address. Skipped when src holds no picture, or when dst has no pixel memory or a size
// other than src's (the effect must never write memory it was not given). The library is
// loaded before the clock starts, so the first run's time is the effect's alone.
// Throws EffectLibraryError from the library's loading.
EffectRun RunEffect(EffectLibrary& library, const Cimage& src, const Cimage& dst,
                    int32_t lineLength);

// What an effect status means, in words ("scratch memory could not be obtained"). Every
// status the library's header lists has its own words; any other number is "a status the
// effect library does not document".
QString EffectStatusWords(int32_t status);

// The words with the number, for reports: "scratch memory could not be obtained
// (status -10)".
QString EffectStatusReason(int32_t status);

// An elapsed time in plain decimal: optional minus sign, the whole milliseconds without
// grouping, and only when there is a fraction the separator and one to four digits
// without trailing zeros ("35.1234", "12.5", "16", "-0.0625").
QString FormatElapsed(TimeValue elapsed, const QString& decimalSeparator);

// The caption after a run: "算法用时 " + FormatElapsed + " ms".
QString ElapsedCaption(TimeValue elapsed, const QString& decimalSeparator);

}  // namespace API
