// A platform for fuzz targets: every path opens the same bytes in memory, reads are checked to
// stay inside them, and every other service fails.
#pragma once

#include "platform/memory_file.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tavorin::fuzz {

// Ends the run (a finding) when a check fails, naming it; libFuzzer reports the input.
inline void require(bool ok, const char* check = "", int line = 0) {
    // The check text and line come from FUZZ_REQUIRE, and abort makes libFuzzer keep the input.
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed (line %d): %s\n", line, check);
        std::abort();
    }
}
// #check turns the expression into the text that is printed, and __LINE__ expands where the macro
// is used, so it names the line in the target.
#define FUZZ_REQUIRE(check) ::tavorin::fuzz::require((check), #check, __LINE__)

// Bytes in memory that a patch may rewrite but never grow: a write past the end is a finding.
class MemoryFile : public BytesFile {
public:
    // The length is taken once, at construction, and it is the limit for every later write through
    // this file.
    explicit MemoryFile(std::vector<std::uint8_t>& bytes) : BytesFile(bytes), size_(bytes.size()) {}
    // Positions start at 1: with size_ 10, pos 1 with n 10 passes, but pos 2 with n 10 fails
    // because 1 + 10 > 10, as does pos 0.
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        // A patch never writes past the end of the file it patches.
        FUZZ_REQUIRE(pos >= 1 && pos - 1 + n <= size_);
        BytesFile::write(pos, data, n);
    }

private:
    std::size_t size_;
};

// Queries answer empty, false or a default, and any service that would change or list files throws
// through refuse.
class MemoryPlatform : public Platform {
public:
    // The bytes are public so a target can check afterwards that they were left unchanged.
    explicit MemoryPlatform(std::vector<std::uint8_t> bytes) : bytes(std::move(bytes)) {}
    std::vector<std::uint8_t> bytes;

    char separator() const override { return '/'; }
    std::string commandLine() override { return {}; }
    std::string programFolder() override { return "/program"; }
    std::string programFileName() const override { return "tavorin"; }
    // Ending the program aborts, so any call to it is reported as a finding.
    [[noreturn]] void endProgram() override { std::abort(); }
    std::string readProfileString(const std::string&, const std::string&, const std::string& def,
                                  const std::string&) override {
        // Profile reads return the default they are given, and writes report failure.
        return def;
    }
    bool writeProfileString(const std::string&, const std::string&, const std::string&,
                            const std::string&) override {
        return false;
    }
    void copyFile(const std::string&, const std::string&) override { refuse(); }
    void deleteFile(const std::string&) override { refuse(); }
    void renameFile(const std::string&, const std::string&) override { refuse(); }
    void createFolder(const std::string&) override { refuse(); }
    std::string lookUpEntry(const std::string&) override { return {}; }
    bool entryExists(const std::string&) override { return false; }
    std::string findFirstFile(const std::string&) override { return {}; }
    void setCurrentDrive(char) override {}
    void setCurrentFolder(const std::string&) override { refuse(); }
    std::string currentFolder() override { return "/"; }
    // The path and mode are ignored: each call gives a new MemoryFile over the member bytes,
    // limited to their length at that moment.
    std::unique_ptr<BinaryFile> openBinary(const std::string&, OpenMode) override {
        return std::make_unique<MemoryFile>(bytes);
    }
    // refuse never returns, so methods with a return type can call it without a return statement.
    std::vector<std::string> readTextLines(const std::string&) override { refuse(); }
    // Every path is a file, matching openBinary, which opens any path.
    EntryKind entryKind(const std::string&) override { return EntryKind::File; }
    void copyToNewFile(const std::string&, const std::string&) override { refuse(); }
    std::unique_ptr<RunLock> tryLock(const std::string&) override { refuse(); }
    bool lockHeld(const std::string&) override { refuse(); }
    std::string stateFolder(bool) override { refuse(); }
    FileIdentity fileIdentity(const std::string&) override { refuse(); }
    void writeFileDurably(const std::string&, const std::string&) override { refuse(); }
    std::vector<std::string> listFiles(const std::string&, const std::string&) override {
        return {};
    }
    std::string cacheFolder() override { refuse(); }
    std::string createPrivateFolder() override { refuse(); }
    void removeFolder(const std::string&) override { refuse(); }
    ProcessId startProcess(const std::string&, const std::string&) override { refuse(); }
    using Platform::startProcess;
    void startProgramFile(const std::string&) override { refuse(); }
    // Process waits return at once, and a process end comes back default-constructed.
    void waitForProcess(ProcessId) override {}
    ProcessEnd waitForProcessEnd(ProcessId) override { return {}; }
    std::vector<ProcessId> processesInFolder(const std::string&) override { return {}; }
    void waitForOtherProcess(ProcessId) override {}
    void pause(unsigned) override {}
    std::string environmentValue(const std::string&) override { return {}; }
    bool folderWritable(const std::string&) override { return false; }
    void openWebAddress(const std::string&) override {}
    Answer messageBox(const std::string&, MessageKind) override { return Answer::Ok; }

private:
    // Every refused service fails with the same access-denied PlatformError.
    [[noreturn]] static void refuse() { throw PlatformError(err::AccessDenied); }
};

// A found name must be plain text taken from the input.
inline bool occursIn(const std::string& text, const std::uint8_t* data, std::size_t size) {
    // The size is passed, so input with zero bytes is searched in full rather than cut at the
    // first one.
    const std::string whole(reinterpret_cast<const char*>(data), size);
    return whole.find(text) != std::string::npos;
}

}  // namespace tavorin::fuzz
