// The program's title, version and the addresses users reach us at: one place each.
#pragma once

#include <string>

namespace tavorin {

inline constexpr const char* kTitle = "Tavorin";
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 40;
inline constexpr const char* kSupportEmail = "support@tavorin.org";
inline constexpr const char* kWebAddress = "http://www.tavorin.org/";

// "2.4": the major number, a full stop and the first digit of the minor number.
inline std::string versionText() {
    return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor).substr(0, 1);
}

}  // namespace tavorin
