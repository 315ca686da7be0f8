#pragma once
#include <string>

namespace vx {

// A file that lives in memory, for a writer that takes only a file name (Qt's print engine):
// what it writes to Path() can then be written whole, or not at all, where it belongs.
class MemoryFile {
public:
    MemoryFile() = default;
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // On failure returns false and sets error to the system's reason.
    [[nodiscard]] bool Create(std::string& error);
    // A name that opens this file, for as long as the object lives.
    std::string Path() const;
    // Everything written to it so far.
    [[nodiscard]] bool ReadAll(std::string& content, std::string& error) const;

private:
    int fd_ = -1;
};

}  // namespace vx
