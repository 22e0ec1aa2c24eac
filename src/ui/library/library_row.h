// One demo of the library: what the table shows of it, and how it is read and remembered.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin::library {

enum class Column { File, Game, Map, Title, Mod, Players, Length, Date, Size, Status, Count };
inline constexpr int kColumns = static_cast<int>(Column::Count);

// The columns' headings, in order.
const char* columnTitle(Column column);
// The columns' first widths, in pixels at 96 DPI, the same on both systems: together they fit the
// window's first width (1010), so that the status, the verdict a player looks for, shows whole
// without scrolling.
inline constexpr int kColumnWidths[kColumns] = {140, 75, 65, 85, 70, 105, 70, 85, 70, 175};
inline constexpr int kWindowWidth = 1010, kWindowHeight = 600;

struct LibraryRow {
    std::string path;  // the file as found
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970
    std::string game;           // "Quake II"; empty when not a demo Tavorin plays
    std::string map, title, mod, players;
    std::optional<double> seconds;
    std::string status;  // the dry run's verdict: "plays", "map missing: maps/x.bsp", ...
};

// The file name of a path (after the last separator of either kind).
std::string fileName(const std::string& path);
// The text of one cell. Dates are shown in local time.
std::string cellText(const LibraryRow& row, Column column);
// Every column "heading: text", one a line, for the clipboard.
std::string detailsText(const LibraryRow& row);

// True for the files the library lists: the demo extensions Tavorin plays, .zip, and .gz named
// after a demo ("duel.dm2.gz").
bool isLibraryFile(const std::string& path);

// Reads the row of one file: its facts and the dry run's verdict. One reader serves one scan, on
// the scan's thread.
class RowReader {
public:
    virtual ~RowReader() = default;
    virtual LibraryRow read(const FolderEntry& file) = 0;
};
using RowReaderFactory = std::function<std::unique_ptr<RowReader>()>;

// The reader over tavorin-info's examiner: the launch run over the dry-run platform. A demo in a
// .gz or .zip is unpacked into a private temporary folder first and examined there.
std::unique_ptr<RowReader> makeExaminingReader(Platform& platform);
// The same over a platform of its own: readers made so read side by side.
std::unique_ptr<RowReader> makeExaminingReader(std::unique_ptr<Platform> own);

// The index of rows already read, by path, size and time: a file of one line a row in the cache
// folder, written whole. It holds for the settings it was written under: after a change to them
// every file is read again.
using Index = std::map<std::string, LibraryRow>;
Index readIndex(Platform& platform);
void writeIndex(Platform& platform, const Index& index);
std::string indexPath(Platform& platform);

}  // namespace tavorin::library
