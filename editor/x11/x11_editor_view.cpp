/*
 * Runs the editor in a child X11 window of the host's window, on a display connection of its own.
 * open builds a Session holding the connection, window, GC, cursors and art. idle, called
 * repeatedly, drains that connection's queued events, turns them into the EditorModel's knob
 * drags, button clicks and the about box, then redraws the whole canvas through a ScreenImage when
 * anything changed. close ends any drag and destroys the Session, and X calls run under an
 * ErrorTrap so their errors are counted instead of ending the process.
 */
#include "x11_editor_view.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/desktop_scale.h"
#include "editor/editor_canvas.h"

namespace {

// Channel shifts of a TrueColor visual, from its masks.
struct PixelFormat {
    int redShift, greenShift, blueShift;
};

// Counts the mask's trailing zero bits: 0xFF0000 gives 16 and 0x00FF00 gives 8; an empty mask
// gives 0.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// A picture on the screen: the pixels in the server's format and the XImage over them.
class ScreenImage {
public:
    ~ScreenImage() { release(); }

    // The XImage is made again only when the size changes; otherwise the same buffer is refilled.
    // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, and each is moved
    // to its visual's shift. On a failed XCreateImage it returns false and leaves no image, so the
    // next call tries again.
    bool set(Display* display, Visual* visual, int depth, const PixelFormat& format, const Image& image) {
        if (!ximage_ || width_ != image.width || height_ != image.height) {
            release();
            pixels_.assign(image.pixels.size(), 0);
            ximage_ = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                   reinterpret_cast<char*>(pixels_.data()), static_cast<unsigned>(image.width),
                                   static_cast<unsigned>(image.height), 32, image.width * 4);
            if (!ximage_) return false;
            width_ = image.width;
            height_ = image.height;
        }
        for (std::size_t i = 0; i < pixels_.size(); ++i) {
            const std::uint32_t p = image.pixels[i];
            pixels_[i] = ((p >> 16) & 0xFFu) << format.redShift | ((p >> 8) & 0xFFu) << format.greenShift |
                         (p & 0xFFu) << format.blueShift;
        }
        return true;
    }

    // Draws nothing until a set has succeeded.
    void put(Display* display, Window window, GC gc) const {
        if (ximage_) XPutImage(display, window, gc, ximage_, 0, 0, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    }

private:
    void release() {
        if (ximage_) {
            ximage_->data = nullptr;  // the pixels are ours
            XDestroyImage(ximage_);
        }
        ximage_ = nullptr;
    }

    XImage* ximage_ = nullptr;
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace

namespace {

// X errors (a parent window that the host destroyed, a bad window id) must not reach the
// default handler, which ends the host's process. The handler is process-wide, so it is set
// only around this editor's own calls, on the GUI thread, and the errors those calls cause
// are collected by a sync before the host's handler comes back.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display), previous_(XSetErrorHandler(record)) { errors() = 0; }
    ~ErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // The sync makes the server answer every request sent so far, so their errors have passed
    // through record before the count is read.
    bool failed() {
        XSync(display_, False);
        return errors() != 0;
    }

private:
    // Per thread, since record has the fixed handler signature and no trap to write to.
    static int& errors() {
        static thread_local int count = 0;
        return count;
    }
    static int record(Display*, XErrorEvent*) {
        ++errors();
        return 0;
    }

    Display* display_;
    XErrorHandler previous_;
};

// Uses one bitmap as both source and mask; it is freed at once, as the cursor does not need it
// kept. Returns 0 when the bitmap cannot be made.
Cursor makeHiddenCursor(Display* display, Window window) {
    static const char kEmpty[1] = {0};
    Pixmap blank = XCreateBitmapFromData(display, window, kEmpty, 1, 1);
    if (!blank) return 0;
    XColor black = {};
    const Cursor cursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display, blank);
    return cursor;
}

// Accepts only the screen's default visual, and only when it is TrueColor at depth 24 or 32; the
// outputs are written only on success.
bool trueColour(Display* display, int screen, Visual*& visual, int& depth, PixelFormat& format) {
    XVisualInfo wanted = {};
    wanted.visualid = XVisualIDFromVisual(DefaultVisual(display, screen));
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    bool ok = info && count > 0 && info->c_class == TrueColor && (info->depth == 24 || info->depth == 32);
    if (ok) {
        visual = info->visual;
        depth = info->depth;
        format = {shiftOf(info->red_mask), shiftOf(info->green_mask), shiftOf(info->blue_mask)};
    }
    if (info) XFree(info);
    return ok;
}

}  // namespace

struct X11EditorView::Session {
    Display* display = nullptr;
    Window window = 0;
    Window about = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    PixelFormat format = {};
    Cursor hidden = 0;
    Cursor knobCursor = 0;
    Atom deleteWindow = 0;
    EditorArt art;
    Image canvas;
    ScreenImage editorImage, aboutImage;
    // Root coordinates of the knob press, where the pointer is put back after each step.
    int pressRootX = 0, pressRootY = 0;
    // Lets the cursor be redefined only when the pointer crosses into or out of a knob.
    bool overKnob = false;

    // The inner block ends the trap, with its sync and the host's handler restored, before the
    // connection closes.
    ~Session() {
        if (!display) return;
        {
            ErrorTrap trap(display);  // the host may have destroyed the parent, and ours with it
            if (about) XDestroyWindow(display, about);
            if (window) XDestroyWindow(display, window);
            if (gc) XFreeGC(display, gc);
            if (hidden) XFreeCursor(display, hidden);
            if (knobCursor) XFreeCursor(display, knobCursor);
        }
        XCloseDisplay(display);  // also frees whatever the server still holds for us
    }
};

X11EditorView::X11EditorView(EditorHost& host) : model_(host) {}

// The display is asked only where GDK_SCALE does not decide.
int X11EditorView::desktopScale() {
    const char* gdkScale = std::getenv("GDK_SCALE");
    // A non-zero result settles the scale without opening a connection; otherwise a short-lived
    // one supplies the resource string, which is null when no display opens.
    if (const int scale = scaleFromGdkScale(gdkScale)) return scale;
    Display* display = XOpenDisplay(nullptr);
    const int scale = desktopScaleFrom(gdkScale, display ? XResourceManagerString(display) : nullptr);
    if (display) XCloseDisplay(display);
    return scale;
}

X11EditorView::~X11EditorView() { close(); }

// Each failure returns before session_ is set, so the partly built Session's destructor frees what
// was made. Art at the wanted scale is tried first, then at 1, and the window takes the
// background's size, so scale() reports the scale actually loaded.
bool X11EditorView::open(unsigned long parent, int scale) {
    close();
    auto s = std::make_unique<Session>();
    s->display = XOpenDisplay(nullptr);
    if (!s->display) return false;
    if (scale == kDesktopScale) scale = desktopScaleFrom(std::getenv("GDK_SCALE"), XResourceManagerString(s->display));
    if (!loadEditorArt(scale == 2 ? 2 : 1, s->art) && !loadEditorArt(1, s->art)) return false;
    const int screen = DefaultScreen(s->display);
    if (!parent || !trueColour(s->display, screen, s->visual, s->depth, s->format)) return false;

    XSetWindowAttributes attributes = {};
    // With no background the server does not clear exposed parts; the whole canvas is put instead.
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
    attributes.background_pixmap = None;
    ErrorTrap trap(s->display);
    const unsigned width = static_cast<unsigned>(s->art.background.width);
    const unsigned height = static_cast<unsigned>(s->art.background.height);
    s->window = XCreateWindow(s->display, static_cast<Window>(parent), 0, 0, width, height, 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWEventMask | CWBackPixmap, &attributes);
    if (!s->window) return false;
    s->gc = XCreateGC(s->display, s->window, 0, nullptr);
    s->hidden = makeHiddenCursor(s->display, s->window);
    s->knobCursor = XCreateFontCursor(s->display, XC_sb_v_double_arrow);
    s->deleteWindow = XInternAtom(s->display, "WM_DELETE_WINDOW", False);
    XMapWindow(s->display, s->window);
    if (trap.failed()) return false;  // such as a parent that is no window
    session_ = std::move(s);
    // The first idle paints the new window.
    invalidated_ = true;
    return true;
}

void X11EditorView::close() {
    // A drag still held is released so the model can end its gesture before the window goes.
    if (session_ && model_.dragging()) model_.releaseKnob();
    session_.reset();
}

bool X11EditorView::isOpen() const { return session_ != nullptr; }

void X11EditorView::setVisible(bool visible) {
    if (!session_) return;
    // Hiding ends a drag as close does; either way the next idle repaints.
    if (!visible && model_.dragging()) model_.releaseKnob();
    if (visible) XMapWindow(session_->display, session_->window);
    else XUnmapWindow(session_->display, session_->window);
    XFlush(session_->display);
    invalidated_ = true;
}

unsigned long X11EditorView::window() const { return session_ ? session_->window : 0; }

int X11EditorView::connectionFd() const { return session_ ? ConnectionNumber(session_->display) : -1; }

int X11EditorView::scale() const { return session_ ? session_->art.scale : 1; }

bool X11EditorView::aboutBoxOpen() const { return session_ && session_->about; }

// Reads only events already queued, so it never blocks, and draws once after all of them.
void X11EditorView::idle() {
    if (!session_) return;
    Session& s = *session_;
    ErrorTrap trap(s.display);
    const int scale = s.art.scale;
    // Reads and clears the flag in one step, so an invalidate arriving after this is kept for the
    // next idle.
    bool repaint = invalidated_.exchange(false);
    bool repaintAbout = false;

    // A second logo press while the box shows does nothing. The box is top-level, placed at the
    // editor's top-left corner in root coordinates, and takes WM_DELETE_WINDOW so the window
    // manager's close arrives as a ClientMessage.
    const auto openAbout = [&] {
        if (s.about) return;
        const AboutLayout layout = aboutLayout(s.art);
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(s.display, s.window, DefaultRootWindow(s.display), 0, 0, &rootX, &rootY, &child);
        s.about = XCreateSimpleWindow(s.display, DefaultRootWindow(s.display), rootX, rootY,
                                      static_cast<unsigned>(layout.width), static_cast<unsigned>(layout.height), 0, 0, 0);
        if (!s.about) return;
        XStoreName(s.display, s.about, "About Velquard Fuzz");
        XSetTransientForHint(s.display, s.about, s.window);
        XSetWMProtocols(s.display, s.about, &s.deleteWindow, 1);
        XSelectInput(s.display, s.about, ExposureMask | ButtonPressMask | StructureNotifyMask);
        XMapRaised(s.display, s.about);
        repaintAbout = true;
    };
    const auto closeAbout = [&] {
        if (s.about) XDestroyWindow(s.display, s.about);
        s.about = 0;
    };

    while (XPending(s.display) > 0) {
        XEvent e;
        XNextEvent(s.display, &e);
        // The about box's own events never reach the switch below. The OK test is half-open: okX
        // 10 and okWidth 40 accept x from 10 to 49.
        if (s.about && e.xany.window == s.about) {
            const AboutLayout l = aboutLayout(s.art);
            if (e.type == Expose) repaintAbout = true;
            else if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == s.deleteWindow) closeAbout();
            else if (e.type == ButtonPress && e.xbutton.button == Button1 && e.xbutton.x >= l.okX &&
                     e.xbutton.y >= l.okY && e.xbutton.x < l.okX + l.okWidth && e.xbutton.y < l.okY + l.okHeight)
                closeAbout();
            continue;
        }
        if (e.xany.window != s.window) continue;
        switch (e.type) {
            case Expose: repaint = true; break;
            case ButtonPress: {
                // Hit tests use unscaled coordinates: at scale 2 a press at (200, 100) tests (100,
                // 50).
                const ControlHit hit = controlAt(e.xbutton.x / scale, e.xbutton.y / scale, s.art.buttonFrames);
                const bool left = e.xbutton.button == Button1, right = e.xbutton.button == Button3;
                // A press during a drag is ignored, so one press starts one gesture. The grab
                // routes motion and release here even off the window and shows the hidden cursor
                // meanwhile.
                if (hit.kind == ControlKind::knob && left && !model_.dragging()) {
                    model_.pressKnob(hit.index);
                    s.pressRootX = e.xbutton.x_root;
                    s.pressRootY = e.xbutton.y_root;
                    XGrabPointer(s.display, s.window, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                 GrabModeAsync, None, s.hidden, CurrentTime);
                } else if (hit.kind == ControlKind::button && (left || right)) {
                    model_.clickButton(hit.index);
                    repaint = true;
                } else if (hit.kind == ControlKind::logo && left) {
                    openAbout();
                }
                break;
            }
            case MotionNotify: {
                if (!model_.dragging()) {
                    const ControlHit hit = controlAt(e.xmotion.x / scale, e.xmotion.y / scale, s.art.buttonFrames);
                    const bool overKnob = hit.kind == ControlKind::knob;
                    if (overKnob != s.overKnob) XDefineCursor(s.display, s.window, overKnob ? s.knobCursor : None);
                    s.overKnob = overKnob;
                    break;
                }
                // Each step measures from the press point, then puts the pointer back there,
                // so a drag never meets the screen's edge; the move back reports dy = 0.
                const int dy = e.xmotion.y_root - s.pressRootY;
                // Signed: a press at y_root 500 and a move to 497 gives -3.
                if (dy == 0) break;
                XWarpPointer(s.display, None, DefaultRootWindow(s.display), 0, 0, 0, 0, s.pressRootX, s.pressRootY);
                if (model_.dragKnob(dy, (e.xmotion.state & ControlMask) != 0, (e.xmotion.state & ShiftMask) != 0))
                    repaint = true;
                break;
            }
            case ButtonRelease:
                // The pointer goes back to the press point before the grab ends, so the cursor
                // reappears where the drag began.
                if (e.xbutton.button == Button1 && model_.dragging()) {
                    XWarpPointer(s.display, None, DefaultRootWindow(s.display), 0, 0, 0, 0, s.pressRootX, s.pressRootY);
                    XUngrabPointer(s.display, CurrentTime);
                    model_.releaseKnob();
                    repaint = true;
                }
                break;
            default: break;
        }
    }

    // A change reported by the model also repaints, even with no event this pass.
    if (model_.parametersChanged()) repaint = true;
    if (repaint) {
        drawEditor(s.art, model_, s.canvas);
        if (s.editorImage.set(s.display, s.visual, s.depth, s.format, s.canvas)) s.editorImage.put(s.display, s.window, s.gc);
    }
    // Put only if the box still exists, since an event in this pass may have closed it.
    if (repaintAbout && s.about) {
        Image box;
        drawAboutBox(s.art, box);
        if (s.aboutImage.set(s.display, s.visual, s.depth, s.format, box)) s.aboutImage.put(s.display, s.about, s.gc);
    }
    // Sends the puts, cursor and grab requests now instead of at the next Xlib call that flushes.
    XFlush(s.display);
}
