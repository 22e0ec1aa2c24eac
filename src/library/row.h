// One demo of the library as it is read and remembered: the file, its facts and the verdict on it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin::library {

struct LibraryRow {
    std::string path;  // the file as found
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970
    std::string game;           // "Quake II"; empty when not a demo Tavorin plays
    std::string map, title, mod, players;
    std::optional<double> seconds;
    std::string status;  // the dry run's verdict: "plays", "map missing: maps/x.bsp", ...
    // False for an archive that holds no demo: remembered, so that it is not read again, but
    // never shown.
    bool listed = true;
    // The verdict rests on a run in progress ("Tavorin is already playing a demo in ..."): shown,
    // never kept in the index, so that the next opening judges the file again.
    bool ofTheMoment = false;
    // What the verdict rests on in the game folders (the questions asked of them, shared by the
    // rows that asked the same) and the digest of their answers then: when the folders answer
    // otherwise now (a map installed), the file is judged again.
    std::shared_ptr<const std::vector<std::string>> basis;
    std::string basisDigest;
};

// The file name of a path (after the last separator of either kind).
std::string fileName(const std::string& path);

}  // namespace tavorin::library
