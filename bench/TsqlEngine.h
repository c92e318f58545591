#pragma once

// The T-SQL engine for the benchmark's second half: reached through FreeTDS under the driver
// name "SQL Server". The bench starts its own engine through scripts/tsql-engine.sh (and stops
// it at the end), or uses a running one named by TABULON_TSQL_SERVER.

#include "connection/ConnectionString.h"

#include <cstdint>
#include <string>

namespace bench {

struct TsqlServer {
    std::string host, port, user, password;
    std::string run; // the script's run folder when the bench started the engine; else empty
    bool valid() const { return !host.empty() && !port.empty(); }
};

// "host,port,user,password" as TABULON_TSQL_SERVER holds it.
TsqlServer parseTsqlServer(const std::string& value);

// Starts a private engine from the tarball (or folder) `engine`; throws when it does not start.
TsqlServer startTsqlEngine(const std::string& script, const std::string& engine);
void stopTsqlEngine(const std::string& script, const TsqlServer& server);

// The login window's fields for a database on that server (the port in its own box), and the
// connection string the program builds from them.
tabulon::LoginFields tsqlLogin(const TsqlServer& server, const std::string& database);
std::string tsqlConnectionString(const TsqlServer& server, const std::string& database);

// Creates database `database` (replacing it) holding table [t] of `rows` rows with the same
// columns and values as the SQLite generator's, in one set-based INSERT ... SELECT from a
// numbers source. Runs in the calling process, whose "SQL Server" must mean FreeTDS. Returns
// seconds taken.
double generateTsqlTable(const TsqlServer& server, const std::string& database, std::int64_t rows);
void dropTsqlDatabase(const TsqlServer& server, const std::string& database);

} // namespace bench
