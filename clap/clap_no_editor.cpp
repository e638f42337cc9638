// Builds without a window system offer no GUI extension.
#include "clap_editor.h"

const char* ClapEditor::windowApi() { return nullptr; }

std::unique_ptr<ClapEditor> ClapEditor::create(EditorHost&) { return nullptr; }

bool ClapEditor::needsTimer() { return false; }
