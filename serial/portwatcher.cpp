#include "serial/portwatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

#include "serial/serialport.h"

namespace vx {

namespace {

// Calls a copy, so that a handler may rebind or clear its own member while it runs.
void Fire(const std::function<void()>& handler) {
  if (!handler) return;
  auto call = handler;
  call();
}

}  // namespace

tcommthread::tcommthread(bool CreateSuspended, SerialDevice* hcomm_, Trs232c* owner_,
                         HandOver& handover)
    : hcomm(hcomm_), owner(owner_), handover_(handover) {
  donefd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (donefd_ < 0) throw std::runtime_error("eventfd");
  if (!CreateSuspended) Resume();
}

tcommthread::~tcommthread() {
  if (thread_.joinable() && !finished_.load()) {
    Terminate();
    hcomm->SetMask(0);
    try {
      WaitFor();
    } catch (...) {
      // A handler's failure during destruction has nobody left to tell.
    }
  }
  if (thread_.joinable()) thread_.join();
  ::close(donefd_);
}

void tcommthread::Resume() {
  if (!thread_.joinable() && !finished_.load()) thread_ = std::thread([this] { Execute(); });
}

void tcommthread::Execute() {
  while (!Terminated()) {
    uint32_t bits = 0;
    const bool ok = hcomm->WaitEvent(bits);
    waits_.fetch_add(1, std::memory_order_relaxed);
    if (!ok) continue;  // a failed wait is retried at once
    events = bits;
    // Even an empty batch (the mask was cleared) goes over; it calls nothing.
    handover_.RunOnMain([this] { fireevents(); });
  }
  finished_.store(true);
  const uint64_t one = 1;
  (void)!::write(donefd_, &one, sizeof one);
}

void tcommthread::WaitFor() {
  if (!thread_.joinable()) return;
  std::exception_ptr failure;
  while (!finished_.load()) {
    pollfd fds[2] = {{handover_.WakeFd(), POLLIN, 0}, {donefd_, POLLIN, 0}};
    poll(fds, 2, -1);
    try {
      handover_.Drain();
    } catch (...) {
      // Keep waiting: the watcher must end before anything else happens. Report afterwards.
      if (!failure) failure = std::current_exception();
    }
  }
  thread_.join();
  if (failure) std::rethrow_exception(failure);
}

void tcommthread::fireevents() {
  struct Depth {
    int& n;
    explicit Depth(int& v) : n(v) { ++n; }
    ~Depth() { --n; }
  } depth(owner->dispatching_);

  const uint32_t ev = events;
  if (ev & EV_BREAK) Fire(owner->OnBREAK);
  if (ev & EV_CTS) Fire(owner->OnCTS);
  if (ev & EV_DSR) Fire(owner->OnDSR);
  if (ev & EV_ERR) Fire(owner->OnERR);
  if (ev & EV_RING) Fire(owner->OnRING);
  if (ev & EV_RLSD) Fire(owner->OnRLSD);
  if (ev & EV_RXCHAR) {
    const int32_t n = hcomm->InQueue();
    inqueue = n < 0 ? 0 : n;
    if (owner->OnPACKET && owner->packetsize != 0 && owner->packetsize <= inqueue) {
      inqueue = 0;
      Fire(owner->OnPACKET);
    }
    Fire(owner->OnRXCHAR);
  }
  if (ev & EV_RXFLAG) Fire(owner->OnRXFLAG);
  if (ev & EV_TXEMPTY) Fire(owner->OnTXEMPTY);
}

}  // namespace vx
