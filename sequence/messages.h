// The progress texts of an analysis.
#pragma once

namespace vx {

inline constexpr const char* kTextStarting = "分析ＳＴＡＲＴ";
inline constexpr const char* kTextRunning[3] = {"加振第１次运行中", "加振第２次运行中", "加振第３次运行中"};
inline constexpr const char* kTextFetching[3] = {"加振第１次结果取得中", "加振第２次结果取得中",
                                                 "加振第３次结果取得中"};
inline constexpr const char* kTextComputing = "解析中";
inline constexpr const char* kTextDrawing = "描绘中";
inline constexpr const char* kTextFinished = "分析动作结束";
inline constexpr const char* kTextStopped = "分析动作中断结束";

}  // namespace vx
