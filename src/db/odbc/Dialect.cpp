#include "Dialect.h"
#include "Odbc.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cctype>

namespace odbc {

static_assert(sqltype::Char == SQL_CHAR && sqltype::Numeric == SQL_NUMERIC &&
              sqltype::Decimal == SQL_DECIMAL && sqltype::Integer == SQL_INTEGER &&
              sqltype::SmallInt == SQL_SMALLINT && sqltype::Float == SQL_FLOAT &&
              sqltype::Real == SQL_REAL && sqltype::Double == SQL_DOUBLE &&
              sqltype::Date == SQL_DATE && sqltype::Time == SQL_TIME &&
              sqltype::Timestamp == SQL_TIMESTAMP && sqltype::VarChar == SQL_VARCHAR);
static_assert(sqltype::TypeDate == SQL_TYPE_DATE && sqltype::TypeTime == SQL_TYPE_TIME &&
              sqltype::TypeTimestamp == SQL_TYPE_TIMESTAMP &&
              sqltype::LongVarChar == SQL_LONGVARCHAR && sqltype::Binary == SQL_BINARY &&
              sqltype::VarBinary == SQL_VARBINARY && sqltype::LongVarBinary == SQL_LONGVARBINARY &&
              sqltype::BigInt == SQL_BIGINT && sqltype::TinyInt == SQL_TINYINT &&
              sqltype::Bit == SQL_BIT && sqltype::WChar == SQL_WCHAR &&
              sqltype::WVarChar == SQL_WVARCHAR && sqltype::WLongVarChar == SQL_WLONGVARCHAR &&
              sqltype::Guid == SQL_GUID);

namespace {

std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The statement text without the blanks and semicolons it ends with.
std::string_view withoutEnd(std::string_view sql)
{
    std::size_t end = sql.size();
    while (end > 0 &&
           (sql[end - 1] == ';' || std::isspace(static_cast<unsigned char>(sql[end - 1]))))
        --end;
    return sql.substr(0, end);
}

} // namespace

Dialect dialectOf(std::string_view dbmsName)
{
    const std::string name = lower(dbmsName);
    if (name.find("sql server") != std::string::npos)
        return Dialect::SqlServer;
    if (name == "sqlite")
        return Dialect::Sqlite;
    return Dialect::Other;
}

bool isLockConflict(const Error& error)
{
    if (error.sqlState() == "HYT00" || error.sqlState() == "40001")
        return true;
    for (const DiagnosticRecord& r : error.records()) {
        if (r.sqlState == "HYT00" || r.nativeError == 1222 || r.nativeError == 1205)
            return true;
        // SQLite's SQLITE_BUSY and SQLITE_LOCKED.
        if ((r.nativeError == 5 || r.nativeError == 6) &&
            r.message.find("locked") != std::string::npos)
            return true;
        if (r.message.find("due to lock timeout") !=
            std::string::npos) // 1222 as PostgreSQL-based servers word it
            return true;
    }
    return false;
}

std::string lockTimeoutStatement(Dialect dialect, long long milliseconds)
{
    if (dialect == Dialect::Sqlite)
        return {};
    // Any other server is asked as SQL Server would be; one without the setting refuses it,
    // and the driver's time limit alone bounds the wait.
    return "SET LOCK_TIMEOUT " + std::to_string(milliseconds) + ";";
}

double realMatchMargin(Dialect dialect)
{
    return dialect == Dialect::Sqlite ? 1e-14 : 0.0;
}

std::optional<std::string> ownCountBatch(Dialect dialect, std::string_view sql)
{
    if (dialect != Dialect::SqlServer)
        return std::nullopt;
    // SQL Server reports a row count for every statement a trigger runs (unless the trigger sets
    // NOCOUNT ON), as DONEINPROC tokens ahead of the statement's own DONE. FreeTDS keeps the
    // last count it saw: in a plain batch that is the trigger's last statement's, so an edit of
    // one row could look like several and be refused, or a statement that matched nothing could
    // look like one that wrote a row. @@ROWCOUNT right after the statement, in the same batch,
    // is the statement's own count whatever its triggers did; SCOPE_IDENTITY() likewise is the
    // statement's own identity value (a trigger runs in a scope of its own, and @@IDENTITY
    // would give the last value a trigger generated in any table).
    return std::string(withoutEnd(sql)) + ";\nSELECT @@ROWCOUNT AS [" +
           std::string(kOwnRowsColumn) + "], SCOPE_IDENTITY() AS [own_identity];";
}

std::string lastIdentityQuery(Dialect dialect)
{
    switch (dialect) {
    case Dialect::SqlServer:
        // SCOPE_IDENTITY() is NULL after a prepared (sp_executesql) insert.
        return "SELECT @@IDENTITY;";
    case Dialect::Sqlite:
        return "SELECT last_insert_rowid();";
    case Dialect::Other:
        break;
    }
    return {};
}

std::string schemaCatchUpTable(Dialect dialect)
{
    return dialect == Dialect::Sqlite ? "sqlite_master" : std::string();
}

} // namespace odbc
