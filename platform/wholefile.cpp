#include "platform/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vx {

namespace {

std::string CannotOpen(const std::string& path, const char* reason) {
    return "cannot open " + path + ": " + reason;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& content, std::string& error, FileKind accept) {
    // A folder opens for reading and reads nothing: name it as what it is.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = CannotOpen(path, std::strerror(EISDIR));
        return false;
    }
    // Without a writer, opening a pipe waits for one; O_NONBLOCK returns at once so that the
    // type can be checked first.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    if (accept == FileKind::RegularOnly) flags |= O_NONBLOCK;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        error = CannotOpen(path, std::strerror(errno));
        return false;
    }
    if (::fstat(fd, &st) != 0) {
        error = CannotOpen(path, std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode) || (accept == FileKind::RegularOnly && !S_ISREG(st.st_mode))) {
        error = CannotOpen(path, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
        ::close(fd);
        return false;
    }
    std::string bytes;
    char buf[4096];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            error = "cannot read " + path;
            ::close(fd);
            return false;
        }
        if (r == 0) break;
        bytes.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    content = std::move(bytes);
    return true;
}

}  // namespace vx
