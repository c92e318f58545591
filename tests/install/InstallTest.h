#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tabulon::test {

// What a finished command left: its exit code and what it printed.
struct Ran {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

Ran runCommand(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
               int timeoutMs = 30000);

// The tree installed by the fixture (its <prefix>), and a file in it.
QString installedPrefix();
QString installed(const QString& relative);

// The environment minus every way to a display.
QProcessEnvironment withoutDisplay();

} // namespace tabulon::test
