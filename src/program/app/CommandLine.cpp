/*
 * Reads the arguments once, left to right, and stops at the first one that decides the outcome.
 * Help and version answer at once, and any bad argument gives an Error with its message, so
 * "--bogus --help" is an error while "--help --bogus" shows help. The settings file may follow as
 * a separate argument or after "="; a later one replaces an earlier one. Qt's own options are
 * copied as written, value included, into qtOptions for the application object; no other argument
 * is accepted.
 */
#include "CommandLine.h"

#include "connection/SettingsStore.h"

#include <QDir>
#include <array>
#include <cstring>
#include <string_view>

#ifndef TABULON_VERSION
#error "TABULON_VERSION comes from the project version (src/main/CMakeLists.txt)"
#endif

namespace tabulon {
namespace {

// Qt's own options, which the application object takes out of the command line itself. Each
// may be written with one dash or two; those with a value take it as the next argument or
// after "=".
constexpr std::array<std::string_view, 12> kQtValueOptions = {
    "platform",        "platformpluginpath", "platformtheme", "plugin", "display",    "geometry",
    "qwindowgeometry", "qwindowtitle",       "qwindowicon",   "style",  "stylesheet", "session"};
// These take no value; written with "=" they count as unknown options.
constexpr std::array<std::string_view, 5> kQtFlags = {"reverse", "widgetcount", "nograb", "dograb",
                                                      "sync"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (std::string_view n : names)
        if (n == name)
            return true;
    return false;
}

std::string quoted(std::string_view text)
{
    std::string q;
    q.reserve(text.size() + 2);
    q.push_back('\'');
    q.append(text);
    q.push_back('\'');
    return q;
}

} // namespace

CommandLine parseCommandLine(int argc, char** argv)
{
    CommandLine line;
    // Marks the result as an error and returns a copy of it, so each failure is a single return
    // statement.
    auto fail = [&line](std::string message) {
        line.action = CommandLine::Action::Error;
        line.error = std::move(message);
        return line;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "-h" || arg == "--help") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (arg == "-v" || arg == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        // The rfind at position 0 is a prefix test: it is true only when arg starts with
        // "--settings=".
        if (arg == "--settings" || arg.rfind("--settings=", 0) == 0) {
            std::string_view file;
            if (arg == "--settings") {
                if (i + 1 >= argc)
                    return fail("option '--settings' needs a file name");
                file = argv[++i];
            } else {
                file = arg.substr(std::strlen("--settings="));
            }
            // An empty inline value, as in "--settings=", or an empty next argument fails just as
            // a missing one does.
            if (file.empty())
                return fail("option '--settings' needs a file name");
            line.settingsFile = QString::fromLocal8Bit(file.data(), qsizetype(file.size()));
            continue;
        }
        // A lone "-" is not taken as an option and falls through to the unexpected-argument error.
        if (arg.size() > 1 && arg[0] == '-') {
            // Two dashes or one are stripped and the text from "=" on is dropped: "--style=fusion"
            // and "-style" both look up "style", while "---style" looks up "-style" and fails.
            std::string_view name = arg.substr(arg.rfind("--", 0) == 0 ? 2 : 1);
            const std::size_t eq = name.find('=');
            const bool inlineValue = eq != std::string_view::npos;
            if (inlineValue)
                name = name.substr(0, eq);
            if (contains(kQtValueOptions, name)) {
                // Kept exactly as written, so "-style=fusion" stays one entry and "-style fusion"
                // becomes two.
                line.qtOptions << QString::fromLocal8Bit(argv[i]);
                if (!inlineValue) {
                    if (i + 1 >= argc)
                        return fail("option " + quoted(arg) + " needs a value");
                    line.qtOptions << QString::fromLocal8Bit(argv[++i]);
                }
                continue;
            }
            if (contains(kQtFlags, name) && !inlineValue) {
                line.qtOptions << QString::fromLocal8Bit(argv[i]);
                continue;
            }
            return fail("unknown option " + quoted(arg));
        }
        return fail("unexpected argument " + quoted(arg));
    }
    return line;
}

std::string usageText()
{
    // The default settings path, shown with the platform's separators and in the local 8-bit
    // encoding.
    const std::string settings =
        QDir::toNativeSeparators(SettingsStore::defaultPath()).toLocal8Bit().toStdString();
    return "Usage: tabulon [--settings FILE]\n"
           "Opens one table of a Microsoft SQL Server database and edits its rows in a grid.\n"
           "\n"
           "Options:\n"
           "  --settings FILE  read and save the connection settings in FILE instead of\n"
           "                   the user's own settings (" +
           settings +
           ")\n"
           "  -h, --help       show this help and exit\n"
           "  -v, --version    show the version and exit\n"
           "\n"
           "Qt's standard options (-platform NAME, -display DISPLAY, -style NAME,\n"
           "-geometry WxH+X+Y, -reverse, ...) are passed on to Qt.\n"
           "The database is reached through the ODBC driver named \"SQL Server\".\n";
}

std::string versionText()
{
    // TABULON_VERSION must be a string literal, since it is joined to the text by literal
    // concatenation.
    return "Tabulon " TABULON_VERSION "\n";
}

} // namespace tabulon
