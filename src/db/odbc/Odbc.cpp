#include "Odbc.h"
#include "FreeTdsPort.h"
#include "OdbcDetail.h"
#include "ResultSetImpl.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <map>
#include <mutex>

namespace odbc {

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Error, Value

Error::Error(std::string description, std::string sqlState, int nativeError,
             std::vector<DiagnosticRecord> records)
    : description_(std::move(description)), sqlState_(std::move(sqlState)),
      nativeError_(nativeError), records_(std::move(records))
{
}

Value Value::fromView(const CellView& c)
{
    Value v;
    v.kind = c.kind;
    v.integer = c.integer;
    v.real = c.real;
    v.bytes.assign(c.bytes.data(), c.bytes.size());
    return v;
}

namespace detail {

// ---------------------------------------------------------------------------------------------
// Environment, connection handle

std::shared_ptr<EnvHandle> sharedEnvironment()
{
    static std::mutex mutex;
    static std::weak_ptr<EnvHandle> current;
    std::lock_guard lock(mutex);
    if (auto env = current.lock())
        return env;
    SQLHANDLE h = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
        throw Error("The ODBC driver manager could not set up an environment.");
    auto env = std::make_shared<EnvHandle>(h);
    check(SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, h, "SQLSetEnvAttr");
    current = env;
    return env;
}

ConnectedDbc::~ConnectedDbc()
{
    if (!dbc)
        return;
    if (connected && inTransaction)
        SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK);
    if (connected)
        SQLDisconnect(dbc.get());
}

StmtHandle newStatement(const ConnectedDbc& c)
{
    if (!c.connected)
        throw Error("The connection is closed.");
    SQLHANDLE h = SQL_NULL_HANDLE;
    check(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc.get(), &h), SQL_HANDLE_DBC, c.dbc.get(),
          "SQLAllocHandle", c.calls);
    StmtHandle stmt(h);
    // A driver that cannot limit its statements (SQLite's) refuses or ignores the attribute;
    // the statement then runs as it would without it.
    if (c.queryTimeout > 0)
        SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(c.queryTimeout),
                       SQL_IS_UINTEGER);
    return stmt;
}

// Whether text survives the wide calls to this driver: a statement with a Greek letter and an
// emoji goes through SQLNativeSqlW and must come back unchanged.
bool wideCallsCarryText(SQLHDBC dbc)
{
    std::u16string probe = u"SELECT N'\u03A9\U0001F600';";
    std::u16string out(probe.size() * 4 + 16, u'\0');
    SQLINTEGER length = 0;
    // The buffer is twice what is announced: the driver manager's conversion for drivers
    // without wide calls writes past the length it is given.
    const SQLRETURN rc = SQLNativeSqlW(dbc, wide(probe), SQLINTEGER(probe.size()), wide(out),
                                       SQLINTEGER(out.size() / 2), &length);
    if (!SQL_SUCCEEDED(rc) || length < 0)
        return true; // the driver cannot say: keep to the wide calls
    out.resize(std::min<std::size_t>(std::size_t(length), out.size()));
    return out == probe;
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Connection

struct Connection::Impl {
    std::shared_ptr<ConnectedDbc> dbc;
    std::optional<std::string> dbmsName;
    std::optional<Dialect> dialect;

    ConnectedDbc& live() const
    {
        if (!dbc || !dbc->connected)
            throw Error("The connection is closed.");
        return *dbc;
    }
    TextCalls calls() const { return dbc->calls; }
    std::string infoText(SQLUSMALLINT what) const;
};

namespace {

// Every row of a result, owned.
std::vector<std::vector<Value>> allRows(ResultSet rs)
{
    std::vector<std::vector<Value>> rows;
    const std::size_t n = rs.columns().size();
    while (rs.fetchBlock()) {
        for (std::size_t r = 0; r < rs.blockRows(); ++r) {
            std::vector<Value> row;
            row.reserve(n);
            for (std::size_t c = 0; c < n; ++c)
                row.push_back(Value::fromView(rs.cell(r, c)));
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::string textOf(const std::vector<Value>& row, std::size_t column)
{
    return column < row.size() && row[column].kind == Kind::Text ? row[column].bytes
                                                                 : std::string();
}

std::int64_t integerOf(const std::vector<Value>& row, std::size_t column, std::int64_t fallback)
{
    if (column >= row.size())
        return fallback;
    const Value& v = row[column];
    if (v.kind == Kind::Integer)
        return v.integer;
    if (v.kind == Kind::Real)
        return std::int64_t(v.real);
    if (v.kind == Kind::Text) {
        std::int64_t x = 0;
        const char* b = v.bytes.data();
        auto [ptr, ec] = std::from_chars(b, b + v.bytes.size(), x);
        if (ec == std::errc())
            return x;
    }
    return fallback;
}

} // namespace

std::string Connection::Impl::infoText(SQLUSMALLINT what) const
{
    ConnectedDbc& c = live();
    SQLSMALLINT length = 0;
    if (c.calls == TextCalls::Narrow) {
        std::string text(512, '\0');
        check(SQLGetInfo(c.dbc.get(), what, text.data(), SQLSMALLINT(text.size()), &length),
              SQL_HANDLE_DBC, c.dbc.get(), "SQLGetInfo", c.calls);
        text.resize(std::min(text.size() - 1, std::size_t(std::max<SQLSMALLINT>(length, 0))));
        return text;
    }
    std::u16string text(512, u'\0');
    check(SQLGetInfoW(c.dbc.get(), what, text.data(), SQLSMALLINT(text.size() * sizeof(char16_t)),
                      &length),
          SQL_HANDLE_DBC, c.dbc.get(), "SQLGetInfo", c.calls);
    text.resize(std::min(text.size() - 1,
                         std::size_t(std::max<SQLSMALLINT>(length, 0)) / sizeof(char16_t)));
    return toUtf8(text);
}

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

template <class Impl> static Impl& usable(const std::unique_ptr<Impl>& impl)
{
    if (!impl)
        throw Error("The connection is closed.");
    impl->live();
    return *impl;
}

Connection Connection::open(const std::string& connectionString)
{
    auto c = std::make_shared<ConnectedDbc>();
    c->env = sharedEnvironment();
    SQLHANDLE h = SQL_NULL_HANDLE;
    check(SQLAllocHandle(SQL_HANDLE_DBC, c->env->get(), &h), SQL_HANDLE_ENV, c->env->get(),
          "SQLAllocHandle");
    c->dbc = DbcHandle(h);

    std::u16string text = toUtf16(detail::withDriverOptions(c->env->get(), connectionString));
    const SQLSMALLINT length =
        text.size() <= std::size_t(SHRT_MAX) ? SQLSMALLINT(text.size()) : SQLSMALLINT(SQL_NTS);
    SQLRETURN rc = SQL_ERROR;
    {
        ConnectEnvironment environment(c->env->get(), connectionString); // FreeTDS's default port
        rc = SQLDriverConnectW(h, nullptr, wide(text), length, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT);
    }
    check(rc, SQL_HANDLE_DBC, h, "SQLDriverConnect");
    if (rc == SQL_NO_DATA)
        throw Error("The driver did not open the connection.");
    c->connected = true;
    c->calls = wideCallsCarryText(h) ? TextCalls::Wide : TextCalls::Narrow;

    auto impl = std::make_unique<Impl>();
    impl->dbc = std::move(c);
    return Connection(std::move(impl));
}

long long Connection::execute(const std::string& sql, const std::vector<Param>& params)
{
    Impl& self = usable(impl_);
    const TextCalls calls = self.calls();
    StmtHandle stmt = newStatement(*self.dbc);
    BoundParams bound;
    SQLRETURN rc = execDirect(stmt, sql, bound, params, calls);
    long long affected = 0;
    if (rc != SQL_NO_DATA) {
        SQLLEN count = -1;
        checkStmt(SQLRowCount(stmt.get(), &count), stmt, "SQLRowCount", calls);
        affected = count;
    }
    // A refusal of a later part of the batch comes with the later results: read them all.
    drainResults(stmt, calls);
    return affected;
}

namespace {

// An integer column of the current row, read as bigint; nullopt for NULL.
std::optional<std::int64_t> integerColumn(const StmtHandle& stmt, SQLUSMALLINT column,
                                          TextCalls calls)
{
    SQLBIGINT value = 0;
    SQLLEN indicator = 0;
    checkStmt(SQLGetData(stmt.get(), column, SQL_C_SBIGINT, &value, sizeof value, &indicator), stmt,
              "SQLGetData", calls);
    if (indicator == SQL_NULL_DATA)
        return std::nullopt;
    return std::int64_t(value);
}

// The name of a result column, through the call the driver takes.
std::string resultColumnName(const StmtHandle& stmt, SQLUSMALLINT column, TextCalls calls)
{
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (calls == TextCalls::Narrow) {
        std::string name(128, '\0');
        checkStmt(SQLDescribeCol(stmt.get(), column, reinterpret_cast<SQLCHAR*>(name.data()),
                                 SQLSMALLINT(name.size()), &length, &type, &size, &digits,
                                 &nullable),
                  stmt, "SQLDescribeCol", calls);
        name.resize(
            std::min<std::size_t>(name.size() - 1, std::size_t(std::max<SQLSMALLINT>(length, 0))));
        return name;
    }
    std::u16string name(128, u'\0');
    checkStmt(SQLDescribeColW(stmt.get(), column, wide(name), SQLSMALLINT(name.size()), &length,
                              &type, &size, &digits, &nullable),
              stmt, "SQLDescribeCol", calls);
    name.resize(
        std::min<std::size_t>(name.size() - 1, std::size_t(std::max<SQLSMALLINT>(length, 0))));
    return toUtf8(name);
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

WriteOutcome Connection::executeWrite(const std::string& sql, const std::vector<Param>& params,
                                      bool wantIdentity)
{
    const std::optional<std::string> batch = ownCountBatch(dialect(), sql);
    Impl& self = usable(impl_);
    const TextCalls calls = self.calls();
    WriteOutcome outcome;
    if (!batch) {
        // SQLite counts a statement's own rows (its triggers' changes are not in it), and its
        // last_insert_rowid() is the statement's own once the triggers are done.
        outcome.rows = execute(sql, params);
        if (wantIdentity && outcome.rows > 0) {
            try {
                outcome.identity = lastIdentity();
            } catch (const Error&) {
                // Written all the same; the value shows once the row is read again.
            }
        }
        return outcome;
    }

    StmtHandle stmt = newStatement(*self.dbc);
    BoundParams bound;
    SQLRETURN rc = execDirect(stmt, *batch, bound, params, calls);
    bool counted = false;
    // Every result in turn, so that a refusal from a later part of the batch or from a trigger
    // raises its error; a trigger's own result sets are passed over.
    auto readOwnCount = [&] {
        SQLSMALLINT columns = 0;
        checkStmt(SQLNumResultCols(stmt.get(), &columns), stmt, "SQLNumResultCols", calls);
        if (counted || columns != 2 ||
            !sameNameIgnoringCase(resultColumnName(stmt, 1, calls), kOwnRowsColumn))
            return false;
        if (checkStmt(SQLFetch(stmt.get()), stmt, "SQLFetch", calls) == SQL_NO_DATA)
            return false;
        outcome.rows = integerColumn(stmt, 1, calls).value_or(-1);
        if (wantIdentity) {
            try {
                outcome.identity = integerColumn(stmt, 2, calls);
            } catch (const Error&) {
                // Beyond bigint (a numeric identity): the row shows it once read again.
            }
        }
        counted = true;
        return false; // on to the end, for the refusals after it
    };
    if (rc != SQL_NO_DATA)
        walkResults(stmt, rc, calls, readOwnCount);
    return outcome;
}

// Before a query, the step a server needs to see another connection's schema change (see
// schemaCatchUpTable()): a catalogue call asking for one table name, without SQL of its own.
template <class Impl> static void catchUpWithSchemaChanges(Impl& self, Dialect dialect)
{
    const std::string table = schemaCatchUpTable(dialect);
    if (table.empty())
        return;
    const TextCalls calls = self.calls();
    StmtHandle stmt = newStatement(*self.dbc);
    CallText name(table, calls);
    catalogueCall(stmt, calls, "SQLTables", SQLTables, SQLTablesW, &name, nullptr, 0);
}

ResultSet Connection::query(const std::string& sql, const std::vector<Param>& params)
{
    Impl& self = usable(impl_);
    catchUpWithSchemaChanges(self, dialect());
    auto bound = std::make_shared<BoundParams>();
    auto run = [sql, params, bound, calls = self.calls()](const StmtHandle& stmt) {
        return execDirect(stmt, sql, *bound, params, calls);
    };
    return ResultSet(ResultSet::Impl::start(self.dbc, std::move(run)));
}

std::vector<std::pair<std::string, std::string>> Connection::tables()
{
    Impl& self = usable(impl_);
    auto run = [calls = self.calls()](const StmtHandle& stmt) {
        return catalogueCall(stmt, calls, "SQLTables", SQLTables, SQLTablesW, nullptr, nullptr, 0);
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& row : allRows(ResultSet(ResultSet::Impl::start(self.dbc, run))))
        pairs.emplace_back(textOf(row, 3), textOf(row, 2)); // TABLE_TYPE, TABLE_NAME
    return pairs;
}

namespace {

// A unique index as the catalogue lists it: its place in the listing and its columns with their
// positions in it.
struct UniqueIndex {
    std::size_t order = 0;
    std::vector<std::pair<std::int64_t, std::string>> columns;
};

// The columns of the narrowest index whose columns are all NOT NULL (the catalogue's first among
// equals), in index order; none when no index qualifies.
std::vector<std::string> narrowestIndex(const std::map<std::string, UniqueIndex>& indexes,
                                        const std::map<std::string, bool>& notNull)
{
    const UniqueIndex* best = nullptr;
    for (const auto& [indexName, index] : indexes) {
        const bool allNotNull =
            std::all_of(index.columns.begin(), index.columns.end(), [&](const auto& c) {
                auto it = notNull.find(c.second);
                return it != notNull.end() && it->second;
            });
        if (!allNotNull)
            continue;
        if (!best || index.columns.size() < best->columns.size() ||
            (index.columns.size() == best->columns.size() && index.order < best->order))
            best = &index;
    }
    if (!best)
        return {};
    auto columns = best->columns;
    std::stable_sort(columns.begin(), columns.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> key;
    for (auto& c : columns)
        key.push_back(std::move(c.second));
    return key;
}

} // namespace

std::vector<std::string> Connection::keyColumns(const std::string& table)
{
    Impl& self = usable(impl_);
    const TextCalls calls = self.calls();
    auto name = std::make_shared<CallText>(table, calls);

    // The primary key, in key order.
    auto primary = [name, calls](const StmtHandle& stmt) {
        return catalogueCall(stmt, calls, "SQLPrimaryKeys", SQLPrimaryKeys, SQLPrimaryKeysW,
                             name.get());
    };
    std::vector<std::pair<std::int64_t, std::string>> keyed;
    for (const auto& row : allRows(ResultSet(ResultSet::Impl::start(self.dbc, primary))))
        keyed.emplace_back(integerOf(row, 4, 0), textOf(row, 3)); // KEY_SEQ, COLUMN_NAME
    if (!keyed.empty()) {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> key;
        for (auto& k : keyed)
            key.push_back(std::move(k.second));
        return key;
    }

    // Else a unique index whose columns are all NOT NULL.
    auto statistics = [name, calls](const StmtHandle& stmt) {
        return catalogueCall(stmt, calls, "SQLStatistics", SQLStatistics, SQLStatisticsW,
                             name.get(), SQLUSMALLINT(SQL_INDEX_UNIQUE), SQLUSMALLINT(SQL_QUICK));
    };
    std::map<std::string, UniqueIndex> indexes;
    for (const auto& row : allRows(ResultSet(ResultSet::Impl::start(self.dbc, statistics)))) {
        if (integerOf(row, 6, SQL_TABLE_STAT) == SQL_TABLE_STAT) // TYPE
            continue;
        if (integerOf(row, 3, 1) != SQL_FALSE) // NON_UNIQUE
            continue;
        const std::string column = textOf(row, 8);
        if (column.empty())
            continue; // an index on an expression names no column
        auto [it, added] = indexes.try_emplace(textOf(row, 5)); // INDEX_NAME
        if (added)
            it->second.order = indexes.size();
        it->second.columns.emplace_back(integerOf(row, 7, 0), column); // ORDINAL_POSITION
    }
    if (indexes.empty())
        return {};

    // The NOT NULL columns, from the column catalogue, where the table name is a pattern:
    // '_' and '%' in it are escaped when the driver has an escape character.
    const std::string escape = self.infoText(SQL_SEARCH_PATTERN_ESCAPE);
    std::string pattern;
    for (char ch : table) {
        if (escape.size() == 1 && (ch == '_' || ch == '%' || ch == escape[0]))
            pattern.push_back(escape[0]);
        pattern.push_back(ch);
    }
    auto patternText = std::make_shared<CallText>(pattern, calls);
    auto columnsOf = [patternText, calls](const StmtHandle& stmt) {
        return catalogueCall(stmt, calls, "SQLColumns", SQLColumns, SQLColumnsW, patternText.get(),
                             nullptr, 0);
    };
    std::map<std::string, bool> notNull;
    for (const auto& row : allRows(ResultSet(ResultSet::Impl::start(self.dbc, columnsOf)))) {
        if (textOf(row, 2) == table) // the pattern may still match more than this table
            notNull[textOf(row, 3)] = integerOf(row, 10, SQL_NULLABLE_UNKNOWN) == SQL_NO_NULLS;
    }

    return narrowestIndex(indexes, notNull);
}

static void setAutocommit(ConnectedDbc& c, bool on)
{
    check(
        SQLSetConnectAttr(c.dbc.get(), SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                          SQL_IS_UINTEGER),
        SQL_HANDLE_DBC, c.dbc.get(), "SQLSetConnectAttr", c.calls);
}

void Connection::setQueryTimeout(std::chrono::seconds limit)
{
    usable(impl_).dbc->queryTimeout = limit.count() > 0 ? SQLULEN(limit.count()) : 0;
}

void Connection::beginTransaction()
{
    ConnectedDbc& c = *usable(impl_).dbc;
    setAutocommit(c, false);
    c.inTransaction = true;
}

static void endTransaction(ConnectedDbc& c, SQLSMALLINT completion)
{
    check(SQLEndTran(SQL_HANDLE_DBC, c.dbc.get(), completion), SQL_HANDLE_DBC, c.dbc.get(),
          "SQLEndTran", c.calls);
    c.inTransaction = false;
    try {
        setAutocommit(c, true);
    } catch (const Error& e) {
        if (completion == SQL_COMMIT)
            throw ErrorAfterCommit(e); // the server has the transaction's work all the same
        throw;
    }
}

void Connection::commit()
{
    endTransaction(*usable(impl_).dbc, SQL_COMMIT);
}

void Connection::rollback()
{
    endTransaction(*usable(impl_).dbc, SQL_ROLLBACK);
}

std::string Connection::dbmsName()
{
    Impl& self = usable(impl_);
    if (!self.dbmsName)
        self.dbmsName = self.infoText(SQL_DBMS_NAME);
    return *self.dbmsName;
}

Dialect Connection::dialect()
{
    Impl& self = usable(impl_);
    if (!self.dialect)
        self.dialect = dialectOf(dbmsName());
    return *self.dialect;
}

std::optional<std::int64_t> Connection::lastIdentity()
{
    const std::string sql = lastIdentityQuery(dialect());
    if (sql.empty())
        return std::nullopt;
    const auto rows = allRows(query(sql));
    if (rows.empty() || rows.front().empty() || rows.front().front().isNull())
        return std::nullopt;
    const Value& v = rows.front().front();
    if (v.kind == Kind::Integer)
        return v.integer;
    if (v.kind == Kind::Real)
        return std::int64_t(v.real);
    std::int64_t x = 0;
    std::string_view text = v.bytes;
    if (auto dot = text.find('.'); dot != std::string_view::npos)
        text = text.substr(0, dot); // numeric(38,0) may come as "7" or "7.0"
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (ec != std::errc())
        return std::nullopt;
    return x;
}

} // namespace odbc
