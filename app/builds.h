#pragma once
// The effect builds the window runs: A, whose result is the window's result picture, and
// an optional second build B run beside it on the same source, with how far B's result is
// from A's. B is either a build the user named (--compare) or the build A was before a new
// build of its file took its place ("previous build"). Each build keeps its own result and
// its own run times, so a build can be handed on whole (A's build kept as B when a new one
// takes its place) without mixing the statistics of two builds.
//
// A build runs in a host process of its own when the window has a host program: a crash,
// a hang or a stop then ends only that process. A run in a host writes into a spare picture
// of the build's, which becomes its result only when the run succeeded, so a run that fails
// half way never leaves a half-written result on screen.

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "cimage.h"
#include "comparison.h"
#include "effecthost.h"
#include "effectrunner.h"

// A library file as last looked at: enough to tell a rebuilt or rewritten file from the one
// loaded without reading it.
struct FileSignature {
    bool exists = false;
    qint64 size = 0;
    qint64 modified = 0;  // nanoseconds since the epoch
    quint64 inode = 0;

    static FileSignature Of(const QString& path);
    bool operator==(const FileSignature&) const = default;
};

// One build of the effect: its library, the host that runs it, its result of the current
// source and the times of its runs for this picture and line length.
struct Build {
    explicit Build(API::EffectLibrary effect, std::unique_ptr<API::EffectHost> runner = nullptr)
        : library(std::move(effect)), host(std::move(runner)) {}

    // A new source: no result and no times yet. The last time stays: it is what the
    // caption shows until the next run.
    void NewPicture();
    // A run that succeeded at `lineLength` in `elapsed`; a new line length starts the times
    // over.
    void Record(int lineLength, API::TimeValue elapsed);
    // The build's file: the one named, or the one found.
    QString File() const { return host ? host->Library() : library.FilePath(); }

    API::EffectLibrary library;
    // The host process that runs it; null when it runs in the window's process.
    std::unique_ptr<API::EffectHost> host;
    // The file as it was when this build was loaded from it (hosted builds).
    FileSignature loaded;
    // Created empty when first read (Builds::Result).
    std::shared_ptr<Cimage> result;
    // Where a run in a host writes: swapped with `result` when the run succeeds.
    std::shared_ptr<Cimage> spare;
    // `result` holds this build's result of the current source.
    bool hasResult = false;
    // The last call's status.
    int32_t status = 0;
    API::TimeValue lastTime = 0;
    // The line length `result` was made with, and the times of the runs at it.
    int resultLength = 0;
    std::vector<API::TimeValue> runs;
    // The median of the last series of back-to-back runs and how many ran (0: none yet).
    API::TimeValue seriesMedian = 0;
    int seriesRuns = 0;
};

// What one run of one build did.
struct BuildRun {
    // False when the build did not run: it was not asked to, the run was skipped (no
    // source) or a failure came before the call.
    bool called = false;
    int32_t status = 0;
    API::TimeValue elapsed = 0;
    // How the host ended the run when it did not answer: crash, exit, hang or stop; with the
    // signal, exit status, watchdog limit and line length of HostRun.
    API::HostRun hosted;
    // The picture the run wrote into.
    std::shared_ptr<Cimage> picture;

    bool Crashed() const { return hosted.Failed(); }
    // The call answered with success and its picture holds the result.
    bool Succeeded() const { return called && !Crashed() && status == CORVEXA_OK; }
};

// What one run of both builds did; made on a worker thread, taken on the UI thread.
struct BuildRuns {
    BuildRun a;
    BuildRun b;
    // How far B's result is from A's and the difference picture, when both have one.
    bool compared = false;
    API::LookDifference looks;
    std::shared_ptr<Cimage> difference;
};

class Builds {
public:
    // What B is: a build the user named beside A, or the build A was before the new one.
    enum class Role { Named, Previous };

    explicit Builds(API::EffectLibrary a) : a_(std::move(a)) {}

    // From now on every build runs in a host process started from `hostProgram`, with the
    // watchdog `limit` (none: its default rule). Before the first run.
    void RunInHosts(QString hostProgram, std::optional<API::TimeValue> limit);
    bool Hosted() const { return !hostProgram_.isEmpty(); }
    // A host for the library file `file`, as every hosted build gets one; null when the
    // builds run in this process.
    std::unique_ptr<API::EffectHost> NewHost(const QString& file) const;

    // Gives each build without a host its host (hosted builds only); throws
    // EffectLibraryError when a build's library file is missing. Run does this itself.
    void MakeHosts();

    Build& A() { return a_; }
    const Build& A() const { return a_; }
    // B, or null with one build.
    Build* B() { return b_.get(); }
    const Build* B() const { return b_.get(); }
    Role RoleOfB() const { return roleB_; }
    // Makes `other` build B, named by the user. The same file as A's gets an instance of its
    // own: it would otherwise share A's state and threads.
    void SetB(API::EffectLibrary other);

    // A new build takes A's place. The build A was becomes B ("previous build") unless B is
    // a build the user named, which stays.
    void ReplaceA(Build build);
    // A new build of B's file takes B's place.
    void ReplaceB(Build build);

    // A's result, created empty when it holds no object yet.
    Cimage& Result();
    std::shared_ptr<Cimage>& ResultPointer() { return a_.result; }

    // Runs A (when `runA`) over `src`, then B (when `runB` and A has a result of this
    // picture and length), and compares both results. A build not run is compared with the
    // result it has at `lineLength`, if any. Only the calls are timed. Changes no member, so
    // a worker thread may run it while the UI thread waits; TakeA and TakeB apply the
    // outcome. `stop` ends a run in a host at once. Throws EffectLibraryError when a build
    // cannot be loaded or its host cannot be started.
    BuildRuns Run(const Cimage& src, int32_t lineLength, bool runA, bool runB,
                  std::stop_token stop = {});
    // Runs `build` once over `src` into a picture fit for it (its spare when it runs in a
    // host, else its result); the same rules as Run.
    static BuildRun RunOne(Build& build, const Cimage& src, int32_t lineLength,
                           std::stop_token stop);
    // Runs `build` once over `src` into `target`.
    static BuildRun RunInto(Build& build, const Cimage& src, std::shared_ptr<Cimage> target,
                            int32_t lineLength, std::stop_token stop);
    // A's part of `runs` at `lineLength`: on success its picture becomes A's result and the
    // time is recorded; otherwise only the status is kept.
    void TakeA(const BuildRuns& runs, int lineLength);
    // B's part of `runs` at `lineLength`: its picture, status and time, and the comparison.
    void TakeB(const BuildRuns& runs, int lineLength);

    // A new source for both builds; `result` is A's new result picture.
    void NewPicture(std::shared_ptr<Cimage> result);

    // How far B's last result is from A's, and the difference picture (black where both
    // agree); only meaningful while B has a result.
    const API::LookDifference& Looks() const { return looks_; }
    // The difference picture when it matches a picture of `size`, else null.
    Cimage* Difference(QSize size) const;

private:
    static void Take(Build& build, const BuildRun& run, int lineLength);

    Build a_;
    std::unique_ptr<Build> b_;
    Role roleB_ = Role::Named;
    QString hostProgram_;
    std::optional<API::TimeValue> limit_;
    API::LookDifference looks_;
    std::shared_ptr<Cimage> difference_;
};
