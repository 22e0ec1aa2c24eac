// The demo chooser on Linux.
#include "ui/demochooser/qt/demo_chooser.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

namespace tavorin::qt {

DemoChooserWindow::DemoChooserWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmDemo"));
    setWindowTitle(QString::fromUtf8(kDemoChooserTitle));
    setFixedSize(340, 220);
    setWindowModality(Qt::ApplicationModal);

    auto* label = new QLabel(QString::fromUtf8(kDemoChooserPrompt), this);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setWordWrap(true);
    label->setGeometry(8, 8, 324, 20);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("Demos"));
    list_->setGeometry(8, 32, 324, 144);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // A double-click takes the row whatever the style says about activating items.
    auto take = [this](QTreeWidgetItem* item, int) {
        // Both signals are connected, so one double-click can arrive twice; if the first call hid
        // the window, the isVisible check makes the second do nothing, and a cleared form_ stops
        // any call after choose() has returned.
        if (form_ && isVisible()) form_->rowActivated(list_->indexOfTopLevelItem(item));
    };
    connect(list_, &QTreeWidget::itemActivated, this, take);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, take);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setGeometry(176, 186, 75, 25);
    // As the default button it is drawn as the one Enter presses, though keyPressEvent sends Enter
    // to the form itself.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setGeometry(257, 186, 75, 25);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (form_) form_->okClick();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (form_) form_->cancelClick();
    });
}

// Centres the window on the primary screen: on a 1920x1080 screen the centre is (959,539), the
// window's own centre is (169,109), so it moves to (790,430).
void DemoChooserWindow::showModal() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    list_->setFocus();
    // Runs a nested loop until hide() quits it; if the window is already hidden, no hide() would
    // come to quit it, so the loop is skipped.
    if (isVisible()) loop_.exec();
}

void DemoChooserWindow::addRow(const std::string& name, const std::string& size) {
    // Giving list_ as parent appends the item, so a row's index is the order it was added in,
    // which is the demo's index.
    auto* item = new QTreeWidgetItem(list_, {QString::fromLocal8Bit(name.c_str()),
                                             QString::fromLocal8Bit(size.c_str())});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
}

void DemoChooserWindow::selectRow(int row) {
    // topLevelItem gives null for a row out of range, so such a row selects nothing.
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) list_->setCurrentItem(item);
}

int DemoChooserWindow::selectedRow() {
    const auto selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

void DemoChooserWindow::hide() {
    // Quitting the loop is what lets showModal return.
    QWidget::hide();
    loop_.quit();
}

// Closing the window counts as Cancel, but only while it is shown, so a close after hiding does
// not undo a pick.
void DemoChooserWindow::closeEvent(QCloseEvent* event) {
    if (form_ && isVisible()) form_->cancelClick();
    event->accept();
}

// Escape and Enter that reach the window go to the form; other keys keep their default handling.
void DemoChooserWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && form_) {
        form_->cancelClick();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && form_) {
        form_->okClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

class QtDemoChooser : public DemoChooser {
public:
    // The form is detached before return because it is destroyed before the window, and the
    // window's handlers must not reach it after that.
    std::optional<std::size_t> choose(const std::vector<ArchiveDemo>& demos) override {
        DemoChooserWindow window;
        DemoChooserForm form(demos, window);
        window.setForm(&form);
        form.load();
        window.showModal();
        window.setForm(nullptr);
        return form.choice();
    }
};

}  // namespace

std::unique_ptr<DemoChooser> makeDemoChooser() { return std::make_unique<QtDemoChooser>(); }

}  // namespace tavorin::qt
