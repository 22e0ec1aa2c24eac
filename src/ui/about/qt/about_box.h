// The About box on Linux: one box at most, shown modeless without owner.
#pragma once

#include "ui/about/about_form.h"

#include <QCursor>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace tavorin {
class Platform;
}

namespace tavorin::qt {

// The desktop's system information program stands in for the registry: the tool's "PATH" is the
// first of the programs found on the search path; nothing else is recorded.
class DesktopSystemKeys : public SystemKeys {
public:
    // hardinfo2 and hardinfo (System Information and Benchmark), then KDE's kinfocenter.
    explicit DesktopSystemKeys(QStringList programs = {QStringLiteral("hardinfo2"),
                                                       QStringLiteral("hardinfo"),
                                                       QStringLiteral("kinfocenter")},
                               QStringList searchPaths = {});
    bool GetKeyValue(KeyRoot root, const std::string& KeyName, const std::string& SubKeyRef,
                     std::string& KeyVal) override;

private:
    QStringList programs_;
    QStringList searchPaths_;
};

class LinkLabel;

class AboutWindow : public QWidget, public AboutView {
public:
    AboutWindow(Platform& platform, std::unique_ptr<SystemKeys> keys);
    frmAbout& form() { return form_; }
    // Starts the logo and shows the box centred on the screen.
    void open();

    void setCaption(const std::string& text) override;
    void setVersion(const std::string& text) override;
    void setTitle(const std::string& text) override;
    void underlineLink() override;
    void setLinkCursor() override;
    void showLinkCursor() override;
    void setLinkColour(Colour colour) override;
    void showFrame(int frame) override;
    void openLink(const std::string& address) override;
    void unload() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Platform& platform_;
    std::unique_ptr<SystemKeys> keys_;
    frmAbout form_;
    QLabel* quad_;
    QLabel* title_;
    QLabel* version_;
    LinkLabel* link_;
    QPushButton* ok_;
    QTimer timer_;
    std::array<QPixmap, kLogoFrames> frames_;
    QCursor hand_;
    QCursor linkCursor_;
};

// Shows the About box, or brings the open one forward.
void showAboutBox(Platform& platform);
// The same with the system information tool looked up through `keys` (for tests).
void showAboutBox(Platform& platform, std::unique_ptr<SystemKeys> keys);
// The open box, or null.
AboutWindow* openAboutBox();

}  // namespace tavorin::qt
