// Fuzz target for the Quake II patch: streamed in any chunk size, copied or in place, it keeps the
// demo's length, never writes past its end, keeps the header's command byte, sets the protocol
// and gives the same bytes as one pass over the whole demo.
#include "launch/quake2_demo.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A file of bytes in memory whose writes must stay inside the length it was given.
class BoundedFile : public tavorin::BinaryFile {
public:
    BoundedFile(std::vector<std::uint8_t>& bytes, std::uint64_t limit)
        : bytes_(bytes), limit_(limit) {}
    std::uint64_t length() override { return bytes_.size(); }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override {
        std::vector<std::uint8_t> out(n);
        out.resize(readInto(pos, out.data(), n));
        return out;
    }
    std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) override {
        if (pos < 1 || pos > bytes_.size()) return 0;
        const auto from = static_cast<std::size_t>(pos - 1);
        const std::size_t count = std::min(n, bytes_.size() - from);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(from), count, buffer);
        return count;
    }
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        if (pos < 1 || pos - 1 + n > limit_) std::abort();  // past the end of the demo
        const auto from = static_cast<std::size_t>(pos - 1);
        if (bytes_.size() < from + n) bytes_.resize(from + n);
        std::copy_n(data, n, bytes_.begin() + static_cast<std::ptrdiff_t>(from));
    }

private:
    std::vector<std::uint8_t>& bytes_;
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

    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{16}, size + 1}) {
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
