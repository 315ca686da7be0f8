// The option parser of vexolan-cli: flags, repeatable options and several input files.
#include <gtest/gtest.h>

#include "tools/cli/options.h"

namespace vx::cli {
namespace {

const CommandSyntax kCompareLike{{"-o"}, false, {"--diff"}, {"--with-notch"}, 1, 8};

TEST(CommandLineParser, FlagsRepeatsAndInputs) {
    std::string error;
    const auto line = ParseCommandLine(
        {"a.bod", "--with-notch", "500:20", "b.bod", "--diff", "-o", "c.png", "--with-notch", "300:6"},
        kCompareLike, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->inputs, (std::vector<std::string>{"a.bod", "b.bod"}));
    EXPECT_EQ(line->input, "a.bod");
    EXPECT_TRUE(line->Has("--diff"));
    EXPECT_EQ(line->ValueOf("--diff"), "");
    EXPECT_EQ(line->ValueOf("-o"), "c.png");
    EXPECT_EQ(line->ValuesOf("--with-notch"), (std::vector<std::string>{"500:20", "300:6"}));
    EXPECT_TRUE(line->ValuesOf("-o").empty());
}

TEST(CommandLineParser, Refusals) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"-o", "c.png"}, "no input file given"},
        {{"a.bod", "--diff", "--diff"}, "--diff given twice"},
        {{"a.bod", "--with-notch"}, "--with-notch needs a value"},
        {{"a.bod", "--json"}, "unknown option --json"},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "unexpected argument 9"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, kCompareLike, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(CommandLineParser, FlagTakesNoValueSoTheNextArgumentIsAnInput) {
    std::string error;
    const auto line = ParseCommandLine({"--json", "a.bod"}, {{}, true, {"--json"}}, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->input, "a.bod");
    EXPECT_TRUE(line->Has("--json"));
}

TEST(HzDb, PlainDecimalsWithinTheNotchRanges) {
    const struct {
        const char* text;
        bool ok;
        double hz, db;
    } cases[] = {
        {"500:20", true, 500, 20},     {"512.5:7.5", true, 512.5, 7.5},
        {"1000000:40", true, 1e6, 40}, {"0.1:0", true, 0.1, 0},
        {"1000000.1:20", false, 0, 0}, {"500:40.01", false, 0, 0},
        {"0:20", false, 0, 0},         {"500", false, 0, 0},
        {"500:", false, 0, 0},         {":20", false, 0, 0},
        {"-500:20", false, 0, 0},      {"500:-1", false, 0, 0},
        {"5e2:20", false, 0, 0},       {" 500:20", false, 0, 0},
        {"500:20:1", false, 0, 0},     {"500.:20", false, 0, 0},
        {"inf:20", false, 0, 0},       {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        double hz = -1, db = -1;
        EXPECT_EQ(ParseHzDb(c.text, hz, db), c.ok) << c.text;
        EXPECT_EQ(hz, c.ok ? c.hz : -1) << c.text;
        EXPECT_EQ(db, c.ok ? c.db : -1) << c.text;
    }
    EXPECT_EQ(
        HzDbError("--notch-preview", "5"),
        "--notch-preview takes HZ:DB, a frequency above 0 and up to 1000000 Hz and a depth from 0 to 40 dB, "
        "such as 500:20 or 512.5:7.5, not 5");
}

}  // namespace
}  // namespace vx::cli
