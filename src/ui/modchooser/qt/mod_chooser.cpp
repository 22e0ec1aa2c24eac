// The mod chooser on Linux (for now: leaving it ends the program, as Cancel does).
#include "ui/modchooser/qt/mod_chooser.h"

#include "platform/platform.h"

namespace tavorin::qt {
namespace {

class PendingModChooser : public ModChooser {
public:
    explicit PendingModChooser(Platform& platform) : platform_(platform) {}
    void showModal(Tavorin&) override { platform_.endProgram(); }

private:
    Platform& platform_;
};

}  // namespace

std::unique_ptr<ModChooser> makeModChooser(Platform& platform) {
    return std::make_unique<PendingModChooser>(platform);
}

}  // namespace tavorin::qt
