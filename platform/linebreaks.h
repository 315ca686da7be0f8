// The program's texts break their lines with "\r\n", as they always have; a message box, a
// button and a terminal want "\n".
#pragma once

#include <string>
#include <string_view>

namespace vx {

inline std::string UnixLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') out.push_back(text[i]);
    return out;
}

}  // namespace vx
