/*
 * Turns the command line into Options in one pass, collecting file arguments and option values as
 * it goes. Arguments that do not begin with '-' are files, as are a lone "-", empty ones and
 * everything after "--". An option takes its value either after '=' in the same argument or from
 * the next argument. After the loop, help and version return at once, and the remaining checks
 * hold: --plugin and --clap exclude each other, --list takes no files, and otherwise exactly INPUT
 * then OUTPUT are needed. Any misuse throws Failure.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "failure.h"

namespace {

// Splits "--name=value" into name and inline value; other arguments stay whole.
bool splitInlineValue(const std::string& arg, std::string& name, std::string& value) {
    std::string::size_type eq = arg.find('=');
    // Only long options are split, so "-s=x" keeps '=' in its name and is reported as unknown. The
    // split is at the first '=', so "--set=Drive=0.5" gives the name "--set" and the value
    // "Drive=0.5".
    if (arg.compare(0, 2, "--") != 0 || eq == std::string::npos) return false;
    name = arg.substr(0, eq);
    value = arg.substr(eq + 1);
    return true;
}

int parseBlockSize(const std::string& text) {
    // strtol reports overflow only through errno, so errno is cleared first. The end check rejects
    // trailing text such as "512k".
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || n < kMinBlockSize || n > kMaxBlockSize)
        throw Failure("block size must be a whole number from " + std::to_string(kMinBlockSize) +
                      " to " + std::to_string(kMaxBlockSize) + ", not '" + text + "'");
    // The range check has already bounded n to 1..65536, so it fits in an int.
    return static_cast<int>(n);
}

Quality parseQuality(const std::string& text) {
    // Matching is exact and case-sensitive, so "High" fails.
    if (text == "standard") return Quality::standard;
    if (text == "high") return Quality::high;
    throw Failure("quality must be 'standard' or 'high', not '" + text + "'");
}

std::string trimmed(const std::string& text) {
    const char* blanks = " \t";
    std::string::size_type first = text.find_first_not_of(blanks);
    // Only spaces and tabs are trimmed; an all-blank text becomes empty.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

ParameterSetting parseSetting(const std::string& text) {
    // The split is at the first '=', so a name cannot contain '='. For example, " Drive = 0.25 "
    // gives the name "Drive" and the value 0.25.
    std::string::size_type eq = text.find('=');
    if (eq == std::string::npos || trimmed(text.substr(0, eq)).empty())
        throw Failure("--set expects NAME=VALUE, not '" + text + "'");
    std::string name = trimmed(text.substr(0, eq));
    std::string valueText = trimmed(text.substr(eq + 1));
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(valueText.c_str(), &end);
    // strtod accepts "inf" and "nan", so isfinite rejects them here, before the range check.
    if (valueText.empty() || *end != '\0' || errno != 0 || !std::isfinite(value))
        throw Failure("value of '" + name + "' is not a number: '" + valueText + "'");
    if (value < 0.0 || value > 1.0)
        throw Failure("value of '" + name + "' must lie between 0 and 1, not " + valueText);
    // The value is checked in double and then stored as a float.
    return {name, static_cast<float>(value)};
}

}  // namespace

Options parseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Once "--" has been seen, even arguments that look like options are taken as files.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg, value;
        bool hasInlineValue = splitInlineValue(arg, name, value);
        // takeValue moves i past the argument it consumes, so "--plugin --list" takes "--list" as
        // the path.
        auto takeValue = [&]() -> std::string {
            if (hasInlineValue) return value;
            if (i + 1 >= argc) throw Failure("option " + name + " needs a value");
            return argv[++i];
        };
        // Flags refuse an inline value, so "--list=yes" fails rather than being ignored.
        auto noValue = [&]() {
            if (hasInlineValue) throw Failure("option " + name + " takes no value");
        };
        if (name == "--help" || name == "-h") {
            noValue();
            options.help = true;
        } else if (name == "--version") {
            noValue();
            options.version = true;
        } else if (name == "--list" || name == "-l") {
            noValue();
            options.list = true;
        } else if (name == "--plugin") {
            options.pluginPath = takeValue();
            if (options.pluginPath.empty()) throw Failure("--plugin needs a path");
        } else if (name == "--clap") {
            options.clapPath = takeValue();
            if (options.clapPath.empty()) throw Failure("--clap needs a path");
        } else if (name == "--quality" || name == "-q") {
            options.quality = parseQuality(takeValue());
        } else if (name == "--program" || name == "-p") {
            options.program = trimmed(takeValue());
            if (options.program.empty()) throw Failure("--program needs a number or a name");
        } else if (name == "--set" || name == "-s") {
            // Settings are kept in command-line order, because they are applied later in that
            // order.
            options.settings.push_back(parseSetting(takeValue()));
        } else if (name == "--block" || name == "-b") {
            options.blockSize = parseBlockSize(takeValue());
        } else {
            throw Failure("unknown option '" + arg + "' (see --help)");
        }
    }
    // Help and version skip the file and conflict checks, so "--help a b c" still prints the
    // usage.
    if (options.help || options.version) return options;
    if (!options.pluginPath.empty() && !options.clapPath.empty())
        throw Failure("--plugin and --clap name two plug-ins; give one");
    if (options.list) {
        if (!files.empty()) throw Failure("--list takes no INPUT or OUTPUT");
        return options;
    }
    // For example, one file, or three, ends here with the count in the message.
    if (files.size() != 2)
        throw Failure("expected INPUT and OUTPUT, got " + std::to_string(files.size()) +
                      " file argument(s) (see --help)");
    options.input = files[0];
    options.output = files[1];
    return options;
}

// The text is a string literal, so the pointer stays valid for the whole run.
const char* usageText() {
    return "usage: velquard-render [OPTIONS] INPUT OUTPUT\n"
           "       velquard-render --list [--quality Q] [--plugin PATH | --clap PATH] [--program P]\n"
           "                              [--set NAME=VALUE]...\n"
           "\n"
           "Renders an audio file (WAV, FLAC, AIFF, Ogg, ... ; mono or stereo) through a VST 2.x\n"
           "plug-in, by default the Velquard Fuzz beside this program or installed with it.\n"
           "The output is stereo; its format follows OUTPUT's extension: .wav (32-bit float),\n"
           ".w64, .rf64, .caf, .au (32-bit float), .aif/.aiff, .flac (24-bit), .ogg/.oga\n"
           "(Vorbis).\n"
           "\n"
           "  --plugin PATH        render through another plug-in binary\n"
           "  -q, --quality Q      standard (default) or high: the alias-suppressed mode, run\n"
           "                       through the CLAP build found beside the VST 2.x one; its\n"
           "                       latency is removed, so the output lines up with the input\n"
           "                       and has its length\n"
           "  --clap PATH          render through this CLAP build of Velquard Fuzz (in either\n"
           "                       quality) instead of the VST 2.x plug-in\n"
           "  -p, --program P      program number (from 0) or name, without regard to case\n"
           "  -s, --set NAME=VALUE set a parameter (name as --list shows it, without regard\n"
           "                       to case) to a normalised value from 0 to 1; repeatable,\n"
           "                       applied after --program, in order\n"
           "  -b, --block N        frames per processing call, 1 to 65536 (default 512)\n"
           "  -l, --list           print the programs and parameters, then exit\n"
           "  -h, --help           print this text, then exit\n"
           "      --version        print the version, then exit\n"
           "\n"
           "The output appears only when the whole file has been rendered; on any error it\n"
           "is left as it was.\n";
}
