// An in-memory platform with Windows semantics (case-insensitive names, drive letters, '\\' as
// separator) for unit tests: files, folders, processes and message boxes are recorded, ending
// the program throws ProgramEnded, and any operation can be made to fail.
#pragma once

#include "platform/platform.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavorin::test {

// Thrown by FakePlatform::endProgram, so that code after an end never runs in tests. It is not a
// std::exception, so no trap of the program catches it.
struct ProgramEnded {};

struct RecordedMessage {
    std::string text;
    MessageKind kind;
};

struct StartedProcess {
    std::string commandLine;
    std::string folder;  // current folder when it was started
    ProcessId id;
};

class FakePlatform : public Platform {
public:
    explicit FakePlatform(char separator = '\\');

    // --- setting the scene --------------------------------------------------------------
    void addFolder(const std::string& path, bool hidden = false);  // creates parents
    void addFile(const std::string& path, std::string content = {}, bool hidden = false);
    void addFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
    bool exists(const std::string& path) const;
    bool isFolder(const std::string& path) const;
    std::string content(const std::string& path) const;  // throws when missing
    std::vector<std::uint8_t> bytes(const std::string& path) const;
    std::vector<std::string> files() const;  // every file, as spelled

    // The next operation named op ("copyFile", "deleteFile", "renameFile", "createFolder",
    // "setCurrentFolder", "openBinary", "readTextLines", "startProcess", "writeProfileString",
    // "write" of an open file) on a path (or first word, for startProcess) containing `part`
    // fails with `number`. A copy through our own code (copyFileThrough) counts as "copyFile".
    void failOn(std::string op, std::string part, long number);

    // Answers for the next message boxes, in order; Ok / No when none is queued.
    std::deque<Answer> answers;
    // Runs while a started process "plays", before the wait returns.
    std::function<void(const StartedProcess&)> onWait;
    // When true, startProcess needs the program (first word) to exist in the current folder.
    bool requireProgramFile = true;

    // --- what happened ------------------------------------------------------------------
    std::vector<RecordedMessage> messages;
    std::vector<StartedProcess> started;
    std::vector<ProcessId> waited;
    std::vector<std::string> log;  // "copy A -> B", "delete A", "rename A -> B", "mkdir A", "cd A"
    std::vector<std::string> opened;  // web addresses
    bool ended = false;

    std::string commandLineText;
    std::string programFolderPath = "C:\\Tavorin";

    // --- Platform -----------------------------------------------------------------------
    char separator() const override { return sep_; }
    std::string commandLine() override { return commandLineText; }
    std::string programFolder() override { return programFolderPath; }
    std::string programFileName() const override { return "tavorin.exe"; }
    [[noreturn]] void endProgram() override;
    std::string readProfileString(const std::string& section, const std::string& key,
                                  const std::string& def, const std::string& path) override;
    bool writeProfileString(const std::string& section, const std::string& key,
                            const std::string& value, const std::string& path) override;
    void copyFile(const std::string& from, const std::string& to) override;
    void copyFileThrough(const std::string& from, const std::string& to,
                         const CopyBody& body) override;
    void deleteFile(const std::string& path) override;
    void renameFile(const std::string& from, const std::string& to) override;
    void createFolder(const std::string& path) override;
    std::string lookUpEntry(const std::string& path) override;
    std::string findFirstFile(const std::string& pattern) override;
    void setCurrentDrive(char drive) override;
    void setCurrentFolder(const std::string& path) override;
    std::string currentFolder() override { return cwd_; }
    std::unique_ptr<BinaryFile> openBinary(const std::string& path, OpenMode mode) override;
    std::vector<std::string> readTextLines(const std::string& path) override;
    ProcessId startProcess(const std::string& commandLine) override;
    void startProgramFile(const std::string& path) override;
    void waitForProcess(ProcessId id) override;
    void openWebAddress(const std::string& address) override { opened.push_back(address); }
    Answer messageBox(const std::string& text, MessageKind kind) override;

    // Open binary files (a staged copy must be closed before it is deleted or copied).
    int openFiles = 0;

    struct Node {
        std::string name;  // as spelled
        bool folder = false;
        bool hidden = false;
        std::vector<std::uint8_t> data;
    };

private:
    std::string key(const std::string& path) const;  // absolute, lower-cased, no trailing sep
    std::string absolute(const std::string& path) const;
    std::string parentKey(const std::string& k) const;
    Node* node(const std::string& path);
    const Node* node(const std::string& path) const;
    void maybeFail(const std::string& op, const std::string& path);

    struct Failure {
        std::string op, part;
        long number;
    };
    char sep_;
    std::map<std::string, Node> nodes_;  // by key
    std::vector<Failure> failures_;
    std::string cwd_;
    ProcessId nextPid_ = 100;

    friend class FakeBinaryFile;
};

}  // namespace tavorin::test
