// Changes from another thread beside the audio thread, against the same changes between
// blocks on one thread.
//
// Both threads run on one CPU and take turns in time slices: the changing thread
// interrupts blocks anywhere, in the middle of reading the parameters too, and makes its
// changes while the block waits. A block starts only when no change is half made, so the
// set it reads is the one completed at its start, or (interrupted before its reading) one
// started by its end; replaying either sequence of counts on one thread gives the output
// that a plug-in which reads one consistent set per block must give. (On two CPUs a block
// meets changes in flight, and which of them it reads is a matter of timing: the peak of
// such a dense sequence is then a rare draw that moves from run to run by a factor of two
// and more either way.)
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "effect/plain_parameters.h"

namespace stresstest {

// Runs the calling thread, and every thread it starts meanwhile, on one CPU; restores the
// thread's CPUs when it goes.
class OneCpu {
public:
    OneCpu() {
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
        const int cpu = sched_getcpu();
        if (cpu < 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCpu() {
        if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;

    bool pinned() const { return pinned_; }

private:
    cpu_set_t saved_;
    bool pinned_ = false;
};

struct PeakRun {
    bool pinned = false;
    float peak = 0.0f;
    // Changes completed when each block started, and started when it ended.
    std::vector<long> before, after;

    long interrupted() const {
        long n = 0;
        for (std::size_t b = 0; b < before.size(); ++b) n += after[b] != before[b];
        return n;
    }
};

// change(i) makes change i of a fixed sequence (i = 0, 1, 2, ... in turn); block(b)
// processes block b and returns its largest output. A second thread makes the changes as
// fast as it can while this one processes `blocks` blocks, both on one CPU.
template <class Change, class Block>
PeakRun peakWithChangesBeside(int blocks, Change change, Block block) {
    PeakRun run;
    const OneCpu oneCpu;
    run.pinned = oneCpu.pinned();
    std::atomic<bool> stop{false};
    std::atomic<long> started{0}, completed{0};
    std::thread changer([&] {
        for (long i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            started.store(i + 1);
            change(i);
            completed.store(i + 1);
        }
    });
    while (completed.load() < 100) std::this_thread::yield();  // the changes are under way
    for (int b = 0; b < blocks; ++b) {
        while (started.load() != completed.load()) std::this_thread::yield();
        run.before.push_back(completed.load());
        run.peak = std::max(run.peak, block(b));
        run.after.push_back(started.load());
    }
    stop = true;
    changer.join();
    return run;
}

// The same changes on one thread: before block b, those up to changesBefore[b].
template <class Change, class Block>
float peakWithChangesBetween(const std::vector<long>& changesBefore, Change change, Block block) {
    float peak = 0.0f;
    long made = 0;
    for (std::size_t b = 0; b < changesBefore.size(); ++b) {
        for (; made < changesBefore[b]; ++made) change(made);
        peak = std::max(peak, block(static_cast<int>(b)));
    }
    return peak;
}

// The loudest block with changes from another thread may be at most this many times the
// louder of the two replays on one thread.
constexpr float kPeakRatio = 1.3f;

// The largest magnitude of two channels of n samples; infinity when one is not finite.
inline float blockPeak(const float* left, const float* right, std::size_t n) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    return std::isfinite(peak) ? peak : std::numeric_limits<float>::infinity();
}

// One run on a fresh instance: with the changes beside the blocks when `run` is given (which
// it then describes), else between blocks up to `counts`. Returns the loudest block.
template <class Change, class Block>
float peakOfRun(int blocks, const std::vector<long>& counts, PeakRun* run, Change change, Block block) {
    if (!run) return peakWithChangesBetween(counts, change, block);
    *run = peakWithChangesBeside(blocks, change, block);
    return run->peak;
}

struct Comparison {
    PeakRun beside;
    float between = 0.0f;  // the louder replay; 0 when the threads could not share a CPU
};

// peakOf(counts, run) runs a fresh instance as peakOfRun does: first beside, then the two
// replays of its counts. Prints what it found under `what`.
template <class PeakOf>
Comparison compare(const char* what, int blocks, PeakOf peakOf) {
    Comparison c;
    peakOf(std::vector<long>(), &c.beside);
    if (!c.beside.pinned) {
        std::printf("%s: cannot run the two threads on one CPU, not compared\n", what);
        return c;
    }
    c.between = std::max(peakOf(c.beside.before, nullptr), peakOf(c.beside.after, nullptr));
    std::printf("%s: peak beside processing %g, between blocks %g, ratio %.3f (%ld changes in %d blocks, %ld "
                "blocks interrupted)\n",
                what, c.beside.peak, c.between, c.beside.peak / c.between,
                c.beside.after.back() - c.beside.before.front(), blocks, c.beside.interrupted());
    return c;
}

// `count` sets of the ten parameters as (index, plain value) records, a third of the
// values at either end of their range: the tone EQ then swings between +24 and -24 dB,
// where a design read half old, half new would be unstable.
inline std::vector<std::vector<std::pair<uint32_t, double>>> parameterSets(int count, uint32_t seed) {
    const auto unit = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0;
    };
    std::vector<std::vector<std::pair<uint32_t, double>>> sets(static_cast<std::size_t>(count));
    for (auto& set : sets) {
        for (int i = 0; i < kNumParams; ++i) {
            const double low = plainparams::plainMinimum(i), high = plainparams::plainMaximum(i), u = unit();
            double value = u < 1.0 / 3.0 ? low : (u < 2.0 / 3.0 ? high : low + unit() * (high - low));
            if (plainparams::isStepped(i)) value = std::round(value);
            set.push_back({static_cast<uint32_t>(i), value});
        }
    }
    return sets;
}

}  // namespace stresstest
