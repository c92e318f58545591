/*
 * Answers help, version or a command-line error on the console without starting Qt. Otherwise it
 * checks that a display is available, builds the application and the desktop context, and hands
 * control to runTabulon, whose result becomes the exit status. The argument list passed on holds
 * the program's own path and, when one was given, "--settings" with the settings file. Usage
 * errors and a missing display both end with status 2.
 */
#include "CommandLine.h"
#include "StartupReport.h"
#include "app/Startup.h"
#include "platform/AppContext.h"
#include "platform/QtSeams.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const tabulon::CommandLine line = tabulon::parseCommandLine(argc, argv);
    switch (line.action) {
    case tabulon::CommandLine::Action::Help:
        std::fputs(tabulon::usageText().c_str(), stdout);
        return 0;
    case tabulon::CommandLine::Action::Version:
        std::fputs(tabulon::versionText().c_str(), stdout);
        return 0;
    case tabulon::CommandLine::Action::Error:
        std::fprintf(stderr, "tabulon: %s\nTry 'tabulon --help' for more information.\n",
                     line.error.c_str());
        return 2;
    case tabulon::CommandLine::Action::Run:
        break;
    }
    // A set QT_QPA_PLATFORM also counts as a display, so a named platform such as offscreen starts
    // without X11 or Wayland.
    const bool hasDisplay =
        std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
    if (!hasDisplay) {
        std::fputs("Tabulon is a desktop program and needs a display, but none was found "
                   "($DISPLAY is not set).\n"
                   "Run it on a desktop session, or under a virtual display, for example:\n"
                   "    xvfb-run -a -s \"-screen 0 1280x800x24\" ./run.sh\n",
                   stderr);
        return 2;
    }
    // The display check comes before this point, so a missing display gets the message above
    // rather than Qt's own failure inside the QApplication constructor.
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vantorel.Tabulon"));
    tabulon::DesktopSeams seams;
    tabulon::AppContext& ctx = seams.context;
    ctx.programDir = QCoreApplication::applicationDirPath();
    // The list is rebuilt from the parsed line: only the program path and the settings file reach
    // runTabulon, not the raw argv.
    QStringList arguments{QCoreApplication::applicationFilePath()};
    if (!line.settingsFile.isEmpty())
        arguments << QStringLiteral("--settings") << line.settingsFile;
    // Set up before runTabulon, so the report is in place by the time the first window shows.
    if (qEnvironmentVariableIsSet("TABULON_STARTUP_REPORT"))
        tabulon::reportStartupOnceShown();
    return tabulon::runTabulon(ctx, arguments);
}
