#include "analysis/acquisition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace vx {
namespace {

std::string Rows(int rows, const std::string& row, const std::string& eol = "\n") {
    std::string t;
    for (int i = 0; i < rows; ++i) t += row + eol;
    return t;
}

TEST(AcquisitionTable, ReadsRowsWithEitherLineEnd) {
    for (const char* eol : {"\n", "\r\n"}) {
        AcquisitionBuffer t{};
        std::string error;
        ASSERT_TRUE(
            ParseAcquisitionTable(Rows(128, "0, -32768,+32767,1,2,3,4.5,-6e2,7", eol) + eol, t, error))
            << error;
        EXPECT_EQ(t[127][1], -32768);
        EXPECT_EQ(t[127][2], 32767);
        EXPECT_EQ(t[0][7], -600);
        EXPECT_EQ(t[5][6], 4.5);
    }
}

TEST(AcquisitionTable, RefusesWhatIsNot128By9NumbersAndChangesNothing) {
    const std::string good = "1,2,3,4,5,6,7,8,9";
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {Rows(127, good), "127 rows"},
        {Rows(129, good), "line 129"},
        {Rows(127, good) + "1,2,3,4,5,6,7,8\n", "line 128"},
        {Rows(127, good) + "1,2,3,4,5,6,7,8,9,10\n", "more than 9"},
        {Rows(127, good) + "1,2,3,4,x,6,7,8,9\n", "column 5"},
        {Rows(127, good) + "1,2,3,4,nan,6,7,8,9\n", "column 5"},
        {Rows(127, good) + "1,2,3,4,1e999,6,7,8,9\n", "column 5"},
        {Rows(127, good) + "1,2,3,4,5,6,7,8,9,\n", "more than 9"},
        {Rows(127, good) + "1,2,3,4,+-5,6,7,8,9\n", "column 5"},
        {Rows(127, good) + "1,2,3,4,++5,6,7,8,9\n", "column 5"},
        {Rows(127, good) + "1,2,3,4,+,6,7,8,9\n", "column 5"},
        {"", "0 rows"},
    };
    for (const Case& c : cases) {
        AcquisitionBuffer t{};
        t[0][0] = 42;
        std::string error;
        EXPECT_FALSE(ParseAcquisitionTable(c.text, t, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(t[0][0], 42);
    }
}

TEST(AcquisitionTable, WrittenTableReadsBackToTheSameBits) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u(-40000, 40000);
    AcquisitionBuffer t{};
    for (auto& row : t)
        for (double& v : row) v = u(rng);
    t[3][3] = -0.0;
    AcquisitionBuffer back{};
    std::string error;
    ASSERT_TRUE(ParseAcquisitionTable(FormatAcquisitionTable(t), back, error)) << error;
    EXPECT_EQ(std::memcmp(&t, &back, sizeof t), 0);
}

}  // namespace
}  // namespace vx
