// Resource numbers of the About box (300-399).
#pragma once

#define IDB_ABOUT_TR0 300  // tr0 to tr9 are 300 to 309
#define IDB_ABOUT_QUAD 310
#define IDC_ABOUT_HAND 311
