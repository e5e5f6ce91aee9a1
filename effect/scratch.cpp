// The cache of scratch sets kept between calls.
#include "scratch.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace corvexa {
namespace {

std::atomic<size_t> gScratchLimit{kCachedScratchLimit};
std::atomic<size_t> gWindowLimit{kWindowLimit};

// Scratch memory kept between calls: a set for each call running at once, up to kKeep,
// the most recently used last. A call takes the set that already has its layout, else
// the largest, which it lays out again in the memory it holds or replaces by a larger
// block. When a call is done, the cache keeps at most kCachedScratchLimit bytes, or what
// that call needed (in whole huge pages) when it needed more; the rest goes back to the
// system.
class ScratchCache {
public:
    std::unique_ptr<Scratch> Take(int32_t w, int32_t h, int32_t reach, int threads,
                                  bool inPicture) {
        std::unique_ptr<Scratch> s;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            size_t chosen = free_.size();
            for (size_t i = 0; i < free_.size(); ++i) {
                if (free_[i]->Fits(w, h, reach, threads, inPicture)) {
                    chosen = i;
                    break;
                }
                if (chosen == free_.size() ||
                    free_[i]->memory.Size() > free_[chosen]->memory.Size())
                    chosen = i;
            }
            if (chosen < free_.size()) {
                s = std::move(free_[chosen]);
                free_.erase(free_.begin() + static_cast<ptrdiff_t>(chosen));
            }
        }
        if (!s) s = std::make_unique<Scratch>();
        if (!s->Fits(w, h, reach, threads, inPicture)) s->Layout(w, h, reach, threads, inPicture);
        return s;
    }

    void Give(std::unique_ptr<Scratch> s) {
        s->fresh = false;
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t needed = s->planes.bytes;
        free_.push_back(std::move(s));
        if (free_.size() > kKeep) free_.erase(free_.begin());
        // What the latest call did not need goes first, then the older sets.
        const size_t limit = gScratchLimit.load();
        if (Total() > limit) free_.back()->memory.Shrink(needed);
        while (free_.size() > 1 && Total() > limit) free_.erase(free_.begin());
    }

    size_t Bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return Total();
    }

private:
    size_t Total() const {
        size_t total = 0;
        for (const auto& s : free_) total += s->Bytes();
        return total;
    }

    static constexpr size_t kKeep = 2;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Scratch>> free_;
};

ScratchCache& Cache() {
    static ScratchCache cache;
    return cache;
}

}  // namespace

std::unique_ptr<Scratch> TakeScratch(int32_t w, int32_t h, int32_t reach, int threads,
                                     bool planesInPicture) {
    return Cache().Take(w, h, reach, threads, planesInPicture);
}

void GiveScratch(std::unique_ptr<Scratch> s) { Cache().Give(std::move(s)); }

size_t CachedScratchBytes() { return Cache().Bytes(); }

size_t CachedScratchLimit() { return gScratchLimit.load(); }

void SetCachedScratchLimit(size_t bytes) {
    gScratchLimit.store(bytes > 0 ? bytes : kCachedScratchLimit);
}

size_t WindowLimit() { return gWindowLimit.load(); }

void SetWindowLimit(size_t bytes) { gWindowLimit.store(bytes > 0 ? bytes : kWindowLimit); }

}  // namespace corvexa
