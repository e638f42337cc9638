// The kernel on AVX-512 (foundation and vector-length extensions) with the AVX2 kernel's
// 256-bit operations: the same code with 32 vector registers instead of 16, so that the
// network's state stays in registers. This file alone is compiled with -mavx2 -mfma
// -mavx512f -mavx512vl (and -ffp-contract=off); fuzz_fast.cpp calls it only on CPUs that
// have all of them.
#include "fuzz_fast_variants.h"

#if VF_FAST_X86
#include "fuzz_fast_avx.h"
#include "fuzz_fast_kernel.h"

namespace fuzzfast {

bool processAvx512(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
                   float* out0, float* out1, int32_t frames, fuzzdsp::Output mode) {
    return kernel::processBlock<AvxOps>(net, values, in0, in1, out0, out1, frames, mode);
}

bool tapAvx512(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
               float* out0, float* out1, float* tap, int32_t tapStride, int32_t frames) {
    return kernel::tapBlock<AvxOps>(net, values, in0, in1, out0, out1, tap, tapStride, frames);
}

}  // namespace fuzzfast
#endif
