// Resource identifiers of the editor's bitmaps and dialog.
#pragma once

#define IDB_BACKGROUND 108
#define IDB_KNOB 109
#define IDB_DELAY_SWITCH 110
#define IDB_DISEQ_SWITCH 111
#define IDB_INVERT_SWITCH 112
#define IDB_ABOUT 113
#define IDD_ABOUT 115
#define IDB_METHOD 117
