// Two figures of the serial side over a pseudo-terminal:
//  1. processor time (user + system, whole process) of an open port on a quiet line, and how
//     often the watcher woke up meanwhile (goal: under 1 ms, no wake-ups);
//  2. delay from the last byte of a 28-byte reply written on the far end to its onPacket
//     handler on the main thread, which sits in a poll loop on the hand-over (goal: median
//     under 1 ms).
// Usage: bench_serial [quiet seconds (10)] [replies (200)]
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/handover.h"
#include "serial/portwatcher.h"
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
    const int quietSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int replies = argc > 2 ? std::max(1, atoi(argv[2])) : 200;

    PtyPair pty;
    if (pty.path.empty()) {
        std::fprintf(stderr, "bench_serial: no pseudo-terminal\n");
        return 1;
    }
    vx::HandOver handover;
    vx::TermiosDevice* device = nullptr;
    auto port = vx::MakeAmplifierPort(
        handover,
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

    // 1. The quiet line. The main thread waits in its loop as the program would.
    const uint64_t wakeups0 = device->Wakeups();
    const uint64_t waits0 = port->Watcher()->Waits();
    const double cpu0 = CpuMs();
    const auto end = Clock::now() + std::chrono::seconds(quietSeconds);
    while (Clock::now() < end) {
        pollfd p{handover.WakeFd(), POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 0)) + 1);
        handover.Drain();
    }
    const double cpu = CpuMs() - cpu0;
    std::printf("quiet line, %d s: processor time %.3f ms, watcher wake-ups %llu, waits ended %llu\n",
                quietSeconds, cpu, (unsigned long long)(device->Wakeups() - wakeups0),
                (unsigned long long)(port->Watcher()->Waits() - waits0));

    // 2. Reply to handler.
    std::vector<double> delays;
    uint8_t reply[28];
    for (int i = 0; i < 28; ++i) reply[i] = uint8_t(0x5A + i);
    for (int r = 0; r < replies; ++r) {
        got = false;
        if (write(pty.master, reply, sizeof reply) != ssize_t(sizeof reply)) break;
        sent = Clock::now();
        const auto limit = sent + std::chrono::seconds(5);
        while (!got && Clock::now() < limit) {
            pollfd p{handover.WakeFd(), POLLIN, 0};
            poll(&p, 1, 100);
            handover.Drain();
        }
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
