// Reading one file of the library into its row: the demo's facts and what a double-click on it
// would do, over tavorin-info's examiner.
#pragma once

#include "library/row.h"
#include "platform/platform.h"

#include <functional>
#include <memory>
#include <string>

namespace tavorin::library {

// True for the files the library lists: the demo extensions Tavorin plays, .zip, and .gz named
// after a demo ("duel.dm2.gz").
bool isLibraryFile(const std::string& path);

// Reads the row of one file: its facts and the dry run's verdict. One reader serves one scan, on
// the scan's thread.
class RowReader {
public:
    virtual ~RowReader() = default;
    virtual LibraryRow read(const FolderEntry& file) = 0;
    // The scan's cancel, asked between the blocks of the file being read: once it says yes, the
    // read ends soon and its row is worth nothing.
    virtual void stopWhen(std::function<bool()> stopped) { (void)stopped; }
};
using RowReaderFactory = std::function<std::unique_ptr<RowReader>()>;

// The reader over tavorin-info's examiner: the launch run over the dry-run platform.
std::unique_ptr<RowReader> makeExaminingReader(Platform& platform);
// The same over a platform of its own: readers made so read side by side.
std::unique_ptr<RowReader> makeExaminingReader(std::unique_ptr<Platform> own);

}  // namespace tavorin::library
