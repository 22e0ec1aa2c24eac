// A scan held on one file (a long demo, a slow disk), for the tests that close a library window
// during a scan: the reader, and what lets the file go (the test once the window is gone, or a
// watchdog, were the close to wait for the scan).
#pragma once

#include "library/reader.h"
#include "platform/platform.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tavorin::test {

// A row of Quake that plays, without reading the file.
inline library::LibraryRow playingRow(const FolderEntry& f) {
    library::LibraryRow row;
    row.path = f.path;
    row.size = f.size;
    row.game = "Quake";
    row.status = "plays";
    return row;
}

struct PlayingRows : library::RowReader {
    library::LibraryRow read(const FolderEntry& f) override { return playingRow(f); }
};

class HeldScan {
public:
    HeldScan()
        : watchdog_([this, done = closed_.get_future()] {
              if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout)
                  letGo();
          }) {}
    ~HeldScan() { finish(); }

    // A reader that holds `path` until the file is let go and lists the others at once.
    std::unique_ptr<library::RowReader> reader(std::string path) {
        return std::make_unique<Holds>(*this, std::move(path));
    }
    void waitUntilHeld() { started_.get_future().wait(); }
    // Whether the file was let go already (only the watchdog does so before finish()).
    bool letGoAlready() const { return letGo_; }
    // The window is gone: the watchdog stands down and the file is let go.
    void finish() {
        if (finished_) return;
        finished_ = true;
        closed_.set_value();
        watchdog_.join();
        letGo();
    }

private:
    struct Holds : library::RowReader {
        Holds(HeldScan& scan, std::string held) : scan_(scan), held_(std::move(held)) {}
        library::LibraryRow read(const FolderEntry& f) override {
            if (f.path == held_) {
                scan_.started_.set_value();
                scan_.released_.wait();
            }
            return playingRow(f);
        }
        HeldScan& scan_;
        std::string held_;
    };
    void letGo() {
        std::call_once(once_, [&] {
            letGo_ = true;
            release_.set_value();
        });
    }

    std::promise<void> started_, release_, closed_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::once_flag once_;
    std::atomic<bool> letGo_{false};
    bool finished_ = false;
    std::thread watchdog_;  // last: it starts once the rest is made
};

inline double millisecondsOf(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace tavorin::test
