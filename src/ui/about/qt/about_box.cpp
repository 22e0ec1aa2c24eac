// The About box on Linux.
#include "ui/about/qt/about_box.h"

#include "core/tavorin.h"
#include "core/version.h"
#include "platform/platform.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

#include <functional>

namespace tavorin::qt {

DesktopSystemKeys::DesktopSystemKeys(QStringList programs, QStringList searchPaths)
    : programs_(std::move(programs)), searchPaths_(std::move(searchPaths)) {}

// Answers only the MSINFO PATH query, by searching for each program in order and taking the first
// one found. Every other query, including the Shared Tools Location fallback, reports false, so
// StartSysInfo then shows its message. With an empty searchPaths_, QStandardPaths searches the
// system PATH.
bool DesktopSystemKeys::GetKeyValue(KeyRoot, const std::string& KeyName,
                                    const std::string& SubKeyRef, std::string& KeyVal) {
    KeyVal.clear();
    if (KeyName != "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO" || SubKeyRef != "PATH") return false;
    for (const QString& program : programs_) {
        const QString found = QStandardPaths::findExecutable(program, searchPaths_);
        if (!found.isEmpty()) {
            KeyVal = found.toLocal8Bit().toStdString();
            return true;
        }
    }
    return false;
}

// The link: a label that reports its mouse events.
class LinkLabel : public QLabel {
public:
    // Mouse tracking makes move events arrive with no button held, so the hover cursor can be set.
    explicit LinkLabel(QWidget* parent) : QLabel(parent) { setMouseTracking(true); }
    std::function<void()> onDown, onUp, onMove, onClick;

protected:
    void mousePressEvent(QMouseEvent*) override {
        if (onDown) onDown();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (onUp) onUp();
        // A click is a release over the link.
        if (rect().contains(event->position().toPoint()) && onClick) onClick();
    }
    void mouseMoveEvent(QMouseEvent*) override {
        if (onMove) onMove();
    }
};

namespace {

QColor toQColor(Colour c) {
    // Windows stores colours as 0x00BBGGRR: kLinkColour 0xC00000 unpacks to red 0, green 0, blue
    // 192.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

QPixmap keyed(const QString& path) {
    QPixmap p(path);
    // Magenta pixels become transparent.
    p.setMask(p.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
    return p;
}

QLabel* label(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, h);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
    return l;
}

// The layout is fixed in pixels: a desktop font wider than the one it was drawn for gets smaller
// until the label's text fits its box.
void fitText(QLabel* l) {
    QFont f = l->font();
    // Sizes go down from the font's pixel size, or 11, to 7, stopping at the first size whose
    // wrapped text fits the label. If none fits, the text stays at 7.
    for (int px = f.pixelSize() > 0 ? f.pixelSize() : 11; px >= 7; --px) {
        f.setPixelSize(px);
        const QRect need = QFontMetrics(f).boundingRect(l->rect(), Qt::TextWordWrap, l->text());
        if (need.width() <= l->width() && need.height() <= l->height()) break;
    }
    l->setFont(f);
}

QPointer<AboutWindow>& theBox() {
    // A QPointer goes null once its window is deleted, which WA_DeleteOnClose does on close, so
    // the next call builds a fresh box.
    static QPointer<AboutWindow> box;
    return box;
}

}  // namespace

AboutWindow::AboutWindow(Platform& platform, std::unique_ptr<SystemKeys> keys)
    // A tool window has no taskbar entry; the customised title has no close box.
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      platform_(platform),
      keys_(std::move(keys)),
      form_(platform, *this, *keys_) {
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(329, 233);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    quad_ = label(this, "quad", 16, 16, 29, 30);
    quad_->setPixmap(keyed(QStringLiteral(":/about/quad.bmp")));
    for (int k = 0; k < kLogoFrames; ++k)
        frames_[static_cast<std::size_t>(k)] = keyed(QStringLiteral(":/about/tr%1.bmp").arg(k));
    // The hand's hot spot is 5 pixels in along the top row.
    hand_ = QCursor(QPixmap(QStringLiteral(":/about/hand.png")), 5, 0);

    title_ = label(this, "lblTitle", 64, 16, 131, 16);
    version_ = label(this, "lblVersion", 64, 32, 131, 15);
    QLabel* description = label(this, "lblDescription", 72, 48, 243, 78);
    description->setWordWrap(true);
    description->setText(QString::fromLatin1(kDescription));
    fitText(description);

    link_ = new LinkLabel(this);
    link_->setObjectName(QStringLiteral("Label1"));
    link_->setGeometry(88, 136, 143, 14);
    link_->setText(QString::fromLatin1(kWebAddress));
    // Starts with the link's normal colour, which the form switches to the pressed colour and back
    // on mouse down and up.
    setLinkColour(kLinkColour);
    link_->onDown = [this] { form_.Label1_MouseDown(); };
    link_->onUp = [this] { form_.Label1_MouseUp(); };
    link_->onMove = [this] { form_.Label1_MouseMove(); };
    link_->onClick = [this] { form_.Label1_Click(); };

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("cmdOK"));
    ok_->setGeometry(248, 176, 68, 23);
    ok_->setDefault(true);
    auto* sysInfo = new QPushButton(QStringLiteral("&System Info"), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    sysInfo->setGeometry(248, 205, 67, 23);
    connect(ok_, &QPushButton::clicked, this, [this] { form_.cmdOK_Click(); });
    connect(sysInfo, &QPushButton::clicked, this, [this] { form_.cmdSysInfo_Click(); });

    timer_.setInterval(kLogoInterval);
    // Each tick advances the logo by one frame; the timer starts only in open().
    connect(&timer_, &QTimer::timeout, this, [this] { form_.Timer1_Timer(); });
}

void AboutWindow::setCaption(const std::string& text) {
    setWindowTitle(QString::fromLocal8Bit(text.c_str()));
}
void AboutWindow::setVersion(const std::string& text) {
    version_->setText(QString::fromLocal8Bit(text.c_str()));
}
void AboutWindow::setTitle(const std::string& text) {
    title_->setText(QString::fromLocal8Bit(text.c_str()));
}
void AboutWindow::underlineLink() {
    QFont f = link_->font();
    f.setUnderline(true);
    link_->setFont(f);
}
// The cursor is only stored here, and is applied when the pointer moves over the link.
void AboutWindow::setLinkCursor() { linkCursor_ = hand_; }
void AboutWindow::showLinkCursor() { link_->setCursor(linkCursor_); }
void AboutWindow::setLinkColour(Colour colour) {
    QPalette pal = link_->palette();
    pal.setColor(QPalette::WindowText, toQColor(colour));
    link_->setPalette(pal);
}
// frame comes from the form's counter, which stays between 0 and kLogoFrames-1.
void AboutWindow::showFrame(int frame) { quad_->setPixmap(frames_[static_cast<std::size_t>(frame)]); }
void AboutWindow::openLink(const std::string& address) { platform_.openWebAddress(address); }
void AboutWindow::unload() {
    // Closing deletes the window, which also clears the box pointer.
    timer_.stop();
    close();
}

void AboutWindow::open() {
    timer_.start();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    activateWindow();
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    // OK is the default and the cancel button.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        ok_->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    // Also stops the timer for closes that do not come through unload().
    timer_.stop();
    event->accept();
}

void AboutWindow::paintEvent(QPaintEvent*) {
    // The etched separator: a grey line over a white one.
    QPainter painter(this);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawLine(6, 163, 320, 163);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(8, 165, 320, 165);
}

void showAboutBox(Platform& platform) {
    showAboutBox(platform, std::make_unique<DesktopSystemKeys>());
}

void showAboutBox(Platform& platform, std::unique_ptr<SystemKeys> keys) {
    QPointer<AboutWindow>& box = theBox();
    // Only one box is shown at a time; a visible box is brought forward instead of built again.
    if (box && box->isVisible()) {
        box->raise();
        box->activateWindow();
        return;
    }
    auto* window = new AboutWindow(platform, std::move(keys));
    box = window;
    try {
        // Form_Load fills captions and labels before the window is shown. An exception here goes
        // to reportFailureAndEnd.
        window->form().Form_Load();
    } catch (const std::exception&) {
        reportFailureAndEnd(platform);
    }
    window->open();
}

// The open box, or null when none exists.
AboutWindow* openAboutBox() { return theBox().data(); }

}  // namespace tavorin::qt
