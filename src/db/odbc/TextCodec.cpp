/*
 * Converts text between UTF-8 and UTF-16 for the ODBC layer. decodeUtf8 checks one UTF-8 sequence
 * and serves both isValidUtf8 and toUtf16, where each ill-formed byte becomes one U+FFFD.
 * appendUtf8 goes the other way for toUtf8 and hands each non-ASCII code point to appendCodePoint,
 * replacing unpaired surrogates first.
 */
#include "TextCodec.h"
#include "Odbc.h"

namespace odbc {

namespace detail {

char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char b = *p;
    if (b < 0x80) {
        ++p;
        return b;
    }
    char32_t cp = 0;
    int extra = 0;
    char32_t min = 0;
    // The lead byte's high bits give the sequence length, and min is the smallest code point that
    // length may carry, so an overlong form such as C0 80 decodes to 0, which is below 0x80, and
    // is rejected further down.
    if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        extra = 1;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        extra = 2;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        extra = 3;
        min = 0x10000;
    } else {
        ++p;
        return kIllFormed;
    }
    // p[0] is the lead byte, so `extra` continuation bytes need end - p > extra; a sequence cut
    // off by the end of the input fails here before anything past end is read.
    if (end - p <= extra) {
        ++p;
        return kIllFormed;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            // Only the lead byte is consumed on failure, so the next byte is decoded afresh and
            // each bad byte yields its own kIllFormed.
            ++p;
            return kIllFormed;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++p;
        return kIllFormed;
    }
    p += extra + 1;
    return cp;
}

bool isValidUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end)
        if (decodeUtf8(p, end) == kIllFormed)
            return false;
    return true;
}

void appendUtf8(std::string& out, const char16_t* s, std::size_t n)
{
    std::size_t i = 0;
    // Most cells are plain ASCII: copy those runs without per-character branching below.
    while (i < n && s[i] < 0x80)
        ++i;
    const std::size_t start = out.size();
    out.resize(start + i);
    for (std::size_t k = 0; k < i; ++k)
        out[start + k] = char(s[k]);
    for (; i < n; ++i) {
        char32_t cp = s[i];
        if (cp < 0x80) {
            out.push_back(char(cp));
            continue;
        }
        // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendCodePoint(out, cp);
    }
}

} // namespace detail

std::u16string toUtf16(std::string_view s)
{
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit (a 4-byte sequence yields two), so the byte
    // count is enough capacity.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        if (*p < 0x80) { // most text is plain ASCII
            out.push_back(char16_t(*p++));
            continue;
        }
        char32_t cp = detail::decodeUtf8(p, end);
        if (cp == detail::kIllFormed) {
            out.push_back(u'\uFFFD');
        } else if (cp >= 0x10000) {
            // U+1F600 minus 0x10000 is 0xF600, which splits into D800 + 0x3D and DC00 + 0x200.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    detail::appendUtf8(out, s.data(), s.size());
    return out;
}

} // namespace odbc
