// The messages the system gave for a file that cannot be opened or created: the full path and a
// final ".". The window's error box and the settings-file reader show them.
#pragma once

#include <string>

namespace vx {

inline std::string CannotOpenFileText(const std::string& path) { return "不能打开文件 " + path + "."; }
inline std::string CannotCreateFileText(const std::string& path) { return "不能创建文件 " + path + "."; }

}  // namespace vx
