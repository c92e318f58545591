// The XML export, read back by a real XML parser (libxml2): the file parses, its root is <xml>,
// it holds one <row> per row and in each one element per column, named after the column's
// caption (characters that may not stand in a name as _xHHHH_), holding the cell's text. A
// character XML cannot hold at all (most C0 controls, U+FFFE, U+FFFF) comes back as U+FFFD;
// everything else, CR and blanks included, comes back exactly.

#include "FuzzSupport.h"

#include "export/GridWriters.h"

#include <QFile>
#include <QRegularExpression>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

using tabulon::fuzz::show;

// True for the characters an XML 1.0 document may hold: tab, LF, CR and the ranges that leave out
// the other C0 controls, the surrogates, U+FFFE and U+FFFF.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The text a cell is expected to read back as: the code points are checked one by one, and each
// that XML cannot hold becomes U+FFFD. For example, "a", U+0001, "b" comes back as "a", U+FFFD,
// "b".
QString asXmlHoldsIt(const QString& text)
{
    QString out;
    for (const char32_t c : text.toUcs4())
        out += isXmlChar(c) ? QString::fromUcs4(&c, 1) : QString(QChar(0xFFFD));
    return out;
}

// _xHHHH_ and _xHHHHHHHH_ back to their characters.
QString decodeName(const QString& name)
{
    // Both widths need the closing underscore, so "_x0020_" matches as one escape, and a name with
    // no escape comes back unchanged.
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{8}|[0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype at = 0;
    for (auto it = escape.globalMatch(name); it.hasNext();) {
        const auto m = it.next();
        // The text between the previous match and this one is copied as it stands.
        out += name.mid(at, m.capturedStart() - at);
        // The captured digits are read as hexadecimal, so "0020" gives U+0020, a space.
        const char32_t c = char32_t(m.captured(1).toUInt(nullptr, 16));
        out += QString::fromUcs4(&c, 1);
        at = m.capturedEnd();
    }
    return out + name.mid(at);
}

// xmlNodeGetContent hands back a new UTF-8 string holding the text of the node and all its
// descendants. That string is copied into a QString before it is freed with xmlFree.
QString textOf(xmlNode* element)
{
    xmlChar* content = xmlNodeGetContent(element);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

// The child elements come back in document order. Text between them may only be whitespace, such
// as indentation. A comment, CDATA section or any other node kind ends the run.
std::vector<xmlNode*> elementsIn(xmlNode* parent)
{
    std::vector<xmlNode*> out;
    for (xmlNode* n = parent->children; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) {
            out.push_back(n);
        } else if (n->type == XML_TEXT_NODE) {
            const QString between = textOf(n);
            FUZZ_REQUIRE(between.trimmed().isEmpty(),
                         "text between the elements: " + show(between));
        } else {
            FUZZ_REQUIRE(false, "a node that is neither element nor text");
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const tabulon::fuzz::TextGrid grid = tabulon::fuzz::gridFrom(in);
    // The context is static, so it is built on the first input and shared by every later one.
    static tabulon::fuzz::Context context;
    const QString file = tabulon::fuzz::scratch().filePath(QStringLiteral("grid.xml"));
    FUZZ_REQUIRE(tabulon::SaveDataGridToXMLFile(context.ctx, grid, file) ==
                     tabulon::ExportResult::Written,
                 "not written");

    QFile f(file);
    FUZZ_REQUIRE(f.open(QIODevice::ReadOnly), "cannot read the file back");
    const QByteArray bytes = f.readAll();
    // The file must end right after the closing tag, with no line end.
    FUZZ_REQUIRE(!bytes.endsWith('\n'), "a line end after </xml>");

    xmlDoc* doc =
        xmlReadMemory(bytes.constData(), int(bytes.size()), "grid.xml", "UTF-8", XML_PARSE_NONET);
    FUZZ_REQUIRE(doc != nullptr, "libxml2 does not accept the file");
    xmlNode* root = xmlDocGetRootElement(doc);
    FUZZ_REQUIRE(root && QString::fromUtf8(reinterpret_cast<const char*>(root->name)) ==
                             QStringLiteral("xml"),
                 "root");
    const std::vector<xmlNode*> rows = elementsIn(root);
    FUZZ_REQUIRE(rows.size() == grid.rows.size(), "rows: " + std::to_string(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        FUZZ_REQUIRE(QString::fromUtf8(reinterpret_cast<const char*>(rows[r]->name)) ==
                         QStringLiteral("row"),
                     "<row>");
        const std::vector<xmlNode*> cells = elementsIn(rows[r]);
        FUZZ_REQUIRE(int(cells.size()) == grid.columnCount(), "cells in row " + std::to_string(r));
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const QString caption = grid.captions.at(qsizetype(c));
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(cells[c]->name));
            // An empty caption is expected as the element name "_", since an element name cannot
            // be empty.
            FUZZ_REQUIRE(decodeName(name) == (caption.isEmpty() ? QStringLiteral("_") : caption),
                         "the element " + show(name) + " for the caption " + show(caption));
            const QString expected = asXmlHoldsIt(grid.rows[r].at(qsizetype(c)));
            const QString text = textOf(cells[c]);
            FUZZ_REQUIRE(text == expected,
                         "the cell " + show(expected) + " reads back as " + show(text));
        }
    }
    xmlFreeDoc(doc);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // libxml2 sets up its global parser state here, once, before the first input is run.
    xmlInitParser();
    return 0;
}
