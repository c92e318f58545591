/*
 * Records what the program sends to the database: the text of each statement it executes, the
 * query timeout set on that statement's handle, and each connection string it logs in with. A
 * single Recorder, guarded by a mutex, holds the lists; a StatementLog turns recording on while it
 * lives and a Pause turns it off. The exported SQLExecDirect, SQLExecDirectW and SQLDriverConnectW
 * entry points record first and then hand the call to the anomaly plan, so recording happens
 * whether the plan lets the call through or not. SQLSetStmtAttr only notes timeouts for the next
 * statement on the handle.
 */
#include "StatementLog.h"

#include "OdbcAnomaly.h"
#include "odbc/TextCodec.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <stdexcept>

namespace tabulon::faults {

namespace {

struct Recorder {
    std::mutex mutex;
    bool active = false;
    // A flag, not a count: nested Pauses do not stack, and the first one to end resumes recording.
    bool paused = false;
    std::vector<SentStatement> statements;
    std::vector<std::string> connections;
    // Timeout seconds set on each statement handle, waiting for that handle's next executed
    // statement.
    std::map<SQLHSTMT, unsigned long> timeouts;

    static Recorder& get()
    {
        static Recorder r;
        return r;
    }
};

// With SQL_NTS the length is found by scanning for the terminator; otherwise it is taken as a
// count of UTF-16 units.
std::string utf8Of(const SQLWCHAR* text, SQLINTEGER length)
{
    std::string out;
    if (!text)
        return out;
    std::size_t n = 0;
    if (length == SQL_NTS)
        while (text[n])
            ++n;
    else
        n = std::size_t(length);
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
    odbc::detail::appendUtf8(out, reinterpret_cast<const char16_t*>(text), n);
    return out;
}

// A null pointer gives an empty string; SQL_NTS means NUL-terminated, otherwise length counts
// bytes.
std::string textOf(const SQLCHAR* text, SQLINTEGER length)
{
    if (!text)
        return {};
    const char* s = reinterpret_cast<const char*>(text);
    return length == SQL_NTS ? std::string(s) : std::string(s, std::size_t(length));
}

void recordStatement(SQLHSTMT stmt, std::string sql)
{
    Recorder& r = Recorder::get();
    std::lock_guard lock(r.mutex);
    if (!r.active || r.paused)
        return;
    // The layer sets the limit on a fresh handle just before running its one statement; the
    // entry is used up here, since a freed handle's address comes back for another statement.
    const auto it = r.timeouts.find(stmt);
    // A statement run without a timeout set on its handle is recorded with 0.
    r.statements.push_back({std::move(sql), it == r.timeouts.end() ? 0ul : it->second});
    // While recording is off or paused the early return above leaves a pending timeout in place
    // for a later statement on the handle.
    if (it != r.timeouts.end())
        r.timeouts.erase(it);
}

void recordConnection(std::string text)
{
    Recorder& r = Recorder::get();
    std::lock_guard lock(r.mutex);
    if (r.active && !r.paused)
        r.connections.push_back(std::move(text));
}

} // namespace

// Throws if a log is already active, and starts the new one from empty lists.
StatementLog::StatementLog()
{
    Recorder& r = Recorder::get();
    std::lock_guard lock(r.mutex);
    if (r.active)
        throw std::logic_error("one StatementLog at a time");
    r.active = true;
    r.statements.clear();
    r.connections.clear();
}

StatementLog::~StatementLog()
{
    Recorder& r = Recorder::get();
    std::lock_guard lock(r.mutex);
    r.active = false;
}

std::vector<SentStatement> StatementLog::statements() const
{
    Recorder& r = Recorder::get();
    std::lock_guard lock(r.mutex);
    return r.statements;
}

std::vector<std::string> StatementLog::connectionStrings() const
{
    Recorder& r = Recorder::get();
    std::lock_guard lock(r.mutex);
    return r.connections;
}

// A case-sensitive prefix match on a copy of the statements, in the order they were sent.
std::vector<SentStatement> StatementLog::starting(const std::string& verb) const
{
    std::vector<SentStatement> out;
    for (const SentStatement& s : statements())
        if (s.sql.rfind(verb, 0) == 0)
            out.push_back(s);
    return out;
}

StatementLog::Pause::Pause()
{
    Recorder& r = Recorder::get();
    std::lock_guard lock(r.mutex);
    r.paused = true;
}

StatementLog::Pause::~Pause()
{
    Recorder& r = Recorder::get();
    std::lock_guard lock(r.mutex);
    r.paused = false;
}

// Empties both lists without stopping recording.
void StatementLog::clear()
{
    Recorder& r = Recorder::get();
    std::lock_guard lock(r.mutex);
    r.statements.clear();
    r.connections.clear();
}

} // namespace tabulon::faults

using tabulon::faults::Recorder;

// The driver manager's entry points, as the program calls them.
extern "C" {

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length)
{
    static const auto real =
        tabulon::faults::next<SQLRETURN (*)(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLExecDirect");
    // The text is recorded before the call, so a statement the plan refuses is still logged.
    std::string sql = tabulon::faults::textOf(text, length);
    tabulon::faults::recordStatement(stmt, sql);
    return tabulon::faults::detail::underPlan(
        "SQLExecDirect", SQL_HANDLE_STMT, stmt, [&] { return real(stmt, text, length); }, sql);
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length)
{
    static const auto real =
        tabulon::faults::next<SQLRETURN (*)(SQLHSTMT, SQLWCHAR*, SQLINTEGER)>("SQLExecDirectW");
    std::string sql = tabulon::faults::utf8Of(text, length);
    tabulon::faults::recordStatement(stmt, sql);
    return tabulon::faults::detail::underPlan(
        "SQLExecDirect", SQL_HANDLE_STMT, stmt, [&] { return real(stmt, text, length); }, sql);
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER length)
{
    static const auto real =
        tabulon::faults::next<SQLRETURN (*)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER)>(
            "SQLSetStmtAttr");
    // The timeout is an integer carried in the pointer argument; it is noted even while recording
    // is off, and the call is never counted or failed by the plan.
    if (attribute == SQL_ATTR_QUERY_TIMEOUT) {
        Recorder& r = Recorder::get();
        std::lock_guard lock(r.mutex);
        r.timeouts[stmt] = static_cast<unsigned long>(reinterpret_cast<SQLULEN>(value));
    }
    return real(stmt, attribute, value, length);
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC dbc, SQLHWND window, SQLWCHAR* in, SQLSMALLINT inLength,
                                    SQLWCHAR* out, SQLSMALLINT outMax, SQLSMALLINT* outLength,
                                    SQLUSMALLINT completion)
{
    static const auto real =
        tabulon::faults::next<SQLRETURN (*)(SQLHDBC, SQLHWND, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                            SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT)>(
            "SQLDriverConnectW");
    // Recorded before connecting, so a refused or lost login still shows its connection string.
    tabulon::faults::recordConnection(tabulon::faults::utf8Of(in, inLength));
    return tabulon::faults::detail::underPlan("SQLDriverConnect", SQL_HANDLE_DBC, dbc, [&] {
        return real(dbc, window, in, inLength, out, outMax, outLength, completion);
    });
}

} // extern "C"
