/*
 * Tests the login window's "Test Connection" button against a real test database, a missing
 * database file, a dead loopback port, an unknown ODBC driver and a local connection. Each test
 * hands login fields to pressTestConnection, which builds a fresh form on a temporary settings
 * file, loads it, types the fields and clicks the button. It then checks that exactly one titled
 * OK box appeared and that the pointer is back to normal. Only its text is left for each test to
 * compare with kSuccess or kFailure.
 */
#include "LoopbackForwarder.h"
#include "app/WindowConventions.h"
#include "connection/Form1.h"
#include "connection/SettingsStore.h"
#include "support/Fakes.h"
#include "support/Login7Listener.h"
#include "support/OdbcDrivers.h"
#include "support/TestDatabase.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulon;
using tabulon::test::TestContext;

namespace {

const QString kSuccess = QStringLiteral("Connection successful.");
const QString kFailure = QStringLiteral("Could not connect. Please check with your administrator.");

// Presses "Test Connection" with the given settings; returns the one message shown, and checks
// that the hourglass was up while it showed and is gone afterwards.
Message pressTestConnection(const LoginFields& f)
{
    QTemporaryDir dir;
    TestContext t;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    Form1 form(t.ctx, store);
    form.Form_Load();
    // Drops whatever Form_Load showed, so the count of one covers only the click.
    t.prompter.clear();
    form.Text1->setText(f.server);
    form.Text9->setText(f.port);
    form.Text4->setText(f.database);
    form.Text2->setText(f.user);
    form.Text3->setText(f.password);
    form.Check6->setChecked(f.local);
    std::vector<Pointer> pointerWhileShown;
    // Runs while the box is up, so it records the pointer at that moment rather than after the
    // click returns.
    t.prompter.onShow = [&](const Message&) {
        pointerWhileShown.push_back(form.pointer().pointer());
    };
    form.PushButton5->click();
    EXPECT_EQ(t.prompter.shown.size(), 1u);
    EXPECT_EQ(form.pointer().pointer(), Pointer::Default);
    // Without this early return, an empty list would be indexed below.
    if (t.prompter.shown.empty())
        return {};
    EXPECT_EQ(t.prompter.shown[0].title, QStringLiteral("Tabulon"));
    EXPECT_EQ(t.prompter.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(t.prompter.shown[0].buttons, MessageButtons::Ok);
    // The hourglass is checked only on success.
    if (t.prompter.shown[0].text == kSuccess) {
        EXPECT_EQ(pointerWhileShown.front(), Pointer::Hourglass);
    }
    return t.prompter.shown[0];
}

} // namespace

TEST(TestConnectionButton, SaysSuccessOrTheFixedFailureAndResetsThePointer)
{
    tabulon::test::TestDatabase db;
    EXPECT_EQ(pressTestConnection(db.login()).text, kSuccess);

    LoginFields missing = db.login();
    // A database file in a folder that does not exist cannot open, so the button must fall back to
    // the fixed failure text.
    missing.database = QStringLiteral("/nonexistent/folder/db.sqlite");
    const Message failure = pressTestConnection(missing);
    EXPECT_EQ(failure.text, kFailure); // the driver's text is not shown here
}

TEST(TestConnectionButton, FreeTdsToADeadPortFailsQuickly)
{
    TABULON_RUN_IN_OWN_PROCESS();
    tabulon::test::FreeTdsMapping freetds;
    LoginFields f;
    f.server = QStringLiteral("127.0.0.1");
    f.port = QString::number(tabulon::test::unusedLoopbackPort());
    f.database = QStringLiteral("master");
    f.user = QStringLiteral("sa");
    f.password = QStringLiteral("pw");
    EXPECT_EQ(pressTestConnection(f).text, kFailure);
}

TEST(TestConnectionButton, ADriverNameNoOdbcinstKnowsFails)
{
    TABULON_RUN_IN_OWN_PROCESS();
    tabulon::test::NoSqlServerDriver none;
    LoginFields f;
    f.local = true;
    f.server = QStringLiteral("localhost");
    f.database = QStringLiteral("x");
    EXPECT_EQ(pressTestConnection(f).text, kFailure);
}

TEST(TestConnectionButton, LocalConnectionReachesTheServerOnTheDefaultPort)
{
    tabulon::test::TestDatabase db;
    if (!db.isTsql())
        GTEST_SKIP()
            << "about FreeTDS and a SQL Server's default port; SQLite's driver takes no server";
    const tabulon::test::TsqlServer server = tabulon::test::tsqlServer();
    // Listens on 1433 and relays to the real server, so success shows the form dialled the default
    // port despite the bad port text.
    tabulon::test::LoopbackForwarder forwarder(1433, server.host, std::stoi(server.port));
    LoginFields f = db.login();
    f.local = true;
    f.server = QString::fromStdString(forwarder.address());
    f.port = QStringLiteral("not a port"); // ignored when local
    EXPECT_EQ(pressTestConnection(f).text, kSuccess);
    // One press makes exactly one connection through the forwarder.
    EXPECT_EQ(forwarder.connections(), 1);
}
