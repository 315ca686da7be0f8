// The program's texts break their lines with "\r\n", as they always have; a message box, a
// button and a terminal want "\n".
#pragma once

#include <string>

namespace vx {

inline std::string UnixLineBreaks(std::string text) {
  for (std::size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos;) text.replace(p, 2, "\n");
  return text;
}

}  // namespace vx
