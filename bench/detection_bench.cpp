// How the demo scan compares with plainly reading the same file: a 100 MB demo that holds no
// pattern must scan at close to the speed of reading it. Reported as a ratio within one run.
#include "core/detection.h"
#include "platform/posix/posix_platform.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

const std::string& sampleFile() {
    static const std::string path = [] {
        std::string p = "/tmp/tavorin-bench-100mb.dem";
        std::ofstream out(p, std::ios::binary);
        std::mt19937 rng(42);
        std::string block(1 << 20, '\0');
        for (int i = 0; i < 100; ++i) {
            // Demo-like bytes without a 'p', 'm' or 'H' start, so no pattern can occur.
            for (char& c : block) {
                auto b = static_cast<unsigned char>(rng());
                c = static_cast<char>(b == 'p' || b == 'm' || b == 'H' ? 'x' : b);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        return p;
    }();
    return path;
}

char arg0[] = "bench";
char* argv0[] = {arg0, nullptr};

void BM_ReadOnly(benchmark::State& state) {
    tavorin::PosixPlatform platform(1, argv0);
    for (auto _ : state) {
        auto file = platform.openBinary(sampleFile(), tavorin::OpenMode::Read);
        std::uint64_t sum = 0;
        for (std::uint64_t pos = 1; pos <= file->length(); pos += 1 << 20) {
            auto block = file->read(pos, 1 << 20);
            sum += block.back();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 100 * (1 << 20));
}

void BM_ScanDemo(benchmark::State& state) {
    tavorin::PosixPlatform platform(1, argv0);
    for (auto _ : state) {
        auto file = platform.openBinary(sampleFile(), tavorin::OpenMode::Read);
        auto type = tavorin::scanDemo(*file, true);
        benchmark::DoNotOptimize(type);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 100 * (1 << 20));
}

BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanDemo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
