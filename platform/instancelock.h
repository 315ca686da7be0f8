#pragma once
// The single-instance rule: a lock file held with flock for the whole run, and beside it the
// socket over which a second start reaches the running copy.
#include <string>

namespace vx {

class InstanceLock {
public:
    // $XDG_RUNTIME_DIR/Vexolan.lock, else /tmp/Vexolan-<uid>.lock.
    static std::string DefaultPath();
    // $XDG_RUNTIME_DIR/Vexolan.socket, else /tmp/Vexolan-<uid>.socket.
    static std::string SocketPath();
    explicit InstanceLock(std::string path = DefaultPath());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another running copy holds the lock.
    [[nodiscard]] bool Acquire();

private:
    std::string path_;
    int fd_ = -1;
};

// True when `path` is a socket of this user's, not a name another user planted in a shared /tmp.
bool IsOwnSocket(const std::string& path);

}  // namespace vx
