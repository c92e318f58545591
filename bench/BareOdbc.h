#pragma once

// A connection through the ODBC C API alone, without the program's database layer: for the
// floors, for generating the T-SQL engine's tables and for checking what the server holds.

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace bench {

// The driver's diagnostic records of a handle, one line each.
std::string odbcDiagnostics(SQLSMALLINT type, SQLHANDLE handle);
// Throws std::runtime_error with the diagnostics when `rc` is not a success.
void odbcCheck(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what);

class BareConnection {
public:
    explicit BareConnection(const std::string& connectionString);
    ~BareConnection();
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;

    SQLHDBC dbc() const { return dbc_; }
    // Runs one batch and reads away whatever it returns.
    void exec(const std::string& sql);
    // The first column of the first row as UTF-8 text; empty for none or NULL.
    std::string text(const std::string& sql);
    void setAutocommit(bool on);
    void commit();

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
};

} // namespace bench
