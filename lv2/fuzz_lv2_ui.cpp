// The LV2 plug-in's UI on X11: the editor shared with the VST 2.x build, following the
// host's port values (port_event) and sending the user's changes through the host's write
// function, in the ports' units. It shares no memory with the plug-in.
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "editor/desktop_scale.h"
#include "editor/x11/x11_editor_view.h"
#include "effect/plugin_info.h"
#include "lv2_ports.h"

namespace {

// Serves as the editor's host: the view calls the private overrides to read values and report
// gestures, while ports_ keeps the last value of each parameter port in the port's unit.
class FuzzLv2Ui : private EditorHost {
public:
    FuzzLv2Ui(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch)
        : view_(*this), write_(write), controller_(controller), touch_(touch) {
        // Until the host sends port events, the editor shows factory program 0 in port units.
        for (int i = 0; i < kNumParams; ++i) ports_[i] = unitFromInternal(i, kFactoryPrograms[0].*kProgramFields[i]);
    }

    bool open(unsigned long parent, int scale) { return view_.open(parent, scale); }
    unsigned long window() const { return view_.window(); }
    int scale() const { return view_.scale(); }

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        // The editor shows the parameters only: the quality and latency ports are ignored.
        if (format != 0 || size != sizeof(float) || !buffer || !lv2ports::isParameterPort(port))
            return;
        std::memcpy(&ports_[lv2ports::parameterOf(port)], buffer, sizeof(float));
        // Redraws the view with the new port value.
        view_.invalidate();
    }

    int idle() {
        view_.idle();
        // The idle interface treats a nonzero result as a closed UI.
        return view_.isOpen() ? 0 : 1;
    }

private:
    float parameter(int index) override {
        // A port value goes through the internal value to the editor's normalised value.
        return isParameterIndex(index) ? normalisedFromInternal(index, internalFromUnit(index, ports_[index])) : 0.0f;
    }
    void beginGesture(int index) override { touch(index, true); }
    void changeParameter(int index, float value) override {
        if (!isParameterIndex(index)) return;
        // A click's 0.501 is sent as the switch's 1, the method's value as its index.
        ports_[index] = lv2ports::portValue(index, internalFromNormalised(index, value));
        // The write function may be absent, in which case the change stays local to the editor.
        if (write_) write_(controller_, lv2ports::kFirstControl + index, sizeof(float), 0, &ports_[index]);
    }
    void endGesture(int index) override { touch(index, false); }

    void touch(int index, bool grabbed) {
        // The touch feature is optional; without it, gestures are not reported.
        if (touch_ && touch_->touch && isParameterIndex(index))
            touch_->touch(touch_->handle, lv2ports::kFirstControl + index, grabbed);
    }

    X11EditorView view_;
    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    const LV2UI_Touch* touch_;
    float ports_[kNumParams] = {};
};

// ui:scaleFactor from the host's options (2 from 1.5 on, else 1); without one, the
// desktop's scale, which the view reads through its own connection.
int scaleFrom(const LV2_Options_Option* options, const LV2_URID_Map* map) {
    // Without options or a URID map, the scale comes from the desktop.
    if (!options || !map || !map->map) return X11EditorView::kDesktopScale;
    const LV2_URID scaleFactor = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID atomFloat = map->map(map->handle, LV2_ATOM__Float);
    // The options array ends at an entry whose key is 0.
    for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
        // Only a float atom of exactly four bytes is read as the scale factor.
        if (o->key == scaleFactor && o->type == atomFloat && o->size == sizeof(float) && o->value) {
            float factor;
            std::memcpy(&factor, o->value, sizeof factor);
            return scaleFromFactor(factor);
        }
    }
    return X11EditorView::kDesktopScale;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    if (!pluginUri || std::strcmp(pluginUri, plugininfo::kLv2Uri) != 0 || !widget) return nullptr;
    unsigned long parent = 0;
    const LV2UI_Resize* resize = nullptr;
    const LV2UI_Touch* touch = nullptr;
    const LV2_Options_Option* options = nullptr;
    const LV2_URID_Map* map = nullptr;
    // The feature list is null-terminated and may itself be null.
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        const char* uri = (*f)->URI;
        if (!uri) continue;
        // The parent feature carries the X11 window id in its data pointer.
        if (!std::strcmp(uri, LV2_UI__parent)) parent = static_cast<unsigned long>(reinterpret_cast<uintptr_t>((*f)->data));
        else if (!std::strcmp(uri, LV2_UI__resize)) resize = static_cast<const LV2UI_Resize*>((*f)->data);
        else if (!std::strcmp(uri, LV2_UI__touch)) touch = static_cast<const LV2UI_Touch*>((*f)->data);
        else if (!std::strcmp(uri, LV2_OPTIONS__options)) options = static_cast<const LV2_Options_Option*>((*f)->data);
        else if (!std::strcmp(uri, LV2_URID__map)) map = static_cast<const LV2_URID_Map*>((*f)->data);
    }
    if (!parent) return nullptr;  // an X11 UI lives inside the host's window
    auto* ui = new (std::nothrow) FuzzLv2Ui(write, controller, touch);
    const int scale = scaleFrom(options, map);
    // A failed allocation leaves ui null, and deleting null does nothing; a view that fails to
    // open is freed here.
    if (!ui || !ui->open(parent, scale)) {
        delete ui;
        return nullptr;
    }
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->window()));
    if (resize && resize->ui_resize)
        resize->ui_resize(resize->handle, kEditorWidth * ui->scale(), kEditorHeight * ui->scale());
    return ui;
}

void cleanup(LV2UI_Handle handle) { delete static_cast<FuzzLv2Ui*>(handle); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    static_cast<FuzzLv2Ui*>(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) { return static_cast<FuzzLv2Ui*>(handle)->idle(); }

const LV2UI_Idle_Interface kIdleInterface = {idle};

const void* extensionData(const char* uri) {
    // The idle interface is the only extension offered.
    return uri && !std::strcmp(uri, LV2_UI__idleInterface) ? &kIdleInterface : nullptr;
}

const LV2UI_Descriptor kDescriptor = {plugininfo::kLv2UiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

// The library holds a single UI, at index 0.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) { return index == 0 ? &kDescriptor : nullptr; }
