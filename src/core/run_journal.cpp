// The run journal and the installation lock.
#include "core/run_journal.h"

#include "core/folder_name.h"
#include "core/tavorin.h"
#include "core/text.h"
#include "platform/platform.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tavorin {
namespace {

constexpr const char* kHeader = "Tavorin run journal 2";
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

// Little-endian on every host; one plain load where the host is little-endian (a byte loop is
// not always turned into one, -O2 keeps it: a tenth of the speed on long demos).
std::uint64_t load64(const std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
        return v;
    }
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

constexpr const char* kHeaderV1 = "Tavorin run journal 1";
constexpr unsigned kLockWaitMs = 500;
constexpr unsigned kLockRetryMs = 50;

bool samePath(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// One name per installation folder, the same whatever its letter case or trailing separators.
std::string runName(Platform& platform, std::string folder) {
    while (folder.size() > 1 && folder.back() == platform.separator()) folder.pop_back();
    folder = LowerCase(folder);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(folder.data());
    return "tavorin-run-" + hex(fnv(kFnvOffset, bytes, folder.size()));
}

std::string inFolder(Platform& platform, const std::string& folder, const std::string& name) {
    return folder + platform.separator() + name;
}

std::string lockOf(const std::string& journalFile) {
    return journalFile.substr(0, journalFile.size() - std::string(".journal").size()) + ".lock";
}

// The lock, waiting a moment while another process only looks at it (tavorin-info).
std::unique_ptr<RunLock> takeLock(Platform& platform, const std::string& path) {
    for (unsigned waited = 0;; waited += kLockRetryMs) {
        if (auto lock = platform.tryLock(path)) return lock;
        if (waited >= kLockWaitMs) return nullptr;
        platform.pause(kLockRetryMs);
    }
}

// The journal's text; nothing when it cannot be read now (tried again at a later start).
std::optional<std::string> readJournal(Platform& platform, const std::string& file) {
    try {
        if (platform.entryKind(file) != EntryKind::File) return std::nullopt;
        auto in = platform.openBinary(file, OpenMode::Read);
        const auto bytes = in->read(1, kMaxJournal + 1);
        return std::string(bytes.begin(), bytes.end());
    } catch (const PlatformError&) {
        return std::nullopt;
    }
}

std::string nameOf(const std::string& path, char separator) {
    const std::size_t cut = path.find_last_of(separator == '\\' ? "\\/" : "/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string parentOf(const std::string& path, char separator) {
    const std::size_t cut = path.find_last_of(separator == '\\' ? "\\/" : "/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// path lies inside folder (at any depth), spelled as the launch spelled it, with no ".." on the
// way out of it.
bool inside(std::string_view path, std::string_view folder, char separator) {
    while (folder.size() > 1 && (folder.back() == separator || folder.back() == '/'))
        folder.remove_suffix(1);
    if (folder.empty() || path.size() <= folder.size() + 1) return false;
    if (!samePath(path.substr(0, folder.size()), folder)) return false;
    const char next = path[folder.size()];
    if (next != separator && !(separator == '\\' && next == '/')) return false;
    // A folder written with a trailing separator gives a doubled one: an empty part, harmless.
    const std::string_view rest = path.substr(folder.size() + 1);
    bool named = false;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = rest.find_first_of(separator == '\\' ? "\\/" : "/", from);
        const std::string_view part = rest.substr(from, at == std::string_view::npos ? at : at - from);
        if (part == "..") return false;
        named = named || (!part.empty() && part != ".");
        if (at == std::string_view::npos) return named;
        from = at + 1;
    }
}

bool wildcard(const char* pattern, const char* text) {
    for (; *pattern; ++pattern, ++text) {
        if (*pattern == '*') {
            for (const char* t = text;; ++t) {
                if (wildcard(pattern + 1, t)) return true;
                if (!*t) return false;
            }
        }
        if (!*text) return false;
        if (*pattern == '#' ? !std::isdigit(static_cast<unsigned char>(*text))
                            : std::tolower(static_cast<unsigned char>(*pattern)) !=
                                  std::tolower(static_cast<unsigned char>(*text)))
            return false;
    }
    return *text == 0;
}

// The names a launch stages ('#' a digit): the demo, the console script, Quake's pak and
// Hexen II's startup script.
bool stagedName(const std::string& name) {
    if (PakSlot(name)) return true;
    for (const char* pattern : {"tempdemo.*", "*_play.cfg", "hexen.rc"})
        if (wildcard(pattern, name.c_str())) return true;
    return false;
}

bool hasSignature(Platform& platform, const std::string& path, const FileSignature& signature) {
    if (platform.openBinary(path, OpenMode::Read)->length() != signature.size) return false;
    return SignatureOf(platform, path) == signature;
}

// What a step may still touch, as it is now: the one rule, for recovery and for the live run.
enum class Verdict {
    Undo,     // ours: delete it, rename it back, remove the folder
    Gone,     // nothing of ours is there any more: the step is done
    Pending,  // not now (a newer step of the journal still holds the name)
};

Verdict judge(Platform& platform, const JournalStep& step,
              const std::vector<JournalStep>& newerPending) {
    // Bytes identical to the signed ones prove the file whatever number the file system gives it
    // now (vfat and exFAT number a file anew when it is read back; FUSE, btrfs subvolumes and
    // disks numbered at boot change the volume): deleting or renaming them back loses nothing.
    const auto same = [&] {
        if (step.signature) return hasSignature(platform, step.path, *step.signature);
        return !step.identity || platform.fileIdentity(step.path) == *step.identity;
    };
    if (step.kind == JournalStep::Kind::File) {
        if (platform.entryKind(step.path) != EntryKind::File) return Verdict::Gone;
        // With neither signature nor identity, the step was written a moment before its file
        // was made: the name was free then, so whatever file is there is ours.
        return same() ? Verdict::Undo : Verdict::Gone;
    }
    if (step.kind == JournalStep::Kind::Rename) {
        if (platform.entryKind(step.path) != EntryKind::File) return Verdict::Gone;
        if (!same()) return Verdict::Gone;
        const bool heldByNewer =
            std::any_of(newerPending.begin(), newerPending.end(),
                        [&](const JournalStep& s) { return samePath(s.path, step.original); });
        if (heldByNewer) return Verdict::Pending;
        // The user has put a file of their own at the name since: theirs stays where it is.
        if (platform.entryKind(step.original) != EntryKind::None) return Verdict::Gone;
        return Verdict::Undo;
    }
    if (platform.entryKind(step.path) != EntryKind::Other) return Verdict::Gone;
    return Verdict::Undo;
}

void perform(Platform& platform, const JournalStep& step) {
    if (step.kind == JournalStep::Kind::File) {
        platform.deleteFile(step.path);
    } else if (step.kind == JournalStep::Kind::Rename) {
        platform.renameFile(step.path, step.original);
    } else {
        platform.removeFolder(step.path);
    }
}

bool isUnder(Platform& platform, const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == platform.separator();
}

// Undoes one step of a run that is gone. False when it should be tried again later.
bool undoLeftover(Platform& platform, const JournalStep& step,
                  const std::vector<JournalStep>& newerPending) {
    try {
        const Verdict verdict = judge(platform, step, newerPending);
        if (verdict == Verdict::Pending) return false;
        if (verdict == Verdict::Gone) return true;
        try {
            perform(platform, step);
        } catch (const PlatformError&) {
            // A folder with something not ours in it now stays, for good.
            if (step.kind == JournalStep::Kind::Folder && !platform.listFiles(step.path, "*").empty())
                return true;
            throw;
        }
        return true;
    } catch (const PlatformError&) {
        return false;
    }
}

// Undoes the record's steps that are ours, newest first; gives back those left for later, in
// order. Steps outside its folders are left alone and counted in ignored.
std::vector<JournalStep> undoRecord(Platform& platform, const JournalRecord& record,
                                    std::size_t& ignored) {
    std::vector<JournalStep> left;
    for (auto it = record.steps.rbegin(); it != record.steps.rend(); ++it) {
        if (!StepIsInItsFolders(record, *it, platform.separator())) {
            ++ignored;
            continue;
        }
        // A folder whose file of ours could not go yet waits with it for the next start.
        const bool holdsLeftover =
            it->kind == JournalStep::Kind::Folder &&
            std::any_of(left.begin(), left.end(),
                        [&](const JournalStep& s) { return isUnder(platform, s.path, it->path); });
        if (holdsLeftover || !undoLeftover(platform, *it, left)) left.insert(left.begin(), *it);
    }
    return left;
}

void writeOrRemove(Platform& platform, const std::string& file, JournalRecord record,
                   std::vector<JournalStep> steps, bool onDisk = true) {
    record.steps = std::move(steps);
    if (!record.steps.empty()) {
        if (onDisk)
            platform.writeFileDurably(file, JournalText(record));
        else
            platform.writeFileSoon(file, JournalText(record));
    } else if (platform.entryKind(file) == EntryKind::File) {
        platform.deleteFile(file);
    }
}

// Keeps a journal we do not obey whole out of the way of later starts, under a new name beside
// it (renamed, or with text: written there), and says so once. Nothing is lost when no name is
// free: the journal then stays where it is.
void setAside(Platform& platform, const std::string& file, const std::string& why,
              const std::string* text = nullptr) {
    std::string bad;
    for (int n = 1; n <= 20 && bad.empty(); ++n) {
        const std::string name = file + (n == 1 ? std::string() : "." + std::to_string(n)) + ".bad";
        if (platform.entryKind(name) == EntryKind::None) bad = name;
    }
    if (bad.empty()) return;
    if (text)
        platform.writeFileDurably(bad, *text);
    else
        platform.renameFile(file, bad);
    platform.messageBox("Tavorin " + why + " It is kept as " + bad +
                        ". Files that run placed in a game folder may still be there.");
}

// Undoes what the journal file records (its text, as read); gives back the record left for later
// (its steps those that could not be undone now), or nothing when there is no journal to go on
// with (set aside).
std::optional<JournalRecord> recoverJournal(Platform& platform, const std::string& file,
                                            const std::string& text) {
    auto record = text.size() > kMaxJournal ? std::nullopt : ParseJournal(text);
    if (!record) {
        setAside(platform, file, "could not read the record of an earlier run.");
        return std::nullopt;
    }
    std::size_t ignored = 0;
    auto left = undoRecord(platform, *record, ignored);
    if (ignored > 0) {
        // The steps of ours are undone; the whole record, the rest too, stays on file.
        setAside(platform, file,
                 "left alone files that the record of an earlier run names outside its game "
                 "folders.",
                 &text);
    }
    record->steps = std::move(left);
    return record;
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
    // The lanes stay in registers through a long run of stripes.
    std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    for (; n >= sizeof tail_; data += sizeof tail_, n -= sizeof tail_) {
        a = mix(a, load64(data));
        b = mix(b, load64(data + 8));
        c = mix(c, load64(data + 16));
        d = mix(d, load64(data + 24));
    }
    lanes_[0] = a, lanes_[1] = b, lanes_[2] = c, lanes_[3] = d;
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
    ScratchBytes buffer(1 << 16);
    for (;;) {
        const std::size_t n = file->readInto(s.size + 1, buffer.data(), buffer.size());
        if (n == 0) break;
        checksum.add(buffer.data(), n);
        s.size += n;
    }
    s.checksum = checksum.value();
    return s;
}

bool StepIsInItsFolders(const JournalRecord& record, const JournalStep& step, char separator) {
    if (record.privateFolder) {
        if (step.kind == JournalStep::Kind::Folder) return samePath(step.path, record.folder);
        return step.kind == JournalStep::Kind::File && inside(step.path, record.folder, separator) &&
               samePath(parentOf(step.path, separator), record.folder);
    }
    if (step.kind == JournalStep::Kind::Folder) return false;
    const auto inOne = [&](const std::string& path) {
        if (inside(path, record.folder, separator)) return true;
        return std::any_of(record.also.begin(), record.also.end(),
                           [&](const std::string& f) { return inside(path, f, separator); });
    };
    if (!inOne(step.path)) return false;
    if (step.kind == JournalStep::Kind::File) return stagedName(nameOf(step.path, separator));
    // The user's hexen.rc, set aside as hexen.bak beside it.
    return samePath(nameOf(step.path, separator), "hexen.bak") &&
           samePath(nameOf(step.original, separator), "hexen.rc") &&
           samePath(parentOf(step.path, separator), parentOf(step.original, separator));
}

std::string JournalText(const JournalRecord& record) {
    const auto identity = [](const std::optional<FileIdentity>& id) {
        return id ? hex(id->volume) + ":" + hex(id->file) : std::string("-");
    };
    std::string text = std::string(kHeader) + "\n";
    text += (record.privateFolder ? "private\t" : "installation\t") + escape(record.folder) + "\n";
    for (const std::string& also : record.also) text += "also\t" + escape(also) + "\n";
    for (const JournalStep& s : record.steps) {
        if (s.kind == JournalStep::Kind::File) {
            text += "file\t";
            text += s.signature ? std::to_string(s.signature->size) + "\t" + hex(s.signature->checksum)
                                : std::string("-\t-");
            text += "\t" + identity(s.identity) + "\t" + escape(s.path) + "\n";
        } else if (s.kind == JournalStep::Kind::Rename) {
            text += "rename\t";
            // The set-aside file's signature, where one was taken, comes first.
            if (s.signature)
                text += std::to_string(s.signature->size) + "\t" + hex(s.signature->checksum) + "\t";
            text += identity(s.identity) + "\t" + escape(s.original) + "\t" + escape(s.path) + "\n";
        } else {
            text += "folder\t" + escape(s.path) + "\n";
        }
    }
    return text;
}

namespace {
std::optional<std::optional<FileIdentity>> parseIdentity(const std::string& field) {
    if (field == "-") return std::optional<FileIdentity>();
    const std::size_t colon = field.find(':');
    if (colon != 16 || field.size() != 33) return std::nullopt;
    const auto volume = parseNumber(field.substr(0, 16), 16);
    const auto file = parseNumber(field.substr(17), 16);
    if (!volume || !file) return std::nullopt;
    return std::optional<FileIdentity>(FileIdentity{*volume, *file});
}

std::optional<std::string> parsePath(const std::string& field) {
    auto path = unescape(field);
    if (!path || path->empty()) return std::nullopt;
    return path;
}
}  // namespace

std::optional<JournalRecord> ParseJournal(const std::string& text) {
    JournalRecord record;
    bool haveFolder = false;
    int version = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos) return std::nullopt;  // cut short
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        if (version == 0) {
            if (line == kHeader) version = 2;
            else if (line == kHeaderV1) version = 1;
            else return std::nullopt;  // not a journal, or a newer one
            continue;
        }
        const auto f = splitFields(line);
        if ((f[0] == "installation" || f[0] == "private") && f.size() == 2 && !haveFolder) {
            auto folder = parsePath(f[1]);
            if (!folder) return std::nullopt;
            record.folder = *folder;
            record.privateFolder = f[0] == "private";
            haveFolder = true;
        } else if (f[0] == "also" && f.size() == 2 && version == 2) {
            auto folder = parsePath(f[1]);
            if (!folder) return std::nullopt;
            record.also.push_back(*folder);
        } else if (f[0] == "file" && f.size() == (version == 1 ? 4u : 5u)) {
            JournalStep s;
            auto path = parsePath(f.back());
            if (!path) return std::nullopt;
            s.path = *path;
            if (f[1] != "-" || f[2] != "-") {
                const auto size = parseNumber(f[1], 10);
                const auto sum = f[2].size() == 16 ? parseNumber(f[2], 16) : std::nullopt;
                if (!size || !sum) return std::nullopt;
                s.signature = FileSignature{*size, *sum};
            }
            if (version == 2) {
                auto identity = parseIdentity(f[3]);
                if (!identity) return std::nullopt;
                s.identity = *identity;
            }
            record.steps.push_back(std::move(s));
        } else if (f[0] == "rename" &&
                   (f.size() == (version == 1 ? 3u : 4u) || (version == 2 && f.size() == 6u))) {
            JournalStep s;
            s.kind = JournalStep::Kind::Rename;
            auto original = parsePath(f[f.size() - 2]);
            auto path = parsePath(f.back());
            if (!original || !path) return std::nullopt;
            s.original = *original;
            s.path = *path;
            if (f.size() == 6u) {
                const auto size = parseNumber(f[1], 10);
                const auto sum = f[2].size() == 16 ? parseNumber(f[2], 16) : std::nullopt;
                if (!size || !sum) return std::nullopt;
                s.signature = FileSignature{*size, *sum};
            }
            if (version == 2) {
                auto identity = parseIdentity(f[f.size() - 3]);
                if (!identity) return std::nullopt;
                s.identity = *identity;
            }
            record.steps.push_back(std::move(s));
        } else if (f[0] == "folder" && f.size() == 2) {
            auto path = parsePath(f[1]);
            if (!path) return std::nullopt;
            JournalStep s;
            s.kind = JournalStep::Kind::Folder;
            s.path = *path;
            record.steps.push_back(std::move(s));
        } else {
            return std::nullopt;
        }
    }
    if (!haveFolder) return std::nullopt;  // empty, or cut short before its folder
    return record;
}

RunJournal::RunJournal(Platform& platform, std::string file, JournalRecord record)
    : platform_(platform), file_(std::move(file)), record_(std::move(record)) {}

RunJournal::~RunJournal() = default;

std::unique_ptr<RunJournal> RunJournal::open(Platform& platform, const std::string& folder,
                                             bool privateFolder) {
    const std::string state = platform.stateFolder(true);
    const std::string name = runName(platform, folder);
    const std::string file = inFolder(platform, state, name + ".journal");
    auto lock = takeLock(platform, inFolder(platform, state, name + ".lock"));
    if (!lock) return nullptr;
    JournalRecord record;
    record.folder = folder;
    record.privateFolder = privateFolder;
    std::unique_ptr<RunJournal> journal(new RunJournal(platform, file, std::move(record)));
    journal->locks_.push_back(std::move(lock));
    // A record that is there but cannot be read now (a sharing violation, a read error) is never
    // written over: it may be all that says what an earlier run left in the game's folders.
    const auto text = readJournal(platform, file);
    if (!text && platform.entryKind(file) != EntryKind::None)
        throw LaunchRefused("Tavorin cannot play this demo now: it cannot read " + file +
                            ", its record of what an earlier run placed in " + folder +
                            ". It keeps that record; please try again in a moment.");
    if (auto left = text ? recoverJournal(platform, file, *text) : std::nullopt) {
        journal->inherited_ = left->steps;
        // The folders the leftovers may touch stay named.
        for (const std::string& f : left->also) journal->record_.also.push_back(f);
        if (!samePath(left->folder, folder)) journal->record_.also.push_back(left->folder);
    }
    journal->save();
    return journal;
}

std::unique_ptr<RunJournal> RunJournal::Open(Platform& platform, const std::string& folder) {
    return open(platform, folder, false);
}

std::unique_ptr<RunJournal> RunJournal::OpenPrivate(Platform& platform, const std::string& folder) {
    return open(platform, folder, true);
}

bool RunJournal::lockAlso(const std::string& folder) {
    // The same folder under another spelling is held already: a second lock of its name would
    // find the first and take this run for another.
    const std::string name = runName(platform_, folder);
    if (name == runName(platform_, record_.folder)) return true;
    for (const std::string& held : record_.also)
        if (name == runName(platform_, held)) return true;
    const std::string state = platform_.stateFolder(true);
    auto lock = takeLock(platform_, inFolder(platform_, state, name + ".lock"));
    if (!lock) return false;
    locks_.push_back(std::move(lock));
    record_.also.push_back(folder);
    return true;
}

void RunJournal::releaseAndForget() noexcept {
    if (!record_.steps.empty() || !inherited_.empty()) return;
    locks_.clear();
}

void RunJournal::save(bool onDisk) {
    if (platform_.recordsOnly() && !(inherited_.empty() && record_.steps.empty())) {
        // A look (tavorin-info) writes the journal once and without its text: nothing during a
        // look reads a journal back, whether a write succeeds does not depend on what it says,
        // and writing the same file again ends as the first time did.
        if (writtenInLook_) return;
        if (onDisk)
            platform_.writeFileDurably(file_, {});
        else
            platform_.writeFileSoon(file_, {});
        writtenInLook_ = true;
        return;
    }
    writtenInLook_ = false;
    std::vector<JournalStep> all = inherited_;
    all.insert(all.end(), record_.steps.begin(), record_.steps.end());
    writeOrRemove(platform_, file_, record_, std::move(all), onDisk);
}

void RunJournal::add(const JournalStep& step) {
    // A step recovery would not take back is never taken.
    if (!StepIsInItsFolders(record_, step, platform_.separator()))
        throw std::logic_error("a step outside the journal's folders: " + step.path);
    record_.steps.push_back(step);
    try {
        save();
    } catch (...) {
        record_.steps.pop_back();
        throw;
    }
}

void RunJournal::update(const JournalStep& step, bool onDisk) {
    for (JournalStep& s : record_.steps) {
        if (s.path == step.path) s = step;
    }
    save(onDisk);
}

void RunJournal::remove(const std::string& path) {
    auto& steps = record_.steps;
    steps.erase(std::remove_if(steps.begin(), steps.end(),
                               [&](const JournalStep& s) { return s.path == path; }),
                steps.end());
    save();
}

void RunJournal::undo(const std::string& path) {
    const auto& steps = record_.steps;
    const auto it = std::find_if(steps.begin(), steps.end(),
                                 [&](const JournalStep& s) { return s.path == path; });
    if (it == steps.end()) return;
    const JournalStep step = *it;
    // Every newer step still pending holds its name, as at recovery.
    std::vector<JournalStep> newer(it + 1, steps.end());
    const Verdict verdict = judge(platform_, step, newer);
    if (verdict == Verdict::Pending) throw PlatformError(err::FileExists);
    if (verdict == Verdict::Undo) perform(platform_, step);
    remove(path);
}

namespace {
// Journals of older versions, beside the settings file (and the program folder): recovered from
// the state folder from now on. Each is moved once its old lock is free and its new name too.
void moveOldJournals(Platform& platform, const std::string& state) {
    // The old journals moved so far, by name and checksum: one whose delete failed is never
    // imported, and obeyed, a second time.
    const std::string movedList = inFolder(platform, state, "tavorin-moved-journals.txt");
    std::vector<std::string> moved;
    try {
        if (platform.entryKind(movedList) == EntryKind::File) moved = platform.readTextLines(movedList);
    } catch (const PlatformError&) {
        return;  // not knowing what was moved, nothing is
    }
    const auto mark = [](const std::string& name, const std::string& text) {
        Checksum sum;
        sum.add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return name + "\t" + hex(sum.value());
    };
    std::vector<std::string> folders{platform.settingsFolder()};
    if (!samePath(platform.programFolder(), folders.front())) folders.push_back(platform.programFolder());
    for (const std::string& old : folders) {
        for (const std::string& name : platform.listFiles(old, "tavorin-run-*.journal")) {
            try {
                const std::string from = inFolder(platform, old, name);
                const std::string to = inFolder(platform, state, name);
                auto oldLock = platform.tryLock(lockOf(from));
                if (!oldLock) continue;  // an older version's run still plays
                auto newLock = platform.tryLock(lockOf(to));
                if (!newLock || platform.entryKind(to) != EntryKind::None) continue;
                const auto text = readJournal(platform, from);
                if (!text) continue;
                const std::string done = mark(name, *text);
                if (std::find(moved.begin(), moved.end(), done) == moved.end()) {
                    moved.push_back(done);
                    std::string list;
                    for (const std::string& line : moved) list += line + "\n";
                    // Listed before it is copied: a crash between the two loses its steps
                    // rather than obeying them twice.
                    platform.writeFileDurably(movedList, list);
                    platform.writeFileDurably(to, *text);
                }
                platform.deleteFile(from);
            } catch (const PlatformError&) {
                // The next start tries again.
            }
        }
        // Their lock files: each goes with its lock, once nobody holds it.
        for (const std::string& name : platform.listFiles(old, "tavorin-run-*.lock")) {
            try {
                platform.tryLock(inFolder(platform, old, name));
            } catch (const PlatformError&) {
            }
        }
    }
}
}  // namespace

void RecoverInterruptedRuns(Platform& platform) {
    std::string state;
    try {
        state = platform.stateFolder(false);
        if (platform.entryKind(state) != EntryKind::Other) {
            // No run has needed the state folder yet: only older versions' journals can exist.
            bool any = false;
            for (const std::string& old : {platform.settingsFolder(), platform.programFolder()})
                any = any || !platform.listFiles(old, "tavorin-run-*").empty();
            if (!any) return;
            state = platform.stateFolder(true);
        }
        moveOldJournals(platform, state);
        for (const std::string& name : platform.listFiles(state, "tavorin-run-*.journal")) {
            try {
                const std::string file = inFolder(platform, state, name);
                auto lock = platform.tryLock(lockOf(file));
                if (!lock) continue;  // its run is still going
                const auto text = readJournal(platform, file);
                if (!text) continue;  // unreadable now: the next start reads it
                if (auto left = recoverJournal(platform, file, *text))
                    writeOrRemove(platform, file, *left, left->steps);
            } catch (const PlatformError&) {
                // The next start tries again.
            }
        }
        // Lock files of killed runs (Linux keeps them after a kill): each goes with its lock.
        for (const std::string& name : platform.listFiles(state, "tavorin-run-*.lock")) {
            try {
                platform.tryLock(inFolder(platform, state, name));
            } catch (const PlatformError&) {
            }
        }
    } catch (const PlatformError&) {
    }
}

}  // namespace tavorin
