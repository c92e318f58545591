/*
 * Wraps the ODBC C API in one connection object. odbcCheck turns each failing return into a
 * std::runtime_error that carries the handle's diagnostic records. BareConnection owns the
 * environment and connection handles, and each exec or text call allocates its own statement
 * handle, which is freed when the call returns. The constructor must succeed before any member is
 * used. exec drains every result set of a batch, while text reads a single value.
 */
#include "BareOdbc.h"

#include <QString>

#include <stdexcept>
#include <vector>

namespace bench {

std::string odbcDiagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    // Diagnostic records are numbered from 1. The loop stops at the first number for which
    // SQLGetDiagRec does not return exactly SQL_SUCCESS, so a handle with no records gives an
    // empty string.
    std::string out;
    SQLCHAR state[8] = {0}, message[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1; SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message,
                                          &length) == SQL_SUCCESS;
         ++i)
        out += std::string(reinterpret_cast<char*>(state)) + " " +
               reinterpret_cast<char*>(message) + "\n";
    return out;
}

void odbcCheck(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what)
{
    // SQL_NO_DATA is let through as well as SQL_SUCCESS_WITH_INFO, so an exhausted fetch or an end
    // of results does not throw.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        throw std::runtime_error(std::string(what) + " failed: " + odbcDiagnostics(type, handle));
}

BareConnection::BareConnection(const std::string& connectionString)
{
    try {
        // The ODBC 3 version must be set on the environment before a connection handle can be
        // allocated from it, so these three calls keep this order.
        odbcCheck(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_HANDLE_ENV, env_,
                  "SQLAllocHandle(ENV)");
        odbcCheck(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_HANDLE_ENV, env_, "SQLSetEnvAttr");
        odbcCheck(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_HANDLE_ENV, env_,
                  "SQLAllocHandle(DBC)");
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        // SQL_DRIVER_NOPROMPT with no window handle means the connection string alone must be
        // complete. The completed string the driver writes to out is not read.
        odbcCheck(SQLDriverConnect(
                      dbc_, nullptr,
                      reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
                      SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT),
                  SQL_HANDLE_DBC, dbc_, "SQLDriverConnect");
        // The destructor calls SQLDisconnect only when this flag is set, so a handle that never
        // connected is only freed.
        connected_ = true;
    } catch (...) {
        if (dbc_)
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        if (env_)
            SQLFreeHandle(SQL_HANDLE_ENV, env_);
        throw;
    }
}

BareConnection::~BareConnection()
{
    if (connected_)
        SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

namespace {
// Keeps one statement handle for the span of a single exec or text call, and frees it when that
// scope ends, including when run throws.
struct Statement {
    SQLHSTMT h = SQL_NULL_HSTMT;
    explicit Statement(SQLHDBC dbc)
    {
        odbcCheck(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h), SQL_HANDLE_DBC, dbc,
                  "SQLAllocHandle(STMT)");
    }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
    // The text goes as UTF-16, so that letters beyond ASCII reach the server whatever the
    // driver's idea of the client's character set.
    void run(const std::string& sql)
    {
        std::u16string wide = QString::fromStdString(sql).toStdU16String();
        // The error label quotes at most the first 60 bytes of the SQL, so a long batch does not
        // swamp the message.
        odbcCheck(SQLExecDirectW(h, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS),
                  SQL_HANDLE_STMT, h, ("SQLExecDirect(" + sql.substr(0, 60) + ")").c_str());
    }
};
} // namespace

void BareConnection::exec(const std::string& sql)
{
    Statement s(dbc_);
    s.run(sql);
    // A batch can yield several result sets or row counts. SQLMoreResults is called until
    // SQL_NO_DATA, so an error in a later statement of the batch is raised here.
    for (;;) {
        const SQLRETURN rc = SQLMoreResults(s.h);
        if (rc == SQL_NO_DATA)
            break;
        odbcCheck(rc, SQL_HANDLE_STMT, s.h, "SQLMoreResults");
    }
}

std::string BareConnection::text(const std::string& sql)
{
    Statement s(dbc_);
    s.run(sql);
    std::string out;
    // No row, or a failed fetch, gives an empty string instead of an exception.
    if (!SQL_SUCCEEDED(SQLFetch(s.h)))
        return out;
    std::vector<char> buffer(4096, 0);
    SQLLEN indicator = 0;
    // One SQLGetData call reads into 4096 bytes. A NULL shows up in the indicator and leaves out
    // empty.
    const SQLRETURN rc =
        SQLGetData(s.h, 1, SQL_C_CHAR, buffer.data(), SQLLEN(buffer.size()), &indicator);
    if (SQL_SUCCEEDED(rc) && indicator != SQL_NULL_DATA)
        out = buffer.data();
    return out;
}

void BareConnection::setAutocommit(bool on)
{
    odbcCheck(SQLSetConnectAttr(
                  dbc_, SQL_ATTR_AUTOCOMMIT,
                  reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr(AUTOCOMMIT)");
}

void BareConnection::commit()
{
    // With autocommit off, this ends the transaction that the statements since the last commit
    // opened.
    odbcCheck(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_HANDLE_DBC, dbc_, "SQLEndTran");
}

} // namespace bench
