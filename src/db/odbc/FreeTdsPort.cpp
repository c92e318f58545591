/*
 * Decides per connect whether FreeTDS needs TDSPORT supplied and whether the SQLite driver gets
 * StepAPI=1. It parses the connection string into upper-cased attributes and resolves its DRIVER
 * to a library file through the driver manager's driver list; both decisions go through
 * connectionAttributes and libraryOf. ConnectEnvironment holds one process-wide mutex for its
 * lifetime, sets TDSPORT only when the string needs it, and removes it in its destructor.
 */
#include "FreeTdsPort.h"

#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace odbc::detail {

namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    // Example: "  ab \t" gives b=2 and e=3, so substr(2, 2) yields "ab"; an all-blank string
    // yields empty.
    return s.substr(b, e - b + 1);
}

std::mutex& connectMutex()
{
    // A function-local static, so every ConnectEnvironment in the process shares this one mutex.
    static std::mutex m;
    return m;
}

// The library that a driver name stands for in the driver manager's list (empty when unknown).
std::string driverLibrary(SQLHENV env, const std::string& name)
{
    SQLCHAR description[512];
    SQLCHAR attributes[4096];
    SQLSMALLINT descriptionLength = 0, attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        const SQLRETURN rc =
            SQLDrivers(env, direction, description, sizeof description, &descriptionLength,
                       attributes, sizeof attributes, &attributesLength);
        // Only the first call uses SQL_FETCH_FIRST; each later one continues the listing.
        direction = SQL_FETCH_NEXT;
        if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc))
            return {};
        // Names compare case-insensitively, and only the first matching entry is searched for its
        // Driver= pair.
        if (upper(reinterpret_cast<const char*>(description)) != upper(name))
            continue;
        // "Driver=/path\0Setup=...\0\0"
        const char* p = reinterpret_cast<const char*>(attributes);
        // A truncated list reports a length beyond the buffer, and a negative length counts as 0,
        // so the scan stays inside the buffer.
        const char* end =
            p + std::min<std::size_t>(std::size_t(std::max<SQLSMALLINT>(attributesLength, 0)),
                                      sizeof attributes);
        while (p < end && *p) {
            const std::string pair(p);
            // "driver=/usr/lib/x.so" yields "/usr/lib/x.so".
            if (upper(pair.substr(0, 7)) == "DRIVER=")
                return pair.substr(7);
            p += pair.size() + 1;
        }
        return {};
    }
}

// Whether the library's file name starts so.
bool isLibrary(const std::string& library, const char* prefix)
{
    const auto slash = library.rfind('/');
    const std::string file = slash == std::string::npos ? library : library.substr(slash + 1);
    // rfind with position 0 is a starts-with test: "/usr/lib/libtdsodbc.so.0" gives file
    // "libtdsodbc.so.0", which matches "libtdsodbc".
    return file.rfind(prefix, 0) == 0;
}

// The library of the driver a connection string names (empty when it names none we know).
std::string libraryOf(SQLHENV env, const std::map<std::string, std::string>& attributes)
{
    const auto driver = attributes.find("DRIVER");
    if (driver == attributes.end())
        return {};
    const std::string& name = driver->second;
    // A value containing '/' is taken as the library path itself, with no lookup.
    return name.find('/') != std::string::npos ? name : driverLibrary(env, name);
}

} // namespace

std::map<std::string, std::string> connectionAttributes(const std::string& text)
{
    std::map<std::string, std::string> attributes;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t eq = text.find('=', i);
        const std::size_t semi = text.find(';', i);
        // Example: "A=1;junk;B={x}}y};C" gives A="1" and B="x}y"; "junk" and the trailing "C" have
        // no '=' and are skipped.
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            if (semi == std::string::npos)
                break;
            i = semi + 1; // a piece without "=": skipped, as the driver manager does
            continue;
        }
        // Keys are trimmed and upper-cased; values keep their blanks.
        const std::string key = upper(trimmed(text.substr(i, eq - i)));
        std::string value;
        std::size_t j = eq + 1;
        if (j < text.size() && text[j] == '{') {
            // Braced: up to the "}" that is not doubled; "}}" stands for one "}".
            ++j;
            while (j < text.size()) {
                if (text[j] == '}') {
                    if (j + 1 < text.size() && text[j + 1] == '}') {
                        value += '}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j++];
            }
            // Text between the closing brace and the next ';' is dropped; an unclosed brace takes
            // the rest of the string.
            const std::size_t next = text.find(';', j);
            i = next == std::string::npos ? text.size() : next + 1;
        } else {
            const std::size_t next = text.find(';', j);
            value = text.substr(j, next == std::string::npos ? std::string::npos : next - j);
            i = next == std::string::npos ? text.size() : next + 1;
        }
        // emplace leaves an existing key alone, so the first occurrence wins.
        attributes.emplace(key, value);
    }
    return attributes;
}

bool needsFreeTdsDefaultPort(SQLHENV env, const std::string& connectionString)
{
    // Any TDSPORT, even an empty one, counts as the user's own.
    if (std::getenv("TDSPORT"))
        return false;
    const auto a = connectionAttributes(connectionString);
    if (a.count("PORT") || a.count("SERVERNAME") || a.count("DSN") || a.count("FILEDSN"))
        return false;
    const auto server = a.find("SERVER");
    if (server == a.end())
        return false;
    const std::string host = trimmed(server->second);
    // A comma carries a port and a backslash an instance name, and TDSPORT would override both.
    if (host.empty() || host.find(',') != std::string::npos || host.find('\\') != std::string::npos)
        return false;
    return isLibrary(libraryOf(env, a), "libtdsodbc");
}

std::string withDriverOptions(SQLHENV env, const std::string& connectionString)
{
    const auto a = connectionAttributes(connectionString);
    if (a.count("STEPAPI") || !isLibrary(libraryOf(env, a), "libsqlite3odbc"))
        return connectionString;
    // "Driver=x" becomes "Driver=x;StepAPI=1;"; a string already ending in ';' gets no second one.
    const bool closed = connectionString.empty() || connectionString.back() == ';';
    return connectionString + (closed ? "StepAPI=1;" : ";StepAPI=1;");
}

ConnectEnvironment::ConnectEnvironment(SQLHENV env, const std::string& connectionString)
    : lock_(connectMutex())
{
    // The lock is already held here; portSet_ is true only when setenv succeeded, so the
    // destructor removes only a value this object set.
    if (needsFreeTdsDefaultPort(env, connectionString))
        portSet_ = ::setenv("TDSPORT", kSqlServerDefaultPort, 0) == 0;
}

ConnectEnvironment::~ConnectEnvironment()
{
    if (portSet_)
        ::unsetenv("TDSPORT");
}

} // namespace odbc::detail
