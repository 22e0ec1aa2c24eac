// The options window on Windows (for now: its load reads the settings; showing it ends the program).
#include "ui/options/win32/options_dialog.h"

#include "platform/platform.h"

namespace tavorin::win32 {
namespace {

class PendingOptionsWindow : public OptionsWindow {
public:
    PendingOptionsWindow(Tavorin& start, Platform& platform) : start_(start), platform_(platform) {}
    void load() override { start_.LoadIniFile(); }
    void showModeless() override { platform_.endProgram(); }

private:
    Tavorin& start_;
    Platform& platform_;
};

}  // namespace

std::unique_ptr<OptionsWindow> makeOptionsWindow(Tavorin& start, Platform& platform, HWND) {
    return std::make_unique<PendingOptionsWindow>(start, platform);
}

}  // namespace tavorin::win32
