#pragma once
#include <string>

namespace vx {

// Which files ReadWholeFile takes.
enum class FileKind {
    // Anything that can be read to its end but a folder: regular files, pipes (a shell's
    // process substitution), devices. A pipe without a writer blocks until one comes.
    Any,
    // Regular files only; anything else is refused without blocking, even a pipe.
    RegularOnly,
};

// Reads the whole file into content. On failure returns false, leaves content alone and sets
// error to "cannot open PATH: REASON" (the reason for a folder is the system's text for EISDIR)
// or "cannot read PATH".
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& content, std::string& error,
                                 FileKind accept = FileKind::Any);

}  // namespace vx
