#pragma once
// The speed verdict of two builds in the window: both measured side by side on the current
// picture and line length through the measurement the command-line compare uses, with its
// default settings, each build on its own copy of the source into a picture of its own, so
// neither build's output can reach the other's input.

#include <QString>

#include <optional>
#include <stop_token>

#include "builds.h"
#include "sidebyside.h"

struct SpeedCheck {
    API::SideBySide measurement;
    API::SideBySideSettings settings;
    int lineLength = 0;
    // The measurement's A and B were the window's B and A: under a previous build the
    // previous one is the reference and the new one is measured against it.
    bool swapped = false;
    // A call that failed: which side of the measurement (0: its A, 1: its B) and how.
    std::optional<int> failedSide;
    BuildRun failure;
    // The measurement was stopped.
    bool stopped = false;
};

// Measures `reference` (the measurement's A) and `candidate` (its B). `stop` ends it at
// once: a run in a host is ended, and no further call is made. Throws EffectLibraryError
// when a build cannot be loaded.
SpeedCheck MeasureSpeed(Build& reference, Build& candidate, const Cimage& src, int32_t lineLength,
                        std::stop_token stop);
