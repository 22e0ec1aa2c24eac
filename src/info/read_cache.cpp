// The read-once view of the real platform for tavorin-info.
#include "info/read_cache.h"

#include "core/byte_scan.h"

#include <cstdlib>

namespace tavorin::info {
namespace {

// The cached answer for key, asked of the disk the first time (an answer that throws is not
// kept).
template <class Map, class Key, class Ask>
auto once(Map& map, const Key& key, Ask ask) -> const typename Map::mapped_type& {
    // Looks up the key once; on a miss the answer is computed and stored, and emplace returns the
    // new entry. If ask() throws, nothing is emplaced, so the next call asks again.
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(key, ask()).first;
    return it->second;
}

// The same for a single value kept in an optional: it is filled on first use, and a throwing ask
// leaves it empty for the next call.
template <class Ask>
const std::string& once(std::optional<std::string>& value, Ask ask) {
    if (!value) value = ask();
    return *value;
}

// A kept file's bytes, read in place; never written (others may be reading them).
class KeptFile : public ByteView {
public:
    // The view covers only the file's size, not the whole buffer, which may be larger because it
    // was reused. Holding the shared buffer keeps the bytes alive while any reader of this file
    // remains, even after the cache drops them.
    KeptFile(std::shared_ptr<const ScratchBytes> bytes, std::size_t size)
        : ByteView({bytes->data(), size}), bytes_(std::move(bytes)) {}

private:
    std::shared_ptr<const ScratchBytes> bytes_;
};

// A streamed file whose reads end once the look is stopped.
class StoppableFile : public BinaryFile {
public:
    StoppableFile(std::unique_ptr<BinaryFile> file, const std::function<bool()>& stopped)
        : file_(std::move(file)), stopped_(stopped) {}
    std::uint64_t length() override { return file_->length(); }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override {
        check();
        return file_->read(pos, n);
    }
    std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) override {
        check();
        return file_->readInto(pos, buffer, n);
    }
    // Writes pass straight through without the stop check; only reads and copies are cut short.
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        file_->write(pos, data, n);
    }
    std::uint64_t copyFrom(BinaryFile& from, std::uint64_t fromPos, std::uint64_t pos,
                           std::uint64_t n, const Seen& seen) override {
        check();
        return file_->copyFrom(from, fromPos, pos, n, seen);
    }

private:
    void check() {
        if (stopped_()) throw ReadStopped{};
    }
    std::unique_ptr<BinaryFile> file_;
    std::function<bool()> stopped_;
};

}  // namespace

ReadCache::Bytes ReadCache::kept(const std::string& path) {
    // A linear search; a hit is spliced to the front, so the list stays ordered from most to least
    // recently used.
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->first != path) continue;
        kept_.splice(kept_.begin(), kept_, it);
        return it->second;
    }
    return {};
}

void ReadCache::keep(const std::string& path, Bytes bytes) {
    keptBytes_ += bytes.size;
    kept_.emplace_front(path, std::move(bytes));
    // Drops the oldest entries until the total fits, but never the newest. For example, 1.5 MiB
    // kept plus a new 1 MiB file makes 2.5 MiB; entries go from the back until at most 2 MiB
    // remain, or only the new file is left.
    while (keptBytes_ > kKeptBytes && kept_.size() > 1) {
        Bytes& last = kept_.back().second;
        keptBytes_ -= last.size;
        // A use count of one means no open file still reads this buffer, so it can be reused;
        // otherwise it is simply released.
        if (last.bytes.use_count() == 1) {
            spareBytes_ += last.bytes->size();
            spare_.push_back(std::move(last.bytes));
            // The spare pool is capped at kKeptFile bytes, giving up the oldest spare buffers
            // first.
            while (spareBytes_ > kKeptFile) {
                spareBytes_ -= spare_.front()->size();
                spare_.erase(spare_.begin());
            }
        }
        kept_.pop_back();
    }
}

// The size/2 rule stops a small file from taking a large buffer. For n = 300000, a 1 MiB spare is
// rejected because 524288 > 300000, while a 512 KiB spare is accepted because 262144 <= 300000.
std::shared_ptr<ScratchBytes> ReadCache::buffer(std::size_t n) {
    // The smallest that fits, and not one far larger than needed.
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
        const std::size_t size = (*it)->size();
        if (size >= n && size / 2 <= n && (best == spare_.end() || size < (*best)->size())) best = it;
    }
    if (best == spare_.end()) return std::make_shared<ScratchBytes>(n);
    auto found = std::move(*best);
    spare_.erase(best);
    spareBytes_ -= found->size();
    return found;
}

// The spare buffers are dropped too, so after a change nothing from earlier reads is reused.
void ReadCache::forget() {
    kept_.clear();
    spare_.clear();
    spareBytes_ = 0;
    keptBytes_ = 0;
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

// Entries are purged for both the previously served path and the new one, so neither can answer
// from bytes or errors learnt about a different file.
void ReadCache::serve(const std::string& path, Opener open) {
    // What was kept of an earlier file at that path is not this one.
    for (const std::string& p : {servedPath_, path}) {
        std::erase_if(kept_, [&](const auto& k) {
            if (k.first != p) return false;
            keptBytes_ -= k.second.size;
            return true;
        });
        unreadable_.erase(p);
    }
    servedPath_ = path;
    serve_ = std::move(open);
}

void ReadCache::endProgram() {
    real_.endProgram();
    std::abort();  // not reached
}

std::unique_ptr<BinaryFile> ReadCache::openBinary(const std::string& path, OpenMode mode) {
    // Opening for anything but reading may change the disk, so everything learnt is dropped before
    // the open is passed on.
    if (mode != OpenMode::Read) {
        forget();
        return real_.openBinary(path, mode);
    }
    if (const auto it = unreadable_.find(path); it != unreadable_.end()) throw it->second;
    // Checked before the kept bytes are used, so a stopped look fails even when the file is in
    // memory.
    if (stopped_ && stopped_()) throw ReadStopped{};
    if (Bytes bytes = kept(path))
        return std::make_unique<KeptFile>(std::move(bytes.bytes), bytes.size);
    std::unique_ptr<BinaryFile> file;
    try {
        file = served(path) ? serve_() : real_.openBinary(path, mode);
    } catch (const PlatformError& e) {
        unreadable_.emplace(path, e);
        throw;
    }
    const std::uint64_t length = file->length();
    // Files over 1 MiB are not kept and are streamed from the open file instead.
    if (length > kKeptFile)
        return stopped_ ? std::make_unique<StoppableFile>(std::move(file), stopped_) : std::move(file);
    // The buffer may hold leftovers from an earlier file; only the first got bytes count.
    auto bytes = buffer(static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < length) {
        const std::size_t n = file->readInto(got + 1, bytes->data() + got, length - got);
        // A short read ends the loop, and what is kept is the size actually read, which can be
        // less than length.
        if (n == 0) break;
        got += n;
    }
    keep(path, {bytes, got});
    return std::make_unique<KeptFile>(std::move(bytes), got);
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

// Asking for the folder to be created may change the disk, so the cache forgets first and does not
// store the answer.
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
    // The name after the last separator; with no separator, rfind gives npos, and npos + 1 wraps
    // to zero, giving the whole path.
    if (served(path)) return path.substr(path.rfind(separator()) + 1);
    return once(names_, path, [&] { return real_.lookUpEntry(path); });
}

bool ReadCache::entryExists(const std::string& path) {
    if (served(path)) return true;
    return once(exists_, path, [&] { return real_.entryExists(path); });
}

EntryKind ReadCache::entryKind(const std::string& path) {
    if (served(path)) return EntryKind::File;
    return once(kinds_, path, [&] { return real_.entryKind(path); });
}

FileIdentity ReadCache::fileIdentity(const std::string& path) {
    // The served file is not on the disk, so its identity is built from a hash of its path rather
    // than asked of the platform.
    if (served(path)) return {~std::uint64_t{0}, std::hash<std::string>{}(path)};
    return once(identities_, path, [&] { return real_.fileIdentity(path); });
}

// Not cached: each call asks the real platform.
bool ReadCache::folderWritable(const std::string& path) {
    return real_.folderWritable(path);
}

bool ReadCache::folderLooksWritable(const std::string& path) {
    return once(writable_, path, [&] { return real_.folderLooksWritable(path); });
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
