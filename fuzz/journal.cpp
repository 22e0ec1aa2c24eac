// Fuzz target: the run journal's text. Any text parses without harm; steps written read back.
#include "core/run_journal.h"
#include "support/memory_platform.h"

#include <string>

using namespace tavorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string folder;
    const auto parsed = ParseJournal(text, &folder);

    // The input's bytes as paths: every byte value must survive the round trip.
    std::vector<JournalStep> steps;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= size && steps.size() < 8; ++i) {
        if (i < size && data[i] != 0xff) continue;
        std::string path = text.substr(from, i - from);
        from = i + 1;
        if (path.empty()) continue;
        if (steps.size() % 3 == 1) {
            steps.push_back({JournalStep::Kind::Rename, path, path + "~", std::nullopt});
        } else if (steps.size() % 3 == 2) {
            steps.push_back({JournalStep::Kind::Folder, path, {}, std::nullopt});
        } else {
            steps.push_back({JournalStep::Kind::File, path, {},
                             FileSignature{path.size(), std::hash<std::string>{}(path)}});
        }
    }
    std::string back;
    const auto again = ParseJournal(JournalText(text, steps), &back);
    FUZZ_REQUIRE(back == text);
    FUZZ_REQUIRE(again.size() == steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        FUZZ_REQUIRE(again[i].kind == steps[i].kind && again[i].path == steps[i].path &&
                      again[i].original == steps[i].original &&
                      again[i].signature == steps[i].signature);
    }
    (void)parsed;
    return 0;
}
