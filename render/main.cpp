// velquard-render: renders an audio file through a VST 2.x plug-in, driving the plug-in
// binary exactly as a host does.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_file.h"
#include "clap_plugin.h"
#include "core_settings.h"
#include "failure.h"
#include "names.h"
#include "options.h"
#include "plugin.h"
#include "progress.h"

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

// More channels than any effect has: a record claiming them is broken.
constexpr int kMaxPluginChannels = 64;

// Latency can depend on the rate; a listing has none of its own and says what 44.1 kHz gives.
constexpr double kListingSampleRate = 44100.0;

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

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string lastPartOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The CLAP build that goes with a VST 2.x binary: clap/ beside it (the build folder),
// PREFIX/lib/clap for PREFIX/lib/vst, ~/.clap for ~/.vst.
std::string clapPathBeside(const std::string& vst2Path) {
    const std::string folder = folderOf(vst2Path), parent = folderOf(folder) + "/";
    std::vector<std::string> candidates = {folder + "/clap/" VF_CLAP_FILE_NAME};
    if (lastPartOf(folder) == "vst") candidates.push_back(parent + "clap/" VF_CLAP_FILE_NAME);
    if (lastPartOf(folder) == ".vst") candidates.push_back(parent + ".clap/" VF_CLAP_FILE_NAME);
    for (const std::string& candidate : candidates)
        if (access(candidate.c_str(), F_OK) == 0) return candidate;
    std::string looked;
    for (const std::string& candidate : candidates) looked += (looked.empty() ? "" : ", ") + candidate;
    throw Failure("no CLAP build of the plug-in beside '" + vst2Path + "' for --quality high (looked for " + looked +
                  "); give one with --clap PATH");
}

bool rendersThroughClap(const Options& options) {
    return options.quality == Quality::high || !options.clapPath.empty();
}

std::vector<std::string> programNames(Plugin& plugin) {
    std::vector<std::string> names;
    for (int i = 0; i < plugin.numPrograms(); ++i) names.push_back(plugin.programName(i));
    return names;
}

std::vector<std::string> parameterNames(Plugin& plugin) {
    std::vector<std::string> names;
    for (int i = 0; i < plugin.numParams(); ++i) names.push_back(plugin.parameterName(i));
    return names;
}

// The program first, then the settings in the order given.
void applyOptions(Plugin& plugin, const Options& options) {
    if (!options.program.empty()) plugin.selectProgram(findProgram(programNames(plugin), options.program));
    for (const ParameterSetting& setting : options.settings)
        plugin.setParameter(findParameter(parameterNames(plugin), setting.name), setting.value);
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

// The quality to set, or null when the plug-in has no quality parameter and standard is
// wanted (a build from before the quality mode renders standard all the same).
const Quality* qualityToSet(const ClapPlugin& plugin, const Options& options) {
    if (plugin.hasParameter(qualityParameterId())) return &options.quality;
    if (options.quality == Quality::high)
        throw Failure("CLAP plug-in '" + options.clapPath + "' has no quality parameter; it cannot render --quality high");
    return nullptr;
}

// The listing in the VST 2.x build's form, with the CLAP build's displays and its latency.
int listClapPlugin(const Options& options) {
    ClapPlugin plugin(options.clapPath);
    const CoreSettings settings = coreSettingsFor(options);
    plugin.setValues(clapValues(settings, qualityToSet(plugin, options)));
    std::printf("%s (%s)\n\nPrograms:\n", plugin.effectName().c_str(), plugin.vendorName().c_str());
    const std::vector<std::string> programs = factoryProgramNames(), parameters = coreParameterNames();
    for (int i = 0; i < static_cast<int>(programs.size()); ++i)
        std::printf("%c %2d  %s\n", i == settings.program ? '*' : ' ', i, programs[i].c_str());
    std::printf("\nParameters (value from 0 to 1, display):\n");
    const std::vector<std::pair<clap_id, double>> values = clapValues(settings, nullptr);
    for (int i = 0; i < static_cast<int>(parameters.size()); ++i)
        std::printf("  %-10s %9.6f  %s\n", withoutTrailingBlanks(parameters[i]).c_str(), normalisedValue(settings, i),
                    plugin.valueText(values[i].first, values[i].second).c_str());
    plugin.resume(kListingSampleRate, kMaxBlockSize);
    const int latency = plugin.latency();
    plugin.suspend();
    std::printf("\nQuality: %s, %d frame(s) of latency (removed from rendered files)\n",
                options.quality == Quality::high ? "high" : "standard", latency);
    return 0;
}

void checkOutputPath(const InputFile& input, const std::string& output) {
    if (input.isSameFile(output)) throw Failure("output '" + output + "' is the input file");
    struct stat status;
    if (stat(output.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw Failure("output '" + output + "' is a directory");
}

template <class Engine>
void checkChannels(const Engine& plugin, int inputChannels) {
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
    void silence(int count) { std::fill_n(interleaved.begin(), count * fileChannels, 0.0f); }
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

// Runs the file through a resumed plug-in. Output that lags the input by `latency` frames
// is pulled back into line: its first frames are dropped and as many frames of silence
// follow the input, so the output has the input's length.
template <class Engine>
void renderBlocks(Engine& plugin, InputFile& input, OutputFile& output, int blockSize, int latency) {
    BlockBuffers buffers(input.channels(), plugin.numInputs(), plugin.numOutputs(), blockSize);
    Progress progress(input.frames(), input.sampleRate());
    long long toDrop = latency;
    auto processBlock = [&](int frames) {
        if (gInterrupted) throw Failure("interrupted; no output written");
        buffers.spread(frames);
        plugin.process(buffers.pluginInputs(), buffers.pluginOutputs(), frames);
        buffers.gather(frames);
        const int dropped = static_cast<int>(std::min<long long>(toDrop, frames));
        toDrop -= dropped;
        if (frames > dropped) output.write(buffers.frames() + 2 * dropped, frames - dropped);
    };
    long long done = 0;
    while (sf_count_t count = input.read(buffers.frames(), blockSize)) {
        processBlock(static_cast<int>(count));
        done += count;
        progress.update(done);
    }
    for (int tail = latency; tail > 0; tail -= blockSize) {
        const int frames = std::min(tail, blockSize);
        buffers.silence(frames);
        processBlock(frames);
    }
    progress.finish();
}

void renderThroughVst2(const Options& options, InputFile& input, int format) {
    Plugin plugin(options.pluginPath);
    checkChannels(plugin, input.channels());
    plugin.configure(static_cast<float>(input.sampleRate()), options.blockSize);
    applyOptions(plugin, options);
    OutputFile output(options.output, format, 2, input.sampleRate());
    plugin.resume();
    renderBlocks(plugin, input, output, options.blockSize, 0);
    plugin.suspend();
    output.commit();
}

void renderThroughClap(const Options& options, InputFile& input, int format) {
    ClapPlugin plugin(options.clapPath);
    checkChannels(plugin, input.channels());
    plugin.setValues(clapValues(coreSettingsFor(options), qualityToSet(plugin, options)));
    OutputFile output(options.output, format, 2, input.sampleRate());
    plugin.resume(input.sampleRate(), options.blockSize);
    renderBlocks(plugin, input, output, options.blockSize, plugin.latency());
    plugin.suspend();
    output.commit();
}

int render(const Options& options) {
    InputFile input(options.input);
    checkOutputPath(input, options.output);
    const int format = outputFormatFor(options.output);
    if (rendersThroughClap(options))
        renderThroughClap(options, input, format);
    else
        renderThroughVst2(options, input, format);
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
        if (rendersThroughClap(options)) {
            if (options.clapPath.empty()) options.clapPath = clapPathBeside(options.pluginPath);
            if (options.list) return listClapPlugin(options);
        }
        return options.list ? listPlugin(options) : render(options);
    } catch (const Failure& failure) {
        reportFailure(failure.what());
    } catch (const std::exception& error) {
        reportFailure(std::string("unexpected failure: ") + error.what());
    }
    return 1;
}
