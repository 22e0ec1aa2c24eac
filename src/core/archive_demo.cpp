// Playing the demo inside a .gz file or a .zip archive.
#include "core/archive_demo.h"

#include "core/detection.h"
#include "core/run_journal.h"
#include "core/tavorin.h"
#include "core/text.h"
#include "platform/platform.h"

#include <cstdlib>

namespace tavorin {
namespace {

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
    const std::string name = LowerCase(path);
    return endsWith(name, ".gz") || endsWith(name, ".zip");
}

bool isGzipPath(std::string_view path) { return endsWith(LowerCase(path), ".gz"); }

std::string gzipDemoName(std::string_view path) {
    if (!isGzipPath(path)) return {};
    const std::size_t cut = path.find_last_of("/\\");
    const std::string_view name = path.substr(cut == std::string_view::npos ? 0 : cut + 1);
    const std::string_view inner = name.substr(0, name.size() - 3);
    return isDemoName(inner) ? std::string(inner) : std::string();
}

std::string unpackedNameOf(std::string_view demoName) {
    const std::size_t dot = demoName.find_last_of('.');
    return "demo" + LowerCase(dot == std::string_view::npos ? std::string_view{} : demoName.substr(dot));
}

bool isDemoName(std::string_view name) {
    const std::string text = LowerCase(name);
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
    // The folder's own journal and lock: a new folder, so no other run can hold it (were one to,
    // the copy would still be removed at the end of this run, just not after a kill).
    journal_ = RunJournal::OpenPrivate(platform_, folder_);
    file_ = folder_ + platform_.separator() + name;
    if (journal_) {
        journal_->add({JournalStep::Kind::Folder, folder_, {}, std::nullopt, std::nullopt});
        // Nothing to know it by yet: the name was free a moment ago.
        journal_->add({JournalStep::Kind::File, file_, {}, std::nullopt, std::nullopt});
    }
    auto file = platform_.openBinary(file_, OpenMode::CreateNew);
    path_ = file_;
    // What the system gave the new file names it before a byte is written.
    if (journal_)
        journal_->update({JournalStep::Kind::File, file_, {}, std::nullopt, platform_.fileIdentity(file_)});
    return file;
}

void UnpackedDemo::complete() {
    if (journal_)
        journal_->update({JournalStep::Kind::File, file_, {}, SignatureOf(platform_, file_),
                          platform_.fileIdentity(file_)});
}

void UnpackedDemo::remove() noexcept {
    bool gone = true;
    if (!file_.empty()) {
        try {
            if (journal_)
                journal_->undo(file_);
            else if (platform_.entryKind(file_) != EntryKind::None)
                platform_.deleteFile(file_);
        } catch (...) {
            gone = false;  // the folder stays then, and both stay in the journal
        }
    }
    if (!folder_.empty() && gone) {
        try {
            if (journal_)
                journal_->undo(folder_);
            else
                platform_.removeFolder(folder_);
        } catch (...) {
            gone = false;
        }
    }
    if (journal_ && gone) journal_->releaseAndForget();
    file_.clear();
    path_.clear();
    folder_.clear();
}

void OpenArchive(Tavorin& start, UnpackedDemo& unpacked) {
    Platform& platform = start.platform();
    const std::string archivePath = start.Command1;
    try {
        auto in = platform.openBinary(archivePath, OpenMode::Read);
        if (isGzipPath(archivePath)) {
            // The demo is named after the file: duel.dm2.gz holds duel.dm2.
            const std::string name = gzipDemoName(archivePath);
            if (name.empty()) endWithMessage(start, kCannotDetect);
            auto out = unpacked.create(unpackedNameOf(name));
            archive::unpackGzip(*in, *out);
            out.reset();
            unpacked.complete();
        } else {
            const auto entries = archive::readZipDirectory(*in);
            std::vector<const archive::ZipEntry*> demos;
            // Only the extension of an entry's name is used on disk: a demo in a folder of the
            // archive plays, and a name the file system refuses never reaches it.
            for (const archive::ZipEntry& e : entries) {
                if (e.name.empty() || !isDemoName(e.name)) continue;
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
                // Unpacking and staging a large demo takes a while: show that something happens.
                start.view().showBusy();
            }
            auto out = unpacked.create(unpackedNameOf(demos[pick]->name));
            archive::unpackZipEntry(*in, *demos[pick], *out);
            out.reset();
            unpacked.complete();
        }
    } catch (const archive::ArchiveError& e) {
        // The files are closed by now; the unpacked part goes with the end of the program.
        endWithMessage(start, archiveFaultMessage(e.fault()));
    }
    start.Command1 = unpacked.path();
}

}  // namespace tavorin
