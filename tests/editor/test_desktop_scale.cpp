// The editor's scale where the host tells none: the desktop's GDK_SCALE, else Xft.dpi; and a
// host's factor over both.
#include <gtest/gtest.h>

#include <limits>

#include "editor/desktop_scale.h"

namespace {

TEST(DesktopScale, FromGdkScaleThenXftDpi) {
    struct Case {
        const char* gdkScale;
        const char* resources;
        int scale;
    } cases[] = {
        {nullptr, nullptr, 1},
        {"2", nullptr, 2},
        {"3", nullptr, 2},  // no 3x pictures: the largest there is
        {"1", "Xft.dpi:\t192\n", 1},
        {" 2 ", nullptr, 2},
        {"", "Xft.dpi:\t144\n", 2},      // not a factor: the resource decides
        {"1.5", "Xft.dpi:\t96\n", 1},   // GTK reads whole factors only
        {"0", "Xft.dpi:\t144\n", 2},
        {"-2", nullptr, 1},
        {"two", nullptr, 1},
        {nullptr, "Xft.dpi:\t143.9\n", 1},
        {nullptr, "Xft.dpi: 144", 2},
        {nullptr, "Xft.antialias:\t1\nXft.hinting:\t1\nXft.dpi:\t288\n", 2},
        {nullptr, "Xterm*Xft.dpi:\t192\n", 1},  // another program's setting
        {nullptr, "Xft.dpi:\tnan\n", 1},
        {nullptr, "Xft.dpi:\n", 1},
        {nullptr, "", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktopScaleFrom(c.gdkScale, c.resources), c.scale)
            << (c.gdkScale ? c.gdkScale : "(unset)") << " / " << (c.resources ? c.resources : "(none)");
    }
}

int gDesktopCalls = 0;
int desktopAtTwo() {
    ++gDesktopCalls;
    return 2;
}

TEST(DesktopScale, HostFactorWinsAndTheDesktopIsAskedOnceWhenNeeded) {
    gDesktopCalls = 0;
    EditorScale told(desktopAtTwo);
    told.setHostFactor(1.0);
    EXPECT_TRUE(told.known());
    EXPECT_EQ(told.value(), 1);
    EXPECT_EQ(gDesktopCalls, 0);

    EditorScale untold(desktopAtTwo);
    EXPECT_FALSE(untold.known());  // an editor opening now reads the desktop itself
    EXPECT_EQ(untold.value(), 2);
    EXPECT_TRUE(untold.known());
    EXPECT_EQ(untold.value(), 2);
    EXPECT_EQ(gDesktopCalls, 1);
    untold.setHostFactor(1.49);  // a later factor still wins
    EXPECT_EQ(untold.value(), 1);
    untold.setHostFactor(1.5);
    EXPECT_EQ(untold.value(), 2);
    untold.setHostFactor(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(untold.value(), 1);

    EditorScale noDesktop(nullptr);
    EXPECT_EQ(noDesktop.value(), 1);
}

}  // namespace
