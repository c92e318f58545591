// packaging/odbc-driver.sh, which makes the ODBC driver name "SQL Server" mean FreeTDS (run by
// scripts/install-deps.sh and the package's install and remove steps), on a private
// odbcinst.ini: ODBCSYSINI points odbcinst at a scratch folder.
#include "InstallTest.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tabulon::test {
namespace {

// The script is run from the source tree, not from the installed copy.
const QString kScript = QStringLiteral(TABULON_SOURCE_DIR "/packaging/odbc-driver.sh");

// Lists the files of the tdsodbc package and returns the first one ending in /libtdsodbc.so;
// returns empty if dpkg or the package is missing.
QString freeTdsDriver()
{
    const Ran ran =
        runCommand(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("tdsodbc")});
    for (const QString& line : ran.out.split(QLatin1Char('\n')))
        if (line.endsWith(QLatin1String("/libtdsodbc.so")))
            return line;
    return {};
}

// An entry owned by someone else, used to check that the script leaves an entry of the same name
// alone.
const QByteArray kOtherDriver =
    "[SQL Server]\nDescription=someone else's\nDriver=/opt/other/libother.so\n";

class OdbcDriverScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        tds = freeTdsDriver();
        ASSERT_FALSE(tds.isEmpty()) << "tdsodbc is not installed";
        // odbcinst then reads and writes odbcinst.ini in the scratch folder; ODBCINSTINI is
        // removed so it cannot point to a different file.
        env.insert(QStringLiteral("ODBCSYSINI"), folder.path());
        env.remove(QStringLiteral("ODBCINSTINI"));
        // Each test starts from an empty odbcinst.ini.
        writeIni({});
    }
    void writeIni(const QByteArray& text)
    {
        QFile f(ini());
        // An ASSERT failure here only leaves this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString ini() const { return folder.filePath(QStringLiteral("odbcinst.ini")); }
    QString record() const
    {
        // The state subfolder is not made here, so the script must create it when it writes the
        // note.
        return folder.filePath(QStringLiteral("state/odbc-driver-registered"));
    }
    QByteArray iniText() const
    {
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    Ran script(const QStringList& arguments) const { return runCommand(kScript, arguments, env); }
    // The Driver= of the "SQL Server" entry as odbcinst reads it; empty when there is none.
    QString registeredDriver() const
    {
        const Ran ran = runCommand(QStringLiteral("odbcinst"),
                                   {QStringLiteral("-q"), QStringLiteral("-d"),
                                    QStringLiteral("-n"), QStringLiteral("SQL Server")},
                                   env);
        for (const QString& line : ran.out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Driver=")))
                return line.mid(7);
        return {};
    }

    QTemporaryDir folder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString tds;
};

TEST_F(OdbcDriverScript, RegistersFreeTdsWhenNoDriverHasTheNameAndNotesIt)
{
    // The driver path is expected both in the ini entry and in the note.
    const Ran ran = script({QStringLiteral("register"), record()});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    EXPECT_EQ(registeredDriver(), tds);
    QFile note(record());
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(note.readAll()).trimmed(), tds);

    // Once is enough: a second run changes nothing.
    const QByteArray before = iniText();
    EXPECT_EQ(script({QStringLiteral("register"), record()}).exitCode, 0);
    EXPECT_EQ(iniText(), before);
}

TEST_F(OdbcDriverScript, NeverReplacesADriverOfThatNameNorNotesIt)
{
    writeIni(kOtherDriver);
    // With and without a note path, the foreign entry stays and no note appears.
    for (const QStringList& arguments : {QStringList{QStringLiteral("register")},
                                         QStringList{QStringLiteral("register"), record()}}) {
        EXPECT_EQ(script(arguments).exitCode, 0);
        EXPECT_EQ(iniText(), kOtherDriver);
        EXPECT_FALSE(QFile::exists(record()));
    }
}

TEST_F(OdbcDriverScript, UnregisterTakesBackOnlyTheRegistrationItNoted)
{
    struct Case {
        const char* name;
        bool registerFirst;      // the script registered FreeTDS and noted it
        QByteArray replacedWith; // then someone rewrote odbcinst.ini (empty: nobody)
        bool entryRemains;
    };
    const Case cases[] = {
        {"its own registration", true, {}, false},
        {"a driver it did not register", false, kOtherDriver, true},
        {"its registration since replaced", true, kOtherDriver, true},
    };
    for (const Case& c : cases) {
        // Reset for each case, because every case shares one fixture and one scratch folder.
        writeIni({});
        QFile::remove(record());
        if (c.registerFirst) {
            ASSERT_EQ(script({QStringLiteral("register"), record()}).exitCode, 0) << c.name;
        }
        if (!c.replacedWith.isEmpty())
            writeIni(c.replacedWith);
        const QByteArray before = iniText();
        const Ran ran = script({QStringLiteral("unregister"), record()});
        EXPECT_EQ(ran.exitCode, 0) << c.name << ": " << ran.err.toStdString();
        // A remaining entry must be byte-for-byte unchanged; otherwise odbcinst must find no
        // Driver at all.
        if (c.entryRemains)
            EXPECT_EQ(iniText(), before) << c.name;
        else
            EXPECT_EQ(registeredDriver(), QString()) << c.name << ":\n" << iniText().toStdString();
        // The note is gone after unregister in every case, whether or not the entry was removed.
        EXPECT_FALSE(QFile::exists(record())) << c.name;
    }
}

TEST_F(OdbcDriverScript, RefusesAnUnknownRequest)
{
    // No request, an unknown word, or unregister without a note path must each fail with a
    // message.
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("remove")},
                                         QStringList{QStringLiteral("unregister")}}) {
        const Ran ran = script(arguments);
        EXPECT_TRUE(ran.finished);
        EXPECT_NE(ran.exitCode, 0) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(ran.err.isEmpty());
    }
}

} // namespace
} // namespace tabulon::test
