// The fuzz effect's editor: a bitmap panel inside the host's window with six knobs and four
// buttons.
#pragma once

#include "framework/aeffeditor.h"
#include "editor_win32.h"

class FuzzEditor : public AEffEditor {
public:
    FuzzEditor();
    ~FuzzEditor() override;

    VstInt32 getRect(ERect** rect) override;
    VstInt32 open(void* ptr) override;
    void close() override;
    void update() override;

    HWND createButton(int index);
    HWND createKnob(int index);

private:
    HWND createControl(const char* className, int x, int y, int width, int height, int index);

    HWND editorWindow = nullptr;
};
