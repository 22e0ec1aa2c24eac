// The options window on Linux: a fixed-size Qt dialog over the options form.
#pragma once

#include "core/tavorin.h"
#include "ui/options/options_form.h"

#include <QDialog>

#include <array>
#include <memory>

class QFileInfo;
class QLabel;
class QLineEdit;
class QTabWidget;
class QGroupBox;

namespace tavorin::qt {

class BrowseButton;

// Widgets carry the control names the form uses ("Q1", "Q1Browse", "Frame1", "Picture1",
// "Label1_0", "cmdOK", "up", ...), so tests find them by object name.
class OptionsDialog : public QDialog, public OptionsView {
public:
    OptionsDialog(Tavorin& start, Platform& platform, QWidget* owner);
    ~OptionsDialog() override;

    frmOptions& form() { return form_; }

    // OptionsView
    void setCaption(const std::string& caption) override;
    void setFieldText(Installation field, const std::string& text) override;
    std::string fieldText(Installation field) override;
    void setTabIcon(int tab, const std::string& path) override;
    void setFrameIcon(int tab, const std::string& path) override;
    void setBrowseImage(Installation field, BrowseImage image) override;
    void markFound(Installation field, const std::string& where) override;
    std::optional<std::string> runFileDialog(const FileDialogSettings& settings) override;
    void showModeless() override;
    void showAbout() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape: the Cancel button.
    void reject() override;

private:
    void build();
    void showTab(int tab);
    // Runs a handler; a failure is reported and ends the program, as nowhere else catches it.
    template <typename F>
    void guarded(F&& handler);

    Platform& platform_;
    frmOptions form_;
    QTabWidget* tabs_ = nullptr;
    std::array<QGroupBox*, kOptionsTabs> frames_{};
    std::array<QLabel*, kOptionsTabs> pictures_{};
    std::array<QLineEdit*, kInstallations> fields_{};
    std::array<BrowseButton*, kInstallations> browse_{};
    std::array<QLabel*, kInstallations> found_{};
    QLabel* up_ = nullptr;
    QLabel* down_ = nullptr;
    bool shownOnce_ = false;
};

// What "3D Game Engines" shows in the Linux file dialog: programs, which carry no extension
// there but the permission to run, and .exe files (Windows games run through Wine); folders
// stay visible to move through.
bool showsAsGameEngine(const QFileInfo& entry);

std::unique_ptr<OptionsWindow> makeOptionsWindow(Tavorin& start, Platform& platform, QWidget* owner);

}  // namespace tavorin::qt
