/*
 * Cuts the text at its commas in one pass and gives up at the first bad item, so a caller never
 * sees part of a list.
 */
#include "link/stationlist.h"

#include <algorithm>

namespace vx {

std::optional<std::vector<int>> ParseStationList(std::string_view text) {
    std::vector<int> list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item =
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        // Two characters keep v below 100: "07" is taken as 7, "007" is refused.
        if (item.empty() || item.size() > 2) return std::nullopt;
        int v = 0;
        for (const char c : item) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        if (v < kMinStation || v > kMaxStation || std::find(list.begin(), list.end(), v) != list.end())
            return std::nullopt;
        list.push_back(v);
        if (comma == std::string_view::npos) return list;
        // After a trailing comma start equals the text's size, which substr allows; the empty item
        // is then refused.
        start = comma + 1;
    }
}

}  // namespace vx
