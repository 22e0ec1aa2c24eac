// Letter-case resolution of paths on a case-sensitive file system, as Windows finds names.
#pragma once

#include <string>

namespace tavorin {

// The path with each existing component spelled as the file system spells it: a component is
// kept when an entry of exactly that name exists, otherwise replaced by an entry whose name
// differs only in letter case (the first such name in byte order). From the first component that
// matches nothing the rest stays as written, so a new file or folder is created as written. "."
// and ".." and the separators are kept.
std::string resolveCase(const std::string& path);

}  // namespace tavorin
