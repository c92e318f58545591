/*
 * Holds a table's edits and writes them back one row at a time. Rows are addressed by position in
 * `order_`, but edits (`pending_`), doubtful writes (`unsure_`) and values (`store_`) are keyed by
 * a stable row id, and the new-record row uses `kNewRowId`. `writeRow` reads the rest of the table
 * first, reports any refused text, settles an earlier unanswered write, and then runs an INSERT or
 * UPDATE through `write_.run` with a check that finds the row again. On success the pending edit
 * goes and the stored row becomes the server's view of it. `deleteRow` and `reloadRow` share
 * `locateStored` to build the WHERE clause from the stored values.
 */
#include "RowSet.h"

#include "ServerDialect.h"
#include "ValueFormat.h"
#include "app/ErrorReport.h"
#include "connection/SqlNames.h"

#include <algorithm>

namespace tabulon {

// Only the name is set here; columns, key, kinds and dialect come from `beginReading`, which is
// why construction goes through `open()` or `start()`.
RowSet::RowSet(odbc::Connection connection, QString table) : connection_(std::move(connection))
{
    table_.name = std::move(table);
}

RowSet::~RowSet() = default;

bool RowSet::isEditable(int c) const
{
    // `insertRow` and `updateRow` skip a non-editable column even when a pending cell holds a
    // value for it.
    return !isGenerated(column(c));
}

std::uint32_t RowSet::idOf(qsizetype row) const
{
    // Any row at or past `rowCount()` maps to `kNewRowId`, so the new-record row has one pending
    // slot; with 5 data rows, `idOf(5)` is `kNewRowId`.
    return row >= rowCount() ? kNewRowId : order_[static_cast<std::size_t>(row)];
}

qsizetype RowSet::rowOfId(std::uint32_t id) const
{
    // The new-record row sits at `rowCount()`, a position that moves down as rows are appended.
    if (id == kNewRowId)
        return rowCount();
    // A linear search, since ids keep their place through sorting and deletes; -1 means the id is
    // no longer shown.
    const auto it = std::find(order_.begin(), order_.end(), id);
    return it == order_.end() ? -1 : static_cast<qsizetype>(it - order_.begin());
}

odbc::CellView RowSet::stored(qsizetype row, int column) const
{
    return storedById(idOf(row), column);
}

odbc::CellView RowSet::shown(qsizetype row, int column) const
{
    // A refused cell holds no value, so the stored value is returned beneath it; its typed text is
    // reached through `refusedText`.
    if (const PendingRow* p = pendingOf(row)) {
        const PendingCell& cell = (*p)[static_cast<std::size_t>(column)];
        if (cell.set && !cell.refused)
            return viewOf(cell.value);
    }
    return stored(row, column);
}

RowSet::PendingRow* RowSet::pendingOf(qsizetype row)
{
    // Skips computing the id and hashing it while nothing is edited.
    if (pending_.empty())
        return nullptr;
    const auto it = pending_.find(idOf(row));
    return it == pending_.end() ? nullptr : &it->second;
}

const RowSet::PendingRow* RowSet::pendingOf(qsizetype row) const
{
    if (pending_.empty())
        return nullptr;
    const auto it = pending_.find(idOf(row));
    return it == pending_.end() ? nullptr : &it->second;
}

RowSet::PendingRow& RowSet::pendingFor(qsizetype row)
{
    // `operator[]` creates the entry on first use; it is sized to the column count so that every
    // column index into it is valid.
    PendingRow& p = pending_[idOf(row)];
    if (p.empty())
        p.resize(table_.columns.size());
    return p;
}

bool RowSet::hasPendingEdit(qsizetype row) const
{
    return pendingOf(row) != nullptr;
}

bool RowSet::isCellEdited(qsizetype row, int column) const
{
    const PendingRow* p = pendingOf(row);
    // A refused cell is also `set`, so it counts as edited.
    return p && (*p)[static_cast<std::size_t>(column)].set;
}

const QString* RowSet::refusedText(qsizetype row, int column) const
{
    const PendingRow* p = pendingOf(row);
    if (!p || !(*p)[static_cast<std::size_t>(column)].refused)
        return nullptr;
    return &(*p)[static_cast<std::size_t>(column)].text;
}

const QString* RowSet::refusedProblem(qsizetype row, int column) const
{
    const PendingRow* p = pendingOf(row);
    if (!p || !(*p)[static_cast<std::size_t>(column)].refused)
        return nullptr;
    return &(*p)[static_cast<std::size_t>(column)].problem;
}

void RowSet::setCell(qsizetype row, int column, odbc::Value value)
{
    // Compared with the stored value, not a previous edit; typing the original back therefore
    // undoes the cell's edit.
    const bool same = sameValue(viewOf(value), stored(row, column));
    if (same) {
        // Typing the stored value back is no change; a row without changes is not in edit.
        PendingRow* p = pendingOf(row);
        if (!p)
            return;
        (*p)[static_cast<std::size_t>(column)] = PendingCell{};
        if (std::none_of(p->begin(), p->end(), [](const PendingCell& c) { return c.set; }))
            pending_.erase(idOf(row));
        return;
    }
    // A differing value replaces any refused text the cell held.
    PendingCell& cell = pendingFor(row)[static_cast<std::size_t>(column)];
    cell.set = true;
    cell.refused = false;
    cell.value = std::move(value);
    cell.text.clear();
    cell.problem.clear();
}

void RowSet::setRefusedText(qsizetype row, int column, const QString& text, const QString& problem)
{
    // A refused cell counts as set, keeping the row in edit, but it carries no value; `writeRow`
    // reports it through `refusedEdit` before anything is sent.
    PendingCell& cell = pendingFor(row)[static_cast<std::size_t>(column)];
    cell.set = true;
    cell.refused = true;
    cell.value = {};
    cell.text = text;
    cell.problem = problem;
}

void RowSet::dropEdit(qsizetype row)
{
    pending_.erase(idOf(row));
    // The doubt about an earlier write is dropped too, so the next write is sent without first
    // asking the server.
    unsure_.erase(idOf(row));
}

std::vector<qsizetype> RowSet::rowsInEdit() const
{
    std::vector<qsizetype> rows;
    // `kNewRowId` maps to `rowCount()`, so the new-record row sorts last.
    for (const auto& [id, p] : pending_)
        rows.push_back(rowOfId(id));
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::optional<SqlText> RowSet::matchStoredRow(std::uint32_t id, RowWriteResult& res) const
{
    std::optional<SqlText> match =
        matchClause(table_, store_.row(id), identifyingColumns(table_, {}));
    if (!match)
        res.status = RowWriteResult::Status::CannotIdentify;
    return match;
}

void RowSet::forgetRow(qsizetype row, std::uint32_t id)
{
    pending_.erase(id);
    unsure_.erase(id);
    store_.forget(id);
    // `row` must be the row's current position; the store drops its values by id.
    order_.erase(order_.begin() + row);
}

std::optional<RowWriteResult> RowSet::refusedEdit(const PendingRow& p, RowWriteResult res) const
{
    // Only the first refused column, from the left, is reported; `res` is a copy, so the caller's
    // result is unchanged when none is found.
    for (int c = 0; c < columnCount(); ++c) {
        const PendingCell& cell = p[static_cast<std::size_t>(c)];
        if (cell.refused) {
            res.status = RowWriteResult::Status::InvalidValue;
            res.column = c;
            res.value = cell.text;
            res.detail = cell.problem;
            return res;
        }
    }
    return std::nullopt;
}

bool RowSet::settleUnsure(qsizetype row, RowWriteResult& res)
{
    const auto u = unsure_.find(idOf(row));
    if (u == unsure_.end())
        return false;
    // The row is sent again only when the server is known not to hold it.
    std::vector<odbc::Value> found;
    const OneRowWrite::Known known = write_.findOut(u->second.check, &found);
    // Still in doubt: nothing is sent again, and the earlier detail is repeated.
    if (known == OneRowWrite::Known::Unknown) {
        res.status = RowWriteResult::Status::OutcomeUnknown;
        res.detail = u->second.detail;
        return true;
    }
    // Any definite answer ends the doubt; when the server does not hold the write, returning false
    // lets the edit be sent anew.
    Unsure was = std::move(u->second);
    unsure_.erase(u);
    if (known != OneRowWrite::Known::Done)
        return false;
    res.after = RowWriteResult::After::FoundSaved;
    res.afterDetail = was.detail;
    // The row as read back is preferred; otherwise the values as they would stand after the write.
    std::vector<odbc::Value> values = found.empty() ? std::move(was.written) : std::move(found);
    // For the new-record row the INSERT did happen, so the row is appended and true prevents a
    // second INSERT.
    if (row >= rowCount()) {
        pending_.erase(kNewRowId);
        order_.push_back(store_.add(std::move(values)));
        return true;
    }
    // What was changed since is written as usual; nothing else is.
    store_.replace(idOf(row), std::move(values));
    return false;
}

RowWriteResult RowSet::writeRow(qsizetype row)
{
    // Reading the rest may shift positions, so the row is taken again by its id.
    row = readRestFor(row);
    const bool isNew = row >= rowCount();
    RowWriteResult res;
    res.action = isNew ? RowWriteResult::Action::Insert : RowWriteResult::Action::Update;
    // With no pending edit, the result carries only the action.
    if (!pendingOf(row))
        return res;
    if (std::optional<RowWriteResult> refused = refusedEdit(*pendingOf(row), res))
        return *refused;
    if (settleUnsure(row, res))
        return res;
    // Looked up again after `settleUnsure`; on this path the entry still exists, since
    // `settleUnsure` returned false.
    const PendingRow& p = *pendingOf(row);
    return isNew ? insertRow(p, res) : updateRow(row, p, res);
}

std::vector<odbc::Value> RowSet::serverView(std::vector<odbc::Value> values,
                                            const std::vector<bool>& use, RowWriteResult& res)
{
    // The server's own view of the row: computed columns, triggers, its text forms.
    std::vector<odbc::Value> fresh;
    try {
        const std::optional<SqlText> again = matchClause(table_, values, use);
        // Only exactly one matching row is taken as this row; zero or several fall back to the
        // values written.
        if (again && write_.readBack(*again, fresh) == 1)
            return fresh;
    } catch (const std::exception& e) {
        // Written; the values as typed stand until the next read.
        if (res.after == RowWriteResult::After::Nothing) {
            res.after = RowWriteResult::After::ReadBackFailed;
            res.afterDetail = describe(e);
        }
    }
    return values;
}

RowWriteResult RowSet::updateRow(qsizetype row, const PendingRow& p, RowWriteResult res)
{
    const std::uint32_t id = idOf(row);
    const std::vector<odbc::Value> values = store_.row(id);
    std::vector<int> changed;
    for (int c = 0; c < columnCount(); ++c) {
        const PendingCell& cell = p[static_cast<std::size_t>(c)];
        // Cells equal to the stored value, and generated columns, are left out of the UPDATE.
        if (cell.set && isEditable(c) &&
            !sameValue(viewOf(cell.value), viewOf(values[static_cast<std::size_t>(c)])))
            changed.push_back(c);
    }
    // Every edit already equals the stored row, for instance after `settleUnsure` refreshed it:
    // the edit is dropped and nothing is sent.
    if (changed.empty()) {
        pending_.erase(id);
        return res;
    }
    std::vector<odbc::Value> after = values;
    for (int c : changed)
        after[static_cast<std::size_t>(c)] = p[static_cast<std::size_t>(c)].value;
    const std::optional<SqlText> update = updateStatement(table_, changed, values, after);
    if (!update) {
        res.status = RowWriteResult::Status::CannotIdentify;
        return res;
    }
    // Found by its key (or all its values) as changed; only a changed value the server can
    // compare tells a done change from one that is not.
    auto check = [&]() -> std::optional<OneRowWrite::Check> {
        // Without a comparable changed column, the row would match the same before and after the
        // write, so no check is offered.
        if (std::none_of(changed.begin(), changed.end(),
                         [&](int c) { return isComparable(column(c)); }))
            return std::nullopt;
        std::optional<SqlText> match =
            matchClause(table_, after, identifyingColumns(table_, changed));
        if (!match)
            return std::nullopt;
        return OneRowWrite::Check{std::move(*match), 1};
    };
    std::vector<odbc::Value> found;
    res = write_.run(RowWriteResult::Action::Update, *update, nullptr, check, &found);
    if (res.status == RowWriteResult::Status::OutcomeUnknown) {
        // `check()` is evaluated now and kept, so a later `writeRow` asks the server with this
        // clause; `after` is what gets stored if the write is found.
        unsure_[id] = Unsure{check(), std::move(after), res.detail};
        return res;
    }
    if (!res.ok())
        return res;
    // The pending edit goes only on success; on refusal it stays as it was.
    pending_.erase(id);
    if (!found.empty()) {
        store_.replace(id, std::move(found));
        return res;
    }
    store_.replace(id, serverView(std::move(after), identifyingColumns(table_, {}), res));
    return res;
}

RowWriteResult RowSet::insertRow(const PendingRow& p, RowWriteResult res)
{
    // Every column the person filled in, except those the server fills.
    std::vector<int> given;
    // Columns not given keep default values and are not marked known, so they take no part in
    // finding the row.
    std::vector<odbc::Value> values(table_.columns.size());
    std::vector<bool> known(table_.columns.size(), false);
    for (int c = 0; c < columnCount(); ++c) {
        if (p[static_cast<std::size_t>(c)].set && isEditable(c)) {
            given.push_back(c);
            values[static_cast<std::size_t>(c)] = p[static_cast<std::size_t>(c)].value;
            known[static_cast<std::size_t>(c)] = true;
        }
    }
    const SqlText insert = insertStatement(table_, given, values);
    // An identity slot is passed to the run only when some column is auto-increment.
    const bool hasIdentity = std::any_of(table_.columns.begin(), table_.columns.end(),
                                         [](const odbc::ColumnInfo& c) { return c.autoIncrement; });
    std::optional<std::int64_t> identity;
    auto addIdentity = [&] {
        for (int c = 0; c < columnCount(); ++c) {
            // Only integer auto-increment columns take the identity, and only once one was
            // obtained.
            if (column(c).autoIncrement && identity && column(c).kind == odbc::Kind::Integer) {
                values[static_cast<std::size_t>(c)] = odbc::Value::fromInteger(*identity);
                known[static_cast<std::size_t>(c)] = true;
            }
        }
    };
    // The row found again by the key when it is known, else by the identity the server gave,
    // else by every value written (the one-row rule: exactly one match is this row).
    auto check = [&]() -> std::optional<OneRowWrite::Check> {
        // Run inside the check so that whatever identity is held when the check runs is part of
        // the match.
        addIdentity();
        std::optional<SqlText> match =
            matchClause(table_, values, insertedRowColumns(table_, known));
        if (!match)
            return std::nullopt;
        return OneRowWrite::Check{std::move(*match), 1};
    };
    std::vector<odbc::Value> found;
    res = write_.run(RowWriteResult::Action::Insert, insert, hasIdentity ? &identity : nullptr,
                     check, &found);
    if (res.status == RowWriteResult::Status::OutcomeUnknown) {
        // Braced initialisation evaluates `check()` first, so the identity it adds is in the
        // copied values.
        unsure_[kNewRowId] = Unsure{check(), values, res.detail};
        return res;
    }
    if (!res.ok())
        return res;
    // Repeated in case the check never ran.
    addIdentity();
    pending_.erase(kNewRowId);
    if (!found.empty())
        values = std::move(found);
    else
        values = serverView(std::move(values), insertedRowColumns(table_, known), res);
    // The new row goes last, at `rowCount() - 1`, and the new-record row moves down one.
    order_.push_back(store_.add(std::move(values)));
    return res;
}

std::optional<RowSet::StoredMatch>
RowSet::locateStored(qsizetype row, RowWriteResult::Action action, RowWriteResult& res) const
{
    res.action = action;
    // The new-record row and out-of-range rows are refused; `res` then carries only the action.
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    const std::uint32_t id = idOf(row);
    std::optional<SqlText> where = matchStoredRow(id, res);
    if (!where)
        return std::nullopt;
    return StoredMatch{id, std::move(*where)};
}

RowWriteResult RowSet::deleteRow(qsizetype row)
{
    row = readRestFor(row);
    RowWriteResult res;
    const std::optional<StoredMatch> stored =
        locateStored(row, RowWriteResult::Action::Delete, res);
    if (!stored)
        return res;
    const std::uint32_t id = stored->id;
    const SqlText& match = stored->where;
    // Deleted when the row is no longer found by what identified it.
    auto check = [&]() -> std::optional<OneRowWrite::Check> {
        // Expects zero matches: the delete is confirmed when the clause no longer finds the row.
        return OneRowWrite::Check{match, 0};
    };
    res =
        write_.run(RowWriteResult::Action::Delete, deleteStatement(table_, match), nullptr, check);
    if (!res.ok())
        return res;
    forgetRow(row, id);
    return res;
}

RowWriteResult RowSet::reloadRow(qsizetype row)
{
    row = readRestFor(row);
    RowWriteResult res;
    const std::optional<StoredMatch> stored =
        locateStored(row, RowWriteResult::Action::Reload, res);
    if (!stored)
        return res;
    const std::uint32_t id = stored->id;
    const SqlText& match = stored->where;
    std::vector<odbc::Value> fresh;
    int found = 0;
    try {
        // The returned count is the number of matching rows; a negative count is reported below as
        // changed columns.
        found = write_.readBack(match, fresh);
    } catch (const std::exception& e) {
        res.status = refusalOf(e);
        res.detail = describe(e);
        return res;
    }
    if (found < 0) {
        res.status = RowWriteResult::Status::ServerError;
        res.found = RowWriteResult::Found::ColumnsChanged;
        return res;
    }
    res.rows = found;
    if (found == 0) {
        // Without a key the row was matched by all its values, so no match does not prove it is
        // gone, and it stays in the copy.
        if (table_.key.empty()) {
            res.status = RowWriteResult::Status::NoRowMatched;
            return res;
        }
        // With a key, no match means the row left the table, so it is removed from the copy.
        res.status = RowWriteResult::Status::RowGone;
        forgetRow(row, id);
        return res;
    }
    // Several matches: the row cannot be told apart, and nothing is replaced.
    if (found > 1) {
        res.status = RowWriteResult::Status::ManyRowsMatched;
        return res;
    }
    // A successful reload discards the pending edit and any doubt about an earlier write.
    pending_.erase(id);
    unsure_.erase(id);
    store_.replace(id, std::move(fresh));
    return res;
}

} // namespace tabulon
