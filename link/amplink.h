// The request/reply engine: one transaction at a time between Vexolan and the amplifier.
// Opens and closes the port, sends the requests, waits for one reply of a known length,
// examines it, arms the pause before the next step, and ends a transaction on a time-out, a
// line error or a reply of the wrong length. Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "analysis/session.h"
#include "serial/packetport.h"
#include "link/linkview.h"
#include "platform/timer.h"

namespace vx {

enum class SequenceState : std::int32_t { Idle = 0, Analysing = 1, Stopping = 2, WritingParameter = 3 };
enum class ReplyKind { Plain, DataBlock, ParameterWrite };

struct LinkState {
  vx::SequenceState SequenceState = vx::SequenceState::Idle;
  std::int32_t SequenceStep = 0;
  std::int32_t ExpectedReplyLength = 0;
  vx::ReplyKind ReplyKind = vx::ReplyKind::Plain;
  bool StopRequested = false;
  bool LinkErrorLatch = false;
  std::int32_t StationNumber = 1;
  std::int32_t ResponseTimeoutMs = 500;
};

// Operator messages of the engine.
inline constexpr const char* kMsgPortOpenFailed =
    "通信端口无法打开。\r\n①Parm Tool跟踪或者监视2使用中。\r\n②伺服放大器的电源可能没有接通。";
inline constexpr const char* kMsgWrongLength = "通信无法正常确立。\r\nＯＫ按钮点击后请等待";
inline constexpr const char* kMsgTimeout =
    "发生通信超时错误。\r\n①请确认通信线路是否连接正常。\r\n②无法切换到OFFLINE状态。请确认伺服放大器的运转模式。"
    "\r\n③请确认伺服放大器站号设定是否正确（不能重复）。\r\n④请确认波特率设定是否和伺服放大器侧吻合。";
inline constexpr const char* kMsgLineError = "发生通信错误。\r\n请确认伺服放大器站号设定是否正确（不能重复）。";
inline constexpr const char* kMsgAlarm = "报警发生。\r\n分析动作结束。";
inline constexpr const char* kMsgStroke = "许可行程超出范围。\r\n分析动作结束。";
inline constexpr const char* kMsgEmergency =
    "非常停止，OT、外部电阻过热或ＲＵＮ在ＯＦＦ状态。\r\n分析动作结束。";
inline constexpr const char* kMsgWriteRange = "打算写入范围外的数据。\r\n请确认参数的设定范围。";
inline constexpr const char* kMsgWriteLocked = "参数无法写入。\r\n请确认参数是否设置为可写。";
inline constexpr const char* kMsgWriteDone = "参数写入正常结束。";
inline constexpr const char* kTextStopping = "分析动作中断中";

inline constexpr const char* kGlyphStart = "vxl_btn_start.bmp";
inline constexpr const char* kGlyphStop = "vxl_btn_stop.bmp";

class AmpLink {
 public:
  AmpLink(PacketPort& port, TimerSource& timers, LinkView& view, Session& session);
  ~AmpLink();
  AmpLink(const AmpLink&) = delete;
  AmpLink& operator=(const AmpLink&) = delete;

  // The program-wide link variables (the settings dialog sets StationNumber and
  // ResponseTimeoutMs).
  LinkState& State() { return state_; }
  const LinkState& State() const { return state_; }

  // Called by Timer2Timer after it has advanced SequenceStep: the analysis sequence's step
  // routine.
  std::function<void()> StepCallback;

  // Opens the port for a transaction; true when that failed (the operator was told).
  bool N6Click();
  // Closes the port; from inside a handler of the port the close runs once it has returned.
  void N7Click();

  void SendFrame(int n);
  void SendCannedCommand(int k);
  void SendExcitationStart(int run);
  void SendStatusQuery();
  void SendBlockRead(std::uint8_t item, int block);
  // Steps 2 to 6 of a parameter write, once the port is open.
  void SendParameterWrite(int parameter, std::uint8_t flag, std::uint32_t bcdValue);

  void rs232c1Packet();
  void rs232c1err();
  bool CheckAbortStatus();
  void StoreResultBlock(std::uint8_t item, int block, int run);
  void Timer1Timer();
  void Timer2Timer();
  void Timer4Timer();

  // The start/stop picture from ToolFolder; a picture that cannot be loaded changes nothing
  // else.
  void LoadButtonGlyph(const char* name);

  // A request has gone out and its reply has neither arrived nor been given up.
  bool ReplyOutstanding() const { return replyOutstanding_; }
  // The identification read of a new analysis is outstanding (the state is still Idle).
  bool IdentificationPending() const {
    return replyOutstanding_ && state_.SequenceState == SequenceState::Idle;
  }
  // An analysis or a parameter write is under way.
  bool Busy() const { return state_.SequenceState != SequenceState::Idle || replyOutstanding_; }
  // A close fell due inside a handler and has not run yet.
  bool ClosePending() const { return closePending_; }

  OneShotTimer& Timer1() { return *timer1_; }
  OneShotTimer& Timer2() { return *timer2_; }
  OneShotTimer& Timer4() { return *timer4_; }

  LinkView& View() { return view_; }
  Session& SessionData() { return session_; }

 private:
  class HandlerScope;
  void StopStepTimers();
  void EndTransactionOnFailure(const char* message);
  void PrepareReply(int length, ReplyKind kind);
  void ScheduleDeferredClose();

  PacketPort& port_;
  TimerSource& timers_;
  LinkView& view_;
  Session& session_;
  LinkState state_;
  std::unique_ptr<OneShotTimer> timer1_;
  std::unique_ptr<OneShotTimer> timer2_;
  std::unique_ptr<OneShotTimer> timer4_;

  bool replyOutstanding_ = false;
  int handlerDepth_ = 0;
  bool closePending_ = false;
  bool closePosted_ = false;
  std::shared_ptr<bool> alive_;
};

}  // namespace vx
