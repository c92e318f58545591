/*
 * Carries out the editor's export menu. The text, XML and CSV exports share one routine: a Save
 * dialog whose initial name comes from offeredSaveName, then a writer run under an hourglass and a
 * progress dialog. The workbook export runs through a numbered Handler. It fills an .xlsx in a
 * private temporary file by walking the grid, then starts a spreadsheet program on it and leaves
 * the file for removal at program exit. The PDF export writes the grid as tab-delimited text to a
 * temporary file, reads it back, and either prints it on the PDF queue or paints it into a chosen
 * PDF file. `lastFileName` carries the chosen name from one export to the next.
 */
#include "ExportActions.h"

#include "ExportProgressDialog.h"
#include "app/ErrorReport.h"
#include "app/WindowConventions.h"
#include "export/ExportFile.h"
#include "export/ExportText.h"
#include "export/GridWalk.h"
#include "export/GridWriters.h"
#include "export/Workbook.h"
#include "platform/AppContext.h"
#include "platform/TextPrinting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QWidget>
#include <memory>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace tabulon {

namespace {

using Writer = ExportResult (*)(const ErrorReporter&, const GridSource&, const QString&,
                                ExportProgress*);

// Uses the default QLocale's digit grouping, so 12345 can read "12,345"; every count shown in a
// progress label or message goes through here.
QString countText(qsizetype count)
{
    return QLocale().toString(qlonglong(count));
}

// The window whose pointer the export sets: its progress dialog belongs to it.
QWidget* windowOf(PointerController& pointer)
{
    // Yields null when the controller's parent is not a QWidget; that null is what the progress
    // dialog receives as its parent.
    return qobject_cast<QWidget*>(pointer.parent());
}

// The exports that ask for a file name: Save dialog, hourglass, the writer, default pointer.
// No message follows; the file is not opened.
void exportToChosenFile(const AppContext& ctx, const GridSource& grid, PointerController& pointer,
                        QString& lastFileName, const QString& filter, Writer writer)
{
    // An empty name means the dialog was cancelled: nothing is written and lastFileName keeps its
    // old value.
    const QString fileName = ctx.files.chooseSaveFile(QStringLiteral("Save"), filter,
                                                      offeredSaveName(ctx, lastFileName, filter));
    if (fileName.isEmpty())
        return;
    // Stored before writing, so the next dialog offers this name even when the writer fails.
    lastFileName = fileName;
    Hourglass busy(pointer);
    // The row count both sizes the progress dialog and appears in its label, e.g. "Exporting 1,200
    // rows to orders.csv".
    const qsizetype rows = grid.rowCount();
    DialogProgress progress(ctx.appTitle,
                            QStringLiteral("Exporting %1 rows to %2")
                                .arg(countText(rows), QFileInfo(fileName).fileName()),
                            rows, true, windowOf(pointer));
    // The ExportResult is not used here; ctx is passed as the writer's ErrorReporter.
    writer(ctx, grid, fileName, &progress);
}

// Workbooks handed to the spreadsheet program stay until the program ends: the spreadsheet
// program reads them after it has started, at a moment nobody tells us.
class WorkbooksToRemove {
public:
    // A function-local static, built on the first call and destroyed at normal program exit; that
    // destruction is when the registered workbooks are removed.
    static WorkbooksToRemove& instance()
    {
        static WorkbooksToRemove files;
        return files;
    }
    void add(const QString& path)
    {
        // The lock covers concurrent add calls. The destructor takes none, because it runs during
        // static destruction.
        std::lock_guard lock(mutex_);
        paths_ << path;
    }
    ~WorkbooksToRemove()
    {
        // The result of each removal is ignored, so a file that is already gone causes nothing.
        for (const QString& path : paths_)
            QFile::remove(path);
    }

private:
    std::mutex mutex_;
    QStringList paths_;
};

// Throws AppError with the file name and Qt's reason when the file cannot be opened; otherwise the
// whole content is decoded as UTF-8.
QString readUtf8File(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("The file \"%1\" could not be read: %2")
                           .arg(fileName, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// Progress of painting pages, shown by the same dialog as the rows of an export.
class PageProgress {
public:
    PageProgress(QString title, QString label, bool cancellable, QWidget* parent)
        : title_(std::move(title)), label_(std::move(label)), cancellable_(cancellable),
          parent_(parent)
    {
    }
    // The dialog is created on the first call, the first moment the page count is known. That
    // count fills the label's %1, e.g. "Printing %1 pages of ..." becomes "Printing 12 pages of
    // ...". Later calls reuse the dialog and do not change the label.
    bool operator()(int done, int pages)
    {
        if (!dialog_)
            dialog_ = std::make_unique<DialogProgress>(title_, label_.arg(countText(pages)), pages,
                                                       cancellable_, parent_);
        // Once set, cancelled_ stays set, so every later call returns false even if advance
        // succeeds again.
        if (!dialog_->advance(done))
            cancelled_ = true;
        return !cancelled_;
    }
    bool cancelled() const { return cancelled_; }

private:
    QString title_;
    QString label_;
    bool cancellable_;
    QWidget* parent_;
    std::unique_ptr<DialogProgress> dialog_;
    // Read by mnuPDF_Click after painting, to tell a cancelled job from a failed one.
    bool cancelled_ = false;
};

} // namespace

QString offeredSaveName(const QString& lastFileName, const QString& table, const QString& filter,
                        const QString& documentsFolder)
{
    // "Text Files (*.txt)|*.txt": the pattern after the last bar names the extension.
    QString extension = filter.section(QLatin1Char('|'), -1).trimmed();
    // Only a "*.ext" pattern gives an extension; a bare "*" gives none.
    if (extension.startsWith(QLatin1String("*.")))
        extension = extension.mid(2);
    else
        extension.clear();
    auto withExtension = [&](const QString& name) {
        return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    };
    if (!lastFileName.isEmpty()) {
        const QFileInfo last(lastFileName);
        static const QStringList exportExtensions = {QStringLiteral("txt"),  QStringLiteral("xml"),
                                                     QStringLiteral("csv"),  QStringLiteral("pdf"),
                                                     QStringLiteral("xlsx"), QStringLiteral("xls")};
        // Example: for a csv filter, "/home/a/Report.CSV" is offered unchanged; so is any last
        // name when the filter has no extension.
        if (extension.isEmpty() || last.suffix().compare(extension, Qt::CaseInsensitive) == 0)
            return lastFileName;
        // Example: "/home/a/report.txt" with a csv filter becomes "/home/a/report.csv". The suffix
        // is cut from the path as given, so the folder part stays exactly as typed.
        if (exportExtensions.contains(last.suffix(), Qt::CaseInsensitive) &&
            !last.completeBaseName().isEmpty())
            return withExtension(lastFileName.left(lastFileName.size() - last.suffix().size() - 1));
        // A suffix that is not an export format keeps its own: "data.md" becomes "data.md.csv".
        // ".txt" has an empty complete base name, so it becomes ".txt.csv".
        return withExtension(lastFileName);
    }
    // A file name of the table's name: no folder separators, no NUL, not "." or "..".
    QString name = table;
    // Example: the table "a/b" becomes "a_b"; NUL characters are dropped.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.remove(QChar(0));
    // A blank name, "." or ".." falls back to "Tabulon", so the dialog is offered a file name and
    // not a folder.
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Tabulon");
    // Example: the table "orders" with the text filter gives "orders.txt" inside documentsFolder.
    return QDir(documentsFolder).filePath(withExtension(name));
}

QString offeredSaveName(const AppContext& ctx, const QString& lastFileName, const QString& filter)
{
    // The chooser's documents folder is fetched only when there is no last name, because only the
    // table-based name uses it.
    return offeredSaveName(lastFileName, ctx.currentTable, filter,
                           lastFileName.isEmpty() ? ctx.files.documentsFolder() : QString());
}

void mnuTXT_Click(const AppContext& ctx, const GridSource& grid, PointerController& pointer,
                  QString& lastFileName)
{
    // The three file exports differ only in the filter, which sets both the dialog's file types
    // and the extension offeredSaveName adds, and in the writer they pass.
    exportToChosenFile(ctx, grid, pointer, lastFileName, QStringLiteral("Text Files (*.txt)|*.txt"),
                       &SaveDataGridToFile);
}

void mnuXML_Click(const AppContext& ctx, const GridSource& grid, PointerController& pointer,
                  QString& lastFileName)
{
    exportToChosenFile(ctx, grid, pointer, lastFileName, QStringLiteral("XML Files (*.xml)|*.xml"),
                       &SaveDataGridToXMLFile);
}

void mnuCSV_Click(const AppContext& ctx, const GridSource& grid, PointerController& pointer,
                  QString& lastFileName)
{
    exportToChosenFile(ctx, grid, pointer, lastFileName, QStringLiteral("CSV Files (*.csv)|*.csv"),
                       &SaveDataGridToCSVFile);
}

bool IsExcelInstalled(const AppContext& ctx, QString* program)
{
    // The order of this list decides which program is chosen when several are installed; the path
    // of the first one found goes to `program`.
    for (const char* name : {"localc", "libreoffice", "soffice"}) {
        const QString path = ctx.launcher.findProgram(QLatin1String(name));
        if (!path.isEmpty()) {
            if (program)
                *program = path;
            return true;
        }
    }
    // When nothing is found, this message is shown through ctx and false is returned with
    // `program` unchanged.
    ctx.say(QStringLiteral("Excel is not installed on this computer. You need to have it installed "
                           "to use this feature."));
    return false;
}

// Long: the handler's numbered statements (100 to 154) read as one table, in their order.
void mnuXLS_Click(const AppContext& ctx, const GridSource& grid, PointerController& pointer)
{
    // Every step below runs through the Handler given loc::Form3_Xls, labelled with the numbers
    // 100 to 154 in order.
    Handler handler(ctx, loc::Form3_Xls);
    // An empty grid ends the export here, before the program check or any pointer change.
    if (!handler.when(100, [&] { return grid.rowCount() > 0; }))
        return;
    QString program;
    // `program` is filled here and used at step 152 to start the spreadsheet program.
    if (handler.when(102, [&] { return !IsExcelInstalled(ctx, &program); }))
        return;
    handler.step(104, [&] { pointer.set(Pointer::Hourglass); });

    QString path;
    std::unique_ptr<XlsxWorkbook> book;
    // If createPrivateTempFile throws, `path` stays empty, so the cleanup below has no file to
    // remove.
    const bool created = handler.step(106, [&] {
        path = createPrivateTempFile(QStringLiteral(".xlsx"));
        book = std::make_unique<XlsxWorkbook>(path);
    });
    // Without a workbook there is nothing to copy into: straight to the end.
    if (!created || !handler.step(108, [&] { book->addSheet(); })) {
        // The workbook is dropped before its file is removed; the pointer is still set back at
        // step 154.
        book.reset();
        if (!path.isEmpty())
            QFile::remove(path);
        handler.step(154, [&] { pointer.set(Pointer::Default); });
        return;
    }

    std::string text;
    bool cutReported = false;
    // Captions are text; data cells go in as their column's kind of value.
    auto putText = [&](std::uint32_t sheetRow, int sheetColumn, CellKind kind = CellKind::Text) {
        if (!book->writeCell(sheetRow - 1, std::uint16_t(sheetColumn - 1), kind, text) &&
            !cutReported) {
            cutReported = true;
            throw AppError(QStringLiteral("The text for row %1, column %2 is longer than the %3 "
                                          "characters a worksheet cell holds; the cell holds its "
                                          "beginning.")
                               .arg(sheetRow)
                               .arg(sheetColumn)
                               .arg(XlsxWorkbook::kMaxTextLength));
        }
    };

    int sheetColumn = 1;
    handler.step(110, [&] { sheetColumn = 1; });
    int columns = 0;
    std::vector<CellKind> kinds;
    // `kinds` is sized from the full column count before the cap, so every lookup at 387 stays in
    // range. `columns` is capped before the throw, so the loops below copy only the first
    // kMaxColumns columns even though the step reports an error.
    handler.step(112, [&] {
        columns = grid.columnCount();
        kinds.assign(std::size_t(columns), CellKind::Text);
        for (int column = 0; column < columns; ++column)
            kinds[std::size_t(column)] = grid.columnKind(column);
        if (columns > XlsxWorkbook::kMaxColumns) {
            columns = XlsxWorkbook::kMaxColumns;
            throw AppError(QStringLiteral("A worksheet holds at most %1 columns; the columns after "
                                          "the %1th are not copied.")
                               .arg(countText(XlsxWorkbook::kMaxColumns)));
        }
    });
    for (int column = 0; column < columns; ++column) {
        // Captions go in sheet row 1. sheetColumn advances in its own step, so a caption that
        // fails still moves on to the next column.
        handler.step(114, [&] {
            text.clear();
            exporttext::appendUtf8(text, grid.caption(column));
            putText(1, sheetColumn);
        });
        handler.step(116, [&] { ++sheetColumn; });
    } // 118
    std::uint32_t sheetRow = 2;
    handler.step(120, [&] { sheetRow = 2; });
    // 122: the walk starts at the first row; the grid addresses rows directly.
    qsizetype rows = 0;
    // Data starts in sheet row 2 below the captions, so at most kMaxRows - 1 grid rows fit. As at
    // 112, the cap is set before the throw so the walk stays within the sheet.
    handler.step(124, [&] {
        rows = grid.rowCount();
        if (rows > qsizetype(XlsxWorkbook::kMaxRows) - 1) {
            rows = qsizetype(XlsxWorkbook::kMaxRows) - 1;
            throw AppError(QStringLiteral("A worksheet holds at most %1 rows; the rows after the "
                                          "first %2 are not copied.")
                               .arg(countText(XlsxWorkbook::kMaxRows), countText(rows)));
        }
    });

    DialogProgress progress(ctx.appTitle,
                            QStringLiteral("Copying %1 rows into a workbook").arg(countText(rows)),
                            rows, true, windowOf(pointer));
    // The callbacks do three things: the first sets sheetColumn back to 1 for a row, the second
    // writes one cell, and the third moves sheetRow down by one and returns true.
    const WalkEnd end = walkGrid(
        handler, grid, rows, WalkLines{136, 138, 140, 146, 148}, &progress,
        [&](qsizetype) { sheetColumn = 1; },
        [&](qsizetype row, int column) {
            // Cells beyond the cap are skipped silently, because step 112 already reported them
            // once.
            if (column >= columns) // beyond the sheet's last column, reported at 112
                return;
            text.clear();
            grid.appendCellUtf8(row, column, text);
            putText(sheetRow, column + 1,
                    std::size_t(column) < kinds.size() ? kinds[std::size_t(column)]
                                                       : CellKind::Text);
        },
        [&](qsizetype) {
            ++sheetRow;
            return true;
        });
    // A cancelled walk drops the workbook and deletes its file; no program is started, and the
    // pointer is set back.
    if (end == WalkEnd::Cancelled) {
        book.reset();
        QFile::remove(path);
        handler.step(154, [&] { pointer.set(Pointer::Default); });
        return;
    }

    handler.step(150, [&] { book->fitColumns(); });
    // Moving `book` into `closing` means the workbook is destroyed when this step ends, even if
    // close throws. The path is registered before the program starts, so the file is removed at
    // exit even when the start fails.
    handler.step(152, [&] {
        progress.finishing(QStringLiteral("Writing the workbook ..."), true);
        std::unique_ptr<XlsxWorkbook> closing = std::move(book);
        closing->close();
        WorkbooksToRemove::instance().add(path);
        // "-n" makes the program open the file as a template, so the user sees a new, untitled
        // document.
        if (!ctx.launcher.startDetached(program,
                                        {QStringLiteral("--calc"), QStringLiteral("-n"), path}))
            throw AppError(QStringLiteral("The spreadsheet program \"%1\" could not be started.")
                               .arg(program));
    });
    handler.step(154, [&] { pointer.set(Pointer::Default); });
}

std::optional<PrinterInfo> findPdfPrinter(Printers& printers)
{
    // The first exact, case-sensitive match of name or description wins.
    for (const PrinterInfo& printer : printers.installed())
        if (printer.name == PdfPrinterName || printer.description == PdfPrinterName)
            return printer;
    return std::nullopt;
}

QString pdfPrinterMissingText()
{
    const QString crlf = QStringLiteral("\r\n");
    return PdfPrinterName + QStringLiteral(" is not installed. Please follow these instructions:") +
           crlf + crlf +
           QStringLiteral("1) Go to Control Panel -> Printers and Faxes to add a local printer.") +
           crlf + QStringLiteral("2) Choose ''CPW2: (") + PdfPrinterName +
           QStringLiteral(")'' on Select a Printer Port dialog box, click Next.") + crlf +
           QStringLiteral(
               "3) Choose a Postscript printer (e.g. HP Color LaserJet PS), click Next.") +
           crlf + QStringLiteral("4) Enter ") + PdfPrinterName +
           QStringLiteral(" as Printer name, click Next -> Finish.");
}

QString cupsPdfOutputFolder(const QString& configuration)
{
    QFile file(configuration);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // This default stands when no "Out" line is found. Each later "Out" line replaces an earlier
    // one, so the last one wins.
    QString folder = QStringLiteral("/var/spool/cups-pdf/${USER}"); // cups-pdf's default
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Comment lines are skipped. A blank line splits into one empty word and fails the size
        // check below.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (words.size() >= 2 && words.at(0) == QStringLiteral("Out"))
            folder = line.mid(3).trimmed();
    }
    // The name comes from the password database for the real user id; the USER variable is used
    // only when that lookup fails.
    const struct passwd* user = ::getpwuid(::getuid());
    const QString userName =
        user ? QString::fromLocal8Bit(user->pw_name) : qEnvironmentVariable("USER");
    folder.replace(QStringLiteral("${HOME}"), QDir::homePath());
    folder.replace(QStringLiteral("${USER}"), userName);
    // Example: "/home/a//PDF/" becomes "/home/a/PDF".
    return QDir::cleanPath(folder);
}

QString pdfPrintedNotice(const QString& documentName, const QString& folder)
{
    const QString sent =
        QStringLiteral("The PDF of %1 was printed on %2").arg(documentName, PdfPrinterName);
    // An empty folder, meaning the configuration could not be read, gets a general hint instead of
    // a path.
    if (folder.isEmpty())
        return sent + QStringLiteral(", which saves its files in the folder its configuration "
                                     "names (with cups-pdf usually the folder PDF in your home "
                                     "folder).");
    return sent +
           QStringLiteral(", which saves its files in %1.").arg(QDir::toNativeSeparators(folder));
}

void CheckPdfPrinter(const AppContext& ctx)
{
    if (!findPdfPrinter(ctx.printers))
        ctx.say(pdfPrinterMissingText());
}

QString createPrivateTempFile(const QString& suffix)
{
    // An unusable TMPDIR makes tempPath() empty; never fall back to the root folder then.
    const QString folder = QDir::tempPath();
    // Checks that the path is an existing folder as well as non-empty.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw AppError(QStringLiteral("The temporary folder \"%1\" does not exist.")
                           .arg(qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"))));
    // Qt replaces the XXXXXX with unique characters; the suffix follows them, e.g.
    // "/tmp/tabulon-a1B2c3.xlsx".
    QTemporaryFile file(folder + QStringLiteral("/tabulon-XXXXXX") + suffix);
    // Without this, the file would vanish with `file`; the caller owns its removal.
    file.setAutoRemove(false);
    if (!file.open())
        throw AppError(QStringLiteral("No temporary file could be created in \"%1\": %2")
                           .arg(QDir::toNativeSeparators(QDir::tempPath()), file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString name = file.fileName();
    // Closed so that the writers can open it again by name.
    file.close();
    return name;
}

void DeleteTempFile(const QString& fileName)
{
    QCoreApplication::processEvents();
    // Returns when there is no name, when the removal worked, or when the file is already gone;
    // only a file that survives a failed removal gets the second attempt.
    if (fileName.isEmpty() || QFile::remove(fileName) || !QFileInfo::exists(fileName))
        return;
    // The second removal's result is ignored, which is why this function never fails.
    QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(fileName);
}

// Long: the handler's numbered statements (100 to 114) read as one table, in their order.
void mnuPDF_Click(const AppContext& ctx, const GridSource& grid, PointerController& pointer,
                  QString& lastFileName, const std::function<void(const QString&)>& notice)
{
    Handler handler(ctx, loc::Form3_Pdf);
    // Without a current table, the application's title names the document in labels and the
    // notice.
    const QString documentName = ctx.currentTable.isEmpty() ? ctx.appTitle : ctx.currentTable;

    QString tempName;
    // If this fails, tempName stays empty; step 102 then writes nothing and step 104 ends the
    // export.
    handler.step(100, [&] { tempName = createPrivateTempFile(QStringLiteral(".txt")); });
    // Whatever happens below, the temporary file does not outlive the export.
    struct RemoveAtEnd {
        const QString& name;
        ~RemoveAtEnd()
        {
            if (!name.isEmpty() && QFileInfo::exists(name))
                DeleteTempFile(name);
        }
    } removeAtEnd{tempName};

    ExportResult written = ExportResult::Failed;
    {
        // The hourglass and the row progress dialog are scoped to the text write, so both are gone
        // before the page progress appears.
        Hourglass busy(pointer);
        const qsizetype rows = grid.rowCount();
        DialogProgress progress(ctx.appTitle,
                                QStringLiteral("Preparing the PDF of %1 rows").arg(countText(rows)),
                                rows, true, windowOf(pointer));
        handler.step(102, [&] {
            if (!tempName.isEmpty())
                written = SaveDataGridToFile(ctx, grid, tempName, &progress);
        });
    }
    // Goes on only when the text was fully written and the file exists; a cancelled or failed
    // write ends here, and RemoveAtEnd deletes the file.
    if (!handler.when(
            104, [&] { return written == ExportResult::Written && QFileInfo::exists(tempName); }))
        return;

    std::optional<PrinterInfo> queue;
    handler.step(106, [&] { queue = findPdfPrinter(ctx.printers); });
    QString pdfFile;
    // True only when the queue was found. Otherwise the Save dialog is shown; if it is cancelled,
    // pdfFile stays empty and only step 114 follows.
    const bool toPrinter = handler.when(108, [&] {
        if (queue)
            return true;
        const QString filter = QStringLiteral("PDF Files (*.pdf)|*.pdf");
        pdfFile = ctx.files.chooseSaveFile(QStringLiteral("Save"), filter,
                                           offeredSaveName(ctx, lastFileName, filter));
        if (!pdfFile.isEmpty())
            lastFileName = pdfFile;
        return false;
    });

    bool printed = false;
    if (toPrinter || !pdfFile.isEmpty()) {
        Hourglass busy(pointer);
        QString text;
        handler.step(110, [&] { text = readUtf8File(tempName); });
        // A print job cannot be taken back once Qt has started it, so printing shows no Cancel.
        PageProgress pages(ctx.appTitle,
                           toPrinter ? QStringLiteral("Printing %1 pages of ") + documentName +
                                           QStringLiteral(" on ") + PdfPrinterName
                                     : QStringLiteral("Writing %1 pages to ") +
                                           QFileInfo(pdfFile).fileName(),
                           !toPrinter, windowOf(pointer));
        // Captures `pages` by reference, so this function must not outlive it.
        const PaintProgress paintProgress = [&pages](int done, int all) {
            return pages(done, all);
        };
        handler.step(112, [&] {
            if (toPrinter) {
                if (!queue)
                    throw AppError(PdfPrinterName + QStringLiteral(" is not installed."));
                const ScopedPaintProgress lend(paintProgress);
                const QString failure = ctx.printers.printText({text, documentName, queue->name});
                // A failure reported after a cancel is not raised. `printed` holds only when the
                // job reported no failure at all.
                if (!failure.isEmpty() && !pages.cancelled())
                    throw AppError(failure);
                printed = failure.isEmpty();
                return;
            }
            ExportFile out(pdfFile);
            QIODevice* device = out.device();
            if (!device)
                out.commit(); // throws with the reason
            const QString failure = writeTextTablePdf(text, *device, documentName, paintProgress);
            if (pages.cancelled())
                return; // dropped with `out`
            if (!failure.isEmpty())
                throw AppError(failure);
            // Reached only without a cancel or a failure; the PDF becomes the chosen file here.
            out.commit();
        });
    }
    // The temporary file is removed before the notice is sent; RemoveAtEnd then finds nothing left
    // to delete.
    handler.step(114, [&] { DeleteTempFile(tempName); });
    // Where the printer puts the file is the printer's affair; say where that is, without a box.
    if (printed && notice)
        notice(pdfPrintedNotice(documentName, cupsPdfOutputFolder()));
}

} // namespace tabulon
