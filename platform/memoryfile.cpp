/*
 * Wraps an anonymous in-memory descriptor: Create has to succeed before Path can name it to a
 * writer, and ReadAll then copies back what was written.
 */
#include "platform/memoryfile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vx {

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool MemoryFile::Create(std::string& error) {
    fd_ = ::memfd_create("vexolan", MFD_CLOEXEC);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// Resolves only within this process, since /proc/self is the reader's own entry: fd_ 7 gives
// "/proc/self/fd/7".
std::string MemoryFile::Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

bool MemoryFile::ReadAll(std::string& content, std::string& error) const {
    // By offset: the writer opened a description of its own, and ours has not moved.
    std::string bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    // Reached only after a read of zero bytes, so a failed read leaves the caller's content
    // untouched.
    content = std::move(bytes);
    return true;
}

}  // namespace vx
