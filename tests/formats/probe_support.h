// What the demo probes' tests share: bytes from text, block sizes that cut every fixture's
// windows, and a walk over every real demo of a family that insists each is in the table.
#pragma once

#include "core/byte_scan.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::test {

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Block sizes that put block edges inside every window of the small fixtures, and the real one.
inline constexpr std::size_t kBlocks[] = {1, 2, 5, 13, 16, 17, kScanBlock};

// The probe's answer over the bytes of `text`, read in blocks of each of those sizes.
template <class Probe, class Expected>
void expectAtEveryBlockSize(std::string_view text, Probe probe, const Expected& expected) {
    const auto bytes = bytesOf(text);
    for (std::size_t block : kBlocks) {
        ByteView view(bytes);
        EXPECT_EQ(probe(view, block), expected) << text << " / block " << block;
    }
}

inline std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Every real demo found in the folder (the project's, and those of TAVORIN_CORPUS) must be in the
// table, so a new one cannot go untested.
template <class T>
void forEachCorpusDemo(
    const std::string& folder, const std::map<std::string, T>& expected,
    const std::function<void(const std::vector<std::uint8_t>&, const T&)>& check) {
    const auto files = corpusFiles(folder);
    ASSERT_FALSE(files.empty()) << folder;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        auto it = expected.find(fileName(path));
        ASSERT_NE(it, expected.end());
        check(readFileBytes(path), it->second);
    }
}

}  // namespace tavorin::test
