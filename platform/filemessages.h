// The messages the system gave for a file that cannot be opened or created: the full path and a
// final ".". The window's error box and the settings-file reader show them.
#pragma once

#include <string>

#include "platform/translatable.h"

namespace vx {

inline std::string CannotOpenFileText(const std::string& path) {
    return WithArgument(Translated(QT_TRANSLATE_NOOP("vx", "不能打开文件 %1.")), path);
}
inline std::string CannotCreateFileText(const std::string& path) {
    return WithArgument(Translated(QT_TRANSLATE_NOOP("vx", "不能创建文件 %1.")), path);
}

}  // namespace vx
