// The mod chooser on Linux.
#include "ui/modchooser/qt/mod_chooser.h"

#include "platform/platform.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace tavorin::qt {
namespace {

// The layout is fixed in pixels: a desktop font wider than the one it was drawn for gets smaller
// until the label's text fits its box.
void fitText(QLabel* label) {
    QFont f = label->font();
    for (int px = f.pixelSize() > 0 ? f.pixelSize() : 11; px >= 7; --px) {
        f.setPixelSize(px);
        const QRect need = QFontMetrics(f).boundingRect(label->rect(), Qt::TextWordWrap, label->text());
        if (need.width() <= label->width() && need.height() <= label->height()) break;
    }
    label->setFont(f);
}

}  // namespace

ModChooserWindow::ModChooserWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmMod"));
    setWindowTitle(QStringLiteral("Choose Mod"));
    setFixedSize(172, 69);
    setWindowModality(Qt::ApplicationModal);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    label_ = new QLabel(QStringLiteral("What mod directory do you want to use?"), this);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setGeometry(8, 8, 97, 25);
    fitText(label_);

    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("Combo1"));
    combo_->setEditable(true);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setGeometry(8, 40, 97, 21);
    combo_->setToolTip(
        QStringLiteral("Type in a mod or select a mod directory from the drop-down list"));
    // The list has the focus; its edit field gets the keys from it.
    combo_->installEventFilter(this);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("Command1"));
    ok_->setGeometry(112, 8, 57, 25);
    ok_->setToolTip(QStringLiteral("Click here to accept the mod directory"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("Command2"));
    cancel_->setGeometry(112, 40, 57, 25);
    cancel_->setToolTip(QStringLiteral("Click here to cancel loading the demo"));
    // Neither button answers Enter: only the list's own key handler does.
    for (QPushButton* b : {ok_, cancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (form_) form_->Command1_Click();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (form_) form_->Command2_Click();
    });
}

void ModChooserWindow::showModal() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    combo_->setFocus();
    // The list starts with nothing chosen and an empty edit text.
    combo_->setCurrentIndex(-1);
    combo_->setEditText(QString());
    if (isVisible()) loop_.exec();
}

void ModChooserWindow::addItem(const std::string& text) {
    combo_->addItem(QString::fromLocal8Bit(text.c_str()));
    combo_->setCurrentIndex(-1);
}

std::string ModChooserWindow::text() { return combo_->currentText().toLocal8Bit().toStdString(); }

void ModChooserWindow::hide() {
    QWidget::hide();
    loop_.quit();
}

void ModChooserWindow::closeEvent(QCloseEvent* event) {
    // Closing the window by any means is an unload, which ends the program.
    int cancel = 0;
    if (form_) form_->Form_Unload(cancel);
    event->accept();
}

void ModChooserWindow::keyPressEvent(QKeyEvent* event) {
    // Escape does nothing here; everything else as usual.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ModChooserWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && form_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            form_->Combo1_KeyDown(kKeyReturn, 0);
            return true;
        }
        form_->Combo1_KeyDown(key->key() & 0xFFFF, 0);
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

class QtModChooser : public ModChooser {
public:
    explicit QtModChooser(Platform& platform) : platform_(platform) {}
    void showModal(Tavorin& start) override {
        ModChooserWindow window;
        frmMod form(platform_, start, window);
        window.setForm(&form);
        form.Form_Load();
        window.showModal();
        window.setForm(nullptr);
    }

private:
    Platform& platform_;
};

}  // namespace

std::unique_ptr<ModChooser> makeModChooser(Platform& platform) {
    return std::make_unique<QtModChooser>(platform);
}

}  // namespace tavorin::qt
