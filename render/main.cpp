// velquard-render: renders an audio file through a VST 2.x plug-in, driving the plug-in
// binary exactly as a host does.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_file.h"
#include "failure.h"
#include "options.h"
#include "plugin.h"
#include "progress.h"

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

// More channels than any effect has: a record claiming them is broken.
constexpr int kMaxPluginChannels = 64;

void onSignal(int) { gInterrupted = 1; }

// Stop at the next block instead of dying, so that the temporary output is removed.
void catchInterruptions() {
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// The plug-in beside this program (the build folder), else where an installation put it:
// PREFIX/lib/vst for PREFIX/bin (cmake --install, the package), ~/.vst for ~/.local/bin
// (tools/install.sh); else the one this program was built with.
std::string defaultPluginPath() {
    std::vector<std::string> candidates;
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        const std::string path(self, static_cast<std::size_t>(length));
        const std::string dir = path.substr(0, path.find_last_of('/') + 1);
        candidates.push_back(dir + VF_PLUGIN_FILE_NAME);
        candidates.push_back(dir + "../lib/vst/" VF_PLUGIN_FILE_NAME);
    }
    if (const char* home = std::getenv("HOME")) candidates.push_back(std::string(home) + "/.vst/" VF_PLUGIN_FILE_NAME);
    for (const std::string& candidate : candidates)
        if (access(candidate.c_str(), F_OK) == 0) return candidate;
    return VF_DEFAULT_PLUGIN;
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

bool isWholeNumber(const std::string& text) {
    return !text.empty() && text.size() < 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

int findProgram(Plugin& plugin, const std::string& wanted) {
    int count = plugin.numPrograms();
    if (isWholeNumber(wanted)) {
        int number = std::atoi(wanted.c_str());
        if (number < count) return number;
    } else {
        for (int i = 0; i < count; ++i)
            if (lowerCase(withoutTrailingBlanks(plugin.programName(i))) == lowerCase(wanted)) return i;
    }
    std::vector<std::string> valid;
    for (int i = 0; i < count; ++i)
        valid.push_back(std::to_string(i) + " \"" + withoutTrailingBlanks(plugin.programName(i)) + "\"");
    throw Failure("unknown program '" + wanted + "' (programs: " + joined(valid) + ")");
}

int findParameter(Plugin& plugin, const std::string& wanted) {
    std::vector<std::string> valid;
    for (int i = 0; i < plugin.numParams(); ++i) {
        std::string name = withoutTrailingBlanks(plugin.parameterName(i));
        if (lowerCase(name) == lowerCase(wanted)) return i;
        valid.push_back("\"" + name + "\"");
    }
    throw Failure("unknown parameter '" + wanted + "' (parameters: " + joined(valid) + ")");
}

// The program first, then the settings in the order given.
void applyOptions(Plugin& plugin, const Options& options) {
    if (!options.program.empty()) plugin.selectProgram(findProgram(plugin, options.program));
    for (const ParameterSetting& setting : options.settings)
        plugin.setParameter(findParameter(plugin, setting.name), setting.value);
}

int listPlugin(const Options& options) {
    Plugin plugin(options.pluginPath);
    applyOptions(plugin, options);
    std::printf("%s (%s)\n\nPrograms:\n", plugin.effectName().c_str(), plugin.vendorName().c_str());
    int current = plugin.currentProgram();
    for (int i = 0; i < plugin.numPrograms(); ++i)
        std::printf("%c %2d  %s\n", i == current ? '*' : ' ', i, plugin.programName(i).c_str());
    std::printf("\nParameters (value from 0 to 1, display, label):\n");
    for (int i = 0; i < plugin.numParams(); ++i)
        std::printf("  %-10s %9.6f  %-8s %s\n", withoutTrailingBlanks(plugin.parameterName(i)).c_str(),
                    plugin.parameterValue(i), plugin.parameterDisplay(i).c_str(),
                    plugin.parameterLabel(i).c_str());
    return 0;
}

void checkOutputPath(const InputFile& input, const std::string& output) {
    if (input.isSameFile(output)) throw Failure("output '" + output + "' is the input file");
    struct stat status;
    if (stat(output.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw Failure("output '" + output + "' is a directory");
}

void checkChannels(const Plugin& plugin, int inputChannels) {
    if (plugin.numInputs() < inputChannels)
        throw Failure("the plug-in has " + std::to_string(plugin.numInputs()) +
                      " input(s), too few for " + std::to_string(inputChannels) + " channels");
    if (plugin.numOutputs() < 2)
        throw Failure("the plug-in has " + std::to_string(plugin.numOutputs()) +
                      " output(s); the renderer writes stereo");
    if (plugin.numInputs() > kMaxPluginChannels || plugin.numOutputs() > kMaxPluginChannels)
        throw Failure("the plug-in claims " + std::to_string(plugin.numInputs()) + " inputs and " +
                      std::to_string(plugin.numOutputs()) + " outputs; that is no effect to render");
}

// Moves audio between the files' interleaved frames and the plug-in's channel buffers.
class BlockBuffers {
public:
    BlockBuffers(int fileChannels, int pluginInputs, int pluginOutputs, int blockSize)
        : fileChannels(fileChannels),
          inputStorage(static_cast<std::size_t>(pluginInputs), std::vector<float>(blockSize)),
          outputStorage(static_cast<std::size_t>(pluginOutputs), std::vector<float>(blockSize)),
          interleaved(static_cast<std::size_t>(blockSize) * 2) {
        for (auto& channel : inputStorage) inputs.push_back(channel.data());
        for (auto& channel : outputStorage) outputs.push_back(channel.data());
        if (fileChannels == 1 && inputs.size() > 1) inputs[1] = nullptr;  // read as silence
    }

    float* frames() { return interleaved.data(); }
    float** pluginInputs() { return inputs.data(); }
    float** pluginOutputs() { return outputs.data(); }

    // File frames into the inputs, and zeroed outputs ready for the plug-in.
    void spread(int count) {
        for (int c = 0; c < fileChannels; ++c)
            for (int i = 0; i < count; ++i) inputStorage[c][i] = interleaved[i * fileChannels + c];
        for (auto& channel : outputStorage) std::fill(channel.begin(), channel.end(), 0.0f);
    }

    // The first two outputs into stereo frames.
    void gather(int count) {
        for (int i = 0; i < count; ++i) {
            interleaved[2 * i] = outputStorage[0][i];
            interleaved[2 * i + 1] = outputStorage[1][i];
        }
    }

private:
    int fileChannels;
    std::vector<std::vector<float>> inputStorage, outputStorage;
    std::vector<float*> inputs, outputs;
    std::vector<float> interleaved;  // room for a stereo block, which covers a mono one
};

int render(const Options& options) {
    InputFile input(options.input);
    checkOutputPath(input, options.output);
    int format = outputFormatFor(options.output);
    Plugin plugin(options.pluginPath);
    checkChannels(plugin, input.channels());
    plugin.configure(static_cast<float>(input.sampleRate()), options.blockSize);
    applyOptions(plugin, options);

    OutputFile output(options.output, format, 2, input.sampleRate());
    BlockBuffers buffers(input.channels(), plugin.numInputs(), plugin.numOutputs(), options.blockSize);
    Progress progress(input.frames(), input.sampleRate());
    plugin.resume();
    long long done = 0;
    while (sf_count_t count = input.read(buffers.frames(), options.blockSize)) {
        if (gInterrupted) throw Failure("interrupted; no output written");
        int frames = static_cast<int>(count);
        buffers.spread(frames);
        plugin.process(buffers.pluginInputs(), buffers.pluginOutputs(), frames);
        buffers.gather(frames);
        output.write(buffers.frames(), count);
        done += count;
        progress.update(done);
    }
    plugin.suspend();
    output.commit();
    progress.finish();
    return 0;
}

// Messages stay on one line whatever a library put into them.
void reportFailure(const std::string& message) {
    std::string line = message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::fprintf(stderr, "velquard-render: %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    catchInterruptions();
    try {
        Options options = parseOptions(argc, argv);
        if (options.help) {
            std::fputs(usageText(), stdout);
            return 0;
        }
        if (options.version) {
            std::printf("velquard-render %s\n", VF_VERSION);
            return 0;
        }
        if (options.pluginPath.empty()) options.pluginPath = defaultPluginPath();
        return options.list ? listPlugin(options) : render(options);
    } catch (const Failure& failure) {
        reportFailure(failure.what());
    } catch (const std::exception& error) {
        reportFailure(std::string("unexpected failure: ") + error.what());
    }
    return 1;
}
