/*
 * Replaces a file by way of a temporary one beside it, and makes the folders above a path. The
 * temporary file is filled, given its mode, synced and closed before the rename, and a failure on
 * the way removes it. Writing makes no folders, so for a new path MakeFoldersFor has to run first.
 */
#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vx {

namespace {
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkstemp creates its file with mode 0600, so the mode has to be set: that of an existing regular
// target, else 0666 less the umask, such as 0644 for 022.
mode_t CreationMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string& error) {
    if (path.empty() || path.back() == '/') {
        error = std::strerror(EISDIR);
        return false;
    }
    // The same folder, because rename does not cross file systems: "cfg/a.ini" gives
    // "cfg/.a.ini.XXXXXX".
    std::string pattern = FolderOf(path) + "/." + NameOf(path) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Takes the error as a value, since close and unlink may change errno.
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(name.data());
        error = std::strerror(err);
        return false;
    };
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, CreationMode(path)) != 0) return fail(errno);
    if (::fsync(fd) != 0) return fail(errno);
    // Does not go through fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(name.data());
        error = std::strerror(err);
        return false;
    }
    if (::rename(name.data(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(name.data());
        error = std::strerror(err);
        return false;
    }
    return true;
}

bool MakeFoldersFor(const std::string& file, std::string& error) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    std::string folder;
    // For "a/b/c.ini" this makes "a", then "a/b"; starting at 1 skips a leading slash.
    for (std::size_t at = 1; at <= slash; ++at) {
        if (at < slash && file[at] != '/') continue;
        folder = file.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace vx
