// The demo library window on Linux: a Qt window over the library form, its table a model that
// the form sorts and filters.
#pragma once

#include "ui/library/library_form.h"

#include <QWidget>

class QLabel;
class QMimeData;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace tavorin::qt {

class LibraryModel;

// Widgets carry object names ("filter", "table", "progress", "count", "cancel", "addFolder",
// "rescan") so tests find them.
class LibraryWindow : public QWidget, public library::LibraryView {
public:
    LibraryWindow(Platform& platform, library::RowReaderFactory readers = {},
                  unsigned workers = 1);
    ~LibraryWindow() override;

    library::LibraryForm& form() { return *form_; }
    QTableView* table() const { return table_; }

    // LibraryView
    void rowsChanged() override;
    void progressChanged(std::size_t done, std::size_t total, bool scanning) override;
    void post(std::function<void()> work) override;
    void copyText(const std::string& text) override;

    // The row under the table's current index, or nothing.
    std::optional<std::size_t> currentRow() const;
    // The context menu's commands, by the menu's own names ("Play", "Play with mod...", ...).
    void runCommand(const QString& command, std::size_t row);
    // What a drop does: each local file or folder added.
    void addDropped(const QMimeData& dropped);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    library::LibraryForm* formPointer_ = nullptr;
    LibraryModel* model_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::unique_ptr<library::LibraryForm> form_;
};

}  // namespace tavorin::qt
