// Fuzz target for the Quake II patch: streamed in any chunk size, copied or in place, it keeps the
// demo's length, never writes past its end, keeps the header's command byte, sets the protocol
// and gives the same bytes as one pass over the whole demo.
#include "formats/quake2/quake2_demo.h"
#include "platform/memory_file.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A file of bytes in memory whose writes must stay inside the length it was given.
class BoundedFile : public tavorin::BytesFile {
public:
    BoundedFile(std::vector<std::uint8_t>& bytes, std::uint64_t limit)
        : BytesFile(bytes), limit_(limit) {}
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        if (pos < 1 || pos - 1 + n > limit_) std::abort();  // past the end of the demo
        BytesFile::write(pos, data, n);
    }

private:
    std::uint64_t limit_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> demo(data, data + size);
    std::vector<std::uint8_t> whole = demo;
    tavorin::PatchQuake2Bytes(whole);
    if (whole.size() != size) std::abort();
    if (size > 5 && (whole[5] != 34 || whole[4] != demo[4])) std::abort();
    // The last byte keeps its value unless it is the protocol byte or the value itself.
    if (size > 6 && whole.back() != demo.back() && whole.back() != '1') std::abort();

    // Small chunks put an edge everywhere, but walk a large input a few bytes at a time: each is
    // kept for inputs up to a bound, so that the large ones still pass quickly through all edges.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{16}, std::size_t{61}, size + 1}) {
        if (size > chunk * 256) continue;
        std::vector<std::uint8_t> source = demo, copy;
        BoundedFile from(source, size), to(copy, size);
        tavorin::CopyPatchedQuake2(from, to, chunk);
        if (copy != whole || source != demo) std::abort();
        std::vector<std::uint8_t> inPlace = demo;
        BoundedFile file(inPlace, size);
        tavorin::CopyPatchedQuake2(file, file, chunk);
        if (inPlace != whole) std::abort();
    }
    return 0;
}
