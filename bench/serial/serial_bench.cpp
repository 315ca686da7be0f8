// Two figures of the serial side over a pseudo-terminal:
//  1. processor time (user + system, whole process) of an open port on a quiet line, and how
//     often its descriptor woke the event loop meanwhile (goal: under 1 ms, no wake-ups);
//  2. delay from the last byte of a 28-byte reply written on the far end to its onPacket
//     handler, on Qt's event loop as in the program (goal: median under 1 ms).
// Usage: bench_serial [quiet seconds (10)] [replies (200)]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/qttimer.h"
#include "serial/serialdevice.h"
#include "serial/serialport.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuMs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(ru.ru_utime) + ms(ru.ru_stime);
}

struct PtyPair {
    int master = -1;
    std::string path;
    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 &&
            ptsname_r(master, name, sizeof name) == 0)
            path = name;
    }
    ~PtyPair() {
        if (master >= 0) close(master);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int quietSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int replies = argc > 2 ? std::max(1, atoi(argv[2])) : 200;

    PtyPair pty;
    if (pty.path.empty()) {
        std::fprintf(stderr, "bench_serial: no pseudo-terminal\n");
        return 1;
    }
    vx::QtFdWatchSource watches;
    vx::TermiosDevice* device = nullptr;
    auto port = vx::MakeAmplifierPort(
        watches,
        [&device]() -> std::unique_ptr<vx::SerialDevice> {
            auto d = std::make_unique<vx::TermiosDevice>();
            device = d.get();
            return d;
        },
        [&](const std::string&) { return pty.path; });

    int errors = 0;
    Clock::time_point sent{}, handled{};
    bool got = false;
    int lostReads = 0;
    port->onLineError = [&] { ++errors; };
    port->onPacket = [&] {
        handled = Clock::now();
        uint8_t buf[64];
        const int32_t n = port->BytesAvailable();
        if (!port->Read(buf, std::min<int32_t>(n, sizeof buf))) ++lostReads;
        got = true;
    };
    port->packetSize = 28;
    if (!port->Open()) {
        std::fprintf(stderr, "bench_serial: cannot open %s\n", pty.path.c_str());
        return 1;
    }

    // 1. The quiet line. The main thread waits in its event loop as the program would.
    const uint64_t wakeups0 = device->Wakeups();
    const uint64_t portWakeups0 = port->Wakeups();
    const double cpu0 = CpuMs();
    {
        QEventLoop loop;
        QTimer::singleShot(quietSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double cpu = CpuMs() - cpu0;
    std::printf("quiet line, %d s: processor time %.3f ms, descriptor wake-ups %llu, device looks %llu\n",
                quietSeconds, cpu, (unsigned long long)(port->Wakeups() - portWakeups0),
                (unsigned long long)(device->Wakeups() - wakeups0));

    // 2. Reply to handler.
    std::vector<double> delays;
    uint8_t reply[28];
    for (int i = 0; i < 28; ++i) reply[i] = uint8_t(0x5A + i);
    for (int r = 0; r < replies; ++r) {
        got = false;
        if (write(pty.master, reply, sizeof reply) != ssize_t(sizeof reply)) break;
        sent = Clock::now();
        const auto limit = sent + std::chrono::seconds(5);
        while (!got && Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (!got) {
            std::fprintf(stderr, "bench_serial: reply %d not handled within 5 s\n", r);
            return 1;
        }
        delays.push_back(std::chrono::duration<double, std::micro>(handled - sent).count());
    }
    std::sort(delays.begin(), delays.end());
    auto at = [&](double q) { return delays[size_t(q * double(delays.size() - 1))]; };
    std::printf("reply to onPacket, %zu replies: median %.1f us, p90 %.1f us, max %.1f us\n", delays.size(),
                at(0.5), at(0.9), delays.back());
    std::printf("line errors seen: %d\n", errors);
    std::printf("reads that failed: %d\n", lostReads);
    port->Close();
    return 0;
}
