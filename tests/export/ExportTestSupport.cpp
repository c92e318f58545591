/*
 * Shared helpers for the export tests: reading and writing whole files, listing a folder with
 * hidden entries, running a program with an argument list and gathering its exit code and output,
 * and a guard that redirects TMPDIR for its own lifetime.
 */
#include "ExportTestSupport.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace tabulon::test {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty array, which looks the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // An open failure is silently ignored; the caller learns nothing.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

ProcessResult run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    ProcessResult result;
    QProcess process;
    process.start(program, arguments);
    // A program that does not start within 10 s returns with finished false and exitCode -1.
    result.started = process.waitForStarted(10000);
    if (!result.started)
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    // A timed-out process is killed and given 5 s to end, so no child outlives the call.
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

TempPathOverride::TempPathOverride(const QString& folder)
    : previous_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR"))
{
    qputenv("TMPDIR", QFile::encodeName(folder));
}

TempPathOverride::~TempPathOverride()
{
    // Puts back the earlier value, or removes TMPDIR entirely if it was unset before the guard.
    if (had_)
        qputenv("TMPDIR", previous_);
    else
        qunsetenv("TMPDIR");
}

} // namespace tabulon::test
