// The effect's editor, where the build has one; null otherwise.
#pragma once

class AEffEditor;

AEffEditor* createFuzzEditor();
