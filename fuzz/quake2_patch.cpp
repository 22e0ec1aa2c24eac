// Fuzz target: the Quake II family probe and the Quake II patch of a staged copy.
#include "launch/frame.h"
#include "launch/quake2_demo.h"
#include "support/memory_platform.h"

using namespace tavorin;

namespace {
// The 9 bytes at offset 14 (fewer where the file ends), as the probe reads them.
std::vector<std::uint8_t> probeOf(const std::vector<std::uint8_t>& bytes) {
    const std::size_t from = std::min<std::size_t>(14, bytes.size());
    const std::size_t to = std::min<std::size_t>(23, bytes.size());
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> original(data, data + size);
    const std::string folder = ServerGameDirOf(probeOf(original));
    FUZZ_REQUIRE(folder.empty() || (IsPlainFolderName(folder) && folder.size() <= 8));

    std::vector<std::uint8_t> patched = original;
    PatchQuake2Bytes(patched);
    FUZZ_REQUIRE(patched.size() == original.size());  // the patch keeps the length
    if (size > 5) FUZZ_REQUIRE(patched[5] == 34);     // the protocol byte it wrote stays

    // The file version writes only inside the file and gives the same bytes.
    fuzz::MemoryPlatform platform(original);
    PatchQuake2Demo(platform, "tempdemo.dm2");
    FUZZ_REQUIRE(platform.bytes == patched);
    FUZZ_REQUIRE(ReadServerGameDir(platform, "tempdemo.dm2") == ServerGameDirOf(probeOf(patched)));
    return 0;
}
