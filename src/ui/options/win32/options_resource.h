// Resource and control numbers of the options window (the range 100-199).
#pragma once

#define IDI_OPTIONS 100
#define IDI_BROWSE_UP 101
#define IDI_BROWSE_DOWN 102

// Controls. Cancel is the window's cancel button, so it carries the number Escape sends.
#define IDC_OPTIONS_OK 110
#define IDC_OPTIONS_ABOUT 111
#define IDC_OPTIONS_TABS 112
#define IDC_OPTIONS_DOWN 113
#define IDC_OPTIONS_UP 114
#define IDC_OPTIONS_FIELD 120   /* + row, 13 rows */
#define IDC_OPTIONS_BROWSE 140  /* + row */
#define IDC_OPTIONS_LABEL 160   /* + Label1 index */
#define IDC_OPTIONS_FRAME 180   /* + tab */
#define IDC_OPTIONS_PICTURE 190 /* + tab */
#define IDC_OPTIONS_FOUND 200   /* + row: the mark of a game found */
