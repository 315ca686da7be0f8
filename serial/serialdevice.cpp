#include "serial/serialdevice.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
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
    bool gone = false;
    bool haveCounters = false;
    LineCounters counters;

    PortTimeouts timeouts;
    // What TakeEvents took from the driver and what a timed-out read got; handed out first.
    std::vector<uint8_t> stash;
    size_t stashLimit = kDefaultReceiveQueue;
    uint64_t wakeups = 0;
    int lastErrno = 0;

    static constexpr size_t kDefaultReceiveQueue = 4096;

    bool Fail(int error) {
        lastErrno = error;
        return false;
    }

    bool ReadCounters(LineCounters& c) const {
        serial_icounter_struct ic{};
        if (ioctl(fd, TIOCGICOUNT, &ic) != 0) return false;
        c = {ic.frame, ic.parity, ic.overrun, ic.buf_overrun, ic.brk};
        return true;
    }

    // Counter changes since the last look, as events.
    PortEvents NewLineEvents() {
        LineCounters now;
        if (!haveCounters || !ReadCounters(now)) return {};
        const PortEvents events = CounterEvents(counters, now);
        counters = now;
        return events;
    }
};

TermiosDevice::TermiosDevice() : d_(std::make_unique<Impl>()) {}

TermiosDevice::~TermiosDevice() { Close(); }

int TermiosDevice::Descriptor() const { return d_->fd; }

int TermiosDevice::LastErrno() const { return d_->lastErrno; }

uint64_t TermiosDevice::Wakeups() const { return d_->wakeups; }

bool TermiosDevice::HungUp() const { return d_->gone; }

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
    d_->fd = fd;
    d_->gone = false;
    d_->stash.clear();
    d_->haveCounters = d_->ReadCounters(d_->counters);
    return true;
}

bool TermiosDevice::SetQueueSizes(int32_t receiveSize, int32_t) {
    // The tty layer's queues have fixed sizes; the receive size bounds what TakeEvents holds
    // for the caller, as a driver's queue would.
    if (d_->fd < 0) return d_->Fail(EBADF);
    d_->stashLimit = receiveSize > 0 ? size_t(receiveSize) : Impl::kDefaultReceiveQueue;
    return true;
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

PortEvents TermiosDevice::TakeEvents() {
    if (d_->fd < 0 || d_->gone) return {};
    ++d_->wakeups;
    PortEvents occurred;
    bool received = false;
    uint8_t buf[512];
    for (;;) {
        const ssize_t r = ::read(d_->fd, buf, sizeof buf);
        if (r > 0) {
            const size_t room = d_->stashLimit - std::min(d_->stashLimit, d_->stash.size());
            const size_t keep = std::min(room, size_t(r));
            d_->stash.insert(d_->stash.end(), buf, buf + keep);
            received = received || keep > 0;
            if (keep < size_t(r)) occurred.Add(PortEvent::LineError);  // the queue overflowed
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN) break;
        // 0 or EIO: the device went away (adapter pulled, pty master closed). One error, and
        // the caller stops watching, or the hang-up would be reported for ever.
        d_->gone = true;
        occurred.Add(PortEvent::LineError);
        break;
    }
    if (received) occurred.Add(PortEvent::ByteReceived);
    if (!d_->gone) occurred |= d_->NewLineEvents();
    return occurred;
}

bool TermiosDevice::Close() {
    if (d_->fd < 0) return false;
    ioctl(d_->fd, TIOCNXCL);
    const bool ok = ::close(d_->fd) == 0;
    d_->fd = -1;
    d_->stash.clear();
    d_->gone = false;
    return ok;
}

}  // namespace vx
