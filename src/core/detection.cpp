// Demo type detection. The scan reads large blocks and searches each with memchr-based finds, so
// a file without any pattern is scanned at close to the speed of reading it.
#include "core/detection.h"

#include "platform/platform.h"

#include <algorithm>
#include <cctype>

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
    // The "models/" pattern belongs to Hexen II and HexenWorld; "progs/" to Quake and QuakeWorld.
    const Pattern dem[] = {{"models/", "H2"}, {"progs/", "Q1"}, {"HLDEMO", "HL"}};
    const Pattern qwd[] = {{"models/", "HW"}, {"progs/", "QW"}};
    const Pattern* patterns = withHalfLife ? dem : qwd;
    const std::size_t count = withHalfLife ? 3 : 2;
    constexpr std::size_t kOverlap = 6;  // longest pattern less one
    constexpr std::size_t kBlock = 1 << 20;

    const std::uint64_t length = file.length();
    std::string window;  // the previous block's last kOverlap bytes, then this block
    std::uint64_t next = 1;
    while (next <= length) {
        auto block = file.read(next, kBlock);
        if (block.empty()) break;
        next += block.size();
        window.append(reinterpret_cast<const char*>(block.data()), block.size());
        std::string_view view(window);
        std::size_t best = std::string_view::npos;
        const char* type = nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = view.find(patterns[i].bytes);
            if (at < best) {
                best = at;
                type = patterns[i].type;
            }
        }
        if (type) return type;
        const std::size_t keep = std::min(kOverlap, window.size());
        window.erase(0, window.size() - keep);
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
