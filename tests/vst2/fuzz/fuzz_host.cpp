// libFuzzer target: a hostile host. One plug-in instance is created through the library's
// entry point and driven with calls decoded from the fuzzer's bytes: dispatcher opcodes
// with their arguments, parameter writes and reads, program and sample-rate changes, and
// audio blocks of any size, content and buffer arrangement. The instance is closed with
// effClose at the end (or when the bytes ask for it) and never used afterwards.
//
// A failure is a crash or sanitizer report, a text written past the interface's buffer
// size (guard bytes follow every buffer), a damaged effect record, or output that stays
// non-finite although the input has been finite: see FiniteInputTracker.
//
// The byte format is read front to back by ByteReader (missing bytes read as zero), so
// that hand-made seeds are easy to write: see make_seeds.py.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "vst2/framework/vst2.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace {

[[noreturn]] void fail(const char* what, long long detail = 0) {
    std::fprintf(stderr, "hostile host: %s (%lld)\n", what, detail);
    std::abort();
}

// With VF_FUZZ_TRACE set, every call is printed: replaying a finding shows what led to it.
bool tracing() {
    static const bool enabled = std::getenv("VF_FUZZ_TRACE") != nullptr;
    return enabled;
}

#define TRACE(...)                                                 \
    do {                                                           \
        if (tracing()) std::fprintf(stderr, "call: " __VA_ARGS__); \
    } while (0)

// ---------------------------------------------------------------------------------------
// Input decoding

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool done() const { return pos_ >= size_; }

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }

    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }

    float rawFloat() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // Indexes: mostly around the valid range 0..9, sometimes any 32-bit value.
    int32_t index() {
        const uint8_t b = byte();
        if (b < 0xF0) return static_cast<int32_t>(b % 16) - 3;
        return static_cast<int32_t>(u32());
    }

    // Dispatcher values: mostly small, sometimes any 32-bit value, sign-extended.
    VstIntPtr value() {
        const uint8_t b = byte();
        if (b < 0xF0) return static_cast<VstIntPtr>(b) - 8;
        return static_cast<VstIntPtr>(static_cast<int32_t>(u32()));
    }

    // Floats: the special values hosts get wrong, normalised values, or any bit pattern.
    float anyFloat() {
        static const float kSpecial[] = {
            0.0f,
            -0.0f,
            1.0f,
            -1.0f,
            0.5f,
            1e30f,
            -1e30f,
            std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::denorm_min(),
            std::numeric_limits<float>::min(),
            1e-30f,
            2.0f,
        };
        const uint8_t b = byte();
        if (b < 16) return kSpecial[b];
        if (b < 0xC0) return static_cast<float>(b - 16) / 160.0f;  // 0 to 1.05
        return rawFloat();
    }

    // Sample rates: the common ones, the edges of what the effect accepts, or any bits.
    float sampleRate() {
        static const float kRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f, 22050.0f, 8000.0f, 1000.0f,
                                       200.0f,   199.0f,   1.0f,     0.0f,      -1.0f,    1e6f,    1e9f};
        const uint8_t b = byte();
        if (b < 14) return kRates[b];
        if (b < 0x80) return anyFloat();
        return rawFloat();
    }

    // Block lengths: 0 to 8192, and rarely a negative count.
    int32_t frames() {
        const uint16_t v = u16();
        if (v >= 0xFFF8) return v == 0xFFFF ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(0x10000 - v);
        return static_cast<int32_t>(v % 8193);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------
// Buffers with guard bytes

constexpr size_t kGuardSize = 32;
constexpr unsigned char kGuardByte = 0xA5;

// A buffer of exactly the size a host hands in, followed by guard bytes that must survive
// every call. The content starts as a terminated filler text.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : size_(size), bytes_(new unsigned char[size + kGuardSize]) {
        std::memset(bytes_.get(), 'x', size_);
        if (size_ > 0) bytes_[size_ - 1] = '\0';
        std::memset(bytes_.get() + size_, kGuardByte, kGuardSize);
    }

    void* data() { return bytes_.get(); }

    void checkGuard(int32_t opcode) const {
        for (size_t i = 0; i < kGuardSize; ++i)
            if (bytes_[size_ + i] != kGuardByte) fail("write past the end of a host buffer, opcode", opcode);
    }

    // A text answer must be terminated inside the buffer, or the host reads past it.
    void checkText(int32_t opcode) const {
        checkGuard(opcode);
        if (std::memchr(bytes_.get(), '\0', size_) == nullptr) fail("text without terminator, opcode", opcode);
    }

private:
    size_t size_;
    std::unique_ptr<unsigned char[]> bytes_;
};

// The interface's text sizes, terminator included.
constexpr size_t kParamTextSize = 9;
constexpr size_t kProgramNameSize = 24;
constexpr size_t kEffectNameSize = 33;
constexpr size_t kVendorTextSize = 65;
constexpr size_t kErrorTextSize = 256;
constexpr size_t kOpaqueRecordSize = 512;  // records the interface passes, e.g. pin properties

size_t textBufferSize(int32_t opcode) {
    switch (opcode) {
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName: return kParamTextSize;
        case effGetProgramName:
        case effGetProgramNameIndexed: return kProgramNameSize;
        case effGetEffectName: return kEffectNameSize;
        case effGetVendorString:
        case effGetProductString: return kVendorTextSize;
        case effGetErrorText: return kErrorTextSize;
        default: return 0;
    }
}

bool takesInputText(int32_t opcode) {
    return opcode == effSetProgramName || opcode == effString2Parameter || opcode == effCanDo;
}

// ---------------------------------------------------------------------------------------
// Host side

VstIntPtr gVersionAnswer = 2400;

VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? gVersionAnswer : 0;
}

// What the record must keep saying for its whole life; anything else means memory damage.
struct RecordSnapshot {
    AEffect copy;

    explicit RecordSnapshot(const AEffect* e) { std::memcpy(&copy, e, sizeof copy); }

    void check(const AEffect* e, int32_t opcode) const {
        if (e->magic != copy.magic || e->dispatcher != copy.dispatcher || e->process != copy.process ||
            e->processReplacing != copy.processReplacing || e->setParameter != copy.setParameter ||
            e->getParameter != copy.getParameter || e->object != copy.object || e->numParams != copy.numParams ||
            e->numPrograms != copy.numPrograms || e->numInputs != copy.numInputs ||
            e->numOutputs != copy.numOutputs || e->uniqueID != copy.uniqueID)
            fail("effect record changed, after opcode", opcode);
    }
};

// ---------------------------------------------------------------------------------------
// Audio

// Largest input sample magnitude that counts as ordinary audio (see FiniteInputTracker).
constexpr float kBoundedInput = 1e3f;

bool isOrdinaryAudio(const float* x, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!(std::fabs(x[i]) <= kBoundedInput)) return false;  // also false for NaN
    return true;
}

bool allFinite(const float* x, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i])) return false;
    return true;
}

// Fills a channel with one of a few signal shapes, whose parameters come from the input.
void fillSignal(ByteReader& in, float* x, int32_t n) {
    const uint8_t kind = in.byte() % 6;
    switch (kind) {
        case 0: std::fill(x, x + n, 0.0f); break;
        case 1: std::fill(x, x + n, in.anyFloat()); break;
        case 2: {  // sine
            const float amplitude = in.anyFloat();
            const double period = 2.0 + in.byte();
            for (int32_t i = 0; i < n; ++i)
                x[i] = amplitude * static_cast<float>(std::sin(6.283185307179586 * i / period));
            break;
        }
        case 3:
        case 4: {  // noise of a chosen amplitude, with one chosen sample replaced in case 4
            const float amplitude = in.anyFloat();
            uint32_t state = in.byte() * 2654435761u + 1u;
            for (int32_t i = 0; i < n; ++i) {
                state = state * 1664525u + 1013904223u;
                x[i] = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
            }
            const uint16_t position = in.u16();
            const float special = in.anyFloat();
            if (kind == 4 && n > 0) x[position % n] = special;
            break;
        }
        default: {  // raw bit patterns from the input, repeated
            const uint8_t count = static_cast<uint8_t>(1 + in.byte() % 32);
            float pattern[32];
            for (uint8_t i = 0; i < count; ++i) pattern[i] = in.rawFloat();
            for (int32_t i = 0; i < n; ++i) x[i] = pattern[i % count];
            break;
        }
    }
}

void fillGarbage(float* x, int32_t n) {
    const uint32_t nanBits = 0x7FC0DEADu;
    for (int32_t i = 0; i < n; ++i) std::memcpy(&x[i], &nanBits, sizeof nanBits);
}

// "Finite input" means: every sample the effect reads in a block is finite with a magnitude
// of at most kBoundedInput, and (for process, which adds into the outputs) what the output
// buffers held before the call was too. The effect recovers from non-finite state at the
// end of a block, so the first block after bad input may still carry it; from the second
// consecutive block of finite input on, every output sample must be finite, whatever the
// parameters and the sample rate are. Empty blocks neither count nor break the run.
class FiniteInputTracker {
public:
    void blockDone(bool ordinaryInput, const float* out0, const float* out1, int32_t frames) {
        if (frames <= 0) return;
        run_ = ordinaryInput ? run_ + 1 : 0;
        if (run_ >= 2 && !(allFinite(out0, frames) && allFinite(out1, frames)))
            fail("non-finite output after finite input, block frames", frames);
    }

    void reset() { run_ = 0; }

private:
    int run_ = 0;
};

// Frames processed per fuzz input; keeps every input fast.
constexpr int64_t kFrameBudget = 1 << 16;

enum BufferMode {
    kReplacingSeparate,
    kReplacingInPlace,
    kReplacingNullSecondInput,
    kReplacingNullSecondInputInPlace,
    kReplacingSharedInput,
    kAccumulateZeroed,
    kAccumulateOverData,
    kAccumulateInPlace,
    kNumBufferModes
};

// One call of process or processReplacing with buffers of exactly the block's length.
void processBlock(ByteReader& in, AEffect* effect, FiniteInputTracker& tracker, int64_t& framesLeft) {
    const auto mode = static_cast<BufferMode>(in.byte() % kNumBufferModes);
    int32_t frames = in.frames();
    if (frames > framesLeft) frames = static_cast<int32_t>(framesLeft);
    const int32_t n = frames > 0 ? frames : 0;
    framesLeft -= n;

    std::unique_ptr<float[]> a(new float[n]), b(new float[n]), c(new float[n]), d(new float[n]);
    fillSignal(in, a.get(), n);
    fillSignal(in, b.get(), n);

    float* inputs[2] = {a.get(), b.get()};
    float* outputs[2] = {c.get(), d.get()};
    bool accumulate = false;
    bool outputsStartOrdinary = true;
    switch (mode) {
        case kReplacingSeparate: fillGarbage(c.get(), n), fillGarbage(d.get(), n); break;
        case kReplacingInPlace: outputs[0] = a.get(), outputs[1] = b.get(); break;
        case kReplacingNullSecondInput: inputs[1] = nullptr, fillGarbage(c.get(), n), fillGarbage(d.get(), n); break;
        case kReplacingNullSecondInputInPlace: inputs[1] = nullptr, outputs[0] = a.get(), fillGarbage(d.get(), n); break;
        case kReplacingSharedInput: inputs[1] = a.get(), fillGarbage(c.get(), n), fillGarbage(d.get(), n); break;
        case kAccumulateZeroed:
            accumulate = true;
            std::fill(c.get(), c.get() + n, 0.0f), std::fill(d.get(), d.get() + n, 0.0f);
            break;
        case kAccumulateOverData:
            accumulate = true;
            fillSignal(in, c.get(), n), fillSignal(in, d.get(), n);
            outputsStartOrdinary = isOrdinaryAudio(c.get(), n) && isOrdinaryAudio(d.get(), n);
            break;
        case kAccumulateInPlace:
            accumulate = true;
            outputs[0] = a.get(), outputs[1] = b.get();
            break;
        default: break;
    }
    TRACE("%s mode %d, %d frames, in0 %g.. in1 %g..\n", accumulate ? "process" : "processReplacing",
          static_cast<int>(mode), static_cast<int>(frames), n ? inputs[0][0] : 0.0, n && inputs[1] ? inputs[1][0] : 0.0);
    const bool ordinaryInput = isOrdinaryAudio(inputs[0], n) && (!inputs[1] || isOrdinaryAudio(inputs[1], n)) &&
                               outputsStartOrdinary;

    if (accumulate) effect->process(effect, inputs, outputs, frames);
    else effect->processReplacing(effect, inputs, outputs, frames);
    tracker.blockDone(ordinaryInput, outputs[0], outputs[1], frames);
}

// ---------------------------------------------------------------------------------------
// Dispatcher calls

void checkEditorAnswer(const AEffect* effect, int32_t opcode, VstIntPtr result) {
    if ((effect->flags & effFlagsHasEditor) == 0 && (opcode == effEditGetRect || opcode == effEditOpen) && result != 0)
        fail("editor opcode answered without an editor", opcode);
}

// One dispatcher call with arguments of the kinds the opcode takes. Returns false when the
// call was effClose, after which the instance no longer exists.
bool dispatch(ByteReader& in, AEffect* effect, const RecordSnapshot& record) {
    const uint8_t selector = in.byte();
    const int32_t opcode = selector < 0xF0 ? selector % 59 : static_cast<int32_t>(in.u32());
    const int32_t index = in.index();
    VstIntPtr value = in.value();
    const float opt = opcode == effSetSampleRate || opcode == effSetBlockSizeAndSampleRate ? in.sampleRate()
                                                                                             : in.anyFloat();

    if (opcode == effClose) {
        if (effect->dispatcher(effect, effClose, index, value, nullptr, opt) != 1) fail("effClose did not answer 1");
        return false;
    }

    const size_t textSize = textBufferSize(opcode);
    GuardedBuffer buffer(textSize ? textSize : kOpaqueRecordSize);
    GuardedBuffer secondRecord(kOpaqueRecordSize);
    std::vector<char> inputText;
    void* ptr = in.byte() % 8 == 0 ? nullptr : buffer.data();
    if (textSize) ptr = buffer.data();

    if (takesInputText(opcode)) {
        const uint8_t length = in.byte() % 80;
        inputText.resize(length + 1u);
        for (uint8_t i = 0; i < length; ++i) inputText[i] = static_cast<char>(in.byte() | 1);  // no early NUL
        inputText[length] = '\0';
        ptr = inputText.data();
    } else if (opcode == effSetSpeakerArrangement) {
        value = reinterpret_cast<VstIntPtr>(secondRecord.data());  // value carries a pointer here
    } else if (opcode == effSetChunk) {
        value = static_cast<VstIntPtr>(kOpaqueRecordSize);
    }

    TRACE("dispatcher opcode %d, index %d, value %lld, opt %g\n", static_cast<int>(opcode), static_cast<int>(index),
          static_cast<long long>(value), static_cast<double>(opt));
    const VstIntPtr result = effect->dispatcher(effect, opcode, index, value, ptr, opt);

    record.check(effect, opcode);
    if (textSize) buffer.checkText(opcode);
    else buffer.checkGuard(opcode);
    secondRecord.checkGuard(opcode);
    checkEditorAnswer(effect, opcode, result);
    return true;
}

void setParameter(ByteReader& in, AEffect* effect, const RecordSnapshot& record) {
    const int32_t index = in.index();
    const float value = in.anyFloat();
    TRACE("setParameter %d = %g\n", static_cast<int>(index), static_cast<double>(value));
    effect->setParameter(effect, index, value);
    record.check(effect, -1000);
}

void getParameter(ByteReader& in, AEffect* effect) {
    const int32_t index = in.index();
    const float value = effect->getParameter(effect, index);
    if ((index < 0 || index >= effect->numParams) && value != 0.0f) fail("out-of-range parameter read not 0", index);
}

// Every text query for every parameter, as a host's generic editor would make them.
void queryAllTexts(AEffect* effect, const RecordSnapshot& record) {
    for (int32_t index = -1; index <= effect->numParams; ++index) {
        for (int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            GuardedBuffer text(kParamTextSize);
            effect->dispatcher(effect, opcode, index, 0, text.data(), 0.0f);
            text.checkText(opcode);
        }
    }
    GuardedBuffer name(kProgramNameSize);
    effect->dispatcher(effect, effGetProgramName, 0, 0, name.data(), 0.0f);
    name.checkText(effGetProgramName);
    record.check(effect, effGetProgramName);
}

enum CallKind {
    kDispatch,
    kSetParameter,
    kGetParameter,
    kProgram,
    kSampleRate,
    kBlockSizeAndSampleRate,
    kProcess,
    kQueryTexts,
    kNumCallKinds
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    gVersionAnswer = in.byte() == 0 ? 0 : 2400;
    AEffect* effect = VSTPluginMain(hostCallback);
    if (gVersionAnswer == 0) {
        if (effect) fail("entry point created an instance for a host that answered version 0");
        return 0;
    }
    if (!effect || effect->magic != kEffectMagic) fail("entry point returned no valid record");
    const RecordSnapshot record(effect);
    FiniteInputTracker tracker;
    int64_t framesLeft = kFrameBudget;

    bool open = true;
    for (int calls = 0; open && !in.done() && calls < 256; ++calls) {
        switch (static_cast<CallKind>(in.byte() % kNumCallKinds)) {
            case kDispatch: open = dispatch(in, effect, record); break;
            case kSetParameter: setParameter(in, effect, record); break;
            case kGetParameter: getParameter(in, effect); break;
            case kProgram: {
                const VstIntPtr program = in.value();
                TRACE("effSetProgram %lld\n", static_cast<long long>(program));
                effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
                break;
            }
            case kSampleRate: {
                const float rate = in.sampleRate();
                TRACE("effSetSampleRate %g\n", static_cast<double>(rate));
                effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
                break;
            }
            case kBlockSizeAndSampleRate: {
                const VstIntPtr blockSize = in.frames();
                const float rate = in.sampleRate();
                TRACE("effSetBlockSizeAndSampleRate %lld, %g\n", static_cast<long long>(blockSize), static_cast<double>(rate));
                effect->dispatcher(effect, effSetBlockSizeAndSampleRate, 0, blockSize, nullptr, rate);
                break;
            }
            case kProcess: processBlock(in, effect, tracker, framesLeft); break;
            case kQueryTexts:
                TRACE("all texts\n");
                queryAllTexts(effect, record);
                break;
            default: break;
        }
    }
    if (open && effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f) != 1) fail("effClose did not answer 1");
    return 0;
}
