/*
 * Prints a laid-out table as PostScript with an embedded TrueType font. TrueTypeFont::fromData
 * reads the font's table directory, character map, metrics and glyph offsets, and sfntPieces cuts
 * the file into strings for a Type 42 font. writeTablePostScript first collects every character
 * the pages and footers use into Encodings, which spreads them over copies of the font with 255
 * codes each. It then streams the prolog with the font and its copies, each page through
 * pagePostScript, and the trailer through the write callback. It stops when a write fails or when
 * progress asks it to.
 */
#include "PostScriptTable.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <map>
#include <set>

namespace tabulon {

namespace {

// Packs four characters big-endian, as u32 reads a tag, so tag("glyf") compares directly with a
// tag read from the directory.
constexpr quint32 tag(const char (&name)[5])
{
    return (quint32(quint8(name[0])) << 24) | (quint32(quint8(name[1])) << 16) |
           (quint32(quint8(name[2])) << 8) | quint32(quint8(name[3]));
}

// A PostScript string holds at most 65535 bytes; the Type 42 pieces stay well below.
constexpr qsizetype kPieceLimit = 65000;

class Reader {
public:
    explicit Reader(const QByteArray& data) : data_(data) {}
    // Every read passes through has(), so a truncated or inconsistent font throws out_of_range,
    // which fromData catches, rather than reading past the data.
    bool has(qsizetype at, qsizetype size) const
    {
        return at >= 0 && size >= 0 && at + size <= data_.size();
    }
    quint16 u16(qsizetype at) const
    {
        if (!has(at, 2))
            throw std::out_of_range("font");
        return quint16((quint8(data_[at]) << 8) | quint8(data_[at + 1]));
    }
    qint16 s16(qsizetype at) const { return qint16(u16(at)); }
    quint32 u32(qsizetype at) const { return (quint32(u16(at)) << 16) | u16(at + 2); }

private:
    // A reference: the Reader must not outlive the array it reads, which in fromData is the font's
    // own data_.
    const QByteArray& data_;
};

// U+00E9 gives "E9", padded to uni00E9; a character above U+FFFF such as U+1F600 gives u1F600.
QByteArray glyphName(char32_t c)
{
    if (c <= 0xFFFF)
        return QByteArray("uni") + QByteArray::number(uint(c), 16).toUpper().rightJustified(4, '0');
    return QByteArray("u") + QByteArray::number(uint(c), 16).toUpper().rightJustified(5, '0');
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 2);
}

// A PostScript string literal of printable ASCII for the document comments.
QByteArray commentText(const QString& text)
{
    // Parentheses and backslashes are escaped, bytes below 0x20 and 0x7F are dropped, and bytes of
    // 0x80 and above are kept as they are.
    QByteArray out = "(";
    for (const char c : text.toUtf8()) {
        const auto u = quint8(c);
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        if (u >= 0x20 && u != 0x7F)
            out += c;
    }
    return out + ')';
}

void appendHex(QByteArray& out, const QByteArray& bytes, int perLine)
{
    static const char digits[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // perLine counts input bytes, so 40 gives lines of 80 hex digits; 0 writes one unbroken
        // run.
        if (perLine > 0 && i > 0 && i % perLine == 0)
            out += '\n';
        const auto b = quint8(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

// Which of the program's fonts (each a copy of the one font with its own 255 codes) shows
// each character, and under which code.
struct Encodings {
    std::map<char32_t, std::pair<int, quint8>> codes;
    std::vector<std::vector<char32_t>> fonts;

    // A character seen before keeps its first code. Codes start at 1 in each copy, leaving code 0
    // as /.notdef: the first character gets (0, 1), the 255th (0, 255), and the 256th opens a
    // second copy as (1, 1).
    void add(char32_t c)
    {
        if (codes.count(c))
            return;
        if (fonts.empty() || fonts.back().size() == 255)
            fonts.emplace_back();
        fonts.back().push_back(c);
        codes[c] = {int(fonts.size() - 1), quint8(fonts.back().size())};
    }
    void addAll(const QString& text)
    {
        forEachCodePoint(text, [&](char32_t c, qsizetype, qsizetype) { add(c); });
    }
};

// "F1 setfont <48656C6C6F> show" for the runs of one text.
QByteArray showText(const QString& text, const Encodings& encodings)
{
    QByteArray out;
    int font = -1;
    QByteArray run;
    // Emits the gathered bytes under the copy they belong to, so consecutive characters from one
    // copy share a single show.
    auto flush = [&] {
        if (run.isEmpty())
            return;
        out += " F" + QByteArray::number(font) + " setfont <";
        appendHex(out, run, 0);
        out += "> show";
        run.clear();
    };
    forEachCodePoint(text, [&](char32_t c, qsizetype, qsizetype) {
        // at() throws for a character that was never added, so every text shown must first have
        // passed through Encodings::addAll.
        const auto [which, code] = encodings.codes.at(c);
        if (which != font) {
            flush();
            font = which;
        }
        run += char(code);
    });
    flush();
    return out;
}

} // namespace

std::optional<TrueTypeFont> TrueTypeFont::load(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("The font file \"%1\" could not be read: %2")
                       .arg(path, file.errorString());
        return std::nullopt;
    }
    return fromData(file.readAll(), why);
}

namespace {

// Characters to glyphs from the character map table at `cmap`: the Unicode subtables, the full
// one (format 12) first. Throws when the font has none.
void readCharacterMap(const Reader& r, quint32 cmap, int glyphCount,
                      std::unordered_map<char32_t, quint16>& glyphs)
{
    // Each 8-byte record after the 4-byte header gives platform, encoding and an offset counted
    // from the start of cmap. Platform 0, and platform 3 with encoding 1 or 10, are taken as
    // Unicode.
    const int subtables = r.u16(cmap + 2);
    std::vector<quint32> format4, format12;
    for (int i = 0; i < subtables; ++i) {
        const qsizetype entry = cmap + 4 + 8 * qsizetype(i);
        const int platform = r.u16(entry);
        const int encoding = r.u16(entry + 2);
        const quint32 at = cmap + r.u32(entry + 4);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode)
            continue;
        const int format = r.u16(at);
        if (format == 12)
            format12.push_back(at);
        else if (format == 4)
            format4.push_back(at);
    }
    // Only the first subtable of the chosen format is read, and format 12 wins because it reaches
    // above U+FFFF.
    if (!format12.empty()) {
        const quint32 at = format12.front();
        // Each 12-byte group maps first..last onto consecutive glyphs from `glyph`. Codes are
        // capped at U+10FFFF, a group covers at most 0x10000 codes, and glyph numbers at or above
        // glyphCount are skipped.
        const quint32 groups = r.u32(at + 12);
        for (quint32 g = 0; g < groups; ++g) {
            const qsizetype entry = at + 16 + 12 * qsizetype(g);
            const quint32 first = r.u32(entry);
            const quint32 last = std::min<quint32>(r.u32(entry + 4), 0x10FFFF);
            const quint32 glyph = r.u32(entry + 8);
            for (quint32 c = first; c <= last && c - first < 0x10000; ++c)
                if (glyph + (c - first) < quint32(glyphCount))
                    glyphs[char32_t(c)] = quint16(glyph + (c - first));
        }
    } else if (!format4.empty()) {
        const quint32 at = format4.front();
        // The stored value is twice the segment count. The end, start, delta and range-offset
        // arrays follow one another, with a 2-byte gap after the end codes.
        const int segments = r.u16(at + 6) / 2;
        const qsizetype ends = at + 14;
        const qsizetype starts = ends + 2 * qsizetype(segments) + 2;
        const qsizetype deltas = starts + 2 * qsizetype(segments);
        const qsizetype rangeOffsets = deltas + 2 * qsizetype(segments);
        for (int s = 0; s < segments; ++s) {
            const int last = r.u16(ends + 2 * s);
            const int first = r.u16(starts + 2 * s);
            const int delta = r.s16(deltas + 2 * s);
            const int rangeOffset = r.u16(rangeOffsets + 2 * s);
            // 0xFFFF is the end marker and is never mapped.
            for (int c = first; c <= last && c != 0xFFFF; ++c) {
                int glyph;
                if (rangeOffset == 0) {
                    // The mask wraps the sum modulo 65536: c = 0x41 with delta -29 gives glyph 36.
                    glyph = (c + delta) & 0xFFFF;
                } else {
                    // With a range offset, the glyph is read at an address counted from this
                    // segment's own range-offset entry; a nonzero result still gets delta added.
                    glyph = r.u16(rangeOffsets + 2 * s + rangeOffset + 2 * (c - first));
                    if (glyph != 0)
                        glyph = (glyph + delta) & 0xFFFF;
                }
                // Glyph 0 is never stored, so glyphFor's 0 covers both unmapped and missing
                // characters.
                if (glyph > 0 && glyph < glyphCount)
                    glyphs[char32_t(c)] = quint16(glyph);
            }
        }
    } else {
        throw std::runtime_error("the font has no Unicode character map");
    }
}

} // namespace

std::optional<TrueTypeFont> TrueTypeFont::fromData(QByteArray data, QString* why)
{
    TrueTypeFont font;
    font.data_ = std::move(data);
    const Reader r(font.data_);
    try {
        const quint32 version = r.u32(0);
        // Only the version 0x00010000 or the tag "true" is accepted; any other font form fails
        // here.
        if (version != 0x00010000 && version != tag("true"))
            throw std::runtime_error("not a TrueType font with glyph outlines");
        const int count = r.u16(4);
        for (int i = 0; i < count; ++i) {
            // Records follow the 12-byte header at 16 bytes each, with the tag at +0 and offset
            // and length at +8 and +12; every table must lie inside the file.
            const qsizetype entry = 12 + 16 * qsizetype(i);
            const Table table{r.u32(entry + 8), r.u32(entry + 12)};
            if (!r.has(table.offset, table.length))
                throw std::runtime_error("a table lies outside the file");
            font.tables_[r.u32(entry)] = table;
        }
        for (const quint32 needed : {tag("cmap"), tag("head"), tag("hhea"), tag("hmtx"),
                                     tag("loca"), tag("glyf"), tag("maxp")})
            if (!font.tables_.count(needed))
                throw std::runtime_error("a table the font needs is missing");

        const quint32 head = font.tables_[tag("head")].offset;
        // A unitsPerEm below 16 is raised to 16, so the divisions below never divide by zero.
        const double unitsPerEm = std::max<int>(16, r.u16(head + 18));
        // Nonzero selects 32-bit loca entries; zero selects 16-bit ones that hold half the offset.
        const bool longOffsets = r.s16(head + 50) != 0;
        const quint32 hhea = font.tables_[tag("hhea")].offset;
        font.ascentEm_ = r.s16(hhea + 4) / unitsPerEm;
        // Negated, so a negative stored descent becomes a positive distance below the baseline.
        font.descentEm_ = -r.s16(hhea + 6) / unitsPerEm;
        const int metrics = std::max<int>(1, r.u16(hhea + 34));
        const int glyphCount = r.u16(font.tables_[tag("maxp")].offset + 4);

        readCharacterMap(r, font.tables_[tag("cmap")].offset, glyphCount, font.glyphs_);

        // The advance of 'M' becomes the cell width. A glyph past the long metrics takes the last
        // one, and a font without 'M' uses glyph 0's.
        const quint16 m = font.glyphFor(U'M');
        const quint32 hmtx = font.tables_[tag("hmtx")].offset;
        font.advanceEm_ = r.u16(hmtx + 4 * qsizetype(std::min<int>(m, metrics - 1))) / unitsPerEm;

        const Table loca = font.tables_[tag("loca")];
        // glyphCount + 1 offsets are read, so glyph g spans glyphOffsets_[g] up to glyphOffsets_[g
        // + 1]; short entries are doubled.
        for (int g = 0; g <= glyphCount; ++g)
            font.glyphOffsets_.push_back(longOffsets
                                             ? r.u32(loca.offset + 4 * qsizetype(g))
                                             : quint32(r.u16(loca.offset + 2 * qsizetype(g))) * 2);
    } catch (const std::exception& e) {
        if (why)
            *why =
                QStringLiteral("The font cannot be embedded: %1").arg(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    return font;
}

quint16 TrueTypeFont::glyphFor(char32_t c) const
{
    const auto found = glyphs_.find(c);
    return found == glyphs_.end() ? 0 : found->second;
}

QList<QByteArray> TrueTypeFont::sfntPieces() const
{
    // Where a piece may start: the table directory, every table, and inside the glyph table
    // every glyph.
    std::set<quint32> starts{0};
    for (const auto& [name, table] : tables_)
        starts.insert(table.offset);
    const Table glyf = tables_.at(tag("glyf"));
    for (const quint32 offset : glyphOffsets_)
        if (offset < glyf.length)
            starts.insert(glyf.offset + offset);
    // The file's end becomes the last boundary, so the final stretch is emitted.
    starts.insert(quint32(data_.size()));

    QList<QByteArray> pieces;
    quint32 pieceStart = 0;
    quint32 previous = 0;
    for (const quint32 at : starts) {
        if (at == 0)
            continue;
        // A piece grows boundary by boundary and closes at the previous boundary once reaching
        // `at` would exceed kPieceLimit. With boundaries 0, 40000 and 70000, the pieces are
        // 0..40000 and 40000..70000.
        if (at - pieceStart > kPieceLimit && previous > pieceStart) {
            pieces << data_.mid(pieceStart, previous - pieceStart);
            pieceStart = previous;
        }
        previous = at;
    }
    if (previous > pieceStart)
        pieces << data_.mid(pieceStart, previous - pieceStart);
    return pieces;
}

// Tries two fixed Liberation folders, then each font location Qt reports; the result is empty when
// none holds the file.
QString findTableFontFile()
{
    QStringList places{
        QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf")};
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::FontsLocation))
        places << folder + QStringLiteral("/LiberationMono-Regular.ttf");
    for (const QString& place : places)
        if (QFileInfo(place).isFile())
            return place;
    return {};
}

namespace {

// Where a page's text goes, in points.
struct PageGeometry {
    bool landscape;
    // width is the media's short side; margin, top, areaWidth, cell, lineHeight and baseline are
    // points in the page's drawing frame, rotated for landscape.
    double width, margin, top, areaWidth;
    double cell, lineHeight, baseline;
};

// One page of the table (page `p` of `pages`), its footer with it.
QByteArray pagePostScript(const TablePage& page, int p, int pages, const PageGeometry& g,
                          const Encodings& encodings)
{
    QByteArray out;
    const QByteArray n = QByteArray::number(p + 1);
    out += "%%Page: " + n + ' ' + n +
           "\n%%PageOrientation: " + QByteArray(g.landscape ? "Landscape" : "Portrait") + "\n";
    // The save/restore pair around each page undoes that page's changes, so each page starts from
    // the same state.
    out += "%%BeginPageSetup\n/tabulonpage save def\n%%EndPageSetup\n";
    // Landscape shifts the origin across the short side and turns 90 degrees, so lines run along
    // the long side.
    if (g.landscape)
        out += number(g.width) + " 0 translate 90 rotate\n";
    double y = g.top;
    for (const TableLine& line : page.lines) {
        for (const TableSegment& segment : line.segments)
            out += number(g.margin + segment.x * g.cell) + ' ' + number(y - g.baseline) +
                   " moveto" + showText(segment.text, encodings) + '\n';
        y -= g.lineHeight;
    }
    if (page.headerLines > 0) {
        // The rule sits under the header lines, a tenth of a line above the top of the first body
        // line.
        const double ruleY = g.top - page.headerLines * g.lineHeight + g.lineHeight * 0.1;
        out += "0.5 setlinewidth " + number(g.margin) + ' ' + number(ruleY) + " moveto " +
               number(g.margin + headerEnd(page) * g.cell) + ' ' + number(ruleY) +
               " lineto stroke\n";
    }
    const QString footer = pageNumberText(p, pages);
    // The footer is centred across the text area, with its width in cells times cell, on the
    // lowest line inside the bottom margin.
    out += number(g.margin + (g.areaWidth - displayWidth(footer) * g.cell) / 2) + ' ' +
           number(g.margin + g.lineHeight - g.baseline) + " moveto" + showText(footer, encodings) +
           '\n';
    out += "tabulonpage restore\nshowpage\n";
    return out;
}

// One copy of the font per 255 characters, each with its own codes.
QByteArray fontCopies(const Encodings& encodings)
{
    QByteArray out;
    for (std::size_t f = 0; f < encodings.fonts.size(); ++f) {
        // Each copy clones the base font's dictionary without its FID and replaces Encoding. Code
        // 0 is /.notdef, codes 1 onwards are the copy's characters in order, and the rest are
        // /.notdef, matching the codes Encodings gave.
        out += "/TabulonTable" + QByteArray::number(qsizetype(f)) +
               " /TabulonTableFont findfont dup length dict begin\n"
               "{ 1 index /FID ne { def } { pop pop } ifelse } forall\n/Encoding [";
        out += "/.notdef";
        for (const char32_t c : encodings.fonts[f])
            out += " /" + glyphName(c);
        for (std::size_t rest = encodings.fonts[f].size() + 1; rest < 256; ++rest)
            out += " /.notdef";
        out += "] def\ncurrentdict end definefont pop\n";
    }
    return out;
}

} // namespace

int writeTablePostScript(const TableLayout& layout, const TrueTypeFont& font, const QSizeF& media,
                         const QString& title, const std::function<bool(const QByteArray&)>& write,
                         const PaintProgress& progress)
{
    const int pages = int(layout.pages.size());
    Encodings encodings;
    for (const TablePage& page : layout.pages)
        for (const TableLine& line : page.lines)
            for (const TableSegment& segment : line.segments)
                encodings.addAll(segment.text);
    // The last page's footer and the ten digits are added so the footers pagePostScript draws can
    // be shown, because showText throws for any character not added here.
    encodings.addAll(pageNumberText(pages - 1, pages) + QStringLiteral("0123456789"));

    const double size = kTableFontPoints;
    const double cell = font.advanceEm() * size;
    const double lineHeight = kTableLineFactor * size;
    // Centres the font's height in the line: lineHeight 12, ascent 0.8, descent 0.2 and size 10
    // give (12 - 10) / 2 + 8 = 9 points below the line's top.
    const double baseline =
        (lineHeight - (font.ascentEm() + font.descentEm()) * size) / 2 + font.ascentEm() * size;
    // Millimetres to points at 72 per 25.4 mm, so 10 mm is about 28.35 points.
    const double margin = kTableMarginMm * 72.0 / 25.4;
    // The media is treated as portrait whatever its given order; the layout alone decides the
    // orientation.
    const double width = std::min(media.width(), media.height());
    const double height = std::max(media.width(), media.height());

    QByteArray out;
    out += "%!PS-Adobe-3.0\n%%Title: " + commentText(title) + "\n";
    out += "%%Creator: Tabulon\n%%Pages: " + QByteArray::number(pages) + "\n";
    out += "%%BoundingBox: 0 0 " + QByteArray::number(qRound(width)) + ' ' +
           QByteArray::number(qRound(height)) + "\n";
    out += "%%Orientation: " + QByteArray(layout.landscape ? "Landscape" : "Portrait") + "\n";
    out += "%%DocumentNeededResources: \n%%EndComments\n%%BeginProlog\n";
    out += "%%BeginResource: font TabulonTableFont\n";
    out += "12 dict begin\n/FontName /TabulonTableFont def\n/FontType 42 def\n/PaintType 0 def\n";
    out += "/FontMatrix [1 0 0 1 0 0] def\n/FontBBox [0 0 0 0] def\n";
    out += "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for\n";
    // Each used character gets one CharStrings entry naming its glyph index, plus /.notdef for
    // glyph 0, hence the dictionary size.
    out += "/CharStrings " + QByteArray::number(qsizetype(encodings.codes.size()) + 1) +
           " dict dup begin\n/.notdef 0 def\n";
    for (const auto& [c, where] : encodings.codes)
        out += '/' + glyphName(c) + ' ' + QByteArray::number(font.glyphFor(c)) + " def\n";
    out += "end def\n/sfnts [\n";
    // A failed write ends with 0, a stop asked by progress with -1, and success with the page
    // count.
    if (!write(out))
        return 0;
    out.clear();
    for (const QByteArray& piece : font.sfntPieces()) {
        QByteArray padded = piece;
        // Each string is padded to an even length before the extra trailing zero is added.
        if (padded.size() % 2 != 0)
            padded += '\0';
        padded += '\0'; // the odd last byte of each string is not font data
        out += '<';
        appendHex(out, padded, 40);
        out += ">\n";
        if (!write(out))
            return 0;
        out.clear();
    }
    out += "] def\nFontName currentdict end definefont pop\n%%EndResource\n";
    out += fontCopies(encodings);
    out += "%%EndProlog\n%%BeginSetup\n";
    // F0, F1 and so on are the copies scaled to the table's point size; these are the names
    // showText's setfont refers to.
    for (std::size_t f = 0; f < encodings.fonts.size(); ++f)
        out += "/F" + QByteArray::number(qsizetype(f)) + " /TabulonTable" +
               QByteArray::number(qsizetype(f)) + " findfont " + number(size) + " scalefont def\n";
    out += "%%EndSetup\n";
    if (!write(out))
        return 0;

    // In landscape the page's across and down swap, matching the rotation each page applies.
    const double across = layout.landscape ? height : width;
    const double down = layout.landscape ? width : height;
    const double areaWidth = across - 2 * margin;
    const double top = down - margin;
    for (int p = 0; p < pages; ++p) {
        // progress is asked before each page, and false ends the document with -1; after the last
        // page it is told pages of pages.
        if (progress && !progress(p, pages))
            return -1;
        const PageGeometry geometry{layout.landscape, width, margin,     top,
                                    areaWidth,        cell,  lineHeight, baseline};
        if (!write(pagePostScript(layout.pages[std::size_t(p)], p, pages, geometry, encodings)))
            return 0;
    }
    if (progress)
        progress(pages, pages);
    if (!write("%%Trailer\n%%EOF\n"))
        return 0;
    return pages;
}

} // namespace tabulon
