// The kernels of fuzz_fast.h, one per instruction set, each defined in its own source file
// (fuzz_fast_<isa>.cpp) compiled with that instruction set's flags.
#pragma once

#include "fuzz_dsp.h"

#if defined(__x86_64__) || defined(__i386__)
// Set on 64-bit and 32-bit x86 builds; each fuzz_fast_<isa>.cpp compiles its kernel only under
// this flag.
#define VF_FAST_X86 1
#else
// Other targets declare none of these kernels, and fuzzq::kernelFor returns null for every
// instruction set but scalar.
#define VF_FAST_X86 0
#endif

namespace fuzzfast {

#if VF_FAST_X86
// Each process kernel runs one block of the whole network; the SSE2 one computes the eight lanes
// as two four-float registers, with products rounded before adding.
bool processSse2(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
                 float* out0, float* out1, int32_t frames, fuzzdsp::Output mode);
bool processAvx2(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
                 float* out0, float* out1, int32_t frames, fuzzdsp::Output mode);
bool processAvx512(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0,
                   const float* in1, float* out0, float* out1, int32_t frames, fuzzdsp::Output mode);
// Tap kernels also write each band's signal to tap, band k from tap + k * tapStride; the quality
// path passes kChunk as the stride.
bool tapSse2(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
             float* out0, float* out1, float* tap, int32_t tapStride, int32_t frames);
bool tapAvx2(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
             float* out0, float* out1, float* tap, int32_t tapStride, int32_t frames);
bool tapAvx512(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
               float* out0, float* out1, float* tap, int32_t tapStride, int32_t frames);
#endif

}  // namespace fuzzfast
