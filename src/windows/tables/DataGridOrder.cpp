// The grid's order and place: sorting by a header, the quick filter, and the same table
// read again with its sort, filter and current row kept.

#include "DataGrid.h"

#include "DataGridInternals.h"
#include "RowSetModel.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QProgressDialog>
#include <QScrollBar>
#include <algorithm>
#include <optional>

namespace tabulon {

using gridwork::Quiet;
using gridwork::WaitCursor;

namespace {

// Filtering a big table shows how far it has come and can be stopped; a small one is done
// before anything shows.
class FilterProgressDialog {
public:
    // The clock starts at construction, so the 400 ms count from the start of the filtering.
    explicit FilterProgressDialog(QWidget* parent) : parent_(parent) { clock_.start(); }
    bool operator()(qsizetype done, qsizetype total)
    {
        // The box appears only once 400 ms have passed, so a fast filter never shows it.
        if (!dialog_ && clock_.elapsed() > 400) {
            dialog_.emplace(parent_);
            dialog_->setWindowTitle(QStringLiteral("Tabulon"));
            dialog_->setLabelText(QStringLiteral("Filtering %L1 rows ...").arg(qlonglong(total)));
            dialog_->setCancelButtonText(QStringLiteral("Cancel"));
            dialog_->setRange(0, 1000);
            dialog_->setMinimumDuration(0);
            dialog_->setWindowModality(Qt::ApplicationModal);
            dialog_->show();
        }
        if (dialog_) {
            // Progress is scaled to 0..1000, e.g. 250 of 1000 rows gives 250; the max with 1 keeps
            // a total of 0 from dividing by zero.
            dialog_->setValue(static_cast<int>(done * 1000 / std::max<qsizetype>(total, 1)));
            // Running the events lets a click on Cancel register; the call answers false from then
            // on, and true whenever no box is shown.
            QCoreApplication::processEvents();
            return !dialog_->wasCanceled();
        }
        return true;
    }

private:
    QWidget* parent_;
    QElapsedTimer clock_;
    std::optional<QProgressDialog> dialog_;
};

// A row's key, by column name, as shown: what finds the row again in a copy read afresh.
struct KeyPart {
    QString column;
    bool null;
    std::string text;
};

std::vector<KeyPart> keyOfRow(const RowSetModel& model, const RowSet& rows, qsizetype row)
{
    std::vector<KeyPart> key;
    for (int c : rows.keyColumns()) {
        KeyPart part{rows.columnName(c), model.isNull(row, c), {}};
        model.appendCellUtf8(row, c, part.text);
        key.push_back(std::move(part));
    }
    return key;
}

int columnNamed(const RowSet& rows, const QString& name)
{
    for (int c = 0; c < rows.columnCount(); ++c)
        if (rows.columnName(c) == name)
            return c;
    return -1;
}

// The first row of `rows` with that key; -1 when there is none, no key, or a key column is
// gone.
qsizetype rowWithKey(const RowSetModel& model, const RowSet& rows, const std::vector<KeyPart>& key)
{
    if (key.empty())
        return -1;
    std::vector<int> columns;
    for (const KeyPart& part : key)
        columns.push_back(columnNamed(rows, part.column));
    // When any key column is missing from the fresh copy, no row is matched.
    if (std::find(columns.begin(), columns.end(), -1) != columns.end())
        return -1;
    std::string text;
    // Each row is compared in turn on its shown UTF-8 texts, and the first match wins.
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        bool same = true;
        for (std::size_t k = 0; k < key.size() && same; ++k) {
            const bool null = model.isNull(r, columns[k]);
            text.clear();
            if (!null)
                model.appendCellUtf8(r, columns[k], text);
            // NULL matches only NULL, whatever its text; a non-NULL cell must have the same text.
            same = null == key[k].null && (null || text == key[k].text);
        }
        if (same)
            return r;
    }
    return -1;
}

} // namespace

void DataGrid::sortByHeader(int column)
{
    QHeaderView* header = horizontalHeader();
    auto restoreIndicator = [&] {
        header->setSortIndicatorShown(sortColumn_ >= 0);
        header->setSortIndicator(sortColumn_,
                                 sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
    };
    // The row in edit is written and the whole table read before sorting; when any step fails, the
    // header indicator is set back to the stored sort.
    if (!hasTable() || column < 0 || column >= model_->columnCount() || !commitPendingRow() ||
        !readAllRows(QStringLiteral("sorting"))) {
        restoreIndicator();
        return;
    }
    // Clicking the sorted column again flips the direction; any other column starts ascending.
    const bool ascending = column == sortColumn_ ? !sortAscending_ : true;
    {
        WaitCursor wait;
        // Quiet marks the moves made during the sort as the grid's own, so a blocked selection
        // model still follows them.
        Quiet quiet(quiet_);
        model_->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    sortColumn_ = column;
    sortAscending_ = ascending;
    restoreIndicator();
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

bool DataGrid::isFiltered() const
{
    return model_->isFiltered();
}
QString DataGrid::filterText() const
{
    return model_->filterText();
}

void DataGrid::restorePlace(qsizetype setRow, int viewRow, int column)
{
    if (!hasTable() || model_->rowCount() == 0)
        return;
    // A row hidden by the filter, or no row, gives -1; the old view row is then clamped, e.g. 7
    // with 5 rows shown becomes 4.
    int view = setRow >= 0 ? model_->viewRowOf(setRow) : -1;
    if (view < 0)
        view = std::clamp(viewRow, 0, model_->rowCount() - 1);
    // The max with 0 keeps the clamp range valid when there are no columns.
    column = std::clamp(column, 0, std::max(0, model_->columnCount() - 1));
    moveCurrentQuietly(model_->index(view, column));
}

bool DataGrid::setFilter(const QString& text)
{
    if (!hasTable())
        return false;
    if (text == model_->filterText())
        return true;
    if (!commitPendingRow())
        return false;
    const QModelIndex current = currentIndex();
    // The new-record row maps to a set row outside 0..rowCount-1, which the next test tells apart.
    qsizetype setRow = current.isValid() ? model_->setRowOf(current.row()) : -1;
    const int column = current.isValid() ? current.column() : 0;
    // The anchor is kept as a row id, not a place, so it still finds the row after sorting or
    // filtering.
    if (setRow >= 0 && setRow < rowSet()->rowCount())
        filterAnchor_ = rowSet()->rowId(setRow);
    else if (filterAnchor_) // on the new-record row, as after a filter that showed nothing
        setRow = rowSet()->rowOfId(*filterAnchor_);
    bool done = false;
    {
        WaitCursor wait;
        // Holding the reading stops new slices from arriving while the filter walks the rows.
        gridwork::HoldReading hold(readHold_);
        FilterProgressDialog progress(this);
        Quiet quiet(quiet_);
        // False when Cancel was pressed in the progress box.
        done = model_->setFilter(text, std::ref(progress));
    }
    if (!done)
        return false;
    // The current row stays current when it is shown; else the first row shown is.
    restorePlace(setRow, 0, column);
    return true;
}

void DataGrid::replaceRowSet(std::unique_ptr<RowSet> rows)
{
    if (!hasTable() || !rows) {
        setRowSet(std::move(rows));
        return;
    }
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    const int viewRow = current.isValid() ? current.row() : 0;
    const bool onNewRow = current.isValid() && model_->isNewRecordRow(viewRow);
    const qsizetype oldRow = current.isValid() ? model_->setRowOf(viewRow) : -1;
    std::vector<KeyPart> key;
    if (!onNewRow && oldRow >= 0 && oldRow < rowSet()->rowCount())
        key = keyOfRow(*model_, *rowSet(), oldRow);
    const QString filter = model_->filterText();
    // The sort is kept by column name, so it can be found again in the fresh copy.
    const QString sortName = sortColumn_ >= 0 ? rowSet()->columnName(sortColumn_) : QString();
    const bool ascending = sortAscending_;
    // The scroll position is put back before restorePlace, so the view stays where it was unless
    // the current row must be scrolled to.
    const int scroll = verticalScrollBar()->value();

    setRowSet(std::move(rows));
    const RowSet& fresh = *rowSet();
    {
        WaitCursor wait;
        Quiet quiet(quiet_);
        // The sort is applied again only when a column of that name still exists.
        if (const int c = sortName.isEmpty() ? -1 : columnNamed(fresh, sortName); c >= 0) {
            model_->sort(c, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
            sortColumn_ = c;
            sortAscending_ = ascending;
            horizontalHeader()->setSortIndicatorShown(true);
            horizontalHeader()->setSortIndicator(c, ascending ? Qt::AscendingOrder
                                                              : Qt::DescendingOrder);
        }
        if (!filter.isEmpty()) {
            FilterProgressDialog progress(this);
            model_->setFilter(filter, std::ref(progress));
        }
    }

    // For the new-record row the target is the count of data rows, the set row past the last one;
    // a key that is not found gives -1, and restorePlace then uses the old view row.
    const qsizetype target = onNewRow ? fresh.rowCount() : rowWithKey(*model_, fresh, key);
    verticalScrollBar()->setValue(scroll);
    restorePlace(target, viewRow, column);
}

} // namespace tabulon
