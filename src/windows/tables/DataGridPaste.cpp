// The grid's Ctrl+C and Ctrl+V: the selection as clipboard text, and pasted cells checked
// whole, then written row by row.

#include "DataGrid.h"

#include "DataGridClipboard.h"
#include "DataGridInternals.h"
#include "RowSetModel.h"
#include "WriteOutcomeText.h"
#include "tables/ValueFormat.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <climits>

namespace tabulon {

using gridwork::Quiet;
using gridwork::WaitCursor;

// Copies the bounding rectangle of every selected range as lines of tab-separated fields. With a
// single range every cell in it is copied. With several ranges, a cell outside all of them becomes
// an empty field that still keeps its tab, so the columns line up. With no selection, only the
// current cell is copied. With no current cell either, the result is an empty string.
QString DataGrid::selectionText() const
{
    if (!hasTable())
        return {};
    QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty() && currentIndex().isValid())
        selection.select(currentIndex(), currentIndex());
    if (selection.isEmpty())
        return {};
    // The sentinels let the first range set every bound. For example, ranges over rows 2–3 and 5–6
    // give top 2 and bottom 6, so row 4 is walked as well.
    int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    for (const QItemSelectionRange& range : selection) {
        top = std::min(top, range.top());
        bottom = std::max(bottom, range.bottom());
        left = std::min(left, range.left());
        right = std::max(right, range.right());
    }
    // The new-record row is copied only while it holds something.
    const int lastData = static_cast<int>(model_->shownRowCount()) - 1;
    // Rows at or past shownRowCount are the new-record row. For example, with 10 shown rows and a
    // selection that reaches row 10, bottom drops to 9 unless that row has a pending edit.
    if (bottom > lastData && !model_->hasPendingEdit(model_->newRecordRow()))
        bottom = lastData;
    const bool single = selection.size() == 1;
    QString out;
    for (int r = top; r <= bottom; ++r) {
        if (r > top)
            out += QLatin1Char('\n');
        for (int c = left; c <= right; ++c) {
            if (c > left)
                out += QLatin1Char('\t');
            const QModelIndex index = model_->index(r, c);
            // The tab was already added above, so a skipped cell leaves an empty field rather than
            // shifting the cells to its right.
            if (!single && !selection.contains(index))
                continue;
            out += clipboardField(model_->data(index, Qt::EditRole).toString());
        }
    }
    return out;
}

void DataGrid::copySelection()
{
    if (!hasTable())
        return;
    WaitCursor wait;
    QGuiApplication::clipboard()->setText(selectionText());
}

void DataGrid::paste()
{
    pasteText(QGuiApplication::clipboard()->text());
}

// Builds one entry per pasted cell, row by row, so that values[i][j] matches cells[i][j]. A column
// the row set does not allow editing keeps an empty entry, which pasteText then skips. The first
// cell that does not parse stops everything: a message names its 1-based pasted row and nullopt
// comes back, so no cell has been set yet.
std::optional<DataGrid::PastedValues> DataGrid::pastedValues(const std::vector<QStringList>& cells,
                                                             int firstColumn)
{
    RowSet& rows = *rowSet();
    PastedValues values(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        for (qsizetype j = 0; j < cells[i].size(); ++j) {
            const int c = firstColumn + static_cast<int>(j);
            // The empty slot is added before the editability test, so that a skipped column still
            // keeps the indexes in step with the pasted text.
            values[i].emplace_back();
            if (!rows.isEditable(c))
                continue; // the server fills these
            ParsedValue parsed = parseValue(rows.column(c), cells[i][j]);
            if (!parsed.ok) {
                say(QStringLiteral("Nothing was pasted: ") +
                    describeRefusedValue(rows, c, cells[i][j], parsed.problem) +
                    QStringLiteral(" (pasted row %1)").arg(i + 1));
                return std::nullopt;
            }
            values[i].back() = std::move(parsed.value);
        }
    }
    return values;
}

// Works in a fixed order: split the text, read the rest of the table, check the width, parse every
// value, write any row already in edit, then set and write each pasted row in turn. Each step
// before the writing can refuse with nothing changed. The result is true only when every pasted
// row was written.
bool DataGrid::pasteText(const QString& text)
{
    if (!hasTable())
        return false;
    const std::vector<QStringList> cells = parseClipboardCells(text);
    // Empty clipboard text pastes nothing. A table still being read is read to its end first, and
    // if that fails nothing is pasted.
    if (cells.empty() || !readAllRows(QStringLiteral("pasting")))
        return false;
    RowSet& rows = *rowSet();
    // With no current cell, the paste starts at the top-left cell.
    QModelIndex start = currentIndex().isValid() ? currentIndex() : model_->index(0, 0);
    const bool intoNewRows = model_->isNewRecordRow(start.row());
    // Pasted rows may differ in length, and the widest one decides whether the block fits.
    qsizetype width = 0;
    for (const QStringList& row : cells)
        width = std::max(width, row.size());
    // For example, starting in column 3 of a 5-column table leaves 2 columns, so a 3-wide paste is
    // refused before any value is parsed.
    const int available = rows.columnCount() - start.column();
    if (width > available) {
        say(QStringLiteral("Nothing was pasted: the copied cells are %1 columns wide, but from the "
                           "column \"%2\" "
                           "on the table has only %3.")
                .arg(width)
                .arg(rows.columnName(start.column()))
                .arg(available));
        return false;
    }
    // Every value is checked before anything changes.
    const std::optional<PastedValues> checked = pastedValues(cells, start.column());
    if (!checked)
        return false;
    const PastedValues& values = *checked;
    // A row already in edit is written before any pasted value lands in the model. If it is
    // refused, the paste stops with the grid as it was.
    if (!commitPendingRow())
        return false;
    if (intoNewRows) // a new row in edit was just inserted; the paste goes below it
        start = model_->index(model_->newRecordRow(), start.column());

    WaitCursor wait;
    // Counted after the commit, so a new row just written there is among the existing rows.
    const int existing = static_cast<int>(model_->shownRowCount());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int wanted = start.row() + static_cast<int>(i);
        // A pasted row past the last existing row is set into the new-record row and written
        // there, as a typed new row would be. For example, with 10 rows, starting at row 8 and
        // pasting 4 rows, rows 8 and 9 are updated and the other two go through the new-record
        // row.
        const int row = wanted < existing ? wanted : model_->newRecordRow();
        // An empty entry belongs to a column that is not editable, so that cell is left as it is.
        for (std::size_t j = 0; j < values[i].size(); ++j)
            if (values[i][j])
                model_->setValue(model_->index(row, start.column() + static_cast<int>(j)),
                                 *values[i][j]);
        RowWriteResult result;
        {
            // quiet_ is passed to Quiet for the duration of the write; mayMoveTo lets any move
            // through while quiet_ is above zero.
            Quiet quiet(quiet_);
            result = model_->writeRow(row);
        }
        if (result.ok()) {
            if (const QString note = describeWritten(rows, result); !note.isEmpty())
                say(note);
        } else {
            // Rows already written stay written. The cursor goes to the refused row, and i counts
            // the rows that were written: a refusal at the third pasted row reports 2 of the
            // total.
            moveCurrentQuietly(model_->index(row, start.column()));
            if (i > 0)
                say(QStringLiteral(
                        "%1 of the %2 pasted rows were written; the row below stopped the paste.")
                        .arg(i)
                        .arg(values.size()));
            reportRefusal(row, result);
            return false;
        }
    }
    // The selection covers the pasted block, cut off at the last shown row. The max with
    // start.row() keeps at least one row selected even when the cut leaves lastRow above the
    // start.
    const int lastRow = std::min(start.row() + static_cast<int>(values.size()) - 1,
                                 static_cast<int>(model_->shownRowCount()) - 1);
    Quiet quiet(quiet_);
    selectionModel()->select(
        QItemSelection(start, model_->index(std::max(lastRow, start.row()),
                                            start.column() + static_cast<int>(width) - 1)),
        QItemSelectionModel::ClearAndSelect);
    return true;
}

} // namespace tabulon
