// The demo library window on Windows: a report list view in owner-data mode (the form holds the
// rows; the list asks for the texts it shows, so 10,000 rows cost nothing to list), a filter box,
// a progress bar, a count and Cancel. Wide (UTF-16) calls throughout; paths are UTF-8 inside.
#pragma once

#include "ui/library/library_form.h"

#include <windows.h>

#include <deque>
#include <mutex>

namespace tavorin::win32 {

class LibraryWindow : public library::LibraryView {
public:
    // Control numbers, for drivers.
    enum : int { kFilter = 101, kList = 102, kProgress = 103, kCount = 104, kCancel = 105,
                 kAddFolder = 106, kRescan = 107 };
    // The window message that runs posted work.
    static constexpr UINT kRunPosted = WM_APP + 20;

    LibraryWindow(Platform& platform, library::RowReaderFactory readers = {},
                  unsigned workers = 1);
    ~LibraryWindow() override;

    // Creates and shows the window ("Tavorin demo library").
    void create();
    HWND hwnd() const { return hwnd_; }
    library::LibraryForm& form() { return *form_; }

    // LibraryView
    void rowsChanged() override;
    void progressChanged(std::size_t done, std::size_t total, bool scanning) override;
    void post(std::function<void()> work) override;
    void copyText(const std::string& text) override;

    // The context menu's commands, by number: Play, Play with mod..., Show in folder, Copy details.
    enum Command : int { kPlay = 201, kPlayWithMod, kShowInFolder, kCopyDetails };
    void runCommand(int command, int row);

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT notify(NMHDR* header);
    void layout();
    void runPosted();
    void showSortArrow();

    HWND hwnd_ = nullptr;
    HWND filter_ = nullptr, list_ = nullptr, progress_ = nullptr, count_ = nullptr,
         cancel_ = nullptr, add_ = nullptr, rescan_ = nullptr;
    HFONT font_ = nullptr;
    std::wstring cellBuffer_;  // the text last handed to the list
    std::mutex lock_;
    std::deque<std::function<void()>> posted_;
    std::unique_ptr<library::LibraryForm> form_;
};

}  // namespace tavorin::win32
