// The demo chooser's logic.
#include "ui/demochooser/demo_chooser_form.h"

namespace tavorin {

// Rounds up to whole kilobytes and groups thousands: 1,500,000 bytes gives (1500000 + 1023) / 1024
// = 1465, so "1,465 KB"; 0 bytes gives "0 KB".
std::string sizeText(std::uint64_t bytes) {
    const std::string digits = std::to_string((bytes + 1023) / 1024);
    std::string out;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        // A comma goes before each digit that starts a group of three, counted from the right.
        if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
        out += digits[k];
    }
    return out + " KB";
}

DemoChooserForm::DemoChooserForm(const std::vector<ArchiveDemo>& demos, DemoChooserView& view)
    : demos_(demos), view_(view) {}

void DemoChooserForm::load() {
    for (const ArchiveDemo& d : demos_) view_.addRow(d.name, sizeText(d.size));
    // The first row is preselected, so OK works at once; an empty list selects nothing.
    if (!demos_.empty()) view_.selectRow(0);
}

void DemoChooserForm::okClick() { rowActivated(view_.selectedRow()); }

void DemoChooserForm::rowActivated(int row) {
    // Rows outside the list, such as -1 when nothing is selected, are ignored and the chooser
    // stays open.
    if (row < 0 || static_cast<std::size_t>(row) >= demos_.size()) return;
    choice_ = static_cast<std::size_t>(row);
    view_.hide();
}

void DemoChooserForm::cancelClick() {
    // Clearing the choice lets the caller tell a cancel from a pick.
    choice_.reset();
    view_.hide();
}

}  // namespace tavorin
