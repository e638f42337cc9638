// Base of an effect's editor: the size query, open/close, idle and deferred redraw.
#pragma once

#include "vst2.h"

class AudioEffect;

class AEffEditor {
public:
    AEffEditor() = default;
    virtual ~AEffEditor() = default;

    virtual VstInt32 getRect(ERect** rect) {
        if (rect) *rect = nullptr;
        return 0;
    }
    virtual VstInt32 open(void* ptr) {
        systemWindow = ptr;
        return 0;
    }
    virtual void close() {}
    virtual void idle() {
        if (updateFlag) {
            updateFlag = 0;  // cleared first, so a postUpdate inside update() waits for the next idle
            update();
        }
    }
    virtual void update() {}
    virtual void postUpdate() { updateFlag = 1; }

    AudioEffect* effect = nullptr;
    void* systemWindow = nullptr;
    VstInt32 updateFlag = 0;
};
