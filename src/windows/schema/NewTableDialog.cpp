/*
 * Designs a new table. The constructor builds a name box, a four-column field list and the
 * buttons, and formLoad() adds the headers and widths. "Add" opens frmNewColumn with callingform
 * "frmNewTable" and appends any definition it returns as a row. A column's default is kept in the
 * row's item data and shown as its tooltip. "Save" checks the name, the rows and each default,
 * then builds one statement from rows(). It opens a connection, executes the statement, verifies
 * that the table and all its fields exist, and drops the connection. The dialog closes only if
 * that work succeeded.
 */
#include "NewTableDialog.h"
#include "DialogLook.h"
#include "NewColumnDialog.h"
#include "schema/SchemaCheck.h"

#include "app/ErrorReport.h"
#include "app/WindowConventions.h"
#include "platform/AppContext.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tabulon {

// Example: 1500 twips / 15 = 100 px, and 1000 twips / 15 = 66.67, which rounds to 67 px.
int twipsToPixels(int twips)
{
    return qRound(twips / 15.0);
}

namespace {
// The default is stored under this role on column 0 of the item.
constexpr int kDefaultRole = Qt::UserRole + 1;
}

void setFieldRowDefault(QTreeWidgetItem* item, const QString& defaultValue)
{
    item->setData(0, kDefaultRole, defaultValue);
    // A blank default gives an empty tip, which clears the tooltip on all four cells.
    const QString tip =
        isBlank(defaultValue) ? QString() : QStringLiteral("Default: ") + defaultValue;
    for (int column = 0; column < 4; ++column)
        item->setToolTip(column, tip);
}

QString fieldRowDefault(const QTreeWidgetItem* item)
{
    // An item that never received a default yields an empty string.
    return item->data(0, kDefaultRole).toString();
}

frmNewTable::frmNewTable(const AppContext& ctx, const ConnectionSpec& server, QWidget* parent)
    : QDialog(parent), ctx_(ctx), server_(server)
{
    setObjectName(QStringLiteral("frmNewTable"));
    buildControls();
    // runLoadPrologue() in formLoad() takes *pointer_, so pointer_ must be created first.
    pointer_ = new PointerController(this);
    formLoad();
}

frmNewTable::~frmNewTable() = default;

void frmNewTable::buildControls()
{
    setWindowTitle(QStringLiteral("Add New Table"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    applyDialogFont(this);

    Frame2 = new QGroupBox(QStringLiteral("Table Name"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    txtName = new QLineEdit(Frame2);
    txtName->setObjectName(QStringLiteral("txtName"));
    auto* nameLayout = new QVBoxLayout(Frame2);
    nameLayout->addWidget(txtName);

    Frame1 = new QGroupBox(QStringLiteral("Field(s)"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    ListView1 = new QTreeWidget(Frame1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list starts with no columns. formLoad() adds them one at a time.
    ListView1->setColumnCount(0);
    ListView1->setHeaderLabels({});
    ListView1->header()->setSectionsMovable(false);
    ListView1->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ListView1->setMinimumSize(480, 200);
    PushButton4 = new QPushButton(QStringLiteral("Add"), Frame1);
    PushButton4->setObjectName(QStringLiteral("PushButton4"));
    PushButton1 = new QPushButton(QStringLiteral("Delete Selected"), Frame1);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(PushButton4);
    listButtons->addWidget(PushButton1);
    listButtons->addStretch(1);
    auto* fieldsLayout = new QVBoxLayout(Frame1);
    fieldsLayout->addWidget(ListView1, 1);
    fieldsLayout->addLayout(listButtons);

    PushButton2 = new QPushButton(QStringLiteral("Save"), this);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton3 = new QPushButton(QStringLiteral("Cancel"), this);
    PushButton3->setObjectName(QStringLiteral("PushButton3"));
    for (QPushButton* b : {PushButton4, PushButton1, PushButton2, PushButton3})
        b->setMinimumWidth(b->sizeHint().width() + 16);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(PushButton2);
    bottom->addWidget(PushButton3);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(10);
    outer->addWidget(Frame2);
    outer->addWidget(Frame1, 1);
    outer->addLayout(bottom);

    // Tab goes from the name box to the list's buttons before the list itself, then to Save and
    // Cancel.
    setTabOrder(txtName, PushButton4);
    setTabOrder(PushButton4, PushButton1);
    setTabOrder(PushButton1, ListView1);
    setTabOrder(ListView1, PushButton2);
    setTabOrder(PushButton2, PushButton3);
    txtName->setFocus();

    // A row that arrives becomes the selected one, so "Delete Selected" acts on what the
    // user sees highlighted.
    connect(ListView1->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int, int last) {
                // Only top-level rows count. last is the final row inserted, so appending a sixth
                // row makes index 5 current.
                if (parent.isValid())
                    return;
                ListView1->setCurrentItem(ListView1->topLevelItem(last));
            });

    connect(PushButton4, &QPushButton::clicked, this, [this] { addClicked(); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { deleteSelectedClicked(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { saveClicked(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { cancelClicked(); });
}

void frmNewTable::formLoad()
{
    Handler h(ctx_, loc::NewTable_Load);
    runLoadPrologue(h, ctx_, this, *pointer_);
    const QString headers[4] = {QStringLiteral("Field Name"), QStringLiteral("Data Type"),
                                QStringLiteral("Precision"), QStringLiteral("Autoincrement")};
    for (int i = 0; i < 4; ++i) {
        // Each step appends one column and titles the new index, taking the count from 0 up to 4.
        h.step(108 + 2 * i, [&] {
            const int column = ListView1->columnCount();
            ListView1->setColumnCount(column + 1);
            ListView1->headerItem()->setText(column, headers[i]);
        });
    }
    // The widths come to 100, 100, 67 and 100 px.
    for (int i = 0; i < 4; ++i)
        h.step(116 + 2 * i,
               [&] { ListView1->setColumnWidth(i, twipsToPixels(kFieldColumnTwips[i])); });
}

QList<FieldRow> frmNewTable::rows() const
{
    QList<FieldRow> list;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ListView1->topLevelItem(i);
        // The default is read from item data, because it has no visible column.
        list.append(FieldRow{item->text(0), item->text(1), item->text(2), item->text(3),
                             fieldRowDefault(item)});
    }
    return list;
}

void frmNewTable::addFieldRow(const ColumnDefinition& column)
{
    const FieldRow row = fieldRow(column);
    auto* item = new QTreeWidgetItem(QStringList{row.fieldName, row.dataType});
    // Precision and autoincrement cells are filled only when they have values, so otherwise they
    // stay empty.
    if (!row.precision.isEmpty())
        item->setText(2, row.precision);
    if (column.autoIncrement)
        item->setText(3, row.autoincrement);
    // The default has no column of the list: it rides with the row and shows as its tip.
    if (!isBlank(row.defaultValue))
        setFieldRowDefault(item, row.defaultValue);
    // The insertion fires rowsInserted, which makes this new row the current one.
    ListView1->addTopLevelItem(item);
}

void frmNewTable::addClicked()
{
    Handler h(ctx_, loc::NewTable_Add);
    std::unique_ptr<frmNewColumn> dialog;
    h.step(100, [&] {
        dialog = std::make_unique<frmNewColumn>(ctx_, server_, this);
        dialog->callingform = QStringLiteral("frmNewTable");
    });
    h.step(102, [&] {
        if (!dialog)
            throw AppError(QStringLiteral("The column dialog could not be opened."));
        dialog->exec();
        // definedColumn() is empty when the user closed the column dialog without a successful
        // "Add". In that case no row is appended.
        if (const std::optional<ColumnDefinition>& column = dialog->definedColumn())
            addFieldRow(*column);
    });
}

void frmNewTable::deleteSelectedClicked()
{
    Handler h(ctx_, loc::NewTable_Delete);
    // Deleting is ignored while the pointer shows the hourglass.
    if (h.when(100, [&] { return pointer_->pointer() == Pointer::Hourglass; }))
        return;
    if (h.when(102, [&] { return ListView1->topLevelItemCount() >= 1; })) {
        h.step(104, [&] {
            const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
            // The list has rows but none is selected. With single selection, the first selected
            // item is the only one. Deleting it removes it from the list.
            if (selected.isEmpty())
                throw AppError(QStringLiteral("No field row is selected."));
            delete selected.first();
        });
    }
}

void frmNewTable::saveClicked()
{
    Handler h(ctx_, loc::NewTable_Save);
    std::optional<odbc::Connection> connection;
    h.step(100, [&] { connection.reset(); });
    // Only an empty name stops here; a name of spaces passes this test.
    if (h.when(102, [&] { return txtName->text().isEmpty(); }))
        return;
    if (h.when(104, [&] { return ListView1->topLevelItemCount() == 0; }))
        return;
    // A default goes into the statement as typed: one that would end its column's definition
    // early is refused here too, and the definition stays for correcting.
    for (const FieldRow& row : rows()) {
        // The first field whose default is refused stops the save. Its name goes into the warning,
        // and the list is left as it is.
        if (const QString problem = defaultProblem(row.defaultValue); !problem.isEmpty()) {
            ctx_.prompter.show({QStringLiteral("Field \"%1\": %2").arg(row.fieldName, problem),
                                ctx_.appTitle, MessageIcon::Warning, MessageButtons::Ok});
            return;
        }
    }
    QString statement;
    // The statement uses the rows as they stand at this moment.
    h.step(106, [&] { statement = createTableStatement(txtName->text(), rows()); });

    bool created = false;
    {
        // busy spans the open, send and close steps, ending at the closing brace.
        Hourglass busy(*pointer_);
        // Both branches open the same way; isLocal() only chooses the step number.
        const int openLine = h.when(120, [&] { return server_.isLocal(); }) ? 122 : 124;
        h.step(openLine, [&] { connection = server_.open(); });
        // created holds the bool returned by the step that executes the statement and verifies the
        // table and each of its fields.
        created = h.step(128, [&] {
            if (!connection)
                throw AppError(closedConnectionText());
            connection->execute(statement.toStdString());
            ensureTableExists(*connection, txtName->text());
            QStringList fields;
            for (const FieldRow& row : rows())
                fields << row.fieldName;
            ensureColumnsExist(*connection, txtName->text(), fields);
        });
        // The connection is dropped whether or not the table was created.
        h.step(130, [&] {
            if (!connection)
                throw AppError(closedConnectionText());
            connection.reset();
        });
    }
    // A table that was not created keeps its definition on screen for the user to mend.
    if (created)
        h.step(134, [&] { accept(); });
}

void frmNewTable::cancelClicked()
{
    Handler h(ctx_, loc::NewTable_Cancel);
    // Closes without saving. The list is discarded along with the instance.
    h.step(100, [&] { reject(); });
}

void runCreateTableDialog(Handler& handler, const AppContext& ctx, const ConnectionSpec& server,
                          QWidget* parent)
{
    handler.step(100, [&] {
        // The designer lives on the stack of this step's action, so every call starts from an
        // empty name and an empty list.
        frmNewTable designer(ctx, server, parent);
        designer.exec();
    });
}

} // namespace tabulon
