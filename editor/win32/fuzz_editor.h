// The fuzz effect's VST 2.x editor on Windows: the shared Win32 view in the host's window,
// its gestures passed to the effect as begin, automated changes and end.
#pragma once

#include "framework/aeffeditor.h"
#include "win32_editor_view.h"

class FuzzEditor : public AEffEditor, private EditorHost {
public:
    FuzzEditor();
    ~FuzzEditor() override;

    VstInt32 getRect(ERect** rect) override;
    VstInt32 open(void* ptr) override;
    void close() override;
    void update() override;

private:
    float parameter(int index) override;
    void beginGesture(int index) override;
    void changeParameter(int index, float value) override;
    void endGesture(int index) override;

    Win32EditorView view_;
};
