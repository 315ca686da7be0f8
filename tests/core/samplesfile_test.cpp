// The samples kept beside a Bode diagram file: its name, a round trip to the bit, and whether
// the samples found there are those the opened file was computed from.
#include "files/samplesfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/tempdir.h"

namespace vx {
namespace {

using test::TempDir;

// A .bod ending in any letter case is replaced; every other name here is kept whole and gets
// .samples.csv added, so a.bod and a share one samples path.
TEST(SamplesFile, PathBesideTheBodeDiagramFile) {
    const struct {
        const char* bod;
        const char* samples;
    } cases[] = {
        {"a.bod", "a.samples.csv"},
        {"a.BOD", "a.samples.csv"},
        {"/data/run 1.Bod", "/data/run 1.samples.csv"},
        {"dir.x/a.bod", "dir.x/a.samples.csv"},
        {"dir.x/a", "dir.x/a.samples.csv"},
        {"a.csv", "a.csv.samples.csv"},
        {"a.bod.csv", "a.bod.csv.samples.csv"},
        {"a", "a.samples.csv"},
        // A name that starts with its only dot has no extension, with a folder or without.
        {".bod", ".bod.samples.csv"},
        {"dir/.bod", "dir/.bod.samples.csv"},
    };
    for (const auto& c : cases) EXPECT_EQ(SamplesPathFor(c.bod), c.samples) << c.bod;
}

// Whole counts as the amplifier sends them; `odd` mixes in values it never sends: -0, 0.1 (no
// exact binary form), 1/3, the smallest and the largest doubles.
std::vector<AcquisitionBuffer> Tables(int count, bool odd) {
    // The fixed seed makes equal arguments give equal tables on each call.
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> counts(-32768, 32767);
    std::vector<AcquisitionBuffer> tables(static_cast<std::size_t>(count));
    // Columns 0, 3 and 6 hold the row number, the other six random counts.
    for (AcquisitionBuffer& t : tables)
        for (int q = 0; q < kSampleRows; ++q)
            for (int col = 0; col < kSampleColumns; ++col) t[q][col] = col % 3 == 0 ? q : counts(rng);
    if (!odd) return tables;
    // Needs a count of at least 1. With a count of 1, tables[0] and tables.back() are the same
    // table, so the five values go to five different cells and none overwrites another.
    tables[0][1][1] = -0.0;
    tables[0][2][2] = 0.1;
    tables.back()[3][4] = std::numeric_limits<double>::denorm_min();
    tables.back()[4][5] = -std::numeric_limits<double>::max();
    tables.back()[5][7] = 1.0 / 3;
    return tables;
}

// The tables are compared as bytes because == takes -0.0 and 0.0 as equal and would miss a lost
// sign.
TEST(SamplesFile, WrittenTablesReadBackToTheBit) {
    TempDir dir;
    // One table alone, then three in one file, where the reader has to split the rows back into
    // tables in their order.
    for (int count : {1, 3}) {
        const std::vector<AcquisitionBuffer> tables = Tables(count, true);
        const std::string path = dir / ("t" + std::to_string(count) + ".samples.csv");
        std::string error;
        ASSERT_TRUE(WriteSamplesFile(path, tables, error)) << error;
        std::vector<AcquisitionBuffer> back;
        ASSERT_TRUE(ReadSamplesFile(path, back, error)) << error;
        ASSERT_EQ(back.size(), tables.size());
        for (std::size_t i = 0; i < tables.size(); ++i)
            EXPECT_EQ(std::memcmp(&back[i], &tables[i], sizeof(AcquisitionBuffer)), 0) << count << ": " << i;
    }
}

// Only the path of m.BOD is used: the file itself is never created, and its curve is handed over
// in the BodFile.
TEST(SamplesFile, SamplesBesideAnOpenedFile) {
    TempDir dir;
    const std::string bod = dir / "m.BOD";
    const std::string samples = dir / "m.samples.csv";
    const std::vector<AcquisitionBuffer> tables = Tables(2, false);
    BodFile file;
    // The curve is computed from both tables, so it agrees with the samples only when both are
    // read back unchanged.
    file.points = PlottedFromSamples(tables);
    // Another result: the second table's response halved.
    std::vector<AcquisitionBuffer> other = tables;
    // Columns 1, 4 and 7 of the second table are halved; the first table stays equal, so the
    // difference shows only in the averaged curve.
    for (auto& row : other[1])
        for (int run = 0; run < 3; ++run) row[3 * run + 1] /= 2;

    enum class Content { None, Tables, First, Other, Text };
    // The error is the whole expected message, empty where none may be reported. The text that is
    // not a table is also short of 128 rows, yet the bad cell is what must be reported.
    const struct {
        const char* name;
        Content content;
        std::string text;
        SamplesBeside want;
        std::string error;
    } cases[] = {
        {"no file", Content::None, "", SamplesBeside::None, ""},
        {"the file's samples", Content::Tables, "", SamplesBeside::Taken, ""},
        {"another result's", Content::Other, "", SamplesBeside::Different, ""},
        // The file's curve is the average of both.
        {"the first of the tables alone", Content::First, "", SamplesBeside::Different, ""},
        {"not a table", Content::Text, "0,1,2,3,4,5,6,7,8\n0,1,2,3,4,5,6,7,8\nsome text\n",
         SamplesBeside::Unreadable, samples + ": line 3, column 1: not a number"},
        {"a short table", Content::Text, "0,1,2,3,4,5,6,7,8\n", SamplesBeside::Unreadable,
         samples + ": 1 rows, expected 128 or a multiple of 128"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one path, so the file of the case before must go first; removing a file
        // that does not exist is no error.
        std::filesystem::remove(samples);
        std::string error;
        // Stays true for the cases that do not go through WriteSamplesFile.
        bool written = true;
        if (c.content == Content::Tables) written = WriteSamplesFile(samples, tables, error);
        if (c.content == Content::First)
            written = WriteSamplesFile(samples, std::span(tables).first(1), error);
        if (c.content == Content::Other) written = WriteSamplesFile(samples, other, error);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // it is read.
        if (c.content == Content::Text) std::ofstream(samples, std::ios::binary) << c.text;
        ASSERT_TRUE(written) << error;
        // A single marked record shows whether the call touched its output: it must be replaced
        // when the samples are taken and left as it was in every other outcome.
        std::vector<AcquisitionBuffer> records(1);
        records[0][0][0] = 42;
        error.clear();
        EXPECT_EQ(ReadSamplesBeside(bod, file, records, error), c.want);
        EXPECT_EQ(error, c.error);
        if (c.want == SamplesBeside::Taken) {
            ASSERT_EQ(records.size(), tables.size());
            for (std::size_t i = 0; i < tables.size(); ++i)
                EXPECT_EQ(std::memcmp(&records[i], &tables[i], sizeof(AcquisitionBuffer)), 0) << i;
        } else {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0][0][0], 42);
        }
    }
}

}  // namespace
}  // namespace vx
