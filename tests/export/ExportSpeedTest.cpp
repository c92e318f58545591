// Export speed on a generated table, against sqlite3 writing the same kind of table as
// tab-delimited text and against libxlsxwriter writing the same strings on its own.
// Not part of the suite (no timing assertions): run it by hand with
//   test_export --gtest_also_run_disabled_tests --gtest_filter='*ExportSpeed*'
// TABULON_SPEED_ROWS sets the row count (1,000,000 by default); TABULON_SPEED_TEXT_ONLY=1 leaves
// the (slow) workbook out.
#include "ExportTestSupport.h"
#include "app/WindowConventions.h"
#include "export/ExportActions.h"
#include "export/ExportProgressDialog.h"
#include "export/GridWriters.h"
#include "export/Workbook.h"
#include "support/Fakes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <xlsxwriter.h>

namespace tabulon::test {
namespace {

// Eight mixed columns (integer key, two short texts, a decimal, an integer, a date-time, a
// longer text, a bit), held as the display texts a grid keeps, in UTF-8.
class TableGrid : public GridSource {
public:
    explicit TableGrid(qsizetype rows) : rows_(rows)
    {
        // One offset per cell plus one closing offset, so cell k always spans offsets_[k] up to
        // offsets_[k + 1].
        offsets_.reserve(std::size_t(rows) * kColumns + 1);
        // About 120 bytes per row is reserved up front; longer rows simply make the blob grow.
        blob_.reserve(std::size_t(rows) * 120);
        char buffer[128];
        const QDateTime epoch = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
        for (qsizetype i = 1; i <= rows; ++i) {
            add(std::to_string(i));
            add("name" + std::to_string(i));
            add("city" + std::to_string(i % 1000));
            // The product i * 137 is taken before the division, and %.15g drops trailing zeros:
            // row 1 gives "1.37", row 100 gives "137" rather than "137.00".
            std::snprintf(buffer, sizeof buffer, "%.15g", double(i * 137) / 100.0);
            add(buffer);
            add(std::to_string(i % 977));
            // Each row is 37 seconds later than the one before, counted from a fixed UTC instant.
            // Row 1 is epoch + 37 s and row 2 is epoch + 74 s, formatted without a zone.
            add(epoch.addSecs(i * 37)
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    .toStdString());
            add("a somewhat longer note text for row " + std::to_string(i) + " with more words");
            add(std::to_string(i % 2));
        }
        // The closing offset lets the last cell's length come out of the same subtraction as every
        // other cell's.
        offsets_.push_back(blob_.size());
    }

    int columnCount() const override { return kColumns; }
    QString caption(int column) const override
    {
        static const char* names[] = {"id", "a", "b", "price", "qty", "created", "note", "flag"};
        // There is no bounds check, so column must lie in 0..7.
        return QString::fromLatin1(names[column]);
    }
    // Holds the row count; the texts are already built by the constructor.
    qsizetype rowCount() const override { return rows_; }
    QString cellText(qsizetype row, int column) const override
    {
        // Cells are stored row by row: row 2, column 3 is cell 2 * 8 + 3 = 19.
        const std::size_t i = std::size_t(row) * kColumns + std::size_t(column);
        return QString::fromUtf8(blob_.data() + offsets_[i],
                                 qsizetype(offsets_[i + 1] - offsets_[i]));
    }
    void appendCellUtf8(qsizetype row, int column, std::string& out) const override
    {
        const std::size_t i = std::size_t(row) * kColumns + std::size_t(column);
        // Copies the stored UTF-8 bytes straight into out, with no QString round trip, unlike
        // cellText.
        out.append(blob_.data() + offsets_[i], offsets_[i + 1] - offsets_[i]);
    }

    static constexpr int kColumns = 8;

private:
    // The start offset is recorded before the text is appended, so the next cell's start is also
    // this cell's end.
    void add(const std::string& text)
    {
        offsets_.push_back(blob_.size());
        blob_ += text;
    }
    qsizetype rows_;
    std::string blob_;
    std::vector<std::size_t> offsets_;
};

// One line of the results table: its label, the elapsed wall-clock seconds, and the output size in
// bytes.
struct Figure {
    QString what;
    double seconds;
    qint64 bytes;
};

// Each line prints rows per second, millions of bytes per second and a ratio to a reference time.
// Only labels containing "workbook" are measured against xlsxBaseline; every other line, the
// libxlsxwriter line included, is measured against the sqlite3 time. A zero reference prints a
// ratio of 0. For example, 2.0 s against a 0.5 s baseline prints 4.00.
void print(const std::vector<Figure>& figures, qsizetype rows, double baseline, double xlsxBaseline)
{
    std::printf("\n%-34s %9s %12s %9s %8s\n", "export", "seconds", "rows/s", "MB/s", "ratio");
    for (const Figure& f : figures) {
        const bool workbook = f.what.contains(QStringLiteral("workbook"));
        const double reference = workbook ? xlsxBaseline : baseline;
        std::printf("%-34s %9.3f %12.0f %9.1f %8.2f\n", qPrintable(f.what), f.seconds,
                    double(rows) / f.seconds, double(f.bytes) / 1e6 / f.seconds,
                    reference > 0 ? f.seconds / reference : 0.0);
    }
}

TEST(ExportSpeed, DISABLED_MillionRows)
{
    // An unset, non-numeric or non-positive value reads as 0 or less, which falls back to one
    // million rows.
    const qsizetype rows = qEnvironmentVariableIntValue("TABULON_SPEED_ROWS") > 0
                               ? qEnvironmentVariableIntValue("TABULON_SPEED_ROWS")
                               : 1000000;
    // The folder lies under the current directory, and QTemporaryDir removes it with everything in
    // it when the test ends.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/speed-XXXXXX"));
    TestContext t;
    QElapsedTimer clock;
    clock.start();
    // Building the grid is timed separately so that it never counts toward any export figure.
    const TableGrid grid(rows);
    std::printf("grid of %lld rows built in %.2f s\n", qlonglong(rows), clock.elapsed() / 1000.0);

    // sqlite3 writing an equivalent table as tab-delimited text.
    const QString db = dir.filePath(QStringLiteral("t.db"));
    // A recursive CTE counts i from 1 up to rows and inserts the same kinds of values as TableGrid
    // builds, formulas included. Creating and filling the table is not timed.
    const QString sql =
        QStringLiteral(
            "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b TEXT, price DECIMAL(10,2), qty "
            "INTEGER, "
            "created DATETIME, note TEXT, flag BIT);"
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<%1) "
            "INSERT INTO t SELECT i, 'name'||i, 'city'||(i%1000), round(i*1.37,2), i%977, "
            "datetime(1600000000+i*37,'unixepoch'), 'a somewhat longer note text for row '||i||' "
            "with more words', "
            "i%2 FROM c;")
            .arg(rows);
    // Up to ten minutes is allowed for building the database; a start failure or a timeout leaves
    // exitCode other than 0.
    ASSERT_EQ(run(QStringLiteral("sqlite3"), {db, sql}, 600000).exitCode, 0);
    const QString sqliteOut = dir.filePath(QStringLiteral("sqlite.txt"));
    double baseline = 0;
    {
        // Standard output goes to a file, so the baseline covers sqlite3 writing its text to disk,
        // including process start-up.
        QProcess sqlite;
        sqlite.setStandardOutputFile(sqliteOut);
        clock.restart();
        sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-separator"), QStringLiteral("\t"),
                                                 db, QStringLiteral("SELECT * FROM t")});
        ASSERT_TRUE(sqlite.waitForFinished(600000));
        baseline = clock.elapsed() / 1000.0;
    }
    std::vector<Figure> figures{{QStringLiteral("sqlite3 -separator TAB (baseline)"), baseline,
                                 QFileInfo(sqliteOut).size()}};

    // Pairs a file extension with one of the grid export functions, all of which share one
    // signature.
    struct Writer {
        const char* name;
        ExportResult (*fn)(const ErrorReporter&, const GridSource&, const QString&,
                           ExportProgress*);
    };
    for (const Writer& w :
         {Writer{"txt", &SaveDataGridToFile}, Writer{"xml", &SaveDataGridToXMLFile},
          Writer{"csv", &SaveDataGridToCSVFile}}) {
        const QString file = dir.filePath(QStringLiteral("out.") + QLatin1String(w.name));
        // The timed export drives a progress dialog ranged over all rows, so its cost is part of
        // the figure.
        DialogProgress progress(QStringLiteral("Tabulon"), QStringLiteral("Exporting"), rows);
        clock.restart();
        ASSERT_EQ(w.fn(t.ctx, grid, file, &progress), ExportResult::Written);
        figures.push_back({QStringLiteral("%1 export").arg(QLatin1String(w.name)),
                           clock.elapsed() / 1000.0, QFileInfo(file).size()});
        // Each output file is removed at once, so a million-row run does not keep every format on
        // disk together.
        QFile::remove(file);
        // The same text into /dev/null: what building it costs without the disk.
        clock.restart();
        // The run into /dev/null has no progress reporter. Its byte count is copied from the file
        // run just before, since /dev/null has no size.
        ASSERT_EQ(w.fn(t.ctx, grid, QStringLiteral("/dev/null"), nullptr), ExportResult::Written);
        figures.push_back({QStringLiteral("%1 to /dev/null").arg(QLatin1String(w.name)),
                           clock.elapsed() / 1000.0, figures.back().bytes});
    }

    // Only presence is checked: any value, even 0 or empty, skips both workbook measurements.
    if (qEnvironmentVariableIsSet("TABULON_SPEED_TEXT_ONLY")) {
        print(figures, rows, baseline, 0);
        return;
    }

    // libxlsxwriter alone: the same strings, prepared beforehand, written as fast as it goes.
    double xlsxBaseline = 0;
    {
        // All the cell strings are copied out before the clock starts, so the libxlsxwriter figure
        // covers writing alone.
        std::vector<std::string> cells(std::size_t(rows) * TableGrid::kColumns);
        for (qsizetype r = 0; r < rows; ++r)
            for (int c = 0; c < TableGrid::kColumns; ++c)
                grid.appendCellUtf8(r, c,
                                    cells[std::size_t(r) * TableGrid::kColumns + std::size_t(c)]);
        const QString file = dir.filePath(QStringLiteral("alone.xlsx"));
        clock.restart();
        // constant_memory makes libxlsxwriter flush each row as it goes, which requires rows to be
        // written in ascending order, as the loops below do. use_zip64 allows the archive to pass
        // the 4 GB zip limits.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        // Captions fill row 0, so data row r lands on worksheet row r + 1.
        for (int c = 0; c < TableGrid::kColumns; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), grid.caption(c).toUtf8().constData(),
                                   nullptr);
        for (qsizetype r = 0; r < rows; ++r)
            for (int c = 0; c < TableGrid::kColumns; ++c)
                worksheet_write_string(
                    sheet, lxw_row_t(r + 1), lxw_col_t(c),
                    cells[std::size_t(r) * TableGrid::kColumns + std::size_t(c)].c_str(), nullptr);
        // The workbook file is only written out when it is closed, so the close has to fall inside
        // the timing.
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
        xlsxBaseline = clock.elapsed() / 1000.0;
        figures.push_back({QStringLiteral("libxlsxwriter alone (baseline)"), xlsxBaseline,
                           QFileInfo(file).size()});
        QFile::remove(file);
    }
    {
        // TMPDIR points into the test folder while this guard lives, so the workbook the action
        // writes lands there and is removed with the folder.
        const TempPathOverride tempPath(dir.path());
        // The fake launcher reports localc as available, so the action opens the finished workbook
        // through it instead of asking the user anything.
        t.launcher.programsOnPath = {QStringLiteral("localc")};
        QWidget window;
        PointerController pointer(&window);
        clock.restart();
        mnuXLS_Click(t.ctx, grid, pointer);
        const double seconds = clock.elapsed() / 1000.0;
        // No prompt may have been shown, and exactly one program start must have been recorded.
        // The last argument of that start is the workbook's path.
        ASSERT_TRUE(t.prompter.shown.empty());
        ASSERT_EQ(t.launcher.started.size(), 1u);
        const QString file = t.launcher.started[0].last();
        figures.push_back(
            {QStringLiteral("workbook (mnuXLS_Click)"), seconds, QFileInfo(file).size()});
        QFile::remove(file);
    }
    // The workbook run reached this point, so its line is compared with the libxlsxwriter time.
    print(figures, rows, baseline, xlsxBaseline);
}

} // namespace
} // namespace tabulon::test
