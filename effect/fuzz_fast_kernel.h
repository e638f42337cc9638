// The vector kernel of the fuzz network, written once over an instruction-set binding `Ops`
// (eight float lanes V and the operations used below) and instantiated by one source file
// per instruction set, each compiled with its own target flags.
//
// Every function here is a template on Ops, and each source file defines its Ops in an
// unnamed namespace, so every instantiation is local to its file: no function compiled for
// a wider instruction set can be picked by the linker for code that runs on any CPU. For
// the same reason nothing here calls a non-template inline function.
//
// Lanes. Lanes 0 to 4 hold the five bands, lanes 5 to 7 the three tone EQ sections. A
// band's first stage y = (x - x2) b0 - a1 y1 - a2 y2 and a peaking section y = b0 x +
// (x1 - y1) b1 + b2 x2 - a2 y2 are both y = B0 x + B1 x1 + B2 x2 - A1 y1 - A2 y2 (bands:
// B1 = 0, B2 = -b0; sections: A1 = B1 = b1), so one vector step runs all eight; the
// second stages, clippers and smoothers run in lanes 0 to 4 (lanes 5 to 7 compute values
// that nothing reads).
//
// Pipeline. The work of one sample is spread over several iterations, so that one
// iteration holds only short dependency chains. In iteration i:
//   stage A: band k's first stage in lane k runs sample i - k, EQ section s in lane 5 + s
//     runs sample i - 8 - s;
//   stage B, the second stages: lane k runs sample i - 1 - k (A's output of the last
//     iteration);
//   stage C1, drive and clipper: lane k runs sample i - 2 - k;
//   stage C2, smoother and sum: lane k runs sample i - 3 - k;
//   the outputs and the ring take sample i - 10, the output of EQ section 2.
// Lane k's input in stage A is thus lane k - 1's of the last iteration: for Plastique's
// chained first stages (band k reads band k - 1's first-stage output of the same sample)
// and for the EQ sections in series, stage A's inputs are its last outputs moved up by one
// lane. The sum over the bands is a vector that moves up by one lane per iteration: lane k
// holds bands 0..k of sample i - 3 - k, added in the scalar path's order, so lane 4 holds
// the finished sum of sample i - 7, which moves into lane 5, EQ section 0. The ten
// iterations at each end of a block switch lanes on and off, so every section processes
// exactly the block's samples and the memory at the block's end is the memory after its
// last sample.
//
// Per chunk of up to kChunk iterations the kernel reads the coefficients, Dis. EQ and
// Delay R. afresh. A change that another thread makes during a block thus takes effect
// within a chunk; Dis. EQ and Delay R. each switch at one sample (every sample carries the
// Dis. EQ reading with which it entered the EQ); between blocks nothing differs from
// reading them for every sample.
#pragma once

#include <cstdint>
#include <cstring>

#include "fuzz_dsp.h"
#include "fuzz_fast.h"

// The block's state is a local of process(), and everything that touches it is inlined
// into process(): vector types may alias floats, so state reached through a reference that
// the compiler cannot trace to a local is reloaded after every output store.
#define VF_FAST_INLINE inline __attribute__((always_inline))

namespace fuzzfast {
namespace kernel {

constexpr int kLanes = fuzzfast::kLanes;
constexpr int kBands = fuzzdsp::kNumBands;
constexpr int kSections = fuzzdsp::kNumEqSections;
constexpr int kFirstSection = kBands;  // lane of EQ section 0
constexpr int kChunk = 32;
constexpr int kShortChunk = 4;  // while another thread is changing coefficients
constexpr int64_t kLagOut = fuzzfast::kPipelineDepth;  // the outputs take sample i - 10
constexpr float kOffset = static_cast<float>(fuzzdsp::kMemoryOffset);
// Stage B's outputs are limited to this magnitude before the clipper: z / (1 / level + |z|)
// is then defined for infinite z and rounds to +-1 like the scalar form.
constexpr float kClipLimit = 1e30f;

// Everything that travels from iteration to iteration.
template <class Ops>
struct Running {
    using V = typename Ops::V;
    V x1a, x2a, y1a, y2a;  // stage A memory: first stages, then EQ sections
    V x1b, x2b, y1b, y2b;  // second stages (x1b equals y2a between full iterations)
    V smooth;
    V y;        // stage A's outputs of the last iteration
    V z;        // stage B's outputs of the last iteration
    V clipped;  // stage C's outputs of the last iteration
    V sum;      // lane k: bands 0..k of the sample stage C ran last in lane k
    V eqLanes;  // all ones in EQ lanes whose sample entered while the EQ was on
    bool eqOn;  // the last reading of Dis. EQ == 0
    int eqMixed;  // iterations until every EQ lane carries that reading
    uint32_t ringIndex;
};

// Stage A's coefficients in all eight lanes; b0, a1 and a2 of lanes 0 to 4 also serve
// stage B.
template <class Ops>
struct Coefficients {
    typename Ops::V B0, B1, B2, A1, A2;
};

// The coefficient records as read, as floats (they hold nothing else): five BandSection
// (b0, a1, a2 at 3, 4, 5 of six) and three EqSection (b0, b1, b2, a2 at 0 to 3 of six).
// As vectors: the bands' 30 floats from floats 0, 8, 16 and 22, the sections' 18 from 0, 8
// and 10 (overlapping, so that no load passes the end of the records).
static_assert(sizeof(BandSection) == 6 * sizeof(float) && sizeof(EqSection) == 6 * sizeof(float),
              "coefficient records of six floats");
constexpr int kRecordFloats = 6;
constexpr int kBandFloats = kBands * kRecordFloats;
constexpr int kEqFloats = kSections * kRecordFloats;
constexpr int kRawBandStarts[] = {0, 8, 16, kBandFloats - 8};
constexpr int kRawEqStarts[] = {0, 8, kEqFloats - 8};

template <class Ops>
struct RawCoefficients {
    typename Ops::V bands[4], eq[3];
};

// What an iteration reads besides the running state.
template <class Ops>
struct Constants {
    using V = typename Ops::V;
    Coefficients<Ops> lastRead;  // the coefficients in use (see readShared)
    RawCoefficients<Ops> raw;    // the records they come from
    bool rawPassed;              // whether the records gave a stable set
    V eqLanes;                   // all ones in lanes 5 to 7
    V inverseLevel, step, out;   // per block
    bool chained, eqOn, delayOn;
    int chunk;        // iterations until the next reading
    float rightSign;  // -1 or +1
    float* ring;
    uint32_t ringLength;
    float* tap;  // band k's outputs from tap + k * tapStride (tapped variants only)
    int64_t tapStride;
    int64_t frames;
};

// ---------------------------------------------------------------------------------------
// Loading and storing the records

// Lanes 0 to 4 from the five values, lanes 5 to 7 `rest`.
template <class Ops>
typename Ops::V bandLanes(const float (&values)[kBands], float rest) {
    return Ops::set8(values[0], values[1], values[2], values[3], values[4], rest, rest, rest);
}

// The memory as nine arrays of lanes, in FilterState's order: smooth, x1 of both stages,
// x2 of both, y1 of both, y2 of both; lanes 0 to 4 the bands, lanes 5 to 7 the EQ
// sections, whose second-stage and smooth fields stay zero.
template <class Ops>
struct MemoryLanes {
    float field[9][kLanes];
};

template <class Ops>
VF_FAST_INLINE void load(Running<Ops>& r, const fuzzdsp::Network& net) {
    MemoryLanes<Ops> m = {};
    for (int k = 0; k < kBands; ++k) {
        const FilterState& s = net.bandState[k];
        const float fields[9] = {s.smooth, s.x1[0], s.x1[1], s.x2[0], s.x2[1], s.y1[0], s.y1[1], s.y2[0], s.y2[1]};
        for (int f = 0; f < 9; ++f) m.field[f][k] = fields[f];
    }
    for (int i = 0; i < kSections; ++i) {
        const FilterState& t = net.toneEqState[i];
        m.field[1][kFirstSection + i] = t.x1[0];
        m.field[3][kFirstSection + i] = t.x2[0];
        m.field[5][kFirstSection + i] = t.y1[0];
        m.field[7][kFirstSection + i] = t.y2[0];
    }
    r.smooth = Ops::load(m.field[0]);
    r.x1a = Ops::load(m.field[1]);
    r.x1b = Ops::load(m.field[2]);
    r.x2a = Ops::load(m.field[3]);
    r.x2b = Ops::load(m.field[4]);
    r.y1a = Ops::load(m.field[5]);
    r.y1b = Ops::load(m.field[6]);
    r.y2a = Ops::load(m.field[7]);
    r.y2b = Ops::load(m.field[8]);
    r.y = r.z = r.clipped = r.sum = Ops::zero();
    r.ringIndex = *net.delayIndex;
}

// Stores the memory and returns whether all of it is finite (x - x is 0 for finite x and
// NaN otherwise).
template <class Ops>
VF_FAST_INLINE bool store(const Running<Ops>& r, const fuzzdsp::Network& net) {
    using V = typename Ops::V;
    MemoryLanes<Ops> m;
    const V fields[9] = {r.smooth, r.x1a, r.x1b, r.x2a, r.x2b, r.y1a, r.y1b, r.y2a, r.y2b};
    V allLanes = Ops::zero(), bandLanes = Ops::zero();  // sums of x - x
    for (int f = 0; f < 9; ++f) {
        Ops::store(m.field[f], fields[f]);
        const V difference = Ops::sub(fields[f], fields[f]);
        if (f == 1 || f == 3 || f == 5 || f == 7) allLanes = Ops::add(allLanes, difference);
        else bandLanes = Ops::add(bandLanes, difference);
    }
    for (int k = 0; k < kBands; ++k) {
        FilterState& s = net.bandState[k];
        s.smooth = m.field[0][k];
        s.x1[0] = m.field[1][k];
        s.x1[1] = m.field[2][k];
        s.x2[0] = m.field[3][k];
        s.x2[1] = m.field[4][k];
        s.y1[0] = m.field[5][k];
        s.y1[1] = m.field[6][k];
        s.y2[0] = m.field[7][k];
        s.y2[1] = m.field[8][k];
    }
    for (int i = 0; i < kSections; ++i) {
        FilterState& t = net.toneEqState[i];
        t.x1[0] = m.field[1][kFirstSection + i];
        t.x2[0] = m.field[3][kFirstSection + i];
        t.y1[0] = m.field[5][kFirstSection + i];
        t.y2[0] = m.field[7][kFirstSection + i];
    }
    *net.delayIndex = r.ringIndex;
    // Lanes 5 to 7 of the second-stage and smooth fields are never stored and may hold
    // anything.
    return Ops::allEqual(allLanes, Ops::zero()) &&
           Ops::allEqual(Ops::select(Ops::bandMask(), bandLanes, Ops::zero()), Ops::zero());
}

// Whether every recursion of the coefficient set is stable: |A2| < 1 and |A1| < 1 + A2 in
// all lanes (false for NaN).
template <class Ops>
bool stable(const Coefficients<Ops>& k) {
    const typename Ops::V one = Ops::splat(1.0f);
    return Ops::allLess(Ops::abs(k.A2), one) && Ops::allLess(Ops::abs(k.A1), Ops::add(one, k.A2));
}

// The nearest stable set: A2 within +-(1 - 2^-24), then |A1| below 1 + A2 (NaN gives a
// limit).
template <class Ops>
Coefficients<Ops> stabilised(Coefficients<Ops> k) {
    using V = typename Ops::V;
    const V a2Limit = Ops::splat(1.0f - 0x1p-24f);
    k.A2 = Ops::maxV(Ops::minV(k.A2, a2Limit), Ops::sub(Ops::zero(), a2Limit));
    const V a1Limit = Ops::mul(Ops::add(Ops::splat(1.0f), k.A2), Ops::splat(1.0f - 0x1p-22f));
    k.A1 = Ops::maxV(Ops::minV(k.A1, a1Limit), Ops::sub(Ops::zero(), a1Limit));
    return k;
}

template <class Ops>
VF_FAST_INLINE RawCoefficients<Ops> readRaw(const fuzzdsp::Network& net) {
    RawCoefficients<Ops> raw;
    const char* bands = reinterpret_cast<const char*>(net.bands);
    const char* eq = reinterpret_cast<const char*>(net.toneEq);
    for (int v = 0; v < 4; ++v) raw.bands[v] = Ops::loadBytes(bands + kRawBandStarts[v] * sizeof(float));
    for (int v = 0; v < 3; ++v) raw.eq[v] = Ops::loadBytes(eq + kRawEqStarts[v] * sizeof(float));
    return raw;
}

template <class Ops>
VF_FAST_INLINE bool sameRaw(const RawCoefficients<Ops>& a, const RawCoefficients<Ops>& b) {
    typename Ops::V differ = Ops::zero();
    for (int v = 0; v < 4; ++v) differ = Ops::orV(differ, Ops::notEqual(a.bands[v], b.bands[v]));
    for (int v = 0; v < 3; ++v) differ = Ops::orV(differ, Ops::notEqual(a.eq[v], b.eq[v]));
    return Ops::noneSet(differ);
}

template <class Ops>
Coefficients<Ops> coefficientsOf(const RawCoefficients<Ops>& raw) {
    float bandFloats[kBandFloats], eqFloats[kEqFloats];
    for (int v = 0; v < 4; ++v) Ops::store(bandFloats + kRawBandStarts[v], raw.bands[v]);
    for (int v = 0; v < 3; ++v) Ops::store(eqFloats + kRawEqStarts[v], raw.eq[v]);
    const auto band = [&](int k, int field) { return bandFloats[k * kRecordFloats + field]; };
    const auto eq = [&](int i, int field) { return eqFloats[i * kRecordFloats + field]; };
    Coefficients<Ops> k;
    k.B0 = Ops::set8(band(0, 3), band(1, 3), band(2, 3), band(3, 3), band(4, 3), eq(0, 0), eq(1, 0), eq(2, 0));
    k.A1 = Ops::set8(band(0, 4), band(1, 4), band(2, 4), band(3, 4), band(4, 4), eq(0, 1), eq(1, 1), eq(2, 1));
    k.A2 = Ops::set8(band(0, 5), band(1, 5), band(2, 5), band(3, 5), band(4, 5), eq(0, 3), eq(1, 3), eq(2, 3));
    const typename Ops::V b2 = Ops::set8(0, 0, 0, 0, 0, eq(0, 2), eq(1, 2), eq(2, 2));
    k.B2 = Ops::select(Ops::bandMask(), Ops::sub(Ops::zero(), k.B0), b2);
    return k;
}

// B1: A1 in the EQ lanes (b1), 0 in the band lanes.
template <class Ops>
void withB1(Coefficients<Ops>& k) {
    k.B1 = Ops::select(Ops::bandMask(), Ops::zero(), k.A1);
}

// Coefficients and switches, which another thread may rewrite at any time. A design that
// another thread is writing can be read half old, half new, and such a mixture may be
// unstable (a first feedback coefficient of a +24 dB design with the second of a -24 dB
// one puts a pole at 1.4). The scalar path uses what it reads for one sample, this kernel
// for a chunk, so it reads again, and failing that keeps the coefficients in use or, at
// the block's start, moves the mixture into the stable region. While the records keep
// changing, chunks are short, so that a stable mixture, too, lasts a few samples only.
// Unchanged records are recognised from their raw copy.
template <class Ops>
VF_FAST_INLINE void readShared(Constants<Ops>& c, const fuzzdsp::Network& net, bool first = false) {
    constexpr int kAttempts = 4;
    c.eqOn = net.program->disEq == 0.0f;
    c.delayOn = net.program->delayRight >= 0.5f && net.delayLength > 0;
    RawCoefficients<Ops> raw = readRaw<Ops>(net);
    if (!first && sameRaw<Ops>(raw, c.raw)) {
        c.chunk = c.rawPassed ? kChunk : kShortChunk;
        return;
    }
    Coefficients<Ops> k = coefficientsOf<Ops>(raw);
    bool passed = stable<Ops>(k);
    for (int attempt = 1; attempt < kAttempts && !passed; ++attempt) {
        raw = readRaw<Ops>(net);
        k = coefficientsOf<Ops>(raw);
        passed = stable<Ops>(k);
    }
    if (!passed) k = first ? stabilised<Ops>(k) : c.lastRead;
    withB1<Ops>(k);
    c.chunk = passed && first ? kChunk : kShortChunk;
    c.lastRead = k;
    c.raw = raw;
    c.rawPassed = passed;
}

// ---------------------------------------------------------------------------------------
// Stages

// Stage A in every lane, y = B1 x1 + B2 x2 - A2 y2 + B0 x - A1 y1 (see Lanes). The terms of
// older samples come first, the input (for chained lanes the neighbour's output of the
// last iteration) next, and the own last output last: in the low bands at high rates y is
// the small difference of a1 y1 and the rest, and subtracting a1 y1 in the last fused step
// keeps that difference as accurate as the scalar path's (x - x2) b0 - a1 y1 - a2 y2.
template <class Ops>
typename Ops::V stageA(const Coefficients<Ops>& k, const Running<Ops>& r, typename Ops::V x) {
    const typename Ops::V older = Ops::mulAdd(k.B1, r.x1a, Ops::negMulAdd(k.A2, r.y2a, Ops::mul(k.B2, r.x2a)));
    return Ops::negMulAdd(k.A1, r.y1a, Ops::mulAdd(k.B0, x, older));
}

// Stage B, the second band-pass stages: y = (x - x2) b0 - a2 y2 - a1 y1, the y1 term last.
template <class Ops>
typename Ops::V stageB(const Coefficients<Ops>& k, const Running<Ops>& r) {
    return Ops::negMulAdd(k.A1, r.y1b, Ops::negMulAdd(k.A2, r.y2b, Ops::mul(Ops::sub(r.y, r.x2b), k.B0)));
}

// u / (1 + |u|) with u = z level, as z / (1 / level + |z|): the scalar form sign(u) (1 -
// 1 / (|u| + 1)) up to rounding, with one division. z is limited to +-1e30 first, so
// infinite z gives +-1; NaN stays NaN.
template <class Ops>
typename Ops::V softClip(const Constants<Ops>& c, typename Ops::V z) {
    const typename Ops::V limited = Ops::limitMagnitude(z, kClipLimit);
    return Ops::div(limited, Ops::add(Ops::abs(limited), c.inverseLevel));
}

// Stage A's inputs: lane 0 the new input, lanes 1 to 4 the inputs of samples i - 1 .. i - 4
// (parallel first stages) or the first-stage outputs of the last iteration (chained),
// lane 5 the finished sum (lane 4 of the sum moved up), lanes 6 and 7 the EQ outputs of
// the last iteration. `movedSum` is the sum moved up by one lane.
template <class Ops, bool chained>
typename Ops::V stageInputs(const Running<Ops>& r, typename Ops::V inputs, typename Ops::V movedSum) {
    const typename Ops::V fixed = Ops::blend5(inputs, movedSum);
    return chained ? Ops::blend05(Ops::shiftUp(r.y), fixed) : Ops::blend0to5(Ops::shiftUp(r.y), fixed);
}

template <class Ops>
typename Ops::V choose(bool masked, typename Ops::V mask, typename Ops::V yes, typename Ops::V no) {
    return masked ? Ops::select(mask, yes, no) : yes;
}

// Stages A, B, C1 and C2 of one iteration. In masked iterations only the lanes in mA, mB
// and mD change the memory of stages A, B and C2 (C1 has none); when `passing`, the EQ
// lanes in `pass` pass their input unchanged. Lanes that are off compute values that
// nothing reads (a lane's sum is valid exactly when C2's lanes were on along its
// diagonal). Full iterations leave x1b alone: stage B's input memory is r.y plus the
// offset, which stage A stored as y1a and which sits in y2a after A's update.
template <class Ops, bool chained, bool masked, bool passing = masked>
VF_FAST_INLINE void step(Running<Ops>& r, const Coefficients<Ops>& k, const Constants<Ops>& c, typename Ops::V inputs,
                 typename Ops::V mA, typename Ops::V mB, typename Ops::V mD, typename Ops::V pass) {
    using V = typename Ops::V;
    // Lane 6 of the sum stays 0 (no output, no smoothing there), and moves into lane 0.
    const V movedSum = Ops::moveSum(r.sum);
    const V in = stageInputs<Ops, chained>(r, inputs, movedSum);
    V y = stageA<Ops>(k, r, in);
    if (passing) y = Ops::select(pass, in, y);
    const V z = stageB<Ops>(k, r);
    const V clipped = softClip<Ops>(c, r.z);
    const V smooth = Ops::mulAdd(Ops::sub(r.clipped, r.smooth), c.step, r.smooth);
    r.sum = Ops::mulAdd(smooth, c.out, movedSum);

    const V y1a = r.y1a, y2a = r.y2a;
    r.x2a = choose<Ops>(masked, mA, r.x1a, r.x2a);
    r.x1a = choose<Ops>(masked, mA, Ops::add(in, Ops::splat(kOffset)), r.x1a);
    r.y2a = choose<Ops>(masked, mA, y1a, y2a);
    r.y1a = choose<Ops>(masked, mA, Ops::add(y, Ops::splat(kOffset)), y1a);
    if (masked) {
        r.x2b = Ops::select(mB, r.x1b, r.x2b);
        r.x1b = Ops::select(mB, y1a, r.x1b);
    } else {
        r.x2b = y2a;
    }
    r.y2b = choose<Ops>(masked, mB, r.y1b, r.y2b);
    r.y1b = choose<Ops>(masked, mB, Ops::add(z, Ops::splat(kOffset)), r.y1b);
    r.smooth = choose<Ops>(masked, mD, smooth, r.smooth);
    r.y = y;
    r.z = z;
    r.clipped = clipped;
}

// ---------------------------------------------------------------------------------------
// Outputs and ring

template <class Ops, fuzzdsp::Output mode>
inline void write(float& out, float value) {
    if (mode == fuzzdsp::Output::add) out = out + value;
    else out = value;
}

template <class Ops, fuzzdsp::Output mode, bool delayOn>
VF_FAST_INLINE void outputs(Running<Ops>& r, const Constants<Ops>& c, float value, float* out0, float* out1,
                            int64_t n) {
    write<Ops, mode>(out0[n], value);
    float right = value;
    if (delayOn) {
        if (r.ringIndex >= c.ringLength) r.ringIndex = 0;  // before the read
        right = c.ring[r.ringIndex];
        c.ring[r.ringIndex] = value;
        ++r.ringIndex;
    }
    write<Ops, mode>(out1[n], c.rightSign * right);
}

// ---------------------------------------------------------------------------------------
// Inputs

// The block's buffers and length.
template <class Ops>
struct Buffers {
    const float* in0;
    const float* in1;
    float* out0;
    float* out1;
    int64_t frames;
};

// The inputs of kChunk iterations from `first` on, newest first, followed by the kLanes
// inputs before them: the inputs of iteration i (lane k sample i - k) are the eight floats
// from reversed[first + kChunk - 1 - i] on. Samples outside the block count as 0.
template <class Ops>
struct InputWindow {
    static_assert((kChunk + kLanes) % kLanes == 0, "whole groups of lanes");
    float reversed[kChunk + kLanes];
    int64_t first;

    // Samples first - 8 .. first + kChunk - 1, eight at a time.
    VF_FAST_INLINE void fill(const Buffers<Ops>& b, int64_t start) {
        first = start;
        for (int group = 0; group < (kChunk + kLanes) / kLanes; ++group) {
            const int64_t oldest = first - kLanes + group * kLanes;
            float* to = reversed + kChunk - kLanes * group;  // the group's newest sample first
            if (oldest >= 0 && oldest + kLanes <= b.frames) {
                typename Ops::V x = Ops::load(b.in0 + oldest);
                if (b.in1) x = Ops::add(x, Ops::load(b.in1 + oldest));
                Ops::store(to, Ops::reverse(x));
                continue;
            }
            for (int k = 0; k < kLanes; ++k) {
                const int64_t n = oldest + kLanes - 1 - k;
                to[k] = n < 0 || n >= b.frames ? 0.0f : (b.in1 ? b.in0[n] + b.in1[n] : b.in0[n]);
            }
        }
    }

    typename Ops::V lanes(int64_t i) const { return Ops::load(reversed + (first + kChunk - 1 - i)); }
};

// Two windows: the one in use, and the next, read a chunk ahead so that its stores have long
// reached the cache when its unaligned loads come (a load that spans two recent stores
// waits for them). Every input is read before any output of its sample is written
// (in-place blocks): iteration i writes sample i - 10 and reads up to sample i + 2 kChunk.
template <class Ops>
struct Inputs {
    InputWindow<Ops> window[2];
    int current = 0;

    VF_FAST_INLINE void start(const Buffers<Ops>& b) {
        window[0].fill(b, 0);
        window[1].fill(b, kChunk);
        current = 0;
    }
    // The window for iteration i, which is in the current window or the next one.
    VF_FAST_INLINE const InputWindow<Ops>& at(const Buffers<Ops>& b, int64_t i) {
        if (i >= window[current].first + kChunk) {
            window[current].fill(b, window[current].first + 2 * kChunk);
            current ^= 1;
        }
        return window[current];
    }
};

// ---------------------------------------------------------------------------------------
// Iterations

// One iteration with every lane of every stage on and the EQ lanes all carrying the
// current Dis. EQ reading (an EQ that is off passes its input, see PassedEq).
// Tapped variants store each iteration's second-stage outputs (lane k: band k's output
// for sample i - 1 - k), band by band; at a block's ends only the block's samples.
template <class Ops, bool tapped, bool edge>
VF_FAST_INLINE void tapStageB(const Running<Ops>& r, const Constants<Ops>& c, int64_t i) {
    if (!tapped) return;
    float lanes[kLanes];
    Ops::store(lanes, r.z);
    for (int k = 0; k < kBands; ++k) {
        const int64_t n = i - 1 - k;
        if (!edge || (n >= 0 && n < c.frames)) c.tap[k * c.tapStride + n] = lanes[k];
    }
}

template <class Ops, fuzzdsp::Output mode, bool chained, bool delayOn, bool eqOn, bool tapped>
VF_FAST_INLINE void fullIteration(Running<Ops>& r, const Constants<Ops>& c, const InputWindow<Ops>& inputs,
                                  float* out0, float* out1, int64_t i) {
    const typename Ops::V none = Ops::zero();
    step<Ops, chained, false, !eqOn>(r, c.lastRead, c, inputs.lanes(i), none, none, none, c.eqLanes);
    tapStageB<Ops, tapped, false>(r, c, i);
    outputs<Ops, mode, delayOn>(r, c, Ops::lane7(r.y), out0, out1, i - kLagOut);
}

// All ones in lanes 0 to n - 1 (0 <= n <= 8): eight floats from kFirstLanes[8 - n] on.
constexpr uint32_t kOnes = 0xffffffffu;
alignas(64) constexpr uint32_t kFirstLanes[2 * kLanes] = {kOnes, kOnes, kOnes, kOnes, kOnes, kOnes, kOnes, kOnes};

template <class Ops>
typename Ops::V firstLanes(int64_t n) {
    const int64_t clamped = n < 0 ? 0 : (n > kLanes ? kLanes : n);
    return Ops::loadMask(kFirstLanes + kLanes - clamped);
}

// Lanes k with 0 <= i - lag - k < frames, that is k in (i - lag - frames, i - lag].
template <class Ops>
typename Ops::V lanesRunning(int64_t i, int64_t lag, int64_t frames) {
    return Ops::andNot(firstLanes<Ops>(i - lag - frames + 1), firstLanes<Ops>(i - lag + 1));
}

// One iteration at the ends of a block or right after Dis. EQ changed: lanes switch on and
// off, and every EQ lane filters only when its sample entered with Dis. EQ at 0. EQ lane
// 5 + s runs sample i - 8 - s = i - 3 - (5 + s), so it is on when the smoother's lane is.
// Uses the coefficients as read.
template <class Ops, fuzzdsp::Output mode, bool chained, bool delayOn, bool tapped>
VF_FAST_INLINE void edgeIteration(Running<Ops>& r, const Constants<Ops>& c, const InputWindow<Ops>& inputs, float* out0,
                   float* out1, int64_t i, int64_t frames) {
    using V = typename Ops::V;
    r.eqLanes = Ops::blend5(Ops::shiftUp(r.eqLanes), r.eqOn ? Ops::allOnes() : Ops::zero());
    if (r.eqMixed > 0) --r.eqMixed;
    const V eqLanes = Ops::andV(c.eqLanes, r.eqLanes);
    const V mD = lanesRunning<Ops>(i, 3, frames);
    const V mA = Ops::orV(Ops::andNot(c.eqLanes, lanesRunning<Ops>(i, 0, frames)), Ops::andV(eqLanes, mD));
    const V mB = lanesRunning<Ops>(i, 1, frames);
    const V pass = Ops::andNot(eqLanes, c.eqLanes);
    step<Ops, chained, true>(r, c.lastRead, c, inputs.lanes(i), mA, mB, mD, pass);
    tapStageB<Ops, tapped, true>(r, c, i);

    const int64_t n = i - kLagOut;
    if (n >= 0 && n < frames) outputs<Ops, mode, delayOn>(r, c, Ops::lane7(r.y), out0, out1, n);
}

// Reads the shared values for the next chunk; a new Dis. EQ reading leaves lanes 6 and 7
// with samples that entered with the old one for two iterations.
template <class Ops>
VF_FAST_INLINE void startChunk(Running<Ops>& r, Constants<Ops>& c, const fuzzdsp::Network& net) {
    readShared<Ops>(c, net);
    if (c.eqOn != r.eqOn) {
        r.eqOn = c.eqOn;
        r.eqMixed = kSections - 1;
    }
}

// An EQ that is off during full iterations: lanes 5 to 7 pass their input, but stage A
// still updates their memory, so the memory is kept aside from the first such iteration and
// put back before the EQ lanes run otherwise.
template <class Ops>
struct PassedEq {
    bool active = false;
    typename Ops::V memory[4] = {};

    VF_FAST_INLINE void enter(Running<Ops>& r) {
        if (active) return;
        memory[0] = r.x1a;
        memory[1] = r.x2a;
        memory[2] = r.y1a;
        memory[3] = r.y2a;
        active = true;
    }
    VF_FAST_INLINE void leave(Running<Ops>& r, const Constants<Ops>& c) {
        if (!active) return;
        r.x1a = Ops::select(c.eqLanes, memory[0], r.x1a);
        r.x2a = Ops::select(c.eqLanes, memory[1], r.x2a);
        r.y1a = Ops::select(c.eqLanes, memory[2], r.y1a);
        r.y2a = Ops::select(c.eqLanes, memory[3], r.y2a);
        active = false;
    }
};

// Iterations from `i` to the block's end, chunk by chunk, until Delay R. no longer has the
// value this variant was made for; `fresh` when c holds the readings for iteration i.
// Returns where it stopped (c then holds the readings for that iteration). Full iterations
// run where every lane is on, edge iterations elsewhere.
template <class Ops, fuzzdsp::Output mode, bool chained, bool delayOn, bool tapped>
VF_FAST_INLINE int64_t run(Running<Ops>& r, Constants<Ops>& c, Inputs<Ops>& in, const fuzzdsp::Network& net,
                           const Buffers<Ops>& b, int64_t i, bool fresh) {
    PassedEq<Ops> passed;
    bool afterFull = false;  // x1b then sits in y2a (see step)
    const int64_t end = b.frames + kLagOut;
    while (i < end) {
        if (!fresh) startChunk<Ops>(r, c, net);
        fresh = false;
        if (c.delayOn != delayOn) break;
        const InputWindow<Ops>& inputs = in.at(b, i);
        int count = end - i < c.chunk ? static_cast<int>(end - i) : c.chunk;
        if (i + count > inputs.first + kChunk) count = static_cast<int>(inputs.first + kChunk - i);
        for (int j = 0; j < count;) {
            if (i + j < kLagOut || i + j >= b.frames || r.eqMixed > 0) {
                if (afterFull) r.x1b = r.y2a;
                afterFull = false;
                passed.leave(r, c);
                edgeIteration<Ops, mode, chained, delayOn, tapped>(r, c, inputs, b.out0, b.out1, i + j, b.frames);
                ++j;
                continue;
            }
            const int stop = i + count > b.frames ? static_cast<int>(b.frames - i) : count;
            if (r.eqOn) {
                for (; j < stop; ++j)
                    fullIteration<Ops, mode, chained, delayOn, true, tapped>(r, c, inputs, b.out0, b.out1, i + j);
            } else {
                passed.enter(r);
                for (; j < stop; ++j)
                    fullIteration<Ops, mode, chained, delayOn, false, tapped>(r, c, inputs, b.out0, b.out1, i + j);
            }
            afterFull = true;
            r.eqLanes = r.eqOn ? Ops::allOnes() : Ops::zero();
        }
        i += count;
    }
    if (afterFull) r.x1b = r.y2a;
    passed.leave(r, c);
    return i;
}

// ---------------------------------------------------------------------------------------
// The block

// Returns whether the memory is finite after the block.
template <class Ops, fuzzdsp::Output mode, bool tapped = false>
bool process(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const Buffers<Ops>& b,
             float* tap = nullptr, int64_t tapStride = 0) {
    Running<Ops> r;
    load<Ops>(r, net);
    Constants<Ops> c;
    // Lanes 5 to 7 get harmless values: a level of 1, no smoothing, no output.
    c.inverseLevel = Ops::div(Ops::splat(1.0f), bandLanes<Ops>(values.bandLevel, 1.0f));
    c.step = bandLanes<Ops>(values.smoothStep, 0.0f);
    c.out = bandLanes<Ops>(values.bandOut, 0.0f);
    c.chained = values.chained;
    c.rightSign = values.rightSign;
    c.eqLanes = Ops::andNot(Ops::bandMask(), Ops::allOnes());
    c.ring = net.delayBuffer;
    c.ringLength = net.delayLength;
    c.tap = tap;
    c.tapStride = tapStride;
    c.frames = b.frames;
    readShared<Ops>(c, net, true);
    r.eqOn = c.eqOn;
    r.eqMixed = 0;
    r.eqLanes = r.eqOn ? Ops::allOnes() : Ops::zero();

    Inputs<Ops> in;
    in.start(b);

    // Sample n is finished in iteration n + 10; lanes switch on in iterations 0 to 9 and
    // off in iterations frames to frames + 9. A run stops only when Delay R. changes.
    for (int64_t i = 0; i < b.frames + kLagOut;) {
        if (c.chained) i = c.delayOn ? run<Ops, mode, true, true, tapped>(r, c, in, net, b, i, true)
                                     : run<Ops, mode, true, false, tapped>(r, c, in, net, b, i, true);
        else i = c.delayOn ? run<Ops, mode, false, true, tapped>(r, c, in, net, b, i, true)
                           : run<Ops, mode, false, false, tapped>(r, c, in, net, b, i, true);
    }
    return store<Ops>(r, net);
}

// Returns whether the memory is finite after the block.
template <class Ops>
bool processBlock(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
                  float* out0, float* out1, int32_t frames, fuzzdsp::Output mode) {
    if (frames <= 0) return true;
    const Buffers<Ops> buffers{in0, in1, out0, out1, frames};
    if (mode == fuzzdsp::Output::add) return process<Ops, fuzzdsp::Output::add>(net, values, buffers);
    return process<Ops, fuzzdsp::Output::replace>(net, values, buffers);
}

// fuzzfast::TapKernel. Returns whether the memory is finite after the block.
template <class Ops>
bool tapBlock(const fuzzdsp::Network& net, const fuzzdsp::BlockValues& values, const float* in0, const float* in1,
              float* out0, float* out1, float* tap, int32_t tapStride, int32_t frames) {
    if (frames <= 0) return true;
    const Buffers<Ops> buffers{in0, in1, out0, out1, frames};
    return process<Ops, fuzzdsp::Output::replace, true>(net, values, buffers, tap, tapStride);
}

}  // namespace kernel
}  // namespace fuzzfast
