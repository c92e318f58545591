#include "DataGrid.h"

#include "DataGridInternals.h"
#include "RowSetModel.h"
#include "platform/AppContext.h"
#include "tables/ValueFormat.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <optional>

namespace tabulon {

using gridwork::Quiet;

// Remembers the open cell editor, so that leaving a row can commit it first.
class DataGridDelegate : public QStyledItemDelegate {
public:
    explicit DataGridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // A line editor keeps 32,767 characters unless told otherwise: a longer value would
        // come back cut short when the editor is confirmed, and be written so.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(std::numeric_limits<int>::max());
        grid_->editor_ = editor;
        return editor;
    }

private:
    DataGrid* grid_;
};

QString DataGrid::toolTipText()
{
    return QStringLiteral("Changes you make are automatically saved as you make them.");
}

DataGrid::DataGrid(AppContext& ctx, QWidget* parent) : QTableView(parent), ctx_(ctx)
{
    model_ = new RowSetModel(this);
    setModel(model_);
    QItemSelectionModel* initial = selectionModel();
    selection_ = new DataGridSelectionModel(model_, this);
    setSelectionModel(selection_);
    delete initial;
    setItemDelegate(new DataGridDelegate(this));
    readTimer_ = new QTimer(this);
    connect(readTimer_, &QTimer::timeout, this, &DataGrid::readSomeRows);

    QFont font(QStringLiteral("Arial"), 9);
    font.setBold(true);
    setFont(font);
    horizontalHeader()->setFont(font);
    verticalHeader()->setFont(font);
    model_->setBaseFont(font);

    setToolTip(toolTipText());
    viewport()->setToolTip(toolTipText());
    model_->setCellToolTip(toolTipText());

    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setCornerButtonEnabled(true);

    // A million rows stay quick: every row is one line of the same height.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(true);

    // A header click sorts by the column (it does not select the column).
    horizontalHeader()->setSectionsClickable(true);
    disconnect(horizontalHeader(), SIGNAL(sectionPressed(int)), this, nullptr);
    disconnect(horizontalHeader(), SIGNAL(sectionEntered(int)), this, nullptr);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::sortByHeader);

    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);

    // Right clicks on a cell or a row number open the editor's menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showContextMenu(pos, false); });
    verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(verticalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showContextMenu(pos, true); });

    connect(model_, &RowSetModel::valueRefused, this,
            [this](const QModelIndex& index, const QString& message) {
                // Said once the editor has closed, not from inside its commit.
                queuedRefusal_ = message;
                queuedKeepsText_ = model_->isEditableColumn(index.column());
                QMetaObject::invokeMethod(this, &DataGrid::showQueuedRefusal, Qt::QueuedConnection);
            });
}

DataGrid::~DataGrid() = default;

bool DataGrid::hasTable() const
{
    return model_->hasTable();
}
RowSet* DataGrid::rowSet() const
{
    return model_->rowSet();
}
const GridSource& DataGrid::gridSource() const
{
    return model_->gridSource();
}
qsizetype DataGrid::approximateRowCount() const
{
    return model_->dataRowCount();
}

void DataGrid::say(const QString& text)
{
    Message m;
    m.text = text;
    m.title = ctx_.appTitle;
    m.icon = MessageIcon::Warning;
    m.buttons = MessageButtons::Ok;
    ctx_.prompter.show(m);
}

void DataGrid::setRowSet(std::unique_ptr<RowSet> rows)
{
    Quiet quiet(quiet_);
    closeCellEditor(EditorText::Drop);
    queuedRefusal_.clear();
    selection_->unblock();
    filterAnchor_.reset();
    model_->setRowSet(std::move(rows));
    sortColumn_ = -1;
    sortAscending_ = true;
    horizontalHeader()->setSortIndicatorShown(false);
    if (hasTable()) {
        fitRowNumbers();
        fitColumns();
        const QModelIndex first = model_->index(0, 0);
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
        scrollToTop();
    }
    if (hasTable() && rowSet()->isReading())
        readTimer_->start(0);
    else
        readTimer_->stop();
    emit readingChanged();
}

void DataGrid::fitRowNumbers()
{
    const QFontMetrics fm(verticalHeader()->font());
    verticalHeader()->setMinimumWidth(
        fm.horizontalAdvance(QStringLiteral("\u270E %1").arg(model_->dataRowCount() + 1)) + 12);
}

void DataGrid::fitColumns()
{
    const QFontMetrics fm(font());
    const int sample = static_cast<int>(std::min<qsizetype>(model_->shownRowCount(), 100));
    for (int c = 0; c < model_->columnCount(); ++c) {
        int w = fm.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString()) + 24;
        for (int r = 0; r < sample; ++r)
            w = std::max(
                w,
                fm.horizontalAdvance(model_->data(model_->index(r, c)).toString().left(80)) + 14);
        setColumnWidth(c, std::clamp(w, 64, 360));
    }
}

void DataGrid::closeCellEditor(EditorText text)
{
    if (!editor_)
        return;
    QWidget* e = editor_;
    editor_ = nullptr;
    if (text == EditorText::Commit)
        commitData(e);
    QAbstractItemView::closeEditor(e, QAbstractItemDelegate::NoHint);
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor == editor_)
        editor_ = nullptr;
    QTableView::closeEditor(editor, hint);
}

void DataGrid::moveCurrentQuietly(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    Quiet quiet(quiet_);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

bool DataGrid::hasWholeRowsSelected() const
{
    return hasTable() && !selectionModel()->selectedRows().isEmpty();
}

void DataGrid::showContextMenu(const QPoint& pos, bool onRowHeader)
{
    if (!contextMenu_)
        return;
    selection_->unblock();
    if (hasTable()) {
        if (onRowHeader) {
            const int row = verticalHeader()->logicalIndexAt(pos.y());
            if (row >= 0 && !selectionModel()->isRowSelected(row, QModelIndex()))
                selectRow(row);
        } else {
            const QModelIndex at = indexAt(pos);
            if (at.isValid() && !selectionModel()->isSelected(at))
                setCurrentIndex(at);
        }
    }
    QWidget* origin = onRowHeader ? verticalHeader()->viewport() : viewport();
    contextMenu_->popup(origin->mapToGlobal(pos));
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    selection_->unblock();
    if (!hasTable()) {
        QTableView::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (event->key() == Qt::Key_0 && (event->modifiers() & Qt::ControlModifier)) {
        setCurrentCellNull();
        return;
    }
    if (state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Escape) {
            // The cell editor takes the first Esc; this one drops the row's changes.
            if (currentIndex().isValid() && model_->hasPendingEdit(currentIndex().row())) {
                queuedRefusal_.clear();
                model_->dropEdit(currentIndex().row());
            }
            return;
        }
        if (event->key() == Qt::Key_Delete && !selectionModel()->selectedRows().isEmpty()) {
            deleteSelectedRows();
            return;
        }
        // A letter typed on a column the server fills is refused here, rather than left to the
        // view, which would take it for a search and move to another row.
        const bool modified =
            event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QModelIndex current = currentIndex();
        if (!modified && !event->text().isEmpty() && event->text().at(0).isPrint() &&
            current.isValid() && !model_->isEditableColumn(current.column())) {
            refuseReadOnly(current);
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::mousePressEvent(QMouseEvent* event)
{
    selection_->unblock();
    QTableView::mousePressEvent(event);
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        selection_->unblock();
    return QTableView::eventFilter(watched, event);
}

bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Only the current row is edited; a refused move leaves the click elsewhere without effect.
    if (quiet_ == 0 && index.isValid() && currentIndex().isValid() &&
        index.row() != currentIndex().row())
        return false;
    // Typing, F2 or a double click on a column the server fills opens no editor: the grid says
    // why at once, before anything is typed, kept or sent.
    constexpr EditTriggers byPerson = DoubleClicked | EditKeyPressed | AnyKeyPressed;
    if (hasTable() && index.isValid() && (trigger & byPerson & editTriggers()) &&
        !model_->isEditableColumn(index.column()) && state() != EditingState) {
        refuseReadOnly(index);
        return false;
    }
    return QTableView::edit(index, trigger, event);
}

QModelIndex DataGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if (cursorAction == MoveNext && hasTable() && current.isValid() &&
        model_->isNewRecordRow(current.row()) && current.column() == model_->columnCount() - 1 &&
        model_->hasPendingEdit(current.row())) {
        // Tab past the end of a new row inserts it and opens the next one.
        if (!writeRowNow(current.row()))
            return current;
        return model_->index(model_->newRecordRow(), 0);
    }
    // Ctrl+End goes to the table's last row, not the last one read so far.
    if (cursorAction == MoveEnd && (modifiers & Qt::ControlModifier) &&
        !readAllRows(QStringLiteral("going to the last row")))
        return current;
    const QModelIndex target = QTableView::moveCursor(cursorAction, modifiers);
    const bool vertical = cursorAction == MoveUp || cursorAction == MoveDown ||
                          cursorAction == MovePageUp || cursorAction == MovePageDown ||
                          cursorAction == MoveHome || cursorAction == MoveEnd;
    if (vertical && hasTable() && current.isValid() && model_->isNewRecordRow(current.row()) &&
        model_->hasPendingEdit(current.row()) &&
        (!target.isValid() || target.row() == current.row())) {
        // The new row is the only row (an empty table): there is no other row to move to, but
        // moving away from it still leaves it, so it is written as any left row is. Down goes on
        // to the next new row, Up stays on the row just written.
        if (!writeRowNow(current.row()))
            return current;
        const bool down =
            cursorAction == MoveDown || cursorAction == MovePageDown || cursorAction == MoveEnd;
        return model_->index(down ? model_->newRecordRow() : current.row(), current.column());
    }
    return target;
}

} // namespace tabulon
