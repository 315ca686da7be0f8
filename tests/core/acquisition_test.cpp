/*
 * Checks the text parsers and the formatter for acquisition tables, which hold 128 rows of nine
 * numbers. Small helpers build the input text, and the tests parse it into a single buffer or a
 * vector of buffers. Refusal tests put a marker value in the destination first, so they check both
 * the error text and that a failed parse leaves the caller's data alone. A round trip through the
 * formatter checks that no precision is lost.
 */
#include "analysis/acquisition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vx {
namespace {

// The line end follows the last row too, so the text finishes with a complete line and callers can
// append another row directly.
std::string Rows(int rows, const std::string& row, const std::string& eol = "\n") {
    std::string t;
    for (int i = 0; i < rows; ++i) t += row + eol;
    return t;
}

TEST(AcquisitionTable, ReadsRowsWithEitherLineEnd) {
    for (const char* eol : {"\n", "\r\n"}) {
        AcquisitionBuffer t{};
        std::string error;
        // The extra line end leaves an empty line after row 128, which must not count as a row.
        // The space after the first comma, the plus sign and the exponent must be accepted too.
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
    // The bad row mostly comes after 127 good ones, so a parser that stored rows as it read them
    // would already have overwritten the destination. A trailing comma counts as a tenth column.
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
        // The good rows start with 1, so a partial write would replace this 42.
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
    // Negative zero compares equal to zero, so only the byte comparison below notices a lost sign.
    t[3][3] = -0.0;
    AcquisitionBuffer back{};
    std::string error;
    ASSERT_TRUE(ParseAcquisitionTable(FormatAcquisitionTable(t), back, error)) << error;
    EXPECT_EQ(std::memcmp(&t, &back, sizeof t), 0);
}

// Row i of this text holds i in every column, so each table's rows can be told apart.
std::string NumberedRows(int rows) {
    std::string t;
    for (int i = 0; i < rows; ++i) {
        for (int col = 0; col < kSampleColumns; ++col)
            t += std::to_string(i) + (col + 1 < kSampleColumns ? "," : "\n");
    }
    return t;
}

TEST(AcquisitionTables, EveryHundredAndTwentyEightRowsAreATableInOrder) {
    for (int tables : {1, 2, 3}) {
        std::vector<AcquisitionBuffer> records;
        std::string error;
        ASSERT_TRUE(ParseAcquisitionTables(NumberedRows(128 * tables), records, error)) << error;
        // This must stop the test on a mismatch, because the loops below index records by table.
        ASSERT_EQ(records.size(), static_cast<std::size_t>(tables));
        for (int t = 0; t < tables; ++t)
            for (int row = 0; row < 128; ++row)
                for (int col = 0; col < kSampleColumns; ++col)
                    ASSERT_EQ(records[t][row][col], 128 * t + row) << t << ", " << row << ", " << col;
    }
}

TEST(AcquisitionTables, RefusesWhatIsNotWholeTablesAndChangesNothing) {
    std::string secondBad = NumberedRows(256);
    // Line 131 is row 2 of the second table.
    const std::size_t at = [&] {
        std::size_t pos = 0;
        for (int line = 1; line < 131; ++line) pos = secondBad.find('\n', pos) + 1;
        return pos;
    }();
    // The newline stays in place, so the text still has 256 rows and only column 5 is wrong.
    secondBad.replace(at, secondBad.find('\n', at) - at, "1,2,3,4,x,6,7,8,9");
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "0 rows, expected 128 or a multiple of 128"},
        {"\n \n", "0 rows, expected 128 or a multiple of 128"},
        {NumberedRows(127), "127 rows, expected 128 or a multiple of 128"},
        {NumberedRows(200), "200 rows, expected 128 or a multiple of 128"},
        {NumberedRows(257), "257 rows, expected 128 or a multiple of 128"},
        {secondBad, "line 131, column 5: not a number"},
    };
    for (const auto& c : cases) {
        // Starting with one table shows whether a refused parse clears the vector or appends to
        // it, even when the first table in the text is valid.
        std::vector<AcquisitionBuffer> records(1);
        records[0][0][0] = 42;
        std::string error;
        EXPECT_FALSE(ParseAcquisitionTables(c.text, records, error)) << c.says;
        EXPECT_EQ(error, c.says);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0][0][0], 42);
    }

    // One table at a time stops at the second.
    AcquisitionBuffer one{};
    std::string error;
    EXPECT_FALSE(ParseAcquisitionTable(NumberedRows(256), one, error));
    EXPECT_EQ(error, "line 129: more than 128 rows");
}

}  // namespace
}  // namespace vx
