// Playing the demo inside a .gz file or a .zip archive.
#include "core/archive_demo.h"

#include "core/detection.h"
#include "core/tavorin.h"
#include "platform/platform.h"

#include <cctype>
#include <cstdlib>

namespace tavorin {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

[[noreturn]] void endWithMessage(Tavorin& start, const std::string& text) {
    start.view().hide();
    start.platform().messageBox(text);
    start.platform().endProgram();
    std::abort();  // not reached: ending the program never returns
}

}  // namespace

std::string archiveFaultMessage(archive::Fault fault) {
    return std::string("Tavorin cannot play a demo from this archive: ") + archive::describe(fault) + ".";
}

bool isArchivePath(std::string_view path) {
    const std::string name = lower(path);
    return endsWith(name, ".gz") || endsWith(name, ".zip");
}

bool isDemoName(std::string_view name) {
    const std::string text = lower(name);
    for (const char* ext : {".dem", ".qwd", ".dm2", ".cin", ".dm3", ".hd2"})
        if (endsWith(text, ext)) return true;
    const std::string protocol = protocolExtension(text);
    return !protocol.empty() && isServedProtocol(protocol);
}

UnpackedDemo::UnpackedDemo(Platform& platform) : platform_(platform) {}

UnpackedDemo::~UnpackedDemo() {
    remove();
    platform_.setBeforeEnd(nullptr);
}

std::unique_ptr<BinaryFile> UnpackedDemo::create(const std::string& name) {
    folder_ = platform_.createPrivateFolder();
    // endProgram ends the process without unwinding: it removes the copy as its last work.
    platform_.setBeforeEnd([this] { remove(); });
    auto file = platform_.openBinary(folder_ + platform_.separator() + name, OpenMode::CreateNew);
    path_ = folder_ + platform_.separator() + name;
    return file;
}

void UnpackedDemo::remove() noexcept {
    if (!path_.empty()) {
        try {
            platform_.deleteFile(path_);
        } catch (...) {
            // Best effort: the folder below stays then.
        }
        path_.clear();
    }
    if (!folder_.empty()) {
        try {
            platform_.removeFolder(folder_);
        } catch (...) {
        }
        folder_.clear();
    }
}

void OpenArchive(Tavorin& start, UnpackedDemo& unpacked) {
    Platform& platform = start.platform();
    const std::string archivePath = start.Command1;
    try {
        auto in = platform.openBinary(archivePath, OpenMode::Read);
        if (endsWith(lower(archivePath), ".gz")) {
            // The demo is named after the file: duel.dm2.gz holds duel.dm2.
            const std::size_t cut = archivePath.find_last_of(platform.separator() == '\\' ? "\\/:" : "/");
            std::string name = archivePath.substr(cut == std::string::npos ? 0 : cut + 1);
            name.resize(name.size() - 3);
            if (!isDemoName(name)) endWithMessage(start, kCannotDetect);
            if (!archive::isPlainFileName(name)) throw archive::ArchiveError(archive::Fault::BadName);
            auto out = unpacked.create(name);
            archive::unpackGzip(*in, *out);
        } else {
            const auto entries = archive::readZipDirectory(*in);
            std::vector<const archive::ZipEntry*> demos;
            for (const archive::ZipEntry& e : entries) {
                if (e.name.empty() || !isDemoName(e.name)) continue;
                if (!archive::isPlainFileName(e.name))
                    throw archive::ArchiveError(archive::Fault::BadName);
                demos.push_back(&e);
            }
            if (demos.empty()) endWithMessage(start, kNoDemoInArchive);
            std::size_t pick = 0;
            if (demos.size() > 1) {
                std::vector<ArchiveDemo> list;
                for (const archive::ZipEntry* e : demos) list.push_back({e->name, e->size});
                // The start window stays on top of everything: out of the chooser's way.
                start.view().hide();
                const auto chosen = start.demoChooser ? start.demoChooser->choose(list) : std::nullopt;
                if (!chosen || *chosen >= demos.size()) {
                    platform.endProgram();  // nothing changed
                    std::abort();           // not reached
                }
                pick = *chosen;
            }
            auto out = unpacked.create(demos[pick]->name);
            archive::unpackZipEntry(*in, *demos[pick], *out);
        }
    } catch (const archive::ArchiveError& e) {
        // The files are closed by now; the unpacked part goes with the end of the program.
        endWithMessage(start, archiveFaultMessage(e.fault()));
    }
    start.Command1 = unpacked.path();
}

}  // namespace tavorin
