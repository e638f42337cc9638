// The renderer's command line.
#pragma once

#include <string>
#include <vector>

struct ParameterSetting {
    std::string name;  // as the user wrote it, matched later against the plug-in's names
    float value;       // normalised, checked to lie in 0..1
};

// High runs the core's alias-suppressed mode, which only the CLAP build offers.
enum class Quality { standard, high };

struct Options {
    bool help = false;
    bool version = false;
    bool list = false;
    std::string pluginPath;  // empty: the plug-in built beside the renderer
    Quality quality = Quality::standard;
    std::string clapPath;    // given: render through this CLAP build instead of the VST 2.x one
    std::string program;     // empty: the plug-in's own initial program
    std::vector<ParameterSetting> settings;
    int blockSize = 512;
    std::string input;
    std::string output;
};

constexpr int kMinBlockSize = 1;
constexpr int kMaxBlockSize = 65536;

// Throws Failure with a one-line message on any misuse.
Options parseOptions(int argc, char** argv);

const char* usageText();
