#include "serial/serialdevice.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

namespace vx {

namespace {

using Clock = std::chrono::steady_clock;

struct SpeedEntry {
  uint32_t baud;
  speed_t speed;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},           {110, B110},         {134, B134},
    {150, B150},       {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

uint32_t SpeedToBaud(speed_t s) {
  for (const auto& e : kSpeeds)
    if (e.speed == s) return e.baud;
  return 0;
}

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  // Round up so that a poll never ends a little before the deadline and loops once more.
  return static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30));
}

// Sets or clears one modem line. A device without modem lines (a pseudo-terminal) is no error.
bool SetModemLine(int fd, int line, bool on) {
  if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
  return errno == ENOTTY || errno == EINVAL;
}

}  // namespace

uint32_t CounterEvents(const LineCounters& before, const LineCounters& now) {
  uint32_t bits = 0;
  if (now.frame != before.frame || now.parity != before.parity ||
      now.overrun != before.overrun || now.buf_overrun != before.buf_overrun)
    bits |= EV_ERR;
  if (now.brk != before.brk) bits |= EV_BREAK;
  return bits;
}

unsigned BaudToSpeed(uint32_t baud) {
  for (const auto& e : kSpeeds)
    if (e.baud == baud) return e.speed;
  return 0;
}

bool DcbToTermios(const Dcb& dcb, termios& t) {
  const speed_t speed = BaudToSpeed(dcb.BaudRate);
  if (speed == 0) return false;
  tcflag_t size;
  switch (dcb.ByteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
  }
  tcflag_t parity;
  switch (dcb.Parity) {
    case NOPARITY: parity = 0; break;
    case ODDPARITY: parity = PARENB | PARODD; break;
    case EVENPARITY: parity = PARENB; break;
    case MARKPARITY: parity = PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: parity = PARENB | CMSPAR; break;
    default: return false;
  }
  tcflag_t stop;
  switch (dcb.StopBits) {
    case ONESTOPBIT: stop = 0; break;
    // Linux cannot ask for 1.5 stop bits. Two is the nearest: a UART sends 1.5 for CSTOPB
    // with 5 data bits, and a receiver that expects 1.5 accepts 2.
    case ONE5STOPBITS:
    case TWOSTOPBITS: stop = CSTOPB; break;
    default: return false;
  }

  // Raw: no line editing, no translation, no signals, every byte as it came.
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                 IXANY | INPCK | IGNPAR | IUCLC | IMAXBEL);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | XCASE);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL: the amplifier line has no carrier; a dropped DCD must not hang the port up.
  t.c_cflag |= size | parity | stop | CREAD | CLOCAL;

  const uint32_t f = dcb.Flags;
  if (f & DCB_fParity) t.c_iflag |= INPCK;
  const uint32_t rts = (f >> DCB_fRtsControlShift) & 3;
  if ((f & DCB_fOutxCtsFlow) || rts == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
  if (f & DCB_fOutX) t.c_iflag |= IXON;
  if (f & DCB_fInX) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = dcb.XonChar;
  t.c_cc[VSTOP] = dcb.XoffChar;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return true;
}

struct PosixSerialDevice::Impl {
  int fd = -1;
  int epfd = -1;
  int maskfd = -1;  // eventfd: written when the mask changes under a pending wait

  std::mutex mu;  // guards mask and waiting against SetMask from the main thread
  uint32_t mask = 0;
  bool waiting = false;

  // Watcher thread only.
  bool registered = false;
  bool gone = false;
  bool haveCounters = false;
  LineCounters counters;

  CommTimeouts timeouts;
  // Bytes a timed-out read took from the driver; handed out first by the next read.
  std::vector<uint8_t> stash;
  std::atomic<uint64_t> wakeups{0};

  void CloseAll() {
    if (epfd >= 0) ::close(epfd);
    if (maskfd >= 0) ::close(maskfd);
    epfd = maskfd = -1;
  }

  bool ReadCounters(LineCounters& c) const {
    serial_icounter_struct ic{};
    if (ioctl(fd, TIOCGICOUNT, &ic) != 0) return false;
    c = {ic.frame, ic.parity, ic.overrun, ic.buf_overrun, ic.brk};
    return true;
  }

  // Counter changes since the last wait, as event bits.
  uint32_t NewLineEvents() {
    LineCounters now;
    if (!haveCounters || !ReadCounters(now)) return 0;
    const uint32_t bits = CounterEvents(counters, now);
    counters = now;
    return bits;
  }

  // The device went away (adapter pulled, pty master closed): one error, then no more
  // watching of the fd, so that the wait blocks instead of returning the hang-up forever.
  uint32_t Vanished() {
    gone = true;
    epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr);
    registered = false;
    return EV_ERR;
  }
};

PosixSerialDevice::PosixSerialDevice() : d(std::make_unique<Impl>()) {}

PosixSerialDevice::~PosixSerialDevice() { Close(); }

int PosixSerialDevice::Fd() const { return d->fd; }

uint64_t PosixSerialDevice::Wakeups() const { return d->wakeups.load(); }

bool PosixSerialDevice::Open(const std::string& path) {
  if (d->fd >= 0 || path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // TIOCEXCL keeps other openers out but not root; the lock keeps out every program that
  // asks for it, root included.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return false;
  }
  d->epfd = epoll_create1(EPOLL_CLOEXEC);
  d->maskfd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u32 = 1;
  if (d->epfd < 0 || d->maskfd < 0 || epoll_ctl(d->epfd, EPOLL_CTL_ADD, d->maskfd, &ev) != 0) {
    d->CloseAll();
    ::close(fd);
    return false;
  }
  d->fd = fd;
  d->registered = false;
  d->gone = false;
  d->mask = 0;
  d->stash.clear();
  d->haveCounters = d->ReadCounters(d->counters);
  return true;
}

bool PosixSerialDevice::SetupQueues(int32_t, int32_t) {
  // The tty layer's queues have fixed sizes; there is nothing to set.
  return d->fd >= 0;
}

bool PosixSerialDevice::GetState(Dcb& dcb) {
  termios t{};
  if (d->fd < 0 || tcgetattr(d->fd, &t) != 0) return false;
  dcb.BaudRate = SpeedToBaud(cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5: dcb.ByteSize = 5; break;
    case CS6: dcb.ByteSize = 6; break;
    case CS7: dcb.ByteSize = 7; break;
    default: dcb.ByteSize = 8; break;
  }
  if (!(t.c_cflag & PARENB))
    dcb.Parity = NOPARITY;
  else if (t.c_cflag & CMSPAR)
    dcb.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  else
    dcb.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  dcb.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;

  int lines = TIOCM_DTR | TIOCM_RTS;  // what Linux raises at open, when it can't tell
  ioctl(d->fd, TIOCMGET, &lines);
  uint32_t f = DCB_fBinary;
  if (t.c_iflag & INPCK) f |= DCB_fParity;
  if (t.c_cflag & CRTSCTS)
    f |= DCB_fOutxCtsFlow | (RTS_CONTROL_HANDSHAKE << DCB_fRtsControlShift);
  else if (lines & TIOCM_RTS)
    f |= RTS_CONTROL_ENABLE << DCB_fRtsControlShift;
  if (lines & TIOCM_DTR) f |= DTR_CONTROL_ENABLE << DCB_fDtrControlShift;
  if (t.c_iflag & IXON) f |= DCB_fOutX;
  if (t.c_iflag & IXOFF) f |= DCB_fInX;
  dcb.Flags = f;
  dcb.XonChar = t.c_cc[VSTART];
  dcb.XoffChar = t.c_cc[VSTOP];
  return true;
}

bool PosixSerialDevice::SetState(const Dcb& dcb) {
  termios t{};
  if (d->fd < 0 || tcgetattr(d->fd, &t) != 0) return false;
  if (!DcbToTermios(dcb, t)) return false;
  if (tcsetattr(d->fd, TCSANOW, &t) != 0) {
    // A pseudo-terminal takes the settings but keeps CS8 without parity, and glibc reports
    // that as EINVAL: accept it when everything else went in.
    termios now{};
    const tcflag_t keptByPty = CSIZE | PARENB;
    if (errno != EINVAL || tcgetattr(d->fd, &now) != 0 || now.c_iflag != t.c_iflag ||
        (now.c_cflag & ~keptByPty) != (t.c_cflag & ~keptByPty) || now.c_lflag != t.c_lflag)
      return false;
  }
  const uint32_t rts = (dcb.Flags >> DCB_fRtsControlShift) & 3;
  const uint32_t dtr = (dcb.Flags >> DCB_fDtrControlShift) & 3;
  bool ok = true;
  // Under handshake the driver drives RTS itself.
  if (!(t.c_cflag & CRTSCTS)) ok = SetModemLine(d->fd, TIOCM_RTS, rts != RTS_CONTROL_DISABLE);
  ok = SetModemLine(d->fd, TIOCM_DTR, dtr != DTR_CONTROL_DISABLE) && ok;
  return ok;
}

bool PosixSerialDevice::SetTimeouts(const CommTimeouts& timeouts) {
  if (d->fd < 0) return false;
  d->timeouts = timeouts;
  return true;
}

bool PosixSerialDevice::SetMask(uint32_t mask) {
  std::lock_guard lock(d->mu);
  if (d->fd < 0) return false;
  d->mask = mask;
  if (d->waiting) {
    const uint64_t one = 1;
    if (::write(d->maskfd, &one, sizeof one) < 0) return false;
  }
  return true;
}

bool PosixSerialDevice::Purge(uint32_t flags) {
  if (d->fd < 0) return false;
  bool ok = true;
  // Transfers run to their end on the calling thread, so there is nothing to abort.
  if (flags & PURGE_RXCLEAR) {
    d->stash.clear();
    ok = tcflush(d->fd, TCIFLUSH) == 0;
  }
  if (flags & PURGE_TXCLEAR) ok = tcflush(d->fd, TCOFLUSH) == 0 && ok;
  return ok;
}

int32_t PosixSerialDevice::InQueue() {
  int n = 0;
  if (d->fd < 0 || ioctl(d->fd, FIONREAD, &n) != 0) return -1;
  return static_cast<int32_t>(n + d->stash.size());
}

bool PosixSerialDevice::Write(const uint8_t* data, int32_t count, int32_t waitMs) {
  if (d->fd < 0 || count < 0 || (count > 0 && data == nullptr)) return false;
  int64_t bound = std::max(waitMs, 0);
  const auto& to = d->timeouts;
  if (to.WriteTotalTimeoutConstant != 0 || to.WriteTotalTimeoutMultiplier != 0)
    bound = std::min<int64_t>(
        bound, int64_t(to.WriteTotalTimeoutMultiplier) * count + to.WriteTotalTimeoutConstant);
  const auto deadline = Clock::now() + std::chrono::milliseconds(bound);
  int32_t done = 0;
  while (done < count) {
    const ssize_t r = ::write(d->fd, data + done, static_cast<size_t>(count - done));
    if (r > 0) {
      done += static_cast<int32_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) return false;
    const int left = RemainingMs(deadline);
    if (left == 0) return false;
    pollfd p{d->fd, POLLOUT, 0};
    const int pr = poll(&p, 1, left);
    if (pr == 0) return false;
    if (pr < 0 && errno != EINTR) return false;
    if (pr > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT))
      return false;
  }
  return true;
}

bool PosixSerialDevice::Read(uint8_t* data, int32_t count, int32_t waitMs) {
  if (d->fd < 0 || count < 0 || (count > 0 && data == nullptr)) return false;
  int64_t bound = std::max(waitMs, 0);
  const auto& to = d->timeouts;
  if (to.ReadTotalTimeoutConstant != 0 || to.ReadTotalTimeoutMultiplier != 0)
    bound = std::min<int64_t>(
        bound, int64_t(to.ReadTotalTimeoutMultiplier) * count + to.ReadTotalTimeoutConstant);
  const auto deadline = Clock::now() + std::chrono::milliseconds(bound);

  int32_t got = static_cast<int32_t>(std::min<size_t>(d->stash.size(), size_t(count)));
  std::copy_n(d->stash.begin(), got, data);
  d->stash.erase(d->stash.begin(), d->stash.begin() + got);
  bool ok = true;
  while (got < count) {
    const ssize_t r = ::read(d->fd, data + got, static_cast<size_t>(count - got));
    if (r > 0) {
      got += static_cast<int32_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 || errno != EAGAIN) {  // 0: the terminal was hung up
      ok = false;
      break;
    }
    int left = RemainingMs(deadline);
    if (to.ReadIntervalTimeout != 0 && got > 0)
      left = std::min<int64_t>(left, to.ReadIntervalTimeout);
    if (left == 0) {
      ok = false;
      break;
    }
    pollfd p{d->fd, POLLIN, 0};
    const int pr = poll(&p, 1, left);
    if (pr == 0 || (pr < 0 && errno != EINTR)) {
      ok = false;
      break;
    }
  }
  if (!ok && got > 0) {
    // Keep what arrived so far: the caller gets false, the bytes stay in the queue.
    d->stash.insert(d->stash.begin(), data, data + got);
  }
  return ok;
}

bool PosixSerialDevice::WaitEvent(uint32_t& events) {
  events = 0;
  for (;;) {
    {
      std::lock_guard lock(d->mu);
      if (d->fd < 0) return false;
      if (d->mask == 0) return true;  // nothing to wait for: as if the mask just changed
      if (!d->registered && !d->gone) {
        // Edge-triggered: one report per arrival of new data, so bytes that a handler leaves
        // in the queue do not wake the watcher again and again.
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLET;
        ev.data.u32 = 0;
        if (epoll_ctl(d->epfd, EPOLL_CTL_ADD, d->fd, &ev) == 0) d->registered = true;
      }
      d->waiting = true;
    }
    epoll_event evs[2];
    const int n = epoll_wait(d->epfd, evs, 2, -1);
    d->wakeups.fetch_add(1, std::memory_order_relaxed);
    bool maskChanged = false;
    uint32_t ttyEvents = 0;
    for (int i = 0; i < n; ++i) {
      if (evs[i].data.u32 == 1)
        maskChanged = true;
      else
        ttyEvents = evs[i].events;
    }
    uint32_t mask;
    {
      std::lock_guard lock(d->mu);
      d->waiting = false;
      uint64_t v;
      while (::read(d->maskfd, &v, sizeof v) > 0) {
      }
      mask = d->mask;
    }
    if (n < 0) return false;

    uint32_t bits = 0;
    if (ttyEvents != 0 && !d->gone) {
      if (ttyEvents & (EPOLLHUP | EPOLLERR)) {
        bits |= d->Vanished();
      } else {
        int q = 0;
        if (ioctl(d->fd, FIONREAD, &q) != 0)
          bits |= d->Vanished();
        else if (q > 0)  // an edge without bytes (a settings change) is no reception
          bits |= EV_RXCHAR;
        if (!d->gone) bits |= d->NewLineEvents();
      }
    }
    bits &= mask;
    if (bits != 0 || maskChanged) {
      events = bits;
      return true;
    }
  }
}

bool PosixSerialDevice::Close() {
  if (d->fd < 0) return false;
  ioctl(d->fd, TIOCNXCL);
  const bool ok = ::close(d->fd) == 0;
  {
    std::lock_guard lock(d->mu);
    d->fd = -1;
    d->mask = 0;
  }
  d->CloseAll();
  d->stash.clear();
  d->registered = false;
  d->gone = false;
  return ok;
}

}  // namespace vx
