// Demo type detection. The scan reads large blocks and searches each in one pass where the
// processor has AVX2 (the patterns' first bytes 64 places at a time, then their last bytes where
// a first one stands), else with a memchr-based find per pattern: a file without any pattern is
// scanned at close to the speed of reading it, random bytes (a renamed archive) included.
#include "core/detection.h"

#include "core/byte_scan.h"
#include "core/text.h"

#include "platform/platform.h"

#include <algorithm>
#include <optional>
#include <span>

// Not on Windows: GCC there does not align the stack for the 32-byte values a function may spill.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define TAVORIN_SCAN_AVX2 1
#endif

namespace tavorin {

namespace {

struct Pattern {
    std::string_view bytes;
    const char* type;
};

// The type of the first pattern beginning in [from, starts) of text, by plain finds.
const char* foundFrom(std::string_view text, std::size_t from, std::size_t starts,
                      std::span<const Pattern> patterns) {
    std::size_t best = starts;
    const char* type = nullptr;
    for (const Pattern& pattern : patterns) {
        const std::size_t reach = std::min(text.size(), best + pattern.bytes.size() - 1);
        if (from >= reach) continue;
        const std::size_t at = text.substr(0, reach).find(pattern.bytes, from);
        if (at < best) {
            best = at;
            type = pattern.type;
        }
    }
    return type;
}

#ifdef TAVORIN_SCAN_AVX2
// N patterns: a count known here, so that the loops over them unroll and their bytes stay in
// registers.
template <std::size_t N>
__attribute__((target("avx2"))) const char* foundAvx2(std::string_view text, std::size_t starts,
                                                      std::span<const Pattern, N> patterns) {
    constexpr std::size_t kLane = 32;
    __m256i first[N], last[N];
    std::size_t tailAt[N], longest = 0;
    for (std::size_t k = 0; k < N; ++k) {
        first[k] = _mm256_set1_epi8(patterns[k].bytes.front());
        last[k] = _mm256_set1_epi8(patterns[k].bytes.back());
        tailAt[k] = patterns[k].bytes.size() - 1;
        longest = std::max(longest, patterns[k].bytes.size());
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    for (; i < starts && i + 2 * kLane + longest - 1 <= text.size(); i += 2 * kLane) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + kLane));
        __m256i firsts = _mm256_setzero_si256();
        for (std::size_t k = 0; k < N; ++k)
            firsts = _mm256_or_si256(firsts, _mm256_or_si256(_mm256_cmpeq_epi8(a, first[k]),
                                                             _mm256_cmpeq_epi8(b, first[k])));
        if (_mm256_testz_si256(firsts, firsts)) continue;  // the usual case: none among these 64
        for (std::size_t half = 0; half < 2; ++half) {
            const std::size_t at0 = i + half * kLane;
            const __m256i head = half ? b : a;
            __m256i any = _mm256_setzero_si256();
            for (std::size_t k = 0; k < N; ++k)
                any = _mm256_or_si256(
                    any, _mm256_and_si256(
                             _mm256_cmpeq_epi8(head, first[k]),
                             _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                                   p + at0 + tailAt[k])),
                                               last[k])));
            // First and last bytes agree at these places (rare in any data): compare them whole.
            for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(any)); mask; mask &= mask - 1) {
                const std::size_t at = at0 + static_cast<std::size_t>(__builtin_ctz(mask));
                if (at >= starts) return nullptr;
                for (const Pattern& pattern : patterns)
                    if (text.compare(at, pattern.bytes.size(), pattern.bytes) == 0) return pattern.type;
            }
        }
    }
    return foundFrom(text, i, starts, patterns);
}

bool hasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

// The type of the first pattern beginning before `starts` (later ones are the next block's).
const char* found(std::string_view text, std::size_t starts, std::span<const Pattern> patterns) {
#ifdef TAVORIN_SCAN_AVX2
    if (hasAvx2() && patterns.size() == 3) return foundAvx2(text, starts, patterns.first<3>());
    if (hasAvx2() && patterns.size() == 2) return foundAvx2(text, starts, patterns.first<2>());
#endif
    return foundFrom(text, 0, starts, patterns);
}

}  // namespace

std::string demoExtension(std::string_view path) {
    return LowerCase(path.substr(path.size() > 3 ? path.size() - 3 : 0));
}

std::string protocolExtension(std::string_view path) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    const std::string ext = LowerCase(path.substr(dot + 1));
    if (ext.size() < 4 || ext.compare(0, 3, "dm_") != 0) return {};
    if (!std::all_of(ext.begin() + 3, ext.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return ext;
}

bool isServedProtocol(std::string_view extension) {
    // 66 to 68: the point releases; 71: ioquake3. Quake Live's 73, 90 and 91 do not play.
    return extension == "dm_66" || extension == "dm_67" || extension == "dm_68" ||
           extension == "dm_71";
}

std::string scanDemo(BinaryFile& file, bool withHalfLife) {
    // "models/" belongs to Hexen II and HexenWorld; "progs/" to Quake and QuakeWorld.
    static constexpr Pattern dem[] = {{"models/", "H2"}, {"progs/", "Q1"}, {"HLDEMO", "HL"}};
    static constexpr Pattern qwd[] = {{"models/", "HW"}, {"progs/", "QW"}};
    const std::span<const Pattern> patterns = withHalfLife ? std::span<const Pattern>(dem)
                                                           : std::span<const Pattern>(qwd);
    // Blocks small enough to stay in cache between their read and their search.
    constexpr std::size_t kWindow = 7;  // the longest pattern
    constexpr std::size_t kBlock = 256 * 1024;
    auto hit = scanBlocks(file, 0, kWindow, kBlock,
                          [&](std::span<const std::uint8_t> bytes, std::size_t starts,
                              std::uint64_t) -> std::optional<const char*> {
        if (const char* type = found(asText(bytes), starts, patterns)) return type;
        return std::nullopt;
    });
    return hit ? *hit : std::string();
}

std::string DetectDemoType(Platform& platform, const std::string& path) {
    const std::string protocol = protocolExtension(path);
    const std::string ext = protocol.empty() ? demoExtension(path) : std::string();
    // The types an extension gives by itself.
    const char* byName = !protocol.empty() ? (isServedProtocol(protocol) ? "Q3" : "")
                         : ext == "cin"    ? "CIN"
                         : ext == "hd2"    ? "HER2"
                         : ext == "dm3"    ? "Q3"
                                           : "";
    if (*byName) {
        // An empty file is no demo of any type, whatever its name; a missing one is left to the
        // launch, which reports it.
        if (platform.entryKind(path) == EntryKind::File &&
            platform.openBinary(path, OpenMode::Read)->length() == 0)
            return {};
        return byName;
    }
    if (ext == "dem" || ext == "qwd") {
        auto file = platform.openBinary(path, OpenMode::Read);
        // A Source-engine demo names "models/" too, but no game of ours plays it.
        constexpr std::string_view kSourceMagic = "HL2DEMO";
        const auto head = file->read(1, kSourceMagic.size());
        if (ext == "dem" && asText(head) == kSourceMagic) return {};
        return scanDemo(*file, ext == "dem");
    }
    if (ext == "dm2") {
        auto file = platform.openBinary(path, OpenMode::Read);
        const auto byte = file->read(5, 1);
        if (byte.empty()) return {};
        switch (byte[0]) {
        case 12: return "Q2";
        case 13: return "SIN";
        case 14: return "KP";
        default: return {};
        }
    }
    return {};
}

}  // namespace tavorin
