#pragma once

#include <QStringList>
#include <string>

namespace tabulon {

// What the command line asks for. Read before any window system is touched, so that --help,
// --version and a mistyped option answer on a machine without a display.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QString settingsFile;  // --settings FILE; empty: the user's own settings
    QStringList qtOptions; // Qt's standard options, passed on to the application object
    std::string error;     // what was wrong, for Action::Error
};

CommandLine parseCommandLine(int argc, char** argv);

// The text of --help and of --version.
std::string usageText();
std::string versionText();

} // namespace tabulon
