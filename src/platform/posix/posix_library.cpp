// The demo library's operations on Linux: the folder walk, the cache folder, starting a program
// with arguments, showing a file's folder.
#include "platform/posix/posix_platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace tavorin {
namespace {

long errorOf(int e) {
    switch (e) {
        case ENOENT: return err::PathNotFound;
        case EACCES: case EPERM: return err::AccessDenied;
        case ENOSPC: return err::DiskFull;
        default: return err::InvalidArgument;
    }
}

// Walks one folder through its descriptor, so that no path is resolved twice and no link is
// followed.
void walk(int dirFd, const std::string& path, std::vector<FolderEntry>& out, int depth,
          const std::function<bool()>& stopped) {
    if (stopped && stopped()) {
        ::close(dirFd);
        return;
    }
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const std::string child = path + '/' + name;
        if (S_ISREG(st.st_mode)) {
            out.push_back({child, static_cast<std::uint64_t>(st.st_size),
                           static_cast<std::int64_t>(st.st_mtime)});
        } else if (S_ISDIR(st.st_mode) && depth < 64) {
            const int fd =
                ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) walk(fd, child, out, depth + 1, stopped);
        }
    }
    ::closedir(dir);
}

// A program started for the player runs on its own; a thread of ours collects its end, so that
// no defunct process stays behind it while the library's window is open.
void reapWhenEnded(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

std::vector<FolderEntry> PosixPlatform::listFilesBelow(const std::string& folder,
                                                       const std::function<bool()>& stopped) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw PlatformError(errorOf(errno));
    std::vector<FolderEntry> out;
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    walk(fd, base, out, 0, stopped);
    return out;
}

void PosixPlatform::startProgramWith(const std::string& path,
                                     const std::vector<std::string>& arguments) {
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) throw PlatformError(errorOf(rc) == err::PathNotFound ? err::FileNotFound
                                                                       : errorOf(rc));
    reapWhenEnded(pid);
}

void PosixPlatform::showInFolder(const std::string& path) {
    const auto cut = path.rfind('/');
    std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    char opener[] = "xdg-open";
    char* argv[] = {opener, folder.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) == 0) reapWhenEnded(pid);
}

}  // namespace tavorin
