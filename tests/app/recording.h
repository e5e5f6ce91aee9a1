#pragma once
// Reading what the recording effect library has seen, from a test.

#include <QLibrary>
#include <QString>

#include <vector>

#include "recording_effect.h"

// Where the tests' build puts the recording library (as libcorvexa.so).
inline const QString kRecordingDir = QStringLiteral(RECORDING_DIR);

// The calls the recording library has seen; the window loads the same file, so both
// share one copy of the library.
inline std::vector<RecordedCall> Recorded() {
    QLibrary library(kRecordingDir + QStringLiteral("/libcorvexa.so"));
    auto calls = reinterpret_cast<RecordedCallsFn>(library.resolve("RecordedCalls"));
    if (calls == nullptr) return {};
    int32_t count = 0;
    const RecordedCall* first = calls(&count);
    return std::vector<RecordedCall>(first, first + count);
}

inline void ResetRecorded() {
    QLibrary library(kRecordingDir + QStringLiteral("/libcorvexa.so"));
    if (auto reset = reinterpret_cast<ResetRecordingFn>(library.resolve("ResetRecording"))) reset();
}
