// Demo type detection. The scan reads large blocks and searches each with memchr-based finds, so
// a file without any pattern is scanned at close to the speed of reading it.
#include "core/detection.h"

#include "core/byte_scan.h"

#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>

namespace tavorin {

std::string demoExtension(std::string_view path) {
    std::string ext(path.substr(path.size() > 3 ? path.size() - 3 : 0));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string protocolExtension(std::string_view path) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(path.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
    struct Pattern {
        std::string_view bytes;
        const char* type;
    };
    // "models/" belongs to Hexen II and HexenWorld; "progs/" to Quake and QuakeWorld.
    static constexpr Pattern dem[] = {{"models/", "H2"}, {"progs/", "Q1"}, {"HLDEMO", "HL"}};
    static constexpr Pattern qwd[] = {{"models/", "HW"}, {"progs/", "QW"}};
    const std::span<const Pattern> patterns = withHalfLife ? std::span<const Pattern>(dem)
                                                           : std::span<const Pattern>(qwd);
    // Blocks small enough to stay in cache while each pattern is searched in turn.
    constexpr std::size_t kWindow = 7;  // the longest pattern
    constexpr std::size_t kBlock = 256 * 1024;
    auto found = scanBlocks(file, 0, kWindow, kBlock,
                            [&](std::span<const std::uint8_t> bytes, std::size_t starts,
                                std::uint64_t) -> std::optional<const char*> {
        const std::string_view text = asText(bytes);
        std::size_t best = starts;  // only a pattern beginning in this block counts here
        const char* type = nullptr;
        for (const Pattern& pattern : patterns) {
            const std::size_t reach = std::min(text.size(), best + pattern.bytes.size() - 1);
            const std::size_t at = text.substr(0, reach).find(pattern.bytes);
            if (at < best) {
                best = at;
                type = pattern.type;
            }
        }
        return type ? std::optional<const char*>(type) : std::nullopt;
    });
    return found ? *found : std::string();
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
