#include "ExportText.h"

#include "odbc/TextCodec.h"

#include <QList>
#include <QStringView>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace tabulon::exporttext {

namespace {

// XML 1.0 (fifth edition) name characters, ':' left out.
bool isNameStartChar(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

void appendEscapedCodePoint(std::string& out, char32_t c)
{
    static const char digits[] = "0123456789ABCDEF";
    const int width = c > 0xFFFF ? 8 : 4;
    out += "_x";
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
        out += digits[(c >> shift) & 0xF];
    out += '_';
}

// Bytes that make an XML text need a closer look: markup characters, CR, the C0 controls XML
// cannot hold, and 0xEF, the lead byte of U+FFFE and U+FFFF.
constexpr std::array<bool, 256> xmlSpecialBytes()
{
    std::array<bool, 256> table{};
    for (int b = 0; b < 0x20; ++b)
        table[b] = b != '\t' && b != '\n';
    table['&'] = table['<'] = table['>'] = true;
    table[0xEF] = true;
    return table;
}
constexpr std::array<bool, 256> kXmlSpecial = xmlSpecialBytes();

constexpr std::array<bool, 256> csvSpecialBytes()
{
    std::array<bool, 256> table{};
    table[','] = table['"'] = table['\r'] = table['\n'] = true;
    return table;
}
constexpr std::array<bool, 256> kCsvSpecial = csvSpecialBytes();

const char kReplacementChar[] = "\xEF\xBF\xBD";

// The scans below pass over plain text sixteen bytes at a time (SSE2, which every x86-64
// processor has), and look at single bytes only where a block holds one of interest.
inline unsigned blockMask(__m128i v, char c)
{
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

struct XmlScan {
    static unsigned block(__m128i v)
    {
        // Bytes up to 0x1F other than TAB and LF, the markup characters, and 0xEF.
        const __m128i control =
            _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        const unsigned controls =
            unsigned(_mm_movemask_epi8(control)) & ~blockMask(v, '\t') & ~blockMask(v, '\n');
        return controls | blockMask(v, '&') | blockMask(v, '<') | blockMask(v, '>') |
               blockMask(v, char(0xEF));
    }
};

struct CsvScan {
    static unsigned block(__m128i v)
    {
        return blockMask(v, ',') | blockMask(v, '"') | blockMask(v, '\r') | blockMask(v, '\n');
    }
};

// The first position from `i` whose byte is set in `table`, or `size`.
template <typename Scan>
std::size_t findSpecial(const unsigned char* bytes, std::size_t i, std::size_t size,
                        const std::array<bool, 256>& table)
{
    while (i < size) {
        std::size_t base = i;
        unsigned mask;
        if (i + 16 <= size) {
            mask = Scan::block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
        } else if (size >= 16) {
            // The last few bytes: the block that ends with them, the bytes before `i` masked off.
            base = size - 16;
            mask = Scan::block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + base))) &
                   (0xFFFFu << (i - base));
        } else {
            for (; i < size; ++i)
                if (table[bytes[i]])
                    return i;
            return size;
        }
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t at = base + std::size_t(__builtin_ctz(mask));
            if (table[bytes[at]])
                return at;
        }
        i = base + 16;
    }
    return size;
}

inline __m128i loadBlock(const unsigned char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Whether any of the texts holds a byte of interest: one pass over them all, sixteen bytes at
// a time, without stopping at each. It may say yes for a byte the table then lets pass (a 0xEF
// that starts no U+FFFE or U+FFFF).
template <typename Scan>
bool anyCandidate(const unsigned char* bytes, const std::vector<TextRange>& ranges,
                  const std::array<bool, 256>& table)
{
    unsigned found = 0;
    for (const TextRange& r : ranges) {
        std::size_t i = r.from;
        if (r.to < 16) {
            // Too near the start of the text for a block that ends with this one.
            if (findSpecial<Scan>(bytes, i, r.to, table) != r.to)
                return true;
            continue;
        }
        for (; i + 16 <= r.to; i += 16)
            found |= Scan::block(loadBlock(bytes + i));
        // The last few bytes: the block that ends with them, the bytes before `i` masked off.
        if (i < r.to)
            found |= Scan::block(loadBlock(bytes + r.to - 16)) & (0xFFFFu << (16 - (r.to - i)));
    }
    return found != 0;
}

// The first of `ranges` whose text holds a byte of `table`, or ranges.size().
template <typename Scan>
std::size_t firstWithSpecial(const unsigned char* bytes, const std::vector<TextRange>& ranges,
                             const std::array<bool, 256>& table)
{
    std::size_t k = 0;
    while (k < ranges.size() &&
           findSpecial<Scan>(bytes, ranges[k].from, ranges[k].to, table) == ranges[k].to)
        ++k;
    return k;
}

// Appends `size` bytes escaped for an XML text: the plain runs between the characters to
// escape are copied whole.
void appendXmlEscaped(std::string& out, const unsigned char* bytes, std::size_t size)
{
    std::size_t i = 0;
    for (;;) {
        const std::size_t special = findSpecial<XmlScan>(bytes, i, size, kXmlSpecial);
        out.append(reinterpret_cast<const char*>(bytes + i), special - i);
        if (special == size)
            return;
        i = special;
        switch (bytes[i]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case 0xEF:
            // U+FFFE and U+FFFF are EF BF BE and EF BF BF; every other EF sequence stays.
            if (i + 2 < size && bytes[i + 1] == 0xBF &&
                (bytes[i + 2] == 0xBE || bytes[i + 2] == 0xBF)) {
                out += kReplacementChar;
                i += 3;
                continue;
            }
            out += char(0xEF);
            break;
        default:
            out += kReplacementChar;
            break; // a control character
        }
        ++i;
    }
}

// Appends `size` bytes as a CSV field, quoted (its quotes doubled) when it needs it.
void appendCsvField(std::string& out, const char* bytes, std::size_t size)
{
    const auto* unsignedBytes = reinterpret_cast<const unsigned char*>(bytes);
    if (findSpecial<CsvScan>(unsignedBytes, 0, size, kCsvSpecial) == size) {
        out.append(bytes, size);
        return;
    }
    out += '"';
    for (std::size_t i = 0;;) {
        const void* quote = std::memchr(bytes + i, '"', size - i);
        const std::size_t at = quote ? std::size_t(static_cast<const char*>(quote) - bytes) : size;
        out.append(bytes + i, at - i);
        if (at == size)
            break;
        out += "\"\"";
        i = at + 1;
    }
    out += '"';
}

// The bytes of the texts from the `k`th of `ranges` on, each text passed through `append`;
// what lies between them stays as it is. The rest of the text is copied aside once.
template <typename Append>
void rebuildFrom(std::string& text, const std::vector<TextRange>& ranges, std::size_t k,
                 Append&& append)
{
    const std::size_t start = ranges[k].from;
    const std::string rest(text, start);
    text.resize(start);
    std::size_t at = start; // position in the text as it was
    for (; k < ranges.size(); ++k) {
        text.append(rest, at - start, ranges[k].from - at);
        append(text, rest.data() + (ranges[k].from - start), ranges[k].to - ranges[k].from);
        at = ranges[k].to;
    }
    text.append(rest, at - start, std::string::npos);
}

} // namespace

std::string xmlElementName(const QString& caption)
{
    if (caption.isEmpty())
        return "_";
    const QList<uint> ucs4 = caption.toUcs4();
    const std::u32string points(ucs4.begin(), ucs4.end());
    std::string out;
    out.reserve(points.size() + 8);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        const bool fits = i == 0 ? isNameStartChar(c) : isNameChar(c);
        // A caption's own "_x" is written as "_x005F_x", so that no caption can take the
        // element name another one was given ("a b" and "a_x0020_b" stay apart).
        const bool startsEscape = c == U'_' && i + 1 < points.size() && points[i + 1] == U'x';
        if (fits && !startsEscape)
            odbc::appendCodePoint(out, c);
        else
            appendEscapedCodePoint(out, c);
    }
    return out;
}

void escapeXmlTextFrom(std::string& text, std::size_t from)
{
    const std::size_t size = text.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t first = findSpecial<XmlScan>(bytes, from, size, kXmlSpecial);
    if (first == size)
        return;
    const std::string tail(text, first);
    text.resize(first);
    appendXmlEscaped(text, reinterpret_cast<const unsigned char*>(tail.data()), tail.size());
}

void escapeXmlTexts(std::string& text, const std::vector<TextRange>& ranges)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (!anyCandidate<XmlScan>(bytes, ranges, kXmlSpecial))
        return;
    const std::size_t k = firstWithSpecial<XmlScan>(bytes, ranges, kXmlSpecial);
    if (k == ranges.size())
        return;
    rebuildFrom(text, ranges, k, [](std::string& out, const char* cell, std::size_t size) {
        appendXmlEscaped(out, reinterpret_cast<const unsigned char*>(cell), size);
    });
}

void quoteCsvFields(std::string& text, const std::vector<TextRange>& ranges)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (!anyCandidate<CsvScan>(bytes, ranges, kCsvSpecial))
        return;
    const std::size_t k = firstWithSpecial<CsvScan>(bytes, ranges, kCsvSpecial);
    if (k < ranges.size())
        rebuildFrom(text, ranges, k, appendCsvField);
}

void quoteCsvFieldFrom(std::string& text, std::size_t from, bool aloneOnLine)
{
    const std::size_t size = text.size();
    if (from == size) {
        if (aloneOnLine)
            text += "\"\"";
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (findSpecial<CsvScan>(bytes, from, size, kCsvSpecial) == size)
        return;
    const std::string field(text, from);
    text.resize(from);
    appendCsvField(text, field.data(), field.size());
}

double displayWidth(std::string_view utf8)
{
    double widest = 0;
    double line = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            ++i;
            if (b == '\n' || b == '\r') {
                widest = std::max(widest, line);
                line = 0;
                continue;
            }
            switch (b) {
            case 'i':
            case 'l':
            case 'j':
            case 't':
            case 'f':
            case 'r':
            case 'I':
            case '.':
            case ',':
            case ':':
            case ';':
            case '\'':
            case '|':
            case '!':
            case ' ':
                line += 0.55;
                break;
            case 'm':
            case 'w':
            case 'M':
            case 'W':
                line += 1.45;
                break;
            default:
                line += (b >= 'A' && b <= 'Z') ? 1.2 : 1.0;
                break;
            }
            continue;
        }
        // Decode one multi-byte sequence; malformed bytes count as one narrow character each.
        int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (i + length > size)
            length = 1;
        char32_t c = length == 1   ? b
                     : length == 2 ? (b & 0x1F)
                     : length == 3 ? (b & 0x0F)
                                   : (b & 0x07);
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (bytes[i + k] & 0x3F);
        i += length;
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
                          (c >= 0x20000 && c <= 0x3FFFD);
        line += wide ? 2.0 : 1.0;
    }
    return std::max(widest, line);
}

void appendUtf8(std::string& text, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    text.append(utf8.constData(), std::size_t(utf8.size()));
}

} // namespace tabulon::exporttext
