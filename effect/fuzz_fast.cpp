// Choice of the kernel by the CPU's features, and the audio path around it.
#include "fuzz_fast.h"

#include <cstring>

#include "fuzz_fast_variants.h"

namespace fuzzfast {

namespace {

// Meets the Kernel contract for the plain path. The output mode is a run-time value here and
// selects one of two template instances, and finiteness is checked after the block.
bool processScalar(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0,
                   const float* in1, float* out0, float* out1, int32_t frames, fuzzdsp::Output mode) {
    if (mode == fuzzdsp::Output::add)
        fuzzdsp::processBlock<float, fuzzdsp::Output::add>(net, values, in0, in1, out0, out1, frames);
    else
        fuzzdsp::processBlock<float, fuzzdsp::Output::replace>(net, values, in0, in1, out0, out1, frames);
    return fuzzdsp::memoryIsFinite(net);
}

// Falls back to scalar when this build has no kernel for the set or the CPU cannot run it.
Isa usable(Isa isa) { return kernelFor(isa) && cpuRuns(isa) ? isa : Isa::scalar; }

}  // namespace

const char* isaName(Isa isa) {
    switch (isa) {
        case Isa::scalar: return "scalar";
        case Isa::sse2: return "sse2";
        case Isa::avx2: return "avx2";
        case Isa::avx512: return "avx512";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

Kernel kernelFor(Isa isa) {
    switch (isa) {
        case Isa::scalar: return processScalar;
#if VF_FAST_X86
        case Isa::sse2: return processSse2;
        case Isa::avx2: return processAvx2;
        case Isa::avx512: return processAvx512;
#else
        // Without x86 kernels, only the scalar kernel exists.
        default: break;
#endif
    }
    return nullptr;
}

TapKernel tapKernelFor(Isa isa) {
    switch (isa) {
#if VF_FAST_X86
        case Isa::sse2: return tapSse2;
        case Isa::avx2: return tapAvx2;
        case Isa::avx512: return tapAvx512;
#endif
        default: break;
    }
    return nullptr;
}

// __builtin_cpu_supports reads what libgcc found with CPUID; for AVX it also requires that
// the operating system saves the wide registers (XGETBV). __builtin_cpu_init makes it safe
// to ask before libgcc's own constructor has run (from another constructor).
bool cpuRuns(Isa isa) {
    switch (isa) {
        case Isa::scalar: return true;
#if VF_FAST_X86
        case Isa::sse2: __builtin_cpu_init(); return __builtin_cpu_supports("sse2");
        case Isa::avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case Isa::avx512:
            // Goes through the AVX2 check, which also runs __builtin_cpu_init.
            return cpuRuns(Isa::avx2) && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
        default: break;
#endif
    }
    return false;
}

Isa bestIsa() {
    Isa best = Isa::scalar;
    // kIsas is ordered narrowest first, so the last usable set wins: a CPU with AVX2 and FMA but
    // no AVX-512F gives avx2.
    for (Isa isa : kIsas)
        if (usable(isa) == isa) best = isa;
    return best;
}

// Everything fuzzdsp::blockValuesFor reads.
const fuzzdsp::BlockValues& BlockValuesCache::valuesFor(const fuzzdsp::Network& net, float usableRate) {
    const FuzzProgram& p = *net.program;
    // Layout: the rate and five program fields come first, then weight, drive and smoothing scale
    // for each band, three floats each. Band 2's drive is key[7 + 6] = key[13].
    float key[kKeySize] = {usableRate, p.amplify, p.damping, p.gain, p.invertRight, p.method};
    for (int k = 0; k < fuzzdsp::kNumBands; ++k) {
        key[6 + 3 * k] = net.bands[k].weight;
        key[7 + 3 * k] = net.bands[k].driveDb;
        key[8 + 3 * k] = net.bands[k].smoothScale;
    }
    // memcmp compares bits, so a change from 0.0 to -0.0 counts as a change, while a NaN whose
    // bits stay the same reuses the cached values.
    if (!valid_ || std::memcmp(key, key_, sizeof key) != 0) {
        // From the copied values, so that key and values belong together even when
        // another thread changes a parameter meanwhile.
        FuzzProgram program = p;
        program.amplify = key[1];
        program.damping = key[2];
        program.gain = key[3];
        program.invertRight = key[4];
        program.method = key[5];
        BandSection bands[fuzzdsp::kNumBands] = {};
        for (int k = 0; k < fuzzdsp::kNumBands; ++k) {
            bands[k].weight = key[6 + 3 * k];
            bands[k].driveDb = key[7 + 3 * k];
            bands[k].smoothScale = key[8 + 3 * k];
        }
        values_ = fuzzdsp::blockValuesFor(program, bands, usableRate);
        std::memcpy(key_, key, sizeof key);
        valid_ = true;
    }
    return values_;
}

AudioPath::AudioPath() : AudioPath(bestIsa()) {}

// isa_ is declared before kernel_, so it is initialised first and kernel_ gets the kernel of the
// checked set, which is never null.
AudioPath::AudioPath(Isa isa) : isa_(usable(isa)), kernel_(kernelFor(isa_)) {}

void AudioPath::run(const fuzzdsp::Network& net, float usableRate, const float* in0, const float* in1, float* out0,
                    float* out1, int32_t frames, fuzzdsp::Output mode) {
    if (frames <= 0) return;
    const bool finite = kernel_(net, cache_.valuesFor(net, usableRate), in0, in1, out0, out1, frames, mode);
    // Recovery after the block: non-finite memory, or band memory beyond its limit, clears the
    // whole network for the next block.
    if (!finite || !fuzzdsp::bandMemoryIsBounded(net)) fuzzdsp::clearNetwork(net);
}

}  // namespace fuzzfast
