// The reading of a table into its row set: the server's facts about the table first, then the
// rows block by block, all at once (open) or a slice at a time while the window shows the rows
// read so far (start, readMore), until the end or until the reading is stopped.

#include "RowSet.h"

#include "ServerDialect.h"
#include "app/ErrorReport.h"
#include "connection/SqlNames.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <numeric>

namespace tabulon {

namespace {

// The server's own wait for a lock during a write (SET LOCK_TIMEOUT), in milliseconds: two
// seconds inside the driver's time limit for the write.
constexpr long long kLockWaitMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      RowSet::kWriteWait - std::chrono::seconds(2))
                                      .count();

// The columns as the driver describes them, checked to be those of the table asked for.
std::vector<odbc::ColumnInfo> describedColumns(const odbc::ResultSet& result, const QString& table)
{
    std::vector<odbc::ColumnInfo> columns = result.columns();
    for (odbc::ColumnInfo& info : columns) {
        // Some drivers count a name's bytes where they mean its characters.
        if (const auto end = info.name.find('\0'); end != std::string::npos)
            info.name.resize(end);
        // A driver that rewrites the statement (SQLite's takes "{...}" inside a bracketed
        // name for an ODBC escape sequence) may read another table than the one named;
        // writes would then go there too. Where the driver tells the table it read, it
        // must be this one.
        const QString read = QString::fromStdString(info.baseTable);
        if (!read.isEmpty() && read.compare(table, Qt::CaseInsensitive) != 0)
            throw AppError(
                QStringLiteral(
                    "The database driver read the table \"%1\" when the table \"%2\" was "
                    "asked for, so the table is not opened: changes would go to the wrong "
                    "table.%3")
                    .arg(read, table,
                         table.contains(QLatin1Char('{'))
                             ? QStringLiteral(" (The driver takes \"{...}\" in a name for a "
                                              "command of its own.)")
                             : QString()));
    }
    return columns;
}

} // namespace

std::unique_ptr<RowSet> RowSet::open(odbc::Connection connection, const QString& table,
                                     const Progress& progress)
{
    std::unique_ptr<RowSet> rows(new RowSet(std::move(connection), table));
    rows->beginReading();
    if (!rows->readToEnd(progress))
        return nullptr;
    return rows;
}

std::unique_ptr<RowSet> RowSet::start(odbc::Connection connection, const QString& table,
                                      std::chrono::milliseconds firstRead)
{
    std::unique_ptr<RowSet> rows(new RowSet(std::move(connection), table));
    rows->beginReading();
    rows->readMore(firstRead);
    return rows;
}

void RowSet::beginReading()
{
    learnServer();
    connection_.setQueryTimeout(kReadWait);
    reading_ = std::make_unique<odbc::ResultSet>(
        connection_.query(selectAllStatement(table_.name).toStdString()));
    table_.columns = describedColumns(*reading_, table_.name);
    std::vector<odbc::Kind> kinds;
    for (const odbc::ColumnInfo& info : table_.columns)
        kinds.push_back(info.kind);
    store_.setKinds(kinds);
    for (const std::string& name : keyNames_) {
        const int found = findColumn(table_.columns, name);
        if (found < 0) { // a key we cannot see is no key for us
            table_.key.clear();
            break;
        }
        table_.key.push_back(found);
    }
    markGeneratedColumns(table_.columns, catalogue_);
}

bool RowSet::readBlock()
{
    try {
        if (!reading_->fetchBlock()) {
            finishReading();
            complete_ = true;
            return false;
        }
        store_.appendBlock(*reading_, reading_->blockRows());
    } catch (const StoreFull& e) {
        stopReading();
        throw AppError(QString::fromUtf8(e.what()));
    } catch (...) {
        stopReading();
        throw;
    }
    const std::size_t before = order_.size();
    order_.resize(store_.loadedRows());
    std::iota(order_.begin() + static_cast<std::ptrdiff_t>(before), order_.end(),
              static_cast<std::uint32_t>(before));
    return true;
}

bool RowSet::readMore(std::chrono::milliseconds slice)
{
    const auto until = std::chrono::steady_clock::now() + slice;
    while (reading_) {
        if (!readBlock())
            return false;
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    return reading_ != nullptr;
}

bool RowSet::readToEnd(const Progress& progress)
{
    while (reading_) {
        if (!readBlock())
            break;
        if (progress && !progress(store_.loadedRows()))
            return false;
    }
    return true;
}

void RowSet::stopReading()
{
    if (reading_)
        finishReading();
}

void RowSet::finishReading()
{
    reading_.reset();
    store_.finishLoading();
#ifdef __GLIBC__
    // The driver and the growing buffers leave freed memory behind; hand it back, so that the
    // open table costs what it holds.
    malloc_trim(0);
#endif
    connection_.setQueryTimeout(kWriteWait);
    // On SQL Server a write that meets someone else's lock is ended by the server once the lock
    // wait runs out (error 1222), and the connection stays usable for the next attempt. The
    // driver's own time limit, a little longer, is the last resort only: FreeTDS cancels the
    // statement then, and gives the connection up when the server is slow to confirm that.
    // Set only now: the reading of the table waits for locks as long as the driver allows.
    if (const std::string sql = odbc::lockTimeoutStatement(table_.dialect, kLockWaitMs);
        !sql.empty()) {
        try {
            connection_.execute(sql);
        } catch (const odbc::Error&) {
            // Then the driver's time limit alone bounds the wait.
        }
    }
}

qsizetype RowSet::readRestFor(qsizetype row)
{
    if (!reading_)
        return row;
    const std::uint32_t id = idOf(row);
    readToEnd();
    return rowOfId(id);
}

// What the row set needs to know of the server besides the rows: its dialect, its key for the
// table and the columns it fills itself. Asked before the rows are read: some drivers allow one
// active statement per connection, and the rows keep it busy until the last is read.
void RowSet::learnServer()
{
    try {
        table_.dialect = connection_.dialect();
    } catch (const odbc::Error&) {
        table_.dialect = odbc::Dialect::Other;
    }
    try {
        keyNames_ = connection_.keyColumns(table_.name.toStdString());
    } catch (const odbc::Error&) {
        keyNames_.clear(); // no key known: rows are matched by all their comparable values
    }
    try {
        catalogue_ = catalogueColumns(connection_, table_.name);
    } catch (const odbc::Error&) {
        catalogue_.clear(); // the driver's metadata stands
    }
}

} // namespace tabulon
