#pragma once
// The result the main window shows, and where it came from.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "analysis/conditions.h"
#include "analysis/response.h"
#include "bode/resultset.h"
#include "files/writtenstore.h"

namespace vx {

struct ShownResult {
    BodeResultSet result{};
    // Saved and exported with it: the excitation of the last analysis that got as far as
    // reading it, or the fields of the file opened last; the code of the last amplifier that
    // answered, or the file's.
    ExcitationConditions conditions{};
    std::int32_t ampIdCode = 0;
    std::string fileName;  // shown in the caption after opening or saving
    std::string folder;    // it was opened from or saved to; none for an analysis not saved yet
    bool unsaved = false;  // a completed analysis not saved yet: closing asks to save it
    bool fromFile = false;
    ExcitationConditions fileConditions{};  // what the page prints for a result from a file
    std::time_t fileTimestamp = 0;
    // The acquisitions the result was computed from: the one of an analysis of this session, or
    // those of the samples file beside an opened .bod; none otherwise.
    std::vector<AcquisitionBuffer> samples;
    // What this program had written to the amplifier when the analysis completed: the notches
    // that acted in the measurement come from it. Nothing for a file.
    WrittenSettings written{};
    // The history entry it is (an analysis kept, or an entry opened), and its station: the
    // workbench's default reference is the station's analysis before it. 0: none.
    std::int64_t historyId = 0;
    std::int32_t historyStation = 0;
};

}  // namespace vx
