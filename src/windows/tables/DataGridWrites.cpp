// The grid's writing of rows: leaving a row, committing before other work, leaving the
// table, Ctrl+0, deleting rows, and what is said when the server refuses.

#include "DataGrid.h"

#include "DataGridInternals.h"
#include "RowSetModel.h"
#include "WriteOutcomeText.h"
#include "platform/AppContext.h"
#include "tables/ValueFormat.h"

#include <algorithm>

namespace tabulon {

using gridwork::Quiet;
using gridwork::WaitCursor;

// Lets the current cell move freely within a row, while quiet_ is above zero, or when either index
// is invalid. Leaving a row writes it first, and a refusal returns false.
bool DataGrid::mayMoveTo(const QModelIndex& target)
{
    if (quiet_ > 0 || !hasTable())
        return true;
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !target.isValid() || target.row() == current.row())
        return true;
    return writeRowNow(current.row());
}

// First puts the open cell editor's text into the model, then writes the row only if it has a
// pending edit. Returns true when there was nothing to write or the server took the row. A refusal
// is reported and returns false.
bool DataGrid::writeRowNow(int row)
{
    closeCellEditor(EditorText::Commit);
    if (!model_->hasPendingEdit(row))
        return true;
    if (rowSet()->isReading()) {
        // The connection is the reading's until the last row: the rest comes first, and the
        // row is found again below it (the new-record row moves down as rows arrive).
        const bool newRow = model_->isNewRecordRow(row);
        // A data row is found again by its row-set id once reading ends. The new-record row is
        // found by position instead, so it needs no id.
        const std::uint32_t id = newRow ? 0 : rowSet()->rowId(model_->setRowOf(row));
        if (!readAllRows(QStringLiteral("the row is written")))
            return false;
        // A negative row means the row is no longer shown. Then nothing is written and true is
        // returned.
        row = newRow ? model_->newRecordRow() : model_->viewRowOf(rowSet()->rowOfId(id));
        if (row < 0 || !model_->hasPendingEdit(row))
            return true;
    }
    RowWriteResult result;
    {
        Quiet quiet(quiet_);
        result = model_->writeRow(row);
    }
    // Even a successful write may bring a note, which is said only when describeWritten returns
    // text.
    if (result.ok()) {
        if (const QString note = describeWritten(*rowSet(), result); !note.isEmpty())
            say(note);
        return true;
    }
    reportRefusal(row, result);
    return false;
}

// Clears any queued refusal first, so that only this message is said. An update that matched no
// row asks whether to reload the row: Yes replaces the person's values with the server's through
// reloadRow, and No leaves the edit pending. Every other refusal is said through describeRefusal.
void DataGrid::reportRefusal(int row, const RowWriteResult& result)
{
    queuedRefusal_.clear();
    RowSet& rows = *rowSet();
    if (result.status == RowWriteResult::Status::NoRowMatched &&
        result.action == RowWriteResult::Action::Update) {
        Message m;
        m.text = QStringLiteral(
            "The row was not saved: it was changed or deleted by someone else since it was "
            "read. Nothing was changed.\n\n"
            "Reload the row from the server?\n"
            "Yes: show the server's values (your changes to the row are dropped).\n"
            "No: keep your changes and go on editing.");
        m.title = ctx_.appTitle;
        m.icon = MessageIcon::Warning;
        m.buttons = MessageButtons::YesNo;
        if (ctx_.prompter.show(m) == MessageAnswer::Yes) {
            RowWriteResult reloaded;
            {
                Quiet quiet(quiet_);
                reloaded = model_->reloadRow(row);
            }
            if (!reloaded.ok())
                say(describeRefusal(rows, reloaded));
        }
        return;
    }
    say(describeRefusal(rows, result));
}

// Says the stored refusal once, then forgets it. When queuedKeepsText_ is set, the message adds
// that the typed text stays in the cell.
void DataGrid::showQueuedRefusal()
{
    if (queuedRefusal_.isEmpty())
        return;
    QString text = queuedRefusal_;
    if (queuedKeepsText_)
        text += QStringLiteral(
            "\n\nYour text is kept in the cell: correct it, or press Esc to drop your changes to "
            "the row.");
    queuedRefusal_.clear();
    say(text);
}

// Clears any queued refusal first, so the read-only message is the only thing said.
void DataGrid::refuseReadOnly(const QModelIndex& index)
{
    queuedRefusal_.clear();
    say(model_->readOnlyMessage(index.column()));
}

// Writes each row in edit, in the order rowsInEdit gives. It stops at the first refusal, puts the
// cursor on that row and returns false. With no table there is nothing to write, so it returns
// true.
bool DataGrid::commitPendingRow()
{
    if (!hasTable())
        return true;
    selection_->unblock();
    closeCellEditor(EditorText::Commit);
    // These are row-set rows, which stay valid when the filter changes; each one's view row is
    // looked up afresh in the loop below.
    const std::vector<qsizetype> inEdit = rowSet()->rowsInEdit();
    // Rows are edited only where they show; should one in edit be hidden all the same, every
    // row is shown again rather than leave it unwritten.
    for (qsizetype setRow : inEdit)
        if (model_->viewRowOf(setRow) < 0) {
            Quiet quiet(quiet_);
            // Clearing the filter once brings every row into view, so every viewRowOf in the next
            // loop finds its row.
            model_->setFilter(QString());
            break;
        }
    for (qsizetype setRow : inEdit) {
        const int row = model_->viewRowOf(setRow);
        // An insert adds a row below; rows above it keep their places.
        if (row < 0 || !model_->hasPendingEdit(row))
            continue;
        if (!writeRowNow(row)) {
            // The cursor keeps its column when it jumps to the refused row, or uses column 0 when
            // there is no current cell.
            const int column = currentIndex().isValid() ? currentIndex().column() : 0;
            if (currentIndex().row() != row)
                moveCurrentQuietly(model_->index(static_cast<int>(row), column));
            return false;
        }
    }
    return true;
}

// Stops any reading, then writes each row in edit. On the first refusal it asks once whether to
// leave. Yes drops the editor's text and every row's edit, then returns true. No puts the cursor
// on the refused row and returns false. When every write succeeds it returns true.
bool DataGrid::writeOrDropForLeaving()
{
    if (!hasTable())
        return true;
    // The table is being left: the rows not read yet are not needed, and the row in edit is
    // written at once rather than after them.
    stopReading();
    selection_->unblock();
    closeCellEditor(EditorText::Commit);
    queuedRefusal_.clear(); // a refused value is part of the one question below
    const std::vector<qsizetype> inEdit = rowSet()->rowsInEdit();
    for (qsizetype row : inEdit) {
        if (!model_->hasPendingEdit(static_cast<int>(row)))
            continue;
        RowWriteResult result;
        {
            Quiet quiet(quiet_);
            result = model_->writeRow(static_cast<int>(row));
        }
        if (result.ok()) {
            if (const QString note = describeWritten(*rowSet(), result); !note.isEmpty())
                say(note);
            continue;
        }
        Message m;
        m.text = describeRefusal(*rowSet(), result, true) +
                 QStringLiteral("\n\nLeave the table all the same?\n"
                                "Yes: leave it; the changes that were not saved are dropped.\n"
                                "No: stay and go on editing.");
        m.title = ctx_.appTitle;
        m.icon = MessageIcon::Warning;
        m.buttons = MessageButtons::YesNo;
        if (ctx_.prompter.show(m) != MessageAnswer::Yes) {
            const int column = currentIndex().isValid() ? currentIndex().column() : 0;
            if (currentIndex().row() != row)
                moveCurrentQuietly(model_->index(static_cast<int>(row), column));
            return false;
        }
        // Drop closes the editor without keeping its text, so nothing typed is written after the
        // person chose to leave.
        closeCellEditor(EditorText::Drop);
        for (qsizetype r : rowSet()->rowsInEdit())
            model_->dropEdit(static_cast<int>(r));
        return true;
    }
    return true;
}

// Reads the rest of the table first, writes any new row being typed, then makes the new-record row
// current in the same column. It stops without moving if the reading or that write fails.
void DataGrid::moveToNewRecordRow()
{
    if (!hasTable() || !readAllRows(QStringLiteral("adding a row")))
        return;
    setFocus();
    selection_->unblock();
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    // A new row being typed is left for the next one: it is written first, as any left row is.
    if (currentIndex().isValid() && model_->isNewRecordRow(currentIndex().row()) &&
        !writeRowNow(currentIndex().row()))
        return;
    const QModelIndex target = model_->index(model_->newRecordRow(), column);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    // The scroll happens only if the current row really became the new-record row.
    if (currentIndex().row() == target.row())
        scrollTo(target);
}

// Sets the current cell to NULL as a value in the model. A column that is not editable gets the
// read-only message instead.
void DataGrid::setCurrentCellNull()
{
    const QModelIndex index = currentIndex();
    if (!hasTable() || !index.isValid())
        return;
    if (!rowSet()->isEditable(index.column())) {
        refuseReadOnly(index);
        return;
    }
    // Dropping the editor first means its text cannot be committed over the NULL afterwards.
    closeCellEditor(EditorText::Drop);
    model_->setValue(index, odbc::Value::null());
}

// Deletes the selected whole rows on the server after one question, bottom row first. Rows still
// in edit elsewhere are written before the question, and edits to the rows being deleted are
// dropped. Returns true only when every selected row was deleted.
bool DataGrid::deleteSelectedRows()
{
    if (!hasTable() || !readAllRows(QStringLiteral("deleting rows")))
        return false;
    std::vector<int> rows;
    bool newRowSelected = false;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        // A selected row at or past shownRowCount is the new-record row, which has nothing on the
        // server. Its edit is dropped only when it is the only row selected.
        if (index.row() < model_->shownRowCount())
            rows.push_back(index.row());
        else
            newRowSelected = true;
    }
    // Sorted and made unique, so each row is deleted once, and in an order the reverse loop below
    // relies on.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (newRowSelected && model_->hasPendingEdit(model_->newRecordRow()) && rows.empty()) {
        closeCellEditor(EditorText::Drop);
        model_->dropEdit(model_->newRecordRow());
    }
    if (rows.empty())
        return false;
    closeCellEditor(EditorText::Commit);
    // A row that is deleted needs no writing; any other row in edit is written first.
    for (int row : rows)
        if (model_->hasPendingEdit(row))
            model_->dropEdit(row);
    // Other rows in edit are written before the question. If one is refused, nothing is deleted.
    if (!commitPendingRow())
        return false;

    Message ask;
    ask.text = rows.size() == 1 ? QStringLiteral("Delete the selected row from the table "
                                                 "\"%1\"?\n\nThe row is deleted on the server at "
                                                 "once; this cannot be undone.")
                                      .arg(rowSet()->table())
                                : QStringLiteral("Delete the %1 selected rows from the table "
                                                 "\"%2\"?\n\nThe rows are deleted on the "
                                                 "server at once; this cannot be undone.")
                                      .arg(rows.size())
                                      .arg(rowSet()->table());
    ask.title = ctx_.appTitle;
    ask.icon = MessageIcon::Question;
    ask.buttons = MessageButtons::YesNo;
    if (ctx_.prompter.show(ask) != MessageAnswer::Yes)
        return false;

    std::size_t deleted = 0;
    {
        WaitCursor wait;
        // Going from the bottom up keeps the view rows still to be deleted in place. Deleting row
        // 3 first would move row 7 up to 6.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            RowWriteResult result;
            {
                Quiet quiet(quiet_);
                result = model_->deleteRow(*it);
            }
            if (!result.ok()) {
                // The max guards the case of no current cell, whose column is -1.
                moveCurrentQuietly(model_->index(*it, std::max(0, currentIndex().column())));
                QString text = describeRefusal(*rowSet(), result);
                if (deleted > 0)
                    text += QStringLiteral(
                                "\n\n%1 of the %2 selected rows were deleted before this one.")
                                .arg(deleted)
                                .arg(rows.size());
                say(text);
                return false;
            }
            if (const QString note = describeWritten(*rowSet(), result); !note.isEmpty())
                say(note);
            ++deleted;
        }
    }
    return true;
}

} // namespace tabulon
