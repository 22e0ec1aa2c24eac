// Why the detection rules do not recognise a file, for tavorin-info's report.
#pragma once

#include <string>

namespace tavorin {
class BinaryFile;
}

namespace tavorin::info {

// Why the detection rules do not recognise the file at hand (its extension `ext`, lower-case; for
// a demo named by protocol the whole "dm_NN").
std::string WhyNotRecognised(BinaryFile* demo, const std::string& ext);

}  // namespace tavorin::info
