// The editor's bitmaps compiled into the binary (generated at build time from resources/ by
// cmake/embed_files.cmake), for window systems that have no resource files of their own.
#pragma once

#include <cstddef>

struct EmbeddedFile {
    const char* name;  // the file's name in resources/, such as "knob.bmp"
    const unsigned char* data;
    std::size_t size;
};

// The file of that name, or null.
const EmbeddedFile* findEmbeddedFile(const char* name);
