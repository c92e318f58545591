/*
 * Holds a whole database table in memory and writes single-row edits back to it over ODBC. open()
 * loads every row into per-column segments: packed integers, packed reals, or concatenated bytes
 * with end offsets, each with a null bitmap made only when needed. order_ maps display rows to
 * stable row ids. Edits collect per id in pending_ until writeRow turns them into one UPDATE or
 * INSERT, while deleteRow and reloadRow work from the stored copy. Each write runs in its own
 * transaction and is committed only when exactly one row is affected; rows written or added later
 * live in replaced_, which shadows the segments. When a commit's answer is lost, the server is
 * asked afterwards, and a write still unresolved is remembered in unsure_ and checked before the
 * row is sent again.
 */
#include "RowSet.h"

#include "ServerDialect.h"
#include "ValueFormat.h"
#include "app/ErrorReport.h"
#include "connection/SqlNames.h"

#include <QCollator>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <algorithm>
#include <cmath>
#include <numeric>

namespace tabulon {

namespace {

// Converts between std::string and QString, so the SQL builders below, which work in std::string,
// can share bracketName.
std::string bracketed(const std::string& name)
{
    return bracketName(QString::fromStdString(name)).toStdString();
}

// A refusal that comes from someone else's lock, not from the row: SQLite's "database is locked"
// and "database table is locked", SQL Server's lock timeout (1222) and deadlock (1205), and a
// statement the driver gave up on (HYT00), which on SQL Server is a lock wait.
// The server's own wait for a lock during a write (SET LOCK_TIMEOUT), in milliseconds: two
// seconds inside the driver's time limit for the write.
constexpr long long kLockWaitMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      RowSet::kWriteWait - std::chrono::seconds(2))
                                      .count();

// Only odbc::Error carries SQL states and diagnostic records, so any other exception counts as no
// lock conflict. The top-level state is checked first, then each diagnostic record. A native code
// of 5 or 6 counts only when its message also contains "locked", so other errors sharing those
// numbers stay server errors.
bool isLockConflict(const std::exception& e)
{
    const auto* db = dynamic_cast<const odbc::Error*>(&e);
    if (!db)
        return false;
    if (db->sqlState() == "HYT00" || db->sqlState() == "40001")
        return true;
    for (const odbc::DiagnosticRecord& r : db->records()) {
        if (r.sqlState == "HYT00" || r.nativeError == 1222 || r.nativeError == 1205)
            return true;
        if ((r.nativeError == 5 || r.nativeError == 6) &&
            r.message.find("locked") != std::string::npos)
            return true;
        if (r.message.find("due to lock timeout") !=
            std::string::npos) // 1222 as PostgreSQL-based servers word it
            return true;
    }
    return false;
}

// Sorts a failure into the two refusals that are reported differently: Locked tells the person to
// try again, and ServerError shows the driver's text.
RowWriteResult::Status refusalOf(const std::exception& e)
{
    return isLockConflict(e) ? RowWriteResult::Status::Locked : RowWriteResult::Status::ServerError;
}

// Prefers the driver's own description of an odbc::Error; for any other exception, what() is read
// as UTF-8.
QString describe(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const odbc::Error*>(&e))
        return QString::fromStdString(db->description());
    return QString::fromUtf8(e.what());
}

// A value of the column's kind, whatever the driver handed over.
odbc::CellView coerce(odbc::Kind kind, const odbc::CellView& v, std::string& scratch)
{
    // Nulls, and values already of the column's kind, pass through untouched, so the common case
    // does no work.
    if (v.kind == odbc::Kind::Null || v.kind == kind)
        return v;
    odbc::CellView out;
    out.kind = kind;
    switch (kind) {
    case odbc::Kind::Integer:
        // A Real of 3.9 becomes 3, because the cast truncates toward zero. Text "42abc" becomes
        // 42, and text with no leading digits becomes 0, because strtoll stops at the first
        // character it cannot read.
        out.integer = v.kind == odbc::Kind::Real
                          ? static_cast<std::int64_t>(v.real)
                          : std::strtoll(std::string(v.bytes).c_str(), nullptr, 10);
        break;
    case odbc::Kind::Real:
        out.real = v.kind == odbc::Kind::Integer
                       ? static_cast<double>(v.integer)
                       : std::strtod(std::string(v.bytes).c_str(), nullptr);
        break;
    default:
        // For text and binary targets, the returned view must point at memory that outlives this
        // call, so numbers are formatted into the caller's scratch and bytes are copied there too.
        // The result is valid only until scratch changes again, so each caller uses it before the
        // next coerce.
        if (v.kind == odbc::Kind::Integer)
            scratch = std::to_string(v.integer);
        else if (v.kind == odbc::Kind::Real)
            scratch = std::to_string(v.real);
        else
            scratch.assign(v.bytes);
        out.bytes = scratch;
        break;
    }
    return out;
}

// The index of the column of that name: the exact name first, else the same name in another
// case (some catalogues lower-case what they list). -1 when there is none.
int findColumn(const std::vector<odbc::ColumnInfo>& columns, const std::string& name)
{
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].name == name)
            return static_cast<int>(c);
    // The case-insensitive pass runs only when the exact pass fails. With columns "Id" and "ID",
    // looking up "ID" therefore still picks the second one.
    const QString wanted = QString::fromStdString(name);
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (QString::fromStdString(columns[c].name).compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(c);
    return -1;
}

// Marks the columns the server fills itself as its own catalogue names them: the drivers do not
// say so reliably (an identity column on SQL Server comes as an ordinary int). What the driver
// did say stands; the catalogue only adds to it.
void markGeneratedColumns(std::vector<odbc::ColumnInfo>& columns, odbc::Connection& connection,
                          const QString& table)
{
    std::vector<CatalogueColumn> listed;
    try {
        listed = catalogueColumns(connection, table);
    } catch (const odbc::Error&) {
        return; // the driver's metadata stands; the server still refuses what it fills itself
    }
    // Catalogue entries with no matching result column are skipped. Flags are only ever set here,
    // never cleared, so marks the driver already gave survive.
    for (const CatalogueColumn& entry : listed) {
        const int c = findColumn(columns, entry.name);
        if (c < 0)
            continue;
        odbc::ColumnInfo& info = columns[static_cast<std::size_t>(c)];
        switch (entry.generated) {
        case Generated::No:
            break;
        case Generated::Identity:
            info.autoIncrement = true;
            break;
        // A row-version column is flagged and also made non-updatable, because the server sets it
        // on each write.
        case Generated::RowVersion:
            info.rowVersion = true;
            info.updatable = false;
            break;
        case Generated::Computed:
            info.updatable = false;
            break;
        }
    }
}

// Shrinks only when more than an eighth plus 64 elements lie unused, so a reallocation is not
// spent on little slack. With size 800 the limit is 800 + 100 + 64 = 964: a capacity of 1024 is
// shrunk, and one of 960 is kept.
template <typename V> void shrinkIfSlack(V& v)
{
    if (v.capacity() > v.size() + v.size() / 8 + 64)
        v.shrink_to_fit();
}

} // namespace

// Only stores the connection and the table name. open() does all the loading, so a RowSet made
// here has no columns or rows yet.
RowSet::RowSet(odbc::Connection connection, QString table)
    : connection_(std::move(connection)), table_(std::move(table))
{
}

RowSet::~RowSet() = default;

// Loads the table, checks that the driver read the table asked for, then readies the connection
// for writes and learns the key and the generated columns. Returns nullptr when progress asks to
// stop. Throws AppError when the driver read another table or a row or byte limit is passed.
// Driver errors from the initial query propagate to the caller.
std::unique_ptr<RowSet> RowSet::open(odbc::Connection connection, const QString& table,
                                     const Progress& progress)
{
    std::unique_ptr<RowSet> rows(new RowSet(std::move(connection), table));
    // The read limit applies only while loading; it is swapped for kWriteWait once every row is
    // in.
    rows->connection_.setQueryTimeout(kReadWait);
    {
        // The inner scope ends the result set before any other statement runs on the connection,
        // which the key lookup below depends on.
        odbc::ResultSet result = rows->connection_.query(selectAllStatement(table).toStdString());
        rows->columns_ = result.columns();
        for (odbc::ColumnInfo& info : rows->columns_) {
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
                                 ? QStringLiteral(
                                       " (The driver takes \"{...}\" in a name for a command of "
                                       "its own.)")
                                 : QString()));
        }
        // One store per column. A column whose driver kind is Null is kept as Text, so
        // appendLoaded and storedById always see a concrete kind.
        rows->store_.resize(rows->columns_.size());
        for (std::size_t c = 0; c < rows->columns_.size(); ++c) {
            odbc::Kind kind = rows->columns_[c].kind;
            rows->store_[c].kind = kind == odbc::Kind::Null ? odbc::Kind::Text : kind;
        }
        // Each block is copied into the segments before the next fetch replaces it. progress sees
        // the running row count and returns false to cancel; the partly loaded RowSet is then
        // freed and nullptr is returned.
        while (result.fetchBlock()) {
            rows->appendLoaded(result, result.blockRows());
            if (progress && !progress(rows->loaded_))
                return nullptr;
        }
    }
    // Only the last segment of each column can still hold slack, because earlier ones were trimmed
    // as their successor was started.
    rows->finishSegments();
    rows->connection_.setQueryTimeout(kWriteWait);
#ifdef __GLIBC__
    // The driver and the growing buffers leave freed memory behind; hand it back, so that the
    // open table costs what it holds.
    malloc_trim(0);
#endif
    // Loaded rows take ids 0 to loaded_ - 1 and are shown in that order. Rows inserted later get
    // ids from nextId_ upward, so loaded ids and new ids never collide.
    rows->nextId_ = rows->loaded_;
    rows->order_.resize(rows->loaded_);
    std::iota(rows->order_.begin(), rows->order_.end(), 0u);
    // One replaced flag per loaded row, rounded up to whole 64-bit words: 130 rows need (130 + 63)
    // / 64 = 3 words.
    rows->replacedBits_.assign((rows->loaded_ + 63) / 64, 0);

    // The SQLite driver reads every value through its text form, which keeps 15 digits of
    // a double; such values are matched within that rounding (the one-row check still holds).
    try {
        // exactReals_ also decides below whether LOCK_TIMEOUT is sent. When the name cannot be
        // read, exact matching is assumed.
        rows->exactReals_ = rows->connection_.dbmsName() != "SQLite";
    } catch (const odbc::Error&) {
        rows->exactReals_ = true;
    }
    // On SQL Server a write that meets someone else's lock is ended by the server once the lock
    // wait runs out (error 1222), and the connection stays usable for the next attempt. The
    // driver's own time limit, a little longer, is the last resort only: FreeTDS cancels the
    // statement then, and gives the connection up when the server is slow to confirm that.
    if (rows->exactReals_) {
        try {
            rows->connection_.execute("SET LOCK_TIMEOUT " + std::to_string(kLockWaitMs) + ";");
        } catch (const odbc::Error&) {
            // Then the driver's time limit alone bounds the wait.
        }
    }
    // Asked only now: some drivers allow one active statement per connection.
    std::vector<std::string> keyNames;
    try {
        keyNames = rows->connection_.keyColumns(table.toStdString());
    } catch (const odbc::Error&) {
        keyNames.clear(); // no key known: rows are matched by all their comparable values
    }
    // Key names are mapped to result column indexes in the order the driver lists them. If any one
    // of them is not found, the whole key is dropped rather than kept in part.
    for (const std::string& name : keyNames) {
        const int found = findColumn(rows->columns_, name);
        if (found < 0) { // a key we cannot see is no key for us
            rows->key_.clear();
            break;
        }
        rows->key_.push_back(found);
    }
    // Generated flags are added after the key lookup and only add to what the driver reported.
    markGeneratedColumns(rows->columns_, rows->connection_, table);
    return rows;
}

// Appends one fetched block to every column store, column by column. Row r lives in segment r >>
// kSegmentShift at slot r & (kSegmentRows - 1), so kSegmentRows must equal 1 << kSegmentShift.
// loaded_ advances only after every column has taken the whole block.
void RowSet::appendLoaded(const odbc::ResultSet& rs, std::size_t blockRows)
{
    // Keeps every loaded id below kNewRowId, which stands for the row being added.
    if (static_cast<std::uint64_t>(loaded_) + blockRows >= kNewRowId)
        throw AppError(QStringLiteral("The table has more rows than Tabulon can hold."));
    std::string scratch;
    for (std::size_t c = 0; c < store_.size(); ++c) {
        ColumnStore& cs = store_[c];
        std::size_t row = loaded_;
        for (std::size_t r = 0; r < blockRows; ++r, ++row) {
            const std::size_t segIndex = row >> kSegmentShift;
            // A new segment starts when the row reaches past the last one. The finished segment's
            // bytes are trimmed then, and a text segment reserves the previous size plus a
            // sixteenth (16000 bytes gives 17000), on the guess that neighbouring segments hold
            // similar text.
            if (segIndex == cs.segments.size()) {
                const std::size_t previousBytes =
                    cs.segments.empty() ? 0 : cs.segments.back().bytes.size();
                if (!cs.segments.empty()) {
                    Segment& done = cs.segments.back();
                    shrinkIfSlack(done.bytes);
                }
                Segment& s = cs.segments.emplace_back();
                switch (cs.kind) {
                case odbc::Kind::Integer:
                    s.integers.reserve(kSegmentRows);
                    break;
                case odbc::Kind::Real:
                    s.reals.reserve(kSegmentRows);
                    break;
                default:
                    s.ends.reserve(kSegmentRows);
                    if (previousBytes)
                        s.bytes.reserve(previousBytes + previousBytes / 16);
                    break;
                }
            }
            Segment& s = cs.segments.back();
            const odbc::CellView v = coerce(cs.kind, rs.cell(r, c), scratch);
            if (v.kind == odbc::Kind::Null) {
                // Null bitmaps are made only for segments that meet a null; slot 70 sets bit 6 of
                // word 1.
                if (s.nulls.empty())
                    s.nulls.assign(kSegmentRows / 64, 0);
                const std::size_t i = row & (kSegmentRows - 1);
                s.nulls[i >> 6] |= std::uint64_t(1) << (i & 63);
            }
            // A null still pushes a value (zero, or an empty byte range), so slot i of integers,
            // reals or ends always belongs to row i of the segment.
            switch (cs.kind) {
            case odbc::Kind::Integer:
                s.integers.push_back(v.integer);
                break;
            case odbc::Kind::Real:
                s.reals.push_back(v.real);
                break;
            default:
                // ends holds 32-bit offsets, so a segment's text must stay below 2^32 bytes; this
                // throws before an offset could wrap.
                if (s.bytes.size() + v.bytes.size() > 0xFFFFFFF0u)
                    throw AppError(
                        QStringLiteral("The table holds more data than Tabulon can hold."));
                s.bytes.append(v.bytes);
                // ends[i] is where slot i's bytes stop; they start at ends[i - 1], or at 0 for
                // slot 0.
                s.ends.push_back(static_cast<std::uint32_t>(s.bytes.size()));
                break;
            }
        }
    }
    loaded_ += static_cast<std::uint32_t>(blockRows);
}

// Trims the last segment of each column after loading, since appendLoaded trims a segment only
// when the next one begins.
void RowSet::finishSegments()
{
    for (ColumnStore& cs : store_) {
        if (cs.segments.empty())
            continue;
        Segment& s = cs.segments.back();
        shrinkIfSlack(s.integers);
        shrinkIfSlack(s.reals);
        shrinkIfSlack(s.ends);
        shrinkIfSlack(s.bytes);
    }
}

// Columns that isGenerated reports are left out of the SET and INSERT lists by writeRow.
bool RowSet::isEditable(int c) const
{
    return !isGenerated(column(c));
}

// Rows at or past rowCount() stand for the new row being typed, whose id is kNewRowId.
std::uint32_t RowSet::idOf(qsizetype row) const
{
    return row >= rowCount() ? kNewRowId : order_[static_cast<std::size_t>(row)];
}

// A linear search over the display order, so each call costs time in proportion to the row count.
// Returns -1 when the id is no longer shown, for example after a delete.
qsizetype RowSet::rowOfId(std::uint32_t id) const
{
    if (id == kNewRowId)
        return rowCount();
    const auto it = std::find(order_.begin(), order_.end(), id);
    return it == order_.end() ? -1 : static_cast<qsizetype>(it - order_.begin());
}

// Ids at or above loaded_ (inserted rows), and loaded ids whose replaced bit is set, are read from
// replaced_; all others come from the segments. Id 130 checks bit 2 of word 2. The new-row id
// yields a default, null view, because nothing is stored for it.
odbc::CellView RowSet::storedById(std::uint32_t id, int column) const
{
    if (id == kNewRowId)
        return {};
    if (id >= loaded_ || (replacedBits_[id >> 6] >> (id & 63) & 1)) {
        const auto& values = replaced_.at(id);
        return viewOf(values[static_cast<std::size_t>(column)]);
    }
    const ColumnStore& cs = store_[static_cast<std::size_t>(column)];
    const Segment& s = cs.segments[id >> kSegmentShift];
    const std::size_t i = id & (kSegmentRows - 1);
    odbc::CellView v;
    if (!s.nulls.empty() && (s.nulls[i >> 6] >> (i & 63) & 1))
        return v;
    v.kind = cs.kind;
    switch (cs.kind) {
    case odbc::Kind::Integer:
        v.integer = s.integers[i];
        break;
    case odbc::Kind::Real:
        v.real = s.reals[i];
        break;
    default: {
        // Example: ends 3, 3, 8 give slot 1 the empty range 3..3 and slot 2 the bytes 3..8. The
        // view points into the segment and lasts only while the segment is unchanged.
        const std::uint32_t begin = i == 0 ? 0 : s.ends[i - 1];
        v.bytes = std::string_view(s.bytes.data() + begin, s.ends[i] - begin);
        break;
    }
    }
    return v;
}

// Turns every column's view into an odbc::Value, the form that replaced_ and the SQL builders work
// with.
std::vector<odbc::Value> RowSet::storedRow(std::uint32_t id) const
{
    std::vector<odbc::Value> values;
    values.reserve(columns_.size());
    for (int c = 0; c < columnCount(); ++c)
        values.push_back(odbc::Value::fromView(storedById(id, c)));
    return values;
}

// An inserted id has no bit to set; its entry in replaced_ alone is what storedById finds.
void RowSet::replaceStored(std::uint32_t id, std::vector<odbc::Value> values)
{
    if (id < loaded_)
        replacedBits_[id >> 6] |= std::uint64_t(1) << (id & 63);
    replaced_[id] = std::move(values);
}

odbc::CellView RowSet::stored(qsizetype row, int column) const
{
    return storedById(idOf(row), column);
}

// A pending value is shown over the stored one. A refused cell falls back to the stored value,
// because its typed text is kept apart in refusedText.
odbc::CellView RowSet::shown(qsizetype row, int column) const
{
    if (const PendingRow* p = pendingOf(row)) {
        const PendingCell& cell = (*p)[static_cast<std::size_t>(column)];
        if (cell.set && !cell.refused)
            return viewOf(cell.value);
    }
    return stored(row, column);
}

// A row with no edit has no entry. The empty check skips both idOf and the lookup in the usual
// case.
RowSet::PendingRow* RowSet::pendingOf(qsizetype row)
{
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

// Creates the entry on demand with one cell per column, so callers may index any column.
RowSet::PendingRow& RowSet::pendingFor(qsizetype row)
{
    PendingRow& p = pending_[idOf(row)];
    if (p.empty())
        p.resize(columns_.size());
    return p;
}

bool RowSet::hasPendingEdit(qsizetype row) const
{
    return pendingOf(row) != nullptr;
}

bool RowSet::isCellEdited(qsizetype row, int column) const
{
    const PendingRow* p = pendingOf(row);
    return p && (*p)[static_cast<std::size_t>(column)].set;
}

// The pointer refers into pending_ and holds only until that row's pending entry is changed or
// erased.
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

// Compares against the stored value, not the shown one. Typing the loaded value back clears that
// cell's edit, and once no cell is set the row leaves pending_. Any other value replaces an
// earlier refusal in that cell.
void RowSet::setCell(qsizetype row, int column, odbc::Value value)
{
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
    PendingCell& cell = pendingFor(row)[static_cast<std::size_t>(column)];
    cell.set = true;
    cell.refused = false;
    cell.value = std::move(value);
    cell.text.clear();
    cell.problem.clear();
}

// Marks the cell as set, so the row stays in edit and writeRow stops on it with InvalidValue. The
// value is emptied, so shown() keeps showing the stored one.
void RowSet::setRefusedText(qsizetype row, int column, const QString& text, const QString& problem)
{
    PendingCell& cell = pendingFor(row)[static_cast<std::size_t>(column)];
    cell.set = true;
    cell.refused = true;
    cell.value = {};
    cell.text = text;
    cell.problem = problem;
}

// Also forgets an unanswered earlier write, so the next write of this row does not first ask the
// server about it.
void RowSet::dropEdit(qsizetype row)
{
    pending_.erase(idOf(row));
    unsure_.erase(idOf(row));
}

// Each pending id is mapped to its display row and the rows are sorted. The new row maps to
// rowCount(), so it comes after all the others.
std::vector<qsizetype> RowSet::rowsInEdit() const
{
    std::vector<qsizetype> rows;
    for (const auto& [id, p] : pending_)
        rows.push_back(rowOfId(id));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Text and binary parameters are bound at least as long as the value, so the value is sent whole.
// 300 bytes aimed at a column of size 255 are bound with size 300, and the server decides.
odbc::Param RowSet::paramFor(int c, const odbc::Value& value) const
{
    const odbc::ColumnInfo& col = column(c);
    odbc::Param p;
    p.value = value;
    p.sqlType =
        bindTypeOf(col, value); // the column's type, or the one that carries the value whole
    p.columnSize = col.columnSize;
    p.decimalDigits = col.decimalDigits;
    if (value.kind == odbc::Kind::Text || value.kind == odbc::Kind::Binary)
        p.columnSize = std::max(p.columnSize, value.bytes.size());
    return p;
}

// Without a key, every comparable column identifies the row. With a key, the key is used plus each
// changed comparable column, so a write also matches nothing when one of those columns was changed
// on the server since it was read.
std::vector<bool> RowSet::identifyingColumns(const std::vector<int>& changed) const
{
    std::vector<bool> use(columns_.size(), false);
    if (key_.empty()) {
        for (int c = 0; c < columnCount(); ++c)
            use[static_cast<std::size_t>(c)] = isComparable(column(c));
        return use;
    }
    for (int c : key_)
        use[static_cast<std::size_t>(c)] = true;
    for (int c : changed)
        use[static_cast<std::size_t>(c)] = isComparable(column(c));
    // Key columns are set again after the changed ones, because a changed key column that is not
    // comparable was just switched off.
    for (int c : key_)
        use[static_cast<std::size_t>(c)] = true;
    return use;
}

// Appends one condition per used, comparable column, joined by AND, and pushes the parameters in
// the same order as the ? marks. They go after any parameters already present, which lets UPDATE
// put its SET values first. Returns false when no column qualified, so no write is built with an
// empty WHERE.
bool RowSet::buildMatch(const std::vector<odbc::Value>& values, const std::vector<bool>& use,
                        std::string& where, std::vector<odbc::Param>& params) const
{
    bool any = false;
    for (int c = 0; c < columnCount(); ++c) {
        if (!use[static_cast<std::size_t>(c)] || !isComparable(column(c)))
            continue;
        if (any)
            where += " AND ";
        any = true;
        const odbc::Value& v = values[static_cast<std::size_t>(c)];
        where += bracketed(column(c).name);
        // A null is matched with IS NULL, since = with NULL never matches a row.
        if (v.isNull()) {
            where += " IS NULL";
        } else if (v.kind == odbc::Kind::Real && !exactReals_ && v.real != 0) {
            // Where reals come back rounded, a nonzero real matches within a relative margin. For
            // 1.5 the margin is 1.5e-14, giving BETWEEN 1.5 - 1.5e-14 AND 1.5 + 1.5e-14. Zero
            // keeps an exact match.
            const double margin = std::fabs(v.real) * 1e-14;
            where += " BETWEEN ? AND ?";
            params.push_back(paramFor(c, odbc::Value::fromReal(v.real - margin)));
            params.push_back(paramFor(c, odbc::Value::fromReal(v.real + margin)));
        } else {
            where += " = ?";
            params.push_back(paramFor(c, v));
        }
    }
    return any;
}

bool RowSet::rollbackQuietly()
{
    // The statement already failed; its message is the one worth showing. A second attempt
    // covers a call that failed once; after that the next write tries again first, so that a
    // refused write can never be committed together with a later one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            connection_.rollback();
            transactionLeftOpen_ = false;
            return true;
        } catch (const std::exception&) {
        }
    }
    transactionLeftOpen_ = true;
    return false;
}

// Runs a Check to learn whether a write took effect. Done means the number of matching rows equals
// doneWhen, and NotDone means it differs. Unknown covers no check, a failed query, changed columns
// (-1) and two or more matches. On Done with one row, that row is handed back through found.
RowSet::Known RowSet::findOut(const std::optional<Check>& check, std::vector<odbc::Value>* found)
{
    if (!check)
        return Known::Unknown;
    std::vector<odbc::Value> row;
    int count = -1;
    try {
        count = readBack(check->where, check->params, row);
    } catch (const std::exception&) {
        return Known::Unknown;
    }
    if (count < 0 || count > 1)
        return Known::Unknown;
    if (count != check->doneWhen)
        return Known::NotDone;
    if (found && count == 1)
        *found = std::move(row);
    return Known::Done;
}

// Runs one write in its own transaction and commits only when exactly one row was affected. The
// order is: roll back anything left open, begin, execute, check the count, commit. If the commit's
// answer is lost, check supplies a query that asks the server what happened, and found receives
// the server's row when there is one.
RowWriteResult RowSet::runOneRow(RowWriteResult::Action action, const std::string& sql,
                                 const std::vector<odbc::Param>& params,
                                 std::optional<std::int64_t>* identity,
                                 const std::function<std::optional<Check>()>& check,
                                 std::vector<odbc::Value>* found)
{
    RowWriteResult res;
    res.action = action;
    // Otherwise a transaction left open by a failed rollback would be committed together with this
    // write.
    if (transactionLeftOpen_ && !rollbackQuietly()) {
        res.status = RowWriteResult::Status::ServerError;
        res.detail = QStringLiteral("The connection to the server no longer answers.");
        return res;
    }
    try {
        connection_.beginTransaction();
    } catch (const std::exception& e) {
        rollbackQuietly(); // autocommit back on, should the server have switched it off
        res.status = refusalOf(e);
        res.detail = describe(e);
        return res;
    }
    long long affected = 0;
    try {
        // The statement's own rows: what triggers on the table write is not counted.
        const odbc::WriteOutcome written =
            connection_.executeWrite(sql, params, identity != nullptr);
        affected = written.rows;
        if (identity)
            *identity = written.identity;
    } catch (const std::exception& e) {
        rollbackQuietly();
        res.status = refusalOf(e);
        res.detail = describe(e);
        return res;
    }
    res.rows = static_cast<qsizetype>(affected);
    // Zero rows, several rows and an unknown count are all rolled back, so a WHERE that matches
    // duplicate rows changes nothing.
    if (affected != 1) {
        rollbackQuietly();
        res.status = affected == 0  ? RowWriteResult::Status::NoRowMatched
                     : affected < 0 ? RowWriteResult::Status::CountUnknown
                                    : RowWriteResult::Status::ManyRowsMatched;
        return res;
    }
    try {
        connection_.commit();
    } catch (const odbc::ErrorAfterCommit& e) {
        // The server has the row; only the connection is in doubt now.
        rollbackQuietly();
        res.after = RowWriteResult::After::ConnectionFailed;
        res.afterDetail = describe(e);
    } catch (const std::exception& e) {
        // The COMMIT may or may not have been carried out (its answer can be lost on the way
        // back). Whatever is still open is rolled back, then the server is asked.
        rollbackQuietly();
        res.detail = describe(e);
        res.afterDetail = res.detail;
        // check is called only when the commit's outcome is in doubt, after the rollback, so its
        // query runs outside the failed transaction.
        switch (findOut(check ? check() : std::nullopt, found)) {
        case Known::Done:
            res.after = RowWriteResult::After::FoundSaved;
            break;
        case Known::NotDone:
            // NotDone reports the commit's own error as the refusal. Done leaves the status as it
            // was, so the write counts as made.
            res.status = refusalOf(e);
            res.after = RowWriteResult::After::FoundNotSaved;
            break;
        case Known::Unknown:
            res.status = RowWriteResult::Status::OutcomeUnknown;
            break;
        }
    }
    return res;
}

// Selects the rows that match where and counts at most two, enough to tell none, one and many
// apart. Only the first row is decoded into row, coerced to the kinds of the loaded columns.
// Returns -1 when the result's columns differ from the loaded ones in number or name, since
// positions would then not line up.
int RowSet::readBack(const std::string& where, const std::vector<odbc::Param>& params,
                     std::vector<odbc::Value>& row)
{
    const std::string sql =
        "SELECT * FROM " + bracketName(table_).toStdString() + " WHERE " + where + ";";
    odbc::ResultSet rs = connection_.query(sql, params);
    const auto& cols = rs.columns();
    if (cols.size() != columns_.size())
        return -1;
    for (std::size_t c = 0; c < cols.size(); ++c)
        if (cols[c].name != columns_[c].name)
            return -1;
    int count = 0;
    while (count < 2 && rs.fetchBlock()) {
        for (std::size_t r = 0; r < rs.blockRows() && count < 2; ++r, ++count) {
            // A second row is counted but not decoded.
            if (count > 0)
                continue;
            row.clear();
            std::string scratch;
            for (std::size_t c = 0; c < cols.size(); ++c)
                row.push_back(
                    odbc::Value::fromView(coerce(store_[c].kind, rs.cell(r, c), scratch)));
        }
    }
    return count;
}

// Writes the pending edits of one row: an UPDATE for a shown row, an INSERT for the new row. On
// success the stored copy becomes the server's row when it can be read back, else the values as
// typed, and the pending entry is dropped. With no pending edits it returns a default result
// carrying only the action.
RowWriteResult RowSet::writeRow(qsizetype row)
{
    const bool isNew = row >= rowCount();
    RowWriteResult res;
    res.action = isNew ? RowWriteResult::Action::Insert : RowWriteResult::Action::Update;
    PendingRow* p = pendingOf(row);
    if (!p)
        return res;
    // The first refused cell stops the write before the server is contacted.
    for (int c = 0; c < columnCount(); ++c) {
        const PendingCell& cell = (*p)[static_cast<std::size_t>(c)];
        if (cell.refused) {
            res.status = RowWriteResult::Status::InvalidValue;
            res.column = c;
            res.value = cell.text;
            res.detail = cell.problem;
            return res;
        }
    }
    const std::string table = bracketName(table_).toStdString();

    // An earlier write of this row went unanswered: the server is asked first, and the row is
    // sent again only when the server is known not to hold it.
    if (const auto u = unsure_.find(idOf(row)); u != unsure_.end()) {
        std::vector<odbc::Value> found;
        const Known known = findOut(u->second.check, &found);
        if (known == Known::Unknown) {
            res.status = RowWriteResult::Status::OutcomeUnknown;
            res.detail = u->second.detail;
            return res;
        }
        Unsure was = std::move(u->second);
        unsure_.erase(u);
        // The server holds the row. For a new row, it is appended with the values found (or those
        // written), and no INSERT is sent again.
        if (known == Known::Done) {
            res.after = RowWriteResult::After::FoundSaved;
            res.afterDetail = was.detail;
            std::vector<odbc::Value> values =
                found.empty() ? std::move(was.written) : std::move(found);
            if (isNew) {
                pending_.erase(kNewRowId);
                const std::uint32_t id = nextId_++;
                replaceStored(id, std::move(values));
                order_.push_back(id);
                return res;
            }
            replaceStored(idOf(row), std::move(values));
            p = pendingOf(row); // what was changed since is written below; nothing else is
        }
    }

    if (!isNew) {
        const std::uint32_t id = idOf(row);
        std::vector<odbc::Value> values = storedRow(id);
        std::vector<int> changed;
        // Only editable cells whose value differs from the stored one are sent. Cells typed back
        // to the stored value, or already saved through the unsure path, drop out here.
        for (int c = 0; c < columnCount(); ++c) {
            const PendingCell& cell = (*p)[static_cast<std::size_t>(c)];
            if (cell.set && isEditable(c) &&
                !sameValue(viewOf(cell.value), viewOf(values[static_cast<std::size_t>(c)])))
                changed.push_back(c);
        }
        if (changed.empty()) {
            pending_.erase(id);
            return res;
        }
        std::string sql = "UPDATE " + table + " SET ";
        std::vector<odbc::Param> params;
        for (std::size_t i = 0; i < changed.size(); ++i) {
            const int c = changed[i];
            sql += (i ? ", " : "") + bracketed(column(c).name) + " = ?";
            params.push_back(paramFor(c, (*p)[static_cast<std::size_t>(c)].value));
        }
        std::string where;
        // values is the row as last read, so the WHERE finds it only if the server still holds
        // those values in the identifying columns.
        if (!buildMatch(values, identifyingColumns(changed), where, params)) {
            res.status = RowWriteResult::Status::CannotIdentify;
            return res;
        }
        sql += " WHERE " + where + ";";
        std::vector<odbc::Value> after = values;
        for (int c : changed)
            after[static_cast<std::size_t>(c)] = (*p)[static_cast<std::size_t>(c)].value;
        // Found by its key (or all its values) as changed; only a changed value the server can
        // compare tells a done change from one that is not.
        auto check = [&]() -> std::optional<Check> {
            if (std::none_of(changed.begin(), changed.end(),
                             [&](int c) { return isComparable(column(c)); }))
                return std::nullopt;
            Check k;
            if (!buildMatch(after, identifyingColumns(changed), k.where, k.params))
                return std::nullopt;
            return k;
        };
        std::vector<odbc::Value> found;
        res = runOneRow(RowWriteResult::Action::Update, sql, params, nullptr, check, &found);
        if (res.status == RowWriteResult::Status::OutcomeUnknown) {
            // The check is built now from after, so the next writeRow can ask whether exactly
            // these changes reached the server.
            unsure_[id] = Unsure{check(), std::move(after), res.detail};
            return res;
        }
        if (!res.ok())
            return res;
        values = std::move(after);
        pending_.erase(id);
        // A row found while resolving a lost commit is already the server's copy, so no second
        // read is needed.
        if (!found.empty()) {
            replaceStored(id, std::move(found));
            return res;
        }
        // The server's own view of the row: computed columns, triggers, its text forms.
        std::vector<bool> use =
            key_.empty() ? identifyingColumns({}) : std::vector<bool>(columns_.size(), false);
        for (int c : key_)
            use[static_cast<std::size_t>(c)] = true;
        std::string again;
        std::vector<odbc::Value> fresh;
        std::vector<odbc::Param> againParams;
        try {
            if (buildMatch(values, use, again, againParams) &&
                readBack(again, againParams, fresh) == 1)
                values = std::move(fresh);
        } catch (const std::exception& e) {
            // Written; the values as typed stand until the next read.
            if (res.after == RowWriteResult::After::Nothing) {
                res.after = RowWriteResult::After::ReadBackFailed;
                res.afterDetail = describe(e);
            }
        }
        replaceStored(id, std::move(values));
        return res;
    }

    // A new row: every column the person filled in, except those the server fills.
    std::vector<int> given;
    for (int c = 0; c < columnCount(); ++c)
        if ((*p)[static_cast<std::size_t>(c)].set && isEditable(c))
            given.push_back(c);
    std::string sql = "INSERT INTO " + table;
    std::vector<odbc::Param> params;
    // With no column given, the server fills every column from its defaults.
    if (given.empty()) {
        sql += " DEFAULT VALUES;";
    } else {
        std::string names, marks;
        for (std::size_t i = 0; i < given.size(); ++i) {
            names += (i ? ", " : "") + bracketed(column(given[i]).name);
            marks += i ? ", ?" : "?";
            params.push_back(paramFor(given[i], (*p)[static_cast<std::size_t>(given[i])].value));
        }
        sql += " (" + names + ") VALUES (" + marks + ");";
    }
    // The identity the server assigns is asked for only when some column is auto-increment.
    const bool hasIdentity = std::any_of(columns_.begin(), columns_.end(),
                                         [](const odbc::ColumnInfo& c) { return c.autoIncrement; });
    std::optional<std::int64_t> identity;
    std::vector<odbc::Value> values(columns_.size());
    std::vector<bool> known(columns_.size(), false);
    for (int c : given) {
        values[static_cast<std::size_t>(c)] = (*p)[static_cast<std::size_t>(c)].value;
        known[static_cast<std::size_t>(c)] = true;
    }
    // Puts the server-given identity into each auto-increment integer column and marks it known,
    // so matchInserted can find the row by it. While identity is empty it changes nothing.
    auto addIdentity = [&] {
        for (int c = 0; c < columnCount(); ++c) {
            if (column(c).autoIncrement && identity && column(c).kind == odbc::Kind::Integer) {
                values[static_cast<std::size_t>(c)] = odbc::Value::fromInteger(*identity);
                known[static_cast<std::size_t>(c)] = true;
            }
        }
    };
    // The row found again by the key when it is known, else by the identity the server gave,
    // else by every value written (the one-row rule: exactly one match is this row).
    auto matchInserted = [&](std::string& where, std::vector<odbc::Param>& whereParams) {
        std::vector<bool> use(columns_.size(), false);
        // The key is usable only when every key column has a known value; a key on an identity
        // column, for example, becomes known only after addIdentity.
        const bool keyKnown = !key_.empty() && std::all_of(key_.begin(), key_.end(), [&](int c) {
            return known[static_cast<std::size_t>(c)];
        });
        const auto identityColumn =
            std::find_if(columns_.begin(), columns_.end(), [&](const odbc::ColumnInfo& c) {
                return c.autoIncrement && known[static_cast<std::size_t>(&c - columns_.data())];
            });
        if (keyKnown) {
            for (int c : key_)
                use[static_cast<std::size_t>(c)] = true;
        } else if (identityColumn != columns_.end()) {
            use[static_cast<std::size_t>(identityColumn - columns_.begin())] = true;
        } else {
            // The fallback to all known values relies on the one-row rule: a single match is taken
            // to be this row.
            use = known;
        }
        return buildMatch(values, use, where, whereParams);
    };
    auto check = [&]() -> std::optional<Check> {
        addIdentity();
        Check k;
        if (!matchInserted(k.where, k.params))
            return std::nullopt;
        return k;
    };
    std::vector<odbc::Value> found;
    res = runOneRow(RowWriteResult::Action::Insert, sql, params, hasIdentity ? &identity : nullptr,
                    check, &found);
    if (res.status == RowWriteResult::Status::OutcomeUnknown) {
        // A new row has no id yet, so its unsure entry is kept under kNewRowId, the id of the row
        // still being typed.
        unsure_[kNewRowId] = Unsure{check(), values, res.detail};
        return res;
    }
    if (!res.ok())
        return res;

    addIdentity();
    pending_.erase(kNewRowId);
    if (!found.empty()) {
        values = std::move(found);
    } else {
        std::string again;
        std::vector<odbc::Param> againParams;
        std::vector<odbc::Value> fresh;
        try {
            if (matchInserted(again, againParams) && readBack(again, againParams, fresh) == 1)
                values = std::move(fresh);
        } catch (const std::exception& e) {
            // Inserted; what is not known yet shows after the next read.
            if (res.after == RowWriteResult::After::Nothing) {
                res.after = RowWriteResult::After::ReadBackFailed;
                res.afterDetail = describe(e);
            }
        }
    }
    // Inserted rows take ids from nextId_ and are shown at the end, whatever the current sort.
    const std::uint32_t id = nextId_++;
    replaceStored(id, std::move(values));
    order_.push_back(id);
    return res;
}

// Builds the WHERE for delete and reload from the stored row: the key when there is one, else
// every comparable column. Sets CannotIdentify when nothing can be compared.
bool RowSet::matchStoredRow(std::uint32_t id, std::string& where, std::vector<odbc::Param>& params,
                            RowWriteResult& res) const
{
    if (buildMatch(storedRow(id), identifyingColumns({}), where, params))
        return true;
    res.status = RowWriteResult::Status::CannotIdentify;
    return false;
}

// row and id must refer to the same row. The order entry is removed by position and the map
// entries by id; a loaded row's segment data stays where it is.
void RowSet::forgetRow(qsizetype row, std::uint32_t id)
{
    pending_.erase(id);
    unsure_.erase(id);
    replaced_.erase(id);
    order_.erase(order_.begin() + row);
}

RowWriteResult RowSet::deleteRow(qsizetype row)
{
    RowWriteResult res;
    res.action = RowWriteResult::Action::Delete;
    if (row < 0 || row >= rowCount())
        return res;
    const std::uint32_t id = idOf(row);
    std::string where;
    std::vector<odbc::Param> params;
    if (!matchStoredRow(id, where, params, res))
        return res;
    // Deleted when the row is no longer found by what identified it.
    auto check = [&]() -> std::optional<Check> { return Check{where, params, 0}; };
    res = runOneRow(RowWriteResult::Action::Delete,
                    "DELETE FROM " + bracketName(table_).toStdString() + " WHERE " + where + ";",
                    params, nullptr, check);
    if (!res.ok())
        return res;
    forgetRow(row, id);
    return res;
}

// Reads one row again from the server using its stored values and replaces the stored copy.
// Pending edits and any unanswered write for the row are discarded.
RowWriteResult RowSet::reloadRow(qsizetype row)
{
    RowWriteResult res;
    res.action = RowWriteResult::Action::Reload;
    if (row < 0 || row >= rowCount())
        return res;
    const std::uint32_t id = idOf(row);
    std::string where;
    std::vector<odbc::Param> params;
    if (!matchStoredRow(id, where, params, res))
        return res;
    std::vector<odbc::Value> fresh;
    int found = 0;
    try {
        found = readBack(where, params, fresh);
    } catch (const std::exception& e) {
        res.status = refusalOf(e);
        res.detail = describe(e);
        return res;
    }
    if (found < 0) {
        res.status = RowWriteResult::Status::ServerError;
        res.detail = QStringLiteral("The columns of the table have changed since it was opened.");
        return res;
    }
    res.rows = found;
    // Without a key, finding nothing may only mean that some value changed, so the row is kept.
    // With a key, nothing found means the row was deleted, and it leaves the grid.
    if (found == 0) {
        if (key_.empty()) {
            res.status = RowWriteResult::Status::NoRowMatched;
            return res;
        }
        res.status = RowWriteResult::Status::RowGone;
        forgetRow(row, id);
        return res;
    }
    if (found > 1) {
        res.status = RowWriteResult::Status::ManyRowsMatched;
        return res;
    }
    pending_.erase(id);
    unsure_.erase(id);
    replaceStored(id, std::move(fresh));
    return res;
}

// Reorders order_ by one column's stored values; pending edits play no part. The sort runs on
// positions into order_, so keys and isNull are indexed by position, and the result is mapped back
// to ids at the end. stable_sort keeps equal rows in their current order, so an earlier sort acts
// as a tiebreak.
void RowSet::sortBy(int column, bool ascending)
{
    const odbc::ColumnInfo& col = this->column(column);
    const std::size_t n = order_.size();
    std::vector<std::uint32_t> positions(n);
    std::iota(positions.begin(), positions.end(), 0u);

    if (valueTypeOf(col) == ValueType::Text) {
        // Text in the reader's order: one collation key per row, compared many times.
        QCollator collator;
        collator.setNumericMode(true);
        std::vector<QCollatorSortKey> keys;
        std::vector<char> isNull(n, 0);
        keys.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const odbc::CellView v = storedById(order_[i], column);
            isNull[i] = v.kind == odbc::Kind::Null;
            keys.push_back(collator.sortKey(
                QString::fromUtf8(v.bytes.data(), static_cast<qsizetype>(v.bytes.size()))));
        }
        auto less = [&](std::uint32_t a, std::uint32_t b) {
            // Nulls sort first when ascending. The descending comparator swaps its arguments,
            // which puts them last.
            if (isNull[a] || isNull[b])
                return isNull[a] && !isNull[b];
            const int c = keys[a].compare(keys[b]);
            if (c != 0)
                return c < 0;
            // Texts that the collator ranks equal are ordered by their bytes, so distinct texts
            // never tie.
            const odbc::CellView x = storedById(order_[a], column),
                                 y = storedById(order_[b], column);
            return x.bytes < y.bytes;
        };
        if (ascending)
            std::stable_sort(positions.begin(), positions.end(), less);
        else
            std::stable_sort(positions.begin(), positions.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    } else {
        auto cmp = [&](std::uint32_t a, std::uint32_t b) {
            return compareValues(col, storedById(order_[a], column), storedById(order_[b], column));
        };
        if (ascending)
            std::stable_sort(positions.begin(), positions.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return cmp(a, b) < 0; });
        else
            std::stable_sort(positions.begin(), positions.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return cmp(a, b) > 0; });
    }
    std::vector<std::uint32_t> sorted(n);
    for (std::size_t i = 0; i < n; ++i)
        sorted[i] = order_[positions[i]];
    order_ = std::move(sorted);
}

// An estimate from capacities: segment buffers, the order and the replaced bitmap, and each
// replaced value's size plus its byte buffer. Map nodes and column metadata are not counted.
std::size_t RowSet::memoryBytes() const
{
    std::size_t total = order_.capacity() * sizeof(std::uint32_t) + replacedBits_.capacity() * 8;
    for (const ColumnStore& cs : store_)
        for (const Segment& s : cs.segments)
            total += s.nulls.capacity() * 8 + s.integers.capacity() * 8 + s.reals.capacity() * 8 +
                     s.ends.capacity() * 4 + s.bytes.capacity();
    for (const auto& [id, values] : replaced_)
        for (const odbc::Value& v : values)
            total += sizeof(odbc::Value) + v.bytes.capacity();
    return total;
}

// Example: text "abc" with problem "not a number" in column "qty" yields: The value "abc" cannot
// be stored in the column "qty" (its type description): not a number.
QString describeRefusedValue(const RowSet& rows, int column, const QString& text,
                             const QString& problem)
{
    return QStringLiteral("The value \"%1\" cannot be stored in the column \"%2\" (%3): %4")
        .arg(text, rows.columnName(column), typeDescription(rows.column(column)), problem);
}

// Builds the note shown after a successful write that needs a remark. Plain success and
// FoundNotSaved give an empty string, as does any failed write.
QString describeWritten(const RowSet&, const RowWriteResult& result)
{
    using A = RowWriteResult::Action;
    if (!result.ok())
        return {};
    const bool isDelete = result.action == A::Delete;
    const QString done = result.action == A::Insert ? QStringLiteral("The new row was saved")
                         : isDelete                 ? QStringLiteral("The row was deleted")
                                                    : QStringLiteral("The row was saved");
    switch (result.after) {
    case RowWriteResult::After::Nothing:
    case RowWriteResult::After::FoundNotSaved:
        return {};
    case RowWriteResult::After::ConnectionFailed:
        return done +
               QStringLiteral(
                   " on the server, but the connection failed right afterwards.\n\nThe driver "
                   "said: ") +
               result.afterDetail +
               QStringLiteral(
                   "\n\nIf the next change is refused as well, go back and open the table again.");
    case RowWriteResult::After::ReadBackFailed:
        return done +
               QStringLiteral(
                   " on the server, but reading it back afterwards failed, so the row shows the "
                   "values as typed. Open the table again to see the values the server gave "
                   "it.\n\nThe driver said: ") +
               result.afterDetail;
    case RowWriteResult::After::FoundSaved:
        return QStringLiteral("The connection failed while the server was confirming the change. "
                              "Tabulon asked the "
                              "server afterwards: %1%2.\n\nThe driver said: ")
                   .arg(done.at(0).toLower() + done.mid(1),
                        isDelete ? QString() : QStringLiteral(", once (it was not sent again)")) +
               result.afterDetail;
    }
    return {};
}

// leaving is true when the person is moving away from the row. The reminder that changes are kept,
// and the promise to ask the server on the next leave, are then left out.
QString describeRefusal(const RowSet& rows, const RowWriteResult& result, bool leaving)
{
    using S = RowWriteResult::Status;
    using A = RowWriteResult::Action;
    QString head;
    switch (result.action) {
    case A::Update:
        head = QStringLiteral("The row was not saved");
        break;
    case A::Insert:
        head = QStringLiteral("The new row was not saved");
        break;
    case A::Delete:
        head = QStringLiteral("The row was not deleted");
        break;
    case A::Reload:
        head = QStringLiteral("The row could not be read again from the server");
        break;
    }
    // Only updates and inserts leave pending edits behind that can be kept.
    const bool keeps = result.action == A::Update || result.action == A::Insert;
    const QString kept =
        keeps && !leaving
            ? QStringLiteral("\n\nYour changes are kept in the row: correct them, or press Esc "
                             "to drop them.")
            : QString();
    switch (result.status) {
    case S::Written:
        return {};
    case S::InvalidValue:
        return head + QStringLiteral(": ") +
               describeRefusedValue(rows, result.column, result.value, result.detail) + kept;
    case S::ServerError:
        // The commit's answer was lost, and the server, asked afterwards, did not hold the change.
        if (result.after == RowWriteResult::After::FoundNotSaved)
            return head +
                   QStringLiteral(
                       ": the connection failed while the server was confirming the change, and "
                       "the server, asked afterwards, does not hold it. Nothing was changed.\n\n"
                       "The driver said: ") +
                   result.detail + kept;
        return head + QStringLiteral(" because the server refused it:\n\n") + result.detail + kept;
    case S::OutcomeUnknown: {
        const QString what = result.action == A::Insert   ? QStringLiteral("the new row was saved")
                             : result.action == A::Delete ? QStringLiteral("the row was deleted")
                                                          : QStringLiteral("the row was saved");
        QString text =
            QStringLiteral(
                "It is not known whether %1: the connection failed while the server was "
                "confirming the change, and the server could not be asked afterwards.\n\n"
                "The driver said: ")
                .arg(what) +
            result.detail;
        if (result.action == A::Delete)
            return text + QStringLiteral(
                              "\n\nOpen the table again to see whether the row is still there.");
        if (!leaving)
            text += result.action == A::Insert
                        ? QStringLiteral("\n\nWhen you leave the row again, Tabulon first asks the "
                                         "server whether it holds "
                                         "the new row, and inserts it only if it does not.")
                        : QStringLiteral("\n\nWhen you leave the row again, Tabulon first asks the "
                                         "server whether it holds "
                                         "your changes, and writes them only if it does not.");
        return text + kept;
    }
    case S::NoRowMatched:
        if (result.action == A::Insert)
            return head +
                   QStringLiteral(
                       ": the server reported that no row was inserted. Nothing was changed.") +
                   kept;
        // This case arises only from reloadRow on a table without a key; with a key the row is
        // reported as gone instead.
        if (result.action == A::Reload)
            return head +
                   QStringLiteral(
                       ": no row on the server holds the values that were read, and the table "
                       "has no key to find it by, so it was changed or deleted by someone "
                       "else. Open the table again to see the server's rows.");
        return head +
               QStringLiteral(": it was changed or deleted by someone else since it was read. "
                              "Nothing was changed.") +
               kept;
    case S::ManyRowsMatched:
        return head +
               QStringLiteral(": it matches more than one row of the table, because the table has "
                              "duplicate rows and no key. Nothing was changed.") +
               kept;
    case S::CannotIdentify:
        return head +
               QStringLiteral(
                   ": the table has no key and no column whose values can be compared, so "
                   "this row cannot be told apart from the others. Nothing was changed.") +
               kept;
    case S::Locked:
        return head +
               QStringLiteral(
                   ": the table is locked by another user or program that is changing it "
                   "at this moment, and the lock was not released in time. Nothing was "
                   "changed.%1\n\nThe server said: ")
                   .arg(keeps ? QStringLiteral(" Leave the row again to try once more.")
                              : QString()) +
               result.detail + kept;
    case S::CountUnknown:
        return head +
               QStringLiteral(
                   ": the driver could not tell how many rows the statement affected, so it "
                   "was undone. Nothing was changed.") +
               kept;
    // RowGone comes only from reloadRow, which has already removed the row from the order.
    case S::RowGone:
        return QStringLiteral(
            "The row was deleted by someone else; it has been removed from the grid.");
    }
    return head;
}

} // namespace tabulon
