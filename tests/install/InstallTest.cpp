/*
 * Runs child programs for the install tests and keeps what they leave in a Ran, builds paths under
 * the installed prefix, and strips display variables from an environment. main creates the
 * QCoreApplication before Google Test runs every test.
 */
#include "InstallTest.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace tabulon::test {

Ran runCommand(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
               int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Ran ran;
    // A program that cannot start leaves finished false and exitCode at -1, with Qt's reason in
    // err.
    if (!process.waitForStarted(timeoutMs)) {
        ran.err = process.errorString();
        return ran;
    }
    process.closeWriteChannel();
    // On timeout the child is killed and reaped, so finished stays false and exitCode stays -1;
    // whatever it printed is still collected below.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    } else {
        ran.finished = process.exitStatus() == QProcess::NormalExit;
        ran.exitCode = process.exitCode();
    }
    ran.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    ran.err = QString::fromLocal8Bit(process.readAllStandardError());
    return ran;
}

QString installedPrefix()
{
    return QStringLiteral(TABULON_TEST_PREFIX);
}

QString installed(const QString& relative)
{
    return installedPrefix() + QLatin1Char('/') + relative;
}

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

} // namespace tabulon::test

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
