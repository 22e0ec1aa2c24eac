// How staging a long Quake II demo (copied and patched in one pass) compares with `cp` of the same
// file, page cache warm, measured side by side in one run and printed as a ratio.
#include "launch/frame.h"
#include "formats/quake2/quake2_demo.h"
#include "platform/posix/posix_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A demo of `megabytes` MB laid out as Quake II records it: server data and the maximum clients
// config string in the first block, then blocks of 100 to 1400 bytes, then the end marker.
void writeDemo(const std::string& path, std::size_t megabytes) {
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](std::uint32_t n) {
        const char b[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        out.write(b, 4);
    };
    const std::string first = std::string("\x0c\x1f\0\0\0\x10\x27\0\0\0\0\0\0The Edge\0", 23) +
                              std::string("\x0d\x1e\0" "16\0", 6);
    put32(static_cast<std::uint32_t>(first.size()));
    out.write(first.data(), static_cast<std::streamsize>(first.size()));
    std::mt19937 rng(7);
    std::vector<char> block(1400);
    std::size_t written = 4 + first.size();
    while (written + 4 + 1400 + 4 < megabytes << 20) {
        const std::size_t n = 100 + rng() % 1301;
        for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<char>(rng());
        put32(static_cast<std::uint32_t>(n));
        out.write(block.data(), static_cast<std::streamsize>(n));
        written += 4 + n;
    }
    put32(0xFFFFFFFFu);
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double timeCp(const std::string& from, const std::string& to) {
    ::unlink(to.c_str());
    std::string a0 = "cp", a1 = from, a2 = to;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return seconds(std::chrono::steady_clock::now() - start);
}

double timeStaging(tavorin::Platform& platform, const std::string& from, const std::string& to,
                   const std::string& installation) {
    ::unlink(to.c_str());
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration took{};
    {
        // What the Quake II launcher does with the demo: the installation's lock and journal, the
        // folder name, then the patched copy (its signature taken on the way).
        tavorin::StagedFiles staged(platform, installation);
        std::string gameDir;
        staged.copy(from, to, [&](tavorin::BinaryFile& in, tavorin::BinaryFile& out) {
            gameDir = tavorin::ReadServerGameDir(in);
            tavorin::CopyPatchedQuake2(in, out);
        });
        took = std::chrono::steady_clock::now() - start;
    }  // the copy and the journal go again
    return seconds(took);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    const std::size_t megabytes = argc > 2 ? std::stoul(argv[2]) : 200;
    const std::string demo = dir + "/tavorin-bench-q2.dm2";
    writeDemo(demo, megabytes);
    tavorin::PosixPlatform platform(1, argv);
    const std::string byCp = dir + "/tavorin-bench-cp.dm2", staged = dir + "/tempdemo.dm2";
    timeCp(demo, byCp);  // warms the cache for both
    timeStaging(platform, demo, staged, dir);
    std::vector<double> cp, ours;
    for (int i = 0; i < 7; ++i) {  // interleaved, so that both meet the same machine state
        cp.push_back(timeCp(demo, byCp));
        ours.push_back(timeStaging(platform, demo, staged, dir));
    }
    const double c = median(cp), s = median(ours);
    std::printf("staging + patch of a %zu MB Quake II demo: %.3f s   cp: %.3f s   ratio: %.2f "
                "(goal <= 1.5)\n",
                megabytes, s, c, s / c);
    for (const std::string& f : {demo, byCp, staged}) ::unlink(f.c_str());
    return 0;
}
