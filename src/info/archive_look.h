// What the demos inside a .gz or .zip are: each read as it is inflated (nothing is unpacked to the
// disk) and examined as a demo named on its own. tavorin-info and the library look at archives so.
#pragma once

#include "info/info.h"

#include <optional>
#include <string>
#include <vector>

namespace tavorin {
class Platform;
}

namespace tavorin::info {

// The reports of the demos inside the archive at `path`, in the archive's order (a .gz holds one,
// named by the archive less ".gz"); `firstOnly` stops at the first. Each report's file is the
// archive's path, ": " and the demo's name inside it. Empty when it holds no demo Tavorin plays;
// a damaged archive throws archive::ArchiveError, an unreadable one PlatformError.
std::vector<DemoReport> ExamineArchive(Platform& platform, Examiner& examiner,
                                       const std::string& path,
                                       const std::optional<std::string>& mod, bool firstOnly);

// The reports of a file named to tavorin-info: its own, or those of the demos inside an archive;
// an archive holding none, damaged or unreadable gets one report saying so.
std::vector<DemoReport> ExamineNamed(Platform& platform, Examiner& examiner,
                                     const std::string& path,
                                     const std::optional<std::string>& mod);

}  // namespace tavorin::info
