// The mod chooser on Linux: a small modal window over the chooser's form.
#pragma once

#include "core/tavorin.h"
#include "ui/modchooser/mod_chooser_form.h"

#include <QEventLoop>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace tavorin::qt {

class ModChooserWindow : public QWidget, public ModChooserView {
public:
    ModChooserWindow();
    void setForm(frmMod* form) { form_ = form; }
    // Shows the window modally; returns when the form hides it.
    void showModal();

    void addItem(const std::string& text) override;
    std::string text() override;
    void hide() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmMod* form_ = nullptr;
    QLabel* label_;
    QComboBox* combo_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QEventLoop loop_;
};

std::unique_ptr<ModChooser> makeModChooser(Platform& platform);

}  // namespace tavorin::qt
