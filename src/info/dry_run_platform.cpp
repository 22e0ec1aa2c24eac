// The dry-run platform: reads pass through to the real platform, changes land in an overlay that
// later reads see, and every change is recorded as a step.
#include "info/dry_run_platform.h"


#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <functional>

namespace tavorin::info {
namespace {

char lowerChar(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool wildcardMatch(const char* p, const char* s) {
    if (std::string_view(p) == "*.*") return true;
    for (; *p; ++p, ++s) {
        if (*p == '*') {
            for (const char* t = s;; ++t) {
                if (wildcardMatch(p + 1, t)) return true;
                if (!*t) return false;
            }
        }
        if (!*s) return false;
        if (*p != '?' && lowerChar(*p) != lowerChar(*s)) return false;
    }
    return *s == 0;
}

// A staged file as the launch sees it: the source's bytes with the recorded writes on top.
class OverlayFile : public BinaryFile {
public:
    OverlayFile(std::unique_ptr<BinaryFile> base,
                std::shared_ptr<std::vector<DryRunPlatform::Patch>> patches, bool writable,
                std::function<void()> onWrite, std::uint64_t cut = ~std::uint64_t{0})
        : base_(std::move(base)), patches_(std::move(patches)), writable_(writable),
          onWrite_(std::move(onWrite)) {
        baseLength_ = std::min(base_ ? base_->length() : 0, cut);
    }
    std::uint64_t length() override {
        std::uint64_t n = baseLength_;
        for (const auto& p : *patches_)
            n = std::max<std::uint64_t>(n, p.pos - 1 + p.bytes.size() + p.length);
        return n;
    }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override {
        std::vector<std::uint8_t> out(n);
        out.resize(readInto(pos, out.data(), n));
        return out;
    }
    // An unchanged copy of a source held in memory reads as that source, in place.
    const std::uint8_t* inMemory() override {
        if (writable_ || !patches_->empty() || !base_ || baseLength_ != base_->length())
            return nullptr;
        return base_->inMemory();
    }
    std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) override {
        const std::uint64_t total = length();
        if (pos < 1 || pos > total) return 0;
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(n, total - (pos - 1)));
        std::size_t got = 0;
        if (base_ && pos <= baseLength_) got = base_->readInto(pos, buffer, count);
        std::fill(buffer + got, buffer + count, std::uint8_t{0});
        // Later writes win over earlier ones, as on disk.
        for (const auto& p : *patches_) {
            if (p.length) {
                // A moved run of the source's bytes, read from the source.
                const std::uint64_t from = std::max(p.pos, pos);
                const std::uint64_t to = std::min(p.pos + p.length, pos + count);
                if (from < to && base_)
                    base_->readInto(from + p.shift, buffer + (from - pos),
                                    static_cast<std::size_t>(to - from));
                continue;
            }
            const std::uint64_t from = std::max(p.pos, pos);
            const std::uint64_t to = std::min<std::uint64_t>(p.pos + p.bytes.size(), pos + count);
            for (std::uint64_t at = from; at < to; ++at)
                buffer[at - pos] = p.bytes[static_cast<std::size_t>(at - p.pos)];
        }
        return count;
    }
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        if (!writable_) throw PlatformError(err::AccessDenied);
        if (pos < 1) throw PlatformError(err::InvalidArgument);
        patches_->push_back({pos, {data, data + n}});
        onWrite_();
    }

private:
    std::unique_ptr<BinaryFile> base_;
    std::uint64_t baseLength_ = 0;
    std::shared_ptr<std::vector<DryRunPlatform::Patch>> patches_;
    bool writable_;
    std::function<void()> onWrite_;
};

}  // namespace

std::string PathFrom(const std::string& folder, const std::string& path, char sep) {
    if (path.empty()) return path;  // names nothing: entering or opening it fails
    const bool isAbsolute = sep == '\\' ? (path.size() >= 2 && path[1] == ':') || path[0] == '\\'
                                        : path[0] == '/';
    if (isAbsolute) return path;
    std::string base = folder;
    if (!base.empty() && base.back() != sep) base += sep;
    return base + path;
}

std::string DryRunPlatform::absolute(const std::string& path) const {
    return PathFrom(cwd_, path, separator());
}

// Every path is keyed by the spelling the platform resolves it to, so that the launch finds in
// the overlay exactly what it would find on disk: on Windows any letter case names the one
// entry; on Linux each component is the entry of exactly that name, else one differing only in
// letter case (the first in byte order), else as written, the overlay's entries counted and the
// ones it removed not.
std::string DryRunPlatform::key(const std::string& path) const { return resolve(path).key; }

const DryRunPlatform::Resolved& DryRunPlatform::resolve(const std::string& path) const {
    const char sep = separator();
    // Most paths come as the launch built them: absolute, with no doubled or trailing separator,
    // so that they are already written as their look-up is keyed.
    const bool clean = sep == '/' && path.size() > 1 && path[0] == '/' && path.back() != '/' &&
                       std::adjacent_find(path.begin(), path.end(), [](char a, char b) {
                           return a == '/' && b == '/';
                       }) == path.end();
    if (clean) {
        if (const auto hit = resolved_.find(path); hit != resolved_.end()) return hit->second;
    }
    std::string written;
    if (clean) {
        written = path;
    } else {
        for (char c : absolute(path)) {
            if (c == sep && !written.empty() && written.back() == sep) continue;
            written += sep == '\\' ? lowerChar(c) : c;
        }
        while (written.size() > 1 && written.back() == sep) written.pop_back();
        if (const auto hit = resolved_.find(written); hit != resolved_.end()) return hit->second;
    }
    if (sep == '\\' || written.size() < 2 || written[0] != sep)
        return resolved_.emplace(written, Resolved{written}).first->second;
    // A path resolves as on the real disk alone while nothing the launch changed lies in a
    // folder on its way: that answer is shared by the dry runs of a run.
    auto& base = disk().resolved;
    if (const auto hit = base.find(written); hit != base.end() && !overlayTouches(hit->second.key))
        return resolved_.emplace(written, hit->second).first->second;
    const Resolved& found = resolveWalking(written);
    if (!overlayTouches(found.key)) base.insert_or_assign(written, found);
    return found;
}

bool DryRunPlatform::overlayTouches(const std::string& key) const {
    const char sep = separator();
    for (const auto& entry : overlay_) {
        const std::string& k = entry.first;
        const auto cut = k.rfind(sep);
        if (cut == std::string::npos || cut == 0) return true;
        if (key.size() > cut && key[cut] == sep && key.compare(0, cut, k, 0, cut) == 0) return true;
    }
    return false;
}

const DryRunPlatform::Resolved& DryRunPlatform::resolveWalking(const std::string& written) const {
    const char sep = separator();

    auto lowered = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = lowerChar(c);
        return out;
    };
    const Resolved root{"", false, true};
    const Resolved* cur = &root;  // the answers stay where they are while others are added
    std::string prefix;           // as written so far
    prefix.reserve(written.size());
    for (std::size_t at = 1; at <= written.size();) {
        std::size_t end = written.find(sep, at);
        if (end == std::string::npos) end = written.size();
        const std::string_view name(written.data() + at, end - at);
        prefix += sep;
        prefix += name;
        at = end + 1;
        if (const auto hit = resolved_.find(prefix); hit != resolved_.end()) {
            cur = &hit->second;
            continue;
        }
        Resolved next{{}, cur->gone, false};
        next.key.reserve(cur->key.size() + 1 + name.size());
        next.key += cur->key;
        next.key += sep;
        next.key += name;
        if (!cur->gone && (name == "." || name == "..")) {
            next.real = cur->real;
        } else if (!cur->gone) {
            bool exact = false;
            if (const auto it = overlay_.find(next.key); it != overlay_.end()) {
                exact = it->second.state != Entry::Gone;
                next.real = exact && cur->real;
            } else if (cur->real) {
                // Dot names are hidden from look-ups: one that exists is taken as written.
                exact = name[0] == '.' ? realExists(next.key) : realName(next.key) == name;
                next.real = exact;
            }
            if (!exact) {
                const std::string want = lowered(name);
                std::string best;
                bool bestReal = false, sawGone = false;
                const std::string folder = cur->key + sep;
                for (auto it = overlay_.lower_bound(folder);
                     it != overlay_.end() && it->first.compare(0, folder.size(), folder) == 0;
                     ++it) {
                    const std::string other = it->first.substr(folder.size());
                    if (other.find(sep) != std::string::npos || lowered(other) != want) continue;
                    if (it->second.state == Entry::Gone)
                        sawGone = true;
                    else if (best.empty() || other < best)
                        best = other, bestReal = cur->real;
                }
                if (cur->real && name[0] != '.') {
                    const std::string spelled = realName(next.key);
                    if (!spelled.empty() && spelled != name) {
                        const auto it = overlay_.find(folder + spelled);
                        if (it == overlay_.end() && (best.empty() || spelled < best))
                            best = spelled, bestReal = true;
                        else if (it != overlay_.end() && it->second.state == Entry::Gone)
                            sawGone = true;
                    }
                }
                if (!best.empty()) {
                    next.key = folder + best;
                    next.real = bestReal;
                } else {
                    // Nothing of that name now: as written, and gone when the launch removed
                    // what the platform would have found there.
                    next.gone = sawGone;
                }
            }
        }
        cur = &resolved_.emplace(prefix, std::move(next)).first->second;
    }
    return resolved_.try_emplace(written, *cur).first->second;
}

// The real disk does not change during a dry run: what it answered once holds.
const std::string& DryRunPlatform::realName(const std::string& path) const {
    auto& names = disk().names;
    auto it = names.find(path);
    if (it == names.end()) it = names.emplace(path, real_.lookUpEntry(path)).first;
    return it->second;
}

bool DryRunPlatform::realExists(const std::string& path) const {
    auto& exists = disk().exists;
    auto it = exists.find(path);
    if (it == exists.end()) it = exists.emplace(path, real_.entryExists(path)).first;
    return it->second;
}

void DryRunPlatform::put(const std::string& path, Entry e) {
    const std::string k = key(path);
    // A path resolves by which entries are there and which are gone, nothing else: an entry
    // replaced by one as present (a journal written again, a file patched) changes no look-up.
    const auto it = overlay_.find(k);
    if (it != overlay_.end() &&
        (it->second.state == Entry::Gone) == (e.state == Entry::Gone)) {
        it->second = std::move(e);
        return;
    }
    overlay_[k] = std::move(e);
    forgetLookUpsIn(k);
}

void DryRunPlatform::erase(const std::string& path) {
    const std::string k = key(path);
    overlay_.erase(k);
    forgetLookUpsIn(k);
}

void DryRunPlatform::forgetLookUpsIn(const std::string& changedKey) {
    // A look-up walks a path a component at a time, each found among the entries of the folder
    // reached so far, so a change in one folder alters only the look-ups that went through it:
    // those whose answer lies below that folder.
    const auto cut = changedKey.rfind(separator());
    if (cut == std::string::npos) {
        resolved_.clear();
        return;
    }
    const std::string_view folder(changedKey.data(), cut + 1);
    std::erase_if(resolved_, [&](const auto& look) { return look.second.key.starts_with(folder); });
}

std::string DryRunPlatform::parentOf(const std::string& path) const {
    std::string p = absolute(path);
    while (p.size() > 1 && p.back() == separator()) p.pop_back();
    const auto cut = p.rfind(separator());
    if (cut == std::string::npos) return {};
    if (cut == 0) return p.substr(0, 1);
    if (separator() == '\\' && cut == 2 && p[1] == ':') return p.substr(0, 3);
    return p.substr(0, cut);
}

std::string DryRunPlatform::nameOf(const std::string& path) const {
    std::string p = path;
    while (p.size() > 1 && p.back() == separator()) p.pop_back();
    const auto cut = p.rfind(separator());
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

const DryRunPlatform::Entry* DryRunPlatform::entry(const std::string& path) const {
    const Resolved& r = resolve(path);
    const auto it = overlay_.find(r.key);
    if (it != overlay_.end()) return &it->second;
    // The real entry the platform would find there was removed by the launch.
    static const Entry gone{Entry::Gone, {}, {}};
    return r.gone ? &gone : nullptr;
}

const DryRunPlatform::Entry* DryRunPlatform::entryIn(const std::string& folderKey,
                                                     std::string name) const {
    // A name as the disk spells it: its own entry, not the one its spelling would resolve to.
    if (separator() == '\\')
        for (char& c : name) c = lowerChar(c);
    const std::string k =
        !folderKey.empty() && folderKey.back() == separator() ? folderKey + name
                                                              : folderKey + separator() + name;
    const auto it = overlay_.find(k);
    return it == overlay_.end() ? nullptr : &it->second;
}

bool DryRunPlatform::fileExists(const std::string& path) {
    if (const Entry* e = entry(path)) return e->state == Entry::File;
    // An ordinary file or nothing is told by a look-up; only a link or the like is opened.
    const EntryKind kind = real_.entryKind(absolute(path));
    if (kind != EntryKind::Other) return kind == EntryKind::File;
    auto& known = disk().opens;
    const auto it = known.find(absolute(path));
    if (it != known.end()) return it->second;
    bool opens = true;
    try {
        real_.openBinary(absolute(path), OpenMode::Read);
    } catch (const PlatformError&) {
        opens = false;
    }
    known.emplace(absolute(path), opens);
    return opens;
}

bool DryRunPlatform::folderExists(const std::string& path) {
    if (const Entry* e = entry(path)) return e->state == Entry::Folder;
    std::string p = absolute(path);
    while (p.size() > 1 && p.back() == separator()) p.pop_back();
    if (p.empty()) return false;
    // A root has no entry of its own to look up.
    if (p == "/" || (separator() == '\\' && p.size() <= 3 && p.size() >= 2 && p[1] == ':'))
        return true;
    // Nothing of the launch's there: the real disk's answer, which holds for the whole run.
    auto& known = disk().folders;
    if (const auto it = known.find(p); it != known.end()) return it->second;
    // Any entry: a hidden folder (~/.ezquake) takes files as well as any other.
    const bool folder = real_.entryExists(p) && !fileExists(p);
    known.emplace(std::move(p), folder);
    return folder;
}

void DryRunPlatform::record(DryRunStep step) {
    if (!ended && !internal(step.path)) steps.push_back(std::move(step));
}

bool DryRunPlatform::internal(const std::string& path) const {
    return !path.empty() && wildcardMatch("tavorin-run-*", nameOf(path).c_str());
}

DryRunPlatform::Entry DryRunPlatform::fileEntry(const std::string& path) {
    if (const Entry* e = entry(path)) {
        if (e->state == Entry::Folder) throw PlatformError(err::AccessDenied);
        if (e->state == Entry::Gone) throw PlatformError(err::FileNotFound);
        Entry copy = *e;
        copy.patches = std::make_shared<std::vector<Patch>>(*e->patches);
        return copy;
    }
    // Opening the real file fails as the copy itself would.
    real_.openBinary(absolute(path), OpenMode::Read);
    Entry e;
    e.name = nameOf(path);
    e.source = absolute(path);
    return e;
}

std::string DryRunPlatform::settingsFolder() {
    live();
    const std::string folder = real_.settingsFolder();
    std::vector<std::string> missing;
    for (std::string f = folder; !f.empty() && !folderExists(f); f = parentOf(f)) {
        missing.push_back(f);
        if (parentOf(f) == f) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        put(*it, Entry{Entry::Folder, nameOf(*it), {}});
    return folder;
}

void DryRunPlatform::endProgram() {
    ended = true;
    throw DryRunEnded{};
}

std::string DryRunPlatform::readProfileString(const std::string& section, const std::string& k,
                                              const std::string& def, const std::string& path) {
    live();
    return real_.readProfileString(section, k, def, path);
}

bool DryRunPlatform::writeProfileString(const std::string& section, const std::string& k,
                                        const std::string& value, const std::string& path) {
    live();
    record({DryRunStep::WriteSetting, path, {}, section + "/" + k + "=" + value, {}});
    return true;
}

void DryRunPlatform::copyFile(const std::string& from, const std::string& to) {
    live();
    Entry e = fileEntry(from);
    if (folderExists(to)) throw PlatformError(err::AccessDenied);
    if (!folderExists(parentOf(to))) throw PlatformError(err::PathNotFound);
    std::string replaced;
    if (const Entry* old = entry(to)) {
        if (old->state == Entry::File) replaced = old->name;
    } else if (fileExists(to)) {
        replaced = real_.lookUpEntry(absolute(to));
    }
    // The copy keeps the name already there, as a copy over an existing file does.
    e.name = replaced.empty() ? nameOf(to) : replaced;
    record({DryRunStep::Copy, absolute(to), absolute(from), {}, replaced});
    put(to, std::move(e));
}

void DryRunPlatform::deleteFile(const std::string& path) {
    live();
    if (folderExists(path)) throw PlatformError(err::AccessDenied);
    if (!fileExists(path)) throw PlatformError(err::FileNotFound);
    record({DryRunStep::Delete, absolute(path), {}, {}, {}});
    put(path, Entry{Entry::Gone, nameOf(path), {}});
}

void DryRunPlatform::renameFile(const std::string& from, const std::string& to) {
    live();
    Entry e = fileEntry(from);
    if (fileExists(to) || folderExists(to)) throw PlatformError(err::FileExists);
    if (!folderExists(parentOf(to))) throw PlatformError(err::PathNotFound);
    e.name = nameOf(to);
    record({DryRunStep::Rename, absolute(to), absolute(from), {}, {}});
    put(from, Entry{Entry::Gone, nameOf(from), {}});
    put(to, std::move(e));
}

void DryRunPlatform::createFolder(const std::string& path) {
    live();
    if (fileExists(path) || folderExists(path)) throw PlatformError(err::FileExists);
    if (!folderExists(parentOf(path))) throw PlatformError(err::PathNotFound);
    record({DryRunStep::CreateFolder, absolute(path), {}, {}, {}});
    put(path, Entry{Entry::Folder, nameOf(path), {}});
}

std::string DryRunPlatform::lookUpEntry(const std::string& path) {
    live();
    if (const Entry* e = entry(path)) return e->state == Entry::Gone ? std::string() : e->name;
    return real_.lookUpEntry(path);
}

bool DryRunPlatform::entryExists(const std::string& path) {
    live();
    if (const Entry* e = entry(path)) return e->state != Entry::Gone;
    return real_.entryExists(absolute(path));
}

EntryKind DryRunPlatform::entryKind(const std::string& path) {
    live();
    if (const Entry* e = entry(path))
        return e->state == Entry::File     ? EntryKind::File
               : e->state == Entry::Folder ? EntryKind::Other
                                           : EntryKind::None;
    return real_.entryKind(absolute(path));
}

void DryRunPlatform::copyToNewFile(const std::string& from, const std::string& to) {
    live();
    // The refusals of the real copy, in its order: no source, no ordinary source, a taken name.
    const EntryKind source = entryKind(from);
    if (source == EntryKind::None) throw PlatformError(err::FileNotFound);
    Entry e;
    try {
        e = fileEntry(from);  // a link to an ordinary file opens; a folder or pipe does not
    } catch (const PlatformError&) {
        if (source == EntryKind::File) throw;
        throw PlatformError(err::AccessDenied);
    }
    if (entryExists(to)) throw PlatformError(err::FileExists);
    if (!folderExists(parentOf(to))) throw PlatformError(err::PathNotFound);
    e.name = nameOf(to);
    record({DryRunStep::Copy, absolute(to), absolute(from), {}, {}});
    put(to, std::move(e));
}

namespace {

// The source of a dry-run copy as its body reads it: the bytes of the last two reads are kept, so
// that what the body writes can be told apart from the source without reading it again.
class RememberingSource : public BinaryFile {
public:
    explicit RememberingSource(BinaryFile& file) : file_(file), memory_(file.inMemory()) {}
    std::uint64_t length() override { return file_.length(); }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override {
        std::vector<std::uint8_t> out(n);
        out.resize(readInto(pos, out.data(), n));
        return out;
    }
    std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) override {
        const std::size_t got = file_.readInto(pos, buffer, n);
        std::swap(last_, before_);
        last_.pos = pos;
        last_.size = got;
        // A source held in memory is remembered where it is; any other, as read.
        if (memory_) {
            last_.data = got ? memory_ + (pos - 1) : nullptr;
        } else {
            last_.owned.assign(buffer, buffer + got);
            last_.data = last_.owned.data();
        }
        return got;
    }
    void write(std::uint64_t, const std::uint8_t*, std::size_t) override {
        throw PlatformError(err::AccessDenied);
    }
    // The source's byte at pos (1-based): from the reads kept, else read (a few bytes at most).
    std::uint8_t at(std::uint64_t pos) {
        if (pos - last_.pos < last_.size) return last_.data[pos - last_.pos];
        if (pos - before_.pos < before_.size) return before_.data[pos - before_.pos];
        std::uint8_t b = 0;
        return file_.readInto(pos, &b, 1) == 1 ? b : std::uint8_t{0};
    }
    std::uint64_t sourceLength() { return file_.length(); }
    // The source's n bytes at pos where one kept read holds them all, else null.
    const std::uint8_t* span(std::uint64_t pos, std::size_t n) const {
        for (const Window* w : {&last_, &before_})
            if (pos >= w->pos && pos + n <= w->pos + w->size) return w->data + (pos - w->pos);
        return nullptr;
    }
    // Whether the n bytes at data are the source's at pos, compared at once where one kept read
    // holds them all (the common case: a chunk written back as it was read).
    bool holds(std::uint64_t pos, const std::uint8_t* data, std::size_t n) {
        if (const std::uint8_t* kept = span(pos, n)) return std::memcmp(data, kept, n) == 0;
        for (std::size_t i = 0; i < n; ++i)
            if (data[i] != at(pos + i)) return false;
        return true;
    }

private:
    struct Window {
        std::uint64_t pos = 0;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        std::vector<std::uint8_t> owned;  // the bytes, where the source is not in memory
    };
    BinaryFile& file_;
    const std::uint8_t* memory_;
    Window last_, before_;
};

// Where two byte runs first differ (n when they do not), and one past where they last differ
// (0 when they do not): compared a block at a time, then byte by byte inside the block.
std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    constexpr std::size_t kBlock = 64;
    std::size_t i = 0;
    while (i + kBlock <= n && std::memcmp(a + i, b + i, kBlock) == 0) i += kBlock;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

std::size_t lastDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    constexpr std::size_t kBlock = 64;
    std::size_t k = n;
    while (k >= kBlock && std::memcmp(a + k - kBlock, b + k - kBlock, kBlock) == 0) k -= kBlock;
    while (k > 0 && a[k - 1] == b[k - 1]) --k;
    return k;
}

// The destination of a dry-run copy: keeps only what differs from the source. A write of the
// source's bytes in place keeps nothing, one of the source's bytes moved by one (after a dropped
// byte) keeps the move, anything else the bytes that differ.
class ChangesSink : public BinaryFile {
public:
    ChangesSink(RememberingSource& source, std::vector<DryRunPlatform::Patch>& patches)
        : source_(source), patches_(patches) {}
    std::uint64_t length() override { return end_; }
    std::vector<std::uint8_t> read(std::uint64_t, std::size_t) override {
        // The copying code writes its destination only; nothing reads it back.
        throw PlatformError(err::AccessDenied);
    }
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        if (pos < 1) throw PlatformError(err::InvalidArgument);
        end_ = std::max(end_, pos - 1 + n);
        if (n == 0 || same(pos, data, n, 0)) return;
        if (same(pos, data, n, 1)) {
            moved(pos, n);
            return;
        }
        // The source's own bytes up to the first change; after the last change, where they are
        // the source's moved by one byte (a character dropped), that move.
        std::size_t i = 0;
        if (const std::uint8_t* here = source_.span(pos, n))
            i = firstDifference(data, here, n);
        else
            while (i < n && data[i] == source_.at(pos + i)) ++i;
        std::size_t k = n;
        if (const std::uint8_t* next = source_.span(pos + 1, n))
            k = i + lastDifference(data + i, next + i, n - i);
        else
            while (k > i && data[k - 1] == source_.at(pos + k)) --k;
        if (n - k < 64) k = n;
        // Between the two, the runs that differ, joined across short stretches that do not.
        while (i < k) {
            std::size_t j = i, equal = 0;
            for (; j < k && equal < 16; ++j) equal = data[j] == source_.at(pos + j) ? equal + 1 : 0;
            const std::size_t stop = j - equal;
            patches_.push_back({pos + i, {data + i, data + stop}});
            i = j;
            while (i < k && data[i] == source_.at(pos + i)) ++i;
        }
        if (k < n) moved(pos + k, n - k);
    }
    // The source's own bytes copied on (the rest of a demo once nothing further changes) are
    // kept as where they come from, unread: a look at a long demo does not read it through.
    std::uint64_t copyFrom(BinaryFile& from, std::uint64_t fromPos, std::uint64_t pos,
                           std::uint64_t n, const Seen& seen) override {
        if (&from != &source_ || seen || fromPos < pos || pos < 1)
            return BinaryFile::copyFrom(from, fromPos, pos, n, seen);
        const std::uint64_t length = source_.sourceLength();
        const std::uint64_t count = fromPos > length ? 0 : std::min(n, length - (fromPos - 1));
        if (count == 0) return 0;
        end_ = std::max(end_, pos - 1 + count);
        if (fromPos != pos) moved(pos, count, fromPos - pos);
        return count;
    }
    std::uint64_t end() const { return end_; }
    bool changed() const { return !patches_.empty(); }

private:
    bool same(std::uint64_t pos, const std::uint8_t* data, std::size_t n, std::uint64_t shift) {
        return source_.holds(pos + shift, data, n);
    }
    // n bytes at pos that are the source's at pos + shift, joined to the run before when it ends
    // there with the same shift.
    void moved(std::uint64_t pos, std::uint64_t n, std::uint64_t shift = 1) {
        DryRunPlatform::Patch* last = patches_.empty() ? nullptr : &patches_.back();
        if (last && last->length && last->shift == shift && last->pos + last->length == pos)
            last->length += n;
        else
            patches_.push_back({pos, {}, n, shift});
    }
    RememberingSource& source_;
    std::vector<DryRunPlatform::Patch>& patches_;
    std::uint64_t end_ = 0;
};

}  // namespace

void DryRunPlatform::copyFileThrough(const std::string& from, const std::string& to,
                                     const CopyBody& body) {
    live();
    // The refusals and the record of a copy; the copy reads back as its source.
    copyToNewFile(from, to);
    // The launch's own code runs over the bytes as in the real copy (the Quake II patch reads the
    // folder name on the way), reading the source once; only what it changes is kept, on top of
    // the source, so that a demo of any length costs the same memory.
    std::vector<Patch> changes;
    std::uint64_t end = 0, length = 0;
    try {
        auto opened = openBinary(from, OpenMode::Read);
        RememberingSource source(*opened);
        ChangesSink sink(source, changes);
        body(source, sink);
        end = sink.end();
        length = source.sourceLength();
    } catch (...) {
        // As in the real copy, a copy that fails leaves nothing.
        erase(to);
        if (!steps.empty() && steps.back().kind == DryRunStep::Copy &&
            steps.back().path == absolute(to))
            steps.pop_back();
        throw;
    }
    if (changes.empty() && end >= length) return;
    Entry& e = overlay_[key(to)];
    if (end < length) e.cut = end;
    e.patches->insert(e.patches->end(), std::make_move_iterator(changes.begin()),
                      std::make_move_iterator(changes.end()));
    record({DryRunStep::Write, absolute(to), {}, {}, {}});
}

namespace {
struct DryRunLock : RunLock {};
}  // namespace

std::unique_ptr<RunLock> DryRunPlatform::tryLock(const std::string& path) {
    live();
    if (lockHeld(path)) {
        metBusyLock = true;
        return nullptr;
    }
    return std::make_unique<DryRunLock>();
}

bool DryRunPlatform::lockHeld(const std::string& path) {
    live();
    if (entry(path)) return false;
    try {
        return real_.lockHeld(absolute(path));
    } catch (const PlatformError&) {
        return false;  // unreadable: as good as free for a dry run
    }
}

std::string DryRunPlatform::stateFolder(bool create) {
    live();
    const std::string folder = real_.stateFolder(false);
    if (create && !folderExists(folder)) put(folder, Entry{Entry::Folder, nameOf(folder), {}});
    return folder;
}

FileIdentity DryRunPlatform::fileIdentity(const std::string& path) {
    live();
    if (const Entry* e = entry(path)) {
        if (e->state != Entry::File) throw PlatformError(e->state == Entry::Gone ? err::FileNotFound
                                                                                : err::AccessDenied);
        // One made up per path: nothing outside the dry run ever compares it.
        std::uint64_t id = 14695981039346656037ull;
        for (char c : key(path)) id = (id ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return {0, id};
    }
    return real_.fileIdentity(absolute(path));
}

void DryRunPlatform::writeFileDurably(const std::string& path, const std::string& text) {
    live();
    if (folderExists(path)) throw PlatformError(err::AccessDenied);
    if (!folderExists(parentOf(path))) throw PlatformError(err::PathNotFound);
    Entry e{Entry::File, nameOf(path), {}};
    e.patches->push_back({1, {text.begin(), text.end()}});
    record({DryRunStep::Write, absolute(path), {}, {}, {}});
    put(path, std::move(e));
}

std::vector<std::string> DryRunPlatform::listFiles(const std::string& folder,
                                                   const std::string& pattern) {
    live();
    const std::string folderKey = key(folder);
    std::vector<std::string> names;
    if (!entry(folder)) {
        for (std::string& name : real_.listFiles(absolute(folder), pattern)) {
            const Entry* e = entryIn(folderKey, name);
            if (!e || e->state == Entry::File) names.push_back(std::move(name));
        }
    }
    for (const auto& [k, e] : overlay_) {
        if (e.state == Entry::File && key(parentOf(k)) == folderKey &&
            wildcardMatch(pattern.c_str(), e.name.c_str()) &&
            std::find(names.begin(), names.end(), e.name) == names.end())
            names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string DryRunPlatform::cacheFolder() {
    live();
    // Named, never made: where the real run's cache folder is (the real layer makes it when
    // missing, so it is asked only for its name here and a missing one is named all the same).
    if (separator() == '\\') return real_.userFolder(UserFolder::LocalAppData) + "\\Tavorin\\cache";
    return real_.userFolder(UserFolder::Cache) + "/tavorin";
}

std::string DryRunPlatform::createPrivateFolder() {
    live();
    // Named, never made: where the real run's private folder would go.
    std::string base = cacheFolder();
    while (base.size() > 1 && base.back() == separator()) base.pop_back();
    const std::string path =
        base + separator() + "run-dry-run-" + std::to_string(++privateFolders_);
    record({DryRunStep::CreateFolder, path, {}, {}, {}});
    put(path, Entry{Entry::Folder, nameOf(path), {}});
    return path;
}

void DryRunPlatform::removeFolder(const std::string& path) {
    live();
    if (!folderExists(path)) throw PlatformError(err::PathNotFound);
    for (const auto& [k, e] : overlay_)
        if (e.state != Entry::Gone && key(parentOf(k)) == key(path))
            throw PlatformError(err::AccessDenied);
    if (!entry(path) && !real_.listFiles(absolute(path), "*").empty())
        throw PlatformError(err::AccessDenied);
    record({DryRunStep::RemoveFolder, absolute(path), {}, {}, {}});
    put(path, Entry{Entry::Gone, nameOf(path), {}});
}

std::string DryRunPlatform::findFirstFile(const std::string& pattern) {
    live();
    const std::string full = absolute(pattern.empty() ? std::string("*") : pattern);
    const std::string folderKey = key(parentOf(full));
    const std::string namePattern = nameOf(full);
    // Files the launch placed count first; a real file the launch removed does not count.
    for (const auto& [k, e] : overlay_) {
        if (e.state == Entry::File && key(parentOf(k)) == folderKey &&
            wildcardMatch(namePattern.c_str(), e.name.c_str()))
            return e.name;
    }
    const std::string found = real_.findFirstFile(full);
    if (found.empty()) return {};
    if (const Entry* e = entryIn(folderKey, found); e && e->state != Entry::File) return {};
    return found;
}

void DryRunPlatform::setCurrentDrive(char drive) {
    live();
    if (separator() != '\\') return;
    if (!folderExists(std::string{drive, ':', '\\'})) throw PlatformError(err::PathNotFound);
}

void DryRunPlatform::setCurrentFolder(const std::string& path) {
    live();
    if (!folderExists(path)) throw PlatformError(err::PathNotFound);
    record({DryRunStep::EnterFolder, absolute(path), {}, {}, {}});
    cwd_ = absolute(path);
}

std::unique_ptr<BinaryFile> DryRunPlatform::openBinary(const std::string& path, OpenMode mode) {
    live();
    if (mode == OpenMode::CreateNew) {
        if (entryExists(path)) throw PlatformError(err::FileExists);
        if (!folderExists(parentOf(path))) throw PlatformError(err::PathNotFound);
        record({DryRunStep::Write, absolute(path), {}, {}, {}});
        put(path, Entry{Entry::File, nameOf(path), {}});
    }
    const Entry* e = entry(path);
    if (!e && mode == OpenMode::Read) return real_.openBinary(absolute(path), mode);
    if (!e) put(path, fileEntry(path));  // a real file written in place
    e = entry(path);
    if (e->state == Entry::Folder) throw PlatformError(err::AccessDenied);
    if (e->state == Entry::Gone) throw PlatformError(err::FileNotFound);
    std::unique_ptr<BinaryFile> base;
    if (!e->source.empty()) base = real_.openBinary(e->source, OpenMode::Read);
    const std::string written = absolute(path);
    return std::make_unique<OverlayFile>(
        std::move(base), e->patches, mode != OpenMode::Read,
        [this, written] { record({DryRunStep::Write, written, {}, {}, {}}); }, e->cut);
}

std::vector<std::string> DryRunPlatform::readTextLines(const std::string& path) {
    live();
    const Entry* e = entry(path);
    if (!e) return real_.readTextLines(path);
    if (e->patches->empty() && !e->source.empty() && e->state == Entry::File)
        return real_.readTextLines(e->source);
    auto file = openBinary(path, OpenMode::Read);
    const auto bytes = file->read(1, static_cast<std::size_t>(file->length()));
    std::vector<std::string> lines;
    std::string line;
    for (auto b : bytes) {
        if (b == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(b);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void DryRunPlatform::waitForProcess(ProcessId) {
    playing_ = true;
    throw DryRunEnded{};
}

ProcessEnd DryRunPlatform::waitForProcessEnd(ProcessId) {
    // The look ends here: the launch returns at once (lookEnded), without the cost of an
    // exception through it, and any further call ends it as every call does once playing.
    playing_ = true;
    return {};
}

ProcessId DryRunPlatform::startProcess(const std::string& commandLine, const std::string&) {
    live();
    record({DryRunStep::StartGame, cwd_, {}, commandLine, {}});
    return nextId_++;
}

void DryRunPlatform::startProgramFile(const std::string& path) {
    live();
    record({DryRunStep::StartProgram, path, {}, {}, {}});
}

void DryRunPlatform::startProgramWith(const std::string& path,
                                      const std::vector<std::string>& arguments) {
    live();
    std::string text;
    for (const auto& a : arguments) text += (text.empty() ? "" : " ") + a;
    record({DryRunStep::StartProgram, path, {}, text, {}});
}

void DryRunPlatform::showInFolder(const std::string& path) {
    live();
    record({DryRunStep::OpenAddress, {}, {}, path, {}});
}

void DryRunPlatform::openWebAddress(const std::string& address) {
    live();
    record({DryRunStep::OpenAddress, {}, {}, address, {}});
}

Answer DryRunPlatform::messageBox(const std::string& text, MessageKind kind) {
    live();
    record({DryRunStep::Message, {}, {}, text, {}});
    return kind == MessageKind::Ok ? Answer::Ok : Answer::No;
}

}  // namespace tavorin::info

namespace tavorin::info {

bool DryRunPlatform::folderWritable(const std::string& path) {
    live();
    if (const Entry* e = entry(path)) {
        if (e->state != Entry::Folder) return false;
        // Made by the dry run: the first real folder above it decides.
        for (std::string p = parentOf(path); !p.empty(); p = parentOf(p)) {
            const Entry* above = entry(p);
            if (!above) return real_.folderLooksWritable(absolute(p));
            if (above->state != Entry::Folder) return false;
            if (parentOf(p) == p) break;
        }
        return false;
    }
    return real_.folderLooksWritable(absolute(path));
}

}  // namespace tavorin::info
