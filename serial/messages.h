// What the serial layer shows the operator: the settings file's error texts and the pieces of
// the main window's caption.
#pragma once

#include <string>

#include "platform/filemessages.h"  // a settings file that cannot be read
#include "platform/translatable.h"

namespace vx {

// The settings file has no communication line (its third) ...
inline constexpr const char* kMsgNoCommLine = QT_TRANSLATE_NOOP("vx", "列表索引越界 (2).");
// ... or no amplifier line (its fourth).
inline constexpr const char* kMsgNoAmpLine = QT_TRANSLATE_NOOP("vx", "列表索引越界 (3).");

inline constexpr const char* kCaptionTitle = "Vexolan";
inline constexpr const char* kCaptionStationLabel = QT_TRANSLATE_NOOP("vx", "  站号：");
inline constexpr const char* kCaptionNameLabel = QT_TRANSLATE_NOOP("vx", "  名称：");

}  // namespace vx
