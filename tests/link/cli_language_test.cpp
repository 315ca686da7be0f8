// vexolan-cli in English, asked for by --lang or VEXOLAN_LANG, against the simulated amplifier on a
// pseudo-terminal: its messages come out without a Chinese character, its files as without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cjk.h"
#include "tests/support/clirun.h"
#include "tests/support/liverig.h"
#include "tests/support/tempdir.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Hand-checked against translations/vexolan_en.ts.
const char* const kEnglishProgress =
    "Analysis started\nExcitation run 1 in progress\nReading the results of excitation run 1\n"
    "Excitation run 2 in progress\nReading the results of excitation run 2\nExcitation run 3 in progress\n"
    "Reading the results of excitation run 3\nAnalysing\nDrawing the chart\nAnalysis finished\n";
// The same ten steps in the same order as the English text, with full-width letters and digits. A
// run prints exactly one of the two, so a step added to the progress output needs a line in both.
const char* const kChineseProgress =
    "分析ＳＴＡＲＴ\n加振第１次运行中\n加振第１次结果取得中\n加振第２次运行中\n加振第２次结果取得中\n"
    "加振第３次运行中\n加振第３次结果取得中\n解析中\n描绘中\n分析动作结束\n";

// The system's reasons in their untranslated words; no language asked for by the caller's
// environment unless a case says so.
std::vector<std::string> Environment(const std::string& lang = "") {
    // The variable is in the list even when no language is given, so a case sets it explicitly
    // instead of leaving it out.
    return {"LC_ALL=C.UTF-8", "VEXOLAN_LANG=" + lang};
}

// Empty when the text holds no Chinese character, so comparing the result with "" makes a failure
// print the offender and its place. A text starting with 分 gives "U+5206 at code point 0 of: ..."
// followed by the text itself.
std::string CjkIn(const std::string& text) {
    const auto cjk = FirstCjk(text);
    return cjk ? "U+" + QString::number(cjk->second, 16).toUpper().toStdString() + " at code point " +
                     std::to_string(cjk->first) + " of: " + text
               : "";
}

// As much of `text` as `expected` is long.
std::string StartOf(const std::string& text, const std::string& expected) {
    // substr stops at the end of a shorter text instead of throwing, so truncated output shows up
    // as a failed comparison.
    return text.substr(0, expected.size());
}

class CliLanguage : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no case writes to a path built on
    // an empty folder name.
    void SetUp() override { ASSERT_FALSE(scratch_.path.empty()) << "no scratch folder"; }
    // "measure" with the link's values before and after `before`/`after`.
    std::vector<std::string> Measure(const std::string& port, const std::vector<std::string>& before,
                                     const std::vector<std::string>& after, int timeoutMs = kReplyTimeoutMs) {
        // `before` lands ahead of the command word and `after` behind the link's values. With
        // {"--lang", "en"} and {"-o", "x"} the line reads --lang en measure --port ...
        // --no-history -o x, which lets a test put the language option on either side of the
        // command.
        std::vector<std::string> args = before;
        args.push_back("measure");
        for (const std::string& a : {std::string("--port"), port, std::string("--baud"), std::string("38400"),
                                     std::string("--station"), std::string("1"), std::string("--timeout-ms"),
                                     std::to_string(timeoutMs), std::string("--no-history")})
            args.push_back(a);
        args.insert(args.end(), after.begin(), after.end());
        return args;
    }
    TempDir scratch_{"vx-lang"};
    // A reference into scratch_, so it has to stay declared after it and is valid just as long as
    // the fixture.
    const fs::path& dir_ = scratch_.path;
};

// Every case keeps its result files in its own folder; after the last run they are compared byte
// for byte with those of the first case.
TEST_F(CliLanguage, MeasureSpeaksTheChosenLanguageAndWritesTheSameFiles) {
    struct Case {
        const char* name;
        std::vector<std::string> before, after;
        std::string variable;
        const char* progress;
        std::vector<std::string> locale = {};
    };
    // The order of precedence, row by row: the option beats the variable in both directions and
    // works on either side of the command; with neither, Chinese is expected, even when LANG and
    // LANGUAGE ask for English.
    const Case cases[] = {
        {"default", {}, {}, "", kChineseProgress},
        {"default under an English locale",
         {},
         {},
         "",
         kChineseProgress,
         {"LANG=en_US.UTF-8", "LANGUAGE=en_US:en"}},
        {"option", {"--lang", "en"}, {}, "", kEnglishProgress},
        {"option after the command", {}, {"--lang", "en"}, "", kEnglishProgress},
        {"variable", {}, {}, "en", kEnglishProgress},
        {"option over the variable", {"--lang", "en"}, {}, "zh", kEnglishProgress},
        {"zh over the variable", {}, {"--lang", "zh"}, "en", kChineseProgress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh amplifier for each: every run starts from the same plant.
        Amp amp;
        const fs::path out = dir_ / c.name;
        fs::create_directories(out);
        auto args = Measure(amp.path, c.before, c.after);
        for (const std::string& a : {std::string("-o"), (out / "r.bod").string()}) args.push_back(a);
        auto environment = Environment(c.variable);
        environment.insert(environment.end(), c.locale.begin(), c.locale.end());
        Cli cli(args, environment);
        // Fatal, because the comparison after the loop needs the files of every case.
        ASSERT_EQ(cli.Finish(), 0) << cli.err;
        EXPECT_EQ(cli.out, c.progress);
        EXPECT_EQ(cli.err, "");
        // This compares addresses, not text: it holds because the rows point at the two constants
        // themselves. A row with its own copy of the English text would count as Chinese. For the
        // Chinese rows it also proves that CjkIn does find characters.
        EXPECT_EQ(CjkIn(cli.out).empty(), c.progress == kEnglishProgress);
        // The export runs without a chosen language in every case, so a difference in r.csv can
        // come only from r.bod.
        Cli csv({"export", (out / "r.bod").string(), "-o", (out / "r.csv").string()}, Environment());
        ASSERT_EQ(csv.Finish(), 0) << csv.err;
    }
    // The reference is the default run, in Chinese. Its size is pinned first, so that files which
    // are all equally cut short cannot pass as equal.
    const fs::path first = dir_ / cases[0].name;
    ASSERT_EQ(fs::file_size(first / "r.bod"), 4628u);
    for (const Case& c : cases)
        for (const char* file : {"r.bod", "r.samples.csv", "r.csv"})
            EXPECT_EQ(ReadFile(dir_ / c.name / file), ReadFile(first / file)) << c.name << ": " << file;
}

TEST_F(CliLanguage, TheAmplifiersAndTheLinksMessagesInEnglish) {
    struct Case {
        const char* fault;  // at the simulator's start
        int status;
        std::string out, errStart;
    };
    // Status 3 stands for what the amplifier reports, 2 for a failing link. An empty `out` means
    // the progress text is not pinned, and an errStart ending in "vexolan-cli: " leaves the detail
    // behind it open.
    const Case cases[] = {
        {"alarm@excite", 3, "", "The amplifier reported an alarm.\nThe analysis has ended.\n"},
        {"stroke@excite", 3, "", "The allowed stroke was exceeded.\nThe analysis has ended.\n"},
        {"none@ident", 2, "Analysis started\n",
         "Communication time-out: the amplifier did not answer in time.\n(1) Check that the communication "
         "line "
         "is connected properly.\n"},
        {"long@ident", 2, "Analysis started\n",
         "Communication could not be established properly.\nClick OK, then wait a moment.\nvexolan-cli: "},
        {"vanish@ident", 2, "Analysis started\n",
         "A communication error occurred.\nCheck that the amplifier's station number is set correctly (it "
         "must be unique).\nvexolan-cli: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Amp amp({"--fault", c.fault});
        auto args =
            Measure(amp.path, {"--lang", "en"}, {"-o", (dir_ / "x.bod").string()}, kFiringReplyTimeoutMs);
        Cli cli(args, Environment());
        EXPECT_EQ(cli.Finish(), c.status) << cli.err;
        // The alarm and stroke faults strike during excitation, after some progress has been
        // printed, so that output is only searched for Chinese. The faults at identification leave
        // exactly the first progress line.
        if (c.out.empty()) {
            EXPECT_EQ(CjkIn(cli.out), "");
        } else {
            EXPECT_EQ(cli.out, c.out);
        }
        EXPECT_EQ(StartOf(cli.err, c.errStart), c.errStart);
        EXPECT_EQ(CjkIn(cli.err), "");
        // All cases name the same result file. That works because none may create it; one left
        // behind would fail the later cases too.
        EXPECT_FALSE(fs::exists(dir_ / "x.bod"));
    }
    // The port that cannot be opened: nothing was sent.
    const std::string missing = (dir_ / "ttyUSB9").string();
    // The name lies in the scratch folder, where nothing creates it. English comes from the
    // variable this time, and LC_ALL keeps the system's reason in the wording expected below.
    Cli cli(Measure(missing, {}, {"-o", (dir_ / "x.bod").string()}, 200), Environment("en"));
    EXPECT_EQ(cli.Finish(), 2);
    EXPECT_EQ(
        cli.err,
        "The communication port cannot be opened.\n(1) The parameter tool's trace or monitor 2 may be using "
        "it.\n(2) The servo amplifier may not be switched on.\nvexolan-cli: cannot open " +
            missing + ": No such file or directory\n");
}

TEST_F(CliLanguage, WriteAnswersInEnglish) {
    const std::string kRange =
        "The value to be written is out of range.\nCheck the parameter's setting range.\n";
    const std::string kLocked =
        "The parameter cannot be written.\nCheck that the parameter is set to writable.\n";
    Amp amp;
    // Runs one write to the end and hands back the finished process, so that each block can check
    // status, output and errors together. XDG_CONFIG_HOME points at the scratch folder to keep the
    // user's own configuration out of the run.
    const auto write = [&](const std::string& param, const std::string& value) {
        auto cli = std::make_unique<Cli>(
            std::vector<std::string>{"write", "--lang", "en", "--port", amp.path, "--baud", "38400",
                                     "--station", "1", "--timeout-ms", "5000", "--param", param, "--value",
                                     value},
            std::vector<std::string>{"XDG_CONFIG_HOME=" + dir_.string(), "VEXOLAN_LANG="});
        cli->status = cli->Finish();
        return cli;
    };
    {
        auto cli = write("notch2-freq", "135.0");
        EXPECT_EQ(cli->status, 0) << cli->err;
        EXPECT_EQ(cli->out, "The parameter was written.\n");
    }
    {
        auto cli = write("notch1-freq", "2.4");  // out of the amplifier's range
        EXPECT_EQ(cli->status, 3);
        EXPECT_EQ(StartOf(cli->err, kRange), kRange);
        EXPECT_EQ(CjkIn(cli->err), "");
    }
    // Locked only now, since the first write above must succeed and the second must fail for its
    // range, not for the lock.
    amp.proc.Command("lock on");
    {
        auto cli = write("notch1-depth", "40");
        EXPECT_EQ(cli->status, 3);
        EXPECT_EQ(StartOf(cli->err, kLocked), kLocked);
        EXPECT_EQ(CjkIn(cli->err), "");
    }
}

TEST_F(CliLanguage, AnotherLanguageIsAUsageErrorThatSendsNothing) {
    Amp amp;
    const std::string out = (dir_ / "x.bod").string();
    struct Case {
        std::vector<std::string> before, after;
        std::string variable, err;
    };
    // Matching is exact, so "EN" is refused. The message names the source of the bad value, and a
    // valid variable does not rescue a bad option, as the last row shows.
    const Case cases[] = {
        {{"--lang", "xx"},
         {},
         "",
         "vexolan-cli: --lang takes en or zh, not 'xx'\nsee 'vexolan-cli measure --help'\n"},
        {{},
         {"--lang", "EN"},
         "",
         "vexolan-cli: --lang takes en or zh, not 'EN'\nsee 'vexolan-cli measure --help'\n"},
        {{},
         {},
         "de",
         "vexolan-cli: VEXOLAN_LANG takes en or zh, not 'de'\nsee 'vexolan-cli measure --help'\n"},
        {{"--lang", "fr"},
         {},
         "en",
         "vexolan-cli: --lang takes en or zh, not 'fr'\nsee 'vexolan-cli measure --help'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        Cli cli(Measure(amp.path, c.before, c.after), Environment(c.variable));
        EXPECT_EQ(cli.Finish(), 1);
        EXPECT_EQ(cli.out, "");
        EXPECT_EQ(cli.err, c.err);
    }
    {
        // No command has been read when the value is found missing, so the hint names the general
        // help and not that of measure.
        Cli cli({"--lang"}, Environment());
        EXPECT_EQ(cli.Finish(), 1);
        EXPECT_EQ(cli.err, "vexolan-cli: --lang needs a value\nsee 'vexolan-cli --help'\n");
    }
    // One simulator serves all the runs above, so a single check at the end covers them: one
    // request from any of them would move the counter.
    EXPECT_NE(amp.proc.Command("stats").find("requests=0 "), std::string::npos) << amp.proc.Command("stats");
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace vx::test
