// The tree `cmake --install` makes, and the installed program started from it.
#include "InstallTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tabulon::test {
namespace {

// Relative to the prefix, since bin/tabulon is expected to link to ../ followed by this folder.
const QString kProgramDir = QStringLiteral(TABULON_PROGRAMDIR);
const QString kDesktopEntry = QStringLiteral("share/applications/com.vantorel.Tabulon.desktop");
const QString kMetainfo = QStringLiteral("share/metainfo/com.vantorel.Tabulon.metainfo.xml");

TEST(InstalledTree, HoldsTheProgramFolderTheCommandAndTheMenuEntry)
{
    // Each must be a regular file and not a link, so the program folder holds real copies.
    const QStringList files = {
        kProgramDir + QStringLiteral("/tabulon"),
        kProgramDir + QStringLiteral("/tabulon.png"),
        kProgramDir + QStringLiteral("/HAND-M.CUR"),
        kProgramDir + QStringLiteral("/local-connection-example.jpg"),
        kProgramDir + QStringLiteral("/odbc-driver.sh"),
        kDesktopEntry,
        kMetainfo,
    };
    for (const QString& file : files) {
        const QFileInfo info(installed(file));
        EXPECT_TRUE(info.isFile() && !info.isSymLink()) << file.toStdString();
    }
    EXPECT_TRUE(QFileInfo(installed(kProgramDir + QStringLiteral("/tabulon"))).isExecutable());

    // The command is a relative link into the program folder, so the tree can move as a whole.
    const QFileInfo command(installed(QStringLiteral("bin/tabulon")));
    // Asserted because the target checks below mean nothing for a plain file.
    ASSERT_TRUE(command.isSymLink());
    // symLinkTarget gives the resolved absolute path, so it is compared with the canonical path of
    // the real executable.
    EXPECT_EQ(QFile::symLinkTarget(command.filePath()),
              QFileInfo(installed(kProgramDir + QStringLiteral("/tabulon"))).canonicalFilePath());
    // readlink gives the link's raw, possibly relative text; the zeroed buffer and the byte held
    // back keep the result NUL-terminated.
    char target[4096] = {};
    const QByteArray link = QFile::encodeName(command.filePath());
    ASSERT_GT(::readlink(link.constData(), target, sizeof target - 1), 0);
    EXPECT_EQ(QString::fromLocal8Bit(target),
              QStringLiteral("../") + kProgramDir + QStringLiteral("/tabulon"));
}

TEST(InstalledTree, IconThemeHasEachSizeDrawnAtThatSize)
{
    // Each size folder must hold a PNG of that pixel size, for example 48x48/apps/tabulon.png at
    // 48 by 48.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString file =
            installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/tabulon.png").arg(size));
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), "png") << file.toStdString();
        EXPECT_EQ(reader.size(), QSize(size, size)) << file.toStdString();
    }
    // The program folder's icon is the theme's largest one.
    QFile folderIcon(installed(kProgramDir + QStringLiteral("/tabulon.png")));
    QFile themeIcon(installed(QStringLiteral("share/icons/hicolor/256x256/apps/tabulon.png")));
    ASSERT_TRUE(folderIcon.open(QIODevice::ReadOnly) && themeIcon.open(QIODevice::ReadOnly));
    // Byte-for-byte equality, not just equal size.
    EXPECT_EQ(folderIcon.readAll(), themeIcon.readAll());
}

TEST(InstalledTree, MenuEntryNamesTheCommandTheIconAndTheCategories)
{
    QFile entry(installed(kDesktopEntry));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    // value returns the text after the first "key=" line, so a localized key such as "Name[de]="
    // never matches "Name", and a missing key gives an empty string.
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    auto value = [&lines](const QString& key) {
        for (const QString& line : lines)
            if (line.startsWith(key + QLatin1Char('=')))
                return line.mid(key.size() + 1);
        return QString();
    };
    EXPECT_EQ(value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(value(QStringLiteral("Name")), QStringLiteral("Tabulon"));
    EXPECT_FALSE(value(QStringLiteral("Comment")).isEmpty());
    EXPECT_EQ(value(QStringLiteral("Exec")), QStringLiteral("tabulon"));
    // Exec must name a command that really exists under bin.
    EXPECT_TRUE(
        QFileInfo::exists(installed(QStringLiteral("bin/") + value(QStringLiteral("Exec")))));
    EXPECT_EQ(value(QStringLiteral("Icon")), QStringLiteral("tabulon"));
    // A trailing ';' leaves an empty last item, which does not affect contains.
    const QStringList categories = value(QStringLiteral("Categories")).split(QLatin1Char(';'));
    EXPECT_TRUE(categories.contains(QStringLiteral("Office")));
    EXPECT_TRUE(categories.contains(QStringLiteral("Database")));
}

TEST(InstalledTree, MenuEntryAndMetainfoPassTheDesktopValidators)
{
    struct Check {
        const char* tool;
        QStringList arguments;
    };
    // Both tools come from the system PATH; a missing tool leaves finished false.
    const Check checks[] = {
        {"desktop-file-validate", {installed(kDesktopEntry)}},
        {"appstream-util", {QStringLiteral("validate-relax"), installed(kMetainfo)}},
    };
    for (const Check& check : checks) {
        const Ran ran = runCommand(QString::fromLatin1(check.tool), check.arguments);
        EXPECT_TRUE(ran.finished) << check.tool
                                  << " did not run (scripts/install-deps.sh installs it): "
                                  << ran.err.toStdString();
        // On failure the tool's own messages are printed to show what it rejected.
        EXPECT_EQ(ran.exitCode, 0)
            << check.tool << ": " << ran.out.toStdString() << ran.err.toStdString();
    }
    // desktop-file-validate prints its hints and warnings even when it passes.
    EXPECT_EQ(runCommand(QStringLiteral("desktop-file-validate"), {installed(kDesktopEntry)}).out,
              QString());
}

// The command line is read before anything needs a display.
TEST(CommandLine, AnswersHelpVersionAndMistakesWithoutADisplay)
{
    // An empty out or err means that stream must be empty.
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out; // a line standard output holds
        QString err; // a line standard error holds
    };
    // Expected after every error message that begins with "tabulon:".
    const QString hint = QStringLiteral("Try 'tabulon --help' for more information.");
    // TABULON_VERSION is a string literal that is joined at compile time, for example "Tabulon
    // 1.2.0".
    const QString version = QStringLiteral("Tabulon " TABULON_VERSION);
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, QStringLiteral("Usage: tabulon [--settings FILE]"), {}},
        {{QStringLiteral("-h")}, 0, QStringLiteral("Usage: tabulon [--settings FILE]"), {}},
        {{QStringLiteral("--settings"), QStringLiteral("x.ini"), QStringLiteral("--help")},
         0,
         QStringLiteral("Usage: tabulon [--settings FILE]"),
         {}},
        {{QStringLiteral("--version")}, 0, version, {}},
        {{QStringLiteral("-v")}, 0, version, {}},
        {{QStringLiteral("--bogus")}, 2, {}, QStringLiteral("tabulon: unknown option '--bogus'")},
        {{QStringLiteral("-x")}, 2, {}, QStringLiteral("tabulon: unknown option '-x'")},
        {{QStringLiteral("--settings")},
         2,
         {},
         QStringLiteral("tabulon: option '--settings' needs a file name")},
        {{QStringLiteral("--settings=")},
         2,
         {},
         QStringLiteral("tabulon: option '--settings' needs a file name")},
        {{QStringLiteral("-platform")},
         2,
         {},
         QStringLiteral("tabulon: option '-platform' needs a value")},
        {{QStringLiteral("-reverse=1")},
         2,
         {},
         QStringLiteral("tabulon: unknown option '-reverse=1'")},
        {{QStringLiteral("table.ini")},
         2,
         {},
         QStringLiteral("tabulon: unexpected argument 'table.ini'")},
        // Well formed, so it gets as far as wanting a display.
        {{QStringLiteral("--settings"), QStringLiteral("x.ini"), QStringLiteral("-style"),
          QStringLiteral("Fusion")},
         2,
         {},
         QStringLiteral("Tabulon is a desktop program and needs a display, but none was found "
                        "($DISPLAY is not set).")},
    };
    // Every case starts the installed command through its link, with no display variables set.
    for (const Case& c : cases) {
        const std::string label = c.arguments.join(QLatin1Char(' ')).toStdString();
        const Ran ran =
            runCommand(installed(QStringLiteral("bin/tabulon")), c.arguments, withoutDisplay());
        // Asserted because the exit code and output mean nothing for a run that was killed or
        // never started.
        ASSERT_TRUE(ran.finished) << label << ": " << ran.err.toStdString();
        EXPECT_EQ(ran.exitCode, c.exitCode) << label;
        // Output is split into lines and contains matches whole lines, so each expected text must
        // equal a full line.
        const QStringList out = ran.out.split(QLatin1Char('\n'));
        const QStringList err = ran.err.split(QLatin1Char('\n'));
        if (c.out.isEmpty())
            EXPECT_EQ(ran.out, QString()) << label;
        else
            EXPECT_TRUE(out.contains(c.out)) << label << ": " << ran.out.toStdString();
        if (c.err.isEmpty()) {
            EXPECT_EQ(ran.err, QString()) << label;
        } else {
            EXPECT_TRUE(err.contains(c.err)) << label << ": " << ran.err.toStdString();
            // The display message does not begin with "tabulon:", so only option errors must also
            // print the hint.
            if (c.err.startsWith(QLatin1String("tabulon:"))) {
                EXPECT_TRUE(err.contains(hint)) << label;
            }
        }
    }
}

TEST(CommandLine, HelpNamesEveryOption)
{
    const Ran ran = runCommand(installed(QStringLiteral("bin/tabulon")), {QStringLiteral("--help")},
                               withoutDisplay());
    // Only the option text is checked, not its description or its place in the output.
    for (const char* option : {"--settings FILE", "-h, --help", "-v, --version"})
        EXPECT_TRUE(ran.out.contains(QLatin1String(option))) << option;
}

// Starts a program offscreen with its start-up report on (see src/program/app/StartupReport.h) and
// returns the report's lines.
QStringList startupReport(const QString& program, const QTemporaryDir& home, int* exitCode)
{
    // The display variables are removed first, then the platform is set to offscreen, so no window
    // reaches a real screen.
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TABULON_STARTUP_REPORT"), QStringLiteral("1"));
    // HOME and XDG_CONFIG_HOME point into the scratch folder, so settings and config files are
    // written there and not into the user's.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // true exits at once, so a browser started through BROWSER opens nothing.
    env.insert(QStringLiteral("BROWSER"), QStringLiteral("true")); // the occasional home page
    // 60 seconds instead of the default 30, because this starts a full GUI.
    const Ran ran =
        runCommand(program, {QStringLiteral("--settings"), home.filePath(QStringLiteral("t.ini"))},
                   env, 60000);
    EXPECT_TRUE(ran.finished) << ran.err.toStdString();
    *exitCode = ran.exitCode;
    // The caller checks for whole report lines; a run that was killed still gives whatever it
    // printed.
    return ran.out.split(QLatin1Char('\n'));
}

TEST(InstalledProgram, ShowsTheLoginWindowWithTheIconAndCursorOfItsProgramFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    int exitCode = -1;
    const QStringList report =
        startupReport(installed(QStringLiteral("bin/tabulon")), home, &exitCode);
    EXPECT_EQ(exitCode, 0) << report.join(QLatin1Char('\n')).toStdString();
    // Canonical because the program is started through the symlink, so it reports the resolved
    // folder.
    const QString folder =
        QFileInfo(installed(kProgramDir)).canonicalFilePath(); // reached through bin/tabulon
    for (const QString& line : {QStringLiteral("window: Form1"), QStringLiteral("title: Tabulon"),
                                QStringLiteral("program folder: ") + folder,
                                QStringLiteral("icon: 256x256"), QStringLiteral("cursor: hand")})
        EXPECT_TRUE(report.contains(line)) << line.toStdString() << "\n"
                                           << report.join(QLatin1Char('\n')).toStdString();
}

TEST(InstalledProgram, WithoutItsFilesTheSameReportFindsNoIconAndNoCursor)
{
    // The executable alone in a folder: the report must tell the difference.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A copy with no icon or cursor files beside it in the scratch folder.
    const QString lone = home.filePath(QStringLiteral("tabulon"));
    ASSERT_TRUE(QFile::copy(installed(kProgramDir + QStringLiteral("/tabulon")), lone));
    int exitCode = -1;
    const QStringList report = startupReport(lone, home, &exitCode);
    EXPECT_EQ(exitCode, 0) << report.join(QLatin1Char('\n')).toStdString();
    // Same window, but no icon or cursor found.
    for (const QString& line : {QStringLiteral("window: Form1"), QStringLiteral("icon: none"),
                                QStringLiteral("cursor: default")})
        EXPECT_TRUE(report.contains(line)) << line.toStdString() << "\n"
                                           << report.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace tabulon::test
