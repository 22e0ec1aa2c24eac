// Demos inside .gz files and .zip archives: the choice of the demo, its unpacking into a private
// folder in the user's cache folder, and the owner that removes the unpacked copy again.
#pragma once

#include "archive/archive.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class BinaryFile;
class Platform;
class RunJournal;
class Tavorin;

inline constexpr const char* kNoDemoInArchive = "This archive holds no demo Tavorin can play.";
// "Tavorin cannot play a demo from this archive: it is cut short."
std::string archiveFaultMessage(archive::Fault fault);

// True for a path ending in ".gz" or ".zip", in any letter case.
bool isArchivePath(std::string_view path);
// True for a path ending in ".gz", in any letter case.
bool isGzipPath(std::string_view path);
// The demo a .gz file holds, named after it: its file name without ".gz" ("duel.dm2" for
// ".../duel.dm2.gz") when that is a demo's name; empty otherwise, and for any other path.
std::string gzipDemoName(std::string_view path);
// True for a file name ending in an extension Tavorin plays: .dem, .qwd, .dm2, .cin, .dm3, .hd2
// or a served .dm_<protocol>, in any letter case.
bool isDemoName(std::string_view name);
// The name of the unpacked copy of the demo named demoName (an archive entry, folders and all):
// "demo" and the name's extension in small letters, so that no name from an archive reaches the
// file system. "demos/Duel.DM2" gives "demo.dm2".
std::string unpackedNameOf(std::string_view demoName);

// One demo of a zip archive as the chooser lists it.
struct ArchiveDemo {
    std::string name;
    std::uint64_t size = 0;  // unpacked, as the archive states it
};

// The chooser of the demo to play when a zip archive holds several, shown modally: the index of
// the one picked, or nothing when the user cancels.
class DemoChooser {
public:
    virtual ~DemoChooser() = default;
    virtual std::optional<std::size_t> choose(const std::vector<ArchiveDemo>& demos) = 0;
};

// The owner of an unpacked demo: a private folder in the cache folder and the one file in it. The copy is
// removed when the owner goes out of scope and, because endProgram does not unwind, also by the
// platform's last work before the program ends. remove() is the one clean-up of both. Both are in
// a run journal of their own (keyed by the folder, its lock held while the owner lives), so that
// the next start removes them when this run is killed.
class UnpackedDemo {
public:
    explicit UnpackedDemo(Platform& platform);
    ~UnpackedDemo();
    UnpackedDemo(const UnpackedDemo&) = delete;
    UnpackedDemo& operator=(const UnpackedDemo&) = delete;

    // Makes the private folder and a new file `name` in it, open for writing.
    std::unique_ptr<BinaryFile> create(const std::string& name);
    // The file is written and closed: the journal takes its signature, so that only this very
    // file is removed by a later recovery.
    void complete();
    // The unpacked file's path; empty before create.
    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }
    // Deletes the file and the folder, best effort, once.
    void remove() noexcept;

private:
    Platform& platform_;
    std::unique_ptr<RunJournal> journal_;
    std::string folder_;
    std::string file_;  // journaled before it is made
    std::string path_;
};

// Unpacks the demo of the archive at start.Command1 and points Command1 at the unpacked copy, which
// `unpacked` owns. When there is nothing to play (no demo, a damaged archive, the chooser
// cancelled) it tells the user where there is something to tell and ends the program.
void OpenArchive(Tavorin& start, UnpackedDemo& unpacked);

}  // namespace tavorin
