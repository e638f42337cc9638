// Parameters, programs, sample rate, state and audio path of the format-neutral effect. The
// arithmetic lives in fuzz_dsp.h and fuzz_fast.h; this connects it with the members, and
// hands changes from the writers' threads to the audio thread (see fuzz_core.h).
#include "fuzz_core.h"

#include <cstring>
#include <new>
#include <thread>

#include "text.h"

FuzzCore::FuzzCore() {
    static const float kToneEqFrequency[fuzzdsp::kNumEqSections] = {350.0f, 1500.0f, 3000.0f};
    static const float kToneEqQ[fuzzdsp::kNumEqSections] = {0.9f, 0.9f, 1.0f};
    for (int i = 0; i < fuzzdsp::kNumEqSections; ++i) {
        toneEq[i].frequency = kToneEqFrequency[i];
        toneEq[i].q = kToneEqQ[i];
    }
    for (int i = 0; i < kNumFactoryPrograms; ++i) programs[i] = kFactoryPrograms[i];
    current = programs[0];
    for (int i = 0; i < kNumParams; ++i) requested_[i].store(current.*kProgramFields[i], std::memory_order_relaxed);
    setSampleRate(fuzzdsp::kDefaultSampleRate);
}

FuzzCore::~FuzzCore() {
    delete[] delayBuffer;
    delayBuffer = nullptr;
}

// ---------------------------------------------------------------------------------------
// Writers

void FuzzCore::setValue(int index, float value) {
    if (!isParameterIndex(index)) return;
    requested_[index].store(value, std::memory_order_relaxed);
    pendingValues_.fetch_or(1u << index);  // after the value: whoever takes the bit reads it
    applyRequests();
}

float FuzzCore::value(int index) const {
    return isParameterIndex(index) ? requested_[index].load(std::memory_order_relaxed) : 0.0f;
}

bool FuzzCore::loadProgram(int program) {
    if (program < 0 || program >= kNumPrograms) return false;
    pendingProgram_.store(program);
    applyRequests();
    return true;
}

void FuzzCore::clearState() {
    pendingClear_.store(true);
    applyRequests();
}

const FuzzProgram* FuzzCore::programSlot(int program) const {
    return program >= 0 && program < kNumPrograms ? &programs[program] : nullptr;
}

void FuzzCore::setCurrentName(const char* name) {
    if (!name) return;
    waitForWriterToken();
    copyText(current.name, name, kProgramNameSize - 1);
    releaseWriterToken();
    applyRequests();
}

void FuzzCore::copyCurrentName(char* text, std::size_t maxChars) {
    waitForWriterToken();
    copyText(text, current.name, maxChars);
    releaseWriterToken();
    applyRequests();
}

void FuzzCore::setSampleRate(float rate) {
    waitForWriterToken();
    rate_ = fuzzdsp::usableSampleRate(rate);
    delete[] delayBuffer;
    const uint32_t length = fuzzdsp::delayLengthFor(rate_);
    delayBuffer = new (std::nothrow) float[length];
    // Without a ring the right channel is simply not delayed.
    delayLength = delayBuffer ? length : 0;

    designMethod();
    designToneEq();
    for (BandSection& band : bands) band.smoothScale = fuzzdsp::rateFactorFor(rate_);
    publish();
    releaseWriterToken();

    // No block runs now: the memory is cleared at once, and every clear asked for so far
    // counts as done.
    takePublishedSet();
    clearMemory(quality.requested());
    clearsDone_ = block_.clears;
    ringRestartsDone_ = block_.ringRestarts;
    applyRequests();
}

// Only outside the audio path: setSampleRate and the program name.
void FuzzCore::waitForWriterToken() {
    while (!takeWriterToken()) std::this_thread::yield();
}

bool FuzzCore::hasRequests() const {
    return pendingValues_.load() != 0 || pendingProgram_.load() >= 0 || pendingClear_.load();
}

// The holder applies what every writer left, its own included. A writer that finds the
// token taken returns at once: its request was stored before it tried, so the holder,
// which looks at the inbox again after letting the token go, applies it.
void FuzzCore::applyRequests() {
    while (hasRequests() && takeWriterToken()) {
        applyPendingRequests();
        publish();
        releaseWriterToken();
    }
}

// A program first, then the clear, then single values (changes that came at the same time
// from different threads have no order of their own).
void FuzzCore::applyPendingRequests() {
    const int program = pendingProgram_.exchange(-1);
    if (program >= 0) applyProgram(program);
    if (pendingClear_.exchange(false)) requestClear();
    const uint32_t values = pendingValues_.exchange(0);
    for (int index = 0; index < kNumParams; ++index)
        if (values & (1u << index)) applyValue(index, requested_[index].load(std::memory_order_relaxed));
}

void FuzzCore::applyProgram(int program) {
    current = programs[program];
    for (int i = 0; i < kNumParams; ++i) requested_[i].store(current.*kProgramFields[i], std::memory_order_relaxed);
    requestClear();
    designToneEq();
    designMethod();
}

void FuzzCore::applyValue(int index, float value) {
    current.*kProgramFields[index] = value;
    switch (index) {
        case kLow:
        case kMiddle:
        case kHigh: designToneEq(); break;
        case kMethod: designMethod(); break;
        case kDelayRight:
            if (isSwitchOn(value)) ++ringRestarts_;
            break;
        default: break;
    }
}

void FuzzCore::requestClear() {
    ++clears_;
    qualityAtClear_ = quality.requested();
}

void FuzzCore::designToneEq() { fuzzdsp::designToneEqSections(toneEq, current, rate_); }

void FuzzCore::designMethod() { fuzzdsp::designBands(bands, methodIndexOf(current.method), rate_); }

// Fills a slot that is neither the published one nor the one the audio thread announced
// in reading_ (three slots leave one free), then publishes it. A slot the audio thread
// announces after we looked cannot be this one unless we publish it before its check (see
// takePublishedSet).
void FuzzCore::publish() {
    const int shown = published_.load();
    const int copying = reading_.load();
    int slot = 0;
    while (slot == shown || slot == copying) ++slot;
    DesignSet& set = slots_[slot];
    set.program = current;
    std::memcpy(set.bands, bands, sizeof bands);
    std::memcpy(set.toneEq, toneEq, sizeof toneEq);
    set.clears = clears_;
    set.ringRestarts = ringRestarts_;
    set.qualityAtClear = qualityAtClear_;
    published_.store(slot);
}

// ---------------------------------------------------------------------------------------
// The audio thread

// Announces the published slot, then checks that it is still the published one: a writer
// that looked at reading_ before the announcement could only have chosen this slot if it
// was not published then, and it stays unpublished until that writer has filled it. If the
// check fails a writer is publishing: the block keeps the previous block's set, never
// waiting. (All four accesses are sequentially consistent: the announcement and the
// writer's look at it are ordered.)
void FuzzCore::takePublishedSet() {
    const int slot = published_.load();
    reading_.store(slot);
    if (published_.load() != slot) return;
    block_ = slots_[slot];
}

void FuzzCore::performClears() {
    if (block_.clears != clearsDone_) {
        clearMemory(block_.qualityAtClear);
        clearsDone_ = block_.clears;
        ringRestartsDone_ = block_.ringRestarts;
    } else if (block_.ringRestarts != ringRestartsDone_) {
        fuzzdsp::clearDelayRing(network());
        ringRestartsDone_ = block_.ringRestarts;
    }
}

void FuzzCore::performRequestedClears() {
    takePublishedSet();
    performClears();
}

void FuzzCore::clearMemory(bool qualityOn) {
    fuzzdsp::clearNetwork(network());
    quality.clearAs(qualityOn);
}

fuzzdsp::Network FuzzCore::network() {
    return {bands, toneEq, &current, bandState, toneEqState, delayBuffer, delayLength, &delayIndex};
}

fuzzdsp::Network FuzzCore::blockNetwork() {
    return {block_.bands, block_.toneEq, &block_.program, bandState, toneEqState, delayBuffer, delayLength, &delayIndex};
}

void FuzzCore::run(const float* in0, const float* in1, float* out0, float* out1, int32_t frames,
                   fuzzdsp::Output mode) {
    if (frames <= 0 || !in0 || !out0 || !out1) return;
    takePublishedSet();
    performClears();
    const fuzzdsp::Network net = blockNetwork();
    if (quality.engaged()) quality.run(net, rate_, in0, in1, out0, out1, frames, mode);
    else audio.run(net, rate_, in0, in1, out0, out1, frames, mode);
}
