// Builds without a window system have no editor: the effect then reports none to the host.
#include "editor_factory.h"

AEffEditor* createFuzzEditor() { return nullptr; }

void setFuzzEditorScale(AEffEditor*, float) {}
