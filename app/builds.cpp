#include "builds.h"

#include <algorithm>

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

void Builds::SetB(API::EffectLibrary other) {
    b_ = std::make_unique<Build>(std::move(other));
    b_->library.KeepApartFrom(a_.library);
}

Cimage& Builds::Result() {
    if (!a_.result) a_.result = std::make_shared<Cimage>();
    return *a_.result;
}

BuildRuns Builds::Run(const Cimage& src, const Cimage& dst, int32_t lineLength) {
    BuildRuns runs;
    runs.a = API::RunEffect(a_.library, src, dst, lineLength);
    if (!b_ || !runs.a.called || runs.a.status != CORVEXA_OK) return runs;
    // B writes into its last picture while the size holds, else into a copy of the source
    // (the effect reads the destination's size from the source's record).
    runs.resultB = b_->result;
    if (!runs.resultB || runs.resultB->Width() != src.Width() ||
        runs.resultB->Height() != src.Height())
        runs.resultB = src.Clone();
    runs.b = API::RunEffect(b_->library, src, *runs.resultB, lineLength);
    if (!runs.b.called || runs.b.status != CORVEXA_OK) return runs;
    runs.looks = API::CompareLooks(dst, *runs.resultB);
    // The difference as the command line writes it, grey in all three channels.
    const QImage grey = API::DifferenceImage(dst, *runs.resultB);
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

void Builds::TakeB(const BuildRuns& runs, int lineLength) {
    if (!b_ || !runs.b.called) return;
    b_->result = runs.resultB;
    b_->status = runs.b.status;
    if (runs.b.status == CORVEXA_OK) {
        b_->Record(lineLength, runs.b.elapsed);
    } else {
        b_->hasResult = false;
        b_->lastTime = runs.b.elapsed;
    }
    looks_ = runs.looks;
    difference_ = runs.difference;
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
