// The kernel on AVX2 with FMA. This file alone is compiled with -mavx2 -mfma (and
// -ffp-contract=off, so that the only fused operations are the ones the kernel writes);
// fuzz_fast.cpp calls it only on CPUs that have both.
#include "fuzz_fast_variants.h"

#if VF_FAST_X86
#include "fuzz_fast_avx.h"
#include "fuzz_fast_kernel.h"

namespace fuzzfast {

bool processAvx2(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
                 float* out0, float* out1, int32_t frames, fuzzdsp::Output mode) {
    return kernel::processBlock<AvxOps>(net, values, in0, in1, out0, out1, frames, mode);
}

bool tapAvx2(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
             float* out0, float* out1, float* tap, int32_t tapStride, int32_t frames) {
    return kernel::tapBlock<AvxOps>(net, values, in0, in1, out0, out1, tap, tapStride, frames);
}

}  // namespace fuzzfast
#endif
