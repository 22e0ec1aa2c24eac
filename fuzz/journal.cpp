// Fuzz target: the run journal's text. Any text parses without harm; steps written read back.
#include "core/run_journal.h"
#include "support/memory_platform.h"

#include <string>

using namespace tavorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Any text must either parse or be refused without harm.
    const auto parsed = ParseJournal(text);
    // Whatever parses writes back as it was read.
    if (parsed) {
        // A parsed record need not print as its input did, but the printed text must be stable:
        // parsing and printing it again gives the same text.
        const auto again = ParseJournal(JournalText(*parsed));
        FUZZ_REQUIRE(again && JournalText(*again) == JournalText(*parsed));
    }

    // The input's bytes as paths: every byte value must survive the round trip.
    JournalRecord record;
    // The folder gets the whole input as it is, or "x" when the input is empty.
    record.folder = text.empty() ? std::string("x") : text;
    std::size_t from = 0;
    // Splits the input at each 0xff byte, and the pass at i == size closes the last piece;
    // "ab\xffcd" gives "ab" and "cd". At most 8 steps are kept.
    for (std::size_t i = 0; i <= size && record.steps.size() < 8; ++i) {
        if (i < size && data[i] != 0xff) continue;
        std::string path = text.substr(from, i - from);
        from = i + 1;
        // Two 0xff bytes in a row give an empty piece, which is skipped, so n counts only kept
        // paths.
        if (path.empty()) continue;
        const std::size_t n = record.steps.size();
        // Kinds cycle with n: 0 File, 1 Rename, 2 Folder, 3 File again, each with the optional
        // fields of its kind set.
        if (n % 3 == 1) {
            record.steps.push_back({JournalStep::Kind::Rename, path, path + "~", std::nullopt,
                                    FileIdentity{n, path.size()}});
        } else if (n % 3 == 2) {
            record.steps.push_back({JournalStep::Kind::Folder, path, {}, std::nullopt, std::nullopt});
        } else {
            record.steps.push_back({JournalStep::Kind::File, path, {},
                                    FileSignature{path.size(), std::hash<std::string>{}(path)},
                                    std::nullopt});
        }
        // The first kept path is also added to the also list, so that list is round-tripped as
        // well.
        if (n == 0) record.also.push_back(path);
    }
    const auto again = ParseJournal(JournalText(record));
    FUZZ_REQUIRE(again && again->folder == record.folder && again->also == record.also);
    FUZZ_REQUIRE(again->steps.size() == record.steps.size());
    // Steps are compared field by field after one write and parse.
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        const JournalStep& a = again->steps[i];
        const JournalStep& b = record.steps[i];
        FUZZ_REQUIRE(a.kind == b.kind && a.path == b.path && a.original == b.original &&
                     a.signature == b.signature && a.identity == b.identity);
    }
    return 0;
}
