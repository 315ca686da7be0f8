// vexolan-ampsim over a real pseudo-terminal, as the host program meets it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "link/frames.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// One running simulator with pipes on its standard streams; its first line is the line's path.
class Sim {
public:
    // Pass readPath as false when the program is expected to refuse its options, as no path line
    // is due then. If no line comes within 20 seconds, path stays empty.
    explicit Sim(std::vector<std::string> args, bool readPath = true) : proc_(AMPSIM_EXE, std::move(args)) {
        if (readPath) {
            const auto line = proc_.ReadLine(20000);
            if (line) path = *line;
        }
    }

    std::optional<std::string> ReadLine(int timeoutMs) { return proc_.ReadLine(timeoutMs); }
    std::string Command(const std::string& line) { return proc_.Command(line); }
    void Terminate() { proc_.Signal(SIGTERM); }
    // Exit status once both streams close, or -1 when they do not within timeoutMs.
    int Wait(int timeoutMs) { return proc_.Wait(timeoutMs, nullptr, &err_); }
    // Appends to the same string that Wait() hands to the process, so text collected while waiting
    // is kept. Reading ends when no further line comes within two seconds.
    std::string Stderr() {
        while (auto l = proc_.ReadErrLine(2000)) err_ += *l + "\n";
        return err_;
    }

    std::string path;

private:
    vx::test::Process proc_;
    std::string err_;
};

// The host's side of the line: opened per transaction, raw.
class Port {
public:
    explicit Port(const std::string& path, speed_t baud = 0) {
        // O_NOCTTY keeps the line from becoming the test's controlling terminal, and O_NONBLOCK
        // leaves all waiting to poll. O_CLOEXEC keeps programs started later from inheriting the
        // descriptor, which would hold the line open after this object closes it.
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // The constructor does not report a failed open; Fd() is then negative.
        if (fd_ < 0) return;
        termios t{};
        tcgetattr(fd_, &t);
        // Without raw mode the terminal layer would wait for line ends, echo input and translate
        // some bytes of the binary frames.
        cfmakeraw(&t);
        // Zero leaves the line's speed as it is. A speed matters to a simulator that paces without
        // --baud, since it takes the rate from the line.
        if (baud != 0) {
            cfsetispeed(&t, baud);
            cfsetospeed(&t, baud);
        }
        tcsetattr(fd_, TCSANOW, &t);
        // Discards anything left from an earlier transaction, so it has to come before the first
        // Send.
        tcflush(fd_, TCIOFLUSH);
    }
    ~Port() {
        if (fd_ >= 0) close(fd_);
    }
    int Fd() const { return fd_; }
    // A short write fails the test. The failed assertion leaves only this method, so the calling
    // test goes on to its next step.
    void Send(const Bytes& b) { ASSERT_EQ(write(fd_, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
    // Reads until `want` bytes came or nothing more arrives within quietMs.
    Bytes Receive(std::size_t want, int quietMs = 2000) {
        Bytes got;
        // The time limit applies to each gap, not to the whole reply, as it starts again with
        // every chunk. The result can be longer than want when more bytes were already waiting, so
        // comparing sizes also catches a surplus.
        while (got.size() < want) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN)) break;
            std::uint8_t buf[512];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    // Nothing (more) arrives within ms.
    bool Quiet(int ms) {
        pollfd p{fd_, POLLIN, 0};
        // Only a timeout gives 0; data, a hangup and a failed poll all count as not quiet.
        return poll(&p, 1, ms) == 0;
    }

private:
    int fd_ = -1;
};

Bytes Canned(int k, int station = 1) {
    vx::TxFrame tx{};
    const int n = vx::BuildCannedRequest(tx, k, station);
    return Bytes(tx.begin(), tx.begin() + n);
}
Bytes Status(int station = 1) {
    vx::TxFrame tx{};
    const int n = vx::BuildStatusQuery(tx, station);
    return Bytes(tx.begin(), tx.begin() + n);
}

TEST(AmpsimPty, IdentificationReadOnEachOpenOfThePort) {
    Sim sim({"--id", "0xABCD"});
    ASSERT_EQ(sim.path.rfind("/dev/pts/", 0), 0u) << sim.path;
    // The port is closed at the end of each pass, so the simulator has to live through the host's
    // hangup and answer on the next open.
    for (int transaction = 0; transaction < 3; ++transaction) {
        Port port(sim.path);
        ASSERT_GE(port.Fd(), 0) << std::strerror(errno);
        port.Send(Canned(8));
        const Bytes r = port.Receive(43);
        // The size is asserted first because the checks below read at fixed positions in the
        // reply.
        ASSERT_EQ(r.size(), 43u);
        EXPECT_EQ(vx::ReplyIdCode(r.data()), 0xABCD);
        EXPECT_EQ(r.back(), vx::FrameChecksum(r.data(), 43));
        EXPECT_TRUE(port.Quiet(50));  // and nothing after it
    }
}

TEST(AmpsimPty, FrameForAnotherStationGetsNoReply) {
    Sim sim({"--station", "3"});
    Port port(sim.path);
    port.Send(Canned(8, 4));
    EXPECT_TRUE(port.Quiet(300));
    // The answer to this frame shows that the silence before it was a choice: the simulator is
    // still running and reading.
    port.Send(Canned(8, 3));
    EXPECT_EQ(port.Receive(43).size(), 43u);
}

TEST(AmpsimPty, EveryListedStationAnswersAndNoOther) {
    Sim sim({"--station", "1,2,5"});
    Port port(sim.path);
    for (const int station : {1, 2, 5}) {
        port.Send(Canned(8, station));
        const Bytes r = port.Receive(43);
        ASSERT_EQ(r.size(), 43u) << station;
        EXPECT_EQ(r[vx::kStationByte], station);
    }
    port.Send(Canned(8, 3));
    EXPECT_TRUE(port.Quiet(300));
    EXPECT_EQ(sim.Command("plant@5 resonance 900"), "ok plant@5 resonance 900");
    EXPECT_EQ(sim.Command("plant@3 resonance 900"),
              "error: plant@N takes one of the stations answered, N one of 1,2,5");
}

TEST(AmpsimPty, BurstOfFramesInOneWriteIsAnsweredInFull) {
    Sim sim({});
    Port port(sim.path);
    Bytes burst;
    for (int i = 0; i < 60; ++i) {
        const Bytes f = Status();
        burst.insert(burst.end(), {0x00, 0x13});  // noise between frames
        burst.insert(burst.end(), f.begin(), f.end());
    }
    // One write carries 60 times 2 filler and 26 request bytes, 1680 in all, and 60 replies of 28
    // bytes have to come back.
    port.Send(burst);
    EXPECT_EQ(port.Receive(60 * 28).size(), 60u * 28);
    EXPECT_TRUE(port.Quiet(50));
}

TEST(AmpsimPty, FaultAtTheSecondRequestOnly) {
    Sim sim({"--fault", "short@2"});
    Port port(sim.path);
    port.Send(Status());
    EXPECT_EQ(port.Receive(28).size(), 28u);
    port.Send(Status());
    // The fault drops the last byte of the 28. The third exchange below is whole again, so it
    // applies to that one request.
    EXPECT_EQ(port.Receive(27).size(), 27u);
    EXPECT_TRUE(port.Quiet(300));  // and no 28th byte
    port.Send(Status());
    EXPECT_EQ(port.Receive(28).size(), 28u);
}

TEST(AmpsimPty, VanishingDeviceHangsUpTheHost) {
    Sim sim({"--fault", "vanish@2"});
    Port port(sim.path);
    port.Send(Status());
    ASSERT_EQ(port.Receive(28).size(), 28u);
    port.Send(Status());
    pollfd p{port.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    // poll reports a hangup or an error even though only POLLIN was asked for.
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR)) << p.revents;
    std::uint8_t b;
    const ssize_t n = read(port.Fd(), &b, 1);
    // Reading from a line whose other side is gone may give end of file or EIO, and either is
    // accepted.
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << n << " " << std::strerror(errno);
    EXPECT_EQ(sim.Wait(5000), 0);
    // The device path may still exist, for instance reused by another terminal, as long as it
    // cannot be opened.
    EXPECT_FALSE(std::filesystem::exists(sim.path) && Port(sim.path).Fd() >= 0);
}

TEST(AmpsimPty, ControlChannelSetsFaultsAndReportsFigures) {
    Sim sim({});
    // Command() returns with the reply, so the fault is in place before the request is sent.
    EXPECT_EQ(sim.Command("fault alarm@next"), "ok fault alarm@next");
    Port port(sim.path);
    port.Send(Status());
    Bytes r = port.Receive(28);
    ASSERT_EQ(r.size(), 28u);
    EXPECT_EQ(r[25] & vx::kAlarmBit, vx::kAlarmBit);
    port.Send(Status());
    r = port.Receive(28);
    ASSERT_EQ(r.size(), 28u);
    EXPECT_EQ(r[25] & vx::kAlarmBit, 0);  // one-shot
    EXPECT_EQ(sim.Command("id 0x0102"), "ok id 258");
    port.Send(Canned(8));
    r = port.Receive(43);
    ASSERT_EQ(r.size(), 43u);
    EXPECT_EQ(vx::ReplyIdCode(r.data()), 0x0102);
    const std::string stats = sim.Command("stats");
    // Three requests of 26 bytes make 78, and replies of 28, 28 and 43 bytes make 99. The blank at
    // the end of the prefix keeps a longer number such as 990 from matching.
    EXPECT_EQ(stats.rfind("ok stats requests=3 replies=3 request_bytes=78 reply_bytes=99 ", 0), 0u) << stats;
    // A frame with a wrong checksum, then one whose answer shows the first was read.
    Bytes broken = Status();
    // Inverting every bit ensures that the checksum cannot match.
    broken.back() ^= 0xFF;
    port.Send(broken);
    port.Send(Status());
    ASSERT_EQ(port.Receive(28).size(), 28u);
    EXPECT_NE(sim.Command("stats").find(" checksum_errors=1 "), std::string::npos);
    // reset starts the summary again, every counter of it.
    EXPECT_EQ(sim.Command("reset"), "ok reset");
    const std::string zeroed = sim.Command("stats");
    EXPECT_EQ(zeroed.rfind("ok stats requests=0 replies=0 request_bytes=0 reply_bytes=0 foreign=0 "
                           "checksum_errors=0 dropped_bytes=0 malformed=0 wire_us=0 latency_total_us=0 ",
                           0),
              0u)
        << zeroed;
    EXPECT_EQ(sim.Command("nonsense").rfind("error: ", 0), 0u);
    EXPECT_EQ(sim.Command("quit"), "ok quit");
    EXPECT_EQ(sim.Wait(5000), 0);
}

TEST(AmpsimPty, LinkIsMadeReplacedAndRemoved) {
    const vx::test::TempDir dir("ampsim-link");
    const auto link = dir.path / "amp";
    // The target does not exist, so a check that follows links would see nothing here; the link
    // itself has to be found and replaced.
    std::filesystem::create_symlink("/nonexistent", link);  // an old link is replaced
    {
        Sim sim({"--link", link.string()});
        ASSERT_FALSE(sim.path.empty());
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.path);
        Port port(link.string());
        port.Send(Canned(8));
        EXPECT_EQ(port.Receive(43).size(), 43u);
        // SIGTERM has to end in an orderly exit with status 0, since the link is removed on the
        // way out.
        sim.Terminate();
        EXPECT_EQ(sim.Wait(5000), 0);
        EXPECT_FALSE(std::filesystem::is_symlink(link));
    }
    {
        const auto file = dir.path / "file";
        FILE* f = std::fopen(file.c_str(), "w");
        std::fputs("keep", f);
        std::fclose(f);
        Sim sim({"--link", file.string()}, false);
        EXPECT_EQ(sim.Wait(5000), 2);
        EXPECT_NE(sim.Stderr().find("refusing to replace"), std::string::npos);
        // The four bytes of "keep" are still there, so the file was neither replaced nor emptied.
        EXPECT_EQ(std::filesystem::file_size(file), 4u);
    }
}

TEST(AmpsimPty, BadOptionsAreRefusedWithAMessage) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--station", "300"},
                                          {"--station", "0"},
                                          {"--station", "1,1"},
                                          {"--station", "1,,2"},
                                          {"--station", "2,"},
                                          {"--id", "xyz"},
                                          {"--fault", "bogus@1"},
                                          {"--resonance-damping", "0"},
                                          {"--excitation", "square"},
                                          {"--drift", "30001"},
                                          {"--baud"},
                                          {"--frobnicate"}}) {
        Sim sim(args, false);
        // Status 2 is the refusal of the options, unlike the 0 of a normal end.
        EXPECT_EQ(sim.Wait(5000), 2) << args[0];
        EXPECT_NE(sim.Stderr().find("vexolan-ampsim: "), std::string::npos) << args[0];
    }
}

TEST(AmpsimPty, SamplesOfTheSignalOptionsAndTheirCommands) {
    Sim sim({"--excitation", "prbs", "--drift", "3000", "--from-rest"});
    EXPECT_EQ(sim.Command("signal"), "ok excitation=prbs drift=3000 from-rest=on");
    Port port(sim.path);
    // Asks for block n of an item and waits for exactly the length that such a reply has.
    auto block = [&](std::uint8_t item, int n) {
        vx::TxFrame tx{};
        const int length = vx::BuildBlockRead(tx, item, n, 1);
        port.Send(Bytes(tx.begin(), tx.begin() + length));
        return port.Receive(static_cast<std::size_t>(vx::BlockReplyLength(n)));
    };
    // Starts a new run and returns the last sample of its third response block. The replies
    // checked here fit two bytes a sample: 109 bytes for 40 samples and 125 for 48, so index 47 is
    // the last. A reply of another size gives 0.
    auto lastResponse = [&] {
        vx::TxFrame tx{};
        const int length = vx::BuildExcitationStart(tx, 0, vx::ExcitationConditions{0, 20, 3, 0}, 1);
        port.Send(Bytes(tx.begin(), tx.begin() + length));
        EXPECT_EQ(port.Receive(28).size(), 28u);
        const Bytes r = block(vx::kItemResponse, 3);
        return r.size() == 125u ? vx::ReplySample(r.data(), 47) : 0;
    };
    const int drifted = lastResponse();
    const Bytes excitation = block(vx::kItemExcitation, 1);
    ASSERT_EQ(excitation.size(), 109u);
    // The prbs excitation switches between two levels, so the sign may change from sample to
    // sample but the size may not.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(std::abs(vx::ReplySample(excitation.data(), i)), 1638) << i;
    const Bytes response = block(vx::kItemResponse, 1);
    ASSERT_EQ(response.size(), 109u);
    // The drift of 3000 must not show yet at the first sample; it builds up over the run.
    EXPECT_LE(std::abs(vx::ReplySample(response.data(), 0)), 1);  // at rest

    EXPECT_EQ(sim.Command("drift 0"), "ok drift 0");
    // Both runs use the same conditions and differ only in drift. The rest of the response cancels
    // out, which leaves the full 3000 at the last sample, give or take one count of rounding.
    EXPECT_NEAR(drifted - lastResponse(), 3000, 1);
}

TEST(AmpsimPty, ExitsAfterTheGivenNumberOfRequests) {
    Sim sim({"--exit-after-requests", "2"});
    Port port(sim.path);
    port.Send(Status());
    ASSERT_EQ(port.Receive(28).size(), 28u);
    port.Send(Status());
    // The last reply has to arrive whole before the program ends; no quit command or signal is
    // sent.
    ASSERT_EQ(port.Receive(28).size(), 28u);
    EXPECT_EQ(sim.Wait(5000), 0);
}

// Wall time from writing a request to its reply's last byte.
double ExchangeMs(Port& port, const Bytes& req, std::size_t want) {
    const auto t0 = Clock::now();
    port.Send(req);
    // Returns as soon as the last wanted byte is there, so no quiet time is added to the
    // measurement.
    const Bytes r = port.Receive(want);
    EXPECT_EQ(r.size(), want);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

TEST(AmpsimPty, PacingTakesTheLineTimeOfBothFrames) {
    // (26 + 43) bytes of 11 bits.
    const double at9600 = 69 * 11 * 1000.0 / 9600, at19200 = at9600 / 2;
    {
        Sim sim({"--pace", "--baud", "9600"});
        Port port(sim.path);
        // 69 bytes of 11 bits are 759 bits, about 79.1 ms at 9600 baud. Pacing may not be faster
        // than that, and 40 ms are allowed for scheduling.
        const double ms = ExchangeMs(port, Canned(8), 43);
        EXPECT_GE(ms, at9600);
        EXPECT_LT(ms, at9600 + 40);
    }
    {
        Sim sim({"--pace"});  // the rate the host set on the line
        Port port(sim.path, B19200);
        const double ms = ExchangeMs(port, Canned(8), 43);
        EXPECT_GE(ms, at19200);
        // Staying below the 9600 time shows that the rate came from the line; at 19200 the
        // exchange takes about 39.5 ms.
        EXPECT_LT(ms, at9600);
    }
}

// A host that is not root and sets exclusive use must be able to open the port again for
// its next transaction.
TEST(AmpsimPty, ExclusiveUseEndsWithTheHostsClose) {
    // The kernel lets root open a terminal in exclusive use, so the test only means something when
    // the host gives up its root rights.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as an unprivileged host";
    Sim sim({});
    // The terminal was created by a root process, so the unprivileged child needs these rights to
    // open it.
    ASSERT_EQ(chmod(sim.path.c_str(), 0666), 0);
    auto transactionAsNobody = [&]() {
        const pid_t child = fork();
        // The child leaves through _exit, so it never runs the test program's own cleanup. The
        // codes 10 to 15 tell which step failed, with 11 for a port still in exclusive use.
        if (child == 0) {
            // The group has to change first, as the process may no longer do so once it has given
            // up root.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
            const int fd = open(sim.path.c_str(), O_RDWR | O_NOCTTY);
            if (fd < 0) _exit(errno == EBUSY ? 11 : 12);
            // From here on, opens by other unprivileged processes fail with EBUSY until the
            // exclusive use ends.
            ioctl(fd, TIOCEXCL);
            const Bytes req = Status();
            if (write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) _exit(13);
            std::size_t got = 0;
            std::uint8_t buf[64];
            while (got < 28) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 2000) <= 0) _exit(14);
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) _exit(15);
                got += static_cast<std::size_t>(n);
            }
            close(fd);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child killed by a signal gives -1, which no exit code can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(transactionAsNobody(), 0);
    // The simulator handles the close before the next command on its control channel.
    EXPECT_EQ(sim.Command("reset"), "ok reset");
    // This open fails with EBUSY, code 11, if the exclusive use outlived the first child's close.
    EXPECT_EQ(transactionAsNobody(), 0);
}

}  // namespace
