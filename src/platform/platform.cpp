// What both platform layers share: the error texts and the joining of fixed path parts.
#include "platform/platform.h"

#include <chrono>
#include <thread>

namespace tavorin {

std::string describeError(long number) {
    switch (number) {
    case err::FileNotFound: return "File not found";
    case err::PathNotFound: return "Path not found";
    case err::AccessDenied: return "Access denied";
    case err::FileInUse: return "File in use";
    case err::FileExists: return "File already exists";
    case err::InvalidArgument: return "Invalid argument";
    case err::DiskFull: return "Disk full";
    default: return "Unexpected failure";
    }
}

PlatformError::PlatformError(long number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

PlatformError::PlatformError(long number) : PlatformError(number, describeError(number)) {}

std::uint64_t BinaryFile::copyFrom(BinaryFile& from, std::uint64_t fromPos, std::uint64_t pos,
                                   std::uint64_t n, const Seen& seen) {
    // One buffer, no larger than the copy: a small script costs no megabyte.
    ScratchBytes buffer(static_cast<std::size_t>(std::clamp<std::uint64_t>(n, 1, 1 << 20)));
    std::uint64_t done = 0;
    while (done < n) {
        const std::size_t got = from.readInto(
            fromPos + done, buffer.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), n - done)));
        if (got == 0) break;
        write(pos + done, buffer.data(), got);
        if (seen) seen(buffer.data(), got);
        done += got;
    }
    return done;
}

void Platform::pause(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Platform::runBeforeEnd() noexcept {
    auto work = std::move(beforeEnd_);
    beforeEnd_ = nullptr;
    if (!work) return;
    try {
        work();
    } catch (...) {
        // The program ends either way.
    }
}

void Platform::copyFileThrough(const std::string& from, const std::string& to,
                               const CopyBody& body) {
    auto source = openBinary(from, OpenMode::Read);
    auto target = openBinary(to, OpenMode::CreateNew);
    try {
        body(*source, *target);
    } catch (...) {
        target.reset();  // closed first: Windows deletes no open file
        try {
            deleteFile(to);
        } catch (const PlatformError&) {
            // The error on its way matters more; the staging owner tries again.
        }
        throw;
    }
}

// Layers without a file system of their own list nothing and start nothing.
std::vector<FolderEntry> Platform::listFilesBelow(const std::string&) {
    throw PlatformError(err::InvalidArgument);
}
void Platform::startProgramWith(const std::string&, const std::vector<std::string>&) {
    throw PlatformError(err::InvalidArgument);
}
void Platform::showInFolder(const std::string&) {}

std::string joinPath(const Platform& platform, std::string_view folder, std::string_view fixed) {
    std::string out(folder);
    const char sep = platform.separator();
    for (char c : fixed) out += (c == '\\') ? sep : c;
    return out;
}

}  // namespace tavorin
