// tcommthread: the receive watcher of Trs232c. Waits for the device's events and hands each
// batch to the main thread (fireevents), blocking until the handlers have run.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/handover.h"
#include "serial/serialdevice.h"

namespace vx {

class Trs232c;

class tcommthread {
 public:
  tcommthread(bool CreateSuspended, SerialDevice* hcomm, Trs232c* owner, HandOver& handover);
  // Requests the stop and waits; the owner has normally ended it with WaitFor already.
  ~tcommthread();
  tcommthread(const tcommthread&) = delete;
  tcommthread& operator=(const tcommthread&) = delete;

  void Resume();
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }
  // Main thread: waits for the body to end, running hand-overs meanwhile so that a batch
  // detected just before the stop still reaches its handlers.
  void WaitFor();
  bool Finished() const { return finished_.load(); }
  // How many waits have ended (each one is a wake-up of the watcher).
  uint64_t Waits() const { return waits_.load(); }

  // The dispatch, on the main thread.
  void fireevents();

  uint32_t events = 0;
  int32_t inqueue = 0;
  SerialDevice* const hcomm;
  Trs232c* const owner;

 private:
  void Execute();

  HandOver& handover_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<uint64_t> waits_{0};
  int donefd_ = -1;  // eventfd, readable once the body has ended
};

}  // namespace vx
