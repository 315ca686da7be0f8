// GBK, the code page of the amplifier tool's files and keywords, to and from our UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx::gbk {

// The GBK bytes of a UTF-8 text; nullopt when it is not valid UTF-8 or has a character GBK
// lacks.
std::optional<std::string> FromUtf8(std::string_view utf8);

// The UTF-8 text of GBK bytes; each byte that starts no valid GBK character becomes U+FFFD.
std::string ToUtf8(std::string_view gbk);

}  // namespace vx::gbk
