/*
 * Turns a tab-delimited text into printed or PDF pages. The text is parsed and laid out by
 * layoutTable on a portrait version of the device's page; paintTextTable then turns the device if
 * the layout chose landscape, and paints each page's lines, header rule and page number. The cell
 * width the layout counts with is taken from the same font the painter uses, measured as a
 * fraction of the font size. A progress callback is either passed in or lent per thread through
 * ScopedPaintProgress, whose lifetimes must nest because each one restores the callback it
 * replaced. The PDF writers turn the page count into an empty text or a reason.
 */
#include "TextPrinting.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

namespace tabulon {

namespace {

// The callback ScopedPaintProgress lends; being thread_local, a lender on one thread never reaches
// printing on another.
thread_local PaintProgress lentProgress;

QFont tableFont()
{
    // Liberation Mono ships with the program's fonts; the system's fixed font stands in.
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    // Falls back when the named family resolves to a proportional font, since the layout counts
    // character cells and columns would drift otherwise.
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(kTableFontPoints);
    return font;
}

// The advance of one character cell, as a fraction of the font size.
double advanceEm(const QFont& font)
{
    QFont big = font;
    // Measured at 100 points so that the rounding of a small size's metrics hardly shows in the
    // ratio.
    big.setPointSizeF(100);
    const QFontMetricsF metrics(big);
    // The advance in pixels divided by the font size in pixels: at 96 dpi, 100 points is 133.3
    // pixels, so an 80-pixel M gives 0.6, and at 9 points a cell is then 5.4 points wide.
    return metrics.horizontalAdvance(QLatin1Char('M')) / (100.0 * metrics.fontDpi() / 72.0);
}

} // namespace

int headerEnd(const TablePage& page)
{
    int end = 0;
    // Only header lines count, and never more of them than the page holds; a page without header
    // lines gives 0. Segments at x 0 width 5 and at x 7 width 10 end at 17.
    for (int l = 0; l < page.headerLines && l < int(page.lines.size()); ++l)
        for (const TableSegment& segment : page.lines[std::size_t(l)].segments)
            end = std::max(end, segment.x + segment.width);
    return end;
}

ScopedPaintProgress::ScopedPaintProgress(PaintProgress progress)
    : previous_(std::exchange(lentProgress, std::move(progress)))
{
}

ScopedPaintProgress::~ScopedPaintProgress()
{
    lentProgress = std::move(previous_);
}

const PaintProgress& ScopedPaintProgress::current()
{
    return lentProgress;
}

QPageLayout tablePageLayout()
{
    const QLocale::Territory territory = QLocale().territory();
    // Letter only for these two territories of the default locale; every other locale, an unknown
    // territory included, gets A4.
    const bool letter = territory == QLocale::UnitedStates || territory == QLocale::Canada;
    return QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kTableMarginMm, kTableMarginMm, kTableMarginMm, kTableMarginMm),
                       QPageLayout::Millimeter);
}

PageMetrics tablePageMetrics(const QPageLayout& page, double charWidthEm)
{
    QPageLayout portrait = page;
    // The area is always measured in portrait and layoutTable decides on landscape itself, so a
    // page that is already turned gives the same layout.
    portrait.setOrientation(QPageLayout::Portrait);
    const QRectF area = portrait.paintRect(QPageLayout::Point);
    return {area.width(), area.height(), charWidthEm * kTableFontPoints,
            kTableLineFactor * kTableFontPoints};
}

TableLayout textTableLayout(const QString& text, const QPageLayout& page)
{
    // The same font paintTextTable paints with, so the cells the layout counts match the advance
    // that gets painted.
    return layoutTable(parseTabbedText(text), tablePageMetrics(page, advanceEm(tableFont())));
}

int paintTextTable(QPagedPaintDevice& device, const QString& text, const PaintProgress& given)
{
    // An explicit callback wins; otherwise the one lent on this thread. When that is empty too, no
    // progress is reported and nothing can stop the painting.
    const PaintProgress& progress = given ? given : lentProgress;
    const QFont font = tableFont();
    const TableLayout layout = textTableLayout(text, device.pageLayout());
    // The layout was computed from the page before this turn, which tablePageMetrics measures as
    // portrait anyway.
    device.setPageOrientation(layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);

    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    painter.setFont(font);
    const QFontMetricsF metrics(font, &device);
    const double toPixels = device.logicalDpiY() / 72.0;
    const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiY());
    // The painter's origin is the corner of the printable area, so only its size is kept for
    // placing the page number.
    const QRectF area(0, 0, page.width(), page.height());
    const double cell = metrics.horizontalAdvance(QLatin1Char('M'));
    const double lineHeight = kTableLineFactor * kTableFontPoints * toPixels;
    // Centres the font's height in the line: with a 15-pixel line, a 12-pixel font height and a
    // 9-pixel ascent, the baseline lies 10.5 pixels below the top of the line.
    const double baseline = (lineHeight - metrics.height()) / 2 + metrics.ascent();
    QPen rule = painter.pen();
    rule.setWidthF(0.5 * toPixels);

    const int pages = int(layout.pages.size());
    for (int p = 0; p < pages; ++p) {
        // Asked before each page with the number of pages done so far, which is 0 for the first
        // page.
        if (progress && !progress(p, pages)) {
            // A printer is asked to drop the job; Qt's PDF engines cannot, so a caller that
            // gave a file removes it.
            if (auto* printer = dynamic_cast<QPrinter*>(&device))
                printer->abort();
            painter.end();
            return -1;
        }
        if (p > 0)
            device.newPage();
        const TablePage& sheet = layout.pages[std::size_t(p)];
        double top = 0;
        for (const TableLine& line : sheet.lines) {
            for (const TableSegment& segment : line.segments) {
                const QPointF at(segment.x * cell, top + baseline);
                // A glyph from a fallback font may be wider than its cell: never let it reach
                // into the next column.
                if (metrics.horizontalAdvance(segment.text) > segment.width * cell + 0.5) {
                    // Text up to half a pixel wider than its column is drawn unclipped, so
                    // rounding alone never clips it; save and restore keep the clip to this
                    // segment.
                    painter.save();
                    painter.setClipRect(
                        QRectF(segment.x * cell, top, segment.width * cell, lineHeight));
                    painter.drawText(at, segment.text);
                    painter.restore();
                } else {
                    painter.drawText(at, segment.text);
                }
            }
            top += lineHeight;
        }
        if (sheet.headerLines > 0) {
            painter.save();
            painter.setPen(rule);
            // A tenth of a line above the bottom of the last header line: with one header line of
            // 15 pixels, the rule is at 13.5.
            const double y = sheet.headerLines * lineHeight - lineHeight * 0.1;
            painter.drawLine(QPointF(0, y), QPointF(headerEnd(sheet) * cell, y));
            painter.restore();
        }
        // Bottom-aligned in the last line of the printable area, which the layout keeps free
        // through kFooterLines.
        painter.drawText(QRectF(0, area.height() - lineHeight, area.width(), lineHeight),
                         Qt::AlignHCenter | Qt::AlignBottom, pageNumberText(p, pages));
    }
    // The final call reports completion; its return value is ignored because nothing is left to
    // stop.
    if (progress)
        progress(pages, pages);
    if (!painter.end())
        return 0;
    return pages;
}

QString writeTextTablePdf(const QString& text, QIODevice& output, const QString& title,
                          const PaintProgress& progress)
{
    QPdfWriter writer(&output);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Tabulon"));
    writer.setPageLayout(tablePageLayout());
    const int pages = paintTextTable(writer, text, progress);
    if (pages < 0)
        return QStringLiteral("The PDF file was not written: the export was cancelled.");
    // Also reached when the layout has no pages: the loop then paints nothing and the count is 0.
    if (pages == 0)
        return QStringLiteral("The PDF could not be laid out.");
    return {};
}

QString writeTextTablePdf(const QString& text, const QString& pdfPath, const QString& title,
                          const PaintProgress& progress)
{
    // QSaveFile writes to a temporary file and replaces pdfPath only on commit, so a failed or
    // cancelled export leaves any existing file as it was.
    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("The PDF file \"%1\" could not be written: %2")
            .arg(pdfPath, file.errorString());
    const QString failure = writeTextTablePdf(text, file, title, progress);
    if (!failure.isEmpty()) {
        // Discards the temporary file; commit is never reached, so the old file stays.
        file.cancelWriting();
        return failure;
    }
    if (!file.commit())
        return QStringLiteral("The PDF file \"%1\" could not be written: %2")
            .arg(pdfPath, file.errorString());
    return {};
}

} // namespace tabulon
