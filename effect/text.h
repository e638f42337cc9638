// Bounded text copies into buffers whose size the caller (usually a host) decides; plain
// standard C++, for every format.
#pragma once

#include <cstddef>

// Copies at most maxChars characters of src and a terminator into dst; a null dst is
// ignored and a null src gives an empty text.
inline void copyText(char* dst, const char* src, std::size_t maxChars) {
    if (!dst) return;
    std::size_t n = 0;
    if (src) {
        while (n < maxChars && src[n] != '\0') {
            dst[n] = src[n];
            ++n;
        }
    }
    dst[n] = '\0';
}
