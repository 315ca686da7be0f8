#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// Writes the whole content to a temporary file in the target's folder and renames it over the
// target, so the target is either the old file or the new one, never a partial write.
// On failure returns false, leaves any existing target untouched and sets error to the
// system's reason.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view content, std::string& error);

// The folders above `file` that are missing, made for the user alone, as a file in the user's
// configuration wants them; false with the reason when one cannot be made.
[[nodiscard]] bool MakeFoldersFor(const std::string& file, std::string& error);

}  // namespace vx
