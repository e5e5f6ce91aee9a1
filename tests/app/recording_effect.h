#pragma once
// What the recording effect library keeps of each call, and how tests read it.

#include "corvexa.h"

struct RecordedCall {
    ImageDescriptor src;
    ImageDescriptor dst;
    int32_t lineLength;
    int32_t directions;
};

extern "C" {
typedef const RecordedCall* (*RecordedCallsFn)(int32_t* count);
typedef void (*ResetRecordingFn)();
}
