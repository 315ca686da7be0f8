// The progress texts of an analysis.
#pragma once

#include "platform/translatable.h"

namespace vx {

// Stays up through the identification and step 1, until the first excitation start replaces it.
inline constexpr const char* kTextStarting = QT_TRANSLATE_NOOP("vx", "分析ＳＴＡＲＴ");
// Indexed by the run, counted from 0: entry 0 names run 1.
inline constexpr const char* kTextRunning[3] = {QT_TRANSLATE_NOOP("vx", "加振第１次运行中"),
                                                QT_TRANSLATE_NOOP("vx", "加振第２次运行中"),
                                                QT_TRANSLATE_NOOP("vx", "加振第３次运行中")};
// Set once per run, with the request for its first response block (steps 4, 12 and 20).
inline constexpr const char* kTextFetching[3] = {QT_TRANSLATE_NOOP("vx", "加振第１次结果取得中"),
                                                 QT_TRANSLATE_NOOP("vx", "加振第２次结果取得中"),
                                                 QT_TRANSLATE_NOOP("vx", "加振第３次结果取得中")};
inline constexpr const char* kTextComputing = QT_TRANSLATE_NOOP("vx", "解析中");
inline constexpr const char* kTextDrawing = QT_TRANSLATE_NOOP("vx", "描绘中");
inline constexpr const char* kTextFinished = QT_TRANSLATE_NOOP("vx", "分析动作结束");
// Ends the wind-down after a stop click and after an abort condition alike.
inline constexpr const char* kTextStopped = QT_TRANSLATE_NOOP("vx", "分析动作中断结束");

}  // namespace vx
