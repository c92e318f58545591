/*
 * Provides the benchmark's Linux helpers. It finds ODBC driver libraries by glob and writes a
 * private odbcinst.ini that unixODBC is pointed at. It reads processor time, resident memory and
 * machine facts from getrusage, /proc and uname. It starts outside programs through posix_spawnp
 * with their standard output sent to a file. firstLineOf builds on runToFile, and children's
 * processor time enters Clock readings only once runToFile has waited for them.
 */
#include "BenchSupport.h"

#include "connection/ConnectionString.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <glob.h>
#include <malloc.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

// Tries the patterns in order and returns the first path of the first pattern that matches. Since
// glob sorts its results, the alphabetically first path wins within a pattern. globfree is called
// on both branches, and the result is empty when nothing matches.
std::string firstMatch(std::initializer_list<const char*> patterns)
{
    for (const char* pattern : patterns) {
        glob_t g{};
        if (::glob(pattern, 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
            std::string found = g.gl_pathv[0];
            ::globfree(&g);
            return found;
        }
        ::globfree(&g);
    }
    return {};
}

// Builds the null-terminated pointer array that posix_spawnp takes. The pointers point into the
// given strings, so they are valid only while those strings live unchanged.
std::vector<char*> argvOf(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const std::string& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

} // namespace

std::string sqliteDriverLibrary()
{
    return firstMatch({"/usr/lib/*/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so",
                       "/usr/local/lib/libsqlite3odbc.so", "/usr/lib/*/libsqlite3odbc.so"});
}

std::string freeTdsDriverLibrary()
{
    return firstMatch({"/usr/lib/*/odbc/libtdsodbc.so", "/usr/lib/odbc/libtdsodbc.so",
                       "/usr/local/lib/libtdsodbc.so", "/usr/lib/*/libtdsodbc.so"});
}

void writeDriverMapping(const std::string& folder, const std::string& library, bool forThisProcess)
{
    if (library.empty())
        throw std::runtime_error("the ODBC driver for \"SQL Server\" is not installed");
    ::mkdir(folder.c_str(), 0700);
    {
        std::ofstream ini(folder + "/odbcinst.ini", std::ios::trunc);
        // The section name is the driver name that connection strings use. Both Description and
        // Driver carry the library path.
        ini << "[SQL Server]\nDescription=" << library
            << " behind the SQL Server driver name (benchmark)\nDriver=" << library << "\n";
        // An empty odbc.ini is written next to it, truncating any older one, so the folder defines
        // no data sources.
        std::ofstream(folder + "/odbc.ini", std::ios::trunc);
        if (!ini)
            throw std::runtime_error("cannot write " + folder + "/odbcinst.ini");
    }
    // ODBCINSTINI is removed and ODBCSYSINI is overwritten, so this process's later driver lookups
    // read folder. Per the header, this has to happen before unixODBC's first lookup.
    if (forThisProcess) {
        ::unsetenv("ODBCINSTINI");
        ::setenv("ODBCSYSINI", folder.c_str(), 1);
    }
}

tabulon::LoginFields localLoginFor(const std::string& databaseFile)
{
    tabulon::LoginFields f;
    f.local = true;
    f.server = QStringLiteral("localhost");
    f.database = QString::fromStdString(databaseFile);
    return f;
}

namespace {
double cpuSeconds(int who)
{
    struct rusage u {};
    ::getrusage(who, &u);
    // Seconds and microseconds are summed separately. For example, 1 s 600000 µs of user time plus
    // 0 s 500000 µs of system time gives 1 + 1100000 / 1e6 = 2.1.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
} // namespace

double cpuSecondsSelf()
{
    return cpuSeconds(RUSAGE_SELF);
}
double cpuSecondsChildren()
{
    return cpuSeconds(RUSAGE_CHILDREN);
}

Timing measureFileWrite(const std::string& path, std::uint64_t bytes)
{
    // Builds a 4 MiB piece of 'x' with a newline every 64 bytes, which gives 4194304 / 64 = 65536
    // lines per piece.
    std::string piece(std::size_t(4) << 20, 'x');
    for (std::size_t i = 0; i < piece.size(); i += 64)
        piece[i] = '\n';
    ::unlink(path.c_str());
    // The clock starts before open and is read after close, so creating, writing and closing the
    // file are all counted, but not the unlink.
    Clock clock;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // If open fails, a zero Timing is returned.
    if (fd < 0)
        return {};
    std::uint64_t left = bytes;
    while (left > 0) {
        // Writes full pieces and then the remainder. For 10 MiB, that is 4 MiB, 4 MiB and 2 MiB. A
        // short or failed write ends the loop early.
        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, piece.size()));
        if (::write(fd, piece.data(), n) != ssize_t(n))
            break;
        left -= n;
    }
    ::close(fd);
    const Timing t = clock.elapsed();
    ::unlink(path.c_str());
    return t;
}

std::uint64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    // The second field of statm is resident pages. For example, 25000 pages of 4096 bytes gives
    // 102400000 bytes.
    return resident * std::uint64_t(::sysconf(_SC_PAGESIZE));
}

std::uint64_t peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // VmHWM is given in kB, so it is multiplied by 1024; strtoull skips the spaces after the
        // label. If the line is missing, the result is 0.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    }
    return 0;
}

void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void releaseFreeMemory()
{
    ::malloc_trim(0);
}

std::uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    // A missing or unreadable file reports 0, the same as an empty one.
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return std::uint64_t(st.st_size);
}

void removeFile(const std::string& path)
{
    ::unlink(path.c_str());
}

int runToFile(const std::vector<std::string>& argv, const std::string& outputFile,
              const std::vector<std::string>& environment)
{
    // Copies the environment except names that appear in environment, then appends environment, so
    // an override replaces a variable instead of doubling it. With HOME=/a inherited and HOME=/b
    // given, only HOME=/b reaches the child.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& over : environment)
            replaced = replaced || over.substr(0, over.find('=')) == name;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp = argvOf(env);
    // The child opens outputFile as its standard output, created or truncated with mode 0600,
    // before the program runs. posix_spawnp looks args[0] up on PATH.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args = argvOf(argv);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    // waitpid is retried when a signal interrupts it, so that case does not leave the child
    // unreaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string firstLineOf(const std::vector<std::string>& argv)
{
    // mkstemp fills in the XXXXXX and creates the file, so the name is reserved before runToFile
    // truncates it and writes to it.
    char path[] = "/tmp/tabulon-bench-version-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return {};
    ::close(fd);
    std::string line;
    // A nonzero exit code leaves line empty even if the program printed something.
    if (runToFile(argv, path) == 0) {
        std::ifstream in(path);
        std::getline(in, line);
    }
    ::unlink(path);
    return line;
}

Machine describeMachine()
{
    Machine m;
    // Counts the processors online, not the processors configured.
    m.cpus = int(::sysconf(_SC_NPROCESSORS_ONLN));
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            // Takes the text after ": " on the first "model name" line; a line with no colon is
            // kept whole.
            m.cpuModel = colon == std::string::npos ? line : line.substr(colon + 2);
            break;
        }
    }
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        if (line.rfind("MemTotal:", 0) == 0) {
            // MemTotal is given in kB, so it is multiplied by 1024 to get bytes.
            m.memoryBytes = std::strtoull(line.c_str() + 9, nullptr, 10) * 1024;
            break;
        }
    }
    struct utsname u {};
    if (::uname(&u) == 0)
        m.kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
    return m;
}

std::string nowUtc()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buffer[64];
    // The result is UTC to the minute; the 64-byte buffer holds the fixed-length result.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M UTC", &tm);
    return buffer;
}

std::string selfPath()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink does not null-terminate, so the returned length bounds the string. A failure gives
    // an empty path.
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

} // namespace bench
