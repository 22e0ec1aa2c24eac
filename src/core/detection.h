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

// The type code ("Q1", "H2", "HL", "QW", "HW", "Q2", "SIN", "KP", "CIN", "HER2", "Q3") of the
// demo at path, or empty when no rule matches (nor for a Source-engine demo). Opens the file only
// for dem, qwd and dm2 and closes it before returning; a file that cannot be opened throws
// PlatformError.
std::string DetectDemoType(Platform& platform, const std::string& path);

// The scan of dem and qwd files over an open file: the type of the lowest position at which one
// of the extension's patterns lies wholly inside the file, or empty.
std::string scanDemo(BinaryFile& file, bool withHalfLife);

}  // namespace tavorin
