/*
 * Checks and normalises text typed for a cell into an odbc::Value, by the type valueTypeOf() gives
 * its column, and wraps the result in a ParsedValue through accepted() or refused(). Dates, times
 * and date-times each go through one anchored regex built from the shared kDatePattern and
 * kTimePattern. The normalise helpers then range-check the capture groups and rebuild the text
 * zero-padded. Numbers are read with std::from_chars, which no locale affects. Decimals, dates,
 * times and GUIDs are passed on as normalised text, and binaries as raw bytes.
 */
#include "ValueFormat.h"
#include "ValueFormatDetail.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// Typed text read as a value of its column: what parseValue() accepts and how it says what is
// expected instead.

namespace tabulon {

namespace {

namespace sqltype = odbc::sqltype;
using detail::trimView;

bool leapYear(int y)
{
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12 because days[m - 1] is unchecked; normaliseDate tests the month before
    // calling.
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

QString pad2(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// Dates and times in the forms the server reads back unambiguously. Returns the normalised
// text, or a null QString when the text is not such a value.
QString normaliseDate(const QRegularExpressionMatch& m, int first)
{
    const int y = m.captured(first).toInt();
    const int mo = m.captured(first + 1).toInt();
    const int d = m.captured(first + 2).toInt();
    // The month is range-checked before daysInMonth() runs, since || stops at the first failing
    // test. For example, 2023-2-29 is refused (28 days), while 2024-2-29 becomes "2024-02-29";
    // year 0000 is refused.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo))
        return {};
    return QString::number(y).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + pad2(mo) +
           QLatin1Char('-') + pad2(d);
}

QString normaliseTime(const QRegularExpressionMatch& m, int first)
{
    // No hour captured means the optional time of a date-time was left out, which reads as
    // midnight.
    if (!m.hasCaptured(first))
        return QStringLiteral("00:00:00");
    const int h = m.captured(first).toInt();
    const int mi = m.captured(first + 1).toInt();
    // Seconds are optional in kTimePattern, so "7:05" becomes "07:05:00"; 23:59:60 is refused
    // below.
    const int s = m.hasCaptured(first + 2) ? m.captured(first + 2).toInt() : 0;
    if (h > 23 || mi > 59 || s > 59)
        return {};
    QString text = pad2(h) + QLatin1Char(':') + pad2(mi) + QLatin1Char(':') + pad2(s);
    // The fraction of up to seven digits is kept as typed, neither padded nor rounded:
    // "14:30:00.5" keeps ".5".
    if (m.hasCaptured(first + 3))
        text += QLatin1Char('.') + m.captured(first + 3);
    return text;
}

QString normaliseOffset(const QRegularExpressionMatch& m, int first)
{
    if (!m.hasCaptured(first))
        return {};
    // Group first is the whole offset, first + 1 its sign, and first + 2 and first + 3 its hours
    // and minutes; Z in either case means UTC.
    const QString whole = m.captured(first);
    if (whole.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("+00:00");
    const int h = m.captured(first + 2).toInt();
    const int mi = m.captured(first + 3).toInt();
    // Offsets run to 14 hours at most: "+2:00" becomes "+02:00", and "+15:00" is refused.
    if (h > 14 || mi > 59)
        return {};
    return m.captured(first + 1) + pad2(h) + QLatin1Char(':') + pad2(mi);
}

// Captures 1 to 4 are hours, minutes, seconds and fraction; hours take one or two digits, while
// minutes and seconds take exactly two.
const QString kTimePattern = QStringLiteral(R"((\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,7}))?)?)");
const QString kDatePattern = QStringLiteral(R"((\d{4})-(\d{1,2})-(\d{1,2}))");

QString parseDate(const QString& text)
{
    // The pattern is anchored at both ends, so trailing text fails the match; the static regex is
    // compiled once, on the first call.
    static const QRegularExpression re(QLatin1Char('^') + kDatePattern + QLatin1Char('$'));
    const auto m = re.match(text);
    return m.hasMatch() ? normaliseDate(m, 1) : QString();
}

QString parseTime(const QString& text)
{
    static const QRegularExpression re(QLatin1Char('^') + kTimePattern + QLatin1Char('$'));
    const auto m = re.match(text);
    return m.hasMatch() ? normaliseTime(m, 1) : QString();
}

QString parseDateTime(const QString& text, bool withOffset)
{
    // Groups 1–3 are the date, 4–7 the optional time after a space, T or t, and 8–11 the optional
    // offset (whole, sign, hours, minutes), which blanks may precede; e.g. "2024-03-31T14:30Z".
    static const QRegularExpression re(QLatin1Char('^') + kDatePattern +
                                       QStringLiteral("(?:[ Tt]") + kTimePattern +
                                       QStringLiteral(R"()?\s*(Z|z|([+-])(\d{1,2}):(\d{2}))?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QString date = normaliseDate(m, 1);
    // An absent time gives "00:00:00", so a bare date is accepted as its midnight.
    const QString time = normaliseTime(m, 4);
    if (date.isNull() || time.isNull())
        return {};
    QString result = date + QLatin1Char(' ') + time;
    const bool hasOffset = m.hasCaptured(8);
    // A DateTimeOffset without an offset is taken as UTC: "2024-03-31 14:30" becomes "2024-03-31
    // 14:30:00 +00:00".
    if (withOffset) {
        const QString offset = hasOffset ? normaliseOffset(m, 8) : QStringLiteral("+00:00");
        if (offset.isNull())
            return {};
        result += QLatin1Char(' ') + offset;
    } else if (hasOffset) {
        return {};
    }
    return result;
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Called only on characters already checked as hexadecimal digits; anything else falls to the last
// branch.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Bounds are inclusive and chosen by SQL type. TinyInt is unsigned 0..255, and every other integer
// type, BigInt included, takes the full 64-bit range.
std::pair<std::int64_t, std::int64_t> integerRange(const odbc::ColumnInfo& column)
{
    switch (column.sqlType) {
    case sqltype::TinyInt:
        return {0, 255};
    case sqltype::SmallInt:
        return {-32768, 32767};
    case sqltype::Integer:
        return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    default:
        return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    }
}

ParsedValue refused(QString problem)
{
    ParsedValue p;
    p.problem = std::move(problem);
    return p;
}

ParsedValue accepted(odbc::Value v)
{
    ParsedValue p;
    p.ok = true;
    p.value = std::move(v);
    return p;
}

// A plain decimal number: optional sign, digits, optional point and digits.
bool isDecimalText(std::string_view s)
{
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
        s.remove_prefix(1);
    bool digits = false, point = false;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    // At least one digit is needed, so "", "+" and "." are refused while "-.5" and "12." pass; an
    // exponent or a second point is refused.
    return digits;
}

} // namespace

// (Long: one case per value type, each a few lines; apart they would hide the shared checks.)
ParsedValue parseValue(const odbc::ColumnInfo& column, const QString& text)
{
    const ValueType type = valueTypeOf(column);
    // Text columns take the text exactly as typed, untrimmed, and an empty cell stays empty text
    // rather than becoming NULL.
    if (type == ValueType::Text)
        return accepted(odbc::Value::fromText(text.toStdString()));

    const QString trimmed = text.trimmed();
    // For every other type, a blank or all-whitespace cell means NULL.
    if (trimmed.isEmpty())
        return accepted(odbc::Value::null());
    // s views the bytes of utf8, so utf8 must outlive every use of s below.
    const std::string utf8 = trimmed.toStdString();
    std::string_view s = trimView(utf8);

    switch (type) {
    case ValueType::Bit: {
        // Digits are compared on the UTF-8 view and the words case-insensitively on the QString,
        // so "TRUE" gives 1.
        if (s == "0" || trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return accepted(odbc::Value::fromInteger(0));
        if (s == "1" || trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return accepted(odbc::Value::fromInteger(1));
        return refused(QStringLiteral("0 or 1 is expected."));
    }
    case ValueType::Integer: {
        const auto [lo, hi] = integerRange(column);
        // The message names the bounds of this column's type, e.g. "from 0 to 255" for TinyInt.
        const QString expected =
            QStringLiteral("a whole number from %1 to %2 is expected.").arg(lo).arg(hi);
        std::string_view digits = s;
        // std::from_chars accepts a leading minus but not a plus, so "+42" is stripped to "42"
        // first.
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        std::int64_t v = 0;
        auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        // The whole text must be consumed, so "12abc" and "1.5" fail; a number beyond 64 bits also
        // fails here, through ec.
        if (res.ec != std::errc() || res.ptr != digits.data() + digits.size() || digits.empty())
            return refused(expected);
        // For example, "300" in a TinyInt column parses but is refused here.
        if (v < lo || v > hi)
            return refused(expected);
        return accepted(odbc::Value::fromInteger(v));
    }
    case ValueType::Real:
    case ValueType::Float: {
        const QString expected = QStringLiteral("a number such as 3.25 or 1.5E-3 is expected.");
        std::string_view digits = s;
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        // Requiring a digit or point at the end refuses words such as "inf" and "nan", which
        // from_chars would read as values.
        if (digits.empty() ||
            !(std::isdigit(static_cast<unsigned char>(digits.back())) || digits.back() == '.'))
            return refused(expected);
        double v = 0;
        auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        // A number beyond double's range already gives an error code from from_chars; the isfinite
        // test guards the same bound.
        if (res.ec != std::errc() || res.ptr != digits.data() + digits.size() || !std::isfinite(v))
            return refused(expected);
        // Real columns hold single precision: 1e39 parses as a double but exceeds float's maximum
        // and is refused. Precision is not narrowed here; the double is passed on as it is.
        if (type == ValueType::Real && std::fabs(v) > std::numeric_limits<float>::max())
            return refused(expected);
        return accepted(odbc::Value::fromReal(v));
    }
    case ValueType::Decimal:
        if (!isDecimalText(s))
            return refused(QStringLiteral("a number such as 1234.56 is expected."));
        // The decimal goes on as text without a leading plus, so its digits stay exact: "+12.50"
        // becomes "12.50", trailing zero kept.
        return accepted(odbc::Value::fromText(std::string(s.front() == '+' ? s.substr(1) : s)));
    case ValueType::Date: {
        const QString v = parseDate(trimmed);
        if (v.isNull())
            return refused(QStringLiteral("a date such as 2024-03-31 is expected."));
        return accepted(odbc::Value::fromText(v.toStdString()));
    }
    case ValueType::Time: {
        const QString v = parseTime(trimmed);
        if (v.isNull())
            return refused(QStringLiteral("a time such as 14:30:00 is expected."));
        return accepted(odbc::Value::fromText(v.toStdString()));
    }
    case ValueType::DateTime: {
        const QString v = parseDateTime(trimmed, false);
        if (v.isNull())
            return refused(
                QStringLiteral("a date and time such as 2024-03-31 14:30:00 is expected."));
        return accepted(odbc::Value::fromText(v.toStdString()));
    }
    case ValueType::DateTimeOffset: {
        const QString v = parseDateTime(trimmed, true);
        if (v.isNull())
            return refused(QStringLiteral(
                "a date, time and offset such as 2024-03-31 14:30:00 +02:00 is expected."));
        return accepted(odbc::Value::fromText(v.toStdString()));
    }
    case ValueType::Guid: {
        QString g = trimmed;
        // Braces are stripped only as a pair; text with one brace is judged as typed and fails the
        // length test.
        if (g.startsWith(QLatin1Char('{')) && g.endsWith(QLatin1Char('}')))
            g = g.mid(1, g.size() - 2);
        // 36 characters: 32 hex digits with hyphens at positions 8, 13, 18 and 23.
        bool ok = g.size() == 36;
        for (int i = 0; ok && i < g.size(); ++i)
            ok = (i == 8 || i == 13 || i == 18 || i == 23) ? g[i] == QLatin1Char('-')
                                                           : isHexDigit(g[i]);
        if (!ok)
            return refused(QStringLiteral(
                "a uniqueidentifier such as 6F9619FF-8B86-D011-B42D-00C04FC964FF is expected."));
        // Uppercasing makes equal GUIDs typed in different cases give the same text.
        return accepted(odbc::Value::fromText(g.toUpper().toStdString()));
    }
    case ValueType::Binary: {
        std::string_view h = s;
        // The 0x or 0X prefix is optional, and "0x" alone gives an empty binary value.
        if (h.size() >= 2 && h[0] == '0' && (h[1] == 'x' || h[1] == 'X'))
            h.remove_prefix(2);
        // An odd count of digits is refused, since each byte takes exactly two.
        bool ok = h.size() % 2 == 0;
        for (std::size_t i = 0; ok && i < h.size(); ++i)
            ok = std::isxdigit(static_cast<unsigned char>(h[i])) != 0;
        if (!ok)
            return refused(QStringLiteral(
                "0x followed by pairs of hexadecimal digits, such as 0x1F0A, is expected."));
        std::string bytes(h.size() / 2, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(hexValue(h[2 * i]) * 16 + hexValue(h[2 * i + 1]));
        return accepted(odbc::Value::fromBinary(std::move(bytes)));
    }
    case ValueType::Text:
        break;
    }
    // Reached only when no case above returned; the untrimmed text is kept as text.
    return accepted(odbc::Value::fromText(text.toStdString()));
}

} // namespace tabulon
