/*
 * These tests check the text helpers that exports use. They cover XML element names made from
 * captions, escaping of appended XML text, quoting of CSV fields, and a measure of display width.
 * Parameterized cases pin down single inputs. Exhaustive sweeps then place each special character
 * at every position of texts of growing length, with or without a leading tab. The row-wide
 * functions, which work on several marked ranges of one buffer, are checked against the one-text
 * functions applied cell by cell. In those checks, the bytes between the ranges must stay
 * untouched.
 */
#include "export/ExportText.h"

#include <gtest/gtest.h>

using namespace tabulon::exporttext;

namespace {

// A caption and the element name it must turn into.
struct NameCase {
    const char* caption;
    const char* element;
};

class XmlElementNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(XmlElementNameTest, EncodesWhatIsNotAnXmlName)
{
    EXPECT_EQ(xmlElementName(QString::fromUtf8(GetParam().caption)), GetParam().element);
}

// Characters not allowed in an XML name become _xHHHH_ with uppercase hex, and a digit or hyphen
// is encoded only where it would start the name. An underscore that would begin something shaped
// like such an escape is itself encoded as _x005F_. Non-ASCII letters and the emoji stay as they
// are, the p case shows an eight-digit form, and an empty caption becomes "_".
INSTANTIATE_TEST_SUITE_P(
    Names, XmlElementNameTest,
    ::testing::Values(NameCase{"id", "id"}, NameCase{"Order Date", "Order_x0020_Date"},
                      NameCase{"1st", "_x0031_st"}, NameCase{"a1-b.c_d", "a1-b.c_d"},
                      NameCase{"-x", "_x002D_x"}, NameCase{"a&b<c>", "a_x0026_b_x003C_c_x003E_"},
                      NameCase{"ns:tag", "ns_x003A_tag"}, NameCase{"Größe", "Größe"},
                      NameCase{"名前", "名前"}, NameCase{"_x0041_", "_x005F_x0041_"},
                      NameCase{"_x12", "_x005F_x12"}, NameCase{"a\"b'c", "a_x0022_b_x0027_c"},
                      NameCase{"smile\xF0\x9F\x98\x80", "smile\xF0\x9F\x98\x80"},
                      NameCase{"p\xF3\xB0\x80\x80", "p_x000F0000_"}, NameCase{"", "_"}));

struct TextCase {
    const char* before; // what was appended
    const char* after;  // what it must become
};

class XmlTextTest : public ::testing::TestWithParam<TextCase> {};

// The text before `from` already holds markup and an ampersand, and neither may change: only the
// appended part is escaped.
TEST_P(XmlTextTest, EscapesOnlyTheAppendedText)
{
    std::string text = "<kept>&";
    const std::size_t from = text.size();
    text += GetParam().before;
    escapeXmlTextFrom(text, from);
    EXPECT_EQ(text, std::string("<kept>&") + GetParam().after);
}

// Ampersand, less-than and greater-than are escaped, but quotes, tab and line feed are not. A
// carriage return becomes &#13;. The bell and the three-byte sequence after it become the UTF-8
// replacement character. The full-width character in the last case is kept.
INSTANTIATE_TEST_SUITE_P(Texts, XmlTextTest,
                         ::testing::Values(TextCase{"plain", "plain"}, TextCase{"", ""},
                                           TextCase{"a & b < c > d", "a &amp; b &lt; c &gt; d"},
                                           TextCase{"\"quoted\" 'single'", "\"quoted\" 'single'"},
                                           TextCase{"tab\there\nline", "tab\there\nline"},
                                           TextCase{"cr\r\nlf", "cr&#13;\nlf"},
                                           TextCase{"bell\x07!", "bell\xEF\xBF\xBD!"},
                                           TextCase{"\xEF\xBF\xBF", "\xEF\xBF\xBD"},
                                           TextCase{"Größe €", "Größe €"},
                                           TextCase{"\xEF\xBC\x9C", "\xEF\xBC\x9C"}));

struct CsvCase {
    const char* field;
    // Decides how an empty field is written: with alone set it becomes two quotes, otherwise it
    // stays empty.
    bool alone;
    const char* written;
};

class CsvFieldTest : public ::testing::TestWithParam<CsvCase> {};

// The "x," already in the buffer must survive; only the field appended after it is quoted.
TEST_P(CsvFieldTest, QuotesWhatNeedsQuoting)
{
    std::string text = "x,";
    const std::size_t from = text.size();
    text += GetParam().field;
    quoteCsvFieldFrom(text, from, GetParam().alone);
    EXPECT_EQ(text, std::string("x,") + GetParam().written);
}

// A comma, a quote, CR or LF causes quoting, and inner quotes are doubled. Surrounding spaces and
// a tab never cause quoting.
INSTANTIATE_TEST_SUITE_P(Fields, CsvFieldTest,
                         ::testing::Values(CsvCase{"plain", false, "plain"}, CsvCase{"", false, ""},
                                           CsvCase{"", true, "\"\""},
                                           CsvCase{"a,b", false, "\"a,b\""},
                                           CsvCase{"say \"hi\"", false, "\"say \"\"hi\"\"\""},
                                           CsvCase{"two\r\nlines", false, "\"two\r\nlines\""},
                                           CsvCase{"lf\n", false, "\"lf\n\""},
                                           CsvCase{" spaced ", false, " spaced "},
                                           CsvCase{"tab\there", false, "tab\there"}));

TEST(DisplayWidthTest, TheLongestLineCounts)
{
    // Width follows the longest line, split on both LF and CRLF. A digit counts one unit and each
    // of the two CJK characters counts two, while narrow and wide Latin letters measure less and
    // more than digits.
    EXPECT_DOUBLE_EQ(displayWidth(""), 0.0);
    EXPECT_DOUBLE_EQ(displayWidth("0123456789"), 10.0);
    EXPECT_DOUBLE_EQ(displayWidth("12\n12345\r\n1"), 5.0);
    EXPECT_DOUBLE_EQ(displayWidth("名前"), 4.0);
    EXPECT_LT(displayWidth("iiii"), displayWidth("0000"));
    EXPECT_GT(displayWidth("WWWW"), displayWidth("0000"));
}

} // namespace

namespace {

// Every position in texts of every length up to a few words: the fast scan skips plain words
// and must still find a character to escape wherever it stands, also after a TAB (a control
// character that needs no escaping) earlier in the same word.
TEST(ScanTest, FindsWhatNeedsEscapingAtEveryPosition)
{
    struct Special {
        std::string xmlIn, xmlOut;
    };
    // Each special in this list must come out as its escaped form, whatever stands before or after
    // it.
    const Special xmlSpecials[] = {{"&", "&amp;"},
                                   {"<", "&lt;"},
                                   {">", "&gt;"},
                                   {"\r", "&#13;"},
                                   {"\x01", "\xEF\xBF\xBD"},
                                   {"\xEF\xBF\xBE", "\xEF\xBF\xBD"}};
    const std::string csvSpecials[] = {",", "\"", "\r", "\n"};
    // A leading tab is a control character that needs no escaping, so the scan must go on past it
    // within the same word.
    for (const std::string& prefix : {std::string(), std::string("\t")}) {
        // Lengths 0 through 24, and every insertion point including both ends, with 'a' before the
        // special and 'b' after it.
        for (std::size_t length = 0; length <= 24; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                const std::string before = prefix + std::string(at, 'a');
                const std::string after(length - at, 'b');
                for (const Special& s : xmlSpecials) {
                    std::string text = "<x>";
                    text += before + s.xmlIn + after;
                    escapeXmlTextFrom(text, 3);
                    EXPECT_EQ(text, "<x>" + before + s.xmlOut + after) << length << " " << at;
                }
                for (const std::string& c : csvSpecials) {
                    std::string text = "x,";
                    const std::string field = before + c + after;
                    text += field;
                    quoteCsvFieldFrom(text, 2, false);
                    // Only the quote character is doubled; every other special is kept as it is
                    // inside the added quotes.
                    const std::string doubled = c == "\"" ? "\"\"" : c;
                    EXPECT_EQ(text, "x,\"" + before + doubled + after + "\"")
                        << length << " " << at;
                }
                // The same text without the special must come back unchanged.
                std::string plain = "<x>" + before + after;
                escapeXmlTextFrom(plain, 3);
                EXPECT_EQ(plain, "<x>" + before + after);
            }
        }
    }
}

} // namespace

namespace {

TEST(EscapeXmlTextsTest, EscapesTheMarkedTextsAndLeavesTheTagsBetween)
{
    struct Case {
        std::vector<std::string> cells;
        std::string expected;
    };
    const Case cases[] = {
        {{"1", "Ann", "x"}, "<r><a>1</a><b>Ann</b><c>x</c></r>"},
        {{"1", "A&B", "x<y"}, "<r><a>1</a><b>A&amp;B</b><c>x&lt;y</c></r>"},
        {{"a > b", "", "\r"}, "<r><a>a &gt; b</a><b></b><c>&#13;</c></r>"},
        {{"plain text longer than sixteen bytes", "more plain text here, also long", "&"},
         "<r><a>plain text longer than sixteen bytes</a><b>more plain text here, also "
         "long</b><c>&amp;</c></r>"},
    };
    // Ranges cover only the cell contents, so the tags around them must survive even though they
    // contain < and >.
    for (const Case& c : cases) {
        std::string text = "<r>";
        std::vector<TextRange> ranges;
        const char* names[] = {"a", "b", "c"};
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            text += std::string("<") + names[i] + ">";
            const std::size_t from = text.size();
            text += c.cells[i];
            // Each range is half-open: it starts at the first byte of the cell and ends just past
            // its last byte.
            ranges.push_back({from, text.size()});
            text += std::string("</") + names[i] + ">";
        }
        text += "</r>";
        escapeXmlTexts(text, ranges);
        EXPECT_EQ(text, c.expected);
    }
}

} // namespace

namespace {

// The row-wide functions against the one-text ones, with a character to escape or quote at
// every position of texts of every length up to a few blocks, standing early in the row (near
// its start, where no block ends before the text) and late in it. The bytes between the texts
// hold markup and commas of their own, which stay as they are.
TEST(RowScanTest, EscapesAndQuotesLikeTheOneTextFunctionsAtEveryPosition)
{
    const std::string specials[] = {"&", "<",  ">",    "\r",           "\n",
                                    ",", "\"", "\x01", "\xEF\xBF\xBF", "\xEF\xBC\x9C"};
    // A lead of 40 bytes puts the cells beyond the start of the row, so earlier blocks end before
    // the text; a lead of 0 keeps them at the start.
    for (const std::size_t lead : {std::size_t(0), std::size_t(40)}) {
        for (std::size_t length = 0; length <= 40; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                for (const std::string& s : specials) {
                    // Alone among plain texts (the quick look must find it), and beside a
                    // text that needs it anyway.
                    std::vector<std::string> cells{
                        std::string(at, 'a') + s + std::string(length - at, 'b'), "plain", ""};
                    // At odd positions a fourth cell is added that needs escaping and quoting
                    // anyway, so a row with several changed cells is covered too.
                    if (at % 2 == 1)
                        cells.push_back("tail,<x>&");
                    std::string row(lead, '<');
                    std::string xmlExpected = row;
                    std::string csvExpected = row;
                    std::vector<TextRange> ranges;
                    for (const std::string& cell : cells) {
                        // Between the ranges sit a tag, a comma, a quote and CRLF, all of which
                        // would be changed if a range leaked past its end.
                        const std::string between = "</c>,\"\r\n<c>";
                        row += between;
                        xmlExpected += between;
                        csvExpected += between;
                        ranges.push_back({row.size(), row.size() + cell.size()});
                        row += cell;
                        // The expected text comes from the one-text functions: a one-byte "x"
                        // prefix plays the kept part and is then stripped off.
                        std::string one = "x" + cell;
                        escapeXmlTextFrom(one, 1);
                        xmlExpected += one.substr(1);
                        one = "x" + cell;
                        quoteCsvFieldFrom(one, 1, false);
                        csvExpected += one.substr(1);
                    }
                    row += "</c>";
                    xmlExpected += "</c>";
                    csvExpected += "</c>";
                    std::string xml = row;
                    escapeXmlTexts(xml, ranges);
                    EXPECT_EQ(xml, xmlExpected) << lead << " " << length << " " << at;
                    std::string csv = row;
                    quoteCsvFields(csv, ranges);
                    EXPECT_EQ(csv, csvExpected) << lead << " " << length << " " << at;
                }
            }
        }
    }
}

TEST(QuoteCsvFieldsTest, QuotesTheMarkedFieldsThatNeedIt)
{
    struct Case {
        std::vector<std::string> fields;
        std::string expected;
    };
    const Case cases[] = {
        {{"1", "Ann", "x"}, "1,Ann,x\r\n"},
        {{"1", "Smith, Ann", "say \"hi\""}, "1,\"Smith, Ann\",\"say \"\"hi\"\"\"\r\n"},
        {{"", "two\r\nlines", ""}, ",\"two\r\nlines\",\r\n"},
        {{"a field longer than sixteen bytes", "another long one, with a comma", "\""},
         "a field longer than sixteen bytes,\"another long one, with a comma\",\"\"\"\"\r\n"},
    };
    for (const Case& c : cases) {
        std::string text;
        std::vector<TextRange> ranges;
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            if (i > 0)
                text += ',';
            // The commas are left outside the ranges, so the separators are never quoted.
            ranges.push_back({text.size(), text.size() + c.fields[i].size()});
            text += c.fields[i];
        }
        quoteCsvFields(text, ranges);
        // CRLF is appended after quoting, outside every range, as the row ending.
        text += "\r\n";
        EXPECT_EQ(text, c.expected);
    }
}

} // namespace
