/*
 * Saves a result in the format its path calls for, and completes a typed name with the extension
 * of a chosen format. SaveResultAs goes by the path alone, so a choice of format counts only if
 * NameWithChosenExtension has been applied first.
 */
#include "files/save.h"

#include "files/csvexport.h"

namespace vx {

SaveOutcome SaveResultAs(const std::string& path, const BodFile& file, std::string& error) {
    switch (FormatForPath(path)) {
    case SaveFormat::Bod:
        return WriteBodFile(path, file, error) ? SaveOutcome::Saved : SaveOutcome::Failed;
    case SaveFormat::Csv:
        return WriteCsvExport(path, file.points, file.conditions, file.ampId, error) ? SaveOutcome::Saved
                                                                                     : SaveOutcome::Failed;
    case SaveFormat::Refused:
        break;
    }
    return SaveOutcome::Refused;
}

std::string NameWithChosenExtension(const std::string& path, SaveFormat chosen) {
    const char* extension = chosen == SaveFormat::Bod ? "bod" : chosen == SaveFormat::Csv ? "csv" : nullptr;
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A folder (empty name, ".", ".."): nothing to complete.
    if (!extension || name.find_first_not_of('.') == std::string::npos) return path;
    // The search starts at 1 so that a leading dot is no extension: ".run" becomes ".run.bod",
    // while "run.x" stays.
    if (name.find('.', 1) == std::string::npos) return path + "." + extension;
    // The dot is already there: "run." becomes "run.csv".
    if (name.back() == '.') return path + extension;
    return path;
}

}  // namespace vx
