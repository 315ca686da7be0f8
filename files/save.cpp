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

}  // namespace vx
