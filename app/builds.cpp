#include "builds.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

FileSignature FileSignature::Of(const QString& path) {
    FileSignature signature;
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0) return signature;
    signature.exists = true;
    signature.size = info.st_size;
    signature.modified = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    signature.inode = info.st_ino;
    return signature;
}

void Build::NewPicture() {
    hasResult = false;
    status = 0;
    runs.clear();
    seriesMedian = 0;
    seriesRuns = 0;
}

void Build::Record(int lineLength, API::TimeValue elapsed) {
    if (lineLength != resultLength) {
        runs.clear();
        seriesMedian = 0;
        seriesRuns = 0;
    }
    hasResult = true;
    resultLength = lineLength;
    runs.push_back(elapsed);
    lastTime = elapsed;
}

void Builds::RunInHosts(QString hostProgram, std::optional<API::TimeValue> limit) {
    hostProgram_ = std::move(hostProgram);
    limit_ = limit;
}

std::unique_ptr<API::EffectHost> Builds::NewHost(const QString& file) const {
    if (!Hosted()) return nullptr;
    auto host = std::make_unique<API::EffectHost>(file, hostProgram_);
    host->SetLimit(limit_);
    return host;
}

void Builds::MakeHosts() {
    // Hosts are made at the first run, so a library that is missing is reported where a run
    // reports it.
    for (Build* build : {&a_, b_.get()}) {
        if (build != nullptr && Hosted() && !build->host) {
            build->host = NewHost(build->library.ExistingFile());
            build->loaded = FileSignature::Of(build->host->Library());
        }
    }
}

void Builds::SetB(API::EffectLibrary other) {
    b_ = std::make_unique<Build>(std::move(other));
    b_->library.KeepApartFrom(a_.library);
    roleB_ = Role::Named;
}

void Builds::ReplaceA(Build build) {
    if (!b_ || roleB_ == Role::Previous) {
        b_ = std::make_unique<Build>(std::move(a_));
        roleB_ = Role::Previous;
    }
    a_ = std::move(build);
}

void Builds::ReplaceB(Build build) {
    if (b_) *b_ = std::move(build);
}

Cimage& Builds::Result() {
    if (!a_.result) a_.result = std::make_shared<Cimage>();
    return *a_.result;
}

namespace {

bool SameSize(const Cimage& a, const Cimage& b) {
    return a.Width() == b.Width() && a.Height() == b.Height();
}

}  // namespace

BuildRun Builds::RunOne(Build& build, const Cimage& src, int32_t lineLength, std::stop_token stop) {
    BuildRun run;
    if (src.handle() == nullptr) return run;
    // A build in this process writes into its result while the size holds (a failing call
    // writes nothing), else into a copy of the source: the effect reads the destination's
    // size from the source's record. A build in a host writes into its spare picture.
    std::shared_ptr<Cimage> target = build.host ? build.spare : build.result;
    if (!target || target->Pointer() == nullptr || !SameSize(*target, src)) {
        if (build.host) {
            target = std::make_shared<Cimage>();
            if (!target->CreateNewImage(src.Width(), src.Height())) target.reset();
        } else {
            target = src.Clone();
        }
        if (!target || target->Pointer() == nullptr)
            throw std::runtime_error("There is not enough memory for the result picture.");
    }
    return RunInto(build, src, std::move(target), lineLength, std::move(stop));
}

BuildRun Builds::RunInto(Build& build, const Cimage& src, std::shared_ptr<Cimage> target,
                         int32_t lineLength, std::stop_token stop) {
    BuildRun run;
    run.picture = std::move(target);
    if (!build.host) {
        const API::EffectRun r = API::RunEffect(build.library, src, *run.picture, lineLength);
        run.called = r.called;
        run.status = r.status;
        run.elapsed = r.elapsed;
        return run;
    }
    run.hosted = build.host->Run(src, *run.picture, lineLength, 1, std::move(stop));
    if (run.hosted.failure == API::HostFailure::kNotLoaded ||
        run.hosted.failure == API::HostFailure::kNoHost)
        throw API::EffectLibraryError(run.hosted.reason.toStdString());
    run.called = run.hosted.called || run.hosted.Failed();
    run.status = run.hosted.status;
    run.elapsed = run.hosted.Elapsed();
    return run;
}

BuildRuns Builds::Run(const Cimage& src, int32_t lineLength, bool runA, bool runB,
                      std::stop_token stop) {
    MakeHosts();
    BuildRuns runs;
    const auto current = [&](const Build& build) -> std::shared_ptr<Cimage> {
        if (!build.hasResult || build.resultLength != lineLength || !build.result ||
            !SameSize(*build.result, src))
            return nullptr;
        return build.result;
    };
    std::shared_ptr<Cimage> resultA = current(a_);
    if (runA) {
        // A runs only while its result picture has memory of the source's size (the window
        // disposes of it as it closes).
        if (!a_.result || a_.result->Pointer() == nullptr || !SameSize(*a_.result, src))
            return runs;
        runs.a = a_.host ? RunOne(a_, src, lineLength, stop)
                         : RunInto(a_, src, a_.result, lineLength, stop);
        if (!runs.a.Succeeded()) return runs;
        resultA = runs.a.picture;
    }
    if (!b_ || !resultA) return runs;
    std::shared_ptr<Cimage> resultB = current(*b_);
    if (runB) {
        runs.b = RunOne(*b_, src, lineLength, stop);
        if (!runs.b.Succeeded()) return runs;
        resultB = runs.b.picture;
    }
    if (!resultB) return runs;
    runs.looks = API::CompareLooks(*resultA, *resultB);
    runs.compared = true;
    // The difference as the command line writes it, grey in all three channels.
    const QImage grey = API::DifferenceImage(*resultA, *resultB);
    auto difference = std::make_shared<Cimage>();
    if (grey.isNull() || !difference->CreateNewImage(grey.width(), grey.height())) return runs;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* from = grey.constScanLine(y);
        uint8_t* to = difference->Row(y);
        for (int x = 0; x < grey.width(); ++x) std::fill_n(to + 3 * x, 3, from[x]);
    }
    runs.difference = std::move(difference);
    return runs;
}

void Builds::Take(Build& build, const BuildRun& run, int lineLength) {
    if (!run.called) return;
    if (run.Succeeded()) {
        // The picture written becomes the result; a build in a host keeps the one it had as
        // its spare for the next run.
        if (run.picture != build.result) {
            build.spare = std::move(build.result);
            build.result = run.picture;
        }
        build.status = run.status;
        build.Record(lineLength, run.elapsed);
        return;
    }
    if (!run.Crashed()) {
        build.status = run.status;
        build.lastTime = run.elapsed;
    }
}

void Builds::TakeA(const BuildRuns& runs, int lineLength) { Take(a_, runs.a, lineLength); }

void Builds::TakeB(const BuildRuns& runs, int lineLength) {
    if (!b_) return;
    if (runs.b.called) {
        Take(*b_, runs.b, lineLength);
        // A result B had before is not this run's: it is no longer shown or compared.
        if (!runs.b.Succeeded()) b_->hasResult = false;
    }
    if (runs.compared) {
        looks_ = runs.looks;
        difference_ = runs.difference;
    }
}

void Builds::NewPicture(std::shared_ptr<Cimage> result) {
    a_.result = std::move(result);
    a_.NewPicture();
    if (b_) b_->NewPicture();
}

Cimage* Builds::Difference(QSize size) const {
    if (!b_ || !b_->hasResult || !difference_ || difference_->Width() != size.width() ||
        difference_->Height() != size.height())
        return nullptr;
    return difference_.get();
}
