// Linux platform layer.
#include "platform/posix/posix_platform.h"

#include "platform/posix/resolve_case.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <iostream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavorin {
namespace {

// A path that exists as written is its own resolution (the first look of resolveCase is this
// very lstat), so one call answers both; any other path, or one with a trailing separator, is
// resolved first.
bool lstatResolved(const std::string& written, struct stat& st) {
    if (!written.empty() && written.back() != '/' && ::lstat(written.c_str(), &st) == 0) return true;
    return ::lstat(resolveCase(written).c_str(), &st) == 0;
}

// errno in the one error scheme both platforms share.
long fromErrno(int e, long missing = err::FileNotFound) {
    switch (e) {
    case ENOENT: return missing;
    case ENOTDIR: return err::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return err::AccessDenied;
    case EBUSY:
    case ETXTBSY: return err::FileInUse;
    case EEXIST:
    case ENOTEMPTY: return err::FileExists;
    case ENOSPC:
    case EDQUOT: return err::DiskFull;
    case EINVAL:
    case ENAMETOOLONG: return err::InvalidArgument;
    default: return err::Unexpected;
    }
}

[[noreturn]] void fail(int e, long missing = err::FileNotFound) {
    throw PlatformError(fromErrno(e, missing));
}

// A missing file whose folder exists is "file not found"; otherwise "path not found".
long missingKind(const std::string& path) {
    auto cut = path.rfind('/');
    if (cut == std::string::npos) return err::FileNotFound;
    std::string folder = cut == 0 ? "/" : path.substr(0, cut);
    struct stat st {};
    return (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? err::FileNotFound
                                                                    : err::PathNotFound;
}

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

struct Dir {
    DIR* d;
    explicit Dir(const std::string& path) : d(::opendir(path.c_str())) {}
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    ~Dir() {
        if (d) ::closedir(d);
    }
};

char lowerChar(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Windows wildcards: * and ? in any case; "*.*" matches names without a dot as well.
bool wildcardMatch(const char* p, const char* s) {
    if (std::strcmp(p, "*.*") == 0) return true;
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

void splitPath(const std::string& path, std::string& folder, std::string& name) {
    auto cut = path.rfind('/');
    if (cut == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = cut == 0 ? "/" : path.substr(0, cut);
        name = path.substr(cut + 1);
    }
}

std::string readWhole(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class PosixFile : public BinaryFile {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    std::uint64_t length() override {
        struct stat st {};
        if (::fstat(fd_.fd, &st) != 0) fail(errno);
        return static_cast<std::uint64_t>(st.st_size);
    }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override {
        std::vector<std::uint8_t> out(n);
        out.resize(readInto(pos, out.data(), n));
        return out;
    }
    std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) override {
        if (pos < 1) return 0;
        std::size_t got = 0;
        while (got < n) {
            ssize_t r = ::pread(fd_.fd, buffer + got, n - got, static_cast<off_t>(pos - 1 + got));
            if (r < 0) {
                if (errno == EINTR) continue;
                fail(errno);
            }
            if (r == 0) break;
            got += static_cast<std::size_t>(r);
        }
        return got;
    }
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        if (pos < 1) throw PlatformError(err::InvalidArgument);
        std::size_t done = 0;
        while (done < n) {
            ssize_t w = ::pwrite(fd_.fd, data + done, n - done, static_cast<off_t>(pos - 1 + done));
            if (w < 0) {
                if (errno == EINTR) continue;
                fail(errno);
            }
            done += static_cast<std::size_t>(w);
        }
    }
    std::uint64_t copyFrom(BinaryFile& fromFile, std::uint64_t fromPos, std::uint64_t pos,
                           std::uint64_t n, const Seen& seen) override {
        // Bytes someone must see (a signature) are read by a helper and written from its
        // buffers here, side by side. Measured on ext4 with the Quake II patch's one-byte shift
        // (bench/staging_bench): about as fast as cp; the kernel's copy with the bytes read back
        // behind it took 1.3 times as long, and one thread reading and writing 1.5 times.
        // What nobody needs to see the kernel copies.
        auto* from = dynamic_cast<PosixFile*>(&fromFile);
        if (from && seen && n > kShownBesideFrom)
            return copyShownBeside(fromFile, fromPos, pos, n, seen);
        if (!from || seen || fromPos < 1 || pos < 1)
            return BinaryFile::copyFrom(fromFile, fromPos, pos, n, seen);
        auto in = static_cast<off_t>(fromPos - 1), out = static_cast<off_t>(pos - 1);
        std::uint64_t done = 0;
        while (done < n) {
            const ssize_t r = ::copy_file_range(
                from->fd_.fd, &in, fd_.fd, &out,
                static_cast<std::size_t>(std::min<std::uint64_t>(n - done, 1u << 30)), 0);
            if (r > 0) {
                done += static_cast<std::uint64_t>(r);
                continue;
            }
            if (r == 0) break;  // the source ended
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
                errno != EBADF && errno != EPERM)
                fail(errno);
            // Where the kernel cannot (another file system on an older kernel, a special file
            // system), the rest goes through a buffer from where it stopped.
            return done + BinaryFile::copyFrom(fromFile, fromPos + done, pos + done, n - done);
        }
        return done;
    }

private:
    Fd fd_;
};

}  // namespace

PosixPlatform::PosixPlatform(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine_ += ' ';
        commandLine_ += argv[i];
    }
}

std::string PosixPlatform::programFolder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<std::size_t>(n));
    auto cut = exe.rfind('/');
    return cut == 0 ? "/" : exe.substr(0, cut);
}

std::string PosixPlatform::accountHome() {
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? user->pw_dir : "/";
}

std::string PosixPlatform::settingsFolder() {
    const std::string program = programFolder();
    if (::access(program.c_str(), W_OK) == 0) return program;
    // An installed, read-only program folder: the user's own configuration folder.
    const std::string base = userFolder(UserFolder::Config);
    // Made on first use, so that saving the options finds its folder; a failure shows when the
    // settings are written.
    const std::string folder = base + "/tavorin";
    if (!makeSettingsFolder) return folder;
    ::mkdir(base.c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

namespace {
// The lock files this process holds: ending the program does not unwind, so it removes them
// itself (while they are still held, as a lock's own release does).
std::set<std::string>& heldLockFiles() {
    static std::set<std::string> files;
    return files;
}
}  // namespace

void PosixPlatform::endProgram() {
    runBeforeEnd();
    for (const std::string& lock : heldLockFiles()) ::unlink(lock.c_str());
    std::fflush(nullptr);
    ::_exit(0);
}

std::string PosixPlatform::readProfileString(const std::string& section, const std::string& key,
                                             const std::string& def, const std::string& written) {
    const std::string path = resolveCase(written);
    bool ok = false;
    std::string text = readWhole(path, ok);
    std::optional<std::string> value;
    if (ok) value = profile::read(text, section, key);
    std::string out = value ? *value : def;
    profile::cutToMaxValue(out);
    return out;
}

namespace {
// Writes text to a new file beside path, on disk, then renames it over path.
bool replaceDurably(const std::string& path, const std::string& text, mode_t mode,
                    bool onDisk = true) {
    const std::string temp = path + ".new";
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) ok = false;
        else done += static_cast<std::size_t>(w);
    }
    ok = ok && (!onDisk || ::fsync(fd) == 0);
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        return false;
    }
    if (!onDisk) return true;
    // The rename itself is on disk once the folder is.
    std::string folder, name;
    splitPath(path, folder, name);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
}  // namespace

namespace {
// The file a settings path stands for: a symbolic link is followed to its target (chains too),
// so that saving replaces the target and the link stays.
std::string settingsTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buf(static_cast<std::size_t>(PATH_MAX));
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) return path;
        std::string target(buf.data(), static_cast<std::size_t>(n));
        if (target.front() != '/') {
            const auto cut = path.rfind('/');
            if (cut != std::string::npos) target = path.substr(0, cut + 1) + target;
        }
        path = target;
    }
    return path;
}
}  // namespace

bool PosixPlatform::writeProfileString(const std::string& section, const std::string& key,
                                       const std::string& value, const std::string& path) {
    const std::string target = settingsTarget(resolveCase(path));
    bool existed = false;
    std::string text = readWhole(target, existed);
    struct stat st {};
    const bool present = ::stat(target.c_str(), &st) == 0;
    if (present && (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;
    if (present && !existed) return false;  // unreadable: saving would lose its other lines
    text = profile::write(text, section, key, value);
    // A new file beside the old one, then a rename: a failed or interrupted save leaves the old
    // file as it was.
    return replaceDurably(target, text, present ? (st.st_mode & 07777) : 0644);
}

void PosixPlatform::copyFile(const std::string& fromWritten, const std::string& toWritten) {
    const std::string from = resolveCase(fromWritten), to = resolveCase(toWritten);
    int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0) fail(errno, missingKind(from));
    Fd inGuard(in);
    struct stat st {};
    if (::fstat(in, &st) != 0) fail(errno);
    if (S_ISDIR(st.st_mode)) throw PlatformError(err::AccessDenied);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) fail(errno, err::PathNotFound);
    Fd outGuard(out);
    std::vector<char> buf(1 << 20);
    for (;;) {
        ssize_t r = ::read(in, buf.data(), buf.size());
        if (r < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (r == 0) break;
        ssize_t done = 0;
        while (done < r) {
            ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(r - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                fail(errno);
            }
            done += w;
        }
    }
}

void PosixPlatform::deleteFile(const std::string& written) {
    const std::string path = resolveCase(written);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw PlatformError(err::AccessDenied);
    if (::unlink(path.c_str()) != 0) fail(errno, missingKind(path));
}

void PosixPlatform::renameFile(const std::string& fromWritten, const std::string& toWritten) {
    const std::string from = resolveCase(fromWritten);
    std::string to = resolveCase(toWritten);
    // A new spelling of the same name: Windows renames it, as the new name is written.
    if (to == from) to = to.substr(0, to.rfind('/') + 1) + toWritten.substr(toWritten.rfind('/') + 1);
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) fail(errno, missingKind(from));
    // Windows refuses to rename onto an existing name; rename(2) would replace it.
    if (::lstat(to.c_str(), &st) == 0) throw PlatformError(err::FileExists);
    if (::rename(from.c_str(), to.c_str()) != 0) fail(errno, err::PathNotFound);
}

void PosixPlatform::createFolder(const std::string& written) {
    const std::string path = resolveCase(written);
    if (::mkdir(path.c_str(), 0755) != 0) fail(errno, err::PathNotFound);
}

std::string PosixPlatform::lookUpEntry(const std::string& path) {
    std::string folder, name;
    struct stat st {};
    if (!path.empty() && path.back() != '/' && ::lstat(path.c_str(), &st) == 0) {
        splitPath(path, folder, name);
        return name.empty() || name[0] == '.' ? std::string() : name;
    }
    std::string trimmed = resolveCase(path);
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    splitPath(trimmed, folder, name);
    if (name.empty() || name[0] == '.') return {};
    return ::lstat(trimmed.c_str(), &st) == 0 ? name : std::string();
}

bool PosixPlatform::entryExists(const std::string& path) {
    struct stat st {};
    return lstatResolved(path, st);
}

std::string PosixPlatform::findFirstFile(const std::string& pattern) {
    std::string folder, name;
    splitPath(pattern.empty() ? std::string("*") : pattern, folder, name);
    if (name.empty()) return {};
    folder = resolveCase(folder);
    Dir dir(folder);
    if (!dir.d) return {};
    std::vector<std::string> matches;
    while (dirent* e = ::readdir(dir.d)) {
        std::string entry = e->d_name;
        if (entry[0] == '.' || !wildcardMatch(name.c_str(), entry.c_str())) continue;
        struct stat st {};
        std::string full = (folder == "/" ? "" : folder) + "/" + entry;
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) matches.push_back(entry);
    }
    if (matches.empty()) return {};
    return *std::min_element(matches.begin(), matches.end());
}

void PosixPlatform::setCurrentFolder(const std::string& written) {
    const std::string path = resolveCase(written);
    if (::chdir(path.c_str()) != 0) fail(errno, missingKind(path));
}

std::string PosixPlatform::currentFolder() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::unique_ptr<BinaryFile> PosixPlatform::openBinary(const std::string& written, OpenMode mode) {
    // O_NONBLOCK: opening a pipe must not wait for a writer; only ordinary files are read. A new
    // file is made only where no entry is, a link included.
    const int flags = (mode == OpenMode::Read        ? O_RDONLY
                       : mode == OpenMode::ReadWrite ? O_RDWR
                                                     : O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW) |
                      O_NONBLOCK | O_CLOEXEC;
    // An existing file opens as written: what opens there exists as written, which is what its
    // resolution would have given. A new file's name is resolved first, always.
    int fd = mode == OpenMode::CreateNew ? -1 : ::open(written.c_str(), flags);
    if (fd < 0) {
        const std::string path = resolveCase(written);
        fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0) fail(errno, missingKind(path));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw PlatformError(err::AccessDenied);
    }
    return std::make_unique<PosixFile>(fd);
}

EntryKind PosixPlatform::entryKind(const std::string& written) {
    struct stat st {};
    if (!lstatResolved(written, st))
        return (errno == ENOENT || errno == ENOTDIR) ? EntryKind::None : EntryKind::Other;
    return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

void PosixPlatform::copyToNewFile(const std::string& fromWritten, const std::string& toWritten) {
    const std::string from = resolveCase(fromWritten), to = resolveCase(toWritten);
    int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) fail(errno, missingKind(from));
    Fd inGuard(in);
    struct stat st {};
    if (::fstat(in, &st) != 0) fail(errno);
    if (!S_ISREG(st.st_mode)) throw PlatformError(err::AccessDenied);
    // O_EXCL refuses any entry at `to`, a link (dangling or not) included; nothing is followed.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) fail(errno, err::PathNotFound);
    Fd outGuard(out);
    std::vector<char> buf;
    try {
        // The bytes need no change: the kernel copies them (or shares them, where the file
        // system can) without passing them through us. Where it cannot (another file system on
        // an older kernel, a special file system), the copy goes on through a buffer from where
        // it stopped: both ends' positions have moved by what was copied.
        for (bool inKernel = true; inKernel;) {
            const ssize_t r = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
            if (r > 0) continue;
            if (r == 0) break;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
                errno != EBADF && errno != EPERM)
                fail(errno);
            inKernel = false;
            buf.resize(1 << 20);
        }
        for (; !buf.empty();) {
            ssize_t r = ::read(in, buf.data(), buf.size());
            if (r < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                fail(errno);
            }
            if (r == 0) break;
            ssize_t done = 0;
            while (done < r) {
                ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(r - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    fail(errno);
                }
                done += w;
            }
        }
        if (::close(out) != 0) {
            out = -1;
            fail(errno);
        }
        outGuard.fd = -1;
    } catch (...) {
        // Never leave half a file: the name was ours alone, O_EXCL made it.
        ::unlink(to.c_str());
        throw;
    }
}

namespace {
class PosixLock : public RunLock {
public:
    PosixLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
        heldLockFiles().insert(path_);
    }
    // The file goes while the lock is still held: a start that opened it meanwhile finds, once
    // it has the lock, that its file is no longer the one at the name, and tries again.
    ~PosixLock() override {
        ::unlink(path_.c_str());
        heldLockFiles().erase(path_);
    }

private:
    Fd fd_;  // closing it releases the lock (after the unlink above)
    std::string path_;
};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

namespace {
// A lock file's path: its folder as the disk spells it, its name ours exactly (we make every lock
// file), so that looking at a missing lock lists no folder.
std::string lockPath(const std::string& written) {
    const auto cut = written.rfind('/');
    if (cut == std::string::npos || cut == 0) return resolveCase(written);
    return resolveCase(written.substr(0, cut)) + written.substr(cut);
}
}  // namespace

std::unique_ptr<RunLock> PosixPlatform::tryLock(const std::string& written) {
    const std::string path = lockPath(written);
    for (int attempt = 0;; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) fail(errno, err::PathNotFound);
        Fd guard(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) return nullptr;
            fail(errno);
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0) fail(errno);
        if (::lstat(path.c_str(), &named) == 0 && sameFile(held, named)) {
            guard.fd = -1;
            return std::make_unique<PosixLock>(fd, path);
        }
        // Its run let go and removed the file just now: the lock is the new file's.
        if (attempt >= 8) return nullptr;
    }
}

bool PosixPlatform::lockHeld(const std::string& written) {
    const std::string path = lockPath(written);
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;  // no lock file: nobody holds it
    Fd guard(fd);
    // A shared lock for a moment: a start trying the lock meanwhile waits a little and retries.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    return false;
}

std::string PosixPlatform::stateFolder(bool create) {
    const std::string base = userFolder(UserFolder::State);
    const std::string folder = base + "/tavorin";
    if (!create) return folder;
    // Every missing level, private to the user as the base directory rules ask.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/') continue;
        const std::string level = folder.substr(0, at);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) fail(errno, err::PathNotFound);
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) fail(errno, err::PathNotFound);
    if (!S_ISDIR(st.st_mode)) throw PlatformError(err::PathNotFound);
    return folder;
}

FileIdentity PosixPlatform::fileIdentity(const std::string& written) {
    const std::string path = resolveCase(written);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) fail(errno, missingKind(path));
    if (!S_ISREG(st.st_mode)) throw PlatformError(err::AccessDenied);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void PosixPlatform::writeFileDurably(const std::string& written, const std::string& text) {
    const std::string path = resolveCase(written);
    if (!replaceDurably(path, text, 0600)) fail(errno, err::PathNotFound);
}

void PosixPlatform::writeFileSoon(const std::string& written, const std::string& text) {
    const std::string path = resolveCase(written);
    if (!replaceDurably(path, text, 0600, false)) fail(errno, err::PathNotFound);
}

std::vector<std::string> PosixPlatform::listFiles(const std::string& written,
                                                  const std::string& pattern) {
    const std::string folder = resolveCase(written);
    std::vector<std::string> names;
    Dir dir(folder);
    if (!dir.d) return names;
    while (dirent* e = ::readdir(dir.d)) {
        const std::string entry = e->d_name;
        if (!wildcardMatch(pattern.c_str(), entry.c_str())) continue;
        if (entryKind((folder == "/" ? "" : folder) + "/" + entry) == EntryKind::File)
            names.push_back(entry);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string PosixPlatform::cacheFolder() {
    // Not TMPDIR: /tmp is memory on many systems, and an unpacked demo stays for a whole game.
    std::string base = userFolder(UserFolder::Cache);
    const std::string folder = base + "/tavorin";
    // Every missing level is made private to the user; existing ones are left as they are.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/') continue;
        const std::string level = folder.substr(0, at);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) fail(errno, err::PathNotFound);
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) fail(ENOTDIR, err::PathNotFound);
    return folder;
}

std::string PosixPlatform::createPrivateFolder() {
    std::string pattern = cacheFolder() + "/run-XXXXXX";
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(pattern.data())) fail(errno, err::PathNotFound);
    return pattern;
}

void PosixPlatform::removeFolder(const std::string& written) {
    const std::string path = resolveCase(written);
    if (::rmdir(path.c_str()) != 0) fail(errno, err::PathNotFound);
}

std::vector<std::string> PosixPlatform::readTextLines(const std::string& written) {
    const std::string path = resolveCase(written);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        struct stat st {};
        throw PlatformError(::stat(path.c_str(), &st) == 0 ? err::AccessDenied : missingKind(path));
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

namespace {

// What a started game writes: passed through to our own standard output and error, and its last
// lines kept for a message should it end at once.
class OutputTap {
public:
    static constexpr std::size_t kLines = 10;
    // An engine often prints why it stops on its standard error, then many lines of shutting
    // down on its standard output: the last few error lines are kept too, and shown first when
    // the other lines have pushed them out of the last ones.
    static constexpr std::size_t kErrorLines = 3;

    // Reads the two pipes until both close (the game and everything that inherited them ended).
    void run(int out, int err) {
        // A closed output of ours must not end the program: writes to it fail quietly here.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        const int targets[2] = {STDOUT_FILENO, STDERR_FILENO};
        std::string partial[2];
        char buffer[4096];
        for (int open = 2; open > 0;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    if (!partial[i].empty()) keep(std::move(partial[i]), i == 1);
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                    continue;
                }
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(targets[i], buffer + done, n - done);
                    if (w <= 0) break;  // our own output is gone: keep reading all the same
                    done += w;
                }
                for (ssize_t k = 0; k < n; ++k) {
                    if (buffer[k] == '\n') {
                        keep(std::move(partial[i]), i == 1);
                        partial[i].clear();
                    } else if (buffer[k] != '\r') {
                        partial[i] += buffer[k];
                    }
                }
            }
        }
        std::lock_guard<std::mutex> guard(mutex_);
        closed_ = true;
    }

    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<std::string> out;
        const std::uint64_t first = lines_.empty() ? count_ : lines_.front().number;
        for (const Line& e : errors_)
            if (e.number < first) out.push_back(e.text);
        for (const Line& l : lines_) out.push_back(l.text);
        return out;
    }
    bool closed() {
        std::lock_guard<std::mutex> guard(mutex_);
        return closed_;
    }

private:
    void keep(std::string raw, bool error) {
        // Colour codes and other control characters mean nothing in a message box.
        std::string line;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(raw[i]);
            if (c == 0x1B && i + 1 < raw.size() && raw[i + 1] == '[') {
                for (i += 2; i < raw.size() && (raw[i] < 0x40 || raw[i] > 0x7E); ++i) {
                }
                continue;
            }
            if (c >= 0x20 || c == '\t') line += raw[i];
        }
        if (line.find_first_not_of(" \t") == std::string::npos) return;
        std::lock_guard<std::mutex> guard(mutex_);
        const std::uint64_t number = count_++;
        if (error) {
            errors_.push_back({line, number});
            if (errors_.size() > kErrorLines) errors_.pop_front();
        }
        lines_.push_back({std::move(line), number});
        if (lines_.size() > kLines) lines_.pop_front();
    }

    struct Line {
        std::string text;
        std::uint64_t number;  // in the order the lines came, both outputs counted
    };
    std::mutex mutex_;
    std::deque<Line> lines_, errors_;
    std::uint64_t count_ = 0;
    bool closed_ = false;
};

struct Started {
    std::chrono::steady_clock::time_point at;
    std::shared_ptr<OutputTap> tap;  // null when the output could not be tapped
};
std::map<ProcessId, Started>& startedProcesses() {
    static std::map<ProcessId, Started> started;
    return started;
}

}  // namespace

ProcessId PosixPlatform::startProcess(const std::string& commandLine, const std::string& program) {
    // Split at runs of blanks, nothing quoted, as the game's own parser will see it; the program's
    // name is one word whatever blanks it holds.
    std::vector<std::string> words;
    const bool named = !program.empty() && commandLine.compare(0, program.size(), program) == 0;
    if (named) words.push_back(program);
    std::istringstream in(named ? commandLine.substr(program.size()) : commandLine);
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) throw PlatformError(err::FileNotFound);
    words[0] = resolveCase(words[0]);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    const std::string file = words[0];
    struct stat st {};
    bool inCurrent = file.find('/') == std::string::npos && ::stat(file.c_str(), &st) == 0 &&
                     S_ISREG(st.st_mode);
    // The game's output goes through pipes of ours; without them it goes straight to ours.
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const bool tapped = ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0;
    if (tapped) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    }
    // What the game leaves running when it ends comes to us rather than to the system's first
    // process, so that its successors can be told from the desktop's programs by their parents.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    pid_t pid = 0;
    int rc;
    if (file.find('/') != std::string::npos || inCurrent) {
        std::string path = inCurrent ? "./" + file : file;
        rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    } else {
        rc = ::posix_spawnp(&pid, file.c_str(), &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {out[1], err[1]})
        if (fd >= 0) ::close(fd);
    if (rc != 0 || !tapped) {
        for (int fd : {out[0], err[0]})
            if (fd >= 0) ::close(fd);
    }
    if (rc != 0) throw PlatformError(fromErrno(rc));
    Started started{std::chrono::steady_clock::now(), nullptr};
    if (tapped) {
        started.tap = std::make_shared<OutputTap>();
        // Detached: a copy the game leaves running may hold the pipes long after it ends.
        std::thread([tap = started.tap, o = out[0], e = err[0]] { tap->run(o, e); }).detach();
    }
    startedProcesses()[static_cast<ProcessId>(pid)] = started;
    return static_cast<ProcessId>(pid);
}

void PosixPlatform::startProgramFile(const std::string& written) {
    const std::string path = resolveCase(written);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) throw PlatformError(fromErrno(rc, missingKind(path)));
}

void PosixPlatform::waitForProcess(ProcessId id) {
    int status = 0;
    while (::waitpid(static_cast<pid_t>(id), &status, 0) < 0 && errno == EINTR) {
    }
    startedProcesses().erase(id);
}

ProcessEnd PosixPlatform::waitForProcessEnd(ProcessId id) {
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(static_cast<pid_t>(id), &status, 0)) < 0 && errno == EINTR) {
    }
    ProcessEnd end;
    auto& all = startedProcesses();
    const auto it = all.find(id);
    const auto now = std::chrono::steady_clock::now();
    if (it != all.end()) end.seconds = std::chrono::duration<double>(now - it->second.at).count();
    if (got == static_cast<pid_t>(id)) {
        if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) end.status = 128 + WTERMSIG(status);
    }
    if (it != all.end() && it->second.tap) {
        // What it wrote just before it ended may still be in the pipe: a moment for the reader.
        for (int i = 0; i < 20 && !it->second.tap->closed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        end.lastLines = it->second.tap->lines();
    }
    if (it != all.end()) all.erase(it);
    return end;
}

namespace {
// Each running process's id and the program it runs ("/proc/<pid>/exe", empty where it cannot be
// read: another user's process, a kernel thread, or gone).
template <typename Visit>
void forEachProcess(Visit visit) {
    Dir dir("/proc");
    if (!dir.d) return;
    while (dirent* e = ::readdir(dir.d)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        char target[PATH_MAX];
        const std::string link = std::string("/proc/") + e->d_name + "/exe";
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        visit(static_cast<pid_t>(pid), n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string());
    }
}
}  // namespace

std::vector<ProcessId> PosixPlatform::processesInFolder(const std::string& written) {
    std::vector<ProcessId> found;
    char real[PATH_MAX];
    if (!::realpath(resolveCase(written).c_str(), real)) return found;
    std::string folder = real;
    if (folder.back() != '/') folder += '/';
    const pid_t self = ::getpid();
    forEachProcess([&](pid_t pid, const std::string& exe) {
        if (pid != self && !exe.empty() && exe.compare(0, folder.size(), folder) == 0)
            found.push_back(static_cast<ProcessId>(pid));
    });
    std::sort(found.begin(), found.end());
    return found;
}

namespace {
// The fields of /proc/<pid>/stat from the third on (the state first); none when the process is
// gone. The name before them, in parentheses, may hold blanks and parentheses itself, so they
// count from its last closing one.
std::vector<std::string> statFields(ProcessId id) {
    std::ifstream in("/proc/" + std::to_string(id) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat)) return {};
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(stat.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}
}  // namespace

std::uint64_t PosixPlatform::processStartTime(ProcessId id) {
    // Field 22: clock ticks from boot to its start.
    const auto fields = statFields(id);
    return fields.size() > 22 - 3 ? std::strtoull(fields[22 - 3].c_str(), nullptr, 10) : 0;
}

void PosixPlatform::waitForOtherProcess(ProcessId id) {
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(fd);
        // One a game left behind came to us: ours to reap once it ends (not one whose end
        // waitForProcessEnd will tell).
        if (!startedProcesses().count(id)) ::waitpid(static_cast<pid_t>(id), nullptr, WNOHANG);
        return;
    }
    if (errno == ESRCH) return;  // gone already
#endif
    // Without process descriptors: look until it is gone or only a zombie is left.
    for (auto fields = statFields(id); !fields.empty() && fields[0] != "Z"; fields = statFields(id))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

std::vector<RunningProcess> PosixPlatform::runningProcesses() {
    std::vector<RunningProcess> all;
    forEachProcess([&](pid_t pid, std::string exe) {
        const auto fields = statFields(static_cast<ProcessId>(pid));
        if (fields.size() <= 22 - 3) return;  // gone meanwhile
        RunningProcess process;
        process.id = static_cast<ProcessId>(pid);
        process.parent = static_cast<ProcessId>(std::strtoul(fields[4 - 3].c_str(), nullptr, 10));
        process.started = std::strtoull(fields[22 - 3].c_str(), nullptr, 10);
        if (!exe.empty()) {
            // A program replaced while it runs (an update) is still that program.
            constexpr std::string_view kDeleted = " (deleted)";
            if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted))
                exe.resize(exe.size() - kDeleted.size());
            process.name = exe.substr(exe.rfind('/') + 1);
        }
        all.push_back(std::move(process));
    });
    return all;
}

ProcessId PosixPlatform::ownProcessId() { return static_cast<ProcessId>(::getpid()); }

namespace {
class InotifyWatch : public ReadWatch {
public:
    explicit InotifyWatch(int fd) : fd_(fd) {}
    ~InotifyWatch() override { ::close(fd_); }
    bool read() override {
        alignas(inotify_event) char events[4096];
        while (!seen_) {
            const ssize_t n = ::read(fd_, events, sizeof events);
            if (n <= 0) break;  // nothing more for now
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                // Events lost to a full queue were opens and reads too: nothing else is watched.
                if (event->mask & (IN_OPEN | IN_ACCESS | IN_Q_OVERFLOW)) seen_ = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return seen_;
    }

private:
    int fd_;
    bool seen_ = false;
};
}  // namespace

std::unique_ptr<ReadWatch> PosixPlatform::watchReads(const std::string& path) {
    // inotify rather than the access time, which relatime keeps only now and then.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::inotify_add_watch(fd, resolveCase(path).c_str(), IN_OPEN | IN_ACCESS | IN_DONT_FOLLOW) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<InotifyWatch>(fd);
}

std::string PosixPlatform::linkTarget(const std::string& path) {
    char* resolved = ::realpath(resolveCase(path).c_str(), nullptr);
    if (!resolved) return {};
    std::string target = resolved;
    std::free(resolved);
    return target;
}

std::string PosixPlatform::environmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

bool PosixPlatform::folderWritable(const std::string& written) {
    const std::string path = resolveCase(written);
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), W_OK | X_OK) == 0;
}

void PosixPlatform::openWebAddress(const std::string& address) {
    std::string a = address;
    char opener[] = "xdg-open";
    char* argv[] = {opener, a.data(), nullptr};
    pid_t pid = 0;
    ::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
}

Answer PosixPlatform::messageBox(const std::string& text, MessageKind kind) {
    std::string shown = text;
    std::replace(shown.begin(), shown.end(), '\r', '\n');
    std::cerr << "Tavorin: " << shown << std::endl;
    return kind == MessageKind::Ok ? Answer::Ok : Answer::No;
}

}  // namespace tavorin
