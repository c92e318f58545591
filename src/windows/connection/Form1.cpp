/*
 * Builds and runs the SQL Server login window: five text fields, a local-connection box and the
 * Test, Help and Next buttons. Every field writes its text to the SettingsStore on each change,
 * and Form_Load fills the fields from the store in numbered Handler steps, so loading writes the
 * same values back; a store that cannot be written is reported once per window. Test checks the
 * connection built by connectionSpec and reports the outcome, Help shows advice and can open a
 * local picture, and Next, the automatic advance and the PDF printer check are left to the hooks_
 * callbacks.
 */
#include "Form1.h"
#include "connection/SettingsStore.h"

#include "app/ErrorReport.h"
#include "app/WindowConventions.h"
#include "platform/AppContext.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tabulon {

QString connectionHelpText()
{
    // Paragraphs are separated by two carriage returns rather than newlines.
    const QString cr2 = QStringLiteral("\r\r");
    return QStringLiteral("If you cannot establish connection to your MS SQL Server database with "
                          "this program, please go to: ") +
           cr2 + QStringLiteral("https://www.sqlmanager.net/products/mssql/manager/download") +
           cr2 +
           QStringLiteral("Download and install the EMS SQL Manager 2005 Lite for SQL Server. Try "
                          "to connect to ") +
           QStringLiteral("the same database (with the same login information you are using "
                          "here). This will determine if ") +
           QStringLiteral("the login you are using is correct.") + cr2 +
           QStringLiteral("If you are using Microsoft SQL Server Express Edition and connecting "
                          "locally, you may need to use") +
           cr2 + QStringLiteral("localhost\\SQLEXPRESS") + cr2 +
           QStringLiteral("for example, for Server.");
}

const QString kCouldNotConnect =
    QStringLiteral("Could not connect. Please check with your administrator.");

// The fixed sentence goes in the message and the failure text in its details, shown with an OK
// button only.
void sayCouldNotConnect(const AppContext& ctx, const QString& details)
{
    Message m{kCouldNotConnect, ctx.appTitle, MessageIcon::None, MessageButtons::Ok};
    m.details = details;
    ctx.prompter.show(m);
}

Form1::Form1(AppContext& ctx, SettingsStore& store, QWidget* parent)
    : QWidget(parent), ctx_(ctx), store_(store)
{
    setObjectName(QStringLiteral("Form1"));
    buildControls();
    // Made after buildControls so that the controller's constructor installs its filter on every
    // control already in the window; a control made later would need watch().
    pointer_ = new PointerController(this);
}

Form1::~Form1() = default;

void Form1::buildControls()
{
    // The title bar gets minimise and close buttons but no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(10);

    Frame1 = new QGroupBox(QStringLiteral("MS SQL Server Login"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));

    auto label = [&](const char* name, const QString& caption) {
        auto* l = new QLabel(caption, Frame1);
        l->setObjectName(QLatin1String(name));
        l->setFont(arial);
        return l;
    };
    auto edit = [&](const char* name) {
        auto* e = new QLineEdit(Frame1);
        e->setObjectName(QLatin1String(name));
        e->setFont(arial);
        e->installEventFilter(this);
        return e;
    };
    QLabel* Label2 = label("Label2", QStringLiteral("Server:"));
    QLabel* Label9 = label("Label9", QStringLiteral("Port:"));
    QLabel* Label1 = label("Label1", QStringLiteral("Username:"));
    QLabel* Label4 = label("Label4", QStringLiteral("Password:"));
    QLabel* Label3 = label("Label3", QStringLiteral("Database:"));
    Text1 = edit("Text1");
    Text9 = edit("Text9");
    Text2 = edit("Text2");
    Text3 = edit("Text3");
    Text4 = edit("Text4");
    // Fields pair with labels by grid row, not by number: Text1 server, Text9 port, Text2
    // username, Text3 password (hidden as typed), Text4 database.
    Text3->setEchoMode(QLineEdit::Password);
    Text9->setMaximumWidth(70);

    Check6 = new QCheckBox(QStringLiteral("Local Connection"), Frame1);
    Check6->setObjectName(QStringLiteral("Check6"));
    PushButton5 = new QPushButton(QStringLiteral("Test Connection"), Frame1);
    PushButton5->setObjectName(QStringLiteral("PushButton5"));
    PushButton2 = new QPushButton(QStringLiteral("Help"), Frame1);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton3 = new QPushButton(QStringLiteral("Next >"), this);
    PushButton3->setObjectName(QStringLiteral("PushButton3"));
    PushButton3->setMinimumHeight(30);

    auto* grid = new QGridLayout(Frame1);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(Label9, 0, 2);
    grid->addWidget(Text9, 0, 3);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Text2, 1, 1, 1, 3);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(Text3, 2, 1, 1, 3);
    grid->addWidget(Label3, 3, 0);
    grid->addWidget(Text4, 3, 1, 1, 3);
    grid->addWidget(Check6, 4, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PushButton5);
    buttons->addWidget(PushButton2);
    grid->addLayout(buttons, 5, 0, 1, 4);
    grid->setColumnStretch(1, 1);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(Frame1);
    outer->addWidget(PushButton3);
    setMinimumWidth(400);

    QWidget* const tabOrder[] = {Text1,       Text9,       Text2,  Text3,      Text4,
                                 PushButton5, PushButton2, Check6, PushButton3};
    // Chains the array into the tab order: fields, the two buttons, the check box, then Next.
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    connectControls();
}

void Form1::connectControls()
{
    bindField(Text1, keys::Server);
    bindField(Text9, keys::Port);
    bindField(Text2, keys::User);
    bindField(Text3, keys::Password);
    bindField(Text4, keys::Database);
    // The box is stored as "1" or "0" on each change of state.
    connect(Check6, &QCheckBox::stateChanged, this, [this] {
        store_.write(keys::Local, Check6->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        showStoreProblem();
    });
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
}

void Form1::bindField(QLineEdit* field, const QString& key)
{
    // Every change of text, typed or set by code as in Form_Load, writes the field's value to the
    // store at once.
    connect(field, &QLineEdit::textChanged, this, [this, key](const QString& text) {
        store_.write(key, text);
        showStoreProblem();
    });
}

void Form1::showStoreProblem()
{
    // A store that cannot be written is said once; the fields keep working for this run.
    if (store_.problem().isEmpty() || storeProblemShown_)
        return;
    storeProblemShown_ = true;
    ctx_.prompter.show(
        {store_.problem() + QStringLiteral("\nThe login fields are used for this session but will "
                                           "not be remembered."),
         ctx_.appTitle, MessageIcon::Warning, MessageButtons::Ok});
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto* field = qobject_cast<QLineEdit*>(watched)) {
            field->selectAll();
            // A click places the caret after focus arrives; select again once it has.
            QTimer::singleShot(0, field, [field] {
                // The check skips the second select when focus has already moved on; with the
                // field as context object the call is also dropped if the field is deleted first.
                if (field->hasFocus())
                    field->selectAll();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Closing is never refused; closed() tells the owner the window has gone.
    event->accept();
    emit closed();
}

LoginFields Form1::loginFields() const
{
    LoginFields f;
    // Reads the fields as they stand now, not the stored values.
    f.local = Check6->isChecked();
    f.server = Text1->text();
    f.port = Text9->text();
    f.database = Text4->text();
    f.user = Text2->text();
    f.password = Text3->text();
    return f;
}

void Form1::Form_Load()
{
    // Each step runs under its own number in this routine's Handler; several steps share 104.
    Handler h(ctx_, loc::Form1_Load);
    h.step(100, [&] { ApplySkin(ctx_, this); });
    h.step(104, [&] { setWindowTitle(QString::fromLatin1(kProductTitle)); });
    h.step(104, [&] { setWindowIcon(ctx_.appIcon); });
    h.step(104, [&] { ctx_.appTitle = ShortenAppTitle(QString::fromLatin1(kProductTitle)); });
    h.step(106, [&] { ShowHomePageOccasionally(ctx_); });
    loadHandCursor(h, ctx_, *pointer_, 124, 126);
    // Shown before the fields are filled; the fills below also write to the store, and
    // showStoreProblem's flag keeps it to one message.
    if (!store_.problem().isEmpty())
        showStoreProblem();
    h.step(128, [&] { Text1->setText(store_.read(keys::Server, QString())); });
    h.step(130, [&] { Text2->setText(store_.read(keys::User, QString())); });
    h.step(132, [&] { Text3->setText(store_.read(keys::Password, QString())); });
    h.step(134, [&] { Text4->setText(store_.read(keys::Database, QString())); });
    // The port defaults to 1433 when nothing is stored.
    h.step(136, [&] { Text9->setText(store_.read(keys::Port, QStringLiteral("1433"))); });
    h.step(138, [&] {
        // Any stored value but "0" ticks the box: "yes" ticks it and is written back as "1".
        const bool ticked = store_.read(keys::Local, QStringLiteral("0")) != QLatin1String("0");
        // Blocking signals keeps stateChanged from running the write made in connectControls; the
        // explicit write below does it instead.
        const QSignalBlocker quiet(Check6);
        Check6->setChecked(ticked);
        // Setting the box writes its value back, whether or not it changed.
        store_.write(keys::Local, ticked ? QStringLiteral("1") : QStringLiteral("0"));
    });
    // Step 9, the automatic advance (lines 140 to 144), runs its own numbered statements.
    if (hooks_.automaticAdvance)
        hooks_.automaticAdvance();
    h.step(144, [&] {
        if (hooks_.checkPdfPrinter)
            hooks_.checkPdfPrinter();
    });
}

void Form1::PushButton5_Click()
{
    Handler h(ctx_, loc::Form1_Test);
    h.step(100, [] { /* the connection object is made by the open below */ });
    // From here on a failure goes straight to the failure message.
    const ConnectionSpec server = connectionSpec();
    std::optional<QString> failure;
    try {
        // The hourglass stays up for the whole test and goes back to default on each path out of
        // the try: success, failure or exception.
        pointer_->set(Pointer::Hourglass);
        // An empty failure means the connection worked; any text is shown as the message's
        // details.
        failure = server.failure();
        if (!failure) {
            ctx_.say(QStringLiteral("Connection successful."));
            pointer_->set(Pointer::Default);
            return;
        }
    } catch (const std::exception& e) {
        failure = server.failureDetails(e);
    } catch (...) {
        // An exception that is not a std::exception leaves the details empty.
        failure = QString();
    }
    sayCouldNotConnect(ctx_, *failure);
    pointer_->set(Pointer::Default);
}

void Form1::PushButton2_Click()
{
    Handler h(ctx_, loc::Form1_Help);
    h.step(114, [&] { ctx_.say(connectionHelpText()); });
    // Starts as No so that a step 116 that fails leaves the picture unopened.
    MessageAnswer answer = MessageAnswer::No;
    h.step(116, [&] {
        answer =
            ctx_.ask(QStringLiteral("Would you like to see an image of how I connect locally?"),
                     MessageButtons::YesNo);
    });
    if (answer != MessageAnswer::Yes)
        return;
    h.step(118, [&] {
        // The picture is a file in the program's folder, handed to the launcher to open.
        ctx_.launcher.openUrl(
            QUrl::fromLocalFile(ctx_.programFile(QStringLiteral("local-connection-example.jpg"))));
    });
}

void Form1::PushButton3_Click()
{
    // Next does nothing until its hook is set.
    if (hooks_.next)
        hooks_.next();
}

} // namespace tabulon
