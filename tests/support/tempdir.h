// A scratch folder for one test, and a file's bytes read back.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vx::test {

// Made fresh under /tmp, removed with everything in it at the end of the test. The path is empty
// when the folder could not be made (errno, read at once, says why), so that a test can say so and stop.
struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& prefix = "vx-test") {
        std::string name = "/tmp/" + prefix + "-XXXXXX";
        if (const char* made = ::mkdtemp(name.data())) path = made;
    }
    ~TempDir() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vx::test
