// The Debian package CPack builds: its fields, its files, its install and remove steps.
#include "InstallTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tabulon::test {
namespace {

// Exactly one match is accepted, so a leftover package from another version makes SetUp fail
// instead of picking one.
QString packageFile()
{
    const QStringList debs = QDir(QStringLiteral(TABULON_TEST_PACKAGES))
                                 .entryList({QStringLiteral("tabulon_*.deb")}, QDir::Files);
    return debs.size() == 1 ? QStringLiteral(TABULON_TEST_PACKAGES "/") + debs.first() : QString();
}

QString field(const QString& deb, const QString& name)
{
    // dpkg-deb -f prints just the field's value; a failed EXPECT is recorded, and the trimmed
    // output is still returned.
    const Ran ran = runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, name});
    EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    return ran.out.trimmed();
}

// The package names of a Depends field, versions and alternatives' bars left out.
QStringList packageNames(const QString& depends)
{
    QStringList names;
    // For example, "libc6 (>= 2.34), libodbc2 | libiodbc2" splits into three parts; trimming each
    // and keeping its first word gives libc6, libodbc2 and libiodbc2.
    for (const QString& part : depends.split(QRegularExpression(QStringLiteral("[,|]")))) {
        const QString name = part.trimmed().section(QLatin1Char(' '), 0, 0);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

class DebianPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        deb = packageFile();
        ASSERT_FALSE(deb.isEmpty()) << "no single tabulon_*.deb in " TABULON_TEST_PACKAGES;
    }
    QString deb;
};

TEST_F(DebianPackage, NamesItselfAndItsVersion)
{
    EXPECT_EQ(field(deb, QStringLiteral("Package")), QStringLiteral("tabulon"));
    EXPECT_EQ(field(deb, QStringLiteral("Version")), QStringLiteral(TABULON_VERSION));
    // The package must be built for the architecture of the machine running the test.
    const Ran arch = runCommand(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    EXPECT_EQ(field(deb, QStringLiteral("Architecture")), arch.out.trimmed());
    // Debian's file name layout: name_version_architecture.deb.
    EXPECT_EQ(QFileInfo(deb).fileName(),
              QStringLiteral("tabulon_" TABULON_VERSION "_%1.deb").arg(arch.out.trimmed()));
    EXPECT_FALSE(field(deb, QStringLiteral("Maintainer")).isEmpty());
    EXPECT_FALSE(field(deb, QStringLiteral("Description")).isEmpty());
}

TEST_F(DebianPackage, DependsOnWhatTheProgramNeedsToRunAndNothingToBuild)
{
    const QStringList depends = packageNames(field(deb, QStringLiteral("Depends")));
    // The libraries the executable links, and what it reaches without linking: the ODBC tools
    // that register the driver, the FreeTDS driver itself, the fonts of the PDF export.
    for (const char* needed : {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libqt6printsupport6",
                               "libodbc2", "libcups2", "odbcinst", "tdsodbc", "fonts-liberation"})
        EXPECT_TRUE(depends.contains(QLatin1String(needed))) << needed;
    // Exactly one libxlsxwriter runtime package, whatever its soname number, such as
    // libxlsxwriter6.
    EXPECT_EQ(depends.filter(QRegularExpression(QStringLiteral("^libxlsxwriter\\d+$"))).size(), 1)
        << depends.join(QLatin1Char(' ')).toStdString();
    // Matches development packages, compilers, build tools and test libraries, none of which
    // should be needed at run time.
    const QRegularExpression buildOnly(
        QStringLiteral("-dev$|-dev-tools$|^cmake$|^ninja-build$|^g\\+\\+|^gcc$|^build-essential$|"
                       "^libgtest|^libgmock|^pkg-config$|^ccache$|^clang"));
    for (const QString& name : depends)
        EXPECT_FALSE(buildOnly.match(name).hasMatch()) << name.toStdString();
}

TEST_F(DebianPackage, HoldsTheInstalledTreeAndNoneOfTheBuild)
{
    const Ran ran = runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    QStringList paths;
    // In dpkg-deb -c lines the columns are mode, owner/group, size, date and time; everything from
    // column 5 on is the path, plus " -> target" for links.
    for (const QString& line : ran.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        paths << line.section(QLatin1Char(' '), 5, -1, QString::SectionSkipEmpty);
    const QString dir = QStringLiteral("./usr/" TABULON_PROGRAMDIR "/");
    QStringList expected = {
        QStringLiteral("./usr/bin/tabulon -> ../" TABULON_PROGRAMDIR "/tabulon"),
        dir + QStringLiteral("tabulon"),
        dir + QStringLiteral("tabulon.png"),
        dir + QStringLiteral("HAND-M.CUR"),
        dir + QStringLiteral("local-connection-example.jpg"),
        dir + QStringLiteral("odbc-driver.sh"),
        QStringLiteral("./usr/share/applications/com.vantorel.Tabulon.desktop"),
        QStringLiteral("./usr/share/metainfo/com.vantorel.Tabulon.metainfo.xml"),
    };
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        expected << QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/tabulon.png").arg(size);
    for (const QString& path : expected)
        EXPECT_TRUE(paths.contains(path)) << path.toStdString() << "\n" << ran.out.toStdString();

    // Nothing but directories and the files above; every file owned by root.
    for (const QString& path : paths)
        EXPECT_TRUE(path.endsWith(QLatin1Char('/')) || expected.contains(path))
            << path.toStdString();
    for (const QString& line : ran.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_EQ(line.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty),
                  QStringLiteral("root/root"))
            << line.toStdString();
}

TEST_F(DebianPackage, RegistersTheDriverOnInstallAndTakesBackOnlyItsOwnOnRemove)
{
    QTemporaryDir control;
    ASSERT_TRUE(control.isValid());
    const Ran extract =
        runCommand(QStringLiteral("dpkg-deb"),
                   {QStringLiteral("-e"), deb, control.filePath(QStringLiteral("DEBIAN"))});
    ASSERT_EQ(extract.exitCode, 0) << extract.err.toStdString();
    const QString record = QStringLiteral("/var/lib/tabulon/odbc-driver-registered");
    const QString script = QStringLiteral("/usr/" TABULON_PROGRAMDIR "/odbc-driver.sh");
    struct Step {
        const char* file;
        QString holds; // the command the step runs
    };
    // Install registers the driver with the note, removal first unregisters it, and purge or
    // remove then deletes the note.
    const Step steps[] = {
        {"postinst", script + QStringLiteral(" register ") + record},
        {"prerm", script + QStringLiteral(" unregister ") + record},
        {"postrm", QStringLiteral("rm -f ") + record},
    };
    for (const Step& step : steps) {
        const QString path = control.filePath(QStringLiteral("DEBIAN/") + QLatin1String(step.file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << step.file;
        EXPECT_TRUE(QFileInfo(path).isExecutable()) << step.file;
        const QString text = QString::fromUtf8(file.readAll());
        // The scripts must run under /bin/sh.
        EXPECT_TRUE(text.startsWith(QLatin1String("#!/bin/sh\n"))) << step.file;
        EXPECT_TRUE(text.contains(step.holds)) << step.file << ":\n" << text.toStdString();
        // sh -n only parses the script, so nothing is installed or removed.
        const Ran syntax = runCommand(QStringLiteral("sh"), {QStringLiteral("-n"), path});
        EXPECT_EQ(syntax.exitCode, 0) << step.file << ": " << syntax.err.toStdString();
    }
}

} // namespace
} // namespace tabulon::test
