// The scale (1 or 2) an editor draws at. Hosts may tell theirs (a factor: 2 from 1.5 on);
// where a host tells nothing, the editor follows the desktop, as the desktop's own programs
// do: GDK_SCALE (a whole factor, as GTK reads it), else the X resource Xft.dpi (144 dpi and
// up is 2). There are pictures for 1 and 2 only, so larger factors draw at 2.
#pragma once

// The desktop's scale from the GDK_SCALE variable and the X resource database text (either
// may be null). A GDK_SCALE that is not a whole number of at least 1 is passed over.
int desktopScaleFrom(const char* gdkScale, const char* xResources);
// The scale GDK_SCALE alone decides, or 0 where it decides nothing (unset, not a factor).
int scaleFromGdkScale(const char* gdkScale);

// A host's factor as an editor scale.
inline int scaleFromFactor(double factor) { return factor >= 1.5 ? 2 : 1; }

// What the host asked for, or the desktop's scale, asked of `desktopScale` once, when first
// needed and only if the host has said nothing by then.
class EditorScale {
public:
    using DesktopScale = int (*)();
    explicit EditorScale(DesktopScale desktopScale) : desktopScale_(desktopScale) {}

    void setHostFactor(double factor) { host_ = scaleFromFactor(factor); }
    // Whether the scale is settled: told by the host, or the desktop's already asked.
    bool known() const { return host_ != 0 || desktop_ != 0; }
    int value() {
        if (host_) return host_;
        if (!desktop_) desktop_ = desktopScale_ ? limit(desktopScale_()) : 1;
        return desktop_;
    }

private:
    static int limit(int scale) { return scale >= 2 ? 2 : 1; }

    DesktopScale desktopScale_;
    int host_ = 0;
    int desktop_ = 0;
};
