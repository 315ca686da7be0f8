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

#include "serial/baudrates.h"

namespace vx {

namespace {

using Clock = std::chrono::steady_clock;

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

PortEvents CounterEvents(const LineCounters& before, const LineCounters& now) {
    PortEvents events;
    if (now.framing != before.framing || now.parity != before.parity || now.overrun != before.overrun ||
        now.bufferOverrun != before.bufferOverrun)
        events.Add(PortEvent::LineError);
    if (now.breaks != before.breaks) events.Add(PortEvent::Break);
    return events;
}

bool LineSettingsToTermios(const DeviceLineSettings& settings, termios& t) {
    const speed_t speed = TermiosSpeedOf(settings.baudRate);
    if (speed == 0) return false;
    tcflag_t size;
    switch (settings.dataBits) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        return false;
    }
    tcflag_t parity;
    switch (settings.parity) {
    case Parity::None:
        parity = 0;
        break;
    case Parity::Odd:
        parity = PARENB | PARODD;
        break;
    case Parity::Even:
        parity = PARENB;
        break;
    case Parity::Mark:
        parity = PARENB | CMSPAR | PARODD;
        break;
    case Parity::Space:
        parity = PARENB | CMSPAR;
        break;
    default:
        return false;
    }
    tcflag_t stop;
    switch (settings.stopBits) {
    case StopBits::One:
        stop = 0;
        break;
    // Linux cannot ask for 1.5 stop bits. Two is the nearest: a UART sends 1.5 for CSTOPB
    // with 5 data bits, and a receiver that expects 1.5 accepts 2.
    case StopBits::OnePointFive:
    case StopBits::Two:
        stop = CSTOPB;
        break;
    default:
        return false;
    }

    // Raw: no line editing, no translation, no signals, every byte as it came.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK |
                   IGNPAR | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | XCASE);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL: the amplifier line has no carrier; a dropped DCD must not hang the port up.
    t.c_cflag |= size | parity | stop | CREAD | CLOCAL;

    const FlowFlags f = settings.flowFlags;
    if (f.Contains(FlowFlag::ParityCheck)) t.c_iflag |= INPCK;
    if (f.Contains(FlowFlag::CtsOutputFlow) || RtsControlOf(f) == RtsControl::Handshake) t.c_cflag |= CRTSCTS;
    if (f.Contains(FlowFlag::XonXoffOutput)) t.c_iflag |= IXON;
    if (f.Contains(FlowFlag::XonXoffInput)) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = settings.xonChar;
    t.c_cc[VSTOP] = settings.xoffChar;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return true;
}

struct TermiosDevice::Impl {
    int fd = -1;
    int epfd = -1;
    int maskfd = -1;  // eventfd: written when the mask changes under a pending wait

    std::mutex mu;  // guards mask and waiting against SetEventMask from the main thread
    PortEvents mask;
    bool waiting = false;

    // Watcher thread only.
    bool registered = false;
    bool gone = false;
    bool haveCounters = false;
    LineCounters counters;

    PortTimeouts timeouts;
    // Bytes a timed-out read took from the driver; handed out first by the next read.
    std::vector<uint8_t> stash;
    std::atomic<uint64_t> wakeups{0};
    int lastErrno = 0;  // main thread only

    bool Fail(int error) {
        lastErrno = error;
        return false;
    }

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

    // Counter changes since the last wait, as events.
    PortEvents NewLineEvents() {
        LineCounters now;
        if (!haveCounters || !ReadCounters(now)) return {};
        const PortEvents events = CounterEvents(counters, now);
        counters = now;
        return events;
    }

    // The device went away (adapter pulled, pty master closed): one error, then no more
    // watching of the fd, so that the wait blocks instead of returning the hang-up forever.
    PortEvent Vanished() {
        gone = true;
        epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr);
        registered = false;
        return PortEvent::LineError;
    }
};

TermiosDevice::TermiosDevice() : d_(std::make_unique<Impl>()) {}

TermiosDevice::~TermiosDevice() { Close(); }

int TermiosDevice::Fd() const { return d_->fd; }

int TermiosDevice::LastErrno() const { return d_->lastErrno; }

uint64_t TermiosDevice::Wakeups() const { return d_->wakeups.load(); }

bool TermiosDevice::Open(const std::string& path) {
    if (d_->fd >= 0) return d_->Fail(EBUSY);
    if (path.empty()) return d_->Fail(ENOENT);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return d_->Fail(errno);
    auto refuse = [&](int error) {
        ::close(fd);
        return d_->Fail(error);
    };
    // Before the lock, so that a file that is no terminal is refused as such and never as busy
    // (another opener may hold the lock on /dev/null for the same short moment).
    if (!isatty(fd)) return refuse(errno);
    // TIOCEXCL keeps other openers out but not root; the lock keeps out every program that
    // asks for it, root included. A lock held elsewhere is the device being busy, as
    // TIOCEXCL's refusal says it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse(errno == EWOULDBLOCK ? EBUSY : errno);
    if (ioctl(fd, TIOCEXCL) != 0) return refuse(errno);
    d_->epfd = epoll_create1(EPOLL_CLOEXEC);
    d_->maskfd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = 1;
    if (d_->epfd < 0 || d_->maskfd < 0 || epoll_ctl(d_->epfd, EPOLL_CTL_ADD, d_->maskfd, &ev) != 0) {
        const int error = errno;
        d_->CloseAll();
        return refuse(error);
    }
    d_->fd = fd;
    d_->registered = false;
    d_->gone = false;
    d_->mask = {};
    d_->stash.clear();
    d_->haveCounters = d_->ReadCounters(d_->counters);
    return true;
}

bool TermiosDevice::SetQueueSizes(int32_t, int32_t) {
    // The tty layer's queues have fixed sizes; there is nothing to set.
    return d_->fd >= 0 || d_->Fail(EBADF);
}

bool TermiosDevice::GetLineSettings(DeviceLineSettings& settings) {
    termios t{};
    if (d_->fd < 0) return d_->Fail(EBADF);
    if (tcgetattr(d_->fd, &t) != 0) return d_->Fail(errno);
    settings.baudRate = BaudRateOf(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5:
        settings.dataBits = 5;
        break;
    case CS6:
        settings.dataBits = 6;
        break;
    case CS7:
        settings.dataBits = 7;
        break;
    default:
        settings.dataBits = 8;
        break;
    }
    if (!(t.c_cflag & PARENB))
        settings.parity = Parity::None;
    else if (t.c_cflag & CMSPAR)
        settings.parity = (t.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
    else
        settings.parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    settings.stopBits = (t.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;

    int lines = TIOCM_DTR | TIOCM_RTS;  // what Linux raises at open, when it can't tell
    ioctl(d_->fd, TIOCMGET, &lines);
    FlowFlags f = FlowFlag::Binary;
    if (t.c_iflag & INPCK) f.Add(FlowFlag::ParityCheck);
    if (t.c_cflag & CRTSCTS)
        f |= FlowFlag::CtsOutputFlow | ToFlowFlags(RtsControl::Handshake);
    else if (lines & TIOCM_RTS)
        f |= ToFlowFlags(RtsControl::Enable);
    if (lines & TIOCM_DTR) f |= ToFlowFlags(DtrControl::Enable);
    if (t.c_iflag & IXON) f.Add(FlowFlag::XonXoffOutput);
    if (t.c_iflag & IXOFF) f.Add(FlowFlag::XonXoffInput);
    settings.flowFlags = f;
    settings.xonChar = t.c_cc[VSTART];
    settings.xoffChar = t.c_cc[VSTOP];
    return true;
}

bool TermiosDevice::SetLineSettings(const DeviceLineSettings& settings) {
    termios t{};
    if (d_->fd < 0) return d_->Fail(EBADF);
    if (tcgetattr(d_->fd, &t) != 0) return d_->Fail(errno);
    if (!LineSettingsToTermios(settings, t)) return d_->Fail(0);
    if (tcsetattr(d_->fd, TCSANOW, &t) != 0) {
        const int error = errno;
        // A pseudo-terminal takes the settings but keeps CS8 without parity, and glibc reports
        // that as EINVAL: accept it when everything else went in.
        termios now{};
        const tcflag_t keptByPty = CSIZE | PARENB;
        if (error != EINVAL || tcgetattr(d_->fd, &now) != 0 || now.c_iflag != t.c_iflag ||
            (now.c_cflag & ~keptByPty) != (t.c_cflag & ~keptByPty) || now.c_lflag != t.c_lflag)
            return d_->Fail(error);
    }
    const RtsControl rts = RtsControlOf(settings.flowFlags);
    const DtrControl dtr = DtrControlOf(settings.flowFlags);
    // Under handshake the driver drives RTS itself.
    if (!(t.c_cflag & CRTSCTS) && !SetModemLine(d_->fd, TIOCM_RTS, rts != RtsControl::Disable)) {
        const int error = errno;
        (void)SetModemLine(d_->fd, TIOCM_DTR, dtr != DtrControl::Disable);
        return d_->Fail(error);
    }
    if (!SetModemLine(d_->fd, TIOCM_DTR, dtr != DtrControl::Disable)) return d_->Fail(errno);
    return true;
}

bool TermiosDevice::SetTimeouts(const PortTimeouts& timeouts) {
    if (d_->fd < 0) return d_->Fail(EBADF);
    d_->timeouts = timeouts;
    return true;
}

bool TermiosDevice::SetEventMask(PortEvents mask) {
    std::lock_guard lock(d_->mu);
    if (d_->fd < 0) return false;
    d_->mask = mask;
    if (d_->waiting) {
        const uint64_t one = 1;
        if (::write(d_->maskfd, &one, sizeof one) < 0) return false;
    }
    return true;
}

bool TermiosDevice::Flush(FlushFlags what) {
    if (d_->fd < 0) return false;
    bool ok = true;
    // Transfers run to their end on the calling thread, so there is nothing to abort.
    if (what.Contains(FlushFlag::DiscardInput)) {
        d_->stash.clear();
        ok = tcflush(d_->fd, TCIFLUSH) == 0;
    }
    if (what.Contains(FlushFlag::DiscardOutput)) ok = tcflush(d_->fd, TCOFLUSH) == 0 && ok;
    return ok;
}

int32_t TermiosDevice::BytesAvailable() {
    int n = 0;
    if (d_->fd < 0 || ioctl(d_->fd, FIONREAD, &n) != 0) return -1;
    return static_cast<int32_t>(n + d_->stash.size());
}

bool TermiosDevice::Write(const uint8_t* data, int32_t count, int32_t waitMs) {
    if (d_->fd < 0) return d_->Fail(EBADF);
    if (count < 0 || (count > 0 && data == nullptr)) return d_->Fail(EINVAL);
    int64_t bound = std::max(waitMs, 0);
    const auto& to = d_->timeouts;
    if (to.writeConstantMs != 0 || to.writePerByteMs != 0)
        bound = std::min<int64_t>(bound, int64_t(to.writePerByteMs) * count + to.writeConstantMs);
    const auto deadline = Clock::now() + std::chrono::milliseconds(bound);
    int32_t done = 0;
    while (done < count) {
        const ssize_t r = ::write(d_->fd, data + done, static_cast<size_t>(count - done));
        if (r > 0) {
            done += static_cast<int32_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN) return d_->Fail(errno);
        const int left = RemainingMs(deadline);
        if (left == 0) return d_->Fail(0);
        pollfd p{d_->fd, POLLOUT, 0};
        const int pr = poll(&p, 1, left);
        if (pr == 0) return d_->Fail(0);
        if (pr < 0 && errno != EINTR) return d_->Fail(errno);
        // Hung up: a write now would fail with EIO, the terminal's own word for it.
        if (pr > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT))
            return d_->Fail(EIO);
    }
    return true;
}

bool TermiosDevice::Read(uint8_t* data, int32_t count, int32_t waitMs) {
    if (d_->fd < 0) return d_->Fail(EBADF);
    if (count < 0 || (count > 0 && data == nullptr)) return d_->Fail(EINVAL);
    int64_t bound = std::max(waitMs, 0);
    const auto& to = d_->timeouts;
    if (to.readConstantMs != 0 || to.readPerByteMs != 0)
        bound = std::min<int64_t>(bound, int64_t(to.readPerByteMs) * count + to.readConstantMs);
    const auto deadline = Clock::now() + std::chrono::milliseconds(bound);

    int32_t got = static_cast<int32_t>(std::min<size_t>(d_->stash.size(), size_t(count)));
    std::copy_n(d_->stash.begin(), got, data);
    d_->stash.erase(d_->stash.begin(), d_->stash.begin() + got);
    bool ok = true;
    while (got < count) {
        const ssize_t r = ::read(d_->fd, data + got, static_cast<size_t>(count - got));
        if (r > 0) {
            got += static_cast<int32_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 || errno != EAGAIN) {
            // 0: the terminal was hung up, which a write reports as EIO.
            ok = d_->Fail(r == 0 ? EIO : errno);
            break;
        }
        int left = RemainingMs(deadline);
        if (to.readIntervalMs != 0 && got > 0) left = std::min<int64_t>(left, to.readIntervalMs);
        if (left == 0) {
            ok = d_->Fail(0);
            break;
        }
        pollfd p{d_->fd, POLLIN, 0};
        const int pr = poll(&p, 1, left);
        if (pr == 0 || (pr < 0 && errno != EINTR)) {
            ok = d_->Fail(pr == 0 ? 0 : errno);
            break;
        }
    }
    if (!ok && got > 0) {
        // Keep what arrived so far: the caller gets false, the bytes stay in the queue.
        d_->stash.insert(d_->stash.begin(), data, data + got);
    }
    return ok;
}

bool TermiosDevice::WaitEvent(PortEvents& events) {
    events = {};
    for (;;) {
        {
            std::lock_guard lock(d_->mu);
            if (d_->fd < 0) return false;
            if (d_->mask.Empty()) return true;  // nothing to wait for: as if the mask just changed
            if (!d_->registered && !d_->gone) {
                // Edge-triggered: one report per arrival of new data, so bytes that a handler leaves
                // in the queue do not wake the watcher again and again.
                epoll_event ev{};
                ev.events = EPOLLIN | EPOLLET;
                ev.data.u32 = 0;
                if (epoll_ctl(d_->epfd, EPOLL_CTL_ADD, d_->fd, &ev) == 0) d_->registered = true;
            }
            d_->waiting = true;
        }
        epoll_event evs[2];
        const int n = epoll_wait(d_->epfd, evs, 2, -1);
        d_->wakeups.fetch_add(1, std::memory_order_relaxed);
        bool maskChanged = false;
        uint32_t ttyEvents = 0;
        for (int i = 0; i < n; ++i) {
            if (evs[i].data.u32 == 1)
                maskChanged = true;
            else
                ttyEvents = evs[i].events;
        }
        PortEvents mask;
        {
            std::lock_guard lock(d_->mu);
            d_->waiting = false;
            uint64_t v;
            while (::read(d_->maskfd, &v, sizeof v) > 0) {
            }
            mask = d_->mask;
        }
        if (n < 0) return false;

        PortEvents occurred;
        if (ttyEvents != 0 && !d_->gone) {
            if (ttyEvents & (EPOLLHUP | EPOLLERR)) {
                occurred.Add(d_->Vanished());
            } else {
                int q = 0;
                if (ioctl(d_->fd, FIONREAD, &q) != 0)
                    occurred.Add(d_->Vanished());
                else if (q > 0)  // an edge without bytes (a settings change) is no reception
                    occurred.Add(PortEvent::ByteReceived);
                if (!d_->gone) occurred |= d_->NewLineEvents();
            }
        }
        occurred = occurred & mask;
        if (!occurred.Empty() || maskChanged) {
            events = occurred;
            return true;
        }
    }
}

bool TermiosDevice::Close() {
    if (d_->fd < 0) return false;
    ioctl(d_->fd, TIOCNXCL);
    const bool ok = ::close(d_->fd) == 0;
    {
        std::lock_guard lock(d_->mu);
        d_->fd = -1;
        d_->mask = {};
    }
    d_->CloseAll();
    d_->stash.clear();
    d_->registered = false;
    d_->gone = false;
    return ok;
}

}  // namespace vx
