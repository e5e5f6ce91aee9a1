// A loadable library under the effect library's file name that does not export
// PencilDrawing: what a wrong or outdated build of the effect looks like to the program.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t PencilDrawingVersion() { return 0; }
