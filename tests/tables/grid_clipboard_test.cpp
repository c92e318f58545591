// Cells on the clipboard in the form spreadsheets copy and paste them.

#include "tables/DataGridClipboard.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

using Rows = std::vector<QStringList>;

TEST(ClipboardCells, RoundTripKeepsEveryField)
{
    // The rows mix tabs, line breaks, CR LF, embedded quotes, a character beyond the Basic
    // Multilingual Plane and a row of empty fields.
    const Rows rows{
        {"plain", "", "tab\there", "line\nbreak"},
        {"\"quoted\" start", "in\"side", "cr\r\nlf", QStringLiteral("\u03A9\U0001F600")},
        {"", "", "", ""}};
    const QString text = formatClipboardCells(rows);
    EXPECT_EQ(parseClipboardCells(text), rows);
    // Empty and plain fields stay bare, so two tabs in a row stand for one empty field; only
    // fields holding a tab or line break are quoted.
    EXPECT_TRUE(text.startsWith("plain\t\t\"tab\there\"\t\"line\nbreak\"\n")) << text.toStdString();
}

TEST(ClipboardCells, ReadsWhatSpreadsheetsWrite)
{
    struct Case {
        QString text;
        Rows rows;
    };
    // CR LF and bare LF both end a row, and one trailing break adds no row. A quote opens a quoted
    // field only at its start and only when it is closed; otherwise it stays literal.
    for (const Case& c : {
             Case{"a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
             Case{"a\tb\nc\td", {{"a", "b"}, {"c", "d"}}},
             Case{"single", {{"single"}}},
             Case{"a\t\n\tb\n", {{"a", ""}, {"", "b"}}},
             Case{"\"multi\nline\"\tx\n", {{"multi\nline", "x"}}},
             Case{"\"a \"\"q\"\"\"\tb", {{"a \"q\"", "b"}}},
             Case{"5\" pipe\tx", {{"5\" pipe", "x"}}},
             Case{"\"open only\tx", {{"\"open only", "x"}}},
             Case{"\n", {{""}}},
             Case{"", {}},
         }) {
        EXPECT_EQ(parseClipboardCells(c.text), c.rows) << c.text.toStdString();
    }
}

} // namespace
} // namespace tabulon
