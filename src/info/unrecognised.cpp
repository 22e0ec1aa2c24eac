// Why the detection rules do not recognise a file, for tavorin-info's report.
#include "info/unrecognised.h"

#include "platform/platform.h"

#include <cstring>

namespace tavorin::info {

// The tests run in a fixed order. An empty file is reported before any extension test. A null demo
// skips every byte test and falls through to the text for its extension.
std::string WhyNotRecognised(BinaryFile* demo, const std::string& ext) {
    if (demo && demo->length() == 0) return "the file is empty: no demo of any type";
    if (ext == "dem" || ext == "qwd") {
        if (demo) {
            // Read positions start at 1, so this takes the file's first eight bytes. Only seven of
            // them must match the HL2DEMO mark.
            const auto head = demo->read(1, 8);
            if (head.size() >= 7 && std::memcmp(head.data(), "HL2DEMO", 7) == 0)
                return "a Source engine demo (HL2DEMO), which no game Tavorin plays records";
        }
        return ext == "dem" ? "no model under progs/ or models/ and no HLDEMO mark in the file"
                            : "no model under progs/ or models/ in the file";
    }
    if (ext == "dm2") {
        // Position 5 is byte offset 4, as the message says. A null demo gives an empty vector and
        // the short-file text.
        const auto byte = demo ? demo->read(5, 1) : std::vector<std::uint8_t>();
        if (byte.empty()) return "the file is too short to hold a server-data code";
        return "server-data code " + std::to_string(byte[0]) +
               " at offset 4: not Quake II (12), Sin (13) or Kingpin (14)";
    }
    // For "dm_68" the protocol in the message is "68". This test comes after the exact matches, so
    // "dm2" never reaches it.
    if (ext.compare(0, 3, "dm_") == 0)
        return "a Quake III demo of protocol " + ext.substr(3) +
               ", which no Quake III engine Tavorin starts plays (66, 67, 68 and 71 are played)";
    return "the extension ." + ext + " belongs to no game Tavorin plays";
}

}  // namespace tavorin::info
