#pragma once

// Private to the column types: shared by ValueFormat.cpp and ValueParse.cpp.

#include <string_view>

namespace tabulon::detail {

// The text without the blanks, tabs and line breaks around it.
inline std::string_view trimView(std::string_view s)
{
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

} // namespace tabulon::detail
