// In-memory platform for unit tests.
#include "fake_platform.h"

#include "platform/profile.h"

#include <algorithm>
#include <cctype>

namespace tavorin::test {
namespace {

// Lowercases byte by byte through unsigned char, so bytes above 127 don't reach std::tolower as
// negative values; every path key and failure pattern is folded this way.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Recursive wildcard match with no case distinction: '*' tries each remaining suffix of the name,
// including the empty one, and '?' takes any one character. For example "*.dem" against "Demo.DEM"
// lets the star skip "Demo" until ".DEM" matches.
bool globMatch(const char* p, const char* s) {
    for (; *p; ++p, ++s) {
        if (*p == '*') {
            for (const char* t = s;; ++t) {
                if (globMatch(p + 1, t)) return true;
                if (!*t) return false;
            }
        }
        // The name ran out while a non-star pattern character still needs one.
        if (!*s) return false;
        if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) !=
                             std::tolower(static_cast<unsigned char>(*s)))
            return false;
    }
    // The pattern is used up, so it matches only if the name is used up too.
    return *s == 0;
}

}  // namespace

// A handle that looks up its node's bytes by key on every call, so it sees later changes made
// through the platform. Positions are 1-based.
class FakeBinaryFile : public BinaryFile {
public:
    FakeBinaryFile(FakePlatform& fs, std::string key, bool writable)
        : fs_(fs), key_(std::move(key)), writable_(writable) {
        // Paired with the destructor, so a nonzero openFiles means some handle is still alive.
        ++fs_.openFiles;
    }
    ~FakeBinaryFile() override { --fs_.openFiles; }
    std::uint64_t length() override { return data().size(); }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override {
        auto& d = data();
        // Position 1 is the first byte; 0 or past the end gives an empty result. With 10 bytes,
        // pos 10 and n 5 give from 9 and count 1.
        if (pos < 1 || pos > d.size()) return {};
        std::size_t from = static_cast<std::size_t>(pos - 1);
        std::size_t count = std::min<std::size_t>(n, d.size() - from);
        return {d.begin() + static_cast<long>(from), d.begin() + static_cast<long>(from + count)};
    }
    void write(std::uint64_t pos, const std::uint8_t* bytes, std::size_t n) override {
        // A read-only handle or position 0 is refused before any scripted failure is checked.
        if (!writable_ || pos < 1) throw PlatformError(err::AccessDenied);
        fs_.maybeFail("write", key_);
        auto& d = data();
        std::size_t from = static_cast<std::size_t>(pos - 1);
        // Writing past the end grows the data with zero bytes: 4 bytes, pos 7 and n 2 resize to 8,
        // and bytes 5 and 6 stay zero.
        if (d.size() < from + n) d.resize(from + n);
        std::copy(bytes, bytes + n, d.begin() + static_cast<long>(from));
    }

private:
    // at() throws if the node was erased while the handle was still open.
    std::vector<std::uint8_t>& data() { return fs_.nodes_.at(key_).data; }
    FakePlatform& fs_;
    std::string key_;
    bool writable_;
};

// A backslash separator gives a Windows-style layout rooted at C:\. A slash gives a POSIX root and
// a default state folder. The root node is made here so that every later parent check can end
// there.
FakePlatform::FakePlatform(char separator) : sep_(separator) {
    cwd_ = separator == '\\' ? "C:\\" : "/";
    if (separator == '/') stateFolderPath = "/home/me/.local/state/tavorin";
    nodes_[key(cwd_)] = Node{cwd_, true, false, {}};
}

// On Windows a drive letter or a leading backslash counts as absolute. A leading backslash takes
// the current drive, so with cwd "D:\x", "\a" becomes "D:\a".
std::string FakePlatform::absolute(const std::string& path) const {
    bool isAbs = sep_ == '\\' ? (path.size() >= 2 && path[1] == ':') || (!path.empty() && path[0] == '\\')
                              : (!path.empty() && path[0] == '/');
    if (isAbs) {
        if (sep_ == '\\' && !path.empty() && path[0] == '\\') return cwd_.substr(0, 2) + path;
        return path;
    }
    std::string base = cwd_;
    if (!base.empty() && base.back() != sep_) base += sep_;
    return base + path;
}

// Builds the map key that makes different spellings of one path meet on one node. The path is made
// absolute and lowercased, repeated separators are folded, and "." and ".." are resolved. With cwd
// C:\, "Games/./Quake/../Q" becomes "c:\games\q".
std::string FakePlatform::key(const std::string& path) const {
    std::string k = lower(absolute(path));
    if (sep_ == '\\') std::replace(k.begin(), k.end(), '/', '\\');  // Windows takes both
    // Fold "a\\b\\" and "a\\\\b" as Windows does.
    std::string out;
    for (char c : k) {
        if (c == sep_ && !out.empty() && out.back() == sep_) continue;
        out += c;
    }
    // Resolve "." and ".." segments.
    std::vector<std::string> parts;
    std::string cur;
    std::string root;
    std::size_t i = 0;
    // The drive is kept apart so that ".." can never pop it.
    if (sep_ == '\\' && out.size() >= 2 && out[1] == ':') {
        root = out.substr(0, 2);
        i = 2;
    }
    // The loop runs one past the end so that the last segment is flushed.
    for (; i <= out.size(); ++i) {
        if (i == out.size() || out[i] == sep_) {
            if (cur == "..") {
                // A ".." above the root is dropped.
                if (!parts.empty()) parts.pop_back();
            } else if (!cur.empty() && cur != ".") {
                parts.push_back(cur);
            }
            cur.clear();
        } else {
            cur += out[i];
        }
    }
    std::string result = root;
    for (auto& p : parts) result += sep_ + p;
    // A bare root keeps its separator, giving "c:\" or "/".
    if (result == root) result += sep_;
    return result;
}

// Cuts the last segment from a key: "c:\games" gives "c:\" and "/a" gives "/". A root is its own
// parent, and a key with no separator gives an empty string.
std::string FakePlatform::parentKey(const std::string& k) const {
    std::size_t p = k.rfind(sep_);
    if (p == std::string::npos) return {};
    std::string parent = k.substr(0, p);
    if (parent.empty() || (sep_ == '\\' && parent.size() == 2)) parent += sep_;
    return parent;
}

// Looks up through key(), so any spelling of the path finds the same node.
FakePlatform::Node* FakePlatform::node(const std::string& path) {
    auto it = nodes_.find(key(path));
    return it == nodes_.end() ? nullptr : &it->second;
}

const FakePlatform::Node* FakePlatform::node(const std::string& path) const {
    auto it = nodes_.find(key(path));
    return it == nodes_.end() ? nullptr : &it->second;
}

// Trailing separators are trimmed, except in "C:\". Parents are made first, by recursion. An
// existing key returns early and keeps its first spelling and hidden flag.
void FakePlatform::addFolder(const std::string& path, bool hidden) {
    std::string abs = absolute(path);
    while (abs.size() > 1 && abs.back() == sep_ && !(sep_ == '\\' && abs.size() == 3)) abs.pop_back();
    std::string k = key(abs);
    if (nodes_.count(k)) return;
    std::size_t cut = abs.find_last_of(sep_);
    if (cut != std::string::npos) {
        // Roots keep their separator: a cut at 2 on Windows gives "C:\" and a cut at 0 gives "/".
        std::string parent = abs.substr(0, (sep_ == '\\' && cut == 2) || cut == 0 ? cut + 1 : cut);
        // Stops the recursion once the root has been reached.
        if (parent != abs) addFolder(parent);
    }
    nodes_[k] = Node{cut == std::string::npos ? abs : abs.substr(cut + 1), true, hidden, {}};
}

// Makes any missing parent folders, then replaces any node at that key, including its stored
// spelling.
void FakePlatform::addFile(const std::string& path, std::string content, bool hidden) {
    std::string abs = absolute(path);
    std::size_t cut = abs.find_last_of(sep_);
    addFolder(abs.substr(0, (sep_ == '\\' && cut == 2) || cut == 0 ? cut + 1 : cut));
    nodes_[key(path)] = Node{abs.substr(cut + 1), false, hidden, {content.begin(), content.end()}};
}

void FakePlatform::addFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    addFile(path, std::string(bytes.begin(), bytes.end()));
}

// A snapshot is a copy of the node map. restore() puts it back and drops every held lock.
std::shared_ptr<const FakePlatform::DiskImage> FakePlatform::image() const {
    return std::make_shared<DiskImage>(DiskImage{nodes_});
}

void FakePlatform::restore(const DiskImage& disk) {
    nodes_ = disk.nodes;
    heldLocks.clear();
}

// A plain file flagged as a link. The copy methods, entryKind, fileIdentity and the listings treat
// it apart from ordinary files.
void FakePlatform::addLink(const std::string& path) {
    addFile(path);
    nodes_[key(path)].link = true;
}

bool FakePlatform::exists(const std::string& path) const { return node(path) != nullptr; }

bool FakePlatform::isFolder(const std::string& path) const {
    const Node* n = node(path);
    return n && n->folder;
}

// Throws std::runtime_error, not PlatformError, for a missing path or a folder.
std::string FakePlatform::content(const std::string& path) const {
    const Node* n = node(path);
    if (!n || n->folder) throw std::runtime_error("no such file: " + path);
    return {n->data.begin(), n->data.end()};
}

std::vector<std::uint8_t> FakePlatform::bytes(const std::string& path) const {
    std::string c = content(path);
    return {c.begin(), c.end()};
}

// Returns normalized lowercase keys, not the stored spellings.
std::vector<std::string> FakePlatform::files() const {
    std::vector<std::string> out;
    for (auto& [k, n] : nodes_)
        if (!n.folder) out.push_back(k);
    return out;
}

// Queues a one-shot failure: the next call of op whose lowercased path contains part throws
// PlatformError(number).
void FakePlatform::failOn(std::string op, std::string part, long number) {
    failures_.push_back({std::move(op), lower(std::move(part)), number});
}

void FakePlatform::maybeFail(const std::string& op, const std::string& path) {
    std::string lp = lower(path);
    static const std::set<std::string> changes{"writeProfileString", "deleteFile", "renameFile",
                                               "createFolder",       "tryLock",    "writeFileDurably",
                                               "copyFile"};
    // For changing operations, a target inside readOnlyFolders is refused. For "from|to" paths
    // only the part after '|' is checked. With "C:\RO" read-only, "c:\a|c:\ro\b.dem" is refused.
    // The trailing separator on the prefix keeps "c:\rox" out.
    if (changes.count(op)) {
        const std::string changed = lp.substr(lp.find('|') == std::string::npos ? 0 : lp.find('|') + 1);
        for (const std::string& folder : readOnlyFolders) {
            const std::string f = lower(folder) + sep_;
            if (changed.compare(0, f.size(), f) == 0) throw PlatformError(err::AccessDenied);
        }
    }
    // The matching entry is erased before the throw, so each failOn fires once, in the order
    // queued.
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->op == op && lp.find(it->part) != std::string::npos) {
            long n = it->number;
            failures_.erase(it);
            throw PlatformError(n);
        }
    }
}

// Runs the runBeforeEnd hook, then unwinds with ProgramEnded in place of leaving the process.
void FakePlatform::endProgram() {
    runBeforeEnd();
    ended = true;
    throw ProgramEnded{};
}

std::string FakePlatform::readProfileString(const std::string& section, const std::string& k,
                                            const std::string& def, const std::string& path) {
    const Node* n = node(path);
    // A missing file or a folder gives the default cut to profile::kMaxValue, as does a missing
    // key.
    if (!n || n->folder) return def.substr(0, profile::kMaxValue);
    auto v = profile::read(std::string(n->data.begin(), n->data.end()), section, k);
    return v ? *v : def.substr(0, profile::kMaxValue);
}

bool FakePlatform::writeProfileString(const std::string& section, const std::string& k,
                                      const std::string& value, const std::string& path) {
    // Scripted and read-only failures come back as false, not as an exception.
    try {
        maybeFail("writeProfileString", path);
    } catch (const PlatformError&) {
        return false;
    }
    const Node* n = node(path);
    if (n && n->folder) return false;
    // A new profile file needs its parent folder to exist already.
    if (!n && !isFolder(absolute(path).substr(0, absolute(path).find_last_of(sep_)))) return false;
    std::string text = n ? std::string(n->data.begin(), n->data.end()) : std::string();
    // The whole file text is rewritten through profile::write, and addFile replaces the node.
    addFile(path, profile::write(text, section, k, value));
    return true;
}

// Unlike copyToNewFile, this overwrites an existing file.
void FakePlatform::copyFile(const std::string& from, const std::string& to) {
    maybeFail("copyFile", from + "|" + to);
    log.push_back("copy " + from + " -> " + to);
    const Node* src = node(from);
    if (!src || src->folder) throw PlatformError(err::FileNotFound);
    std::string abs = absolute(to);
    std::string parent = parentKey(key(to));
    if (!isFolder(parent)) throw PlatformError(err::PathNotFound);
    const Node* dst = node(to);
    if (dst && dst->folder) throw PlatformError(err::AccessDenied);
    auto data = src->data;
    Node n{abs.substr(abs.find_last_of(sep_) + 1), false, false, std::move(data)};
    // When it overwrites, the existing entry's spelling survives.
    if (dst) n.name = dst->name;
    nodes_[key(to)] = std::move(n);
}

void FakePlatform::deleteFile(const std::string& path) {
    maybeFail("deleteFile", path);
    // The run journal's own traffic is checked through durableWrites, not the staging log.
    if (!path.ends_with(".journal")) log.push_back("delete " + path);
    const Node* n = node(path);
    if (!n) throw PlatformError(err::FileNotFound);
    if (n->folder) throw PlatformError(err::AccessDenied);
    nodes_.erase(key(path));
}

void FakePlatform::renameFile(const std::string& from, const std::string& to) {
    maybeFail("renameFile", from + "|" + to);
    log.push_back("rename " + from + " -> " + to);
    const Node* src = node(from);
    if (!src) throw PlatformError(err::FileNotFound);
    // Any node at the target's key blocks the rename, so renaming "a.dem" to "A.DEM" fails with
    // FileExists.
    if (node(to)) throw PlatformError(err::FileExists);
    if (!isFolder(parentKey(key(to)))) throw PlatformError(err::PathNotFound);
    // The whole node is moved, with its flags and data; only the name takes the new spelling.
    Node n = *src;
    std::string abs = absolute(to);
    n.name = abs.substr(abs.find_last_of(sep_) + 1);
    nodes_.erase(key(from));
    nodes_[key(to)] = std::move(n);
}

// Makes one level only: the parent must exist, unlike addFolder.
void FakePlatform::createFolder(const std::string& path) {
    maybeFail("createFolder", path);
    log.push_back("mkdir " + path);
    if (node(path)) throw PlatformError(err::FileExists);
    if (!isFolder(parentKey(key(path)))) throw PlatformError(err::PathNotFound);
    addFolder(path);
}

// Picks the first unused run-N under the cache folder. With run-1 and run-2 present, it makes
// run-3.
std::string FakePlatform::createPrivateFolder() {
    maybeFail("createPrivateFolder", cacheFolderPath);
    const std::string cache = cacheFolder();
    for (int n = 1;; ++n) {
        std::string path = cache;
        path += sep_;
        path += "run-" + std::to_string(n);
        if (node(path)) continue;
        log.push_back("mkdir " + path);
        addFolder(path);
        return path;
    }
}

// Removes only an empty folder: any node whose parent key is this folder gives FileExists. The
// check walks the whole map.
void FakePlatform::removeFolder(const std::string& path) {
    maybeFail("removeFolder", path);
    log.push_back("rmdir " + path);
    const Node* n = node(path);
    if (!n) throw PlatformError(err::PathNotFound);
    if (!n->folder) throw PlatformError(err::InvalidArgument);
    const std::string k = key(path);
    for (const auto& [other, unused] : nodes_)
        if (parentKey(other) == k) throw PlatformError(err::FileExists);
    nodes_.erase(k);
}

// Returns the stored spelling; a hidden or missing entry gives an empty string.
std::string FakePlatform::lookUpEntry(const std::string& path) {
    const Node* n = node(path);
    if (!n || n->hidden) return {};
    return n->name;
}

// An empty pattern means "*" in the current folder. Map order is key order, so the entry with the
// smallest lowercased key wins. Folders and hidden files are skipped.
std::string FakePlatform::findFirstFile(const std::string& pattern) {
    std::string pat = pattern.empty() ? std::string("*") : pattern;
    std::string abs = absolute(pat);
    std::size_t cut = abs.find_last_of(sep_);
    // A cut at 2 on Windows keeps the root as "C:\".
    std::string folder = abs.substr(0, cut == 2 && sep_ == '\\' ? 3 : cut);
    std::string namePat = abs.substr(cut + 1);
    std::string fk = key(folder);
    for (auto& [k, n] : nodes_) {
        if (n.folder || n.hidden || parentKey(k) != fk) continue;
        if (globMatch(namePat.c_str(), n.name.c_str())) return n.name;
    }
    return {};
}

// Does nothing on POSIX. On Windows it only checks that the root exists and logs it; cwd_ is
// unchanged.
void FakePlatform::setCurrentDrive(char drive) {
    if (sep_ != '\\') return;
    std::string root = std::string(1, drive) + ":\\";
    if (!isFolder(root)) throw PlatformError(err::PathNotFound);
    log.push_back(std::string("drive ") + drive);
}

void FakePlatform::setCurrentFolder(const std::string& path) {
    maybeFail("setCurrentFolder", path);
    // Logged before the check, so a failed change still shows in the log.
    log.push_back("cd " + path);
    if (!isFolder(path)) throw PlatformError(err::PathNotFound);
    cwd_ = absolute(path);
}

std::unique_ptr<BinaryFile> FakePlatform::openBinary(const std::string& path, OpenMode mode) {
    maybeFail("openBinary", path);
    // CreateNew refuses an existing file and a missing parent, then makes an empty file and
    // returns a writable handle.
    if (mode == OpenMode::CreateNew) {
        if (node(path)) throw PlatformError(err::FileExists);
        if (!isFolder(parentKey(key(path)))) throw PlatformError(err::PathNotFound);
        log.push_back("create " + path);
        addFile(path, std::string());
        return std::make_unique<FakeBinaryFile>(*this, key(path), true);
    }
    const Node* n = node(path);
    if (!n || n->folder) throw PlatformError(n ? err::AccessDenied : err::FileNotFound);
    // Only opens of an existing file are counted, for watchReads.
    ++opens_[key(path)];
    return std::make_unique<FakeBinaryFile>(*this, key(path), mode != OpenMode::Read);
}

// Returns null when tellsReads is off or the file is missing. Otherwise read() turns true once a
// later openBinary of that key raises the count past the snapshot.
std::unique_ptr<ReadWatch> FakePlatform::watchReads(const std::string& path) {
    if (!tellsReads || !node(path)) return nullptr;
    struct Watch : ReadWatch {
        const int& opens;
        int before;
        Watch(const int& count) : opens(count), before(count) {}
        bool read() override { return opens > before; }
    };
    return std::make_unique<Watch>(opens_[key(path)]);
}

// Every copy of a launch comes here: a new file only, its bytes through the body. A failing copy
// may leave part of itself (partialCopyBytes) for the base's clean-up to remove, as a full disk
// would.
void FakePlatform::copyFileThrough(const std::string& from, const std::string& to,
                                   const CopyBody& body) {
    if (!to.ends_with(".journal")) log.push_back("copy " + from + " -> " + to);
    const Node* src = node(from);
    if (!src) throw PlatformError(err::FileNotFound);
    if (src->folder || src->link) throw PlatformError(err::AccessDenied);
    if (!isFolder(parentKey(key(to)))) throw PlatformError(err::PathNotFound);
    if (node(to)) throw PlatformError(err::FileExists);
    // Opening the source counts as a read for any watch on it.
    auto source = openBinary(from, OpenMode::Read);
    // A scripted failure on opening the target strikes before any target node exists.
    maybeFail("openBinary", to);
    const std::string abs = absolute(to);
    // The node must exist before the handle is made, since the handle finds its bytes by key.
    nodes_[key(to)] = Node{abs.substr(abs.find_last_of(sep_) + 1), false, false, {}};
    try {
        auto target = std::make_unique<FakeBinaryFile>(*this, key(to), true);
        try {
            maybeFail("copyFile", from + "|" + to);
        } catch (const PlatformError&) {
            if (partialCopyBytes) {
                // source->read clamps to the source size, so a count larger than the file copies
                // the whole file.
                const auto part = source->read(1, *partialCopyBytes);
                target->write(1, part.data(), part.size());
            }
            throw;
        }
        // The body moves the bytes through the two handles; any exception from it removes the
        // target too.
        body(*source, *target);
    } catch (...) {
        // By the time this runs, unwinding has already destroyed the target handle, so openFiles
        // is back down.
        nodes_.erase(key(to));
        throw;
    }
}

// Splits on '\n' and strips one '\r' before it. "a\r\nb" gives {"a","b"} and "a\n\n" gives
// {"a",""}. A final unterminated line is kept only if it isn't empty.
std::vector<std::string> FakePlatform::readTextLines(const std::string& path) {
    maybeFail("readTextLines", path);
    const Node* n = node(path);
    if (!n || n->folder) throw PlatformError(err::FileNotFound);
    std::vector<std::string> lines;
    std::string cur;
    for (auto b : n->data) {
        if (b == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(b);
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

EntryKind FakePlatform::entryKind(const std::string& path) {
    const Node* n = node(path);
    if (!n) return EntryKind::None;
    // Folders and links both report Other.
    return (n->folder || n->link) ? EntryKind::Other : EntryKind::File;
}

// Copies in one step and never replaces a file. On a scripted failure with partialCopyBytes set, a
// shortened file stays: a 10-byte source with 4 leaves a 4-byte target. Without it, no target is
// made.
void FakePlatform::copyToNewFile(const std::string& from, const std::string& to) {
    const bool journal = to.ends_with(".journal");
    if (!journal) log.push_back("copy " + from + " -> " + to);
    const Node* src = node(from);
    if (!src) throw PlatformError(err::FileNotFound);
    if (src->folder || src->link) throw PlatformError(err::AccessDenied);
    if (!isFolder(parentKey(key(to)))) throw PlatformError(err::PathNotFound);
    if (node(to)) throw PlatformError(err::FileExists);
    auto data = src->data;
    std::string abs = absolute(to);
    try {
        maybeFail("copyFile", from + "|" + to);
    } catch (const PlatformError&) {
        if (partialCopyBytes) {
            data.resize(std::min(data.size(), *partialCopyBytes));
            nodes_[key(to)] = Node{abs.substr(abs.find_last_of(sep_) + 1), false, false, data};
        }
        throw;
    }
    nodes_[key(to)] = Node{abs.substr(abs.find_last_of(sep_) + 1), false, false, std::move(data)};
}

namespace {
// Its lock file, where there is one, goes with the lock, as on the real layers.
class FakeLock : public RunLock {
public:
    // Registers the key as held. The destructor releases it and erases the node at that key if it
    // is a file. It keeps references into the platform, so it must not outlive it.
    FakeLock(std::set<std::string>& held, std::map<std::string, FakePlatform::Node>& nodes,
             std::string k)
        : held_(held), nodes_(nodes), key_(std::move(k)) {
        held_.insert(key_);
    }
    ~FakeLock() override {
        held_.erase(key_);
        const auto it = nodes_.find(key_);
        if (it != nodes_.end() && !it->second.folder) nodes_.erase(it);
    }

private:
    std::set<std::string>& held_;
    std::map<std::string, FakePlatform::Node>& nodes_;
    std::string key_;
};
}  // namespace

std::unique_ptr<RunLock> FakePlatform::tryLock(const std::string& path) {
    maybeFail("tryLock", path);
    const std::string k = key(path);
    // A lock that is already held gives null, not an error. Since keys are normalized, different
    // spellings of one path compete.
    if (heldLocks.count(k)) return nullptr;
    return std::make_unique<FakeLock>(heldLocks, nodes_, k);
}

void FakePlatform::writeFileDurably(const std::string& path, const std::string& text) {
    maybeFail("writeFileDurably", path);
    if (!isFolder(parentKey(key(path)))) throw PlatformError(err::PathNotFound);
    durableWrites.push_back(path);
    addFile(path, text);
    // Forgets any pending state for this file, so a later powerCut won't roll it back.
    unflushed_.erase(key(path));
}

void FakePlatform::writeFileSoon(const std::string& path, const std::string& text) {
    // Unless soonWritesLost is set, this is a durable write and is recorded in durableWrites.
    if (!soonWritesLost) return writeFileDurably(path, text);
    maybeFail("writeFileDurably", path);
    if (!isFolder(parentKey(key(path)))) throw PlatformError(err::PathNotFound);
    const std::string k = key(path);
    // Only the state before the first pending write is saved. File "A", then "B" and "C" written
    // soon, returns to "A" after powerCut; a file that didn't exist is erased.
    if (!unflushed_.count(k)) {
        const Node* before = node(path);
        unflushed_[k] = before ? std::optional<Node>(*before) : std::nullopt;
    }
    addFile(path, text);
}

// Rolls back each pending write and drops every held lock.
void FakePlatform::powerCut() {
    for (auto& [k, before] : unflushed_) {
        if (before)
            nodes_[k] = *before;
        else
            nodes_.erase(k);
    }
    unflushed_.clear();
    heldLocks.clear();
}

bool FakePlatform::lockHeld(const std::string& path) { return heldLocks.count(key(path)) > 0; }

void FakePlatform::pause(unsigned milliseconds) {
    // Nothing sleeps here; the wait is recorded, and onPause lets a test change state at that
    // moment.
    pauses.push_back(milliseconds);
    pausedMs += static_cast<int>(milliseconds);
    if (onPause) onPause();
}

std::string FakePlatform::stateFolder(bool create) {
    // The folder is made, and failures are checked, only when create is asked for.
    if (create) {
        maybeFail("stateFolder", stateFolderPath);
        if (!isFolder(stateFolderPath)) addFolder(stateFolderPath);
    }
    return stateFolderPath;
}

FileIdentity FakePlatform::fileIdentity(const std::string& path) {
    const Node* n = node(path);
    if (!n) throw PlatformError(err::FileNotFound);
    if (n->folder || n->link) throw PlatformError(err::AccessDenied);
    // Every node shares volumeNumber, so two nodes differ only by id.
    return {volumeNumber, n->id};
}

// Lists direct children only, skipping folders and links. Hidden files are included, unlike
// findFirstFile.
std::vector<std::string> FakePlatform::listFiles(const std::string& folder,
                                                 const std::string& pattern) {
    std::vector<std::string> names;
    const std::string fk = key(folder);
    for (auto& [k, n] : nodes_) {
        if (n.folder || n.link || parentKey(k) != fk) continue;
        if (globMatch(pattern.c_str(), n.name.c_str())) names.push_back(n.name);
    }
    return names;
}

ProcessId FakePlatform::startProcess(const std::string& commandLine, const std::string& named) {
    // Without a name, the program is the text before the first space.
    const std::string program = named.empty() ? commandLine.substr(0, commandLine.find(' ')) : named;
    maybeFail("startProcess", program);
    if (requireProgramFile) {
        const Node* n = program.empty() ? nullptr : node(program);
        if (!n || n->folder) throw PlatformError(err::FileNotFound);
    }
    StartedProcess p{commandLine, cwd_, nextPid_++, named};
    // Each started process maps to 1000 plus the number started before it, so the first gets 1000.
    processStarts[p.id] = 1000 + started.size();
    started.push_back(p);
    return p.id;
}

void FakePlatform::startProgramFile(const std::string& path) {
    maybeFail("startProcess", path);
    const Node* n = node(path);
    if (requireProgramFile && (!n || n->folder)) throw PlatformError(err::FileNotFound);
    // Unlike startProcess, no entry goes into processStarts.
    started.push_back({path, cwd_, nextPid_++});
}

std::vector<FolderEntry> FakePlatform::listFilesBelow(const std::string& folder,
                                                      const std::function<bool()>& stopped) {
    maybeFail("listFilesBelow", folder);
    const std::string fk = key(folder);
    if (!isFolder(fk)) throw PlatformError(err::PathNotFound);
    std::string base = folder;
    while (base.size() > 1 && base.back() == sep_) base.pop_back();
    std::vector<FolderEntry> out;
    for (auto& [k, n] : nodes_) {
        // Checking for the separator after the prefix keeps "c:\ab\x" out of a listing of "c:\a".
        if (n.folder || n.link || k.size() <= fk.size() + 1 || k.compare(0, fk.size(), fk) != 0 ||
            k[fk.size()] != sep_)
            continue;
        // As a real walk asks at each folder; the fake's folders are all one here.
        if (stopped && stopped()) break;
        // The path spelled as stored: each part's own name, from the file up to the folder.
        std::string spelled = n.name;
        // Rebuilds the path from the stored names up to the listed folder. Key
        // "c:\g\quake\id1\x.dem" under "c:\g" gives "Quake\id1\x.dem", joined to the caller's
        // spelling of the folder.
        for (std::string p = parentKey(k); p != fk; p = parentKey(p))
            spelled = nodes_.at(p).name + sep_ + spelled;
        const auto t = modifiedTimes_.find(k);
        // A file with no entry in modifiedTimes_ reports 0.
        out.push_back({base + sep_ + spelled, n.data.size(),
                       t == modifiedTimes_.end() ? 0 : t->second});
    }
    return out;
}

std::string FakePlatform::cacheFolder() {
    maybeFail("cacheFolder", cacheFolderPath);
    std::string made;
    // Makes each missing prefix that ends at a separator, and then the full path. Prefixes of two
    // characters or fewer, such as "" or "C:", are skipped, so "C:\c\t" makes "C:\c" and then
    // "C:\c\t".
    for (std::size_t i = 0; i <= cacheFolderPath.size(); ++i) {
        if (i < cacheFolderPath.size() && cacheFolderPath[i] != sep_) continue;
        made = cacheFolderPath.substr(0, i);
        if (made.size() > 2 && !isFolder(made)) addFolder(made);
    }
    return cacheFolderPath;
}

void FakePlatform::startProgramWith(const std::string& path,
                                    const std::vector<std::string>& arguments) {
    maybeFail("startProcess", path);
    std::string line = "\"" + path + "\"";
    for (const auto& a : arguments)
        line += !a.empty() && a[0] == '-' ? " " + a : " \"" + a + "\"";
    started.push_back({line, cwd_, nextPid_++});
}

void FakePlatform::waitForProcess(ProcessId id) {
    waited.push_back(id);
    // onWait runs for every started entry with this id.
    for (auto& p : started)
        if (p.id == id && onWait) onWait(p);
}

ProcessEnd FakePlatform::waitForProcessEnd(ProcessId id) {
    waitForProcess(id);
    // Scripted ends are used in order; when none are left, a fixed default is returned.
    if (ends.empty()) return {60.0, 0, {}};
    ProcessEnd end = ends.front();
    ends.pop_front();
    return end;
}

std::vector<ProcessId> FakePlatform::processesInFolder(const std::string& folder) {
    processFolders.push_back(folder);
    if (processListings.empty()) return {};
    std::vector<ProcessId> listing = processListings.front();
    // The last listing is never used up, so it repeats on every later call.
    if (processListings.size() > 1) processListings.pop_front();
    return listing;
}

void FakePlatform::waitForOtherProcess(ProcessId id) {
    waitedOthers.push_back(id);
    if (onWaitOther) onWaitOther(id);
}

bool FakePlatform::folderWritable(const std::string& path) {
    if (!isFolder(path)) return false;
    for (const std::string& f : readOnlyFolders)
        if (key(f) == key(path)) return false;
    return true;
}

Answer FakePlatform::messageBox(const std::string& text, MessageKind kind) {
    messages.push_back({text, kind});
    // Scripted answers are used in order. After that, an Ok box answers Ok and every other kind
    // answers No.
    if (!answers.empty()) {
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    return kind == MessageKind::Ok ? Answer::Ok : Answer::No;
}

}  // namespace tavorin::test
