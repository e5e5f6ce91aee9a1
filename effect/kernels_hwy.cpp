// Placeholder until the SIMD kernels land.
#include "internal.h"
namespace corvexa {
const Kernels& SimdKernels() { return ScalarKernels(); }
const char* SimdTargetName() { return "none"; }
}
