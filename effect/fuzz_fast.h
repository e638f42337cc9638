// The shipped audio path: the network of fuzz_dsp.h with bands and tone EQ sections in the
// lanes of one vector, in one variant per instruction set, chosen at run time from the
// CPU's features. fuzzdsp::runBlock stays the plain reference that the tests hold these
// variants against.
//
// The variants store every value the scalar path stores (memory, per-block values, ring,
// outputs) as the same 32-bit floats, but fuse multiply-adds where the instruction set
// has them and group the terms of a section differently, so they differ from the scalar
// path in the last bits of each step; the drive turns those into differences of the size
// that the scalar path shows between single- and double-precision intermediates.
#pragma once

#include <cstdint>

#include "fuzz_dsp.h"

namespace fuzzfast {

// The network over one block, like fuzzdsp::processBlock: memory, ring and outputs are
// updated; per-block values come from the caller, recovery is the caller's. Returns whether
// the memory is finite afterwards.
using Kernel = bool (*)(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0,
                        const float* in1, float* out0, float* out1, int32_t frames, fuzzdsp::Output mode);

// The kernels, narrowest first. avx512 is the AVX2 kernel's 256-bit code with AVX-512's 32
// registers (it needs AVX-512 F and VL besides AVX2 and FMA).
enum class Isa { scalar, sse2, avx2, avx512 };
constexpr Isa kIsas[] = {Isa::scalar, Isa::sse2, Isa::avx2, Isa::avx512};

const char* isaName(Isa isa);

// The kernel of an instruction set, or null when this build has none for it. Isa::scalar is
// fuzzdsp::processBlock<float> and exists everywhere.
Kernel kernelFor(Isa isa);

// The vector kernels finish sample n in iteration n + kPipelineDepth, with kLanes floats
// per vector.
constexpr int kPipelineDepth = 10;
constexpr int kLanes = 8;

// The network over one block as a Kernel runs it (outputs replace), storing besides the
// second band-pass stages' outputs: band k's for sample n in tap[k * tapStride + n]. For
// the quality mode, which needs the clippers' inputs.
using TapKernel = bool (*)(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0,
                           const float* in1, float* out0, float* out1, float* tap, int32_t tapStride,
                           int32_t frames);

// The tapping form of a vector kernel; null for scalar and where kernelFor is null.
TapKernel tapKernelFor(Isa isa);

// Whether this CPU (and the operating system, for the wider registers) runs that kernel.
bool cpuRuns(Isa isa);

// The widest instruction set this build has and this CPU runs.
Isa bestIsa();

// The per-block values of the last block, reused while everything they are computed from
// is bit for bit the same (they cost six powers).
class BlockValuesCache {
public:
    const fuzzdsp::BlockValues& valuesFor(const fuzzdsp::Network& net, float usableRate);

private:
    static constexpr int kKeySize = 6 + 3 * fuzzdsp::kNumBands;
    float key_[kKeySize] = {};
    bool valid_ = false;
    fuzzdsp::BlockValues values_ = {};
};

// The whole audio path of one effect: per-block values, the network with one kernel, and
// the recovery of fuzzdsp::runBlock (non-finite memory, or band memory beyond its limit,
// clears the memory and the ring).
// Used from the audio thread only.
class AudioPath {
public:
    // The widest kernel this build has and this CPU runs; an Isa without a kernel here (or
    // that this CPU cannot run) gives the scalar one.
    AudioPath();
    explicit AudioPath(Isa isa);

    Isa isa() const { return isa_; }

    void run(const fuzzdsp::Network& net, float usableRate, const float* in0, const float* in1, float* out0,
             float* out1, int32_t frames, fuzzdsp::Output mode);

private:
    Isa isa_;
    Kernel kernel_;
    BlockValuesCache cache_;
};

}  // namespace fuzzfast
