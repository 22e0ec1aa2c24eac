// The demo chooser's logic: lists the demos of a zip archive (name, size) and keeps the one picked.
#pragma once

#include "core/archive_demo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {

// What the chooser's form needs of its window.
class DemoChooserView {
public:
    virtual ~DemoChooserView() = default;
    virtual void addRow(const std::string& name, const std::string& size) = 0;
    virtual void selectRow(int row) = 0;
    virtual int selectedRow() = 0;  // -1 when none is selected
    virtual void hide() = 0;        // ends the modal showing
};

// "167 KB": the size as Explorer shows it, in whole kilobytes rounded up, thousands separated.
std::string sizeText(std::uint64_t bytes);

inline constexpr const char* kDemoChooserTitle = "Choose Demo";
inline constexpr const char* kDemoChooserPrompt = "Which demo of this archive shall play?";

class DemoChooserForm {
public:
    DemoChooserForm(const std::vector<ArchiveDemo>& demos, DemoChooserView& view);

    void load();                 // fills the list, the first row selected
    void okClick();              // takes the selected row; with none selected nothing happens
    void rowActivated(int row);  // a double-click or Enter on a row takes it
    void cancelClick();          // closing the window counts the same
    // The index of the demo picked, or nothing (cancelled, or not answered yet).
    std::optional<std::size_t> choice() const { return choice_; }

private:
    const std::vector<ArchiveDemo>& demos_;
    DemoChooserView& view_;
    std::optional<std::size_t> choice_;
};

}  // namespace tavorin
