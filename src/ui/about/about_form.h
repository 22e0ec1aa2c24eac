// The About box's logic: title and version, the logo animation, the web link and the start of
// the system information tool.
#pragma once

#include <cstdint>
#include <string>

namespace tavorin {

class Platform;

// Colour values as Windows writes them (0x00BBGGRR).
using Colour = std::uint32_t;
inline constexpr Colour kLinkColour = 0xC00000;        // dark blue, RGB(0,0,192)
inline constexpr Colour kLinkPressedColour = 0x0000C0; // dark red, RGB(192,0,0)

inline constexpr int kLogoFrames = 10;
inline constexpr int kLogoInterval = 75;  // milliseconds per frame

inline constexpr const char* kDescription =
    "Tavorin allows you to quickly and easily play demo files from recorded deathmatches in Quake "
    "engine games.  Tavorin runs completely unnoticed between Windows and your demo.  For more "
    "information on how to use this program, please visit the Tavorin website:";
inline constexpr const char* kSysInfoUnavailable = "System Information Is Unavailable At This Time";

// What the box's form needs of its window.
class AboutView {
public:
    virtual ~AboutView() = default;
    virtual void setCaption(const std::string& text) = 0;
    virtual void setVersion(const std::string& text) = 0;  // lblVersion
    virtual void setTitle(const std::string& text) = 0;    // lblTitle
    virtual void underlineLink() = 0;
    virtual void setLinkCursor() = 0;       // the hand becomes the link's custom cursor
    virtual void showLinkCursor() = 0;      // the pointer over the link shows that cursor
    virtual void setLinkColour(Colour colour) = 0;
    virtual void showFrame(int frame) = 0;  // quad shows tr<frame>
    virtual void openLink(const std::string& address) = 0;  // the desktop's handler, parent = box
    virtual void unload() = 0;              // closes the box; its timer stops
};

// Registry roots as Windows numbers them.
enum class KeyRoot : std::uint32_t { LocalMachine = 0x80000002u };

// Where the system information tool is recorded: the Windows registry, or its stand-in on a
// desktop without one.
class SystemKeys {
public:
    virtual ~SystemKeys() = default;
    // True with the value's text in KeyVal when it was read; false with KeyVal empty otherwise.
    // May throw PlatformError for a value it cannot make sense of.
    virtual bool GetKeyValue(KeyRoot root, const std::string& KeyName,
                             const std::string& SubKeyRef, std::string& KeyVal) = 0;
};

class frmAbout {
public:
    frmAbout(Platform& platform, AboutView& view, SystemKeys& keys);

    void Form_Load();
    void Timer1_Timer();
    void Label1_MouseDown();
    void Label1_MouseUp();
    void Label1_MouseMove();
    void Label1_Click();
    void cmdOK_Click();
    void cmdSysInfo_Click();
    void StartSysInfo();

    int Countr = 0;  // the next logo frame

private:
    Platform& platform_;
    AboutView& view_;
    SystemKeys& keys_;
};

}  // namespace tavorin
