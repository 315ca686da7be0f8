// Operator messages of the link: the engine and the parameter writes.
#pragma once

#include "platform/translatable.h"

namespace vx {

// QT_TRANSLATE_NOOP only marks the text for extraction under the context "vx"; the constant holds
// the source text, and translating is left to whoever shows it. That text is also the lookup key,
// so editing it detaches existing translations.
inline constexpr const char* kMsgPortOpenFailed = QT_TRANSLATE_NOOP(
    "vx", "通信端口无法打开。\r\n①Parm Tool跟踪或者监视2使用中。\r\n②伺服放大器的电源可能没有接通。");
inline constexpr const char* kMsgWrongLength =
    QT_TRANSLATE_NOOP("vx", "通信无法正常确立。\r\nＯＫ按钮点击后请等待");
// The adjacent pieces join into a single literal, so translators get one message and the break
// before "式" does not show.
inline constexpr const char* kMsgTimeout = QT_TRANSLATE_NOOP(
    "vx",
    "发生通信超时错误。\r\n①请确认通信线路是否连接正常。\r\n②无法切换到OFFLINE状态。请确认伺服放大器的运转模"
    "式。"
    "\r\n③请确认伺服放大器站号设定是否正确（不能重复）。\r\n④请确认波特率设定是否和伺服放大器侧吻合。");
inline constexpr const char* kMsgLineError =
    QT_TRANSLATE_NOOP("vx", "发生通信错误。\r\n请确认伺服放大器站号设定是否正确（不能重复）。");
inline constexpr const char* kMsgAlarm = QT_TRANSLATE_NOOP("vx", "报警发生。\r\n分析动作结束。");
inline constexpr const char* kMsgStroke = QT_TRANSLATE_NOOP("vx", "许可行程超出范围。\r\n分析动作结束。");
inline constexpr const char* kMsgEmergency =
    QT_TRANSLATE_NOOP("vx", "非常停止，OT、外部电阻过热或ＲＵＮ在ＯＦＦ状态。\r\n分析动作结束。");
inline constexpr const char* kMsgWriteRange =
    QT_TRANSLATE_NOOP("vx", "打算写入范围外的数据。\r\n请确认参数的设定范围。");
inline constexpr const char* kMsgWriteLocked =
    QT_TRANSLATE_NOOP("vx", "参数无法写入。\r\n请确认参数是否设置为可写。");
inline constexpr const char* kMsgWriteDone = QT_TRANSLATE_NOOP("vx", "参数写入正常结束。");
inline constexpr const char* kMsgBadFrequencyText =
    QT_TRANSLATE_NOOP("vx", "光标位置的频率无法读取，参数未写入。");
// The limit 99999999 is the largest value that fits the eight digits ToPackedBcd keeps; a larger
// one would lose its leading digits.
inline constexpr const char* kMsgValueTooLarge =
    QT_TRANSLATE_NOOP("vx", "写入值超出可发送的范围（0～99999999），参数未写入。");
inline constexpr const char* kMsgBadTarget = QT_TRANSLATE_NOOP("vx", "写入对象无效，参数未写入。");

// The progress text of a wind-down, set by a stop click and by an abort condition alike.
inline constexpr const char* kTextStopping = QT_TRANSLATE_NOOP("vx", "分析动作中断中");

}  // namespace vx
