// What the library's table shows of a row: the columns and their texts.
#include "ui/library/library_row.h"

#include "formats/demo_facts.h"

#include <cstdio>
#include <ctime>

namespace tavorin::library {

// Each title sits at its Column value's index, so the strings must stay in the enum's order; Count
// has no title of its own.
const char* columnTitle(Column column) {
    static const char* const titles[] = {"File",    "Game",   "Map",  "Title", "Mod folder",
                                         "Players", "Length", "Date", "Size",  "Status"};
    return titles[static_cast<int>(column)];
}

namespace {

// The unit is chosen by size: under 1024 shows whole bytes, under 1024*1024 shows kilobytes with
// one decimal, and anything larger shows megabytes. For example, 1536 gives "1.5 KB" and 3145728
// gives "3.0 MB".
std::string sizeText(std::uint64_t size) {
    char text[32];
    if (size < 1024)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(size));
    else if (size < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(size) / 1024);
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(size) / (1024 * 1024));
    return text;
}

// Takes seconds since the epoch and shows only the local calendar day, as year-month-day, with no
// time of day.
std::string dateText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    const std::tm* local = std::localtime(&t);  // the window's thread only
    // localtime gives null for a time it cannot convert, and the cell is then left empty.
    if (!local) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", local);
    return text;
}

}  // namespace

std::string cellText(const LibraryRow& row, Column column) {
    switch (column) {
        case Column::File: return fileName(row.path);
        case Column::Game: return row.game;
        case Column::Map: return row.map;
        case Column::Title: return row.title;
        case Column::Mod: return row.mod;
        case Column::Players: return row.players;
        // A row with an empty game shows no length, whatever its seconds field holds.
        case Column::Length: return row.game.empty() ? std::string() : FormatDemoLength(row.seconds);
        case Column::Date: return dateText(row.modified);
        case Column::Size: return sizeText(row.size);
        case Column::Status: return row.status;
        // Count is not a real column, so it falls through to the empty text below.
        case Column::Count: break;
    }
    return {};
}

// The full path comes first because the File column shows only the file name. The columns then
// follow in enum order, each on its own line.
std::string detailsText(const LibraryRow& row) {
    std::string out = "Path: " + row.path + "\n";
    for (int c = 0; c < kColumns; ++c) {
        const auto column = static_cast<Column>(c);
        out += std::string(columnTitle(column)) + ": " + cellText(row, column) + "\n";
    }
    return out;
}

}  // namespace tavorin::library
