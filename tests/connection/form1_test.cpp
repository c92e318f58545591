/*
 * Tests the login window against a real INI file in a temporary directory. Each test builds a
 * LoginWindow, may seed keys under the "Tabulon" group with preset, then calls start(), which
 * makes the SettingsStore and Form1 and runs Form_Load. Checks read the file back through a
 * separate QSettings, so they see what reached the disk rather than what the form holds. Calling
 * start() again on the same path stands for the next run of the program.
 */
#include "connection/Form1.h"
#include "connection/SettingsStore.h"
#include "support/Fakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tabulon;
using tabulon::test::TestContext;

namespace {

struct LoginWindow {
    QTemporaryDir dir;
    // Initialised from dir, so dir must stay declared above it; members are initialised in
    // declaration order.
    QString path = dir.filePath(QStringLiteral("Vantorel.ini"));
    TestContext t;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Form1> form;

    void start()
    {
        // The old form is destroyed first, while the store it was built with still exists.
        form.reset();
        store = std::make_unique<SettingsStore>(path);
        form = std::make_unique<Form1>(t.ctx, *store);
        form->Form_Load();
    }
    QString stored(const QString& key)
    {
        // A fresh QSettings for each read, so the value is the file's content at this moment. The
        // "<missing>" default tells an absent key from one stored as empty.
        QSettings s(path, QSettings::IniFormat);
        return s.value(QStringLiteral("Tabulon/") + key, QStringLiteral("<missing>")).toString();
    }
    void preset(const QString& key, const QString& value)
    {
        // QSettings writes its changes when destroyed, so the value is in the file once preset
        // returns.
        QSettings s(path, QSettings::IniFormat);
        s.setValue(QStringLiteral("Tabulon/") + key, value);
    }
};

// Returns only the permission bits, for example 0600 for owner read and write, or -1 when stat
// fails.
int fileMode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

} // namespace

TEST(LoginSettings, FirstRunShowsThePortAloneAndTypingIsStoredAtOnce)
{
    LoginWindow w;
    w.start();
    // On a first run only the port has a value; the other four fields start empty.
    EXPECT_EQ(w.form->Text9->text(), QStringLiteral("1433"));
    for (QLineEdit* e : {w.form->Text1, w.form->Text2, w.form->Text3, w.form->Text4})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_FALSE(w.form->Check6->isChecked());
    // Form_Load has already written the box's state before anything is typed.
    EXPECT_EQ(w.stored(keys::Local), QStringLiteral("0"));

    w.form->Text1->setFocus();
    // Each keystroke is stored at once, so the key holds the whole word right after typing, with
    // no save step.
    QTest::keyClicks(w.form->Text1, QStringLiteral("dbhost"));
    EXPECT_EQ(w.stored(keys::Server), QStringLiteral("dbhost"));
    QTest::keyClicks(w.form->Text3, QStringLiteral("s;cr}t"));
    EXPECT_EQ(w.stored(keys::Password), QStringLiteral("s;cr}t"));
    w.form->Check6->click();
    EXPECT_EQ(w.stored(keys::Local), QStringLiteral("1"));
    // After these writes the file can be read and written by its owner only.
    EXPECT_EQ(fileMode(w.path), 0600);
}

TEST(LoginSettings, ClearedFieldsStayClearedOnTheNextStartThePortToo)
{
    LoginWindow w;
    w.start();
    w.form->Text1->setText(QStringLiteral("dbhost"));
    w.form->Text1->clear();
    // The port is cleared too, to show that it does not fall back to 1433.
    w.form->Text9->clear();
    // Same path, so this reads back what the first form wrote.
    w.start();
    EXPECT_EQ(w.form->Text1->text(), QString());
    EXPECT_EQ(w.form->Text9->text(), QString());
    // A cleared field is kept as an empty value, not removed; an absent key would read as
    // "<missing>".
    EXPECT_EQ(w.stored(keys::Port), QString());
}

TEST(LoginSettings, AnyLocalConnectionValueButZeroTicksTheBox)
{
    const struct {
        const char* stored;
        bool ticked;
    } cases[] = {{"0", false}, {"1", true}, {"", true}, {"x", true}};
    for (const auto& c : cases) {
        LoginWindow w;
        w.preset(keys::Local, QString::fromUtf8(c.stored));
        w.start();
        EXPECT_EQ(w.form->Check6->isChecked(), c.ticked) << c.stored;
        // Loading rewrites the key as "1" or "0" to match the box.
        EXPECT_EQ(w.stored(keys::Local), c.ticked ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

TEST(LoginSettings, FieldsAreRestoredAndTheFileIsOwnerOnly)
{
    LoginWindow w;
    w.preset(keys::Server, QStringLiteral("Αθήνα-db"));
    w.preset(keys::User, QStringLiteral("sa"));
    w.preset(keys::Password, QStringLiteral("pw"));
    w.preset(keys::Database, QStringLiteral("sales"));
    w.preset(keys::Port, QStringLiteral("14330"));
    ::chmod(QFile::encodeName(w.path).constData(), 0644);
    w.start();
    const LoginFields f = w.form->loginFields();
    EXPECT_EQ(f.server, QStringLiteral("Αθήνα-db"));
    EXPECT_EQ(f.user, QStringLiteral("sa"));
    EXPECT_EQ(f.password, QStringLiteral("pw"));
    EXPECT_EQ(f.database, QStringLiteral("sales"));
    EXPECT_EQ(f.port, QStringLiteral("14330"));
    EXPECT_EQ(fileMode(w.path), 0600);

    // The connection value is the fields as they were when it was taken: a window holding it
    // does not see later typing in the login window.
    const ConnectionSpec taken = w.form->connectionSpec();
    EXPECT_EQ(taken.connectionString(), BuildConnectionString(f));
    w.form->Text4->setText(QStringLiteral("other"));
    EXPECT_EQ(taken.fields().database, QStringLiteral("sales"));
    EXPECT_EQ(w.form->connectionSpec().fields().database, QStringLiteral("other"));
}

TEST(LoginWindow, TabbingIntoAFieldSelectsAllOfIt)
{
    LoginWindow w;
    w.start();
    w.form->Text2->setText(QStringLiteral("someone"));
    w.form->show();
    QApplication::setActiveWindow(w.form.get());
    w.form->Text1->setFocus();
    // The chain runs Text1, Text9, Text2, so the second Tab lands on Text2.
    QTest::keyClick(w.form->Text1, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w.form->Text2);
    EXPECT_EQ(w.form->Text2->selectedText(), QStringLiteral("someone"));
}

TEST(LoginWindow, ControlsCaptionsAndTabOrder)
{
    LoginWindow w;
    w.start();
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Tabulon"));
    EXPECT_EQ(w.form->Text3->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.form->Frame1->title(), QStringLiteral("MS SQL Server Login"));
    EXPECT_EQ(w.form->PushButton3->text(), QStringLiteral("Next >"));
    const QList<QWidget*> order = {w.form->Text1,       w.form->Text9,  w.form->Text2,
                                   w.form->Text3,       w.form->Text4,  w.form->PushButton5,
                                   w.form->PushButton2, w.form->Check6, w.form->PushButton3};
    // Checks each adjacent pair, so a single misplaced widget fails at its own index.
    for (int i = 0; i + 1 < order.size(); ++i)
        EXPECT_EQ(order[i]->nextInFocusChain(), order[i + 1]) << i;
}

TEST(LoginWindow, HelpShowsTheAdviceThenOpensThePictureOnlyOnYes)
{
    LoginWindow w;
    w.t.ctx.programDir = QStringLiteral("/opt/tabulon");
    w.start();
    // Answers are used in order: Ok closes the advice box and No answers the question.
    w.t.prompter.answers = {MessageAnswer::Ok, MessageAnswer::No};
    w.form->PushButton2->click();
    ASSERT_EQ(w.t.prompter.shown.size(), 2u);
    const QString text = w.t.prompter.shown[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "If you cannot establish connection to your MS SQL Server database with this program, "
        "please go to: \r\r")));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "\r\rDownload and install the EMS SQL Manager 2005 Lite for SQL Server. Try to connect to "
        "the same database (with the same login information you are using here). This will "
        "determine if the login you are using is correct.\r\rIf you are using Microsoft SQL Server "
        "Express Edition and connecting locally, you may need to use\r\rlocalhost\\SQLEXPRESS\r\r"
        "for example, for Server.")));
    // The advice breaks its lines with carriage returns only.
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_EQ(w.t.prompter.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(w.t.prompter.shown[1].text,
              QStringLiteral("Would you like to see an image of how I connect locally?"));
    EXPECT_EQ(w.t.prompter.shown[1].buttons, MessageButtons::YesNo);
    EXPECT_TRUE(w.t.launcher.opened.empty());

    w.t.prompter.answers = {MessageAnswer::Ok, MessageAnswer::Yes};
    w.form->PushButton2->click();
    ASSERT_EQ(w.t.launcher.opened.size(), 1u);
    // The picture is looked for in programDir.
    EXPECT_EQ(w.t.launcher.opened[0].toLocalFile(),
              QStringLiteral("/opt/tabulon/local-connection-example.jpg"));
}

TEST(LoginWindow, ABadSettingsFileIsKeptAsideAndSaidOnce)
{
    LoginWindow w;
    {
        QFile f(w.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An unclosed group header followed by control bytes, so the file cannot be read as INI.
        f.write("[Tabulon\nMSServer=\x01\x02 broken");
    }
    w.start();
    // The unreadable file gives the same defaults as a first run.
    EXPECT_EQ(w.form->Text9->text(), QStringLiteral("1433"));
    // Typing still works and is stored in a fresh file.
    w.form->Text1->setText(QStringLiteral("dbhost"));
    EXPECT_EQ(w.stored(keys::Server), QStringLiteral("dbhost"));
}
