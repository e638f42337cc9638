#include "desktop_scale.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kDoubleDpi = 144.0;
constexpr char kDpiResource[] = "Xft.dpi:";

// A whole number of at least 1 with nothing else but surrounding blanks, else 0.
long wholeFactor(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text) return 0;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    return *end == '\0' && value >= 1 ? value : 0;
}

// The value of the line "Xft.dpi:<blanks>N" of a resource database text, or 0.
double dpiFrom(const char* resources) {
    for (const char* line = resources; line && *line;) {
        if (std::strncmp(line, kDpiResource, sizeof kDpiResource - 1) == 0) {
            const double dpi = std::strtod(line + sizeof kDpiResource - 1, nullptr);
            return dpi > 0.0 ? dpi : 0.0;
        }
        line = std::strchr(line, '\n');
        if (line) ++line;
    }
    return 0.0;
}

}  // namespace

int scaleFromGdkScale(const char* gdkScale) {
    const long factor = gdkScale ? wholeFactor(gdkScale) : 0;
    if (!factor) return 0;
    return factor >= 2 ? 2 : 1;
}

int desktopScaleFrom(const char* gdkScale, const char* xResources) {
    if (const int scale = scaleFromGdkScale(gdkScale)) return scale;
    return dpiFrom(xResources) >= kDoubleDpi ? 2 : 1;
}
