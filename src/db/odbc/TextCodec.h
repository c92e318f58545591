#pragma once

// The layer's one UTF-8 / UTF-16 codec. Text crosses the layer's interface as UTF-8 and reaches
// the driver as UTF-16 (SQLWCHAR); ill-formed input becomes U+FFFD on the way. toUtf16() and
// toUtf8() themselves are declared in Odbc.h.

#include <cstddef>
#include <string>
#include <string_view>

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
