/*
 * Implements the input and output files on POSIX descriptors handed to libsndfile. InputFile opens
 * the path itself, checks that it is a regular file, records its device and inode for isSameFile,
 * then rejects anything not mono or stereo or without a sample rate. OutputFile checks the format,
 * creates a hidden temporary beside the target with the target's permissions, writes through a
 * duplicate descriptor, and in commit closes, flushes to disk and renames. Without commit, the
 * destructor removes the temporary.
 */
#include "audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "failure.h"

namespace {

// Reads errno, so it must be called before anything else that can change errno, as the
// constructors do by saving it in reason before closeTemporary.
std::string systemError() { return std::strerror(errno); }

std::string lowerCaseExtension(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    std::string::size_type dot = path.find_last_of('.');
    // A dot inside a directory name does not count: "out.d/take" gives "", while "/a/B.WAV" gives
    // "wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

struct OutputFormat {
    const char* extension;
    int format;
};

// Float where the format keeps it and common readers take it, else 24-bit or Vorbis.
const OutputFormat kOutputFormats[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},    {"w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
    {"rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT},  {"caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
    {"au", SF_FORMAT_AU | SF_FORMAT_FLOAT},      {"aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24}, {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},   {"oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
};

// "take.wav" gives ".", "/take.wav" gives "/" and "a/b.wav" gives "a"; the temporary is made here
// so that the final rename stays within one directory.
std::string directoryOf(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An existing output keeps its permissions; a new one gets the usual ones.
mode_t outputMode(const std::string& path) {
    struct stat existing;
    // The mask 07777 keeps the setuid, setgid and sticky bits along with the permissions.
    if (stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    // umask can only be read by setting it, so it is set to 0 and restored at once.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

InputFile::InputFile(const std::string& inputPath) : path(inputPath) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure("cannot open input '" + path + "': " + systemError());
    // fstat on the open descriptor, not on the path, so the device and inode recorded are those of
    // the file actually read.
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        throw Failure("input '" + path + "' is not a regular file");
    }
    device = status.st_dev;
    inode = status.st_ino;
    // With SF_TRUE, libsndfile closes fd when the file is closed.
    file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!file) {
        // libsndfile has closed the descriptor on its way out.
        throw Failure("input '" + path + "' is not a supported audio file: " +
                      sf_strerror(nullptr));
    }
    std::string problem;
    if (info.channels < 1 || info.channels > 2)
        problem = "input '" + path + "' has " + std::to_string(info.channels) +
                  " channels; only mono and stereo can be rendered";
    else if (info.samplerate <= 0)
        problem = "input '" + path + "' has no valid sample rate";
    if (!problem.empty()) {
        sf_close(file);  // no destructor runs for a constructor that throws
        throw Failure(problem);
    }
}

InputFile::~InputFile() {
    if (file) sf_close(file);
}

// False when other cannot be stat'ed, as for an output path that does not exist yet.
bool InputFile::isSameFile(const std::string& other) const {
    struct stat status;
    return stat(other.c_str(), &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

sf_count_t InputFile::read(float* interleaved, sf_count_t maxFrames) {
    sf_count_t got = sf_readf_float(file, interleaved, maxFrames);
    // A short count without an error is the end of the file and is returned as is.
    if (got < maxFrames && sf_error(file) != SF_ERR_NO_ERROR)
        throw Failure("cannot read input '" + path + "': " + sf_strerror(file));
    return got;
}

int outputFormatFor(const std::string& path) {
    std::string extension = lowerCaseExtension(path);
    for (const OutputFormat& entry : kOutputFormats)
        if (extension == entry.extension) return entry.format;
    std::string known;
    // The message lists every known extension, as " .wav .w64 ...", in table order.
    for (const OutputFormat& entry : kOutputFormats) known += std::string(" .") + entry.extension;
    throw Failure("cannot tell the output format of '" + path + "' from its extension (known:" +
                  known + ")");
}

OutputFile::OutputFile(const std::string& outputPath, int format, int channels, int sampleRate)
    : path(outputPath) {
    SF_INFO info = {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    // Rejects a rate, channel count or format the library cannot write before any file is created.
    if (!sf_format_check(&info))
        throw Failure("cannot write " + std::to_string(sampleRate) + " Hz audio in the format of '" +
                      path + "'");
    // The temporary is hidden and sits in the target's directory, so that commit's rename can
    // replace the target.
    std::string pattern = directoryOf(path) + "/." + baseNameOf(path) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0)
        throw Failure("cannot create the output beside '" + path + "': " + systemError());
    temporaryPath = name.data();
    // mkostemp creates the file as 0600; it gets its final mode here, before any data and before
    // the rename.
    if (fchmod(descriptor, outputMode(path)) != 0) {
        std::string reason = systemError();
        closeTemporary();
        throw Failure("cannot create the output beside '" + path + "': " + reason);
    }
    // libsndfile gets its own descriptor, to close as it sees fit; this one stays for the
    // final flush to disk.
    int libraryDescriptor = dup(descriptor);
    // When dup fails, file stays null and the reason comes from errno rather than from libsndfile.
    if (libraryDescriptor >= 0) file = sf_open_fd(libraryDescriptor, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        std::string reason = libraryDescriptor < 0 ? systemError() : sf_strerror(nullptr);
        closeTemporary();
        throw Failure("cannot write '" + path + "': " + reason);
    }
    // Integer and compressed formats saturate rather than wrap around.
    if ((format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT)
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
    if (!committed) closeTemporary();
}

// Each step is guarded and then reset, so this can run after a partial construction, after a
// commit that failed part way, or twice.
void OutputFile::closeTemporary() {
    if (file) sf_close(file);
    file = nullptr;
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
    if (!temporaryPath.empty()) unlink(temporaryPath.c_str());
    temporaryPath.clear();
}

void OutputFile::write(const float* interleaved, sf_count_t frames) {
    if (sf_writef_float(file, interleaved, frames) != frames)
        throw Failure("cannot write '" + path + "': " + sf_strerror(file));
}

void OutputFile::commit() {
    // sf_close comes first so libsndfile finishes the header; fsync on the kept descriptor then
    // puts the data on disk before the rename makes it visible under the final name.
    int status = sf_close(file);
    file = nullptr;
    if (status != 0) throw Failure("cannot write '" + path + "': " + sf_error_number(status));
    bool flushed = fsync(descriptor) == 0;
    bool closed = close(descriptor) == 0;
    descriptor = -1;
    if (!flushed || !closed) throw Failure("cannot write '" + path + "': " + systemError());
    // A throw anywhere in commit leaves committed false, so the destructor unlinks the temporary;
    // file and descriptor are already reset, so only the unlink remains to do.
    if (rename(temporaryPath.c_str(), path.c_str()) != 0)
        throw Failure("cannot write '" + path + "': " + systemError());
    committed = true;
}
