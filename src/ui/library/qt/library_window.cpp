// The library window's Qt view: widgets only; every decision is the form's.
#include "ui/library/qt/library_window.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace tavorin::qt {

using library::Column;

// A Qt table model that stores no rows. Every count, cell text, tooltip and sort request is passed
// to the form through a reference to the window's formPointer_. That lets the model see the form
// once the constructor sets it, and see null after the destructor clears it.
class LibraryModel : public QAbstractTableModel {
public:
    // A reference to the pointer, not a copy of its value. That is why each method tests form_ for
    // null before use.
    explicit LibraryModel(library::LibraryForm*& form) : form_(form) {}
    int rowCount(const QModelIndex& parent) const override {
        // A flat table: children of any valid parent have no rows, and with no form there are no
        // rows at all.
        return parent.isValid() || !form_ ? 0 : static_cast<int>(form_->rowCount());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : library::kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !form_) return {};
        const auto column = static_cast<Column>(index.column());
        if (role == Qt::DisplayRole)
            return QString::fromStdString(
                form_->cell(static_cast<std::size_t>(index.row()), column));
        // Size and Length are right-aligned so their digits line up. The Win32 list does the same
        // with LVCFMT_RIGHT.
        if (role == Qt::TextAlignmentRole &&
            (column == Column::Size || column == Column::Length))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        // Every cell of a row shows the row's full path as its tooltip.
        if (role == Qt::ToolTipRole)
            return QString::fromStdString(form_->row(static_cast<std::size_t>(index.row())).path);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return QString::fromUtf8(library::columnTitle(static_cast<Column>(section)));
    }
    // The model only forwards the header's column and direction. The form keeps the order itself,
    // and the model's row indices are the form's row indices.
    void sort(int column, Qt::SortOrder order) override {
        if (form_) form_->sortBy(static_cast<Column>(column), order == Qt::AscendingOrder);
    }
    // A full reset instead of per-row signals: after any change, the view asks the form again for
    // the count and every visible cell.
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    library::LibraryForm*& form_;
};

LibraryWindow::LibraryWindow(Platform& platform, library::RowReaderFactory readers,
                             unsigned workers) {
    setWindowTitle(QStringLiteral("Tavorin demo library"));
    setObjectName(QStringLiteral("library"));
    setAcceptDrops(true);
    resize(library::kWindowWidth, library::kWindowHeight);

    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("filter"));
    filter_->setPlaceholderText(QStringLiteral("Filter: any column"));
    filter_->setClearButtonEnabled(true);
    auto* add = new QPushButton(QStringLiteral("Add folder..."), this);
    add->setObjectName(QStringLiteral("addFolder"));
    auto* rescan = new QPushButton(QStringLiteral("Rescan"), this);
    rescan->setObjectName(QStringLiteral("rescan"));

    // The model reads the form through formPointer_, set once the form exists.
    model_ = new LibraryModel(formPointer_);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("table"));
    table_->setModel(model_);
    table_->setSortingEnabled(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    // The header starts with its arrow on File, ascending. Any sort the view asks for at this
    // point reaches a model whose form is still null, so nothing is sorted.
    table_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    // Status, the last column, takes whatever width the others leave.
    table_->horizontalHeader()->setStretchLastSection(true);
    // The widths are used as given pixel counts; unlike the Win32 window, they are not scaled by
    // DPI here.
    for (int c = 0; c < library::kColumns; ++c)
        table_->setColumnWidth(c, library::kColumnWidths[c]);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setTextVisible(false);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("count"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));

    auto* top = new QHBoxLayout;
    top->addWidget(filter_, 1);
    top->addWidget(add);
    top->addWidget(rescan);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(count_, 1);
    bottom->addWidget(progress_);
    bottom->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    layout->addLayout(bottom);

    // The form gets this window as its LibraryView. formPointer_ is filled only after the form
    // exists.
    form_ = std::make_unique<library::LibraryForm>(platform, *this, std::move(readers), workers);
    formPointer_ = form_.get();

    // Every edit of the filter text, keystroke by keystroke, goes straight to the form.
    connect(filter_, &QLineEdit::textChanged, this,
            [this](const QString& text) { form_->setFilter(text.toStdString()); });
    connect(add, &QPushButton::clicked, this, [this] {
        // An empty result means the dialog was cancelled, so nothing is added.
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Add folder"));
        if (!folder.isEmpty()) form_->addPath(folder.toStdString());
    });
    connect(rescan, &QPushButton::clicked, this, [this] { form_->rescan(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { form_->cancelScan(); });
    // A double-click plays; so does Enter (the event filter), and nothing else does.
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The view's row index is passed as is, since the model maps rows one to one onto the
        // form's rows.
        if (index.isValid()) runCommand(QStringLiteral("Play"), static_cast<std::size_t>(index.row()));
    });
    // Return and Enter are handled in eventFilter so the table does not consume them itself.
    table_->installEventFilter(this);
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = table_->indexAt(at);
        // A right-click away from any row shows no menu.
        if (!index.isValid()) return;
        const auto row = static_cast<std::size_t>(index.row());
        QMenu menu(this);
        for (const char* command : {"Play", "Play with mod...", "Show in folder", "Copy details"}) {
            const QString name = QString::fromUtf8(command);
            // The row is captured when the menu opens. runCommand checks it again against rowCount
            // when the action fires.
            menu.addAction(name, this, [this, name, row] { runCommand(name, row); });
        }
        // exec blocks until the menu closes. The menu lives on the stack and is gone when this
        // lambda returns.
        menu.exec(table_->viewport()->mapToGlobal(at));
    });
    // Starts with the progress bar and Cancel hidden.
    progressChanged(0, 0, false);
}

LibraryWindow::~LibraryWindow() {
    // The scan is cancelled, not waited for: it posts nothing once the form is gone.
    form_.reset();
    // Cleared after the reset, so any later call into the model returns nothing instead of reading
    // a destroyed form.
    formPointer_ = nullptr;
}

void LibraryWindow::rowsChanged() {
    // Resetting the whole model makes the table fetch the count and visible cells again from the
    // form.
    model_->reset();
    if (form_) count_->setText(QString::fromStdString(form_->countText()));
}

// The count label is refreshed here too, so it tracks the scan while rows arrive.
void LibraryWindow::progressChanged(std::size_t done, std::size_t total, bool scanning) {
    progress_->setVisible(scanning);
    cancel_->setVisible(scanning);
    // With total 0 the range is 0..0. At startup the bar is hidden anyway, because scanning is
    // false.
    progress_->setRange(0, static_cast<int>(total));
    progress_->setValue(static_cast<int>(done));
    if (form_) count_->setText(QString::fromStdString(form_->countText()));
}

// A queued call on this object runs the work on the GUI thread's event loop, where widgets may be
// touched. Because this window is the call's context, Qt drops the call if the window is destroyed
// first.
void LibraryWindow::post(std::function<void()> work) {
    QMetaObject::invokeMethod(this, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

void LibraryWindow::copyText(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

std::optional<std::size_t> LibraryWindow::currentRow() const {
    const QModelIndex index = table_->currentIndex();
    if (!index.isValid()) return std::nullopt;
    return static_cast<std::size_t>(index.row());
}

void LibraryWindow::runCommand(const QString& command, std::size_t row) {
    // The row may be out of date by the time the command runs, for example after the filter shrank
    // the list; such calls do nothing.
    if (row >= form_->rowCount()) return;
    try {
        if (command == QStringLiteral("Play")) form_->play(row);
        else if (command == QStringLiteral("Play with mod...")) form_->playWithMod(row);
        else if (command == QStringLiteral("Show in folder")) form_->showInFolder(row);
        else if (command == QStringLiteral("Copy details")) form_->copyDetails(row);
    } catch (const PlatformError&) {
        // A program that cannot start says nothing here: the new process reports its own.
    }
}

bool LibraryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Covers both the main Return key and the keypad Enter. The key is consumed even when no
        // row is current, so the table never sees it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (const auto row = currentRow()) runCommand(QStringLiteral("Play"), *row);
            return true;
        }
    }
    // Every other event goes through the normal event-filter path.
    return QWidget::eventFilter(watched, event);
}

void LibraryWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying URLs are accepted. Others stay ignored, so the cursor shows no drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void LibraryWindow::dropEvent(QDropEvent* event) {
    addDropped(*event->mimeData());
    // The drop is accepted even if none of its URLs was a local file.
    event->acceptProposedAction();
}

void LibraryWindow::addDropped(const QMimeData& dropped) {
    // One scan for the whole drop.
    std::vector<std::string> paths;
    for (const QUrl& url : dropped.urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    // All paths go to the form in a single call, and an empty drop makes no call.
    if (!paths.empty()) form_->addPaths(paths);
}

}  // namespace tavorin::qt
