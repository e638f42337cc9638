// Audio files through libsndfile: the input read in blocks, and the output written to a
// temporary file beside its final path that takes the final name only when complete.
#pragma once

#include <sndfile.h>
#include <sys/types.h>

#include <string>

class InputFile {
public:
    // Throws Failure for a missing, unreadable or unsupported file.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int channels() const { return info.channels; }
    int sampleRate() const { return info.samplerate; }
    sf_count_t frames() const { return info.frames; }
    // Whether path names this very file (through any spelling, link or hard link).
    bool isSameFile(const std::string& path) const;

    // Reads up to maxFrames interleaved frames; fewer only at the end. Throws on read errors.
    sf_count_t read(float* interleaved, sf_count_t maxFrames);

private:
    std::string path;
    SNDFILE* file = nullptr;
    SF_INFO info = {};
    dev_t device = 0;
    ino_t inode = 0;
};

// The libsndfile format for an output path, chosen by its extension; throws for others.
int outputFormatFor(const std::string& path);

class OutputFile {
public:
    // Creates the temporary file beside path. Throws Failure when it cannot.
    OutputFile(const std::string& path, int format, int channels, int sampleRate);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const float* interleaved, sf_count_t frames);
    // Completes the file and gives it its final name.
    void commit();

private:
    void closeTemporary();

    std::string path;
    std::string temporaryPath;
    int descriptor = -1;
    SNDFILE* file = nullptr;
    bool committed = false;
};
