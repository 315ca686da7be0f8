/*
 * Checks that ParseStationList takes comma-separated station numbers from 1 to 31 and gives
 * nullopt for malformed lists.
 */
#include "link/stationlist.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(StationList, TakesDistinctStationsInTheOrderGivenAndNothingElse) {
    EXPECT_EQ(ParseStationList("1,2,5"), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(ParseStationList("31,07,1"), (std::vector<int>{31, 7, 1}));
    EXPECT_EQ(ParseStationList("9"), (std::vector<int>{9}));
    // 1,01 fails as a repeat: leading zeros are allowed, so both are 1.
    for (const char* bad : {"", "0", "32", "100", "1,1", "1,01", "1,", ",1", "1,,2", " 1", "1 ,2", "+1", "-1",
                            "0x1", "1;2", "a"})
        EXPECT_EQ(ParseStationList(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace vx
