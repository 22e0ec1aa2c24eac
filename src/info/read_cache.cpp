// The read-once view of the real platform for tavorin-info.
#include "info/read_cache.h"

#include <cstdlib>

namespace tavorin::info {
namespace {

// The cached answer for key, asked of the disk the first time.
template <class Map, class Key, class Ask>
auto once(Map& map, const Key& key, Ask ask) -> const typename Map::mapped_type& {
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(key, ask()).first;
    return it->second;
}

}  // namespace

void ReadCache::endProgram() {
    real_.endProgram();
    std::abort();  // not reached
}

std::unique_ptr<BinaryFile> ReadCache::openBinary(const std::string& path, OpenMode mode) {
    if (mode != OpenMode::Read) return real_.openBinary(path, mode);
    if (const auto it = unreadable_.find(path); it != unreadable_.end()) throw it->second;
    try {
        return real_.openBinary(path, mode);
    } catch (const PlatformError& e) {
        unreadable_.emplace(path, e);
        throw;
    }
}

std::string ReadCache::programFolder() {
    return once(folders_, std::string("program"), [&] { return real_.programFolder(); });
}

std::string ReadCache::settingsFolder() {
    return once(folders_, std::string("settings"), [&] { return real_.settingsFolder(); });
}

std::string ReadCache::currentFolder() {
    return once(folders_, std::string("current"), [&] { return real_.currentFolder(); });
}

std::string ReadCache::readProfileString(const std::string& section, const std::string& key,
                                         const std::string& def, const std::string& path) {
    return once(settings_, std::make_tuple(section, key, def, path),
                [&] { return real_.readProfileString(section, key, def, path); });
}

std::string ReadCache::lookUpEntry(const std::string& path) {
    return once(names_, path, [&] { return real_.lookUpEntry(path); });
}

bool ReadCache::entryExists(const std::string& path) {
    return once(exists_, path, [&] { return real_.entryExists(path); });
}

EntryKind ReadCache::entryKind(const std::string& path) {
    return once(kinds_, path, [&] { return real_.entryKind(path); });
}

std::string ReadCache::findFirstFile(const std::string& pattern) {
    return once(firstFiles_, pattern, [&] { return real_.findFirstFile(pattern); });
}

std::vector<std::string> ReadCache::readTextLines(const std::string& path) {
    // Throws as the disk does, and then caches nothing.
    return once(lines_, path, [&] { return real_.readTextLines(path); });
}

std::vector<std::string> ReadCache::listFiles(const std::string& folder,
                                              const std::string& pattern) {
    return once(lists_, std::make_pair(folder, pattern),
                [&] { return real_.listFiles(folder, pattern); });
}

}  // namespace tavorin::info
