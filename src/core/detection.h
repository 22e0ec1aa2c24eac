// Which game recorded a demo: the extension picks a rule, and for dem, qwd and dm2 files the
// bytes decide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavorin {

class Platform;
class BinaryFile;

// The last three characters of the path (all of it when shorter), lower-cased.
std::string demoExtension(std::string_view path);

// The extension of a Quake III demo named by its protocol: "dm_" and digits after the last dot,
// lower-cased ("dm_68"), or empty when the path has no such extension.
std::string protocolExtension(std::string_view path);
// True for the protocol extensions Quake III engines play: dm_66, dm_67, dm_68 and dm_71.
bool isServedProtocol(std::string_view extension);

// The type code ("Q1", "H2", "HL", "QW", "HW", "Q2", "SIN", "KP", "CIN", "HER2", "Q3") of the
// demo at path, or empty when no rule matches (nor for a Source-engine demo) and for an empty file.
// Scans dem and qwd files and reads a byte of dm2 files, closing them before returning; the other
// extensions give the type by themselves (a dm_<number> extension is Quake III by its number
// alone), the file looked at only for its length. A dem, qwd or dm2 file that cannot be opened
// throws PlatformError.
std::string DetectDemoType(Platform& platform, const std::string& path);

// The scan of dem and qwd files over an open file: the type of the lowest position at which one
// of the extension's patterns lies wholly inside the file, or empty.
std::string scanDemo(BinaryFile& file, bool withHalfLife);

}  // namespace tavorin
