/*
 * Measures how fast a bare ODBC fetch reads a whole table, and how long a single-row update takes
 * to commit. measureFetchFloor opens its own connection and binds every column into column-wise
 * arrays that chooseBinding sizes from a FetchSettings. It then fetches block by block, counting
 * rows and text values that did not fit. searchFetchFloor calls it for each candidate, keeps the
 * best time per settings key, and walks the settings one dimension at a time, carrying the fastest
 * choice forward. measureUpdateFloor times UPDATE plus commit pairs on one connection.
 */
#include "FetchFloor.h"

#include "BareOdbc.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

// The binding of one result column. It holds the C type and the bytes per row slot, plus a buffer
// of width × blockRows bytes and one length or indicator per row. Both buffers are handed to
// SQLBindCol, so they must stay unresized while the statement fetches.
struct Bound {
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLLEN width = 0;
    std::vector<unsigned char> data;
    std::vector<SQLLEN> indicator;
};

// The C type and buffer width of one column under the settings.
void chooseBinding(Bound& b, SQLSMALLINT type, SQLULEN size, const FetchSettings& s)
{
    const SQLSMALLINT textType = s.wideText ? SQL_C_WCHAR : SQL_C_CHAR;
    // Bytes per character of the text form: UTF-16 units, or up to 4 bytes of UTF-8.
    const SQLLEN unit = s.wideText ? 2 : 4;
    switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT:
        // Integers and bits go into 8-byte SBIGINT slots. As text they get 24 bytes, which is room
        // for the 20 characters of the most negative 64-bit value plus the terminator.
        b.cType = s.numbersAsText ? SQL_C_CHAR : SQL_C_SBIGINT;
        b.width = s.numbersAsText ? 24 : 8;
        return;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        b.cType = s.numbersAsText ? SQL_C_CHAR : SQL_C_DOUBLE;
        b.width = s.numbersAsText ? 40 : 8;
        return;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        b.cType = textType;
        // The width is the column size in characters plus one for the terminator, times bytes per
        // character. nvarchar(40) gives (40 + 1) × 2 = 82 bytes as wide text, or (40 + 1) × 4 =
        // 164 as narrow text. A size of 0 counts as 1.
        b.width = SQLLEN(std::max<SQLULEN>(size, 1) + 1) * unit;
        return;
    default: // decimals, dates: their text form
        b.cType = textType;
        // Other types get at least 40 characters plus 3. A decimal of size 10 gets (40 + 3) × 2 =
        // 86 bytes as wide text.
        b.width = SQLLEN(std::max<SQLULEN>(size, 40) + 3) * unit;
        return;
    }
}

} // namespace

std::string FetchSettings::describe(bool sqliteDriver) const
{
    std::string d = std::string(wideText ? "WCHAR" : "CHAR") + " text, " +
                    (numbersAsText ? "CHAR" : "SBIGINT") + " numbers, " +
                    std::to_string(blockRows) + " rows a block, " +
                    (cursorAttributes ? "forward-only read-only set" : "default cursor");
    // The StepAPI part is named only when the caller says the driver is SQLite.
    if (sqliteDriver)
        d += stepApi ? ", StepAPI=1" : ", StepAPI=0";
    return d;
}

std::string FetchSettings::key() const
{
    // The letters stand for text w/c, numbers c/n, the block size in digits, cursor f/d and
    // StepAPI s/r. The defaults give "wn1024dr".
    return std::string(wideText ? "w" : "c") + (numbersAsText ? "c" : "n") +
           std::to_string(blockRows) + (cursorAttributes ? "f" : "d") + (stepApi ? "s" : "r");
}

FetchSettings FetchSettings::fromKey(const std::string& key)
{
    FetchSettings s;
    // A key shorter than five characters gives the defaults. Otherwise the first two letters and
    // the last two are read by position, and the number from index 2 up to the first non-digit.
    // For example, "cc256fs" means narrow text, numbers as text, 256 rows, cursor attributes set
    // and StepAPI.
    if (key.size() < 5)
        return s;
    s.wideText = key[0] == 'w';
    s.numbersAsText = key[1] == 'c';
    s.blockRows = std::strtoull(key.c_str() + 2, nullptr, 10);
    s.cursorAttributes = key[key.size() - 2] == 'f';
    s.stepApi = key[key.size() - 1] == 's';
    if (s.blockRows == 0)
        s.blockRows = 1024;
    return s;
}

// Long: one straight sequence of ODBC calls; split up it would only pass the handles around.
FetchFloorResult measureFetchFloor(const std::string& connectionString, const std::string& table,
                                   const FetchSettings& settings)
{
    FetchFloorResult result;
    // "StepAPI=1;" is appended as it stands, with no separator put before it.
    const std::string cs = connectionString + (settings.stepApi ? "StepAPI=1;" : "");
    // The clock starts before connecting and is read after the scope below closes. Connect,
    // execute, every fetch, statement free and disconnect are all counted.
    Clock clock;
    {
        BareConnection connection(cs);
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        odbcCheck(SQLAllocHandle(SQL_HANDLE_STMT, connection.dbc(), &stmt), SQL_HANDLE_DBC,
                  connection.dbc(), "SQLAllocHandle(STMT)");
        // Declared after connection, so it is destroyed first. The statement handle is freed on
        // every exit from the scope, including exceptions, before the connection disconnects.
        struct Free {
            SQLHSTMT h;
            ~Free() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
        } freeStmt{stmt};
        auto set = [&](SQLINTEGER attribute, SQLPOINTER value, const char* what) {
            odbcCheck(SQLSetStmtAttr(stmt, attribute, value, 0), SQL_HANDLE_STMT, stmt, what);
        };
        // Cursor attributes are set before execution, because the execute opens the cursor that
        // they shape.
        if (settings.cursorAttributes) {
            set(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY),
                "SQLSetStmtAttr(CURSOR_TYPE)");
            set(SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY),
                "SQLSetStmtAttr(CONCURRENCY)");
        }
        const std::string sql = "SELECT * FROM [" + table + "];";
        odbcCheck(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                SQL_NTS),
                  SQL_HANDLE_STMT, stmt, "SQLExecDirect");
        SQLSMALLINT columns = 0;
        odbcCheck(SQLNumResultCols(stmt, &columns), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
        set(SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN),
            "SQLSetStmtAttr(ROW_BIND_TYPE)");
        set(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(settings.blockRows)),
            "SQLSetStmtAttr(ROW_ARRAY_SIZE)");
        // Each SQLFetch writes the number of rows in the current block here. The last block can
        // hold fewer rows than blockRows.
        SQLULEN fetched = 0;
        set(SQL_ATTR_ROWS_FETCHED_PTR, &fetched, "SQLSetStmtAttr(ROWS_FETCHED_PTR)");

        // The vector is sized once and its element buffers are never resized afterwards, so the
        // addresses given to SQLBindCol stay valid for every fetch.
        std::vector<Bound> bound(static_cast<std::size_t>(columns));
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c) {
            SQLCHAR name[256];
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            odbcCheck(SQLDescribeCol(stmt, c, name, sizeof name, &nameLength, &type, &size, &digits,
                                     &nullable),
                      SQL_HANDLE_STMT, stmt, "SQLDescribeCol");
            Bound& b = bound[c - 1];
            chooseBinding(b, type, size, settings);
            // Each column's buffer has blockRows slots. A width of 82 × 1024 rows gives 83968
            // bytes for that column.
            b.data.assign(std::size_t(b.width) * settings.blockRows, 0);
            b.indicator.assign(settings.blockRows, 0);
            odbcCheck(SQLBindCol(stmt, c, b.cType, b.data.data(), b.width, b.indicator.data()),
                      SQL_HANDLE_STMT, stmt, "SQLBindCol");
        }

        for (;;) {
            const SQLRETURN rc = SQLFetch(stmt);
            if (rc == SQL_NO_DATA)
                break;
            odbcCheck(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
            // Adds fetched rather than blockRows, so a short last block counts only its real rows.
            result.rows += std::int64_t(fetched);
            for (const Bound& b : bound) {
                if (b.cType != SQL_C_WCHAR && b.cType != SQL_C_CHAR)
                    continue;
                // room is the width minus the terminator: 2 bytes for wide text, 1 for narrow. A
                // non-NULL value counts as overflowed when its length exceeds room or is reported
                // as SQL_NO_TOTAL. Width 82 wide gives room 80, so a value of 82 bytes counts.
                // Numeric bindings are not checked.
                const SQLLEN room = b.width - (b.cType == SQL_C_WCHAR ? 2 : 1);
                for (SQLULEN r = 0; r < fetched; ++r)
                    if (b.indicator[r] != SQL_NULL_DATA &&
                        (b.indicator[r] == SQL_NO_TOTAL || b.indicator[r] > room))
                        ++result.overflowed;
            }
        }
    }
    const Timing t = clock.elapsed();
    result.seconds = t.wall;
    result.cpu = t.cpu;
    return result;
}

FloorSearch searchFetchFloor(const std::string& connectionString, const std::string& table,
                             bool sqliteDriver, int reps, const std::vector<FetchSettings>& only,
                             const std::function<void(const std::string&)>& log)
{
    FloorSearch search;
    // Maps a settings key to its entry in search.tried, so repeated runs of the same settings
    // update one entry.
    std::map<std::string, std::size_t> index; // key -> place in search.tried
    // The first run of a key becomes its entry, and a later run replaces both wall and cpu only
    // when its wall time is lower. rows takes the count of the latest run. An exception from
    // measureFetchFloor leaves measure before anything is recorded.
    auto measure = [&](const FetchSettings& s) {
        const FetchFloorResult r = measureFetchFloor(connectionString, table, s);
        auto [it, added] = index.emplace(s.key(), search.tried.size());
        if (added)
            search.tried.push_back({s, r.seconds, r.cpu});
        FloorSearch::Tried& t = search.tried[it->second];
        if (r.seconds < t.seconds) {
            t.seconds = r.seconds;
            t.cpu = r.cpu;
        }
        search.rows = r.rows;
        if (r.overflowed)
            log("fetch floor (" + s.describe(sqliteDriver) + "): " + std::to_string(r.overflowed) +
                " values longer than their buffers");
    };
    // index.at throws for a key never measured, so callers check index.count first.
    auto bestOf = [&](const FetchSettings& s) { return search.tried[index.at(s.key())].seconds; };

    using Choice = std::function<void(FetchSettings&, int)>;
    struct Dimension {
        int choices;
        Choice apply;
    };
    // In each dimension the default value is choice 0, except block rows, whose default 1024 is
    // choice 1. So every dimension's candidates include the value current already holds.
    std::vector<Dimension> dimensions = {
        {2, [](FetchSettings& s, int k) { s.wideText = k == 0; }},
        {2, [](FetchSettings& s, int k) { s.numbersAsText = k == 1; }},
        {3, [](FetchSettings& s, int k) { s.blockRows = k == 0   ? 256
                                                        : k == 1 ? 1024
                                                                 : 4096; }},
        {2, [](FetchSettings& s, int k) { s.cursorAttributes = k == 1; }},
    };
    // StepAPI is searched only on the SQLite driver; elsewhere it stays off.
    if (sqliteDriver)
        dimensions.push_back({2, [](FetchSettings& s, int k) { s.stepApi = k == 1; }});

    if (!only.empty()) {
        // Measures every setting once per round for reps rounds, so each setting's runs are spread
        // across the whole measuring time. A failing setting is logged and skipped.
        for (int r = 0; r < reps; ++r)
            for (const FetchSettings& s : only) {
                try {
                    measure(s);
                } catch (const std::exception& e) {
                    log("fetch floor (" + s.describe(sqliteDriver) + ") failed: " + e.what());
                }
            }
        // A bestSeconds of 0 means nothing has been picked yet, so the first entry is taken and
        // then any faster one. If every run failed, best stays at the defaults and bestSeconds at
        // 0.
        for (const FloorSearch::Tried& t : search.tried)
            if (search.bestSeconds == 0 || t.seconds < search.bestSeconds) {
                search.best = t.settings;
                search.bestSeconds = t.seconds;
                search.bestCpu = t.cpu;
            }
        return search;
    }
    // Starts from the defaults; after each dimension, current holds its fastest candidate, and the
    // later dimensions vary from there.
    FetchSettings current;
    for (const Dimension& d : dimensions) {
        std::vector<FetchSettings> candidates;
        for (int k = 0; k < d.choices; ++k) {
            FetchSettings s = current;
            d.apply(s, k);
            candidates.push_back(s);
        }
        for (int r = 0; r < reps; ++r)
            for (const FetchSettings& s : candidates) {
                try {
                    measure(s);
                } catch (const std::exception& e) {
                    log("fetch floor (" + s.describe(sqliteDriver) + ") failed: " + e.what());
                }
            }
        // A candidate replaces current only if it was measured and current was not, or if its best
        // time is strictly lower. Ties keep the earlier choice: with 256, 1024 and 4096 timed at
        // 2.1, 1.9 and 1.9 s from current 1024, the choice stays 1024.
        for (const FetchSettings& s : candidates)
            if (index.count(s.key()) &&
                (!index.count(current.key()) || bestOf(s) < bestOf(current)))
                current = s;
    }
    search.best = current;
    // If the final settings were never measured successfully, bestSeconds and bestCpu stay 0.
    if (index.count(current.key())) {
        search.bestSeconds = bestOf(current);
        search.bestCpu = search.tried[index.at(current.key())].cpu;
    }
    return search;
}

std::vector<double> measureUpdateFloor(const std::string& connectionString,
                                       const std::string& table, const std::string& column,
                                       long long id, int times)
{
    // One connection serves every update. With autocommit off, each UPDATE opens a transaction
    // that the following commit ends, and both are inside the timing.
    BareConnection connection(connectionString);
    connection.setAutocommit(false);
    std::vector<double> seconds;
    for (int k = 0; k < times; ++k) {
        // Even k adds one and odd k subtracts one, so four runs give +1 −1 +1 −1 and leave the
        // value as it was. The table, column and id go into the text as given.
        const std::string sql = "UPDATE [" + table + "] SET [" + column + "] = [" + column + "] " +
                                (k % 2 ? "- 1" : "+ 1") + " WHERE [id] = " + std::to_string(id) +
                                ";";
        // Times executing the batch, draining its results and committing; the connection is
        // already open.
        Stopwatch clock;
        connection.exec(sql);
        connection.commit();
        seconds.push_back(clock.seconds());
    }
    return seconds;
}

} // namespace bench
