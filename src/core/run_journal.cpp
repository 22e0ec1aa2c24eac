// The run journal and the installation lock.
#include "core/run_journal.h"

#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tavorin {
namespace {

constexpr const char* kHeader = "Tavorin run journal 1";
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
constexpr std::size_t kMaxJournal = 1 << 20;

std::uint64_t fnv(std::uint64_t hash, const std::uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        hash ^= data[i];
        hash *= kFnvPrime;
    }
    return hash;
}

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];  // little-endian on every host
    return v;
}

std::uint64_t mix(std::uint64_t lane, std::uint64_t word) {
    return rotl(lane + word * kPrime2, 31) * kPrime1;
}

std::string hex(std::uint64_t value) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(value));
    return buf;
}

std::optional<std::uint64_t> parseNumber(const std::string& text, int base) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return std::nullopt;
        const std::uint64_t next = value * static_cast<std::uint64_t>(base) +
                                   static_cast<std::uint64_t>(digit);
        if (next / static_cast<std::uint64_t>(base) != value) return std::nullopt;  // overflow
        value = next;
    }
    return value;
}

// Fields are separated by tabs and lines by LF; a path holding either (or '%') is escaped.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        std::string digits = text.substr(i + 1, 2);
        for (char& c : digits) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto value = parseNumber(digits, 16);
        if (!value) return std::nullopt;
        out += static_cast<char>(*value);
        i += 2;
    }
    return out;
}

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at; (at = line.find('\t', from)) != std::string::npos; from = at + 1)
        fields.push_back(line.substr(from, at - from));
    fields.push_back(line.substr(from));
    return fields;
}

// The journals live beside the settings file: a read-only program folder cannot hold them.
std::string journalFolder(Platform& platform) { return platform.settingsFolder(); }

// One name per installation folder, the same whatever its letter case or trailing separators.
std::string runName(Platform& platform, std::string folder) {
    while (folder.size() > 1 && folder.back() == platform.separator()) folder.pop_back();
    for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(folder.data());
    return "tavorin-run-" + hex(fnv(kFnvOffset, bytes, folder.size()));
}

std::string sibling(Platform& platform, const std::string& name) {
    return journalFolder(platform) + platform.separator() + name;
}

std::string lockOf(const std::string& journalFile) {
    return journalFile.substr(0, journalFile.size() - std::string(".journal").size()) + ".lock";
}

std::optional<std::string> readJournal(Platform& platform, const std::string& file) {
    try {
        if (platform.entryKind(file) != EntryKind::File) return std::nullopt;
        auto in = platform.openBinary(file, OpenMode::Read);
        const auto bytes = in->read(1, kMaxJournal);
        return std::string(bytes.begin(), bytes.end());
    } catch (const PlatformError&) {
        return std::nullopt;
    }
}

// Undoes one step of a run that is gone. False when it failed and should be tried again later;
// a step that no longer applies (the user has since changed the file) counts as done.
bool undoLeftover(Platform& platform, const JournalStep& step) {
    try {
        if (step.kind == JournalStep::Kind::File) {
            if (platform.entryKind(step.path) != EntryKind::File) return true;
            if (step.signature && SignatureOf(platform, step.path) != *step.signature) return true;
            platform.deleteFile(step.path);
        } else if (step.kind == JournalStep::Kind::Rename) {
            if (platform.entryKind(step.path) == EntryKind::None) return true;
            if (platform.entryKind(step.original) != EntryKind::None) return true;
            platform.renameFile(step.path, step.original);
        } else {
            if (platform.entryKind(step.path) != EntryKind::Other) return true;
            try {
                platform.removeFolder(step.path);
            } catch (const PlatformError&) {
                // Something that is not ours is in it now: the folder stays, for good.
                if (!platform.listFiles(step.path, "*").empty()) return true;
                throw;
            }
        }
        return true;
    } catch (const PlatformError&) {
        return false;
    }
}

bool isUnder(Platform& platform, const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == platform.separator();
}

// Undoes the steps of the journal file, newest first; gives back those that failed, in order.
// madeByTheRun: the journal's folder is one the run made itself (a private temporary folder).
std::vector<JournalStep> undoJournal(Platform& platform, const std::string& file,
                                     std::string& folder, bool* madeByTheRun = nullptr) {
    const auto text = readJournal(platform, file);
    if (!text) return {};
    const auto steps = ParseJournal(*text, &folder);
    if (madeByTheRun)
        *madeByTheRun = std::any_of(steps.begin(), steps.end(), [&](const JournalStep& s) {
            return s.kind == JournalStep::Kind::Folder && s.path == folder;
        });
    std::vector<JournalStep> left;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        // A folder whose file of ours could not go yet waits with it for the next start.
        const bool holdsLeftover =
            it->kind == JournalStep::Kind::Folder &&
            std::any_of(left.begin(), left.end(),
                        [&](const JournalStep& s) { return isUnder(platform, s.path, it->path); });
        if (holdsLeftover || !undoLeftover(platform, *it)) left.insert(left.begin(), *it);
    }
    return left;
}

void writeOrRemove(Platform& platform, const std::string& file, const std::string& folder,
                   const std::vector<JournalStep>& steps, bool onDisk = true) {
    if (!steps.empty()) {
        if (onDisk)
            platform.writeFileDurably(file, JournalText(folder, steps));
        else
            platform.writeFileSoon(file, JournalText(folder, steps));
    } else if (platform.entryKind(file) == EntryKind::File) {
        platform.deleteFile(file);
    }
}

}  // namespace

void Checksum::stripe(const std::uint8_t* p) {
    for (int i = 0; i < 4; ++i) lanes_[i] = mix(lanes_[i], load64(p + 8 * i));
}

void Checksum::add(const std::uint8_t* data, std::size_t n) {
    total_ += n;
    if (tailSize_ > 0) {
        const std::size_t take = std::min(n, sizeof tail_ - tailSize_);
        std::copy(data, data + take, tail_ + tailSize_);
        tailSize_ += take;
        data += take;
        n -= take;
        if (tailSize_ < sizeof tail_) return;
        stripe(tail_);
        tailSize_ = 0;
    }
    for (; n >= sizeof tail_; data += sizeof tail_, n -= sizeof tail_) stripe(data);
    std::copy(data, data + n, tail_);
    tailSize_ = n;
}

std::uint64_t Checksum::value() const {
    std::uint64_t h = rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) +
                      rotl(lanes_[3], 18);
    for (const std::uint64_t lane : lanes_) h = (h ^ mix(0, lane)) * kPrime1 + kPrime2;
    h = fnv(h ^ total_, tail_, tailSize_);
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    return h;
}

FileSignature SignatureOf(Platform& platform, const std::string& path) {
    auto file = platform.openBinary(path, OpenMode::Read);
    FileSignature s;
    Checksum checksum;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        const std::size_t n = file->readInto(s.size + 1, buffer.data(), buffer.size());
        if (n == 0) break;
        checksum.add(buffer.data(), n);
        s.size += n;
    }
    s.checksum = checksum.value();
    return s;
}

std::string JournalText(const std::string& folder, const std::vector<JournalStep>& steps) {
    std::string text = std::string(kHeader) + "\n";
    text += "installation\t" + escape(folder) + "\n";
    for (const JournalStep& s : steps) {
        if (s.kind == JournalStep::Kind::File) {
            text += "file\t";
            text += s.signature ? std::to_string(s.signature->size) + "\t" + hex(s.signature->checksum)
                                : std::string("-\t-");
            text += "\t" + escape(s.path) + "\n";
        } else if (s.kind == JournalStep::Kind::Rename) {
            text += "rename\t" + escape(s.original) + "\t" + escape(s.path) + "\n";
        } else {
            text += "folder\t" + escape(s.path) + "\n";
        }
    }
    return text;
}

std::vector<JournalStep> ParseJournal(const std::string& text, std::string* folder) {
    std::vector<JournalStep> steps;
    std::size_t from = 0;
    bool first = true;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) break;  // a line without its end was never finished
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        if (first) {
            if (line != kHeader) return {};
            first = false;
            continue;
        }
        const auto f = splitFields(line);
        if (f[0] == "installation" && f.size() == 2) {
            if (auto value = unescape(f[1]); value && folder) *folder = *value;
        } else if (f[0] == "file" && f.size() == 4) {
            JournalStep s;
            auto path = unescape(f[3]);
            if (!path || path->empty()) continue;
            s.path = *path;
            if (f[1] != "-" || f[2] != "-") {
                const auto size = parseNumber(f[1], 10);
                const auto sum = f[2].size() == 16 ? parseNumber(f[2], 16) : std::nullopt;
                if (!size || !sum) continue;
                s.signature = FileSignature{*size, *sum};
            }
            steps.push_back(std::move(s));
        } else if (f[0] == "rename" && f.size() == 3) {
            auto original = unescape(f[1]);
            auto path = unescape(f[2]);
            if (!original || !path || original->empty() || path->empty()) continue;
            steps.push_back({JournalStep::Kind::Rename, *path, *original, std::nullopt});
        } else if (f[0] == "folder" && f.size() == 2) {
            auto path = unescape(f[1]);
            if (!path || path->empty()) continue;
            steps.push_back({JournalStep::Kind::Folder, *path, {}, std::nullopt});
        }
    }
    return steps;
}

RunJournal::RunJournal(Platform& platform, std::string file, std::string folder,
                       std::unique_ptr<RunLock> lock)
    : platform_(platform), file_(std::move(file)), folder_(std::move(folder)) {
    lockFile_ = lockOf(file_);
    locks_.push_back(std::move(lock));
}

RunJournal::~RunJournal() = default;

std::unique_ptr<RunJournal> RunJournal::Open(Platform& platform, const std::string& folder) {
    const std::string name = runName(platform, folder);
    const std::string file = sibling(platform, name + ".journal");
    auto lock = platform.tryLock(sibling(platform, name + ".lock"));
    if (!lock) return nullptr;
    std::unique_ptr<RunJournal> journal(new RunJournal(platform, file, folder, std::move(lock)));
    std::string ignored;
    journal->inherited_ = undoJournal(platform, file, ignored);
    writeOrRemove(platform, file, folder, journal->inherited_);
    return journal;
}

bool RunJournal::lockAlso(const std::string& folder) {
    auto lock = platform_.tryLock(sibling(platform_, runName(platform_, folder) + ".lock"));
    if (!lock) return false;
    locks_.push_back(std::move(lock));
    return true;
}

void RunJournal::releaseAndForget() noexcept {
    if (!steps_.empty() || !inherited_.empty() || locks_.empty()) return;
    locks_.clear();  // first: Windows deletes no file that is open
    try {
        if (platform_.entryKind(lockFile_) == EntryKind::File) platform_.deleteFile(lockFile_);
    } catch (...) {
        // Another start opened it just now: an empty file stays, nothing more.
    }
}

void RunJournal::save(bool onDisk) {
    std::vector<JournalStep> all = inherited_;
    all.insert(all.end(), steps_.begin(), steps_.end());
    writeOrRemove(platform_, file_, folder_, all, onDisk);
}

void RunJournal::add(const JournalStep& step) {
    steps_.push_back(step);
    try {
        save();
    } catch (...) {
        steps_.pop_back();
        throw;
    }
}

void RunJournal::update(const JournalStep& step, bool onDisk) {
    for (JournalStep& s : steps_) {
        if (s.path == step.path) s = step;
    }
    save(onDisk);
}

void RunJournal::remove(const std::string& path) {
    steps_.erase(std::remove_if(steps_.begin(), steps_.end(),
                                [&](const JournalStep& s) { return s.path == path; }),
                 steps_.end());
    save();
}

void RecoverInterruptedRuns(Platform& platform) {
    try {
        const std::string folder = journalFolder(platform);
        for (const std::string& name : platform.listFiles(folder, "tavorin-run-*.journal")) {
            try {
                const std::string file = sibling(platform, name);
                auto lock = platform.tryLock(lockOf(file));
                if (!lock) continue;  // its run is still going
                std::string installation;
                bool madeByTheRun = false;
                const auto left = undoJournal(platform, file, installation, &madeByTheRun);
                writeOrRemove(platform, file, installation, left);
                if (left.empty() && madeByTheRun) {
                    // The run made the folder its journal is keyed by: nothing else ever takes
                    // this lock, and a lock file per killed run would pile up.
                    lock.reset();
                    if (platform.entryKind(lockOf(file)) == EntryKind::File)
                        platform.deleteFile(lockOf(file));
                }
            } catch (const PlatformError&) {
                // The next start tries again.
            }
        }
    } catch (const PlatformError&) {
    }
}

}  // namespace tavorin
