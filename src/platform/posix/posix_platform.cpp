// Linux platform layer.
#include "platform/posix/posix_platform.h"

#include "platform/posix/resolve_case.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavorin {
namespace {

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

std::string PosixPlatform::settingsFolder() {
    const std::string program = programFolder();
    if (::access(program.c_str(), W_OK) == 0) return program;
    // An installed, read-only program folder: the user's own configuration folder. A relative
    // XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : "/";
        }
        base = std::string(home) + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Made on first use, so that saving the options finds its folder; a failure shows when the
    // settings are written.
    ::mkdir(base.c_str(), 0700);
    const std::string folder = base + "/tavorin";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

void PosixPlatform::endProgram() {
    runBeforeEnd();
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
std::string linkTarget(std::string path) {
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
    const std::string target = linkTarget(resolveCase(path));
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
    std::string trimmed = resolveCase(path);
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    splitPath(trimmed, folder, name);
    if (name.empty() || name[0] == '.') return {};
    struct stat st {};
    return ::lstat(trimmed.c_str(), &st) == 0 ? name : std::string();
}

bool PosixPlatform::entryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(resolveCase(path).c_str(), &st) == 0;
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
    const std::string path = resolveCase(written);
    // O_NONBLOCK: opening a pipe must not wait for a writer; only ordinary files are read. A new
    // file is made only where no entry is, a link included.
    const int flags = mode == OpenMode::Read        ? O_RDONLY
                      : mode == OpenMode::ReadWrite ? O_RDWR
                                                    : O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) fail(errno, missingKind(path));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw PlatformError(err::AccessDenied);
    }
    return std::make_unique<PosixFile>(fd);
}

EntryKind PosixPlatform::entryKind(const std::string& written) {
    const std::string path = resolveCase(written);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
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
    std::vector<char> buf(1 << 20);
    try {
        for (;;) {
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
    explicit PosixLock(int fd) : fd_(fd) {}

private:
    Fd fd_;  // closing it releases the lock
};
}  // namespace

std::unique_ptr<RunLock> PosixPlatform::tryLock(const std::string& written) {
    const std::string path = resolveCase(written);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) fail(errno, err::PathNotFound);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return nullptr;
        fail(e);
    }
    return std::make_unique<PosixLock>(fd);
}


void PosixPlatform::writeFileDurably(const std::string& written, const std::string& text) {
    const std::string path = resolveCase(written);
    if (!replaceDurably(path, text, 0644)) fail(errno, err::PathNotFound);
}

void PosixPlatform::writeFileSoon(const std::string& written, const std::string& text) {
    const std::string path = resolveCase(written);
    if (!replaceDurably(path, text, 0644, false)) fail(errno, err::PathNotFound);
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

std::string PosixPlatform::createPrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string pattern = base + "/tavorin-XXXXXX";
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

ProcessId PosixPlatform::startProcess(const std::string& commandLine) {
    // Split at runs of blanks, nothing quoted, as the game's own parser will see it.
    std::vector<std::string> words;
    std::istringstream in(commandLine);
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) throw PlatformError(err::FileNotFound);
    words[0] = resolveCase(words[0]);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    std::string program = words[0];
    struct stat st {};
    bool inCurrent = program.find('/') == std::string::npos && ::stat(program.c_str(), &st) == 0 &&
                     S_ISREG(st.st_mode);
    pid_t pid = 0;
    int rc;
    if (program.find('/') != std::string::npos || inCurrent) {
        std::string path = inCurrent ? "./" + program : program;
        rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    } else {
        rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    }
    if (rc != 0) throw PlatformError(fromErrno(rc));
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
