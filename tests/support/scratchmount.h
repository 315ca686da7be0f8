// A folder that is read-only or full, whoever runs the test (root ignores permission bits, so
// those prove nothing): a small tmpfs in a private mount namespace of a child process, reached
// from the test through /proc/<child>/root. The child holds the namespace until the object
// goes. Root gets a plain mount namespace; anyone else a user namespace with one.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "tests/support/tempdir.h"

namespace vx::test {

class ScratchMount {
public:
    enum class Kind { ReadOnly, Full };

    // Puts `previous` into the folder as `name` before making it read-only or full.
    ScratchMount(Kind kind, const std::string& name, const std::string& previous) {
        if (mountPoint_.path.empty()) {
            reason_ = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        dir_ = mountPoint_.path.string();
        // Everything the child needs is made here: after fork it only makes system calls.
        const std::string file = dir_ + "/" + name;
        const std::string filler = dir_ + "/filler";
        char uidMap[64], gidMap[64];
        std::snprintf(uidMap, sizeof uidMap, "0 %u 1", static_cast<unsigned>(::geteuid()));
        std::snprintf(gidMap, sizeof gidMap, "0 %u 1", static_cast<unsigned>(::getegid()));
        const bool root = ::geteuid() == 0;
        int ready[2], hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) {
            reason_ = "pipe";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            auto fail = [&](char what) {
                (void)!::write(ready[1], &what, 1);
                ::_exit(1);
            };
            if (root) {
                if (::unshare(CLONE_NEWNS) != 0) fail('n');
            } else {
                if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) fail('u');
                if (!WriteSmall("/proc/self/setgroups", "deny") ||
                    !WriteSmall("/proc/self/uid_map", uidMap) || !WriteSmall("/proc/self/gid_map", gidMap))
                    fail('m');
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail('p');
            if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=16k,mode=0777") != 0) fail('t');
            if (!WriteSmall(file.c_str(), previous.data(), previous.size())) fail('w');
            if (kind == Kind::ReadOnly) {
                if (::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) fail('r');
            } else {
                const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0) fail('f');
                static const char kBlock[512] = {};
                while (::write(fd, kBlock, sizeof kBlock) > 0) {
                }
                if (errno != ENOSPC) fail('s');
                ::close(fd);
            }
            const char ok = 'k';
            (void)!::write(ready[1], &ok, 1);
            char c;
            while (::read(hold[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        pollfd p{ready[0], POLLIN, 0};
        char answer = 0;
        if (::poll(&p, 1, 10000) == 1 && ::read(ready[0], &answer, 1) == 1 && answer == 'k') {
            folder_ = "/proc/" + std::to_string(pid_) + "/root" + dir_;
        } else {
            reason_ =
                std::string("the kernel refused the private mount (step ") + (answer ? answer : '?') + ")";
        }
        ::close(ready[0]);
    }
    ~ScratchMount() {
        if (hold_ >= 0) ::close(hold_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Ok() const { return !folder_.empty(); }
    const std::string& Reason() const { return reason_; }
    // The folder as the test sees it.
    const std::string& Folder() const { return folder_; }

private:
    static bool WriteSmall(const char* path, const char* data, std::size_t n) {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool ok = ::write(fd, data, n) == static_cast<ssize_t>(n);
        return ::close(fd) == 0 && ok;
    }
    static bool WriteSmall(const char* path, const char* text) {
        return WriteSmall(path, text, std::strlen(text));
    }

    // Removed only after the destructor has waited for the child, when nothing is mounted on it.
    TempDir mountPoint_{"vx-mount"};
    pid_t pid_ = -1;
    int hold_ = -1;
    std::string dir_, folder_, reason_;
};

// For the names and the listing of parameterised tests.
inline const char* KindName(ScratchMount::Kind kind) {
    return kind == ScratchMount::Kind::ReadOnly ? "ReadOnly" : "Full";
}
inline void PrintTo(ScratchMount::Kind kind, std::ostream* os) { *os << KindName(kind); }

}  // namespace vx::test
