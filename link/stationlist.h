#pragma once
// A list of station numbers as typed on a command line: "1,2,5".
#include <optional>
#include <string_view>
#include <vector>

namespace vx {

// Station numbers a line can address.
constexpr int kMinStation = 1, kMaxStation = 31;

// Decimal numbers 1..31 separated by commas, each once, in the order given; nullopt otherwise
// (an empty item, a sign, spaces, a repeat).
std::optional<std::vector<int>> ParseStationList(std::string_view text);

// What ParseStationList takes, for an error message: "station numbers 1..31 separated by ...".
inline constexpr const char* kStationListRule =
    "station numbers 1..31 separated by commas, each once (e.g. 1,2,5)";

}  // namespace vx
