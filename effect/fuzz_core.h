// The fuzz effect without any plug-in format: parameters, programs, filter designs, sample
// rate and the audio path. Each format's wrapper (VST 2.x, LV2) drives one of these.
//
// Threads. Parameter and program changes (setValue, loadProgram, clearState) may come from
// any thread, the audio thread included, while run() works on another:
// - Writers are serialized by a token that no one waits for. A writer that finds it taken
//   leaves its change in an inbox (the requested value and a pending bit) and returns; the
//   holder applies every pending change before it lets the token go, and checks the inbox
//   again after letting it go, so no change is lost.
// - The holder updates the working copy (current, bands, toneEq), redesigning only the
//   sections a change affects, and publishes it as a whole into one of three slots.
// - run() takes a copy of the published slot at the start of each block and reads only that
//   copy, so a block sees one consistent set of values and coefficients.
// - Clears of the audio memory (program changes, clearState, Delay R. switched on) are
//   counted in the published set; run() performs them at the start of the first block that
//   uses the set, so only the audio thread ever touches the memory while blocks run.
// setSampleRate replaces the delay ring and must not overlap run(); it clears at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "fuzz_dsp.h"
#include "fuzz_fast.h"
#include "fuzz_params.h"
#include "fuzz_quality.h"

class FuzzCore {
public:
    FuzzCore();
    ~FuzzCore();
    FuzzCore(const FuzzCore&) = delete;
    FuzzCore& operator=(const FuzzCore&) = delete;

    // A parameter in its internal unit (see kParameterInfo). Indexes outside the parameter
    // range are ignored, or read as 0. Values are stored as given, never clamped; value()
    // reports the latest value asked for.
    void setValue(int index, float value);
    float value(int index) const;

    // Copies program slot `program` (0 to kNumPrograms - 1) into the working copy, redesigns
    // and has the audio state cleared at the start of the next block. Returns false,
    // changing nothing, for other numbers.
    bool loadProgram(int program);
    // The working copy; for the thread that makes the changes.
    const FuzzProgram& currentProgram() const { return current; }
    // A slot's program, or null outside 0 to kNumPrograms - 1.
    const FuzzProgram* programSlot(int program) const;
    void setCurrentName(const char* name);
    // The working copy's name, up to `maxChars` characters and a terminating zero. Both
    // wait for the writer token (never called from the audio path).
    void copyCurrentName(char* text, std::size_t maxChars);

    // NaN, infinite and non-positive rates give 44100 Hz; see fuzzdsp::usableSampleRate.
    void setSampleRate(float rate);
    float rate() const { return rate_; }

    // Zeroes all filter memory and the delay ring, at the start of the next block.
    void clearState();

    // The alias-suppressed quality mode (fuzz_quality.h), off at first. May be switched from
    // any thread; the output fades between the modes over about 10 ms.
    void setQuality(bool on) { quality.request(on); }
    bool qualityOn() const { return quality.requested(); }
    // Delay of the output in samples: fuzzq::kLatency in the quality mode, else 0.
    int latency() const { return quality.requested() ? fuzzq::kLatency : 0; }

    // One block. in1 may be null (the network is then fed from in0 alone); the outputs may
    // be the input buffers. Nothing happens for frames <= 0.
    void run(const float* in0, const float* in1, float* out0, float* out1, int32_t frames, fuzzdsp::Output mode);

protected:
    // What one block reads: the working copy's values and sections, and how many clears of
    // the memory and restarts of the ring had been asked for when it was published.
    struct DesignSet {
        FuzzProgram program;
        BandSection bands[fuzzdsp::kNumBands];
        EqSection toneEq[fuzzdsp::kNumEqSections];
        uint32_t clears;
        uint32_t ringRestarts;
        bool qualityAtClear;  // the quality mode requested at the last clear
    };

    void designToneEq();
    void designMethod();
    // The working copy (with the live memory) as the network the DSP functions read and
    // write: for single-threaded use, such as the tests' own paths.
    fuzzdsp::Network network();
    // Performs the clears that the published sets asked for and the audio memory has not
    // had yet, as the start of a block does. Only where no block runs at the same time.
    void performRequestedClears();

    float rate_ = fuzzdsp::kDefaultSampleRate;
    float* delayBuffer = nullptr;
    uint32_t delayLength = 0;
    uint32_t delayIndex = 0;
    FuzzProgram programs[kNumPrograms] = {};
    // The working copy: written only by the holder of the writer token.
    FuzzProgram current = {};
    BandSection bands[fuzzdsp::kNumBands] = {};
    EqSection toneEq[fuzzdsp::kNumEqSections] = {};
    // The audio memory: touched only by run(), or where no block runs.
    FilterState bandState[fuzzdsp::kNumBands] = {};
    FilterState toneEqState[fuzzdsp::kNumEqSections] = {};
    // The audio path with the kernel for this CPU, chosen once.
    fuzzfast::AudioPath audio;
    // The quality mode's path, used instead of `audio` while engaged.
    fuzzq::QualityPath quality;

private:
    // Writers.
    // Sequentially consistent, as the inbox: a writer's request, its failed take, the
    // holder's release and the holder's look at the inbox are then totally ordered, so the
    // holder sees every request whose writer found the token taken.
    bool takeWriterToken() { return !writing_.exchange(true); }
    void releaseWriterToken() { writing_.store(false); }
    void waitForWriterToken();
    bool hasRequests() const;
    void applyRequests();
    void applyPendingRequests();
    void applyProgram(int program);
    void applyValue(int index, float value);
    void requestClear();
    void publish();

    // The audio thread.
    void takePublishedSet();
    void performClears();
    void clearMemory(bool qualityOn);
    fuzzdsp::Network blockNetwork();

    std::atomic<bool> writing_{false};
    // The inbox: the latest value asked for per parameter (also what value() reports), and
    // what is still to be applied to the working copy.
    std::atomic<float> requested_[kNumParams];
    std::atomic<uint32_t> pendingValues_{0};  // bit i: parameter i
    std::atomic<int> pendingProgram_{-1};
    std::atomic<bool> pendingClear_{false};
    // Counts of the working copy, published with it.
    uint32_t clears_ = 0;
    uint32_t ringRestarts_ = 0;
    bool qualityAtClear_ = false;

    // The published sets: a writer fills a slot that is neither published nor possibly
    // being copied by the audio thread (see publish and takePublishedSet).
    DesignSet slots_[3] = {};
    std::atomic<int> published_{0};
    std::atomic<int> reading_{0};

    // The audio thread's copy for the current block, and the clears it has performed.
    DesignSet block_ = {};
    uint32_t clearsDone_ = 0;
    uint32_t ringRestartsDone_ = 0;
};
