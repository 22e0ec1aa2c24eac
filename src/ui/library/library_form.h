// The demo library window's logic: the rows of the folders shown, the filter and the order, the
// scan on a worker thread, and what a row's commands do. The views (qt/, win32/) only show it.
#pragma once

#include "library/reader.h"
#include "ui/library/library_row.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace tavorin::library {

class LibraryView {
public:
    virtual ~LibraryView() = default;
    // The rows shown changed: their number, order or content.
    virtual void rowsChanged() = 0;
    // The scan's progress: files done of total; scanning false once it ended or was cancelled.
    virtual void progressChanged(std::size_t done, std::size_t total, bool scanning) = 0;
    // Runs work on the window's thread, soon; callable from any thread.
    virtual void post(std::function<void()> work) = 0;
    virtual void copyText(const std::string& text) = 0;
};

class LibraryForm {
public:
    // Readers made by `readers` that need nothing of each other (each over a platform of its own)
    // may read side by side: `workers` of them at most.
    LibraryForm(Platform& platform, LibraryView& view, RowReaderFactory readers = {},
                unsigned workers = 1);
    // Cancels the scan without waiting for it: its thread ends on its own, at the next folder or
    // read block, and never touches the form again.
    ~LibraryForm();
    LibraryForm(const LibraryForm&) = delete;
    LibraryForm& operator=(const LibraryForm&) = delete;

    // The remembered folders, and `folder` added to them when not empty; scans them all.
    void open(const std::string& folder);
    // Adds a folder (remembered) or a single file (dropped) and scans what is new.
    void addPath(const std::string& path);
    // The same for several paths handed over at once (a drop): one scan for all of them.
    void addPaths(const std::vector<std::string>& paths);
    // Reads every file again, index or not.
    void rescan();
    // Stops the scan at the next folder of the walk or block of the file being read; the window
    // does not wait for it.
    void cancelScan();
    bool scanning() const { return !finished_; }
    // Waits until the threads of this form's scans have ended (tests and benchmarks); what they
    // posted is left to the caller to run.
    void waitForScan();
    // Waits until the thread of every form's scan has ended, the cancelled ones too: for the
    // program's end, once its window is gone, as they use the platform the program owns.
    static void waitForAllScans();

    void setFilter(const std::string& text);
    void sortBy(Column column, bool ascending);
    Column sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return ascending_; }

    std::size_t rowCount() const { return shown_.size(); }
    const LibraryRow& row(std::size_t shownIndex) const { return rows_[shown_[shownIndex]]; }
    std::string cell(std::size_t shownIndex, Column column) const {
        return cellText(row(shownIndex), column);
    }
    std::size_t totalRows() const { return rows_.size(); }
    // The line under the table: "12 of 340 demos", and while a scan runs what it has read; a hint
    // when there is nothing to show yet.
    std::string countText() const;
    const std::vector<std::string>& folders() const { return folders_; }

    // A row's commands: as a double-click on the file does (a new Tavorin with its path), the
    // same through the mod chooser, its folder shown, its details on the clipboard.
    void play(std::size_t shownIndex);
    void playWithMod(std::size_t shownIndex);
    void showInFolder(std::size_t shownIndex);
    void copyDetails(std::size_t shownIndex);

private:
    struct Shared;
    struct Scan;
    void scan(std::vector<std::string> roots, bool useIndex);
    void takeRows();
    void refresh();
    void rememberFolders();
    // The remembered folders and the files dropped alone this session.
    std::vector<std::string> roots() const;
    std::string programPath() const;

    Platform& platform_;
    LibraryView& view_;
    RowReaderFactory readers_;
    unsigned workers_;
    std::vector<std::string> folders_;
    std::vector<std::string> files_;  // dropped alone, not remembered
    std::vector<LibraryRow> rows_;
    std::map<std::string, std::size_t> byPath_;
    std::vector<std::size_t> shown_;
    std::string filter_;
    Column sortColumn_ = Column::File;
    bool ascending_ = true;

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Scan> scan_;  // the latest; those before it were cancelled
    std::atomic<bool> finished_{true};
    unsigned scans_ = 0;  // scans started, on the window's thread
};

}  // namespace tavorin::library
