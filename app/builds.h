#pragma once
// The effect builds the window runs: A, whose result is the window's result picture, and
// an optional second build B run beside it on the same source, with how far B's result is
// from A's. Each build keeps its own result and its own run times, so a build can be
// handed on whole (A's build kept as B when a new one takes its place) without mixing the
// statistics of two builds.

#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

#include "cimage.h"
#include "comparison.h"
#include "effectrunner.h"

// One build of the effect: its library, its result of the current source and the times of
// its runs for this picture and line length.
struct Build {
    explicit Build(API::EffectLibrary effect) : library(std::move(effect)) {}

    // A new source: no result and no times yet. The last time stays: it is what the
    // caption shows until the next run.
    void NewPicture();
    // A run that succeeded at `lineLength` in `elapsed`; a new line length starts the times
    // over.
    void Record(int lineLength, API::TimeValue elapsed);

    API::EffectLibrary library;
    // Created empty when first read (Builds::Result).
    std::shared_ptr<Cimage> result;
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

// What one run of both builds did; made on a worker thread, taken on the UI thread.
struct BuildRuns {
    API::EffectRun a;
    // B's run (not called when A failed or there is no B), the picture it wrote, how far
    // it is from A's and the difference picture.
    API::EffectRun b;
    std::shared_ptr<Cimage> resultB;
    API::LookDifference looks;
    std::shared_ptr<Cimage> difference;
};

class Builds {
public:
    explicit Builds(API::EffectLibrary a) : a_(std::move(a)) {}

    Build& A() { return a_; }
    const Build& A() const { return a_; }
    // B, or null with one build.
    Build* B() { return b_.get(); }
    const Build* B() const { return b_.get(); }
    // Makes `other` build B. The same file as A's gets an instance of its own: it would
    // otherwise share A's state and threads.
    void SetB(API::EffectLibrary other);

    // A's result, created empty when it holds no object yet.
    Cimage& Result();
    std::shared_ptr<Cimage>& ResultPointer() { return a_.result; }

    // Runs A over `src` into `dst` (A's result), then B on the same source into a picture
    // of its own when A succeeded, and compares both. Only the calls are timed. Changes no
    // member, so a worker thread may run it while the UI thread waits; TakeB applies B's
    // part of the outcome.
    BuildRuns Run(const Cimage& src, const Cimage& dst, int32_t lineLength);
    // B's part of `runs` at `lineLength`: its picture, status and time, and the
    // comparison. A's part is the caller's: a failure of A is reported there.
    void TakeB(const BuildRuns& runs, int lineLength);

    // A new source for both builds; `result` is A's new result picture.
    void NewPicture(std::shared_ptr<Cimage> result);

    // How far B's last result is from A's, and the difference picture (black where both
    // agree); only meaningful while B has a result.
    const API::LookDifference& Looks() const { return looks_; }
    // The difference picture when it matches a picture of `size`, else null.
    Cimage* Difference(QSize size) const;

private:
    Build a_;
    std::unique_ptr<Build> b_;
    API::LookDifference looks_;
    std::shared_ptr<Cimage> difference_;
};
