// What both platform layers share: the error texts, the joining of fixed path parts and the
// copying of files.
#include "platform/platform.h"

#include "platform/helper_thread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <exception>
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

std::string Platform::userFolder(UserFolder which) {
    const auto trimmed = [&](std::string folder) {
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
            folder.pop_back();
        return folder;
    };
    if (separator() == '\\') {
        const std::string profile = trimmed(environmentValue("USERPROFILE"));
        switch (which) {
        case UserFolder::Home: return profile;
        case UserFolder::AppData: return trimmed(environmentValue("APPDATA"));
        case UserFolder::LocalAppData: return trimmed(environmentValue("LOCALAPPDATA"));
        case UserFolder::Documents: return profile.empty() ? profile : profile + "\\Documents";
        case UserFolder::SavedGames: return profile.empty() ? profile : profile + "\\Saved Games";
        default: return {};
        }
    }
    const auto absolute = [&](const char* name) {
        std::string value = trimmed(environmentValue(name));
        return !value.empty() && value.front() == '/' ? value : std::string();
    };
    std::string home = absolute("HOME");
    if (home.empty()) home = trimmed(accountHome());
    // The XDG rule: a value that is not an absolute path counts as none.
    const auto xdg = [&](const char* name, const char* otherwise) {
        const std::string value = absolute(name);
        if (!value.empty()) return value;
        return home.empty() ? home : (home == "/" ? "" : home) + otherwise;
    };
    switch (which) {
    case UserFolder::Home: return home;
    case UserFolder::Data: return xdg("XDG_DATA_HOME", "/.local/share");
    case UserFolder::Config: return xdg("XDG_CONFIG_HOME", "/.config");
    case UserFolder::State: return xdg("XDG_STATE_HOME", "/.local/state");
    case UserFolder::Cache: return xdg("XDG_CACHE_HOME", "/.cache");
    default: return {};
    }
}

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

std::uint64_t BinaryFile::copyShownBeside(BinaryFile& from, std::uint64_t fromPos,
                                          std::uint64_t pos, std::uint64_t n, const Seen& seen) {
    constexpr std::size_t kSlot = std::size_t{64} << 10, kSlots = 16;
    ScratchBytes ring(kSlot * kSlots);
    std::array<std::size_t, kSlots> filled{};  // the bytes in each slot; none: the copy ends
    // Slots filled by the helper and emptied by this thread so far: slot k is filled once
    // k - emptied < kSlots and emptied once k < filledSlots.
    std::atomic<std::uint64_t> filledSlots{0}, emptiedSlots{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::thread reader = StartHelperThread([&] {
        std::uint64_t done = 0;
        for (std::uint64_t k = 0;; ++k) {
            for (;;) {
                if (stop.load(std::memory_order_acquire)) return;
                const std::uint64_t emptied = emptiedSlots.load(std::memory_order_acquire);
                if (k - emptied < kSlots) break;
                emptiedSlots.wait(emptied, std::memory_order_acquire);
            }
            std::uint8_t* slot = ring.data() + (k % kSlots) * kSlot;
            std::size_t got = 0;
            try {
                // Each read ends where a 64 KB block of the new file ends, so that every write
                // but the first covers whole blocks: the system writes those far faster than
                // writes across its pages.
                const std::size_t room = kSlot - static_cast<std::size_t>((pos - 1 + done) % kSlot);
                if (done < n)
                    got = from.readInto(fromPos + done, slot,
                                        static_cast<std::size_t>(std::min<std::uint64_t>(room, n - done)));
                if (got > 0) seen(slot, got);
            } catch (...) {
                failure = std::current_exception();
                got = 0;
            }
            filled[k % kSlots] = got;
            done += got;
            filledSlots.store(k + 1, std::memory_order_release);
            filledSlots.notify_one();
            if (got == 0) return;
        }
    });
    std::uint64_t written = 0;
    try {
        for (std::uint64_t k = 0;; ++k) {
            for (std::uint64_t f; k >= (f = filledSlots.load(std::memory_order_acquire));)
                filledSlots.wait(f, std::memory_order_acquire);
            const std::size_t got = filled[k % kSlots];
            if (got == 0) break;
            write(pos + written, ring.data() + (k % kSlots) * kSlot, got);
            written += got;
            emptiedSlots.store(k + 1, std::memory_order_release);
            emptiedSlots.notify_one();
        }
    } catch (...) {
        // The helper stops at its next slot; a change of the count wakes it if it waits.
        stop.store(true, std::memory_order_release);
        emptiedSlots.fetch_add(1, std::memory_order_release);
        emptiedSlots.notify_one();
        reader.join();
        throw;
    }
    reader.join();
    if (failure) std::rethrow_exception(failure);
    return written;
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
std::vector<FolderEntry> Platform::listFilesBelow(const std::string&, const std::function<bool()>&) {
    throw PlatformError(err::InvalidArgument);
}
void Platform::startProgramWith(const std::string&, const std::vector<std::string>&) {
    throw PlatformError(err::InvalidArgument);
}
void Platform::showInFolder(const std::string&) {}

std::string joinName(const Platform& platform, std::string_view folder, std::string_view name) {
    const char sep = platform.separator();
    std::string out(folder);
    if (!out.empty() && out.back() != sep && !(sep == '\\' && out.back() == '/')) out += sep;
    return out + std::string(name);
}

std::string joinPath(const Platform& platform, std::string_view folder, std::string_view fixed) {
    std::string out(folder);
    const char sep = platform.separator();
    for (char c : fixed) out += (c == '\\') ? sep : c;
    return out;
}

}  // namespace tavorin
