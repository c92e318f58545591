/*
 * Backs the TestDatabase fixture. The constructor reads the engine once per process from the
 * environment, makes a temporary folder, and then creates either a SQLite file or a uniquely named
 * database on the T-SQL server through master. On SQLite, every exec or rows call opens a fresh
 * Database handle over SQLite, loaded at run time with dlopen. On T-SQL, those calls share one
 * lazily opened ODBC connection held in admin_, which is dropped after any refusal. The helpers
 * column, value, tableNames, hasTable and columnNames all go through rows, and the destructor
 * releases admin_ before dropping the server database and removing the folder.
 */
#include "support/TestDatabase.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <QLocale>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

namespace tabulon::test {

namespace {

// SQLite itself, loaded from the library the SQLite ODBC driver uses too, so the test programs
// need no link option of their own for it.
struct SqliteApi {
    // Each member has the exact type of the matching SQLite function, so every call through it is
    // checked against sqlite3.h even though nothing links the library.
    decltype(&sqlite3_open_v2) open_v2 = nullptr;
    decltype(&sqlite3_close_v2) close_v2 = nullptr;
    decltype(&sqlite3_exec) exec = nullptr;
    decltype(&sqlite3_free) free = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_busy_timeout) busy_timeout = nullptr;
    decltype(&sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_column_count) column_count = nullptr;
    decltype(&sqlite3_column_type) column_type = nullptr;
    decltype(&sqlite3_column_text) column_text = nullptr;
    decltype(&sqlite3_column_blob) column_blob = nullptr;
    decltype(&sqlite3_column_bytes) column_bytes = nullptr;

    static const SqliteApi& get()
    {
        // The function-local static is loaded on first use and only once, even across threads; if
        // load throws, the static stays uninitialized and the next call tries again.
        static SqliteApi api = load();
        return api;
    }

private:
    static SqliteApi load()
    {
        // RTLD_NOW resolves every symbol while loading; the handle is never closed, so the
        // pointers stay valid for the whole process.
        void* lib = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!lib)
            throw std::runtime_error(std::string("cannot load SQLite: ") + ::dlerror());
        SqliteApi a;
        // fn is a reference to a member pointer; remove_reference_t yields the pointer type for
        // the cast, and a null result from dlsym throws with the missing symbol's name.
        auto sym = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            if (!fn)
                throw std::runtime_error(std::string("SQLite lacks ") + name);
        };
        sym(a.open_v2, "sqlite3_open_v2");
        sym(a.close_v2, "sqlite3_close_v2");
        sym(a.exec, "sqlite3_exec");
        sym(a.free, "sqlite3_free");
        sym(a.errmsg, "sqlite3_errmsg");
        sym(a.busy_timeout, "sqlite3_busy_timeout");
        sym(a.prepare_v2, "sqlite3_prepare_v2");
        sym(a.step, "sqlite3_step");
        sym(a.finalize, "sqlite3_finalize");
        sym(a.column_count, "sqlite3_column_count");
        sym(a.column_type, "sqlite3_column_type");
        sym(a.column_text, "sqlite3_column_text");
        sym(a.column_blob, "sqlite3_column_blob");
        sym(a.column_bytes, "sqlite3_column_bytes");
        return a;
    }
};

// One short-lived handle on the database file.
class Database {
public:
    explicit Database(const std::string& path) : api_(SqliteApi::get())
    {
        if (api_.open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            // A failed open can still hand back a handle that carries the error message and must
            // be closed; a null handle means SQLite could not allocate one.
            std::string message = db_ ? api_.errmsg(db_) : "out of memory";
            api_.close_v2(db_);
            throw std::runtime_error("cannot open " + path + ": " + message);
        }
        // Waits up to 10000 ms for a lock held by another connection, such as the program under
        // test, instead of failing at once with SQLITE_BUSY.
        api_.busy_timeout(db_, 10000);
    }
    ~Database() { api_.close_v2(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const std::string& script)
    {
        char* error = nullptr;
        // sqlite3_exec runs every statement of the script in turn; a message it allocates must be
        // released with sqlite3_free, and errmsg is the fallback when it gave none.
        if (api_.exec(db_, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : api_.errmsg(db_);
            api_.free(error);
            throw std::runtime_error("SQLite refused the script: " + message);
        }
    }

    std::vector<QStringList> rows(const std::string& query)
    {
        sqlite3_stmt* stmt = nullptr;
        // Passing the length spares SQLite a scan for the terminator; with a null tail pointer
        // only the first statement of the query is prepared.
        if (api_.prepare_v2(db_, query.c_str(), int(query.size()), &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error("SQLite refused the query: " + std::string(api_.errmsg(db_)));
        std::vector<QStringList> result;
        int rc = SQLITE_ROW;
        while ((rc = api_.step(stmt)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < api_.column_count(stmt); ++c) {
                switch (api_.column_type(stmt, c)) {
                case SQLITE_NULL:
                    row.append(QString());
                    break;
                // Latin-1 maps each byte to one character, so blob bytes survive exactly: byte
                // 0xE9 becomes U+00E9.
                case SQLITE_BLOB: {
                    const auto* bytes = static_cast<const char*>(api_.column_blob(stmt, c));
                    row.append(QString::fromLatin1(bytes, api_.column_bytes(stmt, c)));
                    break;
                }
                // Integers and reals land here as well, converted to text by SQLite (42 reads
                // "42"); the byte count is read after column_text so that it measures the
                // converted text.
                default: {
                    const auto* text = reinterpret_cast<const char*>(api_.column_text(stmt, c));
                    row.append(QString::fromUtf8(text, api_.column_bytes(stmt, c)));
                    break;
                }
                }
            }
            result.push_back(row);
        }
        // Copied while the failing step's error is still the connection's latest message.
        const std::string message = api_.errmsg(db_);
        api_.finalize(stmt);
        // Only SQLITE_DONE ends the loop successfully; any other code, such as BUSY after the
        // timeout, throws once the statement is released.
        if (rc != SQLITE_DONE)
            throw std::runtime_error("SQLite failed on the query: " + message);
        return result;
    }

private:
    const SqliteApi& api_;
    sqlite3* db_ = nullptr;
};

// The text a test compares: what SQLite's own text form of the value would be.
QString textOf(const odbc::CellView& cell)
{
    switch (cell.kind) {
    case odbc::Kind::Null:
        return QString();
    case odbc::Kind::Integer:
        return QString::number(cell.integer);
    case odbc::Kind::Real:
        // FloatingPointShortest prints the fewest digits that read back as the same double: 0.1
        // gives "0.1", not "0.10000000000000001".
        return QString::number(cell.real, 'g', QLocale::FloatingPointShortest);
    case odbc::Kind::Binary:
        // Latin-1, as on the SQLite blob path, so the same bytes give the same text on both
        // engines.
        return QString::fromLatin1(cell.bytes.data(), qsizetype(cell.bytes.size()));
    case odbc::Kind::Text:
        return QString::fromUtf8(cell.bytes.data(), qsizetype(cell.bytes.size()));
    }
    // Reached only for a kind outside the enumerators.
    return QString();
}

// Quotes an identifier in brackets and doubles each closing bracket: a]b becomes [a]]b].
std::string bracket(const std::string& name)
{
    std::string out = "[";
    for (char c : name) {
        out += c;
        if (c == ']')
            out += ']';
    }
    return out + "]";
}

// Doubles each single quote and adds the N prefix of a Unicode literal: O'Neil becomes N'O''Neil'.
// Working on the UTF-8 bytes is enough, because a quote byte never occurs inside a multibyte
// sequence.
std::string sqlString(const QString& text)
{
    std::string s = text.toStdString(), out;
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return "N'" + out + "'";
}

// The connection string of the server's master database, or of one database on it.
std::string tsqlConnectionString(const TsqlServer& s, const std::string& database)
{
    // The port follows the host after a comma, the form a SQL Server connection string takes for a
    // port.
    return "Driver={SQL Server};Server=" + s.host + "," + s.port + ";Database=" + database +
           ";Uid=" + s.user + ";Pwd=" + s.password + ";";
}

// Runs CREATE or DROP DATABASE on the server's master database. The engine refuses two of
// them at the same moment ("tuple concurrently updated"), and the test programs run side by
// side: one at a time across processes, through a lock file, and again after such a refusal.
void onMaster(const std::string& statement)
{
    // Held until this function returns, however it returns: a lock left behind by an exception
    // would stop the next fixture of this very process, and every other test process, for good.
    struct LockFile {
        // The member initializer runs before the constructor body, so the file is already open
        // when flock is called; O_CREAT lets whichever process comes first make it.
        int fd = ::open("/tmp/tabulon-tsql-databases.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        LockFile()
        {
            if (fd >= 0)
                ::flock(fd, LOCK_EX);
        }
        ~LockFile()
        {
            // Closing the descriptor releases the flock.
            if (fd >= 0)
                ::close(fd);
        } // and the lock with it
    } lock;
    // Holds the latest refusal; it is empty only after a success.
    std::string last;
    // Up to five attempts, 200000 µs (200 ms) apart, retried only while the message mentions
    // "concurrently"; any other refusal ends the loop at once, and exceptions other than
    // odbc::Error pass straight through, the lock still released.
    for (int attempt = 0; attempt < 5; ++attempt) {
        try {
            // Each attempt opens a fresh connection to master.
            odbc::Connection::open(tsqlConnectionString(tsqlServer(), "master")).execute(statement);
            last.clear();
            break;
        } catch (const odbc::Error& e) {
            last = e.description();
            if (last.find("concurrently") == std::string::npos)
                break;
            ::usleep(200000);
        }
    }
    if (!last.empty())
        throw std::runtime_error("The T-SQL engine refused \"" + statement + "\": " + last);
}

std::string makeFolder()
{
    std::string base = std::filesystem::temp_directory_path().string() + "/tabulon-db-XXXXXX";
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder with
    // owner-only permissions.
    if (!::mkdtemp(base.data()))
        throw std::runtime_error("cannot make a folder for the test database");
    return base;
}

} // namespace

Engine testEngine()
{
    // The lambda runs once; if it throws, the static stays uninitialized and every later call
    // throws again.
    static const Engine engine = [] {
        // Trimmed and lower-cased, so " TSQL " counts; an unset variable gives an empty name and
        // so SQLite.
        const QString name = qEnvironmentVariable("TABULON_TEST_ENGINE").trimmed().toLower();
        if (name.isEmpty() || name == QLatin1String("sqlite"))
            return Engine::Sqlite;
        if (name == QLatin1String("tsql"))
            return Engine::Tsql;
        throw std::runtime_error("TABULON_TEST_ENGINE must be \"sqlite\" or \"tsql\", not \"" +
                                 name.toStdString() + "\"");
    }();
    return engine;
}

const char* engineName(Engine engine)
{
    return engine == Engine::Tsql ? "T-SQL" : "SQLite";
}

TsqlServer tsqlServer()
{
    // Read anew on every call.
    const std::string spec = qEnvironmentVariable("TABULON_TSQL_SERVER").toStdString();
    TsqlServer s;
    // a, b and c are the first three commas, and npos carries forward, so c is npos when any of
    // them is missing. For example, "db,1433,sa,p,w" gives host db, port 1433, user sa and
    // password "p,w".
    std::size_t a = spec.find(','), b = a == std::string::npos ? a : spec.find(',', a + 1),
                c = b == std::string::npos ? b : spec.find(',', b + 1);
    if (spec.empty() || c == std::string::npos)
        throw std::runtime_error(
            "TABULON_TSQL_SERVER must read host,port,user,password (the test command sets it "
            "when it starts the T-SQL engine)");
    s.host = spec.substr(0, a);
    s.port = spec.substr(a + 1, b - a - 1);
    s.user = spec.substr(b + 1, c - b - 1);
    s.password = spec.substr(c + 1);
    return s;
}

// The members initialize in declaration order, so the engine is known before the folder is made;
// the folder is made on both engines.
TestDatabase::TestDatabase() : engine_(testEngine()), folder_(makeFolder())
{
    if (engine_ == Engine::Sqlite) {
        useSqlServerDriver(SqlServerDriver::Sqlite);
        path_ = folder_ + "/test.db";
        Database(path_).exec("PRAGMA user_version = 1;"); // the file exists from here on
    } else {
        useSqlServerDriver(SqlServerDriver::FreeTds);
        // A name no other test process picks: the process, a counter and a random draw.
        static std::atomic<int> counter{0};
        std::random_device random;
        database_ = "tabulon_t" + std::to_string(::getpid()) + "_" + std::to_string(++counter) +
                    "_" + std::to_string(random() % 100000);
        // Gives a name such as [tabulon_t4321_1_5678].
        onMaster("CREATE DATABASE " + bracket(database_) + ";");
    }

    // Once per process: make sure the name really reaches the engine meant (an ODBC lookup made
    // before the private odbcinst.ini was in place would have fixed another meaning).
    static std::once_flag checked;
    // If the lambda throws, the flag stays unset and the next fixture checks again.
    std::call_once(checked, [this] {
        const std::string dbms = connect().dbmsName();
        // On T-SQL, any DBMS name other than SQLite passes.
        const bool right = engine_ == Engine::Sqlite ? dbms == "SQLite" : dbms != "SQLite";
        if (!right)
            throw std::logic_error("\"SQL Server\" reaches " + dbms + " in this process, not " +
                                   engineName(engine_));
    });
}

TestDatabase::~TestDatabase()
{
    // Released first so that the fixture's own connection does not keep the database in use when
    // it is dropped.
    admin_.reset();
    if (engine_ == Engine::Tsql) {
        try {
            onMaster("DROP DATABASE " + bracket(database_) + ";");
        } catch (const std::exception&) {
            // Still in use by a connection the test left open: the engine's data goes with the run.
        }
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ec);
}

QString TestDatabase::folder() const
{
    return QString::fromStdString(folder_);
}

QString TestDatabase::databaseName() const
{
    return QString::fromStdString(isSqlite() ? path_ : database_);
}

QString TestDatabase::databasePath() const
{
    if (!isSqlite())
        throw std::logic_error(
            "databasePath(): only a SQLite test database is a file; this test must say which "
            "engine it expects");
    return QString::fromStdString(path_);
}

LoginFields TestDatabase::login() const
{
    LoginFields f;
    // Port, user and password keep their default values on SQLite.
    if (isSqlite()) {
        f.local = true;
        f.server = QStringLiteral("localhost");
        f.database = QString::fromStdString(path_);
        return f;
    }
    const TsqlServer s = tsqlServer();
    f.local = false;
    f.server = QString::fromStdString(s.host);
    f.port = QString::fromStdString(s.port);
    f.database = QString::fromStdString(database_);
    f.user = QString::fromStdString(s.user);
    f.password = QString::fromStdString(s.password);
    return f;
}

odbc::Connection TestDatabase::connect() const
{
    // What BuildConnectionString gives for login(); spelt out so this helper stands apart from it.
    if (isSqlite())
        return odbc::Connection::open("Driver={SQL Server};Server=localhost;Database=" + path_ +
                                      ";Uid=;Pwd=;");
    return odbc::Connection::open(tsqlConnectionString(tsqlServer(), database_));
}

odbc::Connection& TestDatabase::adminConnection() const
{
    // Created on first use and then reused; after a reset, the next call connects again.
    if (!admin_)
        admin_ = std::make_unique<odbc::Connection>(connect());
    return *admin_;
}

void TestDatabase::exec(const std::string& sqlScript) const
{
    if (isSqlite())
        return Database(path_).exec(sqlScript);
    try {
        adminConnection().execute(sqlScript);
    } catch (const odbc::Error& e) {
        // Only odbc::Error resets the connection; other exceptions leave admin_ as it was.
        admin_.reset(); // whatever state the refusal left behind
        throw std::runtime_error("The T-SQL engine refused the script: " + e.description());
    }
}

std::vector<QStringList> TestDatabase::rows(const std::string& query) const
{
    if (isSqlite())
        return Database(path_).rows(query);
    std::vector<QStringList> result;
    try {
        odbc::ResultSet rs = adminConnection().query(query);
        const std::size_t columns = rs.columns().size();
        // Rows arrive in blocks; each block's rows are appended in order, using the column count
        // read once before the loop.
        while (rs.fetchBlock()) {
            for (std::size_t r = 0; r < rs.blockRows(); ++r) {
                QStringList row;
                for (std::size_t c = 0; c < columns; ++c)
                    row.append(textOf(rs.cell(r, c)));
                result.push_back(row);
            }
        }
    } catch (const odbc::Error& e) {
        admin_.reset();
        throw std::runtime_error("The T-SQL engine refused the query: " + e.description());
    }
    return result;
}

QStringList TestDatabase::column(const std::string& query) const
{
    QStringList out;
    for (const QStringList& row : rows(query))
        out.append(row.isEmpty() ? QString() : row.front());
    return out;
}

QString TestDatabase::value(const std::string& query) const
{
    const auto r = rows(query);
    // No rows, or an empty first row, gives a null QString; a count query gives text such as "1".
    return r.empty() || r.front().isEmpty() ? QString() : r.front().front();
}

std::string TestDatabase::autoKey(const std::string& column) const
{
    if (isSqlite())
        return bracket(column) + " INTEGER PRIMARY KEY AUTOINCREMENT";
    return bracket(column) + " int IDENTITY(1,1) NOT NULL PRIMARY KEY";
}

QStringList TestDatabase::tableNames() const
{
    // The ESCAPE clause makes the underscore literal, so only names beginning "sqlite_" (SQLite's
    // own tables, such as sqlite_sequence) are left out.
    QStringList names =
        column(isSqlite() ? "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                            "'sqlite\\_%' ESCAPE '\\';"
                          : "SELECT name FROM sys.tables;");
    // Sorted here because neither query orders its rows.
    names.sort();
    return names;
}

bool TestDatabase::hasTable(const QString& name) const
{
    // substr(1) drops the N prefix, leaving a plain 'name' literal for SQLite.
    if (isSqlite())
        return value("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = " +
                     sqlString(name).substr(1) + ";") == QStringLiteral("1");
    return value("SELECT count(*) FROM sys.tables WHERE name = " + sqlString(name) + ";") ==
           QStringLiteral("1");
}

QStringList TestDatabase::columnNames(const QString& table) const
{
    if (isSqlite())
        return column("SELECT name FROM pragma_table_info(" + sqlString(table).substr(1) +
                      ") ORDER BY cid;");
    // OBJECT_ID accepts a bracketed name, so the table is bracketed first and then made a literal:
    // table a'b becomes N'[a''b]'.
    return column("SELECT name FROM sys.columns WHERE object_id = OBJECT_ID(" +
                  sqlString(QString::fromStdString(bracket(table.toStdString()))) +
                  ") ORDER BY column_id;");
}

} // namespace tabulon::test
