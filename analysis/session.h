// The program-wide data an analysis fills and the window shows, saves and prints, in one
// place that the window, the engine and the command-line tool share.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "analysis/conditions.h"
#include "analysis/response.h"
#include "bode/resultset.h"
#include "link/frames.h"

namespace vx {

struct Session {
  vx::BodeResultSet BodeResultSet{};          // the displayed result
  vx::AcquisitionBuffer AcquisitionBuffer{};  // samples of the three runs
  vx::ExcitationConditions ExcitationConditions{};
  std::int32_t AmpIdCode = 0;
  vx::TxFrame TxFrame{};
  vx::RxFrame RxFrame{};

  std::string ProductFolder;
  std::string ToolFolder;  // ends with "/"
  std::string CurrentFileName;
  std::uint16_t ResultUnsaved = 0;
  std::int32_t ResultFromFile = 0;
  vx::ExcitationConditions FileConditions{};
  std::time_t FileTimestamp = 0;
};

}  // namespace vx
