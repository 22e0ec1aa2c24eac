// The demo chooser on Linux: a small modal window over the chooser's form.
#pragma once

#include "ui/demochooser/demo_chooser_form.h"

#include <QEventLoop>
#include <QWidget>

#include <memory>

class QTreeWidget;
class QPushButton;

namespace tavorin::qt {

class DemoChooserWindow : public QWidget, public DemoChooserView {
public:
    DemoChooserWindow();
    void setForm(DemoChooserForm* form) { form_ = form; }
    void showModal();  // returns when the form hides it

    void addRow(const std::string& name, const std::string& size) override;
    void selectRow(int row) override;
    int selectedRow() override;
    void hide() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    DemoChooserForm* form_ = nullptr;
    QTreeWidget* list_;
    QEventLoop loop_;
};

std::unique_ptr<DemoChooser> makeDemoChooser();

}  // namespace tavorin::qt
