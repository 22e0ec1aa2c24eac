// Resource numbers of tavorin.exe. Ranges: 1-99 the program and start window, 100-199 the
// options window, 200-299 the mod chooser, 300-399 the About box.
#pragma once

#define IDI_TAVORIN 1
#define IDB_BANNER 2
