// The command-line renderer, run as a program: its output against the same plug-in driven
// in this process, mono input, output formats, every user error, the listing and the
// progress bar; the quality mode through the CLAP build (its values against the VST 2.x
// build's, its latency removed, where it finds the CLAP file). The comparisons ask for
// equality only, never for a particular sound.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <pty.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vst2/framework/vst2.h"
#ifdef VF_CLAP_PATH
#include "effect/plugin_state.h"
#include "tests/clap/clap_test_host.h"
#endif

#ifndef VF_RENDER_PATH
#error "VF_RENDER_PATH (the built renderer) comes from tools/CMakeLists.txt"
#endif

// Passed to posix_spawn so the renderer runs with this test's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// What readAudio and writeAudio exchange with libsndfile. format holds libsndfile's type and
// subtype bits, and frames() is 0 after a failed read because channels stays 0.
struct Audio {
    int channels = 0;
    int rate = 0;
    int format = 0;
    std::vector<float> samples;  // interleaved
    long frames() const { return channels ? static_cast<long>(samples.size()) / channels : 0; }
};

// Sines and a little pseudo-random noise, different in each channel, below full scale.
Audio testSignal(int channels, int rate, long frames) {
    Audio audio;
    audio.channels = channels;
    audio.rate = rate;
    // A fixed seed, so every call with the same arguments yields the same samples; the tests rely
    // on this when they compare files rendered in separate runs.
    uint32_t noise = 12345;
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // A linear congruential step for each sample, so the noise differs between channels as
            // well as between frames.
            noise = noise * 1664525u + 1013904223u;
            // Channel c gets 220 + 110c Hz: 220 Hz on the left, 330 Hz on the right, 440 Hz on a
            // third channel.
            double sine = std::sin(2.0 * M_PI * (220.0 + 110.0 * c) * static_cast<double>(i) / rate);
            // The top 24 bits over 2^24 give [0, 1), shifted to [-0.5, 0.5); with the 0.6 sine the
            // peak stays within 0.65.
            double hiss = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
            audio.samples.push_back(static_cast<float>(0.6 * sine + 0.1 * hiss));
        }
    }
    return audio;
}

bool writeAudio(const fs::path& path, const Audio& audio, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info = {};
    info.channels = audio.channels;
    info.samplerate = audio.rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    // frames is 0 for empty input, so only the file's header is written.
    sf_count_t written = sf_writef_float(file, audio.samples.data(), audio.frames());
    // Both a clean close and the full frame count are required; either failure makes the caller's
    // ASSERT fail.
    return sf_close(file) == 0 && written == audio.frames();
}

// channels == 0 when the file cannot be read.
Audio readAudio(const fs::path& path) {
    Audio audio;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return audio;
    // Sized before reading so libsndfile writes straight into the vector; a file of 0 frames
    // leaves it empty.
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_count_t got = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    // A short read leaves channels at 0, so callers see the same result as for a file that cannot
    // be opened.
    if (got != info.frames) return audio;
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.format = info.format;
    return audio;
}

bool sameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    // A bitwise comparison: -0.0 and 0.0 differ and identical NaNs match, because the tests want
    // the same output, not close output. The empty check keeps a possibly null data() away from
    // memcmp.
    return a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// A file that cannot be opened reads as an empty string.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- The plug-in driven in this process, with the calls a host makes ----

VstIntPtr VST_CALL testHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    // Answers only the version query, as 2.4; every other host request gets 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The in-process counterpart of the renderer's options. Parameters are applied in order, so a
// repeated index keeps its last value: {3, 0} followed by {3, 1} leaves 1.
struct Setup {
    int block = 512;
    int program = -1;  // -1: leave the plug-in's initial program
    std::vector<std::pair<int, float>> parameters;
};

// Stereo interleaved output; a mono input goes in with a null second channel.
std::vector<float> renderInProcess(const Audio& input, const Setup& setup) {
    std::vector<float> result;
    void* library = dlopen(VF_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) return result;
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
    AEffect* effect = entry ? entry(testHostCallback) : nullptr;
    if (!effect) {
        dlclose(library);
        return result;
    }
    // A host's order of calls: open, sample rate and block size, then the program before the
    // parameters so the --set values override the program's, and mains on last before processing.
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(input.rate));
    effect->dispatcher(effect, effSetBlockSize, 0, setup.block, nullptr, 0.0f);
    if (setup.program >= 0) effect->dispatcher(effect, effSetProgram, 0, setup.program, nullptr, 0.0f);
    for (const auto& parameter : setup.parameters)
        effect->setParameter(effect, parameter.first, parameter.second);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    long frames = input.frames();
    std::vector<float> inLeft(frames), inRight(frames), outLeft(frames), outRight(frames);
    for (long i = 0; i < frames; ++i) {
        // Deinterleaves the first channel; for mono input inRight stays zero but is never passed.
        inLeft[i] = input.samples[i * input.channels];
        if (input.channels == 2) inRight[i] = input.samples[i * 2 + 1];
    }
    // Splits the input into blocks of setup.block with a shorter last one. 3001 frames at 64 give
    // 46 full blocks (2944 frames) and one of 57, and 70000 at 65536 give 65536 then 4464. Empty
    // input runs no block.
    for (long start = 0; start < frames; start += setup.block) {
        int count = static_cast<int>(std::min<long>(setup.block, frames - start));
        // Each block's pointers are offsets into the whole-signal buffers, so the output lands in
        // place.
        float* inputs[2] = {inLeft.data() + start, input.channels == 2 ? inRight.data() + start : nullptr};
        float* outputs[2] = {outLeft.data() + start, outRight.data() + start};
        effect->processReplacing(effect, inputs, outputs, count);
    }
    // Mains off and close come before dlclose because the effect's code lives in the library.
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    dlclose(library);

    // Interleaves left and right back into one stereo vector, the layout readAudio returns for the
    // rendered file.
    for (long i = 0; i < frames; ++i) {
        result.push_back(outLeft[i]);
        result.push_back(outRight[i]);
    }
    return result;
}

// ---- The renderer as a separate program ----

struct RunResult {
    // Stays -1 when the spawn fails, and when the run is handed to the caller through a terminal
    // descriptor.
    int exitCode = -1;
    std::string out;
    std::string err;
};

class RenderTest : public ::testing::Test {
protected:
    // root holds the captured output streams as well as the work folder; keeping them outside dir
    // keeps them out of every snapshot.
    void SetUp() override {
        char pattern[] = "/tmp/vf-render-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        dir = root / "work";
        fs::create_directory(dir);
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs the renderer with standard output and error captured outside the work folder.
    RunResult render(const std::vector<std::string>& args, int stderrDescriptor = -1) {
        // posix_spawn takes non-const char*, so copies keeps the argument strings alive and
        // writable until the spawn has taken them.
        std::vector<char*> argv;
        std::string program = VF_RENDER_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) argv.push_back(arg.data());
        argv.push_back(nullptr);
        fs::path outPath = root / "stdout", errPath = root / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard output always goes to a file under root, truncated for each run.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // With a descriptor, standard error goes there instead and the child is not waited for.
        // Its pid is left in child, and the caller must read the descriptor's other end and then
        // call waitFor.
        if (stderrDescriptor >= 0)
            posix_spawn_file_actions_adddup2(&actions, stderrDescriptor, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        RunResult run;
        pid_t pid;
        // posix_spawn rather than posix_spawnp, so VF_RENDER_PATH is used as a path and is not
        // searched for.
        int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // exitCode stays -1 and out and err stay empty.
        if (spawned != 0) return run;
        if (stderrDescriptor < 0) run.exitCode = waitFor(pid);
        else child = pid;
        run.out = readText(outPath);
        if (stderrDescriptor < 0) run.err = readText(errPath);
        return run;
    }

    static int waitFor(pid_t pid) {
        int status = 0;
        // Retries when a signal interrupts the wait.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A death by signal maps to 128 plus the signal, as shells report it. SIGSEGV (11) gives
        // 139, so it can never look like success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Every name in the work folder with its contents.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        // Keyed by name, so map equality compares the whole folder: any file written, added or
        // removed changes it. is_regular_file follows symlinks, so link.wav shows in.wav's
        // contents, and the folder shows as <not a file>.
        for (const auto& entry : fs::directory_iterator(dir))
            files[entry.path().filename().string()] =
                entry.is_regular_file() ? readText(entry.path()) : std::string("<not a file>");
        return files;
    }

    fs::path root, dir;
    // Set only by render when it is given a descriptor; -1 otherwise.
    pid_t child = -1;
};

// ---- Output equals the in-process result ----

struct MatchCase {
    const char* name;
    int channels;
    int rate;
    long frames;
    int inputFormat;
    // options go to the renderer, and setup must be what they mean in-process. In these cases
    // --program BLACKOUT is program 4, and amplify, Dis. EQ, low and Method are indexes 0, 6, 3
    // and 9.
    std::vector<std::string> options;
    Setup setup;
};

TEST_F(RenderTest, OutputEqualsThePluginDrivenInProcess) {
    const int floatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // The rows expect names matched without regard to case or surrounding spaces, a repeated --set
    // applied in order, and -1 in setup where no program is given.
    const MatchCase cases[] = {
        {"defaults", 2, 44100, 5000, floatWav, {}, {}},
        {"program by name, short blocks", 2, 48000, 3001, floatWav,
         {"--program", "BLACKOUT", "--block", "64"}, {64, 4, {}}},
        {"program number and settings, single frames", 2, 22050, 700, floatWav,
         {"--program", "2", "--set", "amplify=0.75", "--set", " Dis. EQ = 1", "-b", "1"},
         {1, 2, {{0, 0.75f}, {6, 1.0f}}}},
        {"largest block, more than one", 2, 96000, 70000, floatWav,
         {"--program=8", "--block=65536"}, {65536, 8, {}}},
        {"mono", 1, 44100, 4410, floatWav, {"-p", "smooth and clear", "--block", "100"}, {100, 5, {}}},
        {"16-bit FLAC input", 2, 32000, 2000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         {"--set", "LOW=0", "--set", "low=1", "--set", "Method=0.5"}, {512, -1, {{3, 0.0f}, {3, 1.0f}, {9, 0.5f}}}},
        {"24-bit AIFF input, odd rate", 1, 11025, 1234, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, {}, {}},
        {"empty input", 2, 44100, 0, floatWav, {}, {}},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The input's extension follows the case's format, so libsndfile writes the container the
        // case names.
        std::string extension = (c.inputFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC   ? ".flac"
                                : (c.inputFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF ? ".aiff"
                                                                                          : ".wav";
        std::string input = path("in" + extension), output = path("out.wav");
        ASSERT_TRUE(writeAudio(input, testSignal(c.channels, c.rate, c.frames), c.inputFormat));
        std::vector<std::string> args = c.options;
        args.push_back(input);
        args.push_back(output);
        RunResult run = render(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");  // not a terminal: no progress bar

        // Whatever the input format, the output asked for as .wav is stereo 32-bit float at the
        // input's rate and length.
        Audio rendered = readAudio(output);
        EXPECT_EQ(rendered.channels, 2);
        EXPECT_EQ(rendered.rate, c.rate);
        EXPECT_EQ(rendered.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(rendered.frames(), c.frames);
        // The plug-in gets what libsndfile reads from the file, as the renderer's input.
        Audio decoded = readAudio(input);
        // The comparison uses the decoded input, not the generated signal: 16-bit FLAC and 24-bit
        // AIFF round the samples, so the in-process run must see the same rounded values.
        ASSERT_EQ(decoded.frames(), c.frames);
        EXPECT_TRUE(sameSamples(rendered.samples, renderInProcess(decoded, c.setup)));
        // Removed so that each case starts from an empty work folder and can reuse the same names.
        fs::remove(input);
        fs::remove(output);
    }
}

TEST_F(RenderTest, MonoRendersLikeStereoWithSilentRight) {
    Audio mono = testSignal(1, 44100, 6000);
    // The mono signal goes into the left channel and exact zeros go into the right.
    Audio stereo = mono;
    stereo.channels = 2;
    stereo.samples.clear();
    for (float sample : mono.samples) {
        stereo.samples.push_back(sample);
        stereo.samples.push_back(0.0f);
    }
    ASSERT_TRUE(writeAudio(path("mono.wav"), mono));
    ASSERT_TRUE(writeAudio(path("stereo.wav"), stereo));
    // Checked in both qualities and for two programs; each run overwrites a.wav and b.wav.
    for (const char* quality : {"standard", "high"}) {
        for (const char* program : {"0", "6"}) {
            SCOPED_TRACE(std::string(quality) + ", program " + program);
            EXPECT_EQ(render({"-q", quality, "--program", program, path("mono.wav"), path("a.wav")}).exitCode, 0);
            EXPECT_EQ(render({"-q", quality, "--program", program, path("stereo.wav"), path("b.wav")}).exitCode, 0);
            Audio fromMono = readAudio(path("a.wav")), fromStereo = readAudio(path("b.wav"));
            EXPECT_EQ(fromMono.frames(), 6000);
            // The two outputs must match bit for bit.
            EXPECT_TRUE(sameSamples(fromMono.samples, fromStereo.samples));
        }
    }
}

// ---- Output formats ----

TEST_F(RenderTest, OutputFormatFollowsTheExtension) {
    // Upper-case OUT.WAV checks that the extension is matched without regard to case; .aif and
    // .aiff both give AIFF.
    const struct {
        const char* name;
        int format;
    } cases[] = {
        {"out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},   {"OUT.WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},  {"out.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
        {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    };
    // A mono input, so every row also checks that the output comes out stereo.
    ASSERT_TRUE(writeAudio(path("in.wav"), testSignal(1, 48000, 2400)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = render({path("in.wav"), path(c.name)});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        Audio rendered = readAudio(path(c.name));
        EXPECT_EQ(rendered.format, c.format);
        EXPECT_EQ(rendered.channels, 2);
        EXPECT_EQ(rendered.rate, 48000);
        EXPECT_EQ(rendered.frames(), 2400);
    }
}

TEST_F(RenderTest, ReplacesAnExistingOutputAndKeepsItsPermissions) {
    ASSERT_TRUE(writeAudio(path("in.wav"), testSignal(2, 44100, 1000)));
    { std::ofstream(path("out.wav")) << "old contents"; }
    // An unusual mode, 0640, checked after the render to show that the replaced file kept it.
    fs::permissions(path("out.wav"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(render({path("in.wav"), path("out.wav")}).exitCode, 0);
    EXPECT_EQ(readAudio(path("out.wav")).frames(), 1000);
    EXPECT_EQ(fs::status(path("out.wav")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(snapshot().size(), 2u);  // no temporary file left beside it
}

// ---- User errors ----

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;       // "IN", "OUT" and "DIR/..." are replaced
    std::vector<std::string> messages;  // each must appear in the one-line message
};

TEST_F(RenderTest, ErrorsGiveOneLineAndLeaveTheFilesAlone) {
    ASSERT_TRUE(writeAudio(path("in.wav"), testSignal(2, 44100, 1000)));
    // Three channels, which the renderer must refuse.
    ASSERT_TRUE(writeAudio(path("three.wav"), testSignal(3, 44100, 100)));
    { std::ofstream(path("text.wav")) << "not audio\n"; }
    fs::create_directory(dir / "folder");
    // A relative target, resolved inside the work folder, so link.wav names in.wav.
    fs::create_symlink("in.wav", dir / "link.wav");
    // The same file under another name, which a comparison of paths alone would not catch.
    fs::create_hard_link(dir / "in.wav", dir / "hard.wav");
    // dladdr on cos finds the file of the loaded library that defines it, a real shared library
    // that has neither plug-in entry point.
    Dl_info libm = {};
    double (*cosine)(double) = &::cos;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(cosine), &libm), 0);
    std::string notAPlugin = libm.dli_fname;

    // Names that the error for an unknown program must list.
    const std::vector<std::string> programs = {"Normal Fuzz", "Blackout", "Vintage combo"};
    // Names that the unknown-parameter message must contain, with Damping inside its quotation
    // marks.
    const std::vector<std::string> parameters = {"Amplify", "\"Damping\"", "Dis. EQ", "Method"};
    // Appends tail to a copy of head, building each message list from its first entry and the
    // names.
    auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const ErrorCase cases[] = {
        {"missing input", {"DIR/none.wav", "OUT"}, {"DIR/none.wav", "No such file or directory"}},
        {"input is a folder", {"DIR/folder", "OUT"}, {"not a regular file"}},
        {"input not audio", {"DIR/text.wav", "OUT"}, {"not a supported audio file"}},
        {"three channels", {"DIR/three.wav", "OUT"}, {"3 channels"}},
        {"unknown program name", {"--program", "Loud", "IN", "OUT"}, with({"unknown program 'Loud'"}, programs)},
        {"program number too high", {"--program", "9", "IN", "OUT"}, with({"unknown program '9'"}, programs)},
        {"program number negative", {"--program", "-1", "IN", "OUT"}, {"unknown program '-1'"}},
        {"unknown parameter", {"--set", "Volume=0.5", "IN", "OUT"}, with({"unknown parameter 'Volume'"}, parameters)},
        {"value above 1", {"--set", "Amplify=1.5", "IN", "OUT"}, {"between 0 and 1"}},
        {"value below 0", {"--set", "Amplify=-0.1", "IN", "OUT"}, {"between 0 and 1"}},
        {"value not a number", {"--set", "Amplify=loud", "IN", "OUT"}, {"not a number"}},
        {"value NaN", {"--set", "Amplify=nan", "IN", "OUT"}, {"not a number"}},
        {"value infinite", {"--set", "Amplify=inf", "IN", "OUT"}, {"not a number"}},
        {"value missing", {"--set", "Amplify=", "IN", "OUT"}, {"not a number"}},
        {"no equals sign", {"--set", "Amplify", "IN", "OUT"}, {"NAME=VALUE"}},
        {"block 0", {"--block", "0", "IN", "OUT"}, {"block size", "1 to 65536"}},
        {"block too large", {"--block", "65537", "IN", "OUT"}, {"block size"}},
        {"block not a number", {"--block", "12x", "IN", "OUT"}, {"block size"}},
        {"output is the input", {"IN", "IN"}, {"is the input file"}},
        {"output is the input, spelt otherwise", {"IN", "DIR/./folder/../in.wav"}, {"is the input file"}},
        {"output links to the input", {"IN", "DIR/link.wav"}, {"is the input file"}},
        {"output is a hard link of the input", {"IN", "DIR/hard.wav"}, {"is the input file"}},
        {"output is a folder", {"IN", "DIR/folder"}, {"is a directory"}},
        {"unknown output extension", {"IN", "DIR/out.xyz"}, {"output format", ".wav", ".flac"}},
        {"no output extension", {"IN", "DIR/out"}, {"output format"}},
        {"output folder missing", {"IN", "DIR/missing/out.wav"}, {"cannot create the output"}},
        {"plug-in missing", {"--plugin", "DIR/none.so", "IN", "OUT"}, {"cannot load plug-in"}},
        {"plug-in not a library", {"--plugin", "DIR/text.wav", "IN", "OUT"}, {"cannot load plug-in"}},
        {"plug-in without entry point", {"--plugin", notAPlugin, "IN", "OUT"}, {"not a VST 2.x plug-in"}},
        {"plug-in by bare name is not searched for", {"--plugin", "libm.so.6", "IN", "OUT"}, {"cannot load plug-in"}},
        {"unknown option", {"--loud", "IN", "OUT"}, {"unknown option '--loud'"}},
        {"option without its value", {"IN", "OUT", "--program"}, {"--program needs a value"}},
        {"only one file", {"IN"}, {"expected INPUT and OUTPUT"}},
        {"three files", {"IN", "OUT", "OUT"}, {"expected INPUT and OUTPUT"}},
        {"list with files", {"--list", "IN"}, {"--list takes no INPUT"}},
        {"unknown quality", {"--quality", "best", "IN", "OUT"}, {"quality must be 'standard' or 'high', not 'best'"}},
        {"quality without its value", {"IN", "OUT", "-q"}, {"-q needs a value"}},
        {"two plug-ins", {"--plugin", "DIR/none.so", "--clap", "DIR/none.clap", "IN", "OUT"}, {"give one"}},
        {"no CLAP build beside the plug-in", {"--quality", "high", "--plugin", notAPlugin, "IN", "OUT"},
         {"no CLAP build", "--clap PATH"}},
        {"no CLAP build to list", {"--list", "-q", "high", "--plugin", notAPlugin}, {"no CLAP build"}},
        {"CLAP plug-in missing", {"--clap", "DIR/none.clap", "IN", "OUT"}, {"cannot load CLAP plug-in"}},
        {"CLAP plug-in without entry", {"--clap", notAPlugin, "-q", "high", "IN", "OUT"}, {"not a CLAP plug-in"}},
        {"VST 2.x binary given as CLAP", {"--clap", VF_PLUGIN_PATH, "IN", "OUT"}, {"not a CLAP plug-in"}},
        {"empty CLAP path", {"--clap=", "IN", "OUT"}, {"--clap needs a path"}},
        {"high quality, unknown program", {"-q", "high", "--program", "Loud", "IN", "OUT"},
         with({"unknown program 'Loud'"}, programs)},
        {"high quality, program number too high", {"-q", "high", "--program", "9", "IN", "OUT"},
         with({"unknown program '9'"}, programs)},
        {"high quality, unknown parameter", {"-q", "high", "--set", "Volume=0.5", "IN", "OUT"},
         with({"unknown parameter 'Volume'"}, parameters)},
        {"high quality, three channels", {"-q", "high", "DIR/three.wav", "OUT"}, {"3 channels"}},
    };
    // Also applied to the expected messages, so "DIR/none.wav" in a message must appear as the
    // full path.
    auto expand = [&](const std::string& arg) {
        if (arg == "IN") return path("in.wav");
        if (arg == "OUT") return path("out.wav");
        if (arg.compare(0, 4, "DIR/") == 0) return path(arg.substr(4));
        return arg;
    };
    for (const ErrorCase& c : cases) {
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(expand(arg));
        // Each case runs once without out.wav and once with it holding "precious", which must
        // survive unchanged.
        for (bool outputExists : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (outputExists ? ", output exists" : ", no output"));
            fs::remove(dir / "out.wav");
            if (outputExists) std::ofstream(path("out.wav")) << "precious";
            // Taken after out.wav is prepared, so the snapshot covers it.
            auto before = snapshot();
            RunResult run = render(args);
            EXPECT_NE(run.exitCode, 0);
            // 17 is the length of the "velquard-render: " prefix.
            EXPECT_EQ(run.err.compare(0, 17, "velquard-render: "), 0) << run.err;
            // Exactly one newline, and it is the last character, makes the message a single line.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(run.err.back(), '\n');
            for (const std::string& message : c.messages)
                EXPECT_NE(run.err.find(expand(message)), std::string::npos) << run.err << "lacks " << message;
            EXPECT_EQ(snapshot(), before);  // nothing written, nothing left behind
        }
    }
}

#ifdef VF_CLAP_PATH
// ---- The quality mode, through the CLAP build ----

struct ClapRender {
    std::vector<float> samples;  // stereo interleaved, as long as the input
    // Frames of delay the plug-in reported after activation; 0 when it could not be opened or
    // activated.
    uint32_t latency = 0;
};

// The CLAP build driven in this process at its defaults (program 0) in a quality (0 or 1),
// with `latency` frames of silence after the input and as many dropped from the start.
ClapRender renderClapInProcess(const Audio& input, double quality, uint32_t block) {
    ClapRender result;
    // The library object outlives the inner scope, so the host and the instance are destroyed
    // before close.
    claptest::Library library(VF_CLAP_PATH);
    const clap_plugin_factory_t* factory = library.open();
    if (!factory) return result;
    {
        claptest::Host host;
        claptest::Instance instance(factory, host, factory->get_plugin_descriptor(factory, 0)->id);
        claptest::InputEvents values;
        // The quality goes in as a parameter event before activation, so the latency read below is
        // that quality's latency.
        values.add(0, pluginstate::extraId(pluginstate::kQuality), quality);
        instance.flush(values);
        // On failure the result has no samples and a latency of 0.
        if (!instance.activate(input.rate, block)) return result;
        const clap_plugin_t* plugin = instance.plugin();
        const auto* latency = static_cast<const clap_plugin_latency_t*>(plugin->get_extension(plugin, CLAP_EXT_LATENCY));
        result.latency = latency->get(plugin);

        // Example: 10 frames with a latency of L pad to 10 + L, and the loop below keeps frames L
        // to 10 + L - 1, exactly 10. Empty input gives padded = L and no samples.
        const long frames = input.frames(), padded = frames + result.latency;
        // The padding is the vectors' zero fill past frames.
        std::vector<float> left(padded), right(padded);
        for (long i = 0; i < frames; ++i) {
            left[i] = input.samples[i * input.channels];
            if (input.channels == 2) right[i] = input.samples[i * 2 + 1];
        }
        // Rendered in blocks of block frames, the same block size the renderer is given.
        claptest::Stereo out = instance.render(left, right, block);
        for (long i = result.latency; i < padded; ++i) {
            result.samples.push_back(out.left[i]);
            result.samples.push_back(out.right[i]);
        }
    }
    library.close();
    return result;
}

// --program and --set through the CLAP build: the values the VST 2.x build would hold,
// switches stored as -1 and methods as 0.9 among them. Any difference in the mapping
// shows as a difference in the sound.
TEST_F(RenderTest, StandardQualityThroughClapEqualsTheVst2Build) {
    // The program renders each case twice, once through the default VST 2.x build and once through
    // --clap in standard quality.
    const struct {
        const char* name;
        int channels;
        int rate;
        long frames;
        std::vector<std::string> options;
    } cases[] = {
        {"defaults", 2, 44100, 5000, {}},
        {"program by name, short blocks", 2, 48000, 3001, {"--program", "BLACKOUT", "--block", "64"}},
        {"method stored as 0.9", 2, 44100, 3000, {"-p", "Plastic Fuzz"}},
        {"switch stored as -1, mono", 1, 44100, 4410, {"-p", "smooth and clear", "--block", "100"}},
        {"program and settings, single frames", 2, 22050, 700,
         {"--program", "2", "--set", "amplify=0.75", "--set", " Dis. EQ = 1", "-b", "1"}},
        {"every parameter off its grid", 2, 44100, 4000,
         {"--set", "amplify=0.3333", "--set", "damping=0.123", "--set", "gain=0.77", "--set", "low=0.31",
          "--set", "middle=0.001", "--set", "high=0.999", "--set", "dis. eq=0.49", "--set", "delay r.=0.6",
          "--set", "invert r=0.5", "--set", "method=0.5"}},
        {"Dis. EQ above 0 turns the tone EQ off", 2, 44100, 3000, {"--set", "dis. eq=0.01"}},
        {"method at the top, later setting wins", 2, 96000, 6000,
         {"-p", "8", "--set", "method=1", "--set", "low=0", "--set", "low=1"}},
        {"empty input", 2, 44100, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeAudio(path("in.wav"), testSignal(c.channels, c.rate, c.frames)));
        std::vector<std::string> vst2 = c.options, clap = c.options;
        vst2.insert(vst2.end(), {path("in.wav"), path("vst2.wav")});
        // The options come first in both runs, so only the plug-in and the quality differ.
        clap.insert(clap.end(), {"--clap", VF_CLAP_PATH, "-q", "standard", path("in.wav"), path("clap.wav")});
        EXPECT_EQ(render(vst2).exitCode, 0);
        RunResult run = render(clap);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        Audio fromVst2 = readAudio(path("vst2.wav")), fromClap = readAudio(path("clap.wav"));
        EXPECT_EQ(fromClap.frames(), c.frames);
        EXPECT_TRUE(sameSamples(fromVst2.samples, fromClap.samples));
    }
}

// The output lines up with the input and has its length, whatever the blocks and however
// short the file (shorter than the latency, or empty).
TEST_F(RenderTest, HighQualityRemovesTheLatency) {
    // Block sizes run from 1 through sizes below the latency up to the largest, 65536; the
    // 10-frame case is shorter than the latency itself.
    const struct {
        const char* name;
        int channels;
        int rate;
        long frames;
        int block;
    } cases[] = {
        {"stereo", 2, 44100, 5000, 512},      {"single frames", 2, 48000, 3001, 1},
        {"mono", 1, 44100, 4410, 100},         {"blocks shorter than the latency", 2, 44100, 1000, 7},
        {"shorter than the latency", 2, 44100, 10, 512}, {"largest block", 2, 96000, 70000, 65536},
        {"empty", 2, 44100, 0, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeAudio(path("in.wav"), testSignal(c.channels, c.rate, c.frames)));
        RunResult run = render({"--quality", "high", "-b", std::to_string(c.block), path("in.wav"), path("out.wav")});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        Audio rendered = readAudio(path("out.wav"));
        EXPECT_EQ(rendered.frames(), c.frames);
        // The input is read back to use the samples as libsndfile returns them; quality 1.0 is
        // high.
        ClapRender expected = renderClapInProcess(readAudio(path("in.wav")), 1.0, static_cast<uint32_t>(c.block));
        // With a latency of 0 the trimming would go untested.
        EXPECT_GT(expected.latency, 0u);
        EXPECT_TRUE(sameSamples(rendered.samples, expected.samples));
    }
}

TEST_F(RenderTest, HighQualitySoundsOtherThanStandard) {
    ASSERT_TRUE(writeAudio(path("in.wav"), testSignal(2, 44100, 5000)));
    // Only equal length and unequal samples are required; the test names no expected sound.
    EXPECT_EQ(render({"-p", "Trash", path("in.wav"), path("standard.wav")}).exitCode, 0);
    EXPECT_EQ(render({"-p", "Trash", "-q", "high", path("in.wav"), path("high.wav")}).exitCode, 0);
    Audio standard = readAudio(path("standard.wav")), high = readAudio(path("high.wav"));
    EXPECT_EQ(high.frames(), standard.frames());
    EXPECT_FALSE(sameSamples(standard.samples, high.samples));
}

// Where an installation or the build puts the two plug-ins; the renderer is told only of
// the VST 2.x one.
TEST_F(RenderTest, FindsTheClapBuildBesideTheVst2One) {
    // File names only; each layout places them under the work folder as symlinks to the built
    // files.
    const std::string vst2Name = fs::path(VF_PLUGIN_PATH).filename(), clapName = fs::path(VF_CLAP_PATH).filename();
    const struct {
        const char* name;
        std::string vst2, clap;  // under the work folder
    } layouts[] = {
        {"build folder", "build/" + vst2Name, "build/clap/" + clapName},
        {"installed under a prefix", "usr/lib/vst/" + vst2Name, "usr/lib/clap/" + clapName},
        {"one user's folders", "home/.vst/" + vst2Name, "home/.clap/" + clapName},
    };
    ASSERT_TRUE(writeAudio(path("in.wav"), testSignal(2, 44100, 3000)));
    // The reference output, from the CLAP build named directly.
    ASSERT_EQ(render({"-q", "high", "--clap", VF_CLAP_PATH, path("in.wav"), path("expected.wav")}).exitCode, 0);
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Symlinks in the work folder lay out each installation without copying the binaries.
        for (const auto& link : {std::make_pair(layout.vst2, VF_PLUGIN_PATH), std::make_pair(layout.clap, VF_CLAP_PATH)}) {
            fs::create_directories((dir / link.first).parent_path());
            fs::create_symlink(link.second, dir / link.first);
        }
        RunResult run = render({"-q", "high", "--plugin", path(layout.vst2), path("in.wav"), path("out.wav")});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(sameSamples(readAudio(path("out.wav")).samples, readAudio(path("expected.wav")).samples));
        // Standard quality still renders through the VST 2.x binary alone.
        fs::remove(dir / layout.clap);
        run = render({"--plugin", path(layout.vst2), path("in.wav"), path("out.wav")});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // With the CLAP link gone, high quality must report that it found no CLAP build.
        run = render({"-q", "high", "--plugin", path(layout.vst2), path("in.wav"), path("out.wav")});
        EXPECT_NE(run.err.find("no CLAP build"), std::string::npos) << run.err;
    }
}

TEST_F(RenderTest, ListShowsTheQuality) {
    // --list takes the same options as a render, and the listing reflects them.
    RunResult run = render({"--list", "--quality", "high", "--program", "trash", "--set", "method=0.5"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Velquard Fuzz ("), std::string::npos) << run.out;
    // The star marks the chosen program, though trash was given in lower case.
    EXPECT_NE(run.out.find("*  7  Trash"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  8  Vintage combo"), std::string::npos) << run.out;
    for (const char* parameter : {"Amplify", "Damping", "Dis. EQ", "Method"})
        EXPECT_NE(run.out.find(std::string("\n  ") + parameter + " "), std::string::npos) << parameter;
    EXPECT_NE(run.out.find("0.500000  Bright"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Quality: high, "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Quality: high, 0 "), std::string::npos) << run.out;  // its latency is shown

    run = render({"--list", "--clap", VF_CLAP_PATH});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("*  0  Normal Fuzz"), std::string::npos) << run.out;
    // With --clap and no quality, standard is shown with a latency of 0.
    EXPECT_NE(run.out.find("Quality: standard, 0 "), std::string::npos) << run.out;
}
#endif  // VF_CLAP_PATH

// ---- Listing and help ----

TEST_F(RenderTest, ListShowsProgramsAndParameters) {
    RunResult run = render({"--list"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    for (const char* program : {"Normal Fuzz", "Bright Fuzz", "Plastic Fuzz", "Mono Fuzz", "Blackout",
                                "Smooth and clear", "X-Bass", "Trash", "Vintage combo"})
        EXPECT_NE(run.out.find(program), std::string::npos) << program;
    const char* parameterLines[] = {"Amplify", "Damping", "Gain", "Low", "Middle",
                                    "High", "Dis. EQ", "Delay R.", "Invert R", "Method"};
    // Each parameter row starts after a newline and two spaces, with a space after the name, so
    // the search finds the row rather than the name somewhere else.
    for (const char* parameter : parameterLines)
        EXPECT_NE(run.out.find(std::string("\n  ") + parameter + " "), std::string::npos) << parameter;
    EXPECT_NE(run.out.find("65.0     dB"), std::string::npos) << run.out;     // Amplify of program 0
    EXPECT_NE(run.out.find("Normal   ---"), std::string::npos) << run.out;    // Method
    EXPECT_NE(run.out.find("*  0  Normal Fuzz"), std::string::npos) << run.out;

    // The listing shows the chosen program and settings.
    run = render({"--list", "--program", "blackout", "--set", "method=1"});
    EXPECT_EQ(run.exitCode, 0);
    // The program name is matched without regard to case.
    EXPECT_NE(run.out.find("*  4  Blackout"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("75.0     dB"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Plastiqu"), std::string::npos) << run.out;  // cut to 8 characters
}

TEST_F(RenderTest, HelpDescribesTheOptions) {
    // Help goes to standard output and exits with 0.
    RunResult run = render({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option :
         {"--plugin", "--quality", "--clap", "--program", "--set", "--block", "--list", "INPUT OUTPUT"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// ---- Progress bar ----

TEST_F(RenderTest, ProgressBarOnlyOnATerminal) {
    // Just long enough to count as a long file.
    ASSERT_TRUE(writeAudio(path("long.wav"), testSignal(1, 8000, 8000L * 31)));
    // Standard error is a file here, not a terminal, so nothing may be written to it.
    RunResult quiet = render({path("long.wav"), path("a.wav")});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");

    int master = -1, terminal = -1;
    // The terminal end becomes the child's standard error, and the master end reads what it shows.
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);  // the child gets the terminal as its standard error only
    // dup2 in the spawn actions gives descriptor 2 without close-on-exec, so that copy is the only
    // one the renderer gets.
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    // Returns before the child ends, with its pid left in child.
    render({path("long.wav"), path("b.wav")}, terminal);
    // The parent's copy is closed so that the reads below stop once the child has closed its own
    // copy and exited.
    close(terminal);
    std::string shown;
    char buffer[256];
    ssize_t got;
    while ((got = read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<std::size_t>(got));
    close(master);
    ASSERT_GT(child, 0);
    // Waited for only after the master is drained, so the child never stalls on a full terminal
    // buffer.
    EXPECT_EQ(waitFor(child), 0);
    EXPECT_NE(shown.find("rendering ["), std::string::npos) << shown;
    EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
    // The terminal may change only standard error, never the audio.
    EXPECT_TRUE(sameSamples(readAudio(path("a.wav")).samples, readAudio(path("b.wav")).samples));
}

}  // namespace
