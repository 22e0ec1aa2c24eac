// The options window on Linux.
#include "ui/options/qt/options_dialog.h"

#include "platform/platform.h"
#include "ui/about/qt/about_box.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <exception>
#include <functional>

namespace tavorin::qt {

namespace L = options_layout;

// A borderless picture that reports the press and release of any mouse button, and a click of
// the left one released over it.
class BrowseButton : public QLabel {
public:
    explicit BrowseButton(QWidget* parent) : QLabel(parent) {}
    std::function<void()> onDown, onUp, onClick;

protected:
    // Any mouse button calls onDown on press and onUp on release. Accepting the event keeps it
    // from reaching the frame.
    void mousePressEvent(QMouseEvent* e) override {
        if (onDown) onDown();
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (onUp) onUp();
        // A press dragged off the picture before release restores the up image but gives no click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick)
            onClick();
        e->accept();
    }
};

namespace {

// Eight equal tabs in one row across the control, low enough that the frames, placed 24 pixels
// below the control's top, start under the strip.
class FixedTabBar : public QTabBar {
protected:
    // (328 - 8) / 8 = 40 pixels wide and 24 - 2 = 22 high. Eight tabs take 320 of the control's
    // 328 pixels, and the 22-pixel strip ends above the frames at y 24.
    QSize tabSizeHint(int) const override {
        return {(L::kTabW - 8) / kOptionsTabs, L::kFrameY - 2};
    }
};

class FixedTabWidget : public QTabWidget {
public:
    // The custom bar is installed here, before build adds any tab.
    explicit FixedTabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new FixedTabBar); }
};

// Both conversions use the local 8-bit encoding, so text passes to and from the form's std::string
// the same way in either direction.
QString text(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }
std::string bytes(const QString& s) { return s.toLocal8Bit().toStdString(); }

// Programs only while "3D Game Engines" is the selected filter.
class GameEngineFilter : public QSortFilterProxyModel {
public:
    bool programsOnly = false;
    void setProgramsOnly(bool on) {
        programsOnly = on;
        // Reruns the filter over the rows already listed, so switching the filter entry takes
        // effect at once.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (!programsOnly) return true;
        // If the source is not a file-system model, there is no file information to test, so every
        // row passes.
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files) return true;
        return showsAsGameEngine(files->fileInfo(files->index(row, 0, parent)));
    }
};

}  // namespace

// Folders always pass, so the user can still move between them. A file passes if it has an execute
// permission or an "exe" suffix in any case: "QUAKE.EXE" and an executable "quake" pass, and a
// plain "readme.txt" is hidden.
bool showsAsGameEngine(const QFileInfo& entry) {
    if (entry.isDir()) return true;
    return entry.isFile() &&
           (entry.isExecutable() || entry.suffix().compare(QStringLiteral("exe"), Qt::CaseInsensitive) == 0);
}

OptionsDialog::OptionsDialog(Tavorin& start, Platform& platform, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      platform_(platform), form_(start, platform, *this) {
    // Only the widgets are built here; the form fills them later through load().
    build();
}

OptionsDialog::~OptionsDialog() = default;

// Any std::exception that escapes a form handler is reported through reportFailureAndEnd instead
// of leaving the slot or event handler.
template <typename F>
void OptionsDialog::guarded(F&& handler) {
    try {
        handler();
    } catch (const std::exception&) {
        reportFailureAndEnd(platform_);
    }
}

void OptionsDialog::build() {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowIcon(QIcon(QStringLiteral(":/options/options.ico")));
    setFixedSize(L::kWidth, L::kHeight);
    setModal(false);

    // The pressed and released looks of the browse buttons; they sit over the tab strip, so
    // they hold their pictures unseen.
    down_ = new QLabel(this);
    down_->setObjectName(QStringLiteral("down"));
    down_->setGeometry(L::kDownX, L::kHolderY, L::kHolderSize, L::kHolderSize);
    down_->setPixmap(QIcon(QStringLiteral(":/options/down.ico")).pixmap(16, 16));
    down_->hide();
    up_ = new QLabel(this);
    up_->setObjectName(QStringLiteral("up"));
    up_->setGeometry(L::kUpX, L::kHolderY, L::kHolderSize, L::kHolderSize);
    up_->setPixmap(QIcon(QStringLiteral(":/options/up.ico")).pixmap(16, 16));
    up_->hide();

    tabs_ = new FixedTabWidget(this);
    tabs_->setObjectName(QStringLiteral("SSTab1"));
    tabs_->setGeometry(L::kTabX, L::kTabY, L::kTabW, L::kTabH);
    tabs_->setIconSize(QSize(16, 16));
    tabs_->tabBar()->setExpanding(false);
    tabs_->tabBar()->setUsesScrollButtons(false);

    // The frames belong to the tab control itself, placed where its pages begin, and only the
    // selected tab's frame is shown: the layout's positions count from the control's corner.
    for (int tab = 0; tab < kOptionsTabs; ++tab) {
        const OptionsTab& t = kOptionsTabTable[tab];
        auto* page = new QWidget;
        // The pages stay empty, and each tab shows only its icon: the frames below carry the
        // content.
        tabs_->addTab(page, QStringLiteral(" "));
        auto* frame = new QGroupBox(text(t.caption), tabs_);
        frame->setObjectName(QString::fromLatin1(t.frame));
        // frameHeight gives 17 + 40 per row: 217 for Quake's five rows and 57 for a single row.
        frame->setGeometry(L::kFrameX, L::kFrameY, L::kFrameW, L::frameHeight(t.rows));
        frames_[tab] = frame;
        auto* picture = new QLabel(frame);
        picture->setObjectName(QString::fromLatin1(t.picture));
        picture->setGeometry(L::kPictureX, L::kPictureY, L::kPictureSize, L::kPictureSize);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        pictures_[tab] = picture;
    }

    for (const OptionsRow& row : kOptionsRows) {
        QGroupBox* frame = frames_[row.tab];
        // For example, the QuakeWorld 2.1 row (row 4) gets dy 160, putting its label at y 176 and
        // its field at y 192 in the frame.
        const int dy = L::kRowStep * row.row;
        auto* label = new QLabel(text(row.label), frame);
        label->setObjectName(QStringLiteral("Label1_%1").arg(row.labelIndex));
        label->setGeometry(L::kLabelX, L::kLabelY + dy, row.labelWidth, L::kLabelH);
        // The layout's widths were made for an 8-point Windows font; let a wider font show the
        // whole caption rather than cut it.
        label->adjustSize();
        // adjustSize may widen the label for its text; it never gets narrower than the layout's
        // width.
        label->resize(std::max(label->width(), row.labelWidth), L::kLabelH);
        // A found game's mark follows the label's text on its line, to the frame's edge.
        auto* mark = new QLabel(frame);
        mark->setObjectName(QString::fromStdString(fieldName(row.field) + "Found"));
        // For example, a label whose size hint is 150 puts the mark at x 204 with width 313 - 8 -
        // 204 = 101. The max(0, ...) keeps the width from going negative after a very wide label.
        const int markX = L::kLabelX + label->sizeHint().width() + 6;
        mark->setGeometry(markX, L::kLabelY + dy, std::max(0, L::kFrameW - 8 - markX), L::kLabelH);
        QFont italic = mark->font();
        italic.setItalic(true);
        mark->setFont(italic);
        mark->setForegroundRole(QPalette::PlaceholderText);
        mark->hide();
        found_[row.field] = mark;

        auto* field = new QLineEdit(frame);
        field->setObjectName(QString::fromStdString(fieldName(row.field)));
        field->setGeometry(L::kFieldX, L::kFieldY + dy, L::kFieldW, L::kFieldH);
        const Installation which = row.field;
        // textChanged fires for setText as well as for typing, which gives the view contract's
        // rule that setting a field's text raises Field_Change.
        connect(field, &QLineEdit::textChanged, this, [this, which] { guarded([&] { form_.Field_Change(which); }); });
        fields_[which] = field;

        auto* browse = new BrowseButton(frame);
        browse->setObjectName(QString::fromStdString(fieldName(row.field) + "Browse"));
        browse->setGeometry(L::kBrowseX, L::kBrowseY + dy, L::kBrowseSize, L::kBrowseSize);
        browse->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Every button starts with the released picture.
        browse->setPixmap(up_->pixmap());
        browse->setCursor(Qt::PointingHandCursor);
        browse->onDown = [this, which] { guarded([&] { form_.Browse_MouseDown(which); }); };
        browse->onUp = [this, which] { guarded([&] { form_.Browse_MouseUp(which); }); };
        browse->onClick = [this, which] { guarded([&] { form_.Browse_Click(which); }); };
        browse_[which] = browse;
    }
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) { showTab(tab); });
    // Starts with only the first frame visible, matching the tab control's first selection.
    showTab(0);

    struct Button {
        const char* name;
        const char* caption;
        const char* tip;
        int x;
        // A pointer to member lets one loop create and wire all three buttons.
        void (frmOptions::*handler)();
    };
    const Button buttons[] = {
        {"cmdOK", "OK", kOkTip, L::kOkX, &frmOptions::cmdOK_Click},
        {"cmdCancel", "Cancel", kCancelTip, L::kCancelX, &frmOptions::cmdCancel_Click},
        {"cmdAbout", "About", kAboutTip, L::kAboutX, &frmOptions::cmdAbout_Click},
    };
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.caption), this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setToolTip(QString::fromLatin1(b.tip));
        button->setGeometry(b.x, L::kButtonY, L::kButtonW, L::kButtonH);
        // No default button: Enter presses none of them.
        button->setAutoDefault(false);
        button->setDefault(false);
        // The lambda outlives buttons[], which is local to build, so it copies the member pointer
        // instead of referring to b.
        const auto handler = b.handler;
        connect(button, &QPushButton::clicked, this, [this, handler] { guarded([&] { (form_.*handler)(); }); });
    }
}

void OptionsDialog::showTab(int tab) {
    for (int i = 0; i < kOptionsTabs; ++i) frames_[i]->setVisible(i == tab);
    // Raising keeps the shown frame above its hidden siblings, which share the same place in the
    // tab control.
    frames_[tab]->raise();
}

void OptionsDialog::setCaption(const std::string& caption) { setWindowTitle(text(caption)); }

void OptionsDialog::setFieldText(Installation field, const std::string& value) {
    fields_[field]->setText(text(value));
}

void OptionsDialog::markFound(Installation field, const std::string& where) {
    QLabel* mark = found_[field];
    if (where.empty()) {
        mark->clear();
        mark->hide();
        fields_[field]->setToolTip({});
        return;
    }
    const QString full = text("found: " + where);
    // The mark shows as much of "found: <where>" as its width allows, and its tooltip holds the
    // whole text.
    mark->setText(mark->fontMetrics().elidedText(full, Qt::ElideRight, mark->width()));
    mark->setToolTip(full);
    fields_[field]->setToolTip(text("Found on this system (" + where + "); OK keeps it"));
    mark->show();
}

std::string OptionsDialog::fieldText(Installation field) { return bytes(fields_[field]->text()); }

void OptionsDialog::setTabIcon(int tab, const std::string& path) {
    QIcon icon(text(path));
    // An icon made from an unreadable file has no sizes, so the tab gets an empty icon instead.
    tabs_->setTabIcon(tab, icon.availableSizes().isEmpty() ? QIcon() : icon);
}

void OptionsDialog::setFrameIcon(int tab, const std::string& path) {
    QIcon icon(text(path));
    if (icon.availableSizes().isEmpty()) {
        pictures_[tab]->clear();
        return;
    }
    // The 32-pixel picture fits the 33-pixel box.
    pictures_[tab]->setPixmap(icon.pixmap(32, 32));
}

void OptionsDialog::setBrowseImage(Installation field, BrowseImage image) {
    // The browse button takes a copy of the hidden holder's picture.
    browse_[field]->setPixmap((image == BrowseImage::Down ? down_ : up_)->pixmap());
}

std::optional<std::string> OptionsDialog::runFileDialog(const FileDialogSettings& settings) {
    QFileDialog dialog(this, text(settings.title));
    dialog.setObjectName(QStringLiteral("fileDialog"));
    // Qt's own dialog, so that the filter below can look at permissions.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);  // the file need not exist
    auto* filter = new GameEngineFilter;
    dialog.setProxyModel(filter);  // the dialog owns it
    // The entries keep their names; on Linux "All Files" is every file, "3D Game Engines" the
    // programs (see showsAsGameEngine).
    const QStringList names{QStringLiteral("All Files (*)"), QStringLiteral("3D Game Engines (*)")};
    dialog.setNameFilters(names);
    // filterIndex 2 selects "3D Game Engines" (entry 1); any other value selects "All Files".
    const int selected = settings.filterIndex == 2 ? 1 : 0;
    dialog.selectNameFilter(names[selected]);
    filter->setProgramsOnly(selected == 1);
    connect(&dialog, &QFileDialog::filterSelected, filter,
            [filter, names](const QString& name) { filter->setProgramsOnly(name == names[1]); });
    dialog.setDirectory(settings.initialFolder.empty() ? QDir::rootPath() : text(settings.initialFolder));
    dialog.selectFile(text(settings.fileName));

    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    // The path is returned absolute and with native separators, whatever form the dialog reported
    // it in.
    const QString path = QDir::toNativeSeparators(QFileInfo(chosen.front()).absoluteFilePath());
    // As on Windows, the folder browsed to becomes the current folder.
    QDir::setCurrent(QFileInfo(path).absolutePath());
    return bytes(path);
}

void OptionsDialog::showModeless() {
    // Centred on the primary screen only the first time; later showings keep the position the user
    // last left it at.
    if (!shownOnce_) {
        shownOnce_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
    }
    show();
    raise();
    activateWindow();
}

void OptionsDialog::showAbout() { showAboutBox(platform_); }

void OptionsDialog::closeEvent(QCloseEvent* event) {
    // A close from the window system (close box, window menu, Alt+F4) is the user's.
    const CloseCause cause = event->spontaneous() ? CloseCause::User : CloseCause::Other;
    // Starts true, so the close is ignored unless Form_QueryUnload returns and allows it.
    bool refuse = true;
    guarded([&] { refuse = form_.Form_QueryUnload(cause); });
    if (refuse) event->ignore();
}

void OptionsDialog::reject() {
    // QDialog calls reject for the Escape key. Here it runs cmdCancel_Click, which ends the
    // program, instead of only hiding the dialog.
    guarded([&] { form_.cmdCancel_Click(); });
}

namespace {

// Owns the dialog, and through it the form. load and showModeless pass straight to the form, which
// runs Form_Load or has the view show itself.
class QtOptionsWindow : public OptionsWindow {
public:
    QtOptionsWindow(Tavorin& start, Platform& platform, QWidget* owner)
        : dialog_(std::make_unique<OptionsDialog>(start, platform, owner)) {}
    void load() override { dialog_->form().load(); }
    void showModeless() override { dialog_->form().showModeless(); }

private:
    std::unique_ptr<OptionsDialog> dialog_;
};

}  // namespace

std::unique_ptr<OptionsWindow> makeOptionsWindow(Tavorin& start, Platform& platform, QWidget* owner) {
    return std::make_unique<QtOptionsWindow>(start, platform, owner);
}

}  // namespace tavorin::qt
