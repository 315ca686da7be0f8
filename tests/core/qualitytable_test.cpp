/*
 * Checks the quality table, which holds frequency, gain, phase and coherence for each plotted
 * point, on its way from a result to text, to a file and back. Numbers are written with seven
 * digits, so what is read back is the rounded value and not the original double. The parser takes
 * a text whole or refuses it with the line and the reason, leaving the caller's table as it was;
 * the file reader puts the path in front of that message. The writer refuses a table that the
 * reader would not accept.
 */
#include "files/qualitytable.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "tests/support/tempdir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

using test::Slurp;
using test::TempDir;

// Three plotted points, then the end marker and a stale point behind it that must not appear.
BodeResultSet ThreePoints() {
    BodeResultSet r;
    r.plottedPoints[0] = {2.44140625, -6.0206, -8.9323};
    r.plottedPoints[1] = {500.0, -5.9, 12.25};
    r.plottedPoints[2] = {2000.0, -32.5, -179.5};
    r.plottedPoints[3] = {kEndMarkerFrequency, 0, 0};
    r.plottedPoints[4] = {3000.0, 1, 1};
    return r;
}

TEST(QualityTable, PlottedPointsWithTheirCoherenceInTheExportsNumberFormat) {
    std::array<double, kResultCapacity> coherence;
    // Fills the whole array, although only the first three values have a plotted point; a 0.25 in
    // the output would come from an entry behind the end marker.
    coherence.fill(0.25);
    coherence[0] = 0.5;
    coherence[1] = 0.99999996;  // seven digits round it up to 1
    coherence[2] = 0.0;
    const QualityTable table = QualityTableOf(ThreePoints(), coherence);
    ASSERT_EQ(table.size(), 3u);
    // The table itself keeps the full double; rounding happens only when the text is made.
    EXPECT_EQ(table[1], (QualityPoint{500.0, -5.9, 12.25, 0.99999996}));
    // One digit before the point and six after it make the seven digits. 0.99999996 is printed as
    // 1.000000E+00, which is still within the 0..1 the reader accepts.
    EXPECT_EQ(QualityTableText(table),
              "2.441406E+00,-6.020600E+00,-8.932300E+00,5.000000E-01\r\n"
              "5.000000E+02,-5.900000E+00,1.225000E+01,1.000000E+00\r\n"
              "2.000000E+03,-3.250000E+01,-1.795000E+02,0.000000E+00\r\n");
}

TEST(QualityTable, WrittenTableReadsBackAsItsSevenDigits) {
    TempDir dir;
    const std::string path = dir / "q.csv";
    std::array<double, kResultCapacity> coherence;
    coherence.fill(0.123456789);
    std::string error;
    ASSERT_TRUE(WriteQualityTable(path, QualityTableOf(ThreePoints(), coherence), error)) << error;
    QualityTable read;
    ASSERT_TRUE(ReadQualityTable(path, read, error)) << error;
    // Exact comparison works because the text 1.234568E-01 and the literal 0.1234568 are the same
    // decimal number and so give the same double.
    const QualityTable expected = {{2.441406, -6.0206, -8.9323, 0.1234568},
                                   {500.0, -5.9, 12.25, 0.1234568},
                                   {2000.0, -32.5, -179.5, 0.1234568}};
    EXPECT_EQ(read, expected);
}

// Input need not look like the writer's own output: a bare LF, an exponent without a fraction and
// a leading plus sign all pass. Empty lines are accepted only after the last point.
TEST(QualityTable, ReaderTakesLfLinesPlainNumbersAndEmptyLinesAtTheEnd) {
    QualityTable read;
    std::string error;
    ASSERT_TRUE(ParseQualityTable("10,1.5,-90,0.5\n2e1,-3,+4,1\n\r\n\n", read, error)) << error;
    EXPECT_EQ(read, (QualityTable{{10, 1.5, -90, 0.5}, {20, -3, 4, 1}}));
}

TEST(QualityTable, ReaderRefusesBadInputSayingWhereAndWhyAndKeepsTheTable) {
    std::string tooMany;
    // Frequencies rise from 1 with each line, so every line is valid by itself and only the 193rd
    // breaks a rule, the capacity of 192.
    for (int i = 1; i <= kResultCapacity + 1; ++i) tooMany += std::to_string(i) + ",0,0,1\r\n";
    // Some texts pass one check to reach the next. "10;1,5;2;0,5" has three commas and so the
    // right four fields, and fails only because '10;1' is not a number; the header line likewise
    // has four fields. Frequencies must rise strictly, so a repeated one is refused like a falling
    // one.
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"empty", "", "no points: a quality table has one line per point, frequency,gain,phase,coherence"},
        {"only empty lines", "\r\n\r\n",
         "no points: a quality table has one line per point, frequency,gain,phase,coherence"},
        {"three fields", "10,1,2,0.5\r\n20,1,2\r\n",
         "line 2: 3 fields where frequency,gain,phase,coherence are 4"},
        {"five fields", "10,1,2,0.5,7\r\n", "line 1: 5 fields where frequency,gain,phase,coherence are 4"},
        {"a header", "frequency,gain,phase,coherence\r\n10,1,2,0.5\r\n",
         "line 1: 'frequency' is not a number"},
        {"decimal comma", "10;1,5;2;0,5\r\n", "line 1: '10;1' is not a number"},
        {"trailing text", "10,1,2,0.5x\r\n", "line 1: '0.5x' is not a number"},
        {"empty field", "10,,2,0.5\r\n", "line 1: '' is not a number"},
        {"not finite", "10,NAN,2,0.5\r\n", "line 1: 'NAN' is not a number"},
        {"coherence above 1", "10,1,2,1.5\r\n", "line 1: coherence 1.500000E+00 is outside 0..1"},
        {"coherence below 0", "10,1,2,-0.25\r\n", "line 1: coherence -2.500000E-01 is outside 0..1"},
        {"zero frequency", "0,1,2,0.5\r\n", "line 1: frequency 0.000000E+00 is not above 0 Hz"},
        {"falling frequency", "20,1,2,0.5\r\n10,1,2,0.5\r\n",
         "line 2: frequency 1.000000E+01 is not above the previous line's 2.000000E+01"},
        {"repeated frequency", "20,1,2,0.5\r\n20,1,2,0.5\r\n",
         "line 2: frequency 2.000000E+01 is not above the previous line's 2.000000E+01"},
        {"point after an empty line", "10,1,2,0.5\r\n\r\n20,1,2,0.5\r\n",
         "line 3: a point after an empty line"},
        {"more points than a result holds", tooMany, "line 193: more than 192 points"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a row that no case contains, so that a parser which cleared or partly filled
        // the table before failing would be noticed.
        QualityTable table = {{1, 2, 3, 0.5}};
        std::string error;
        EXPECT_FALSE(ParseQualityTable(c.text, table, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(table, (QualityTable{{1, 2, 3, 0.5}}));
    }
}

TEST(QualityTable, FileErrorsNameThePathAndAFailedWriteKeepsTheOldFile) {
    TempDir dir;
    QualityTable table;
    std::string error;
    EXPECT_FALSE(ReadQualityTable(dir / "missing.csv", table, error));
    EXPECT_EQ(error, "cannot open " + (dir / "missing.csv") + ": No such file or directory");

    const std::string bad = dir / "bad.csv";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(bad, std::ios::binary) << "10,1,2,2\r\n";
    EXPECT_FALSE(ReadQualityTable(bad, table, error));
    EXPECT_EQ(error, bad + ": line 1: coherence 2.000000E+00 is outside 0..1");

    // A table the reader would refuse is not written, and the file there keeps its bytes.
    const QualityTable unreadable = {{10, 1, 2, std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_FALSE(WriteQualityTable(bad, unreadable, error));
    // The refusal concerns the table and not the file, so the message has the line but no path.
    EXPECT_EQ(error, "line 1: 'NAN' is not a number");
    // The old content is itself a table the reader refuses, and it still stays byte for byte.
    EXPECT_EQ(Slurp(bad), "10,1,2,2\r\n");

    EXPECT_FALSE(WriteQualityTable(dir / "no-folder/q.csv", {{10, 1, 2, 0.5}}, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    // The writer does not create missing folders, and a failed attempt leaves none behind.
    EXPECT_FALSE(fs::exists(dir / "no-folder"));
}

}  // namespace
}  // namespace vx
