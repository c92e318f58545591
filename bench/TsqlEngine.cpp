/*
 * Starts and stops a T-SQL engine through an external script, turns the address it reports into
 * login fields and connection strings, and builds the benchmark table on it. startTsqlEngine runs
 * the script's start command into a temporary file and reads the server and run lines from it.
 * stopTsqlEngine hands the run value back to the script. generateTsqlTable drops and re-creates
 * the database, creates table t from the shared column list, fills it with one INSERT…SELECT over
 * a generated number set, and checks the row count.
 */
#include "TsqlEngine.h"

#include "BareOdbc.h"
#include "BenchSupport.h"
#include "Generate.h"

#include <QString>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace bench {

// Expects host,port,user,password; fields that are missing stay empty. For example,
// "db,1433,sa,a,b" gives the password "a,b".
TsqlServer parseTsqlServer(const std::string& value)
{
    TsqlServer s;
    std::stringstream ss(value);
    std::getline(ss, s.host, ',');
    std::getline(ss, s.port, ',');
    std::getline(ss, s.user, ',');
    std::getline(ss, s.password); // the rest: a password may hold commas
    return s;
}

namespace {
// A value the script printed with printf %q: backslashes stand before the characters a shell
// would take apart.
std::string unquote(const std::string& v)
{
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size())
            ++i;
        out += v[i];
    }
    return out;
}
} // namespace

TsqlServer startTsqlEngine(const std::string& script, const std::string& engine)
{
    // mkstemp replaces the XXXXXX and creates the file; the descriptor is closed at once because
    // runToFile writes to the file by its path.
    char path[] = "/tmp/tabulon-bench-tsql-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("cannot make a file for the engine's start");
    ::close(fd);
    const int rc = runToFile({script, "start", engine}, path);
    std::ifstream in(path);
    TsqlServer server;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("TABULON_TSQL_SERVER=", 0) == 0) {
            // parseTsqlServer returns a fresh struct, so run is saved and put back. This lets the
            // two lines arrive in either order. The offsets 20 and 17 are the lengths of the two
            // prefixes.
            const std::string run = server.run;
            server = parseTsqlServer(unquote(line.substr(20)));
            server.run = run;
        } else if (line.rfind("TABULON_TSQL_RUN=", 0) == 0) {
            server.run = unquote(line.substr(17));
        }
    }
    ::unlink(path);
    // The temporary file is removed before the check, so a failed start leaves nothing behind;
    // both a nonzero exit and an incomplete address count as failure.
    if (rc != 0 || !server.valid())
        throw std::runtime_error("the T-SQL engine did not start (" + script + " start " + engine +
                                 " ended with code " + std::to_string(rc) + ")");
    return server;
}

void stopTsqlEngine(const std::string& script, const TsqlServer& server)
{
    // Nothing is stopped when the start reported no run value; the script's output is discarded
    // and its exit code ignored.
    if (!server.run.empty())
        runToFile({script, "stop", server.run}, "/dev/null");
}

tabulon::LoginFields tsqlLogin(const TsqlServer& server, const std::string& database)
{
    tabulon::LoginFields f;
    f.local = false;
    f.server = QString::fromStdString(server.host);
    f.port = QString::fromStdString(server.port);
    f.database = QString::fromStdString(database);
    f.user = QString::fromStdString(server.user);
    f.password = QString::fromStdString(server.password);
    return f;
}

std::string tsqlConnectionString(const TsqlServer& server, const std::string& database)
{
    return tabulon::connectionStringUtf8(tsqlLogin(server, database));
}

namespace {

// The numbers 1 .. rows: digits 0 to 9 crossed with themselves once per decimal place.
std::string numbersSource(std::int64_t rows)
{
    // places is the smallest count with 10^places ≥ rows: for rows 1000 it is 3, giving 1 + 0..999
    // = 1..1000. For rows 1001 it is 4, and the WHERE clause trims 1..10000 down to 1001.
    int places = 1;
    for (std::int64_t reach = 10; reach < rows; reach *= 10)
        ++places;
    // With two places, sum becomes "CAST(1 AS bigint) + 1 * d0.v + 10 * d1.v", crossed over "d AS
    // d0 CROSS JOIN d AS d1". The bigint start keeps i, and the products built from it, out of int
    // overflow.
    std::string sum = "CAST(1 AS bigint)", from;
    std::int64_t weight = 1;
    for (int p = 0; p < places; ++p, weight *= 10) {
        std::string alias(1, 'd');
        alias += std::to_string(p);
        sum.append(" + ").append(std::to_string(weight)).append(" * ").append(alias).append(".v");
        from.append(p ? " CROSS JOIN d AS " : "d AS ").append(alias);
    }
    return "WITH d(v) AS (SELECT v FROM (VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)) AS x(v)), "
           "n(i) AS (SELECT " +
           sum + " FROM " + from + ") ";
}

} // namespace

double generateTsqlTable(const TsqlServer& server, const std::string& database, std::int64_t rows)
{
    Stopwatch clock;
    // Dropping first makes a rerun start from an empty database. The master connection's scope
    // closes it before the new database is opened.
    dropTsqlDatabase(server, database);
    {
        BareConnection master(tsqlConnectionString(server, "master"));
        master.exec("CREATE DATABASE [" + database + "];");
    }
    BareConnection db(tsqlConnectionString(server, database));
    db.exec(std::string("CREATE TABLE [t] (") + kTableColumns + ");");
    // The same values as the SQLite generator's expressions, in T-SQL: 64-bit arithmetic where
    // the products outgrow int, DATEADD from 2020-01-01 for the Unix time 1577836800.
    const std::string filler = kFillerText;
    // The filler is pasted raw into an N'…' literal, which relies on kFillerText holding no quote.
    // For example, i = 20 gives the code C0000020, a NULL note and active 1, while i = 50 gets the
    // accented name.
    db.exec(numbersSource(rows) +
            "INSERT INTO [t] SELECT i, N'C' + RIGHT(N'0000000' + CAST(i AS nvarchar(20)), 7), "
            "CASE WHEN i % 50 = 0 THEN N'Zoë Ångström-Müller ' + CAST(i AS nvarchar(20)) "
            "     ELSE N'Customer ' + CAST((i * 7919) % 100003 AS nvarchar(20)) END, "
            "CAST(((i * 37) % 1000000) / 100.0 AS decimal(12,2)), "
            "CAST((i * 13) % 1000 AS int), "
            "DATEADD(second, CAST(i * 61 AS int), CAST('2020-01-01T00:00:00' AS datetime)), "
            "CASE WHEN i % 10 = 0 THEN NULL "
            "     ELSE SUBSTRING(N'" +
            filler +
            "', CAST(1 + (i * 7) % 60 AS int), CAST(40 + (i * 11) % 100 AS int)) END, "
            "CAST(CASE WHEN i % 3 = 0 THEN 0 ELSE 1 END AS bit) "
            "FROM n WHERE i <= " +
            std::to_string(rows) + ";");
    // The count is compared as text against the decimal form of rows, so any shortfall from the
    // number set or the WHERE clause throws.
    const std::string count = db.text("SELECT COUNT(*) FROM [t];");
    if (count != std::to_string(rows))
        throw std::runtime_error("the T-SQL table holds " + count + " rows, not " +
                                 std::to_string(rows));
    return clock.seconds();
}

void dropTsqlDatabase(const TsqlServer& server, const std::string& database)
{
    BareConnection master(tsqlConnectionString(server, "master"));
    // The DB_ID test makes this a no-op when the database does not exist, so it is safe to call
    // before any first creation.
    master.exec("IF DB_ID(N'" + database + "') IS NOT NULL DROP DATABASE [" + database + "];");
}

} // namespace bench
