// The library's logic. The scan runs on its own thread with its own row reader; what it finds
// reaches the window's thread in batches through the view's post, so the window never waits: not
// for a scan either, which a new scan or the window's end only cancels. A cancelled scan's thread
// ends on its own and reaches the window only through the shared state, while it is alive.
#include "ui/library/library_form.h"

#include "core/text.h"
#include "library/index.h"
#include "info/in_order.h"

#include <algorithm>
#include <condition_variable>

namespace tavorin::library {

struct LibraryForm::Shared {
    std::mutex lock;
    std::vector<LibraryRow> pending;  // read, not yet taken by the window
    bool drainPosted = false;
    // False once the form is gone: nothing is posted to its view any more, and posted work does
    // nothing. Set and read under the lock, so that a post never outlives the view.
    bool alive = true;
    std::condition_variable ended;
    unsigned running = 0;  // scan threads of this form not yet ended
};

// One scan: each its own, so that a cancelled one stays stopped while a newer one reads.
struct LibraryForm::Scan {
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> done{0}, total{0};
};

namespace {

// Every form's scan threads, for the program's end.
struct AllScans {
    std::mutex lock;
    std::condition_variable ended;
    unsigned running = 0;
};
AllScans& allScans() {
    static AllScans* all = new AllScans;  // never destroyed: a thread may end after exit began
    return *all;
}

constexpr const char* kFoldersFile = "library-folders.txt";

bool below(const std::string& path, const std::string& root, char sep) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           (path[root.size()] == sep || root.back() == sep);
}

}  // namespace

LibraryForm::LibraryForm(Platform& platform, LibraryView& view, RowReaderFactory readers,
                         unsigned workers)
    : platform_(platform), view_(view), readers_(std::move(readers)), workers_(std::max(1u, workers)),
      shared_(std::make_shared<Shared>()), scan_(std::make_shared<Scan>()) {
    if (!readers_) readers_ = [&platform] { return makeExaminingReader(platform); };
}

LibraryForm::~LibraryForm() {
    scan_->stop = true;
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->alive = false;
}

std::string LibraryForm::programPath() const {
    return platform_.programFolder() + platform_.separator() + platform_.programFileName();
}

void LibraryForm::open(const std::string& folder) {
    try {
        const std::string file = platform_.settingsFolder() + platform_.separator() + kFoldersFile;
        if (platform_.entryExists(file))
            for (const auto& line : platform_.readTextLines(file))
                if (!line.empty() &&
                    std::find(folders_.begin(), folders_.end(), line) == folders_.end())
                    folders_.push_back(line);
    } catch (const PlatformError&) {
        // No remembered folders.
    }
    if (!folder.empty()) {
        addPath(folder);
        return;
    }
    scan(folders_, true);
}

void LibraryForm::addPath(const std::string& path) { addPaths({path}); }

void LibraryForm::addPaths(const std::vector<std::string>& paths) {
    bool remember = false;
    for (const std::string& path : paths) {
        std::string p = path;
        while (p.size() > 1 && p.back() == platform_.separator()) p.pop_back();
        // A file is shown for this session; a folder is remembered. Both stay in every later
        // scan, so that of paths added one after the other (each scan replacing the one before)
        // none is lost.
        std::vector<std::string>& kept = platform_.entryKind(p) == EntryKind::File ? files_ : folders_;
        if (std::find(kept.begin(), kept.end(), p) == kept.end()) {
            kept.push_back(p);
            remember = remember || &kept == &folders_;
        }
    }
    if (remember) rememberFolders();
    scan(roots(), true);
}

std::vector<std::string> LibraryForm::roots() const {
    std::vector<std::string> all = folders_;
    all.insert(all.end(), files_.begin(), files_.end());
    return all;
}

void LibraryForm::rememberFolders() {
    std::string text;
    for (const auto& f : folders_) text += f + "\n";
    try {
        platform_.writeFileSoon(
            platform_.settingsFolder() + platform_.separator() + kFoldersFile, text);
    } catch (const PlatformError&) {
        // Not remembered this time; the window still shows the folder.
    }
}

void LibraryForm::rescan() { scan(roots(), false); }

void LibraryForm::cancelScan() { scan_->stop = true; }

void LibraryForm::waitForScan() {
    std::unique_lock<std::mutex> guard(shared_->lock);
    shared_->ended.wait(guard, [&] { return shared_->running == 0; });
}

void LibraryForm::waitForAllScans() {
    AllScans& all = allScans();
    std::unique_lock<std::mutex> guard(all.lock);
    all.ended.wait(guard, [&] { return all.running == 0; });
}

void LibraryForm::scan(std::vector<std::string> roots, bool useIndex) {
    scan_->stop = true;  // the scan before, if any, ends on its own
    scan_ = std::make_shared<Scan>();
    finished_ = false;
    const unsigned number = ++scans_;
    view_.progressChanged(0, 0, true);
    auto shared = shared_;
    auto scan = scan_;
    Platform& platform = platform_;
    LibraryView& view = view_;
    RowReaderFactory readers = readers_;
    const unsigned workers = workers_;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        ++shared->running;
    }
    {
        std::lock_guard<std::mutex> guard(allScans().lock);
        ++allScans().running;
    }
    // The thread touches the form only through work posted to the window, which runs while the
    // form is alive; the view is posted to only while the form is alive either.
    std::thread([this, shared, scan, &platform, &view, readers, workers, roots, useIndex, number] {
        const auto toWindow = [&](std::function<void()> work) {
            std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->alive) view.post(std::move(work));
        };
        struct Ended {
            Shared& shared;
            ~Ended() {
                {
                    std::lock_guard<std::mutex> guard(shared.lock);
                    --shared.running;
                }
                shared.ended.notify_all();
                AllScans& all = allScans();
                {
                    std::lock_guard<std::mutex> guard(all.lock);
                    --all.running;
                }
                all.ended.notify_all();
            }
        } ended{*shared};

        const char sep = platform.separator();
        const std::function<bool()> stopped = [&scan] { return scan->stop.load(); };
        // The files: every folder's, with its subfolders; a file dropped alone as it is.
        std::vector<FolderEntry> files;
        for (const std::string& root : roots) {
            if (stopped()) break;
            try {
                if (platform.entryKind(root) == EntryKind::File) {
                    const auto cut = root.rfind(sep);
                    if (cut == std::string::npos) continue;
                    for (auto& f : platform.listFilesBelow(root.substr(0, cut), stopped))
                        if (f.path == root) files.push_back(std::move(f));
                    continue;
                }
                for (auto& f : platform.listFilesBelow(root, stopped))
                    if (isLibraryFile(f.path)) files.push_back(std::move(f));
            } catch (const PlatformError&) {
                // A folder gone or unreadable shows nothing.
            }
        }
        std::sort(files.begin(), files.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
        files.erase(std::unique(files.begin(), files.end(),
                                [](const FolderEntry& a, const FolderEntry& b) {
                                    return a.path == b.path;
                                }),
                    files.end());
        scan->total = files.size();

        Index index = stopped() ? Index{} : readIndex(platform);
        // A verdict the game folders no longer bear out is judged again (its file read again).
        if (useIndex && !stopped()) dropChangedVerdicts(platform, index);
        bool changed = false;
        const auto post = [&](LibraryRow row) {
            std::lock_guard<std::mutex> guard(shared->lock);
            if (!shared->alive) return;
            shared->pending.push_back(std::move(row));
            if (!shared->drainPosted) {
                shared->drainPosted = true;
                view.post([this, shared] {
                    {
                        std::lock_guard<std::mutex> alive(shared->lock);
                        if (!shared->alive) return;
                    }
                    takeRows();
                });
            }
        };
        // The rows the index still holds (the same size and time); the others are read, side by
        // side when the readers allow it, and shown in the order of the files.
        std::vector<const LibraryRow*> known(files.size(), nullptr);
        std::size_t toRead = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto it = index.find(files[i].path);
            if (useIndex && it != index.end() && it->second.size == files[i].size &&
                it->second.modified == files[i].modified)
                known[i] = &it->second;
            else
                ++toRead;
        }
        struct Read {
            std::optional<LibraryRow> row;  // none once the scan was cancelled
            bool fresh = false;
        };
        // Rows that asked the game folders the same questions share one copy of them.
        std::map<std::vector<std::string>, std::shared_ptr<const std::vector<std::string>>> bases;
        try {
            info::InOrder<Read>(
                files.size(), static_cast<unsigned>(std::clamp<std::size_t>(toRead, 1, workers)),
                [&] {
                    auto reader = readers();
                    // The file being read stops at its next block when the scan is cancelled.
                    reader->stopWhen(stopped);
                    return reader;
                },
                [&](RowReader& reader, std::size_t i) -> Read {
                    if (stopped()) return {};
                    if (known[i]) return {*known[i], false};
                    LibraryRow row = reader.read(files[i]);
                    // A read the cancel cut short is neither shown nor kept.
                    if (stopped()) return {};
                    return {std::move(row), true};
                },
                [&](std::size_t i, Read read) {
                    if (!read.row) return;
                    if (read.fresh) {
                        if (read.row->basis)
                            read.row->basis = bases.try_emplace(*read.row->basis, read.row->basis).first->second;
                        if (read.row->ofTheMoment)
                            index.erase(files[i].path);
                        else
                            index[files[i].path] = *read.row;
                        changed = true;
                    }
                    if (read.row->listed) post(std::move(*read.row));
                    ++scan->done;
                });
        } catch (...) {
            // A reader that failed as a whole: what was read is shown and kept.
        }
        // Files gone from a folder scanned whole leave the index.
        const bool whole = !stopped();
        std::set<std::string> seen;
        for (const auto& f : files) seen.insert(f.path);
        if (whole) {
            for (auto it = index.begin(); it != index.end();) {
                const bool gone = !seen.count(it->first) &&
                                  std::any_of(roots.begin(), roots.end(), [&](const auto& r) {
                                      return below(it->first, r, sep);
                                  });
                if (gone) changed = true;
                it = gone ? index.erase(it) : std::next(it);
            }
        }
        if (changed) {
            try {
                writeIndex(platform, index);
            } catch (const PlatformError&) {
                // Read again next time.
            }
        }
        toWindow([this, shared, scan, whole, seen = std::move(seen), roots, sep, number] {
            {
                std::lock_guard<std::mutex> alive(shared->lock);
                if (!shared->alive) return;
            }
            takeRows();
            if (whole) {
                // Rows of files no longer there go.
                std::vector<LibraryRow> kept;
                for (auto& r : rows_) {
                    const bool inRoots = std::any_of(roots.begin(), roots.end(), [&](const auto& root) {
                        return r.path == root || below(r.path, root, sep);
                    });
                    if (!inRoots || seen.count(r.path)) kept.push_back(std::move(r));
                }
                rows_ = std::move(kept);
                byPath_.clear();
                for (std::size_t i = 0; i < rows_.size(); ++i) byPath_[rows_[i].path] = i;
                refresh();
            }
            // A scan that a newer one replaced ends nothing: the newer one is still reading.
            if (number != scans_) return;
            finished_ = true;
            view_.progressChanged(scan->done, scan->total, false);
        });
    }).detach();
}

void LibraryForm::takeRows() {
    std::vector<LibraryRow> batch;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        batch.swap(shared_->pending);
        shared_->drainPosted = false;
    }
    for (auto& row : batch) {
        const auto at = byPath_.find(row.path);
        if (at != byPath_.end()) {
            rows_[at->second] = std::move(row);
        } else {
            byPath_[row.path] = rows_.size();
            rows_.push_back(std::move(row));
        }
    }
    if (!batch.empty()) refresh();
    view_.progressChanged(scan_->done, scan_->total, !finished_);
}

void LibraryForm::setFilter(const std::string& text) {
    filter_ = LowerCase(text);
    refresh();
}

void LibraryForm::sortBy(Column column, bool ascending) {
    sortColumn_ = column;
    ascending_ = ascending;
    refresh();
}

void LibraryForm::refresh() {
    shown_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        bool match = filter_.empty();
        for (int c = 0; !match && c < kColumns; ++c)
            match = LowerCase(cellText(rows_[i], static_cast<Column>(c))).find(filter_) !=
                    std::string::npos;
        if (match) shown_.push_back(i);
    }
    const Column column = sortColumn_;
    // Numbers sort as numbers, texts without regard to case; the path breaks ties.
    const auto less = [&](std::size_t ia, std::size_t ib) {
        const LibraryRow& a = rows_[ia];
        const LibraryRow& b = rows_[ib];
        int order = 0;
        switch (column) {
            case Column::Length:
                order = a.seconds == b.seconds ? 0 : a.seconds < b.seconds ? -1 : 1;
                break;
            case Column::Date:
                order = a.modified == b.modified ? 0 : a.modified < b.modified ? -1 : 1;
                break;
            case Column::Size: order = a.size == b.size ? 0 : a.size < b.size ? -1 : 1; break;
            default: {
                const std::string ta = LowerCase(cellText(a, column)), tb = LowerCase(cellText(b, column));
                order = ta.compare(tb);
            }
        }
        if (order == 0) return a.path < b.path;
        return ascending_ ? order < 0 : order > 0;
    };
    std::sort(shown_.begin(), shown_.end(), less);
    view_.rowsChanged();
}

std::string LibraryForm::countText() const {
    const bool scanning = !finished_;
    const std::size_t done = scan_->done, total = scan_->total;
    if (!scanning && rows_.empty() && folders_.empty())
        return "Add a folder of demos, or drop demos or folders here.";
    std::string text =
        std::to_string(shown_.size()) + " of " + std::to_string(rows_.size()) + " demos";
    if (scanning) text += "  -  reading " + std::to_string(done) + " of " + std::to_string(total);
    return text;
}

void LibraryForm::play(std::size_t shownIndex) {
    platform_.startProgramWith(programPath(), {row(shownIndex).path});
}

void LibraryForm::playWithMod(std::size_t shownIndex) {
    platform_.startProgramWith(programPath(), {"-mod", row(shownIndex).path});
}

void LibraryForm::showInFolder(std::size_t shownIndex) {
    platform_.showInFolder(row(shownIndex).path);
}

void LibraryForm::copyDetails(std::size_t shownIndex) {
    view_.copyText(detailsText(row(shownIndex)));
}

}  // namespace tavorin::library
