// A user at the mod chooser of a running program, for end-to-end tests that start with "-mod".
#pragma once

#include <atomic>
#include <string>

namespace tavorin::e2e {

enum class ChooserAnswer { Pick, Cancel };

// Waits until the mod chooser shows, then types the pick into its list and presses Enter, or
// presses Cancel. False when `stop` came first. Run it on a thread beside Sandbox::run; on Linux
// the sandbox's display must be up (one earlier run starts it).
bool answerModChooser(ChooserAnswer answer, const std::string& pick, const std::atomic<bool>& stop);

}  // namespace tavorin::e2e
