#pragma once

// The layer's one UTF-8 / UTF-16 codec. Text crosses the layer's interface as UTF-8 and reaches
// the driver as UTF-16 (SQLWCHAR); ill-formed input becomes U+FFFD on the way. toUtf16() and
// toUtf8() themselves are declared in Odbc.h.

#include <cstddef>
#include <string>
#include <string_view>

namespace odbc {

// Appends one code point as UTF-8 (the caller passes no surrogate).
inline void appendCodePoint(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace odbc

namespace odbc::detail {

// What decodeUtf8() returns for bytes that are not well-formed UTF-8.
constexpr char32_t kIllFormed = 0xFFFFFFFF;

// The code point whose UTF-8 begins at `p` (before `end`), `p` moved past it; kIllFormed, `p`
// moved by one byte, when the bytes there are not well-formed UTF-8 (a stray or missing
// continuation byte, an overlong form, a surrogate, anything beyond U+10FFFF).
char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end);

// Whether the bytes are well-formed UTF-8 throughout.
bool isValidUtf8(std::string_view bytes);

// Appends UTF-16 (count code units) as UTF-8 to out; unpaired surrogates become U+FFFD.
void appendUtf8(std::string& out, const char16_t* text, std::size_t count);

} // namespace odbc::detail
