#pragma once

// Every difference between the kinds of server the program meets (SQL Server and the servers
// that speak its dialect, SQLite behind the same driver name, anything else), in one place: the
// type codes the drivers report, the lock and deadlock codes, how a write learns its own row
// count and identity value, how a connection catches up with another's schema change, and how
// closely floating-point values come back. A connection chooses its dialect once, from the
// server name its driver reports (Connection::dialect()). Plain C++: no Qt, no ODBC headers.

#include <optional>
#include <string>
#include <string_view>

namespace odbc {

class Error;

enum class Dialect {
    SqlServer, // SQL Server and servers that speak its dialect
    Sqlite,
    Other, // nothing of a server's own is assumed; the driver's answers stand
};

// The dialect of a server from its SQL_DBMS_NAME ("Microsoft SQL Server", "SQLite", ...).
Dialect dialectOf(std::string_view dbmsName);

// The SQL type codes of ColumnInfo::sqlType, for code above the layer, which does not see the
// ODBC headers (Dialect.cpp checks each against them).
namespace sqltype {
constexpr short Char = 1;
constexpr short Numeric = 2;
constexpr short Decimal = 3;
constexpr short Integer = 4;
constexpr short SmallInt = 5;
constexpr short Float = 6;
constexpr short Real = 7;
constexpr short Double = 8;
constexpr short Date = 9; // ODBC 2
constexpr short Time = 10;
constexpr short Timestamp = 11;
constexpr short VarChar = 12;
constexpr short TypeDate = 91; // ODBC 3
constexpr short TypeTime = 92;
constexpr short TypeTimestamp = 93;
constexpr short LongVarChar = -1;
constexpr short Binary = -2;
constexpr short VarBinary = -3;
constexpr short LongVarBinary = -4;
constexpr short BigInt = -5;
constexpr short TinyInt = -6;
constexpr short Bit = -7;
constexpr short WChar = -8;
constexpr short WVarChar = -9;
constexpr short WLongVarChar = -10;
constexpr short Guid = -11;
// SQL Server's own codes.
constexpr short SqlServerVariant = -150;        // sql_variant
constexpr short SqlServerUdt = -151;            // CLR types (hierarchyid, geometry, ...)
constexpr short SqlServerXml = -152;            // xml
constexpr short SqlServerTime2 = -154;          // time
constexpr short SqlServerDateTimeOffset = -155; // datetimeoffset
} // namespace sqltype

// Whether a refusal comes from someone else's lock rather than from the row: SQLite's "database
// is locked" and "database table is locked", SQL Server's lock timeout (1222) and deadlock
// (1205), and a statement the driver gave up on (HYT00), which on SQL Server is a lock wait.
// Judged by every server's codes together: a message names its own server's codes only.
bool isLockConflict(const Error& error);

// The statement that bounds the server's own wait for a lock during a write, in milliseconds;
// empty where the server has no such setting (SQLite's wait is its driver's "Timeout").
std::string lockTimeoutStatement(Dialect dialect, long long milliseconds);

// The relative margin within which a floating-point value read back matches the one the server
// holds: 0 where the driver hands values over unrounded. SQLite's driver reads every value
// through its text form, which keeps 15 digits of a double.
double realMatchMargin(Dialect dialect);

// The name of the result column that carries a write's own row count in ownCountBatch().
constexpr std::string_view kOwnRowsColumn = "own_rows";

// The batch that runs one INSERT, UPDATE or DELETE and then reports the rows that statement
// affected itself and the identity value it generated itself, as one result of two columns
// (kOwnRowsColumn and the identity); nullopt where the driver's own row count is already the
// statement's own (SQLite counts no trigger's rows in it).
std::optional<std::string> ownCountBatch(Dialect dialect, std::string_view sql);

// The query for the identity value the last INSERT on the connection generated; empty where the
// server has none known.
std::string lastIdentityQuery(Dialect dialect);

// The table whose catalogue entry a connection asks for before each query so that it sees
// another connection's schema change; empty where the server needs no such step. (SQLite's
// driver describes a query from the schema its connection last read; any look into the
// catalogue brings it up to date.)
std::string schemaCatchUpTable(Dialect dialect);

} // namespace odbc
