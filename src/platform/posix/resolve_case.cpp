// Letter-case resolution: every POSIX file operation resolves its paths here first.
#include "platform/posix/resolve_case.h"

#include <cctype>

#include <dirent.h>
#include <sys/stat.h>

namespace tavorin {
namespace {

bool sameNameInAnyCase(const char* a, const std::string& b) {
    std::size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return !a[i] && i == b.size();
}

// The entry of folder whose name equals name in any case; empty when there is none.
std::string entryInAnyCase(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string best;
    while (const dirent* e = ::readdir(dir)) {
        if (sameNameInAnyCase(e->d_name, name) && (best.empty() || best > e->d_name))
            best = e->d_name;
    }
    ::closedir(dir);
    return best;
}

}  // namespace

std::string resolveCase(const std::string& path) {
    // The longest leading part that exists as written needs no look at each of its components
    // (the system walked them all to find it): one lstat for a path that exists, and a walk up
    // from the end for one that does not.
    std::size_t known = 0;  // length of that part
    {
        struct stat st {};
        std::size_t end = path.size();
        while (end > 0) {
            if (::lstat(path.substr(0, end).c_str(), &st) == 0) {
                known = end;
                break;
            }
            const std::size_t cut = path.rfind('/', end - 1);
            if (cut == std::string::npos || cut == 0) break;
            end = cut;
            while (end > 0 && path[end - 1] == '/') --end;
        }
    }
    std::string out = path.substr(0, known);  // resolved so far, with its separators
    std::size_t at = known;
    while (at < path.size() && path[at] == '/') out += path[at++];
    bool resolving = true;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string name = path.substr(at, end - at);
        if (resolving && !name.empty() && name != "." && name != "..") {
            struct stat st {};
            if (::lstat((out + name).c_str(), &st) != 0) {
                std::string found = entryInAnyCase(out, name);
                if (found.empty())
                    resolving = false;  // nothing below a missing entry exists either
                else
                    name = found;
            }
        }
        out += name;
        while (end < path.size() && path[end] == '/') out += path[end++];
        at = end;
    }
    return out;
}

}  // namespace tavorin
