#pragma once
// Where the tests' build puts the stand-in effect libraries (each as libcorvexa.so in a
// folder of its own), and how a test chooses the status they return.

#include <QLibrary>
#include <QString>

#include <cstdint>

// The stand-in that copies the source, and the one that also inverts the top-left pixel.
inline const QString kStandInCopyDir = QStringLiteral(STANDIN_DIR "/copy");
inline const QString kStandInInvertOneDir = QStringLiteral(STANDIN_DIR "/invert-one");
// Builds that copy the source but crash (SIGSEGV) or hang at kStandInFailLength, or at the
// length the environment variable STANDIN_FAIL_LENGTH names (0: every length).
inline const QString kStandInCrashDir = QStringLiteral(STANDIN_DIR "/crash");
inline const QString kStandInHangDir = QStringLiteral(STANDIN_DIR "/hang");
inline constexpr int32_t kStandInFailLength = 13;
// The real effect followed by a spin of 20 % of its time: a build 20 % slower.
inline const QString kStandInSpin20Dir = QStringLiteral(STANDIN_DIR "/spin-20");

// How many calls the stand-in in `folder` that counts them has answered; -1 when it does
// not count.
inline int64_t StandInCalls(const QString& folder) {
    QLibrary library(folder + QStringLiteral("/libcorvexa.so"));
    using CallsFn = int64_t (*)();
    auto calls = reinterpret_cast<CallsFn>(library.resolve("StandInCalls"));
    return calls ? calls() : -1;
}

// Makes every later call of the stand-in in `folder` return `status`, when the program
// loads the same file in this process and so shares this one copy of the library. A host
// loads a copy of its own: there the environment variable STANDIN_STATUS chooses.
inline bool SetStandInStatus(const QString& folder, int32_t status) {
    QLibrary library(folder + QStringLiteral("/libcorvexa.so"));
    using SetStatusFn = void (*)(int32_t);
    auto set = reinterpret_cast<SetStatusFn>(library.resolve("StandInSetStatus"));
    if (set == nullptr) return false;
    set(status);
    return true;
}
