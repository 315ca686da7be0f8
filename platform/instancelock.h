#pragma once
// The single-instance rule: a lock file held with flock for the whole run.
#include <string>

namespace vx {

class InstanceLock {
public:
    // $XDG_RUNTIME_DIR/Vexolan.lock, else /tmp/Vexolan-<uid>.lock.
    static std::string DefaultPath();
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

}  // namespace vx
