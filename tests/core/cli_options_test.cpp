// The option parser of vexolan-cli: flags, repeatable options and several input files.
#include <gtest/gtest.h>

#include "tools/cli/options.h"

namespace vx::cli {
namespace {

// As the cases below show, -o takes a value, --diff is a flag that takes none, --with-notch takes
// a value each time it appears, and one to eight input files are accepted: an empty list is
// refused and so is a ninth.
const CommandSyntax kCompareLike{{"-o"}, false, {"--diff"}, {"--with-notch"}, 1, 8};

TEST(CommandLineParser, FlagsRepeatsAndInputs) {
    std::string error;
    // Inputs and options are interleaved on purpose: an argument counts as an input only when no
    // option before it claims it as a value.
    const auto line = ParseCommandLine(
        {"a.bod", "--with-notch", "500:20", "b.bod", "--diff", "-o", "c.png", "--with-notch", "300:6"},
        kCompareLike, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->inputs, (std::vector<std::string>{"a.bod", "b.bod"}));
    EXPECT_EQ(line->input, "a.bod");
    EXPECT_TRUE(line->Has("--diff"));
    // A flag has an empty value, so ValueOf alone cannot tell whether it was given; Has answers
    // that.
    EXPECT_EQ(line->ValueOf("--diff"), "");
    EXPECT_EQ(line->ValueOf("-o"), "c.png");
    EXPECT_EQ(line->ValuesOf("--with-notch"), (std::vector<std::string>{"500:20", "300:6"}));
    // ValuesOf serves the repeatable options: -o was given, yet it yields nothing here and must be
    // read through ValueOf.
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
    // Each refusal yields an empty result and puts its message in error. With nine inputs against
    // the limit of eight, the message names the ninth, the first one too many.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, kCompareLike, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// Every command takes --help, and it wins over whatever else the line holds; after an option that
// takes a value it is that value.
TEST(CommandLineParser, HelpWinsOverRefusals) {
    // An unknown option or a repeated flag may stand before --help, so a parser that gave up at
    // the first fault would fail these rows.
    const struct {
        std::vector<std::string> args;
        bool help;
    } cases[] = {
        {{"--help"}, true},
        {{"a.bod", "--diff", "--help"}, true},
        {{"a.bod", "--nonsense", "--help"}, true},
        {{"a.bod", "--diff", "--diff", "--help"}, true},
        {{"--help", "a.bod", "-o"}, true},
        {{"a.bod", "-o", "--help"}, false},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto line = ParseCommandLine(c.args, kCompareLike, error);
        ASSERT_TRUE(line) << c.args.back() << ": " << error;
        EXPECT_EQ(line->help, c.help) << c.args.size();
        // Here --help was consumed as the file name for -o, so it must come back as that value.
        if (!c.help) {
            EXPECT_EQ(line->ValueOf("-o"), "--help");
        }
    }
}

TEST(CommandLineParser, FlagTakesNoValueSoTheNextArgumentIsAnInput) {
    std::string error;
    // The syntax leaves its remaining members at their defaults, which still admit one input. Were
    // --json to take a value, it would swallow a.bod and the line would have no input.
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
    // Both outputs start at -1, a value outside the accepted ranges, so a refusal that had already
    // stored the frequency, as in 500:40.01, would show.
    for (const auto& c : cases) {
        double hz = -1, db = -1;
        EXPECT_EQ(ParseHzDb(c.text, hz, db), c.ok) << c.text;
        EXPECT_EQ(hz, c.ok ? c.hz : -1) << c.text;
        EXPECT_EQ(db, c.ok ? c.db : -1) << c.text;
    }
    EXPECT_EQ(
        HzDbError("--notch-preview", "5"),
        "--notch-preview takes HZ:DB, a frequency above 0 and up to 1000000 Hz and a depth from 0 to 40 dB, "
        "such as 500:20 or 512.5:7.5, not \"5\"");
}

TEST(WrittenSettingsOption, AnySubsetOnceEachAndNothingOnARefusal) {
    // The starting settings are not empty: notch 2 and anti-resonance 3 are set, so that a parse
    // that resets what the text does not name is noticed.
    WrittenSettings before;
    before.notches[1] = {300, 6};
    before.antiResonanceHz[3] = 77;
    WrittenSettings notch1 = before, all = before, shuffled = before;
    // The notch names count from 1 and the array from 0, so notch1 is notches[0]; the antires
    // names already count from 0.
    notch1.notches[0] = {500, 20};
    all.notches = {NotchFilter{512.5, 7.5}, NotchFilter{1000, 0}};
    all.antiResonanceHz = {250, 0.5, 1000000, 12.25};
    shuffled.notches[0] = {200, 40};
    shuffled.antiResonanceHz[2] = 120;
    // The message ends with the item at fault in quotes, not the whole text. A trailing comma
    // leaves an empty last item, hence the bare quotes.
    const std::string form =
        "--written takes notch1=HZ:DB, notch2=HZ:DB and antires0=HZ .. antires3=HZ separated by commas, HZ "
        "above 0 and up to 1000000 and DB from 0 to 40, such as notch1=500:20,antires0=250, not ";
    const struct {
        const char* text;
        WrittenSettings want;
        std::string error;
    } cases[] = {
        {"notch1=500:20", notch1, ""},
        {"notch1=512.5:7.5,notch2=1000:0,antires0=250,antires1=0.5,antires2=1000000,antires3=12.25", all, ""},
        {"antires2=120,notch1=200:40", shuffled, ""},
        {"notch1=500:20,notch1=600:20", before, "--written names notch1 twice"},
        {"", before, form + "\"\""},
        {"notch1=500:20,", before, form + "\"\""},
        {"notch1=500", before, form + "\"notch1=500\""},
        {"notch3=500:20", before, form + "\"notch3=500:20\""},
        {"antires0=250:10", before, form + "\"antires0=250:10\""},
        {"antires4=250", before, form + "\"antires4=250\""},
        {"antires0=0", before, form + "\"antires0=0\""},
        {"notch1:500:20", before, form + "\"notch1:500:20\""},
        {"notch2=300:41", before, form + "\"notch2=300:41\""},
        {" notch1=500:20", before, form + "\" notch1=500:20\""},
    };
    for (const auto& c : cases) {
        // Every case begins from the same settings. On a refusal they must come back unchanged,
        // even when an earlier item was good, as with notch1 named twice.
        WrittenSettings written = before;
        std::string error;
        EXPECT_EQ(ParseWrittenSettings(c.text, written, error), c.error.empty()) << c.text;
        EXPECT_EQ(written, c.want) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
}  // namespace vx::cli
