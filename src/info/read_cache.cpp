// The read-once view of the real platform for tavorin-info.
#include "info/read_cache.h"

#include <cstdlib>

namespace tavorin::info {
namespace {

// The cached answer for key, asked of the disk the first time (an answer that throws is not
// kept).
template <class Map, class Key, class Ask>
auto once(Map& map, const Key& key, Ask ask) -> const typename Map::mapped_type& {
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(key, ask()).first;
    return it->second;
}

template <class Ask>
const std::string& once(std::optional<std::string>& value, Ask ask) {
    if (!value) value = ask();
    return *value;
}

}  // namespace

void ReadCache::forget() {
    program_.reset();
    settings_.reset();
    current_.reset();
    state_.reset();
    profile_.clear();
    names_.clear();
    exists_.clear();
    kinds_.clear();
    firstFiles_.clear();
    unreadable_.clear();
    identities_.clear();
    writable_.clear();
    lines_.clear();
    lists_.clear();
}

void ReadCache::endProgram() {
    real_.endProgram();
    std::abort();  // not reached
}

std::unique_ptr<BinaryFile> ReadCache::openBinary(const std::string& path, OpenMode mode) {
    if (mode != OpenMode::Read) {
        forget();
        return real_.openBinary(path, mode);
    }
    if (const auto it = unreadable_.find(path); it != unreadable_.end()) throw it->second;
    try {
        return real_.openBinary(path, mode);
    } catch (const PlatformError& e) {
        unreadable_.emplace(path, e);
        throw;
    }
}

std::string ReadCache::programFolder() {
    return once(program_, [&] { return real_.programFolder(); });
}

std::string ReadCache::settingsFolder() {
    return once(settings_, [&] { return real_.settingsFolder(); });
}

std::string ReadCache::currentFolder() {
    return once(current_, [&] { return real_.currentFolder(); });
}

std::string ReadCache::stateFolder(bool create) {
    if (create) {
        forget();
        return real_.stateFolder(true);
    }
    return once(state_, [&] { return real_.stateFolder(false); });
}

std::string ReadCache::readProfileString(const std::string& section, const std::string& key,
                                         const std::string& def, const std::string& path) {
    return once(profile_, std::make_tuple(section, key, def, path),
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

FileIdentity ReadCache::fileIdentity(const std::string& path) {
    return once(identities_, path, [&] { return real_.fileIdentity(path); });
}

bool ReadCache::folderWritable(const std::string& path) {
    return once(writable_, path, [&] { return real_.folderWritable(path); });
}

std::string ReadCache::findFirstFile(const std::string& pattern) {
    return once(firstFiles_, pattern, [&] { return real_.findFirstFile(pattern); });
}

std::vector<std::string> ReadCache::readTextLines(const std::string& path) {
    return once(lines_, path, [&] { return real_.readTextLines(path); });
}

std::vector<std::string> ReadCache::listFiles(const std::string& folder,
                                              const std::string& pattern) {
    return once(lists_, std::make_pair(folder, pattern),
                [&] { return real_.listFiles(folder, pattern); });
}

}  // namespace tavorin::info
