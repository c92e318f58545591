// A big table in the editor while its rows still come: the first rows show, the rest arrive
// between the window's events, and what needs the whole table (sorting, Ctrl+End, a write, an
// export) reads the rest first; "Cancel" keeps the rows read and says the table is not whole.
//
// The table here is read into the grid one block at a time (RowSet::start with no time of its
// own), so that every step below happens while rows are known to be still coming.

#include "Program.h"
#include "tables/DataGrid.h"
#include "tables/Form3.h"
#include "tables/RowSet.h"
#include "tables/RowSetModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace tabulon::test {
namespace {

constexpr int kRows = 5000;

class Streaming : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A wide column keeps the driver's blocks at about 2,000 rows: the table takes three.
        p.db.exec("CREATE TABLE Big ([id] int NOT NULL PRIMARY KEY, [name] nvarchar(20) NULL, "
                  "[w] nvarchar(2000) NULL);"
                  "WITH d(n) AS (SELECT 0 UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL "
                  "SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL "
                  "SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) "
                  "INSERT INTO Big ([id], [name], [w]) "
                  "SELECT 1 + a.n + 10 * b.n + 100 * c.n + 1000 * e.n, 'n', 'wide' "
                  "FROM d a, d b, d c, d e WHERE a.n + 10 * b.n + 100 * c.n + 1000 * e.n < " +
                  std::to_string(kRows) + ";");
        p.flow->start();
        p.openTable(QStringLiteral("Big"));
        e = &p.flow->form3();
        ASSERT_TRUE(e->DataGrid1->hasTable());
        modelTester = std::make_unique<QAbstractItemModelTester>(
            e->DataGrid1->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The table again, its first block only: the rest comes while the window runs.
        e->DataGrid1->setRowSet(
            RowSet::start(p.db.connect(), QStringLiteral("Big"), std::chrono::milliseconds(0)));
        ASSERT_TRUE(rows().isReading());
        ASSERT_LT(rows().rowCount(), kRows);
    }
    DataGrid& grid() { return *e->DataGrid1; }
    RowSet& rows() { return *grid().rowSet(); }
    QAbstractItemModel& model() { return *grid().model(); }
    QString shown(int row, int column) { return model().index(row, column).data().toString(); }
    QString status() { return e->statusText(); }
    // Lets the window run until the table is read.
    bool waitForTheEnd()
    {
        return QTest::qWaitFor([&] { return !rows().isReading(); }, 60000);
    }

    Program p;
    Form3* e = nullptr;
    std::unique_ptr<QAbstractItemModelTester> modelTester;
};

TEST_F(Streaming, TheFirstRowsShowAndTheRestArriveWhileTheWindowRuns)
{
    const qsizetype first = rows().rowCount();
    EXPECT_EQ(model().rowCount(), first + 1) << "the rows read so far and the new-record row";
    EXPECT_EQ(shown(0, 0), QStringLiteral("1"));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Reading the table: ")))
        << status().toStdString();
    EXPECT_TRUE(e->StopReading->isVisibleTo(e));

    ASSERT_TRUE(waitForTheEnd());
    EXPECT_TRUE(rows().isComplete());
    EXPECT_EQ(model().rowCount(), kRows + 1);
    EXPECT_EQ(shown(kRows - 1, 0), QString::number(kRows));
    EXPECT_TRUE(status().startsWith(QLocale().toString(kRows) + QStringLiteral(" rows")))
        << status().toStdString();
    EXPECT_FALSE(e->StopReading->isVisibleTo(e));
}

TEST_F(Streaming, WorkOnTheWholeTableReadsTheRestFirst)
{
    // Sorting: by id, then the other way; the last row of the table comes first.
    grid().sortByHeader(0);
    grid().sortByHeader(0);
    EXPECT_TRUE(rows().isComplete());
    EXPECT_EQ(shown(0, 0), QString::number(kRows));
    EXPECT_EQ(model().rowCount(), kRows + 1);

    // Ctrl+End on a table still coming goes to the end of the whole table: the new-record row
    // below the table's last row.
    grid().setRowSet(
        RowSet::start(p.db.connect(), QStringLiteral("Big"), std::chrono::milliseconds(0)));
    ASSERT_TRUE(rows().isReading());
    grid().setFocus();
    QTest::keyClick(&grid(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(rows().isComplete());
    EXPECT_EQ(grid().currentIndex().row(), kRows);
    EXPECT_EQ(shown(kRows - 1, 0), QString::number(kRows));
}

TEST_F(Streaming, ARowEditedWhileRowsComeIsWrittenWhenLeft)
{
    // The first row edited, then left: the rest of the table is read, and the row written.
    ASSERT_TRUE(model().setData(model().index(0, 1), QStringLiteral("changed")));
    grid().setCurrentIndex(model().index(1, 1));
    EXPECT_TRUE(rows().isComplete());
    EXPECT_EQ(p.db.value("SELECT name FROM Big WHERE id = 1;"), QStringLiteral("changed"));
    EXPECT_FALSE(rows().hasPendingEdit(0));

    // A new row typed while rows come: the new-record row has moved down by then; the row
    // is inserted once, at the table's end.
    grid().setRowSet(
        RowSet::start(p.db.connect(), QStringLiteral("Big"), std::chrono::milliseconds(0)));
    const int newRow = static_cast<int>(rows().rowCount());
    grid().setCurrentIndex(model().index(newRow, 0));
    ASSERT_TRUE(model().setData(model().index(newRow, 0), QString::number(kRows + 1)));
    ASSERT_TRUE(model().setData(model().index(newRow, 1), QStringLiteral("added")));
    ASSERT_TRUE(grid().commitPendingRow());
    EXPECT_TRUE(rows().isComplete());
    EXPECT_EQ(p.db.value("SELECT COUNT(*) FROM Big;"), QString::number(kRows + 1));
    EXPECT_EQ(p.db.value("SELECT name FROM Big WHERE id = " + std::to_string(kRows + 1) + ";"),
              QStringLiteral("added"));
    EXPECT_EQ(model().rowCount(), kRows + 2);
}

TEST_F(Streaming, AFilterSetWhileRowsComeHoldsForTheRowsThatArriveAfter)
{
    ASSERT_TRUE(grid().setFilter(QString::number(kRows - 1)));
    ASSERT_TRUE(waitForTheEnd());
    ASSERT_EQ(model().rowCount(), 2) << "the one matching row and the new-record row";
    EXPECT_EQ(shown(0, 0), QString::number(kRows - 1));
}

TEST_F(Streaming, CancelKeepsTheRowsReadSaysSoAndNoExportHoldsPartOfTheTable)
{
    const qsizetype read = rows().rowCount();
    e->StopReading->click();
    EXPECT_FALSE(rows().isReading());
    EXPECT_FALSE(rows().isComplete());
    EXPECT_EQ(model().rowCount(), read + 1);
    EXPECT_TRUE(status().contains(QStringLiteral("reading was stopped"))) << status().toStdString();
    EXPECT_FALSE(e->StopReading->isVisibleTo(e));

    // An export would hold part of the table: it is refused, and said why.
    const QString file = p.dir.filePath(QStringLiteral("part.txt"));
    p.t.files.answers = {file};
    p.t.prompter.clear();
    e->mnuTXT_Click();
    ASSERT_EQ(p.t.prompter.shown.size(), 1u);
    EXPECT_TRUE(p.t.prompter.shown[0].text.startsWith(QStringLiteral("Only the first ")))
        << p.t.prompter.shown[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(file));

    // The rows read can still be edited: the connection is free again.
    ASSERT_TRUE(model().setData(model().index(0, 1), QStringLiteral("kept")));
    ASSERT_TRUE(grid().commitPendingRow());
    EXPECT_EQ(p.db.value("SELECT name FROM Big WHERE id = 1;"), QStringLiteral("kept"));

    // F5 reads the whole table again.
    e->refreshTable();
    EXPECT_TRUE(rows().isComplete());
    EXPECT_EQ(model().rowCount(), kRows + 1);
    EXPECT_TRUE(status().startsWith(QLocale().toString(kRows) + QStringLiteral(" rows")))
        << status().toStdString();
}

} // namespace
} // namespace tabulon::test
