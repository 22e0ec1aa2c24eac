// The demo library against `cat`: the first scan of a folder (no index) beside cat of the same
// files, page cache warm; the second opening of a folder of indexed demos; the memory its rows
// take. Medians of a few runs, printed with their ratio.
#include "info/in_order.h"
#include "platform/posix/posix_platform.h"
#include "ui/library/library_form.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using tavorin::library::LibraryForm;

// The real platform with the program folder of a built program elsewhere.
class BenchPlatform : public tavorin::PosixPlatform {
public:
    BenchPlatform(std::string program) : PosixPlatform(0, nullptr), program_(std::move(program)) {}
    std::string programFolder() override { return program_; }
    std::string settingsFolder() override { return program_; }

private:
    std::string program_;
};

class QueueView : public tavorin::library::LibraryView {
public:
    void rowsChanged() override {}
    void progressChanged(std::size_t, std::size_t, bool) override {}
    void post(std::function<void()> work) override {
        std::lock_guard<std::mutex> guard(lock_);
        posted_.push_back(std::move(work));
    }
    void copyText(const std::string&) override {}
    void run() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (posted_.empty()) return;
                work = std::move(posted_.front());
                posted_.pop_front();
            }
            work();
        }
    }

private:
    std::mutex lock_;
    std::deque<std::function<void()>> posted_;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeCat(const std::string& folder) {
    const std::string command = "find '" + folder + "' -type f -print0 | xargs -0 cat > /dev/null";
    char sh[] = "/bin/sh", c[] = "-c";
    std::string cmd = command;
    char* argv[] = {sh, c, cmd.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, sh, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds(Clock::now() - start);
}

long rssKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
    return 0;
}

// As the program reads a library: side by side, each reader over a platform of its own.
tavorin::library::RowReaderFactory readersLikeTheProgram(BenchPlatform& platform) {
    const std::string program = platform.programFolder();
    return [program] {
        return tavorin::library::makeExaminingReader(std::make_unique<BenchPlatform>(program));
    };
}

// Opens the folder in a new form and waits until every row is in the table.
double openFolder(BenchPlatform& platform, const std::string& folder, std::size_t* rows = nullptr) {
    QueueView view;
    const auto start = Clock::now();
    LibraryForm form(platform, view, readersLikeTheProgram(platform),
                     tavorin::info::WorkersFor(std::size_t{1} << 20));
    form.open(folder);
    form.waitForScan();
    view.run();
    const double t = seconds(Clock::now() - start);
    if (rows) *rows = form.totalRows();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: library_bench PROGRAM_FOLDER CACHE_INDEX BIG_FOLDER 10K_FOLDER\n");
        return 2;
    }
    const std::string program = argv[1], index = argv[2], big = argv[3], many = argv[4];
    BenchPlatform platform(program);
    const auto forget = [&] {
        std::remove(index.c_str());
        std::remove((program + "/library-folders.txt").c_str());
    };

    // First scan against cat, the page cache warmed by one cat first.
    timeCat(big);
    std::vector<double> cats, scans;
    std::size_t rows = 0;
    for (int run = 0; run < 3; ++run) {
        cats.push_back(timeCat(big));
        forget();
        scans.push_back(openFolder(platform, big, &rows));
    }
    const double cat = median(cats), scan = median(scans);
    std::printf("first scan of %zu demos: %.3f s   cat of the same files: %.3f s   scan/cat: %.2f\n",
                rows, scan, cat, scan / cat);

    // The second opening of a folder of indexed demos, and what its rows take.
    forget();
    const double first = openFolder(platform, many, &rows);
    std::vector<double> seconds;
    for (int run = 0; run < 3; ++run) {
        std::remove((program + "/library-folders.txt").c_str());
        seconds.push_back(openFolder(platform, many));
    }
    std::printf("%zu demos: first opening %.3f s, second opening (indexed) %.3f s\n", rows, first,
                median(seconds));
    const long before = rssKilobytes();
    {
        QueueView view;
        LibraryForm form(platform, view, readersLikeTheProgram(platform),
                         tavorin::info::WorkersFor(std::size_t{1} << 20));
        form.open(many);
        form.waitForScan();
        view.run();
        const long after = rssKilobytes();
        std::printf("memory of %zu rows shown: %.1f MB (resident set grew from %.1f to %.1f MB)\n",
                    form.totalRows(), static_cast<double>(after - before) / 1024.0,
                    static_cast<double>(before) / 1024.0, static_cast<double>(after) / 1024.0);
    }
    forget();
    return 0;
}
