// The library's index: the rows already read, kept in a file of the cache folder so that the next
// opening reads only what changed.
#pragma once

#include "library/row.h"
#include "platform/platform.h"

#include <map>
#include <string>

namespace tavorin::library {

// The index of rows already read, by path, size and time: a file of one line a row in the cache
// folder, written whole. It holds for the settings it was written under: after a change to them
// every file is read again.
using Index = std::map<std::string, LibraryRow>;
Index readIndex(Platform& platform);
void writeIndex(Platform& platform, const Index& index);
std::string indexPath(Platform& platform);
// Takes out the rows whose verdict rests on game folders that answer otherwise now (a map or a
// mod installed, a program removed), so that their files are judged again. Each question is
// asked once, however many rows rest on it.
void dropChangedVerdicts(Platform& platform, Index& index);

}  // namespace tavorin::library
