/*
 * Classifies columns by the kind the driver reports, their SQL type code and their declared type
 * name, and formats, compares and binds cell values by that class. valueTypeOf sits at the centre:
 * numeric checks, the display of reals and the comparison of text all go through it. baseTypeName
 * reduces the declared name to the lower-case stem that every name check uses. Display text is
 * built by append helpers into a UTF-8 buffer, and comparisons place nulls before any value.
 */
#include "ValueFormat.h"
#include "ValueFormatDetail.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tabulon {

namespace {

using detail::trimView;

// SQL Server's own type codes, as its drivers report them.
namespace sqltype = odbc::sqltype;

// "nvarchar(50)" -> "nvarchar", "int identity" -> "int", lower case.
std::string baseTypeName(const odbc::ColumnInfo& column)
{
    std::string name;
    for (char ch : column.typeName) {
        if (ch == '(' || ch == ' ')
            break;
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return name;
}

void appendInteger(std::int64_t v, std::string& out)
{
    // 24 chars hold any int64 in decimal with its sign; res.ptr marks where the digits end.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void appendReal(double v, bool single, std::string& out)
{
    char buf[40];
    // A float conversion gives the shortest text that round-trips the float, so a real holding 0.1
    // shows "0.1" rather than the double's "0.10000000149011612".
    std::to_chars_result res = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v))
                                      : std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void appendHex(std::string_view bytes, std::string& out)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::size_t start = out.size();
    // The buffer is sized once: 2 chars for "0x" plus two hex digits per byte, so the bytes {0x0A,
    // 0xFF} become "0x0AFF".
    out.resize(start + 2 + bytes.size() * 2);
    char* p = out.data() + start;
    *p++ = '0';
    *p++ = 'x';
    for (unsigned char b : bytes) {
        *p++ = digits[b >> 4];
        *p++ = digits[b & 15];
    }
}

} // namespace

ValueType valueTypeOf(const odbc::ColumnInfo& column)
{
    const std::string base = baseTypeName(column);
    // The driver's kind is decided first; a value held as an integer is a bit only if its type
    // code or its name says so.
    switch (column.kind) {
    case odbc::Kind::Integer:
        return column.sqlType == sqltype::Bit || base == "bit" ? ValueType::Bit
                                                               : ValueType::Integer;
    case odbc::Kind::Real:
        return column.sqlType == sqltype::Real || base == "real" ? ValueType::Real
                                                                 : ValueType::Float;
    case odbc::Kind::Binary:
        return ValueType::Binary;
    case odbc::Kind::Null:
    case odbc::Kind::Text:
        break;
    }
    // A driver that knows no such type reports it as its nearest one (a timestamp); the
    // declared name tells the offset apart.
    if (base == "datetimeoffset")
        return ValueType::DateTimeOffset;
    // Type codes decide first; the name checks below cover drivers whose code does not tell the
    // type apart.
    switch (column.sqlType) {
    case sqltype::Decimal:
    case sqltype::Numeric:
        return ValueType::Decimal;
    case sqltype::TypeDate:
    case sqltype::Date:
        return ValueType::Date;
    case sqltype::TypeTime:
    case sqltype::Time:
    case sqltype::SqlServerTime2:
        return ValueType::Time;
    case sqltype::TypeTimestamp:
    case sqltype::Timestamp:
        return ValueType::DateTime;
    case sqltype::SqlServerDateTimeOffset:
        return ValueType::DateTimeOffset;
    case sqltype::Guid:
        return ValueType::Guid;
    default:
        break;
    }
    if (base == "money" || base == "smallmoney" || base == "decimal" || base == "numeric")
        return ValueType::Decimal;
    if (base == "uniqueidentifier")
        return ValueType::Guid;
    if (base == "datetimeoffset")
        return ValueType::DateTimeOffset;
    if (base == "date")
        return ValueType::Date;
    if (base == "time")
        return ValueType::Time;
    if (base == "datetime" || base == "datetime2" || base == "smalldatetime")
        return ValueType::DateTime;
    return ValueType::Text;
}

bool isComparable(const odbc::ColumnInfo& column)
{
    const std::string base = baseTypeName(column);
    // A column is not comparable if its name is one of these, or its SQL Server code is xml,
    // variant or a user-defined type.
    if (base == "text" || base == "ntext" || base == "image" || base == "xml" ||
        base == "sql_variant" || base == "hierarchyid" || base == "geometry" || base == "geography")
        return false;
    if (column.sqlType == sqltype::SqlServerXml || column.sqlType == sqltype::SqlServerVariant ||
        column.sqlType == sqltype::SqlServerUdt)
        return false;
    // CLR types arrive as binary without a type name of their own.
    if (column.kind == odbc::Kind::Binary && base.empty())
        return false;
    return true;
}

bool isGenerated(const odbc::ColumnInfo& column)
{
    // Any one of the three flags makes a column generated; markGeneratedColumns clears updatable
    // for both computed and rowversion columns.
    return column.autoIncrement || column.rowVersion || !column.updatable;
}

QString generatedReason(const odbc::ColumnInfo& column)
{
    // Identity is checked first, so an identity column that is also not updatable gets the
    // identity reason.
    if (column.autoIncrement)
        return QStringLiteral("it is an identity column: the server numbers the rows itself");
    if (column.rowVersion)
        return QStringLiteral(
            "it is a rowversion column: the server stamps it afresh whenever the row changes");
    if (!column.updatable)
        return QStringLiteral(
            "it is a computed column: the server works its value out from the other columns");
    return {};
}

short bindTypeOf(const odbc::ColumnInfo& column, const odbc::Value& value)
{
    // What the drivers pass whole as the short types: 4,000 UTF-16 units, 8,000 bytes.
    constexpr std::size_t kShortTextUnits = 4000;
    constexpr std::size_t kShortBinaryBytes = 8000;
    const std::string base = baseTypeName(column);
    switch (value.kind) {
    case odbc::Kind::Text: {
        if (column.sqlType == sqltype::SqlServerXml || base == "xml")
            return sqltype::WLongVarChar;
        if (column.sqlType == sqltype::SqlServerDateTimeOffset)
            return sqltype::WVarChar;
        // Only the character types can move to a long type; for any other code the column's own
        // code is returned.
        const bool wide = column.sqlType == sqltype::WChar || column.sqlType == sqltype::WVarChar ||
                          column.sqlType == sqltype::WLongVarChar;
        const bool narrow = column.sqlType == sqltype::Char || column.sqlType == sqltype::VarChar ||
                            column.sqlType == sqltype::LongVarChar;
        if (wide || narrow) {
            // UTF-16 units: one per character, two for those beyond the BMP (4-byte UTF-8).
            std::size_t units = 0;
            // Continuation bytes (10xxxxxx) count 0, lead bytes from 0xF0 count 2 and all other
            // bytes count 1. For example "é" (C3 A9) is 1 unit and a 4-byte character is 2, and
            // 4,001 units switch to the long type.
            for (unsigned char ch : value.bytes)
                units += (ch & 0xC0) == 0x80 ? 0 : ch >= 0xF0 ? 2 : 1;
            if (units > kShortTextUnits)
                return wide ? sqltype::WLongVarChar : sqltype::LongVarChar;
        }
        return column.sqlType;
    }
    case odbc::Kind::Binary:
        // Only Binary and VarBinary columns move to the long type when a value has more than 8,000
        // bytes.
        if (value.bytes.size() > kShortBinaryBytes &&
            (column.sqlType == sqltype::Binary || column.sqlType == sqltype::VarBinary))
            return sqltype::LongVarBinary;
        return column.sqlType;
    case odbc::Kind::Null:
        // The driver sends no xml of its own, not even a NULL one.
        return column.sqlType == sqltype::SqlServerXml || base == "xml" ? sqltype::WLongVarChar
                                                                        : column.sqlType;
    default:
        return column.sqlType;
    }
}

bool isNumeric(const odbc::ColumnInfo& column)
{
    switch (valueTypeOf(column)) {
    case ValueType::Integer:
    case ValueType::Bit:
    case ValueType::Real:
    case ValueType::Float:
    case ValueType::Decimal:
        return true;
    default:
        return false;
    }
}

void appendDisplayUtf8(const odbc::ColumnInfo& column, const odbc::CellView& cell, std::string& out)
{
    switch (cell.kind) {
    case odbc::Kind::Null:
        // A null appends nothing, so it displays the same as empty text.
        return;
    case odbc::Kind::Integer:
        appendInteger(cell.integer, out);
        return;
    case odbc::Kind::Real:
        appendReal(cell.real, valueTypeOf(column) == ValueType::Real, out);
        return;
    case odbc::Kind::Text:
        out.append(cell.bytes);
        return;
    case odbc::Kind::Binary:
        appendHex(cell.bytes, out);
        return;
    }
}

QString displayText(const odbc::ColumnInfo& column, const odbc::CellView& cell)
{
    if (cell.kind == odbc::Kind::Text)
        return QString::fromUtf8(cell.bytes.data(), static_cast<qsizetype>(cell.bytes.size()));
    std::string out;
    appendDisplayUtf8(column, cell, out);
    // Every kind other than text produces only ASCII digits, signs, letters or hex, so decoding it
    // as Latin-1 gives the same text as decoding it as UTF-8.
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

odbc::CellView viewOf(const odbc::Value& value)
{
    odbc::CellView v;
    v.kind = value.kind;
    v.integer = value.integer;
    v.real = value.real;
    v.bytes = value.bytes;
    return v;
}

QString displayText(const odbc::ColumnInfo& column, const odbc::Value& value)
{
    return displayText(column, viewOf(value));
}

int compareDecimalText(std::string_view a, std::string_view b)
{
    // Each side is trimmed, loses its sign, and is split at the dot. Leading zeros come off the
    // whole part and trailing zeros off the fraction, so "007.50" and "7.5" compare equal. Without
    // a sign, a longer whole part is larger, and parts of equal length compare by their digits;
    // the fractions are then compared digit by digit, with the shorter one padded with '0'. A
    // negative sign flips the result, so "-3" against "-20" gives mag -1 and returns 1.
    struct Dec {
        bool neg = false;
        std::string_view whole, frac;
        bool ok = true;
    };
    auto split = [](std::string_view s) {
        Dec d;
        s = trimView(s);
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
            d.neg = s.front() == '-';
            s.remove_prefix(1);
        }
        const auto dot = s.find('.');
        d.whole = s.substr(0, dot);
        d.frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
        for (char c : d.whole)
            d.ok = d.ok && c >= '0' && c <= '9';
        for (char c : d.frac)
            d.ok = d.ok && c >= '0' && c <= '9';
        while (!d.whole.empty() && d.whole.front() == '0')
            d.whole.remove_prefix(1);
        while (!d.frac.empty() && d.frac.back() == '0')
            d.frac.remove_suffix(1);
        // A value that is all zeros loses its sign, so "-0.0" equals "0".
        if (d.whole.empty() && d.frac.empty())
            d.neg = false;
        return d;
    };
    const Dec x = split(a), y = split(b);
    // Text with anything but digits in either part (an exponent such as "1e3", say) is compared as
    // doubles through strtod instead.
    if (!x.ok || !y.ok) {
        const double dx = std::strtod(std::string(a).c_str(), nullptr);
        const double dy = std::strtod(std::string(b).c_str(), nullptr);
        return dx < dy ? -1 : dx > dy ? 1 : 0;
    }
    if (x.neg != y.neg)
        return x.neg ? -1 : 1;
    int mag = 0;
    if (x.whole.size() != y.whole.size()) {
        mag = x.whole.size() < y.whole.size() ? -1 : 1;
    } else if (int c = x.whole.compare(y.whole); c != 0) {
        mag = c < 0 ? -1 : 1;
    } else {
        const std::size_t n = std::max(x.frac.size(), y.frac.size());
        for (std::size_t i = 0; i < n && mag == 0; ++i) {
            const char cx = i < x.frac.size() ? x.frac[i] : '0';
            const char cy = i < y.frac.size() ? y.frac[i] : '0';
            if (cx != cy)
                mag = cx < cy ? -1 : 1;
        }
    }
    return x.neg ? -mag : mag;
}

int compareValues(const odbc::ColumnInfo& column, const odbc::CellView& a, const odbc::CellView& b)
{
    const bool an = a.kind == odbc::Kind::Null, bn = b.kind == odbc::Kind::Null;
    // A null sorts before any value, and two nulls are equal.
    if (an || bn)
        return an == bn ? 0 : an ? -1 : 1;
    // The kind of a alone picks the comparison, so both cells are expected to be of the same kind.
    switch (a.kind) {
    case odbc::Kind::Integer:
        return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
    case odbc::Kind::Real:
        return a.real < b.real ? -1 : a.real > b.real ? 1 : 0;
    case odbc::Kind::Binary: {
        const int c = a.bytes.compare(b.bytes);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    default:
        break;
    }
    switch (valueTypeOf(column)) {
    case ValueType::Decimal:
        return compareDecimalText(a.bytes, b.bytes);
    case ValueType::Text: {
        const QString x = QString::fromUtf8(a.bytes.data(), static_cast<qsizetype>(a.bytes.size()));
        const QString y = QString::fromUtf8(b.bytes.data(), static_cast<qsizetype>(b.bytes.size()));
        // Text is ordered by the platform locale here, while RowSet::sortBy uses QCollator keys
        // instead.
        const int c = QString::localeAwareCompare(x, y);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    default: {
        // Other types held as text (dates, times, guids, offsets) are compared byte by byte on
        // their text form.
        const int c = a.bytes.compare(b.bytes);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    }
}

bool sameValue(const odbc::CellView& a, const odbc::CellView& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case odbc::Kind::Null:
        return true;
    case odbc::Kind::Integer:
        return a.integer == b.integer;
    case odbc::Kind::Real:
        // The bits are compared rather than using ==, so two identical NaNs match while 0.0 and
        // -0.0 do not.
        return std::memcmp(&a.real, &b.real, sizeof(double)) == 0;
    default:
        return a.bytes == b.bytes;
    }
}

QString typeDescription(const odbc::ColumnInfo& column)
{
    const std::string base = baseTypeName(column);
    QString name = QString::fromStdString(base);
    if (name.isEmpty())
        return column.kind == odbc::Kind::Binary ? QStringLiteral("binary")
                                                 : QStringLiteral("text");
    // A declared name that already carries a size is returned whole, in the driver's own case.
    if (column.typeName.find('(') != std::string::npos)
        return QString::fromStdString(column.typeName);
    const bool sized = base == "char" || base == "varchar" || base == "nchar" ||
                       base == "nvarchar" || base == "binary" || base == "varbinary";
    if (sized && column.columnSize > 0)
        return name + (column.columnSize >= 0x3FFFFFFF
                           ? QStringLiteral("(max)")
                           : QStringLiteral("(%1)").arg(column.columnSize));
    const bool exact = base == "decimal" || base == "numeric";
    if (exact && (column.sqlType == sqltype::Decimal || column.sqlType == sqltype::Numeric))
        return name + QStringLiteral("(%1,%2)").arg(column.columnSize).arg(column.decimalDigits);
    return name;
}

} // namespace tabulon
