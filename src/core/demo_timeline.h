// Who plays in a demo and how long it runs, read in one streaming pass through a fixed buffer.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>
#include <vector>

namespace tavorin {

struct DemoTimeline {
    // The names the demo gives its players, in the order they first appear; nothing when the
    // format does not carry them or the file is damaged ("cannot tell").
    std::optional<std::vector<std::string>> players;
    // The demo's length in seconds; nothing when it cannot be told.
    std::optional<double> seconds;
    // The map, where the format names it only inside its coded messages (Quake III's server
    // info); told even when the rest of the file breaks, as long as that message reads whole.
    std::optional<std::string> map;
};

// The players and length of a demo of type `type` ("Q1", "QW", "Q2", "Q3", "HL", ...). Reads the
// file once from its start through buffers of fixed size; a file whose structure breaks anywhere,
// or that lacks the end the recording engine writes, tells neither.
DemoTimeline ReadDemoTimeline(BinaryFile& demo, const std::string& type);

// "1:02:03", "4:05" or "0:07" (whole seconds, rounded down); "cannot tell" without a length.
std::string FormatDemoLength(const std::optional<double>& seconds);

// The names joined with ", " ("none" for an empty list); "cannot tell" without a list.
std::string FormatDemoPlayers(const std::optional<std::vector<std::string>>& players);

}  // namespace tavorin
