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

// The same bitmaps drawn at twice the size: each id is its 1x bitmap's id plus 100.
#define IDB_DOUBLE_SIZE_OFFSET 100
#define IDB_BACKGROUND_2X 208
#define IDB_KNOB_2X 209
#define IDB_DELAY_SWITCH_2X 210
#define IDB_DISEQ_SWITCH_2X 211
#define IDB_INVERT_SWITCH_2X 212
#define IDB_ABOUT_2X 213
#define IDB_METHOD_2X 217
