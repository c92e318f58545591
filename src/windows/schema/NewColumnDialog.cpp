/*
 * Defines one table column. The constructor builds the widgets, then formLoad() selects the first
 * data type and opens the dialog's own connection. "Add" reads the boxes into a ColumnDefinition
 * and refuses a blank name or a definition that definitionProblem() objects to. When callingform
 * is "Form3", addToTable() sends the add-column statement, checks that the column exists, and
 * optionally sends a default statement over that connection. When callingform is "frmNewTable",
 * the definition is kept in defined_ for the designer to read after exec().
 * runAddNewColumnDialog() opens the dialog for the table editor.
 */
#include "NewColumnDialog.h"
#include "DialogLook.h"
#include "schema/SchemaCheck.h"

#include "app/ErrorReport.h"
#include "app/WindowConventions.h"
#include "platform/AppContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tabulon {

// Used when no connection was opened: openConnection() raises it, and the table designer's save
// does too.
QString closedConnectionText()
{
    return QStringLiteral("Operation is not allowed when the object is closed.");
}

frmNewColumn::frmNewColumn(const AppContext& ctx, const ConnectionSpec& server, QWidget* parent)
    : QDialog(parent), ctx_(ctx), server_(server)
{
    setObjectName(QStringLiteral("frmNewColumn"));
    // buildControls() must come first, because formLoad() sets the type box's index. pointer_ must
    // exist before formLoad() dereferences it.
    buildControls();
    pointer_ = new PointerController(this);
    formLoad();
}

frmNewColumn::~frmNewColumn() = default;

void frmNewColumn::buildControls()
{
    setWindowTitle(QStringLiteral("Add a New Column"));
    // A fixed-size dialog: a title and a close box, nothing to maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    applyDialogFont(this);

    // Gives a widget an object name and returns it. The return value is not used here.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    // Each label is created as the buddy of the field it names.
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };

    txtName = new QLineEdit(this);
    named(txtName, "txtName");
    cboDataType = new QComboBox(this);
    named(cboDataType, "cboDataType");
    cboDataType->addItems(sqlTypeNames());
    cboDataType->setEditable(false);
    cboDataType->setMaxVisibleItems(14);
    txtM = new QLineEdit(this);
    named(txtM, "txtM");
    txtD = new QLineEdit(this);
    named(txtD, "txtD");
    txtDefault = new QLineEdit(this);
    named(txtDefault, "txtDefault");
    chkAutoInc = new QCheckBox(QStringLiteral("Auto Increment"), this);
    named(chkAutoInc, "chkAutoInc");
    PushButton1 = new QPushButton(QStringLiteral("Add"), this);
    named(PushButton1, "PushButton1");
    PushButton1->setDefault(true);

    // The name box is wide enough for "UNIQUEIDENTIFIER" plus 60 px. The M and D boxes each fit
    // six digits plus 16 px.
    const int fieldWidth = fontMetrics().horizontalAdvance(QStringLiteral("UNIQUEIDENTIFIER")) + 60;
    txtName->setMinimumWidth(fieldWidth);
    const int sizeWidth = fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16;
    txtM->setFixedWidth(sizeWidth);
    txtD->setFixedWidth(sizeWidth);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(label(QStringLiteral("Name:"), txtName), 0, 0);
    grid->addWidget(txtName, 0, 1);
    grid->addWidget(label(QStringLiteral("Data Type:"), cboDataType), 1, 0);
    grid->addWidget(cboDataType, 1, 1);
    auto* sizes = new QHBoxLayout;
    sizes->setSpacing(8);
    sizes->addWidget(txtM);
    sizes->addSpacing(8);
    sizes->addWidget(label(QStringLiteral("D:"), txtD));
    sizes->addWidget(txtD);
    sizes->addStretch(1);
    grid->addWidget(label(QStringLiteral("M:"), txtM), 2, 0);
    grid->addLayout(sizes, 2, 1);
    grid->addWidget(label(QStringLiteral("Default:"), txtDefault), 3, 0);
    grid->addWidget(txtDefault, 3, 1);
    grid->addWidget(chkAutoInc, 4, 1);
    grid->setColumnStretch(1, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 14, 14, 14);
    outer->setSpacing(14);
    outer->addLayout(grid);
    outer->addWidget(PushButton1);
    // With a fixed-size layout, the dialog takes its layout's size and cannot be resized, which
    // suits the window flags above, which have no maximise button.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    QWidget* const tabOrder[] = {txtName,    cboDataType, txtM,       txtD,
                                 txtDefault, chkAutoInc,  PushButton1};
    // Links each widget to the next. With seven widgets this makes six calls, from the name box
    // through to "Add".
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    txtName->setFocus();

    connect(PushButton1, &QPushButton::clicked, this, [this] { addClicked(); });
}

void frmNewColumn::formLoad()
{
    Handler h(ctx_, loc::NewColumn_Load);
    runLoadPrologue(h, ctx_, this, *pointer_);
    h.step(108, [&] { cboDataType->setCurrentIndex(0); });
    h.step(110, [&] { pointer_->set(Pointer::Hourglass); });
    // Clears any earlier connection before opening. If the open fails, connection_ stays empty and
    // openConnection() later raises closedConnectionText().
    h.step(112, [&] { connection_.reset(); });
    // Both branches run the same server_.open(); isLocal() only chooses which step number labels
    // it.
    const int openLine = h.when(114, [&] { return server_.isLocal(); }) ? 116 : 118;
    h.step(openLine, [&] { connection_ = server_.open(); });
    h.step(120, [&] { pointer_->set(Pointer::Default); });
}

ColumnDefinition frmNewColumn::definition() const
{
    return ColumnDefinition{txtName->text(), cboDataType->currentText(), txtM->text(),
                            txtD->text(),    txtDefault->text(),         chkAutoInc->isChecked()};
}

odbc::Connection& frmNewColumn::openConnection()
{
    // Reached when formLoad() could not open a connection.
    if (!connection_)
        throw AppError(closedConnectionText());
    return *connection_;
}

void frmNewColumn::addClicked()
{
    Handler h(ctx_, loc::NewColumn_Add);
    const ColumnDefinition column = definition();
    // A blank name returns quietly and leaves every entry as typed.
    if (h.when(100, [&] { return isBlank(column.name); }))
        return;
    // Sizes and the default go into the statement as typed: refuse what would end it early,
    // and keep the entries for correcting.
    if (const QString problem = definitionProblem(column); !problem.isEmpty()) {
        ctx_.prompter.show({problem, ctx_.appTitle, MessageIcon::Warning, MessageButtons::Ok});
        return;
    }
    // On the table editor's path, the column is written to the table now, and this handler goes no
    // further.
    if (h.when(102, [&] { return callingform == QLatin1String("Form3"); })) {
        addToTable(h, column);
        return;
    }
    // The designer adds the definition to its own list once the dialog has closed.
    if (h.when(132, [&] { return callingform == QLatin1String("frmNewTable"); }))
        h.step(134, [&] { defined_ = column; });
    h.step(150, [&] { accept(); });
}

void frmNewColumn::addToTable(Handler& h, const ColumnDefinition& column)
{
    // The target table is read from the context at click time, not at load time.
    const QString table = ctx_.currentTable;
    QString statement;
    h.step(104, [&] { statement = addColumnStatement(table, column); });
    h.step(118, [&] { pointer_->set(Pointer::Hourglass); });
    // Sending the statement and verifying the column share one step. added holds the bool that
    // step returns, and false is treated as the column not being there.
    const bool added = h.step(120, [&] {
        openConnection().execute(statement.toStdString());
        ensureColumnExists(openConnection(), table, column.name);
    });
    if (!added) {
        // The column is not there: no default for it, no success to announce, and the
        // entries stay for the user to correct.
        h.step(128, [&] { pointer_->set(Pointer::Default); });
        return;
    }
    // A second statement is sent only when hasDefault() says the column has a default, and it goes
    // over the same connection.
    if (h.when(122, [&] { return hasDefault(column); })) {
        QString defaultStatement;
        h.step(124, [&] {
            defaultStatement = addDefaultStatement(table, column.name, column.defaultValue);
        });
        h.step(126, [&] { openConnection().execute(defaultStatement.toStdString()); });
    }
    h.step(128, [&] { pointer_->set(Pointer::Default); });
    h.step(130, [&] { ctx_.say(QStringLiteral("Column added.")); });
    // Closing the dialog lets the editor's handler go on to reload its grid.
    h.step(150, [&] { accept(); });
}

void runAddNewColumnDialog(Handler& handler, const AppContext& ctx, const ConnectionSpec& server,
                           QWidget* parent)
{
    // The dialog is owned here and destroyed when this function returns after exec().
    std::unique_ptr<frmNewColumn> dialog;
    handler.step(104, [&] {
        dialog = std::make_unique<frmNewColumn>(ctx, server, parent);
        // callingform must be set before exec(), so that addClicked() takes the table path.
        dialog->callingform = QStringLiteral("Form3");
    });
    handler.step(106, [&] {
        // If the constructing step produced no dialog, showing it raises an error instead of
        // dereferencing null.
        if (!dialog)
            throw AppError(QStringLiteral("The column dialog could not be opened."));
        dialog->exec();
    });
}

} // namespace tabulon
