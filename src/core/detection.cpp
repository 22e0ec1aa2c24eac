// Demo type detection. The scan reads large blocks and searches each with memchr-based finds, so
// a file without any pattern is scanned at close to the speed of reading it.
#include "core/detection.h"

#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>
#include <vector>

namespace tavorin {

std::string demoExtension(std::string_view path) {
    std::string ext(path.substr(path.size() > 3 ? path.size() - 3 : 0));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string scanDemo(BinaryFile& file, bool withHalfLife) {
    struct Pattern {
        std::string_view bytes;
        const char* type;
    };
    // "models/" belongs to Hexen II and HexenWorld; "progs/" to Quake and QuakeWorld.
    static constexpr Pattern dem[] = {{"models/", "H2"}, {"progs/", "Q1"}, {"HLDEMO", "HL"}};
    static constexpr Pattern qwd[] = {{"models/", "HW"}, {"progs/", "QW"}};
    const std::span<const Pattern> patterns = withHalfLife ? std::span<const Pattern>(dem)
                                                           : std::span<const Pattern>(qwd);
    // Blocks small enough to stay in cache while each pattern is searched; the last bytes of a
    // block move to the front of the next, so a pattern across the edge is found there.
    constexpr std::size_t kCarry = 6;  // the longest pattern less one
    constexpr std::size_t kBlock = 256 * 1024;
    std::vector<std::uint8_t> buffer(kCarry + kBlock);

    const std::uint64_t length = file.length();
    std::size_t carried = 0;
    for (std::uint64_t next = 1; next <= length;) {
        const std::size_t got = file.readInto(next, buffer.data() + carried, kBlock);
        if (got == 0) break;
        next += got;
        const std::string_view view(reinterpret_cast<const char*>(buffer.data()), carried + got);
        std::size_t best = std::string_view::npos;
        const char* type = nullptr;
        for (const Pattern& pattern : patterns) {
            // Only a start before the best so far can win.
            const std::size_t reach = best == std::string_view::npos ? view.size()
                                                                     : best + pattern.bytes.size() - 1;
            const std::size_t at = view.substr(0, std::min(view.size(), reach)).find(pattern.bytes);
            if (at < best) {
                best = at;
                type = pattern.type;
            }
        }
        if (type) return type;
        carried = std::min(kCarry, view.size());
        std::memmove(buffer.data(), buffer.data() + view.size() - carried, carried);
    }
    return {};
}

std::string DetectDemoType(Platform& platform, const std::string& path) {
    const std::string ext = demoExtension(path);
    if (ext == "dem" || ext == "qwd") {
        auto file = platform.openBinary(path, OpenMode::Read);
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
    if (ext == "cin") return "CIN";
    if (ext == "hd2") return "HER2";
    if (ext == "dm3") return "Q3";
    return {};
}

}  // namespace tavorin
