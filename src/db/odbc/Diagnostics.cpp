/*
 * Reads a handle's diagnostic records through SQLGetDiagRecW and converts each message to UTF-8.
 * check() lets the success codes through and sends every other code to raise(), which throws an
 * Error built from those records. CallText holds a text argument in the one form, narrow or wide,
 * that the chosen calls take, and length() gives its length for them.
 */
#include "OdbcDetail.h"

#include <algorithm>
#include <climits>

// The driver's diagnostic records, the one check of every return code, and the text arguments
// of the narrow and wide calls.

namespace odbc::detail {

namespace {

// A message of a driver without wide calls, as the driver manager keeps it: converted to UTF-16
// through the locale's character set as UCS-2, or, where that failed (any character beyond
// U+FFFF, or a non-UTF-8 locale), widened byte by byte. The second form is UTF-8 again once
// narrowed byte by byte.
std::string messageOfNarrowDriver(std::u16string_view text)
{
    // Only text whose every unit is at most 0xFF, with at least one from 0x80, can be widened
    // bytes. Pure ASCII reads the same either way and goes to toUtf8().
    bool bytewise = true, high = false;
    for (char16_t u : text) {
        bytewise = bytewise && u <= 0xFF;
        high = high || u >= 0x80;
    }
    if (bytewise && high) {
        std::string bytes(text.size(), '\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            bytes[i] = char(text[i]);
        // If the narrowed bytes are not valid UTF-8, the text is taken as real UTF-16 after all.
        if (isValidUtf8(bytes))
            return bytes;
    }
    return toUtf8(text);
}

} // namespace

std::vector<DiagnosticRecord> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, TextCalls calls)
{
    std::vector<DiagnosticRecord> records;
    // A null handle has no records to read.
    if (handle == SQL_NULL_HANDLE)
        return records;
    std::u16string message(1024, u'\0');
    // Records are numbered from 1. The loop ends at the first call that fails or returns
    // SQL_NO_DATA, and reads 99 records at most.
    for (SQLSMALLINT i = 1; i < 100; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, wide(message),
                                      SQLSMALLINT(message.size()), &length);
        // A message that did not fit comes back as SUCCESS_WITH_INFO with its full length. The
        // buffer then grows to that length plus the terminator, and the same record is read again.
        if (rc == SQL_SUCCESS_WITH_INFO && std::size_t(length) >= message.size()) {
            message.assign(std::size_t(length) + 1, u'\0');
            rc = SQLGetDiagRecW(handleType, handle, i, state, &native, wide(message),
                                SQLSMALLINT(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        DiagnosticRecord r;
        // Only the five characters of the SQLSTATE are kept, without the terminator in state[5].
        r.sqlState = toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5));
        r.nativeError = int(native);
        // length is clamped to 0 and to the buffer less its terminator, in case the driver still
        // reports more than it wrote.
        const std::size_t n = std::min<std::size_t>(std::size_t(std::max<SQLSMALLINT>(length, 0)),
                                                    message.size() - 1);
        const std::u16string_view text(message.data(), n);
        r.message = calls == TextCalls::Narrow ? messageOfNarrowDriver(text) : toUtf8(text);
        records.push_back(std::move(r));
    }
    return records;
}

[[noreturn]] static void raise(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                               const char* call, TextCalls calls)
{
    // A call given an invalid handle cannot be asked for diagnostics, so none are read.
    std::vector<DiagnosticRecord> records = rc == SQL_INVALID_HANDLE
                                                ? std::vector<DiagnosticRecord>{}
                                                : diagnostics(handleType, handle, calls);
    std::string description;
    for (const DiagnosticRecord& r : records) {
        if (!description.empty())
            description += '\n';
        description += r.message;
    }
    // Without any driver message, the call's name stands in, e.g. "SQLExecute failed without a
    // message from the driver".
    if (description.empty())
        description = std::string(call) + (rc == SQL_INVALID_HANDLE
                                               ? " was given an invalid handle"
                                               : " failed without a message from the driver");
    // The first record's state and native code stand for the whole error.
    std::string state = records.empty() ? std::string() : records.front().sqlState;
    int native = records.empty() ? 0 : records.front().nativeError;
    throw Error(std::move(description), std::move(state), native, std::move(records));
}

SQLRETURN check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call,
                TextCalls calls)
{
    // Only SQL_SUCCESS, SQL_SUCCESS_WITH_INFO and SQL_NO_DATA return. Every other code throws, so
    // callers can see SQL_NO_DATA but never SQL_ERROR.
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA)
        return rc;
    raise(rc, handleType, handle, call, calls);
}

CallText::CallText(const std::string& utf8, TextCalls calls)
{
    if (calls == TextCalls::Narrow)
        narrow = utf8;
    else
        wide = toUtf16(utf8);
}

SQLSMALLINT CallText::length(TextCalls calls) const
{
    const std::size_t n = calls == TextCalls::Narrow ? narrow.size() : wide.size();
    // A length beyond SHRT_MAX cannot be passed as SQLSMALLINT, so SQL_NTS is passed instead and
    // the driver finds the end at the string's terminating null.
    return n <= std::size_t(SHRT_MAX) ? SQLSMALLINT(n) : SQLSMALLINT(SQL_NTS);
}

} // namespace odbc::detail
