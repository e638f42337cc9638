// What the X11 editor tests share: a connection to the test's X server (DISPLAY, an Xvfb in
// the test command), host windows, real input through XTEST, pumping the editor's idle
// calls, reading back pixels, and counting what the server holds (clients and top-level
// windows) to show that nothing leaks.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/editor_canvas.h"
#include "tests/support/check.h"

namespace x11test {

// Exit code that CTest reports as skipped (SKIP_RETURN_CODE).
constexpr int kSkipped = 77;

class Server {
public:
    Server() : display_(XOpenDisplay(nullptr)) {}
    ~Server() {
        if (display_) XCloseDisplay(display_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }

    bool hasXTest() const {
        int event, error, major, minor;
        return XTestQueryExtension(display_, &event, &error, &major, &minor);
    }

    // A mapped top-level window at (x, y), as a host's plug-in window.
    Window hostWindow(int x, int y, int width, int height) {
        XSetWindowAttributes a = {};
        a.override_redirect = True;  // no window manager runs; place it exactly
        a.background_pixel = 0x202020;
        const Window w = XCreateWindow(display_, root(), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                       0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(display_, w);
        XSync(display_, False);
        return w;
    }

    std::vector<Window> children(Window w) const {
        Window rootReturn, parent, *list = nullptr;
        unsigned count = 0;
        std::vector<Window> out;
        if (XQueryTree(display_, w, &rootReturn, &parent, &list, &count)) out.assign(list, list + count);
        if (list) XFree(list);
        return out;
    }

    bool geometry(Window w, int& x, int& y, int& width, int& height) const {
        Window rootReturn;
        unsigned uw, uh, border, depth;
        if (!XGetGeometry(display_, w, &rootReturn, &x, &y, &uw, &uh, &border, &depth)) return false;
        width = static_cast<int>(uw);
        height = static_cast<int>(uh);
        return true;
    }

    // Where a window's top left corner lies on the screen.
    void origin(Window w, int& x, int& y) const {
        Window child;
        XTranslateCoordinates(display_, w, root(), 0, 0, &x, &y, &child);
    }

    std::string name(Window w) const {
        char* text = nullptr;
        std::string result;
        if (XFetchName(display_, w, &text) && text) result = text;
        if (text) XFree(text);
        return result;
    }

    // The window of that name among the root's children, or 0.
    Window findTopLevel(const std::string& wanted) const {
        for (Window w : children(root()))
            if (name(w) == wanted) return w;
        return 0;
    }

    // Clients connected to the server (each editor keeps one connection while it is open).
    int clients() const {
        int count = 0;
        XResClient* list = nullptr;
        XResQueryClients(display_, &count, &list);
        if (list) XFree(list);
        return count;
    }

    // The window's pixels as 0x00RRGGBB, top row first.
    Image capture(Window w) const {
        Image image;
        int x, y, width, height;
        if (!geometry(w, x, y, width, height)) return image;
        XImage* ximage = XGetImage(display_, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!ximage) return image;
        image.width = width;
        image.height = height;
        image.pixels.resize(static_cast<std::size_t>(width) * height);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                image.pixels[static_cast<std::size_t>(row) * width + column] =
                    static_cast<std::uint32_t>(XGetPixel(ximage, column, row)) & 0xFFFFFFu;
        XDestroyImage(ximage);
        return image;
    }

    // Real input, as a user's: pointer moves, buttons and modifier keys.
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
    }
    void button(unsigned number, bool press) {
        XTestFakeButtonEvent(display_, number, press ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void key(KeySym symbol, bool press) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), press ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void pointer(int& x, int& y) const {
        Window r, c;
        int wx, wy;
        unsigned mask;
        XQueryPointer(display_, root(), &r, &c, &x, &y, &wx, &wy, &mask);
    }

private:
    Display* display_;
};

// Calls `idle` (the host's GUI-thread tick) every few milliseconds for a while.
// The desktop's scale settings for the editors opened while it lives: the GDK_SCALE variable
// and the root window's resource database (RESOURCE_MANAGER, where Xft.dpi lives); null
// means unset. Both are put back as they were afterwards.
class DesktopSettings {
public:
    DesktopSettings(Server& x, const char* gdkScale, const char* resources) : x_(x) {
        if (const char* old = std::getenv("GDK_SCALE")) {
            hadGdkScale_ = true;
            oldGdkScale_ = old;
        }
        hadResources_ = readResources(oldResources_);
        setGdkScale(gdkScale);
        setResources(resources);
    }
    ~DesktopSettings() {
        setGdkScale(hadGdkScale_ ? oldGdkScale_.c_str() : nullptr);
        setResources(hadResources_ ? oldResources_.c_str() : nullptr);
    }
    DesktopSettings(const DesktopSettings&) = delete;
    DesktopSettings& operator=(const DesktopSettings&) = delete;

private:
    static void setGdkScale(const char* value) {
        if (value) setenv("GDK_SCALE", value, 1);
        else unsetenv("GDK_SCALE");
    }
    bool readResources(std::string& text) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(x_.display(), x_.root(), XA_RESOURCE_MANAGER, 0, 1 << 16, False, XA_STRING,
                                              &type, &format, &count, &after, &data) == Success &&
                           type == XA_STRING && data;
        if (found) text.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        return found;
    }
    void setResources(const char* text) {
        if (text)
            XChangeProperty(x_.display(), x_.root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
        else
            XDeleteProperty(x_.display(), x_.root(), XA_RESOURCE_MANAGER);
        XSync(x_.display(), False);
    }

    Server& x_;
    bool hadGdkScale_ = false;
    std::string oldGdkScale_;
    bool hadResources_ = false;
    std::string oldResources_;
};

// The desktop settings of the scale checks, and the editor scale each gives when the host
// tells none.
struct DesktopScaleCase {
    const char* gdkScale;
    const char* resources;
    int scale;
};
constexpr DesktopScaleCase kDesktopScaleCases[] = {
    {nullptr, nullptr, 1},
    {"2", nullptr, 2},
    {nullptr, "Xft.antialias:\t1\nXft.dpi:\t144\n", 2},
    {nullptr, "Xft.dpi:\t96\n", 1},
    {"1", "Xft.dpi:\t192\n", 1},  // GDK_SCALE comes first
};

inline void pump(const std::function<void()>& idle, int milliseconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

// A user at an editor window: points in the editor's unscaled pixels, real clicks and knob
// drags, with the host's idle calls between the steps.
class EditorUser {
public:
    EditorUser(Server& x, std::function<Window()> window, std::function<void(int)> idle)
        : x_(x), window_(std::move(window)), idle_(std::move(idle)) {}

    void screenPoint(int ex, int ey, int& sx, int& sy, int scale = 1) const {
        x_.origin(window_(), sx, sy);
        sx += ex * scale;
        sy += ey * scale;
    }
    void click(int ex, int ey, unsigned button = 1) {
        int sx, sy;
        screenPoint(ex, ey, sx, sy);
        x_.moveTo(sx, sy);
        idle_(30);
        x_.button(button, true);
        idle_(30);
        x_.button(button, false);
        idle_(30);
    }
    // A vertical drag on a knob by dy pixels, in steps of `step`; the editor puts the
    // pointer back after each step.
    void dragKnob(int knob, int dy, int step = 5, int scale = 1) {
        int sx, sy;
        screenPoint(kKnobPlacements[knob].x + 16, kKnobPlacements[knob].y + 16, sx, sy, scale);
        x_.moveTo(sx, sy);
        idle_(30);
        x_.button(1, true);
        idle_(30);
        for (int moved = 0; moved != dy;) {
            const int d = std::abs(dy - moved) < step ? dy - moved : (dy > 0 ? step : -step);
            x_.moveTo(sx, sy + d);
            idle_(30);
            moved += d;
        }
        x_.button(1, false);
        idle_(30);
    }

private:
    Server& x_;
    std::function<Window()> window_;
    std::function<void(int)> idle_;
};

// Pixels that differ between two pictures of the same size (all of them if the sizes differ).
inline long differingPixels(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height) return static_cast<long>(a.pixels.size() + b.pixels.size());
    long count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
    return count;
}

inline bool writePpm(const Image& image, const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
    for (std::uint32_t p : image.pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, f);
    }
    return std::fclose(f) == 0;
}

}  // namespace x11test
