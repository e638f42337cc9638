// The effect's editor, where the build has one; null otherwise.
#pragma once

class AEffEditor;

AEffEditor* createFuzzEditor();

// The scale (1 or 2) at which the editor draws from its next open on, where it can; hosts
// tell theirs through the vendor-specific opcode. Editors that draw at one scale only, and
// null, ignore it.
void setFuzzEditorScale(AEffEditor* editor, float scale);
