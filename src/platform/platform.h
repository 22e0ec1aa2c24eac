// The operating-system services Tavorin uses, declared once; win32/ and posix/ each define all of
// them, and tests use an in-memory fake with Windows semantics.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

// Error numbers: one scheme on every platform (the Windows system codes, each with a short text).
namespace err {
inline constexpr long FileNotFound = 2;
inline constexpr long PathNotFound = 3;
inline constexpr long AccessDenied = 5;
inline constexpr long FileInUse = 32;
inline constexpr long FileExists = 80;
inline constexpr long InvalidArgument = 87;
inline constexpr long DiskFull = 112;
inline constexpr long Unexpected = 1359;
}  // namespace err

// The short description of an error number of the scheme above ("File not found", ...).
std::string describeError(long number);

// A failing platform operation. Caught by the dispatch error trap (and by start-up), never
// returned as a code.
class PlatformError : public std::runtime_error {
public:
    PlatformError(long number, std::string description);
    explicit PlatformError(long number);
    long number() const { return number_; }
    const std::string& description() const { return description_; }

private:
    long number_;
    std::string description_;
};

enum class MessageKind {
    Ok,              // OK button, no icon
    YesNoQuestion,   // Yes and No buttons, question icon
};
enum class Answer { Ok, Yes, No };

// Bytes to read into, not cleared first (clearing a large buffer for each small file costs more
// than reading the file): every byte is written before it is read.
class ScratchBytes {
public:
    explicit ScratchBytes(std::size_t n)
        : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(n)), size_(n) {}
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_;
};

// An open binary file. Positions are 1-based, as the demo probes count them. The file is closed
// when the object is destroyed.
class BinaryFile {
public:
    virtual ~BinaryFile() = default;
    virtual std::uint64_t length() = 0;
    // Up to n bytes from position pos; fewer (or none) where the file ends first.
    virtual std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) = 0;
    // The same into the caller's buffer, for scans that reuse one; returns the count read.
    virtual std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) {
        const auto bytes = read(pos, n);
        std::copy(bytes.begin(), bytes.end(), buffer);
        return bytes.size();
    }
    // The whole file's bytes (length() of them) when it holds them in memory and nobody writes
    // them while it is open; else null. Scans then look at them in place rather than copy them.
    virtual const std::uint8_t* inMemory() { return nullptr; }
    // Writes at position pos; writing past the end grows the file.
    virtual void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) = 0;
    void write(std::uint64_t pos, const std::vector<std::uint8_t>& bytes) {
        write(pos, bytes.data(), bytes.size());
    }
    // Copies up to n bytes of `from` at its position fromPos to this file at pos (growing it);
    // returns the count copied, fewer where `from` ends first. `seen`, when given, is shown the
    // copied bytes once each, front to back, one call at a time, perhaps on a helper thread that
    // ends before copyFrom returns (a signature taken on the way). A layer may copy inside the
    // system where both ends are its own files and nobody needs to see the bytes (Linux:
    // copy_file_range); this one reads and writes through a buffer.
    using Seen = std::function<void(const std::uint8_t* data, std::size_t n)>;
    virtual std::uint64_t copyFrom(BinaryFile& from, std::uint64_t fromPos, std::uint64_t pos,
                                   std::uint64_t n, const Seen& seen = {});

protected:
    // copyFrom with `seen`, for a layer whose files may be read on another thread: a helper
    // thread reads `from` and shows the bytes while this thread writes them, through a ring of
    // small buffers that stays in the processor's cache.
    std::uint64_t copyShownBeside(BinaryFile& from, std::uint64_t fromPos, std::uint64_t pos,
                                  std::uint64_t n, const Seen& seen);
    // Below this a helper thread costs more than it saves.
    static constexpr std::uint64_t kShownBesideFrom = std::uint64_t{1} << 20;
};

// CreateNew: a new file, read and written; fails when an entry of that name exists.
enum class OpenMode { Read, ReadWrite, CreateNew };

// What stands at a path, links not followed.
enum class EntryKind {
    None,   // nothing
    File,   // an ordinary file, hidden and system files included
    Other,  // a folder, a link (dangling ones too), a reparse point, a device or a pipe
};

// A lock held for one installation while a run stages files there. The operating system releases
// it when the process ends, however it ends; destroying the object releases it sooner.
class RunLock {
public:
    virtual ~RunLock() = default;
};

// What the file system gives a file when it is made (device and inode; the volume and file ID
// on Windows): it stays with the file through renames and changes of its bytes, and a new file at
// the same name gets another.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Our own copying code for a copy: reads the source and writes the new destination.
using CopyBody = std::function<void(BinaryFile& from, BinaryFile& to)>;

using ProcessId = std::uint32_t;

// The user's folders the system names: the XDG base directories on Linux, the known folders on
// Windows. Each is empty where the system has none (Documents on Linux, XDG's on Windows).
enum class UserFolder {
    Home,          // $HOME, %USERPROFILE%
    Data,          // Linux $XDG_DATA_HOME (~/.local/share)
    Config,        // Linux $XDG_CONFIG_HOME (~/.config)
    State,         // Linux $XDG_STATE_HOME (~/.local/state)
    Cache,         // Linux $XDG_CACHE_HOME (~/.cache)
    AppData,       // Windows %APPDATA% (Roaming)
    LocalAppData,  // Windows %LOCALAPPDATA%
    Documents,     // Windows Documents
    SavedGames,    // Windows Saved Games
};

// One ordinary file found below a folder.
struct FolderEntry {
    std::string path;            // the folder as given, then the names as the file system spells them
    std::uint64_t size = 0;
    std::int64_t modified = 0;   // seconds since 1970, UTC
};

// How a started process ended.
struct ProcessEnd {
    double seconds = 0;  // from its start to its end
    long status = 0;     // its exit status (POSIX: 128 + the signal that ended it)
    // The last lines it wrote to its standard output and error (which pass through to ours),
    // oldest first; empty where the layer does not keep them (Windows).
    std::vector<std::string> lastLines;
};

// A running process, as the system shows it at one moment.
struct RunningProcess {
    ProcessId id = 0;
    // The process that started it; 0 when none is known. Windows gives the id of an ended process
    // to a later one, so a parent that started after its child is another process. Linux names
    // the one that took over an orphan instead: this program, for what a game it started leaves
    // behind when it ends.
    ProcessId parent = 0;
    std::uint64_t started = 0;  // as processStartTime; 0 when it cannot be told
    std::string name;           // its program file's name, no folder; empty when not shown
};

// Whether a file has been opened or read, by any process, since the watch on it began.
class ReadWatch {
public:
    virtual ~ReadWatch() = default;
    virtual bool read() = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // The native path separator: '\\' on Windows, '/' on Linux.
    virtual char separator() const = 0;

    // --- program -------------------------------------------------------------------------
    // The command-line text after the program's own name and the blanks after it, verbatim
    // (Linux: the arguments joined with single blanks).
    virtual std::string commandLine() = 0;
    // The folder holding the program's executable, without a trailing separator.
    virtual std::string programFolder() = 0;
    // Where the user's settings file is written, and where the user's own mod lists are looked
    // for first: the program folder, except on Linux when that folder is not writable (an
    // installed copy), where it is $XDG_CONFIG_HOME/tavorin, made when missing.
    virtual std::string settingsFolder() { return programFolder(); }
    // The program file started again after a "not configured" message.
    virtual std::string programFileName() const = 0;
    // Ends the process at once; no window closes, nothing is tidied.
    [[noreturn]] virtual void endProgram() = 0;

    // --- settings ------------------------------------------------------------------------
    // The private-profile rules: names in any case, blanks trimmed, one pair of enclosing quotes
    // removed, at most 254 characters. Never fails: anything missing reads as def.
    virtual std::string readProfileString(const std::string& section, const std::string& key,
                                          const std::string& def, const std::string& path) = 0;
    // Replaces or adds key=value, keeping every other line; false when the file cannot be written.
    virtual bool writeProfileString(const std::string& section, const std::string& key,
                                    const std::string& value, const std::string& path) = 0;

    // --- files (every failure throws PlatformError) --------------------------------------
    virtual void copyFile(const std::string& from, const std::string& to) = 0;  // replaces `to`
    // A copy whose bytes pass through `body`: the source opened for reading, the destination
    // created as a new file (FileExists when any entry, a link included, has that name; nothing
    // is followed). A failure part-way removes the partial destination before the error goes on,
    // so a copy is whole or absent.
    virtual void copyFileThrough(const std::string& from, const std::string& to,
                                 const CopyBody& body);
    virtual void deleteFile(const std::string& path) = 0;
    virtual void renameFile(const std::string& from, const std::string& to) = 0;
    virtual void createFolder(const std::string& path) = 0;  // one level
    // The name of the entry at path as the file system spells it (hidden and system entries
    // unseen), or empty when there is none.
    virtual std::string lookUpEntry(const std::string& path) = 0;
    // True when any entry has that name: a file or folder, hidden or system ones too, or a link
    // (also one whose target is gone). Whatever stands there would be hit by a copy to that name.
    virtual bool entryExists(const std::string& path) = 0;
    // The name of the first ordinary file (not a folder, hidden or system file) matching the
    // pattern, wildcards * and ? allowed in its last part, relative to the current folder; empty
    // text matches any ordinary file of the current folder. Empty result when none matches.
    virtual std::string findFirstFile(const std::string& pattern) = 0;
    virtual void setCurrentDrive(char drive) = 0;  // no-op where there are no drives
    virtual void setCurrentFolder(const std::string& path) = 0;
    virtual std::string currentFolder() = 0;
    virtual std::unique_ptr<BinaryFile> openBinary(const std::string& path, OpenMode mode) = 0;
    // The lines of a text file without their line ends.
    virtual std::vector<std::string> readTextLines(const std::string& path) = 0;

    // --- staging: paths are taken as given, links are never followed at the destination ---
    virtual EntryKind entryKind(const std::string& path) = 0;
    // Copies the ordinary file `from` (links to one allowed) to a new file `to`. Fails with
    // FileExists when any entry is at `to`, with AccessDenied when `from` is no ordinary file
    // (a folder, device or pipe: refused at once, never read); a failed copy leaves no `to`.
    virtual void copyToNewFile(const std::string& from, const std::string& to) = 0;
    // Takes the lock named by path (a lock file only this user can open, created when missing)
    // without waiting; null when another process holds it or is looking at it (lockHeld). The
    // lock file goes with the lock: released, or with its process (Windows), or at the next
    // start's recovery (Linux, after a kill).
    virtual std::unique_ptr<RunLock> tryLock(const std::string& path) = 0;
    // True when another process holds the lock at path. Only looks: creates and removes nothing,
    // and keeps a start that tries the lock meanwhile out for a moment at most.
    virtual bool lockHeld(const std::string& path) = 0;
    // Waits that long (a start retrying a lock that is only being looked at).
    virtual void pause(unsigned milliseconds);
    // The per-user folder of run state (locks and run journals), where this user can always
    // write: Windows %LOCALAPPDATA%\Tavorin, Linux $XDG_STATE_HOME/tavorin (by default
    // ~/.local/state/tavorin). Made, private to the user and with any missing parents, only when
    // create is true (a run needs it); a look never makes it.
    virtual std::string stateFolder(bool create) = 0;
    // The identity of the ordinary file at path, links not followed; throws as the platform does.
    virtual FileIdentity fileIdentity(const std::string& path) = 0;
    // Replaces the file at path with text, on disk before it returns: a crash leaves the old text
    // or the new one, whole.
    virtual void writeFileDurably(const std::string& path, const std::string& text) = 0;
    // The same, whole but without waiting for the disk: for a record whose loss only makes a later
    // clean-up more careful. Where the platform cannot tell the two apart, durable.
    virtual void writeFileSoon(const std::string& path, const std::string& text) {
        writeFileDurably(path, text);
    }
    // The names of the ordinary files of folder matching pattern (wildcards * and ?, any case),
    // hidden ones included.
    virtual std::vector<std::string> listFiles(const std::string& folder,
                                               const std::string& pattern) = 0;
    // --- temporary files (every failure throws PlatformError) ----------------------------
    // The user's own folder, on disk, for copies a run needs while it lasts (an unpacked demo):
    // Linux $XDG_CACHE_HOME/tavorin (default ~/.cache/tavorin), Windows
    // %LOCALAPPDATA%\Tavorin\cache. Made when missing, only this user can enter what is made.
    virtual std::string cacheFolder() = 0;
    // Makes a new, empty folder in cacheFolder() that only this user can enter, and returns its
    // path.
    virtual std::string createPrivateFolder() = 0;
    // Removes an empty folder.
    virtual void removeFolder(const std::string& path) = 0;

    // --- processes -----------------------------------------------------------------------
    // Starts a program from a command line, its window shown normally with the focus. With
    // `program` (the program file's name, blanks and all, in the current folder), the command
    // line begins with it and that very file is started, whatever lies beside it; without it the
    // first word (up to the first blank) is the program, found in the current folder first.
    virtual ProcessId startProcess(const std::string& commandLine, const std::string& program) = 0;
    ProcessId startProcess(const std::string& commandLine) { return startProcess(commandLine, {}); }
    // Starts a program file with no arguments, shown normally with the focus, without waiting.
    // The path is taken whole: blanks in a folder name do not split it.
    virtual void startProgramFile(const std::string& path) = 0;
    // Waits without a time limit for the process to end; failures are ignored.
    virtual void waitForProcess(ProcessId id) = 0;
    // The same for a process startProcess started, telling how long it ran, its status and its
    // last lines.
    virtual ProcessEnd waitForProcessEnd(ProcessId id) = 0;
    // The running processes other than ours whose program file lies in folder or below it.
    virtual std::vector<ProcessId> processesInFolder(const std::string& folder) = 0;
    // When a running process started, in the system's own units, comparable between processes
    // (a later start gives a larger number); 0 when it cannot be told (gone, another user's).
    virtual std::uint64_t processStartTime(ProcessId id) {
        (void)id;
        return 0;
    }
    // Waits without a time limit for a process this program did not start; failures ignored.
    virtual void waitForOtherProcess(ProcessId id) = 0;
    // Every running process the system shows, ours included, in no set order; empty where the
    // layer cannot tell.
    virtual std::vector<RunningProcess> runningProcesses() { return {}; }
    // This program's own process; 0 where the layer cannot tell.
    virtual ProcessId ownProcessId() { return 0; }
    // Starts watching the ordinary file at path for opens and reads by any process; null where
    // the layer cannot tell (Windows: a file's last-access time is often not kept there, and a
    // game's output is not ours to see).
    virtual std::unique_ptr<ReadWatch> watchReads(const std::string& path) {
        (void)path;
        return nullptr;
    }

    // --- environment ---------------------------------------------------------------------
    // The value of an environment variable, empty when it is not set.
    virtual std::string environmentValue(const std::string& name) = 0;
    // True when this user can make a new file in the folder at path (false when it is missing).
    virtual bool folderWritable(const std::string& path) = 0;
    // The same question for a look, which must leave every folder as it was (tavorin-info, the
    // library): the Windows layer answers from the folder's rights and the volume's read-only
    // flag instead of a probe file. The other layers write nothing to answer.
    virtual bool folderLooksWritable(const std::string& path) { return folderWritable(path); }
    // One of the user's folders, without a trailing separator; empty where the system has none.
    // By default from the environment by the XDG rules (a value that is not an absolute path
    // counts as none) or Windows' variables; the Windows layer asks the shell.
    virtual std::string userFolder(UserFolder which);
    // The file a path names once every link on its way is followed, as an absolute path; empty
    // when it leads nowhere or the layer does not follow links (Windows).
    virtual std::string linkTarget(const std::string& path) {
        (void)path;
        return {};
    }
    // A string value of the Windows registry ("HKLM\\SOFTWARE\\...", "HKCU\\..."; the 32-bit view
    // is read as well, where 32-bit installers write), empty when absent and on other systems.
    // Only read.
    virtual std::string registryValue(const std::string& key, const std::string& name) {
        (void)key, (void)name;
        return {};
    }
    // Opens a web address with the desktop's handler; failures are ignored.
    virtual void openWebAddress(const std::string& address) = 0;

    // --- the demo library (every failure throws PlatformError) ---------------------------
    // Every ordinary file in folder and its subfolders, hidden ones included, in no set order.
    // Links and reparse points are not followed; a subfolder that cannot be read is left out.
    // `stopped`, when given, is asked as each folder is entered: once it says yes, the walk ends
    // with what it found so far (a cancelled scan of a large tree ends at once).
    virtual std::vector<FolderEntry> listFilesBelow(const std::string& folder,
                                                    const std::function<bool()>& stopped);
    std::vector<FolderEntry> listFilesBelow(const std::string& folder) {
        return listFilesBelow(folder, {});
    }
    // Starts a program file with arguments, shown normally, without waiting: on Windows each
    // argument that is not an option ("-mod") is quoted, as a file association passes "%1"; on
    // Linux each is one argument.
    virtual void startProgramWith(const std::string& path, const std::vector<std::string>& arguments);
    // Shows the file in the desktop's file manager (Windows: selected in Explorer; Linux: its
    // folder opened); failures are ignored.
    virtual void showInFolder(const std::string& path);

    // True when changes are only recorded, never made (tavorin-info's look at a launch): what is
    // placed then need not be signed for a later undo, as nothing is undone.
    virtual bool recordsOnly() const { return false; }
    // True once such a look has seen the game start: the clean-up after it is neither shown nor
    // worked through.
    virtual bool lookEnded() const { return false; }

    // --- messages ------------------------------------------------------------------------
    // A message box with the caption "Tavorin"; waits until the user closes it.
    virtual Answer messageBox(const std::string& text, MessageKind kind = MessageKind::Ok) = 0;

    // Work to do once, just before endProgram ends the program (removing what only this run
    // needed, such as an unpacked demo); empty work clears it. Every layer's endProgram runs it.
    void setBeforeEnd(std::function<void()> work) { beforeEnd_ = std::move(work); }

protected:
    // The account's home folder where HOME is not set to an absolute path (a service, su); empty
    // where the layer cannot tell.
    virtual std::string accountHome() { return {}; }
    // Runs the work set with setBeforeEnd, once; a failure in it is ignored.
    void runBeforeEnd() noexcept;

private:
    std::function<void()> beforeEnd_;
};

// Joins a folder and a fixed part written with backslashes ("\\id1\\tempdemo.dem"), turning the
// fixed part's backslashes into the platform's separator. Data (the folder) is taken as it is.
std::string joinPath(const Platform& platform, std::string_view folder, std::string_view fixed);
// A name (a file or folder, or a path of them written with the platform's separator) below a
// folder that may end with a separator already, as a user's or the registry's folder may: one
// separator between the two. An empty folder gives the name alone.
std::string joinName(const Platform& platform, std::string_view folder, std::string_view name);

}  // namespace tavorin
