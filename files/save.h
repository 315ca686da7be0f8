#pragma once
// Saving a displayed result: a Bode diagram file or a CSV export, by the name's extension.
#include <string>

#include "files/bodfile.h"

namespace vx {

enum class SaveOutcome { Saved, Refused, Failed };

// Writes `file` in the format its path asks for. Refused: the extension is neither bod/BOD
// nor csv/CSV and nothing is written. Failed: the file could not be written; an existing file
// of that name is left as it was and `error` says why.
[[nodiscard]] SaveOutcome SaveResultAs(const std::string& path, const BodFile& file, std::string& error);

// The name to save under when `path` was typed in a save dialog with the file type `chosen`:
// a file name without an extension gets the chosen type's ("result." too, without a second
// "."); a name with any extension stays as typed, so that its extension alone decides the
// format. A leading "." starts no extension, and only the part after the last "/" counts.
std::string NameWithChosenExtension(const std::string& path, SaveFormat chosen);

}  // namespace vx
