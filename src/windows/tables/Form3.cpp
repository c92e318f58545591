/*
 * Builds the table editor window around a DataGrid: a title label, a filter bar hidden until
 * Ctrl+F, the grid with its context menu, a status line with a Cancel button for reading, and the
 * bottom buttons with an export menu. A table opens in two calls. openTableConnection keeps the
 * server and opens a connection into opening_, then readOpenedTable hands that connection to
 * RowSet::start and the grid; bindTable does both at once. Leaving, exporting, refreshing and
 * opening the filter all have the grid write its row in edit first, and they stop if the server
 * refuses. updateStatus rebuilds the status line whenever rows, the filter, the current cell or
 * the reading change.
 */
#include "Form3.h"
#include "DataGrid.h"
#include "ReadProgress.h"
#include "RowSetModel.h"
#include "tables/RowSet.h"
#include "tables/TypedGridSource.h"

#include "app/ErrorReport.h"
#include "app/WindowConventions.h"
#include "export/ExportActions.h"
#include "odbc/Odbc.h"
#include "platform/AppContext.h"
#include "schema/NewColumnDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <optional>

namespace tabulon {

// This is the text the Help button says.
QString duplicateRowsHelpText()
{
    return QStringLiteral(
        "Error: 'Too many rows affected' means that the row you changed matches more than one "
        "row of the table, because the table has duplicate rows and no key. The change was not "
        "saved. Remove the duplicates or add a primary key to the table.");
}

Form3::Form3(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Label2 = new QLabel(QStringLiteral(" Table: "), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    DataGrid1 = new DataGrid(ctx_, this);
    DataGrid1->setObjectName(QStringLiteral("DataGrid1"));
    QFont gridFont(QStringLiteral("Arial"), 9);
    gridFont.setBold(true);
    DataGrid1->setFont(gridFont);
    DataGrid1->horizontalHeader()->setFont(gridFont);
    DataGrid1->setToolTip(
        QStringLiteral("Changes you make are automatically saved as you make them."));

    // The order matters. buildStatusLine connects to DataGrid1 and its model, so the grid must
    // already exist. layOutControls places widgets made by the earlier calls and ends with
    // updateStatus, which uses StatusLine and StopReading.
    buildButtons();
    buildFilterBar();
    buildStatusLine();
    buildGridMenu();
    layOutControls();
    connectButtons();

    pointer_ = new PointerController(this);
}

void Form3::buildButtons()
{
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    PushButton1 = button("PushButton1", QStringLiteral("< Back"));
    PushButton4 = button("PushButton4", QStringLiteral("Help"));
    PushButton5 = button("PushButton5", QStringLiteral("Add New Row"));
    PushButton2 = button("PushButton2", QStringLiteral("Add New Column"));
    PushButton6 = button("PushButton6", QStringLiteral("Export Table As.."));
    PushButton3 = button("PushButton3", QStringLiteral("Quit"));

    mnuSaveAs = new QMenu(QStringLiteral("Save As"), this);
    mnuSaveAs->setObjectName(QStringLiteral("mnuSaveAs"));
    // Each export entry is wired to its own Form3 handler through a member-function pointer.
    auto entry = [&](const char* name, const QString& caption, void (Form3::*handler)()) {
        QAction* a = mnuSaveAs->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    mnuTXT = entry("mnuTXT", QStringLiteral("TXT"), &Form3::mnuTXT_Click);
    mnuXLS = entry("mnuXLS", QStringLiteral("XLS"), &Form3::mnuXLS_Click);
    mnuCSV = entry("mnuCSV", QStringLiteral("CSV"), &Form3::mnuCSV_Click);
    mnuPDF = entry("mnuPDF", QStringLiteral("PDF"), &Form3::mnuPDF_Click);
    mnuXML = entry("mnuXML", QStringLiteral("XML"), &Form3::mnuXML_Click);
}

void Form3::buildFilterBar()
{
    // The quick filter's bar, above the grid; hidden until Ctrl+F.
    FilterBar = new QWidget(this);
    FilterBar->setObjectName(QStringLiteral("FilterBar"));
    auto* filterLabel = new QLabel(QStringLiteral("Filter:"), FilterBar);
    FilterBox = new QLineEdit(FilterBar);
    FilterBox->setObjectName(QStringLiteral("FilterBox"));
    FilterBox->setPlaceholderText(
        QStringLiteral("Shows only the rows that contain this text in any column; Esc clears it"));
    FilterBox->setClearButtonEnabled(true);
    // Esc in the box is caught in eventFilter, which closes the filter.
    FilterBox->installEventFilter(this);
    filterLabel->setBuddy(FilterBox);
    FilterClose = new QToolButton(FilterBar);
    FilterClose->setObjectName(QStringLiteral("FilterClose"));
    FilterClose->setText(QStringLiteral("Close"));
    FilterClose->setToolTip(QStringLiteral("Clear the filter and close it (Esc)"));
    auto* filterLayout = new QHBoxLayout(FilterBar);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    filterLayout->addWidget(filterLabel);
    filterLayout->addWidget(FilterBox, 1);
    filterLayout->addWidget(FilterClose);
    FilterBar->hide();
    // Each keystroke restarts this single-shot timer, so quick typing filters once, 250 ms after
    // the last key. Return applies the filter at once and gives the grid focus.
    filterTimer_ = new QTimer(this);
    filterTimer_->setSingleShot(true);
    filterTimer_->setInterval(250);
    connect(filterTimer_, &QTimer::timeout, this, &Form3::applyFilter);
    connect(FilterBox, &QLineEdit::textChanged, this, [this] { filterTimer_->start(); });
    connect(FilterBox, &QLineEdit::returnPressed, this, [this] {
        applyFilter();
        focusGrid();
    });
    connect(FilterClose, &QToolButton::clicked, this, &Form3::closeFilter);
}

void Form3::buildStatusLine()
{
    // The status line, under the grid: rows, current row, filter; and a passing note.
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusNotice = new QLabel(this);
    StatusNotice->setObjectName(QStringLiteral("StatusNotice"));
    StatusNotice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long note must not widen the window: it takes the room the status line leaves, shows
    // its end (a folder, a file), and holds the whole text in its tool tip.
    StatusNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // While the rows of a big table still come: stops the reading, keeping the rows read.
    StopReading = new QPushButton(QStringLiteral("Cancel"), this);
    StopReading->setObjectName(QStringLiteral("StopReading"));
    StopReading->setToolTip(QStringLiteral(
        "Stop reading the table: the rows read so far stay, and F5 reads the whole table again."));
    // Its room stays when it goes, so that the grid does not jump when the last row comes.
    QSizePolicy keepRoom = StopReading->sizePolicy();
    // Keeping its size while hidden means the status line does not move when the button hides.
    keepRoom.setRetainSizeWhenHidden(true);
    StopReading->setSizePolicy(keepRoom);
    StopReading->hide();
    // The grid's stopReading ends in readingChanged, which updates the status and hides this
    // button.
    connect(StopReading, &QPushButton::clicked, DataGrid1, &DataGrid::stopReading);
    connect(DataGrid1, &DataGrid::readingChanged, this, &Form3::updateStatus);
    noticeTimer_ = new QTimer(this);
    noticeTimer_->setSingleShot(true);
    // A notice clears itself 20 seconds after the last one was shown.
    noticeTimer_->setInterval(20000);
    connect(noticeTimer_, &QTimer::timeout, StatusNotice, &QLabel::clear);

    // These connections keep the status line current as rows arrive or go, as the model resets or
    // re-lays, as the filter hides rows, and as the current cell moves.
    const QAbstractItemModel* gridModel = DataGrid1->model();
    connect(gridModel, &QAbstractItemModel::rowsInserted, this, &Form3::updateStatus);
    connect(gridModel, &QAbstractItemModel::rowsRemoved, this, &Form3::updateStatus);
    connect(gridModel, &QAbstractItemModel::modelReset, this, &Form3::updateStatus);
    connect(gridModel, &QAbstractItemModel::layoutChanged, this, &Form3::updateStatus);
    connect(&DataGrid1->rowSetModel(), &RowSetModel::hiddenRowsChanged, this, &Form3::updateStatus);
    connect(DataGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &Form3::updateStatus);
}

void Form3::buildGridMenu()
{
    // The grid's menu: each entry does what its key does, through the same handler.
    mnuGrid = new QMenu(this);
    mnuGrid->setObjectName(QStringLiteral("mnuGrid"));
    // Each entry shows its shortcut in the menu.
    auto gridEntry = [&](const char* name, const QString& caption, const QKeySequence& keys) {
        QAction* a = mnuGrid->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        a->setShortcutVisibleInContextMenu(true);
        return a;
    };
    mnuCopy = gridEntry("mnuCopy", QStringLiteral("Copy"), QKeySequence::Copy);
    mnuPaste = gridEntry("mnuPaste", QStringLiteral("Paste"), QKeySequence::Paste);
    mnuSetNull =
        gridEntry("mnuSetNull", QStringLiteral("Set to NULL"), QKeySequence(Qt::CTRL | Qt::Key_0));
    mnuDeleteRows =
        gridEntry("mnuDeleteRows", QStringLiteral("Delete Rows"), QKeySequence(Qt::Key_Delete));
    mnuGrid->addSeparator();
    mnuRefresh = gridEntry("mnuRefresh", QStringLiteral("Refresh"), QKeySequence(Qt::Key_F5));
    mnuFilter =
        gridEntry("mnuFilter", QStringLiteral("Filter"), QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(mnuCopy, &QAction::triggered, DataGrid1, &DataGrid::copySelection);
    connect(mnuPaste, &QAction::triggered, DataGrid1, &DataGrid::paste);
    connect(mnuSetNull, &QAction::triggered, DataGrid1, &DataGrid::setCurrentCellNull);
    connect(mnuDeleteRows, &QAction::triggered, DataGrid1, &DataGrid::deleteSelectedRows);
    connect(mnuRefresh, &QAction::triggered, this, &Form3::refreshTable);
    connect(mnuFilter, &QAction::triggered, this, &Form3::openFilter);
    // F5 and Ctrl+F work anywhere in the window; the grid handles its own keys itself.
    addAction(mnuRefresh);
    addAction(mnuFilter);
    // Checked each time the menu opens. Every entry needs a table, and Delete Rows also needs
    // whole rows selected.
    connect(mnuGrid, &QMenu::aboutToShow, this, [this] {
        const bool table = DataGrid1->hasTable();
        for (QAction* a : {mnuCopy, mnuPaste, mnuSetNull, mnuRefresh, mnuFilter})
            a->setEnabled(table);
        mnuDeleteRows->setEnabled(DataGrid1->hasWholeRowsSelected());
    });
    DataGrid1->setContextMenu(mnuGrid);
}

void Form3::layOutControls()
{
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b :
         {PushButton1, PushButton4, PushButton5, PushButton2, PushButton6, PushButton3})
        buttons->addWidget(b);
    auto* status = new QHBoxLayout;
    status->addWidget(StatusLine);
    status->addWidget(StopReading);
    status->addWidget(StatusNotice, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(Label2);
    layout->addWidget(FilterBar);
    layout->addWidget(DataGrid1, 1);
    layout->addLayout(status);
    layout->addLayout(buttons);
    resize(960, 497);
    // After an export's dialogs, or a menu dismissed, typing goes to the grid again.
    connect(mnuSaveAs, &QMenu::aboutToHide, this, &Form3::focusGrid);
    // Called here so the line reads "No table" before any table is bound.
    updateStatus();
}

void Form3::connectButtons()
{
    connect(PushButton1, &QPushButton::clicked, this, &Form3::PushButton1_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form3::PushButton4_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form3::PushButton5_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form3::PushButton2_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form3::PushButton6_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form3::PushButton3_Click);
}

Form3::~Form3() = default;

void Form3::Form_Load()
{
    Handler h(ctx_, loc::Form3_Load);
    runLoadPrologue(h, ctx_, this, *pointer_);
    h.step(110, [&] { setWindowTitle(QString::fromLatin1(kProductTitle)); });
}

namespace {
// How long the chooser's opening reads rows before the editor shows them; the rest follows.
constexpr std::chrono::milliseconds kFirstRead{60};
} // namespace

// Drops any connection left from before, then opens a new one in a handler step. The local and
// remote cases take different step numbers. If open() throws, opening_ stays empty, and readTable
// then raises its own error.
void Form3::openConnection(Handler& h, const TableLines& lines)
{
    opening_.reset();
    h.step(server_.isLocal() ? lines.openLocal : lines.open,
           [&] { opening_ = std::make_unique<odbc::Connection>(server_.open()); });
}

void Form3::readTable(Handler& h, const TableLines& lines)
{
    // Takes over opening_, so each opened connection serves a single read.
    std::unique_ptr<odbc::Connection> connection = std::move(opening_);
    // An unbind number of zero skips clearing the grid.
    if (lines.unbind > 0)
        h.step(lines.unbind, [&] { DataGrid1->clear(); });
    std::unique_ptr<RowSet> rows;
    // RowSet::start gets kFirstRead, 60 ms, for the first rows. A missing connection raises the
    // same error text as a closed object.
    h.step(lines.recordset, [&] {
        if (!connection)
            throw AppError(QStringLiteral("Operation is not allowed when the object is closed."));
        // The first rows now, the rest while the editor shows them (a small table is read
        // whole here).
        rows = RowSet::start(std::move(*connection), ctx_.currentTable, kFirstRead);
    });
    h.step(lines.bind, [&] {
        // With no row set, the bind step raises an error rather than handing the grid nothing.
        if (!rows)
            throw AppError(
                QStringLiteral("The table could not be read, so the grid shows no table."));
        DataGrid1->setRowSet(std::move(rows));
    });
    // A table read afresh starts unfiltered.
    resetFilterBar();
    h.step(lines.focus, [&] { DataGrid1->setFocus(); });
}

void Form3::bindTable(Handler& h, const TableLines& lines)
{
    openConnection(h, lines);
    readTable(h, lines);
}

namespace {
// The step number given for steps that a path does not run.
constexpr int kNoLine = 0;
}

void Form3::openTableConnection(Handler& h, const ConnectionSpec& server)
{
    server_ = server;
    // openConnection uses only the first two numbers, so the rest are kNoLine.
    openConnection(h, {112, 114, kNoLine, kNoLine, kNoLine, kNoLine});
}

void Form3::readOpenedTable(Handler& h)
{
    readTable(h, {kNoLine, kNoLine, 122, 126, 128, 130});
}

bool Form3::commitPendingEdits()
{
    return DataGrid1->commitPendingRow();
}

// The window is left only after the grid has written its rows in edit, or after the person chose
// to drop them.
void Form3::PushButton1_Click()
{
    if (!DataGrid1->writeOrDropForLeaving())
        return;
    emit backRequested();
}

void Form3::PushButton3_Click()
{
    if (!DataGrid1->writeOrDropForLeaving())
        return;
    Handler h(ctx_, loc::Form3_Quit);
    h.step(100, [&] { emit quitRequested(); });
}

// A refusal the person did not want to drop keeps the window open by ignoring the close.
void Form3::closeEvent(QCloseEvent* event)
{
    if (!DataGrid1->writeOrDropForLeaving()) {
        event->ignore();
        return;
    }
    event->accept();
    emit quitRequested();
}

void Form3::PushButton4_Click()
{
    Handler h(ctx_, loc::Form3_Help);
    h.step(102, [&] { ctx_.say(duplicateRowsHelpText()); });
    focusGrid();
}

void Form3::PushButton5_Click()
{
    Handler h(ctx_, loc::Form3_AddRow);
    h.step(100, [&] { DataGrid1->setFocus(); });
    // The grid goes straight to its new-record row; no row arithmetic or keystrokes needed.
    h.step(106, [&] { DataGrid1->setFocus(); });
    h.step(108, [&] { DataGrid1->moveToNewRecordRow(); });
}

void Form3::PushButton2_Click()
{
    // A refused row stops everything before the dialog opens.
    if (!commitPendingEdits())
        return;
    // The new column changes the table under the rows still coming; it is read again after.
    DataGrid1->stopReading();
    Handler h(ctx_, loc::Form3_AddColumn);
    runAddNewColumnDialog(h, ctx_, server_, this);
    // Whatever happened in the dialog, the grid is read again from the server.
    bindTable(h, {112, 114, 0, 116, 118, 120});
    focusGrid();
}

void Form3::PushButton6_Click()
{
    Handler h(ctx_, loc::Form3_Export);
    // The menu opens at the mouse pointer, and its entries do the export.
    h.step(106, [&] { mnuSaveAs->popup(QCursor::pos()); });
}

void Form3::mnuTXT_Click()
{
    // lastExportFile_ is shared by the TXT, CSV, PDF and XML exports; the XLS export does not get
    // it.
    if (readyForExport())
        tabulon::mnuTXT_Click(ctx_, DataGrid1->gridSource(), *pointer_, lastExportFile_);
    focusGrid();
}

void Form3::mnuXLS_Click()
{
    if (!readyForExport())
        return;
    // The workbook keeps numbers and dates as such: it learns each column's type here.
    const TypedGridSource grid(DataGrid1->gridSource(), DataGrid1->rowSet());
    tabulon::mnuXLS_Click(ctx_, grid, *pointer_);
    focusGrid();
}

void Form3::mnuCSV_Click()
{
    if (readyForExport())
        tabulon::mnuCSV_Click(ctx_, DataGrid1->gridSource(), *pointer_, lastExportFile_);
    focusGrid();
}

void Form3::mnuPDF_Click()
{
    // Where the PDF printer put the file: a note in the status line, no box to close.
    if (readyForExport())
        tabulon::mnuPDF_Click(ctx_, DataGrid1->gridSource(), *pointer_, lastExportFile_,
                              [this](const QString& note) { showNotice(note); });
    focusGrid();
}

void Form3::mnuXML_Click()
{
    if (readyForExport())
        tabulon::mnuXML_Click(ctx_, DataGrid1->gridSource(), *pointer_, lastExportFile_);
    focusGrid();
}

// Returns true only when no row is left in edit and the grid holds the whole table. A table whose
// reading was stopped is refused with a box saying how many rows were read.
bool Form3::readyForExport()
{
    if (!commitPendingEdits() || !DataGrid1->readAllRows(QStringLiteral("the export")))
        return false;
    // readAllRows returns true at once when nothing is being read, so a reading stopped earlier
    // only shows up here as an incomplete row set.
    if (DataGrid1->rowSet() && !DataGrid1->rowSet()->isComplete()) {
        Message m;
        m.text = QStringLiteral(
                     "Only the first %L1 rows of the table \"%2\" were read (the reading was "
                     "stopped), so the table is not exported: the file would not hold the whole "
                     "table.\n\nPress F5 to read the whole table, then export it.")
                     .arg(qlonglong(DataGrid1->rowSet()->rowCount()))
                     .arg(ctx_.currentTable);
        m.title = ctx_.appTitle;
        m.icon = MessageIcon::Warning;
        m.buttons = MessageButtons::Ok;
        ctx_.prompter.show(m);
        return false;
    }
    return true;
}

void Form3::focusGrid()
{
    DataGrid1->setFocus(Qt::OtherFocusReason);
}

// Reads the current table again over a fresh connection, showing progress. Without a current table
// it does nothing. A refused row in edit stops it before any reading.
void Form3::refreshTable()
{
    if (ctx_.currentTable.isEmpty())
        return;
    // The row in edit goes to the server first, as leaving it would; refused, it stays as typed
    // and nothing is read.
    if (!commitPendingEdits())
        return;
    std::unique_ptr<RowSet> rows;
    QString failure;
    try {
        Hourglass busy(*pointer_);
        // The rows being read are given up: the table is read again from its start.
        DataGrid1->stopReading();
        ReadProgress progress(this, [this](std::size_t n) {
            return QStringLiteral("Reading the table %1: %2 rows so far")
                .arg(ctx_.currentTable, QLocale().toString(qulonglong(n)));
        });
        rows = RowSet::open(server_.open(), ctx_.currentTable,
                            [&](std::size_t n) { return progress(n); });
        if (!rows) { // stopped by the person: the grid stays as it was
            focusGrid();
            return;
        }
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    // The grid keeps its rows, though any reading in progress has already been stopped above.
    if (!failure.isEmpty()) {
        Message m;
        m.text =
            QStringLiteral(
                "The table \"%1\" could not be read again; the grid still shows the rows as they "
                "were read before.\n\n%2")
                .arg(ctx_.currentTable, failure);
        m.title = ctx_.appTitle;
        m.icon = MessageIcon::Warning;
        m.buttons = MessageButtons::Ok;
        ctx_.prompter.show(m);
        focusGrid();
        return;
    }
    // A grid that already shows a table swaps its row set; an empty grid gets its first one.
    if (DataGrid1->hasTable())
        DataGrid1->replaceRowSet(std::move(rows));
    else
        DataGrid1->setRowSet(std::move(rows));
    updateStatus();
    focusGrid();
}

// Without a table, Ctrl+F does nothing. A refused row keeps the filter bar closed.
void Form3::openFilter()
{
    if (!DataGrid1->hasTable())
        return;
    // A row in edit that the filter might hide is written before anything is typed.
    if (!commitPendingEdits())
        return;
    FilterBar->show();
    FilterBox->setFocus(Qt::ShortcutFocusReason);
    FilterBox->selectAll();
}

void Form3::applyFilter()
{
    // Stopping the timer keeps a pending timeout from applying the same text again.
    filterTimer_->stop();
    if (!DataGrid1->hasTable())
        return;
    DataGrid1->setFilter(FilterBox->text());
    updateStatus();
}

void Form3::closeFilter()
{
    filterTimer_->stop();
    // setFilter returns false when a row in edit was refused. The bar and its text then stay.
    if (DataGrid1->hasTable() && !DataGrid1->setFilter(QString())) {
        focusGrid(); // a row in edit was refused: the grid has said why; the filter stays
        return;
    }
    {
        // Blocking signals keeps the clearing from restarting the filter timer.
        const QSignalBlocker quiet(FilterBox);
        FilterBox->clear();
    }
    FilterBar->hide();
    updateStatus();
    focusGrid();
}

void Form3::resetFilterBar()
{
    filterTimer_->stop();
    // Only the bar is emptied and hidden; the grid's filter is not touched here.
    const QSignalBlocker quiet(FilterBox);
    FilterBox->clear();
    FilterBar->hide();
}

// Esc in the filter box closes the filter, and returning true keeps the key from going on to the
// box.
bool Form3::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FilterBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closeFilter();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Form3::showNotice(const QString& text)
{
    // The tool tip keeps the whole text that the label may cut off. Restarting the timer gives
    // each new notice its full 20 seconds.
    StatusNotice->setText(text);
    StatusNotice->setToolTip(text);
    noticeTimer_->start();
}

QString Form3::statusText() const
{
    return StatusLine->text();
}

// Builds the line from the row counts, the reading state, the current row and the filter. For
// example, while a table is read with 1,234 rows so far and the current cell in set row 4, it
// reads "Reading the table: 1,234 rows so far · current row: 5". The numbers follow the locale.
void Form3::updateStatus()
{
    if (!DataGrid1->hasTable()) {
        StatusLine->setText(QStringLiteral("No table"));
        StopReading->hide();
        return;
    }
    const RowSetModel& model = DataGrid1->rowSetModel();
    const QLocale locale;
    // dataRowCount counts all rows read; shownRowCount, used below, counts only those the filter
    // lets through.
    const qsizetype total = model.dataRowCount();
    auto rows = [&](qsizetype n) {
        return n == 1 ? QStringLiteral("1 row")
                      : locale.toString(qlonglong(n)) + QStringLiteral(" rows");
    };
    const RowSet& set = *DataGrid1->rowSet();
    QString text = set.isReading() ? QStringLiteral("Reading the table: %1 so far").arg(rows(total))
                   : set.isComplete()
                       ? rows(total)
                       : QStringLiteral("%1 read \u00B7 reading was stopped, so this "
                                        "is not the whole table (F5 reads it all)")
                             .arg(rows(total));
    // Cancel shows only while rows are still being read.
    StopReading->setVisible(set.isReading());
    const QModelIndex current = DataGrid1->currentIndex();
    if (current.isValid()) {
        // A negative set row means the current cell is on no data row, and nothing is added.
        if (model.isNewRecordRow(current.row()))
            text += QStringLiteral(" \u00B7 current: the new row");
        else if (const qsizetype row = model.setRowOf(current.row()); row >= 0)
            text += QStringLiteral(" \u00B7 current row: ") + locale.toString(qlonglong(row + 1));
    }
    if (model.isFiltered())
        text += QStringLiteral(" \u00B7 filtered: %1 of %2 \u00B7 exports write all %3")
                    .arg(locale.toString(qlonglong(model.shownRowCount())),
                         locale.toString(qlonglong(total)), rows(total));
    StatusLine->setText(text);
}

} // namespace tabulon
