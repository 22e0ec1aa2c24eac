// What the library's table shows of a row: its columns, their headings and texts.
#pragma once

#include "library/row.h"

#include <string>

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

// The text of one cell. Dates are shown in local time.
std::string cellText(const LibraryRow& row, Column column);
// Every column "heading: text", one a line, for the clipboard.
std::string detailsText(const LibraryRow& row);

}  // namespace tavorin::library
