#pragma once
// What a program and its effect host (tessorin-effect-host) say to each other over their
// socket pair. Plain fixed-size records, one per message (the socket keeps message
// boundaries), with the descriptors of picture memory passed alongside; both ends are
// built from this one header in one build, so no version is exchanged.
//
// The host is started with the socket on descriptor kSocketFd and a private copy of the
// library file on kLibraryFd. It loads the library and answers Loaded. Then, for each
// Run, it maps the pictures it does not hold yet (one mapping per picture, kept while
// later runs name the same picture), calls the effect `calls` times back to back, timing
// each call alone, and answers Done. It ends when the program closes its end.

#include <cstdint>

namespace HostWire {

inline constexpr int kSocketFd = 3;
inline constexpr int kLibraryFd = 4;

// The most calls one Run may ask for.
inline constexpr int32_t kMaxCalls = 256;

enum class Kind : uint32_t {
    kLoaded = 1,  // host -> program: the library is loaded (or, with a reason, is not)
    kRun = 2,     // program -> host
    kDone = 3,    // host -> program
};

// Why the library could not be had.
enum class LoadProblem : int32_t {
    kNone = 0,
    kNotLoaded = 1,     // the loader refused it; `reason` holds the loader's words
    kNoEntryPoint = 2,  // loaded, but PencilDrawing is not exported
};

struct Loaded {
    Kind kind = Kind::kLoaded;
    LoadProblem problem = LoadProblem::kNone;
    char reason[1024] = {};  // NUL-terminated
};

// A picture of a run. Its pixels start at offset 0 of the memory file whose serial this
// is; the file's descriptor comes with the message (at index `descriptor` of those passed)
// when the host does not hold a mapping of it yet, else `descriptor` is -1.
struct Picture {
    uint64_t serial = 0;
    uint64_t bytes = 0;  // the mapping's length
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t descriptor = -1;
};

struct Run {
    Kind kind = Kind::kRun;
    int32_t lineLength = 0;
    int32_t directions = 0;
    int32_t calls = 1;
    Picture source;
    Picture result;  // the source's serial again: the effect runs in place
};

struct Done {
    Kind kind = Kind::kDone;
    int32_t status = 0;    // the effect's status of the last call made
    int32_t calls = 0;     // calls made; they stop at the first that fails
    int32_t mapError = 0;  // an errno when a picture could not be mapped (no call made)
    int32_t reserved = 0;
    int64_t times[kMaxCalls] = {};  // each call's time, in API::TimeValue units
};

}  // namespace HostWire
