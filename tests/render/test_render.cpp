// The command-line renderer, run as a program: its output against the same plug-in driven
// in this process, mono input, output formats, every user error, the listing and the
// progress bar. The comparisons ask for equality only, never for a particular sound.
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

#ifndef VF_RENDER_PATH
#error "VF_RENDER_PATH (the built renderer) comes from tools/CMakeLists.txt"
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace {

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
    uint32_t noise = 12345;
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            double sine = std::sin(2.0 * M_PI * (220.0 + 110.0 * c) * static_cast<double>(i) / rate);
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
    sf_count_t written = sf_writef_float(file, audio.samples.data(), audio.frames());
    return sf_close(file) == 0 && written == audio.frames();
}

// channels == 0 when the file cannot be read.
Audio readAudio(const fs::path& path) {
    Audio audio;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return audio;
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_count_t got = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    if (got != info.frames) return audio;
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.format = info.format;
    return audio;
}

bool sameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    return a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- The plug-in driven in this process, with the calls a host makes ----

VstIntPtr VST_CALL testHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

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
        inLeft[i] = input.samples[i * input.channels];
        if (input.channels == 2) inRight[i] = input.samples[i * 2 + 1];
    }
    for (long start = 0; start < frames; start += setup.block) {
        int count = static_cast<int>(std::min<long>(setup.block, frames - start));
        float* inputs[2] = {inLeft.data() + start, input.channels == 2 ? inRight.data() + start : nullptr};
        float* outputs[2] = {outLeft.data() + start, outRight.data() + start};
        effect->processReplacing(effect, inputs, outputs, count);
    }
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    dlclose(library);

    for (long i = 0; i < frames; ++i) {
        result.push_back(outLeft[i]);
        result.push_back(outRight[i]);
    }
    return result;
}

// ---- The renderer as a separate program ----

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class RenderTest : public ::testing::Test {
protected:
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
        std::vector<char*> argv;
        std::string program = VF_RENDER_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) argv.push_back(arg.data());
        argv.push_back(nullptr);
        fs::path outPath = root / "stdout", errPath = root / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (stderrDescriptor >= 0)
            posix_spawn_file_actions_adddup2(&actions, stderrDescriptor, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        RunResult run;
        pid_t pid;
        int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return run;
        if (stderrDescriptor < 0) run.exitCode = waitFor(pid);
        else child = pid;
        run.out = readText(outPath);
        if (stderrDescriptor < 0) run.err = readText(errPath);
        return run;
    }

    static int waitFor(pid_t pid) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Every name in the work folder with its contents.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(dir))
            files[entry.path().filename().string()] =
                entry.is_regular_file() ? readText(entry.path()) : std::string("<not a file>");
        return files;
    }

    fs::path root, dir;
    pid_t child = -1;
};

// ---- Output equals the in-process result ----

struct MatchCase {
    const char* name;
    int channels;
    int rate;
    long frames;
    int inputFormat;
    std::vector<std::string> options;
    Setup setup;
};

TEST_F(RenderTest, OutputEqualsThePluginDrivenInProcess) {
    const int floatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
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

        Audio rendered = readAudio(output);
        EXPECT_EQ(rendered.channels, 2);
        EXPECT_EQ(rendered.rate, c.rate);
        EXPECT_EQ(rendered.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(rendered.frames(), c.frames);
        // The plug-in gets what libsndfile reads from the file, as the renderer's input.
        Audio decoded = readAudio(input);
        ASSERT_EQ(decoded.frames(), c.frames);
        EXPECT_TRUE(sameSamples(rendered.samples, renderInProcess(decoded, c.setup)));
        fs::remove(input);
        fs::remove(output);
    }
}

TEST_F(RenderTest, MonoRendersLikeStereoWithSilentRight) {
    Audio mono = testSignal(1, 44100, 6000);
    Audio stereo = mono;
    stereo.channels = 2;
    stereo.samples.clear();
    for (float sample : mono.samples) {
        stereo.samples.push_back(sample);
        stereo.samples.push_back(0.0f);
    }
    ASSERT_TRUE(writeAudio(path("mono.wav"), mono));
    ASSERT_TRUE(writeAudio(path("stereo.wav"), stereo));
    for (const char* program : {"0", "6"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(render({"--program", program, path("mono.wav"), path("a.wav")}).exitCode, 0);
        EXPECT_EQ(render({"--program", program, path("stereo.wav"), path("b.wav")}).exitCode, 0);
        Audio fromMono = readAudio(path("a.wav")), fromStereo = readAudio(path("b.wav"));
        EXPECT_EQ(fromMono.frames(), 6000);
        EXPECT_TRUE(sameSamples(fromMono.samples, fromStereo.samples));
    }
}

// ---- Output formats ----

TEST_F(RenderTest, OutputFormatFollowsTheExtension) {
    const struct {
        const char* name;
        int format;
    } cases[] = {
        {"out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},   {"OUT.WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},  {"out.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
        {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    };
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
    ASSERT_TRUE(writeAudio(path("three.wav"), testSignal(3, 44100, 100)));
    { std::ofstream(path("text.wav")) << "not audio\n"; }
    fs::create_directory(dir / "folder");
    fs::create_symlink("in.wav", dir / "link.wav");
    fs::create_hard_link(dir / "in.wav", dir / "hard.wav");
    Dl_info libm = {};
    double (*cosine)(double) = &::cos;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(cosine), &libm), 0);
    std::string notAPlugin = libm.dli_fname;

    const std::vector<std::string> programs = {"Normal Fuzz", "Blackout", "Vintage combo"};
    const std::vector<std::string> parameters = {"Amplify", "\"Damping\"", "Dis. EQ", "Method"};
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
    };
    auto expand = [&](const std::string& arg) {
        if (arg == "IN") return path("in.wav");
        if (arg == "OUT") return path("out.wav");
        if (arg.compare(0, 4, "DIR/") == 0) return path(arg.substr(4));
        return arg;
    };
    for (const ErrorCase& c : cases) {
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(expand(arg));
        for (bool outputExists : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (outputExists ? ", output exists" : ", no output"));
            fs::remove(dir / "out.wav");
            if (outputExists) std::ofstream(path("out.wav")) << "precious";
            auto before = snapshot();
            RunResult run = render(args);
            EXPECT_NE(run.exitCode, 0);
            EXPECT_EQ(run.err.compare(0, 17, "velquard-render: "), 0) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(run.err.back(), '\n');
            for (const std::string& message : c.messages)
                EXPECT_NE(run.err.find(expand(message)), std::string::npos) << run.err << "lacks " << message;
            EXPECT_EQ(snapshot(), before);  // nothing written, nothing left behind
        }
    }
}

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
    for (const char* parameter : parameterLines)
        EXPECT_NE(run.out.find(std::string("\n  ") + parameter + " "), std::string::npos) << parameter;
    EXPECT_NE(run.out.find("65.0     dB"), std::string::npos) << run.out;     // Amplify of program 0
    EXPECT_NE(run.out.find("Normal   ---"), std::string::npos) << run.out;    // Method
    EXPECT_NE(run.out.find("*  0  Normal Fuzz"), std::string::npos) << run.out;

    // The listing shows the chosen program and settings.
    run = render({"--list", "--program", "blackout", "--set", "method=1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("*  4  Blackout"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("75.0     dB"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Plastiqu"), std::string::npos) << run.out;  // cut to 8 characters
}

TEST_F(RenderTest, HelpDescribesTheOptions) {
    RunResult run = render({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"--plugin", "--program", "--set", "--block", "--list", "INPUT OUTPUT"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// ---- Progress bar ----

TEST_F(RenderTest, ProgressBarOnlyOnATerminal) {
    // Just long enough to count as a long file.
    ASSERT_TRUE(writeAudio(path("long.wav"), testSignal(1, 8000, 8000L * 31)));
    RunResult quiet = render({path("long.wav"), path("a.wav")});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");

    int master = -1, terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);  // the child gets the terminal as its standard error only
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    render({path("long.wav"), path("b.wav")}, terminal);
    close(terminal);
    std::string shown;
    char buffer[256];
    ssize_t got;
    while ((got = read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<std::size_t>(got));
    close(master);
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitFor(child), 0);
    EXPECT_NE(shown.find("rendering ["), std::string::npos) << shown;
    EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
    EXPECT_TRUE(sameSamples(readAudio(path("a.wav")).samples, readAudio(path("b.wav")).samples));
}

}  // namespace
