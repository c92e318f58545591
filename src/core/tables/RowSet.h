#pragma once

// The client-side copy of one table: every row of "SELECT * FROM [t];" as read (ColumnStore),
// the column metadata, the key columns, and the edits a person has made but not yet written.
// A row is written with one parameterised statement (WriteSql) inside a transaction that is
// rolled back unless exactly one row was affected (OneRowWrite); the originals stay as read
// until the server has the change. Outcomes are reported as data (RowWriteResult).

#include "ColumnStore.h"
#include "OneRowWrite.h"
#include "RowWriteResult.h"
#include "ServerDialect.h"
#include "WriteSql.h"
#include "odbc/Odbc.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tabulon {

class RowSet {
public:
    // How long reading the table, and each write of a row, may wait for the server (above all
    // for a lock that someone else holds) before it is given up and reported.
    static constexpr std::chrono::seconds kReadWait{30};
    static constexpr std::chrono::seconds kWriteWait{10};

    // Called after each block of rows with the number read so far; false stops the reading.
    using Progress = std::function<bool(std::size_t rowsRead)>;

    // Reads the whole table through the connection, which the row set keeps for its writes.
    // Returns null when `progress` stopped the reading (nothing is kept then). Throws
    // odbc::Error with the driver's text when the table cannot be read.
    static std::unique_ptr<RowSet> open(odbc::Connection connection, const QString& table,
                                        const Progress& progress = {});

    // ---- a table shown while it is still being read ----
    // Runs the table's statement and reads rows for about `firstRead` (a small table is then
    // read whole); the rest comes with readMore(). Throws as open() does.
    static std::unique_ptr<RowSet> start(odbc::Connection connection, const QString& table,
                                         std::chrono::milliseconds firstRead);
    // Reads further rows for about `slice`; they come at the end of the rows shown. False
    // once no more rows will come (the end was reached, or reading was stopped). Throws
    // odbc::Error when the connection fails on the way: the rows read stay, and reading has
    // stopped.
    bool readMore(std::chrono::milliseconds slice);
    // Reads the rest of the table. False when `progress` stopped it: the rows read so far stay
    // and reading can go on later.
    bool readToEnd(const Progress& progress = {});
    // Whether rows may still come.
    bool isReading() const { return reading_ != nullptr; }
    // Whether every row of the table was read (false while reading, and after stopReading()).
    bool isComplete() const { return complete_; }
    // Gives up the rest of the table: the rows read stay and can be edited; the table is
    // marked as not read to its end.
    void stopReading();
    ~RowSet();
    RowSet(const RowSet&) = delete;
    RowSet& operator=(const RowSet&) = delete;

    const QString& table() const { return table_.name; }
    odbc::Connection& connection() { return connection_; }

    int columnCount() const { return static_cast<int>(table_.columns.size()); }
    const odbc::ColumnInfo& column(int c) const
    {
        return table_.columns[static_cast<std::size_t>(c)];
    }
    QString columnName(int c) const { return QString::fromStdString(column(c).name); }
    // The columns that identify a row (indexes), empty when the table has no key.
    const std::vector<int>& keyColumns() const { return table_.key; }
    // Identity, rowversion and computed columns are filled by the server, never typed.
    bool isEditable(int c) const;

    // Data rows in the order shown; row rowCount() is the new-record row.
    qsizetype rowCount() const { return static_cast<qsizetype>(order_.size()); }
    qsizetype newRecordRow() const { return rowCount(); }

    // The value as read (or as last written). Null for the new-record row. The view stays
    // valid until the row set changes.
    odbc::CellView stored(qsizetype row, int column) const;
    // What the grid shows: the pending edit when there is one, else the stored value.
    odbc::CellView shown(qsizetype row, int column) const;

    // ---- edits kept apart from the originals until the row is written ----
    bool hasPendingEdit(qsizetype row) const;
    bool isCellEdited(qsizetype row, int column) const;
    // The text a person typed that is not a value of the column; null when none.
    const QString* refusedText(qsizetype row, int column) const;
    const QString* refusedProblem(qsizetype row, int column) const;
    void setCell(qsizetype row, int column, odbc::Value value);
    void setRefusedText(qsizetype row, int column, const QString& text, const QString& problem);
    // Drops the row's pending edit (Esc); the stored values show again.
    void dropEdit(qsizetype row);
    // The rows that hold pending edits (the new-record row included), in the order shown.
    std::vector<qsizetype> rowsInEdit() const;

    // The writes below need the connection, which a table still being read keeps busy: they
    // read the rest of the table first (the grid does so before, showing it).

    // Writes the row's pending edit: UPDATE for a data row, INSERT for the new-record row.
    // On success the stored values become the written ones, read back from the server where
    // the row can be found again (server defaults, identity, computed values). On refusal the
    // pending edit stays as it was. An insert appends the row at rowCount() - 1.
    RowWriteResult writeRow(qsizetype row);
    // Deletes the data row on the server and then from the copy.
    RowWriteResult deleteRow(qsizetype row);
    // Reads the row again from the server and drops its pending edit. With a key the row is
    // found by its key; without one by all its comparable values as read.
    RowWriteResult reloadRow(qsizetype row);

    // Reorders the rows shown by the column's natural order, NULL first (ascending) or last
    // (descending); equal values keep their order. Nothing is sent to the server.
    void sortBy(int column, bool ascending);
    // The stable identity of the row shown at `row` (survives sorting and deletes).
    std::uint32_t rowId(qsizetype row) const { return order_[static_cast<std::size_t>(row)]; }
    qsizetype rowOfId(std::uint32_t id) const;

    // Bytes held by the copy (for measuring).
    std::size_t memoryBytes() const
    {
        return order_.capacity() * sizeof(std::uint32_t) + store_.memoryBytes();
    }

private:
    RowSet(odbc::Connection connection, QString table);

    struct PendingCell {
        bool set = false;
        bool refused = false;
        odbc::Value value;
        QString text;    // refused: what was typed
        QString problem; // refused: what is expected
    };
    using PendingRow = std::vector<PendingCell>;
    // An edit whose write is in doubt: checked on the server before it is sent again.
    struct Unsure {
        std::optional<OneRowWrite::Check> check;
        std::vector<odbc::Value> written; // the row as it would stand on the server
        QString detail;
    };
    static constexpr std::uint32_t kNewRowId = ColumnStore::kNoRow;

    // Runs the table's statement and learns its columns; the server's facts about the table
    // are asked first, while the connection is still free.
    void beginReading();
    // Appends the next block; false at the end of the rows (the reading is then finished).
    bool readBlock();
    void finishReading();
    void learnServer();
    // The writes' connection is free only once reading is over: the rest is read first, and
    // the row's place after it returned (the new-record row moves down as rows arrive).
    qsizetype readRestFor(qsizetype row);
    odbc::CellView storedById(std::uint32_t id, int column) const
    {
        return store_.cell(id, column);
    }
    std::uint32_t idOf(qsizetype row) const;
    PendingRow* pendingOf(qsizetype row);
    const PendingRow* pendingOf(qsizetype row) const;
    PendingRow& pendingFor(qsizetype row);

    // The WHERE clause that finds the stored row again; nullopt, with `res` saying why, when no
    // column can identify it.
    std::optional<SqlText> matchStoredRow(std::uint32_t id, RowWriteResult& res) const;
    // The stored row at `row` and the WHERE clause that finds it, for a write of kind `action`;
    // nullopt, with `res` saying why, when there is no such row or nothing can identify it.
    struct StoredMatch {
        std::uint32_t id;
        SqlText where;
    };
    std::optional<StoredMatch> locateStored(qsizetype row, RowWriteResult::Action action,
                                            RowWriteResult& res) const;
    // Drops a row that left the table from the copy.
    void forgetRow(qsizetype row, std::uint32_t id);
    // A refused text among the row's edits, as the result; nullopt when there is none.
    std::optional<RowWriteResult> refusedEdit(const PendingRow& p, RowWriteResult res) const;
    // An earlier write of the row went unanswered: the server is asked first. True when that
    // settled the row (`res` says how); else the edit is written as usual.
    bool settleUnsure(qsizetype row, RowWriteResult& res);
    RowWriteResult updateRow(qsizetype row, const PendingRow& p, RowWriteResult res);
    RowWriteResult insertRow(const PendingRow& p, RowWriteResult res);
    // The row as the server holds it after a write, found by `use`; the values as written when
    // it cannot be read (`res` notes the failure).
    std::vector<odbc::Value> serverView(std::vector<odbc::Value> values,
                                        const std::vector<bool>& use, RowWriteResult& res);

    odbc::Connection connection_;
    WriteTable table_;
    ColumnStore store_;
    OneRowWrite write_{connection_, table_, store_};
    std::vector<std::uint32_t> order_;         // the rows shown, by id
    std::unique_ptr<odbc::ResultSet> reading_; // the table's rows still coming
    bool complete_ = false;
    // What the server's catalogue said before the rows were read, applied to the columns the
    // statement describes.
    std::vector<std::string> keyNames_;
    std::vector<CatalogueColumn> catalogue_;
    std::unordered_map<std::uint32_t, PendingRow> pending_;
    std::unordered_map<std::uint32_t, Unsure> unsure_;
};

} // namespace tabulon
