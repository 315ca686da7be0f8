// A child process with pipes on its standard streams, read line by line with time limits.
// It runs in a process group of its own: the end of the object ends the child and anything it
// started, and reaps the child, on every path out of a test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vx::test {

class Process {
public:
    // env: "NAME=VALUE" entries that replace or add to this process's environment.
    Process(const std::string& exe, std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        // Built before the fork: the child may only exec.
        std::vector<std::string> environment = env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const auto& own : env) replaced = replaced || own.rfind(name + "=", 0) == 0;
            if (!replaced) environment.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            std::abort();
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            // A test that crashes or is killed by its time-out takes the child with it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            execve(exe.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        // Also here: the child may not have run yet when the destructor signals its group.
        if (pid_ > 0) setpgid(pid_, pid_);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Process() {
        // Closed first: a child blocked on a full pipe could not act on the signal.
        for (int fd : {in_, out_, err_})
            if (fd >= 0) ::close(fd);
        if (pid_ <= 0 || exited_) return;
        kill(-pid_, SIGTERM);
        AwaitEnd(kEndMs);
        // Until it is reaped the child holds its pid, so the group cannot be another's yet.
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    std::optional<std::string> ReadLine(int timeoutMs) {
        return ReadLineFrom(out_, outBuf_, outEof_, timeoutMs);
    }
    std::optional<std::string> ReadErrLine(int timeoutMs) {
        return ReadLineFrom(err_, errBuf_, errEof_, timeoutMs);
    }
    void Send(const std::string& line) {
        const std::string l = line + "\n";
        (void)!::write(in_, l.data(), l.size());
    }
    // One control command and its one-line answer.
    std::string Command(const std::string& line) {
        Send(line);
        return ReadLine(20000).value_or("(no answer)");
    }
    void Signal(int sig) { kill(pid_, sig); }
    // Exit status after reading both streams to their end; -1 when that takes over timeoutMs.
    int Wait(int timeoutMs, std::string* out = nullptr, std::string* err = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        auto left = [&] {
            return static_cast<int>(std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now())
                                                          .count()));
        };
        while (!outEof_ && left() > 0)
            if (auto l = ReadLine(left()); l && out) *out += *l + "\n";
        while (!errEof_ && left() > 0)
            if (auto l = ReadErrLine(left()); l && err) *err += *l + "\n";
        if (!outEof_ || !errEof_) return -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // Far above the simulator's own wind-down, on a loaded machine or under a sanitizer.
    static constexpr int kEndMs = 10000;

    // Returns once the child has ended (left unreaped) or after timeoutMs.
    void AwaitEnd(int timeoutMs) const {
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (fd < 0) return;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, timeoutMs);
        ::close(fd);
    }

    static std::optional<std::string> ReadLineFrom(int fd, std::string& buf, bool& eof, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto nl = buf.find('\n');
            if (nl != std::string::npos) {
                std::string line = buf.substr(0, nl);
                buf.erase(0, nl + 1);
                return line;
            }
            if (eof) {
                if (buf.empty()) return std::nullopt;
                std::string rest;
                rest.swap(buf);
                return rest;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
            char chunk[1024];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) {
                eof = true;
                continue;
            }
            buf.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string outBuf_, errBuf_;
    bool outEof_ = false, errEof_ = false, exited_ = false;
};

}  // namespace vx::test
