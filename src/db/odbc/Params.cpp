#include "OdbcDetail.h"

#include <algorithm>
#include <cctype>

// How values travel: the C type of each SQL type, and the parameters bound to a statement.

namespace odbc::detail {

namespace {

bool isBinaryType(SQLSMALLINT t)
{
    return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY ||
           t == sqltype::SqlServerUdt;
}

bool isDateTimeType(SQLSMALLINT t)
{
    switch (t) {
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
        return true;
    default:
        return false;
    }
}

// The SQL type a value is bound as, given the type of its column. FreeTDS sends a character or
// binary parameter of a short type as nvarchar(4000), varchar(8000) or varbinary(8000) at most,
// whatever its length, and cuts a longer value there without a word: 5,000 characters typed
// into an nvarchar(max) column would reach the server as the first 4,000. A value that may not
// fit goes as the long form of its type (nvarchar(max), varchar(max), varbinary(max) on the
// wire), which any column of the family accepts; a column too short for it then refuses it
// with the server's own message instead of keeping a part.
//   wide text: more than 4,000 UTF-16 units (8,000 bytes);
//   narrow text: more than 2,000 characters (up to 4 bytes each in the server's character set);
//   binary: more than 8,000 bytes.
SQLSMALLINT longFormIfNeeded(SQLSMALLINT sqlType, std::size_t textUnits, std::size_t bytes)
{
    switch (sqlType) {
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        return textUnits > 4000 ? SQLSMALLINT(SQL_WLONGVARCHAR) : sqlType;
    case SQL_CHAR:
    case SQL_VARCHAR:
        return textUnits > 2000 ? SQLSMALLINT(SQL_LONGVARCHAR) : sqlType;
    case SQL_BINARY:
    case SQL_VARBINARY:
        return bytes > 8000 ? SQLSMALLINT(SQL_LONGVARBINARY) : sqlType;
    default:
        return sqlType;
    }
}

// Digits after the decimal point of a number or a time written as text.
short fractionDigits(const std::string& text)
{
    const auto dot = text.rfind('.');
    if (dot == std::string::npos)
        return 0;
    short n = 0;
    for (std::size_t i = dot + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        ++n;
    return n;
}
} // namespace

Kind kindOf(SQLSMALLINT sqlType, const std::string& typeName)
{
    switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT:
        return Kind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return Kind::Real;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
    case sqltype::SqlServerUdt:
        return Kind::Binary;
    case sqltype::SqlServerVariant:
        return Kind::Text;
    default:
        break;
    }
    // Some drivers (SQLite) call binary columns of some declared types character columns.
    std::string base;
    for (char ch : typeName) {
        if (ch == '(' || ch == ' ')
            break;
        base.push_back(char(std::tolower(static_cast<unsigned char>(ch))));
    }
    if (base == "image" || base == "blob" || base == "varbinary" || base == "binary")
        return Kind::Binary;
    return Kind::Text;
}

void BoundParams::bind(const StmtHandle& stmt, const std::vector<Param>& params, TextCalls calls)
{
    slots_.clear();
    slots_.reserve(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Param& p = params[i];
        auto slot = std::make_unique<Slot>();
        SQLSMALLINT sqlType = p.sqlType;
        SQLULEN columnSize = p.columnSize;
        SQLSMALLINT digits = p.decimalDigits;
        SQLSMALLINT cType = SQL_C_WCHAR;
        SQLPOINTER buffer = &slot->integer;
        SQLLEN bufferLength = 0;

        Kind kind = p.value.kind;
        if (kind == Kind::Null) {
            // A NULL still travels with a C type the SQL type accepts (SQL Server will not
            // turn an nvarchar NULL into varbinary, for one).
            kind = sqlType ? kindOf(sqlType, {}) : Kind::Text;
            slot->indicator = SQL_NULL_DATA;
        }
        switch (kind) {
        case Kind::Integer:
            cType = SQL_C_SBIGINT;
            slot->integer = p.value.integer;
            buffer = &slot->integer;
            bufferLength = sizeof slot->integer;
            if (!sqlType)
                sqlType = SQL_BIGINT;
            break;
        case Kind::Real:
            cType = SQL_C_DOUBLE;
            slot->real = p.value.real;
            buffer = &slot->real;
            bufferLength = sizeof slot->real;
            if (!sqlType)
                sqlType = SQL_DOUBLE;
            break;
        case Kind::Binary:
            cType = SQL_C_BINARY;
            slot->binary = p.value.bytes;
            buffer = slot->binary.data();
            bufferLength = SQLLEN(slot->binary.size());
            // Bytes never travel as characters, whatever a driver calls the column (SQLite
            // describes an image column as varchar).
            if (!sqlType || isCharacterType(sqlType))
                sqlType = SQL_VARBINARY;
            sqlType = longFormIfNeeded(sqlType, 0, slot->binary.size());
            if (isBinaryType(sqlType))
                columnSize = std::max<SQLULEN>({columnSize, slot->binary.size(), 1});
            break;
        case Kind::Text:
        case Kind::Null:
            cType = SQL_C_WCHAR;
            slot->text = toUtf16(p.value.bytes);
            buffer = slot->text.data();
            bufferLength = SQLLEN(slot->text.size() * sizeof(char16_t));
            if (!sqlType)
                sqlType = SQL_WVARCHAR;
            sqlType = longFormIfNeeded(sqlType, slot->text.size(), 0);
            if (isCharacterType(sqlType) || isBinaryType(sqlType)) {
                columnSize = std::max<SQLULEN>({columnSize, slot->text.size(), 1});
            } else if ((sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC) && columnSize == 0) {
                columnSize = 38;
                digits = fractionDigits(p.value.bytes);
            } else if (isDateTimeType(sqlType) && columnSize == 0) {
                columnSize = std::max<SQLULEN>(slot->text.size(), 8);
                digits = fractionDigits(p.value.bytes);
            }
            break;
        }
        if (slot->indicator != SQL_NULL_DATA)
            slot->indicator = cType == SQL_C_WCHAR || cType == SQL_C_BINARY ? bufferLength : 0;
        checkStmt(SQLBindParameter(stmt.get(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType, sqlType,
                                   columnSize, digits, buffer, bufferLength, &slot->indicator),
                  stmt, "SQLBindParameter", calls);
        slots_.push_back(std::move(slot));
    }
}

SQLRETURN execDirect(const StmtHandle& stmt, const std::string& sql, BoundParams& bound,
                     const std::vector<Param>& params, TextCalls calls)
{
    bound.bind(stmt, params, calls);
    CallText text(sql, calls);
    const SQLRETURN rc = calls == TextCalls::Narrow
                             ? SQLExecDirect(stmt.get(), text.a(), SQLINTEGER(text.narrow.size()))
                             : SQLExecDirectW(stmt.get(), text.w(), SQLINTEGER(text.wide.size()));
    return checkStmt(rc, stmt, "SQLExecDirect", calls);
}

} // namespace odbc::detail
