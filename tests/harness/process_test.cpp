// The guard around a program a test starts: what the program started ends with it, and the
// program ends with the test process even when that dies without running a destructor.
#include "tests/support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

namespace vx::test {
namespace {

// Far above any exit, on a loaded machine.
constexpr int kEndedWithinMs = 20000;

int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Whether the process ended within the limit; if not, it is ended here, so a failure leaves
// nothing behind.
bool Ends(int pidfd) {
    pollfd p{pidfd, POLLIN, 0};
    const bool ended = poll(&p, 1, kEndedWithinMs) == 1;
    if (!ended) syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    close(pidfd);
    return ended;
}

TEST(Process, EndingItEndsWhatItsProgramStarted) {
    int sleeper = -1;
    {
        Process shell("/bin/bash", {"-c", "sleep 600 & echo $!; wait"});
        const std::optional<std::string> pid = shell.ReadLine(kEndedWithinMs);
        ASSERT_TRUE(pid);
        sleeper = PidFd(std::stoi(*pid));
        ASSERT_GE(sleeper, 0);
    }
    EXPECT_TRUE(Ends(sleeper));
}

TEST(Process, TheProgramEndsWhenTheTestProcessDies) {
    int pidOut[2], go[2];
    ASSERT_EQ(pipe2(pidOut, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(pidOut[0]);
        close(go[1]);
        // A test process that dies as a crash or a time-out ends it: no destructor runs.
        auto* program = new Process("/bin/bash", {"-c", "echo $$; exec sleep 600"});
        const std::string pid = program->ReadLine(kEndedWithinMs).value_or("") + "\n";
        (void)!write(pidOut[1], pid.data(), pid.size());
        char c;
        (void)!read(go[0], &c, 1);
        _exit(0);
    }
    close(pidOut[1]);
    close(go[0]);
    char buf[32] = {};
    const ssize_t n = read(pidOut[0], buf, sizeof buf - 1);
    close(pidOut[0]);
    // Opened while the program is still the dying process's child, so the pid is still its own.
    const int program = n > 1 ? PidFd(std::atoi(buf)) : -1;
    close(go[1]);
    waitpid(test, nullptr, 0);
    ASSERT_GE(program, 0) << buf;
    EXPECT_TRUE(Ends(program));
}

}  // namespace
}  // namespace vx::test
