/*
 * Runs the vexolan-cli program as a child process and checks its exit status, its two output
 * streams and the files it leaves behind. A test writes its inputs into the fixture's own
 * temporary folder, calls Run, and compares the Result and the files with hand-worked numbers or
 * with what the library functions give when called directly. The statuses expected are 0 for
 * success, 1 for a usage error with a pointer to the help, and 2 for input or output that cannot
 * be used. Later tests take their tables from a simulated amplifier, whose plant formula supplies
 * the expected response. The JSON and CSV helpers keep numbers as text, so that their spelling can
 * be checked as well as their value.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <regex>
#include <set>
#include <span>
#include <sstream>

#include "analysis/acquisition.h"
#include "analysis/difference.h"
#include "analysis/notch.h"
#include "analysis/peaks.h"
#include "analysis/suggest.h"
#include "bode/chart.h"
#include "bode/plot.h"
#include "files/bodfile.h"
#include "files/csvexport.h"
#include "files/qualitytable.h"
#include "files/samplesfile.h"
#include "tests/support/ampmeasure.h"
#include "tests/support/pdfpage.h"
#include "tests/support/tempdir.h"
#include "tools/ampsim/plant.h"

extern char** environ;

namespace vx {
namespace {

namespace fs = std::filesystem;

// The status stays -1 when the program could not be started at all, which no expected status
// matches.
struct Result {
    int status = -1;
    std::string out, err;
};

// Reads bytes unchanged, so CR LF survives for the CSV checks. A file that cannot be opened reads
// as an empty string; comparing two such results proves nothing unless a status or a non-empty
// check comes first.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces whatever the file held. The stream is a temporary that closes at the end of the
// statement, so the bytes are written out before the next Run starts a process that reads them.
void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// GoogleTest builds a new fixture object for each test, so each gets its own folder and file names
// such as r.bod can be reused between tests without clashing.
class Cli : public ::testing::Test {
protected:
    // The names stdout and stderr in this folder belong to Run, which overwrites them each time.
    std::string P(const std::string& name) const { return dir_ / name; }

    // `env` adds to or replaces variables of ours, as "NAME=value".
    Result Run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        // The program's path becomes argv[0], and posix_spawn takes it as a path without searching
        // PATH. The vector was passed by value, so the caller's list keeps its command name in
        // front, which several tests use afterwards.
        args.insert(args.begin(), VX_CLI);
        // The overrides go in first and an inherited variable is added only when no override has
        // its name, so the child never sees both values of one name that was overridden.
        std::vector<std::string> vars = env;
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            const std::string name = var.substr(0, var.find('='));
            // The name is compared together with its equals sign: an override of TZ must not also
            // drop an inherited variable whose name merely begins with TZ.
            if (std::none_of(env.begin(), env.end(),
                             [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; }))
                vars.push_back(var);
        }
        // Pointers into the strings are taken only once the vector is complete, because a later
        // push_back could move the strings and leave the pointers dangling. Both this list and
        // argv must end in a null pointer.
        std::vector<char*> envp;
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The streams go to files rather than pipes, so a long output cannot fill a pipe and block
        // the child while the parent waits for it. Truncation removes the text of the previous Run
        // in the same test.
        posix_spawn_file_actions_addopen(&fa, 1, P("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, P("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        Result r;
        // posix_spawn returns an error number directly, 0 for success, rather than -1 with errno.
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) return r;
        posix_spawn_file_actions_destroy(&fa);
        int ws = 0;
        ::waitpid(pid, &ws, 0);
        // A child killed by a signal is given 128 plus the signal number, as shells do: an abort,
        // signal 6 on Linux, shows as 134 and cannot be mistaken for one of the program's own 0, 1
        // or 2.
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        // Read only after waitpid has returned, when the child has ended and written all it will
        // write.
        r.out = Slurp(P("stdout"));
        r.err = Slurp(P("stderr"));
        return r;
    }

    // An acquisition table with broadband excitation and a response of half its size.
    std::string Samples() {
        // The generator is seeded with a fixed number on each call, so two calls give the same
        // table and results computed from them can be compared byte for byte.
        std::mt19937 rng(4);
        std::uniform_int_distribution<int> u(-12000, 12000);
        AcquisitionBuffer t{};
        for (int k = 0; k < 128; ++k)
            for (int r = 0; r < 3; ++r) {
                // A row holds three columns for each of three runs: the sample index, the response
                // and the excitation. The excitation is drawn before the response is filled in
                // because the response is half of it, rounded to a whole number.
                t[k][3 * r] = k;
                t[k][3 * r + 2] = u(rng);
                t[k][3 * r + 1] = std::round(t[k][3 * r + 2] / 2);
            }
        const std::string path = P("samples.csv");
        Spit(path, FormatAcquisitionTable(t));
        return path;
    }

    // Owns the folder for the life of the fixture; P and the searches for leftover files both go
    // through it.
    const test::TempDir dir_{"vx-cli"};
};

TEST_F(Cli, ComputeWritesABodeDiagramFileWithTheGivenConditions) {
    const Result r = Run({"compute", Samples(), "-o", P("r.bod"), "--mode", "1", "--torque", "120",
                          "--stroke", "7", "--notch", "1", "--ampid", "0xABCD"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    BodFile f;
    std::time_t mtime = 0;
    std::string error;
    ASSERT_EQ(ReadBodFile(P("r.bod"), f, mtime, error), ReadError::None);
    // The size does not depend on how many points are plotted: a .bod file has 4628 bytes, the
    // figure that the refusals of shorter files also mention.
    EXPECT_EQ(fs::file_size(P("r.bod")), 4628u);
    EXPECT_EQ(PlottedCount(f.points), 167);
    // An exact comparison is sound here because 2.44140625 is 625/256, which a double holds
    // without rounding.
    EXPECT_EQ(f.points[0].frequency, 2.44140625);
    // Halving the response gives -6.02 dB and the factor 8191/16384 nearly the same again, so
    // about -12.04 dB is expected. The tolerance leaves room for the rounding of the response to
    // whole numbers.
    EXPECT_NEAR(f.points[0].gain, 20 * std::log10(8191.0 / 16384 / 2), 0.2);
    // The four conditions are in the order mode, torque, stroke, notch, all different from the
    // defaults except that the mode and notch share the value 1.
    EXPECT_EQ(f.conditions, (ExcitationConditions{1, 120, 7, 1}));
    EXPECT_EQ(f.ampId, 0xABCD);
    // Entries after the marker are those of a fresh result set.
    EXPECT_EQ(f.points[191], BodePoint{});
}

TEST_F(Cli, ComputeDefaultsAndCsvByExtension) {
    const std::string samples = Samples();
    ASSERT_EQ(Run({"compute", samples, "-o", P("r.bod")}).status, 0);
    // The extension alone chooses the format, and the upper-case spelling counts as CSV too.
    const Result r = Run({"compute", samples, "-o", P("r.CSV")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = Slurp(P("r.CSV"));
    // No condition was given on the command line, so the text shows compute's defaults: mode 0,
    // torque 50, stroke 3, notch filter 0 and AmpID 0. The search string begins and ends with CR
    // LF so that whole lines are matched.
    EXPECT_NE(csv.find("\r\nmode,0\r\nadditional torque,50\r\npermission stroke,3\r\nnotch "
                       "filter,0\r\nAmpID,0x0000\r\n"),
              std::string::npos);
    // export of the .bod gives the same text as computing straight to CSV.
    ASSERT_EQ(Run({"export", P("r.bod"), "-o", P("e.csv")}).status, 0);
    EXPECT_EQ(Slurp(P("e.csv")), csv);
}

TEST_F(Cli, BadInputExitsTwoAndLeavesTheOldFile) {
    const std::string samples = Samples();
    ASSERT_EQ(Run({"compute", samples, "-o", P("good.bod")}).status, 0);
    Spit(P("old.bod"), "old");
    Spit(P("old.pdf"), "old");
    // Drops the last row. Searching from size - 2 skips the newline that ends the file and finds
    // the one that ends row 127; keeping everything up to and including it leaves 127 complete
    // rows of the 128 needed.
    Spit(P("rows.csv"), Slurp(samples).substr(0, Slurp(samples).rfind('\n', Slurp(samples).size() - 2) + 1));
    Spit(P("short.bod"), std::string(4000, '\0'));
    // The folders carry the extensions of ordinary files, so that the name is accepted and the
    // refusal comes from trying to open or replace a directory.
    fs::create_directory(P("folder.bod"));
    fs::create_directory(P("dir.pdf"));
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // A wrong extension on an input file is bad input and ends with status 2, while a wrong
    // extension on the output name is a usage error with status 1, tested separately. The three
    // bytes in old.bod also make it an input of the wrong size for export.
    const Case cases[] = {
        {{"compute", P("missing.csv"), "-o", P("old.bod")}, "missing.csv"},
        {{"compute", P("rows.csv"), "-o", P("old.bod")}, "127 rows"},
        {{"compute", samples, "-o", P("nofolder/out.bod")}, "cannot create"},
        {{"info", P("short.bod")}, "4000 bytes"},
        {{"info", P("missing.bod")}, "cannot open"},
        {{"compute", dir_.path.string(), "-o", P("old.bod")}, "Is a directory"},
        {{"info", P("folder.bod")}, "Is a directory"},
        {{"render", P("short.bod"), "-o", P("c.png")}, "4000 bytes"},
        {{"export", P("old.bod"), "-o", P("e.csv")}, "4628"},
        {{"export", samples, "-o", P("e.csv")}, "extension"},
        {{"print", P("missing.bod"), "-o", P("p.pdf")}, "cannot open"},
        {{"print", P("folder.bod"), "-o", P("p.pdf")}, "Is a directory"},
        {{"print", P("short.bod"), "-o", P("old.pdf")}, "4000 bytes"},
        {{"print", samples, "-o", P("p.pdf")}, "extension must be bod"},
        {{"print", P("good.bod"), "-o", P("nofolder/p.pdf")}, "cannot create"},
        {{"print", P("good.bod"), "-o", P("dir.pdf")}, "Is a directory"},
        {{"compare", P("good.bod"), P("missing.bod"), "-o", P("c.png")}, "cannot open"},
        {{"compare", P("good.bod"), P("short.bod"), "-o", P("c.png")}, "4000 bytes"},
        {{"compare", P("rows.csv"), "-o", P("c.png")}, "127 rows"},
        {{"compare", P("good.bod"), P("old.pdf"), "-o", P("c.png")},
         "the extension must be bod, BOD, csv or CSV"},
        {{"compare", P("good.bod"), "-o", P("nofolder/c.svg")}, "cannot create"},
        {{"compare", P("good.bod"), "-o", P("dir.pdf")}, "Is a directory"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Exactly one newline means one line of error text, without the help hint that follows a
        // usage error.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The names of existing files were used as output by failing commands, so their contents must
    // still be the original text.
    EXPECT_EQ(Slurp(P("old.bod")), "old");
    EXPECT_FALSE(fs::exists(P("c.png")));
    EXPECT_FALSE(fs::exists(P("e.csv")));
    EXPECT_EQ(Slurp(P("old.pdf")), "old");
    EXPECT_FALSE(fs::exists(P("p.pdf")));
    // No name starting with a dot may remain in the folder, so a write that was given up cannot
    // leave a hidden partial file next to the real ones.
    for (const auto& entry : fs::directory_iterator(dir_.path))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
}

TEST_F(Cli, UsageErrorsExitOne) {
    const std::string samples = Samples();
    // Each line lacks something or holds one unacceptable argument; 65536 is the first AmpID
    // beyond the 16-bit range. The empty list is the one case that gets the full usage text
    // instead of the one-line hint.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"compute", samples},
        {"compute", samples, "-o"},
        {"compute", samples, "-o", P("a.bod"), "--mode", "2"},
        {"compute", samples, "-o", P("a.bod"), "--torque", "abc"},
        {"compute", samples, "-o", P("a.bod"), "--ampid", "65536"},
        {"compute", samples, "-o", P("a.bod"), "--speed", "3"},
        {"compute", samples, samples, "-o", P("a.bod")},
        {"info"},
        {"render", P("a.bod")},
        {"print", P("a.bod")},
        {"print", "-o", P("a.pdf")},
    };
    for (const auto& args : cases) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, 1) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find(args.empty() ? "usage:\n" : "see 'vexolan-cli"), std::string::npos) << r.err;
    }
    // The refused commands named these files as output, so their absence shows that the arguments
    // were judged before anything was written.
    EXPECT_FALSE(fs::exists(P("a.bod")));
    EXPECT_FALSE(fs::exists(P("a.pdf")));
}

TEST_F(Cli, HelpPrintsTheUsageOnStandardOutput) {
    const Result none = Run({});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the usage heading.
    ASSERT_EQ(none.err.rfind("usage:\n", 0), 0u) << none.err;
    for (const char* command : {"compute", "render", "export", "print", "info", "compare", "response",
                                "measure", "write", "peaks", "preview"})
        EXPECT_NE(none.err.find(std::string("\n  vexolan-cli ") + command + " "), std::string::npos)
            << command;
    // Asked for, the overview goes to standard output with status 0; the same text goes to
    // standard error with status 1 when the command is missing. Comparing the two keeps them from
    // drifting apart.
    for (const char* help : {"help", "-h", "--help"}) {
        const Result r = Run({help});
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out, none.err) << help;
        EXPECT_EQ(r.err, "") << help;
    }
}

// Each command's own help, the same from "COMMAND --help" and "help COMMAND", on standard output:
// its usage lines as the overview has them, each option of them explained, and no option its
// command would refuse. --help wins over whatever else the line holds.
TEST_F(Cli, EveryCommandHasItsOwnHelp) {
    const std::string overview = Run({"--help"}).out;
    // An option counts only at the start or after a space or an opening bracket, so a hyphen
    // inside a word is not taken for one. The second group holds the option without that leading
    // character.
    const std::regex usageOption(R"((^|[ \[])(-o|--[a-z][a-z0-9-]*))");
    for (const std::string command : {"compute", "render", "export", "print", "info", "compare", "response",
                                      "measure", "write", "peaks", "preview"}) {
        const Result help = Run({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.err, "") << command;
        ASSERT_EQ(help.out.rfind("usage:\n  vexolan-cli " + command + " ", 0), 0u) << help.out;
        // The first blank line separates the usage lines from the explanations, and both halves
        // are cut at it.
        const std::size_t blank = help.out.find("\n\n");
        ASSERT_NE(blank, std::string::npos) << help.out;
        // The heading and its newline take 7 characters. The length blank - 6 reaches one
        // character past the text, so the final newline is included and a usage line that is
        // merely the beginning of a longer one in the overview does not match.
        const std::string usage = help.out.substr(7, blank - 6);
        EXPECT_NE(overview.find(usage), std::string::npos) << usage;
        EXPECT_EQ(Run({"help", command}).out, help.out) << command;
        const Result mixed = Run({command, "--no-such-option", "--help"});
        EXPECT_EQ(mixed.status, 0) << command;
        EXPECT_EQ(mixed.out, help.out) << command;

        // Collects the options the explanations describe: lines indented by two spaces and
        // starting with a hyphen, with the name running up to the next space. The two loops below
        // then check both directions, that each option in the usage is explained and each
        // explained option is accepted.
        std::set<std::string> explained;
        std::istringstream lines(help.out.substr(blank + 2));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("  -", 0) == 0) explained.insert(line.substr(2, line.find(' ', 2) - 2));
        for (auto it = std::sregex_iterator(usage.begin(), usage.end(), usageOption);
             it != std::sregex_iterator(); ++it)
            EXPECT_EQ(explained.count((*it)[2]), 1u) << command << " " << (*it)[2];
        for (const std::string& option : explained) {
            // Each ends at a usage error or bad input before anything is sent or written.
            const Result r = Run({command, option, P("x")}, {"XDG_CONFIG_HOME=" + P("config")});
            EXPECT_EQ(r.err.find("unknown option"), std::string::npos)
                << command << " " << option << ": " << r.err;
        }
    }
    const Result none = Run({"help", "frobnicate"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "vexolan-cli: unknown command 'frobnicate'\nsee 'vexolan-cli --help'\n");
}

// An output name whose extension the command refuses is a usage error in every command: one line
// and the hint, nothing sent and nothing written.
TEST_F(Cli, RefusedOutputExtensionIsAUsageErrorInEveryCommand) {
    // The inputs are valid, so the extension of the output name is the one thing these commands
    // can object to.
    const std::string samples = Samples();
    ASSERT_EQ(Run({"compute", samples, "-o", P("good.bod")}).status, 0);
    const std::string bod = P("good.bod");
    const std::string bodOrCsv = ": the extension must be bod, BOD, csv or CSV";
    const std::string responseTypes =
        ": the extension must be csv, CSV, json, JSON, or png, svg or pdf in either case";
    // A port that is never opened.
    const std::vector<std::string> link = {"--port",    P("no-port"), "--baud",       "9600",
                                           "--station", "1",          "--timeout-ms", "100"};
    // Puts the command and its complete link settings in front of the arguments under test. The
    // port does not exist, so an attempt to open it before checking the extension would produce a
    // different message.
    const auto measure = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = {"measure"};
        args.insert(args.end(), link.begin(), link.end());
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    };
    // The out field is the file that must not appear, which need not be the one complained of: in
    // the last row m.bod is acceptable and m.jpg is refused, and m.bod must not be written either.
    // The rows with Bod and Csv show that mixed-case spellings of those two are refused.
    const struct {
        std::vector<std::string> args;
        std::string out, message;
    } cases[] = {
        {{"compute", samples, "-o", P("out.txt")}, P("out.txt"), P("out.txt") + bodOrCsv},
        {{"compute", samples, "-o", P("out.Bod")}, P("out.Bod"), P("out.Bod") + bodOrCsv},
        {{"render", bod, "-o", P("c.jpg")}, P("c.jpg"), P("c.jpg") + ": the extension must be png"},
        {{"export", bod, "-o", P("e.bod")}, P("e.bod"), P("e.bod") + ": the extension must be csv or CSV"},
        {{"print", bod, "-o", P("p.png")}, P("p.png"), P("p.png") + ": the extension must be pdf"},
        {{"print", bod, "-o", P("p.pdf.txt")},
         P("p.pdf.txt"),
         P("p.pdf.txt") + ": the extension must be pdf"},
        {{"compare", bod, "-o", P("a.jpg")},
         P("a.jpg"),
         P("a.jpg") + ": the extension must be png, svg or pdf (either case)"},
        {{"response", samples, "-o", P("a.txt")}, P("a.txt"), P("a.txt") + responseTypes},
        {{"response", samples, "-o", P("a.Csv")}, P("a.Csv"), P("a.Csv") + responseTypes},
        {{"preview", bod, "--with-notch", "500:20", "-o", P("n.txt")}, P("n.txt"), P("n.txt") + bodOrCsv},
        {{"preview", "--raw", samples, "--with-notch", "500:20", "-o", P("n.BOD.txt")},
         P("n.BOD.txt"),
         P("n.BOD.txt") + bodOrCsv},
        {measure({"-o", P("m.txt")}), P("m.txt"), P("m.txt") + bodOrCsv},
        {measure({"-o", P("m.bod"), "--png", P("m.jpg")}), P("m.bod"),
         P("m.jpg") + ": the extension must be png"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, "vexolan-cli: " + c.message + "\nsee 'vexolan-cli " + c.args[0] + " --help'\n");
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_FALSE(fs::exists(c.out)) << c.out;
    }
}

// All commands read their arguments by the same rules; a usage error is one line and then where
// the command's help is, on standard error.
TEST_F(Cli, ArgumentRulesHoldInEveryCommand) {
    const std::string samples = Samples();
    ASSERT_EQ(Run({"compute", samples, "-o", P("r.bod")}).status, 0);
    const std::string bod = P("r.bod");
    // A port that is never opened: every case fails before anything is sent.
    const std::string port = P("no-port");
    // The arguments under test go after a complete, valid command line. An option repeated there
    // is therefore its second appearance, and any other complaint comes from the added arguments
    // rather than from something missing.
    auto measure = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = {"measure", "--port",       port,  "--baud", "9600",    "--station",
                                         "1",       "--timeout-ms", "100", "-o",     P("a.bod")};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    };
    // The same arrangement for a file command, with a readable table as input.
    auto compute = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = {"compute", samples, "-o", P("a.bod")};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    };
    const std::string ampidRange = "--ampid takes a whole number from 0 to 65535";
    const std::string notchForm =
        "--notch-preview takes HZ:DB, a frequency above 0 and up to 1000000 Hz and a depth from 0 to 40 dB, "
        "such as 500:20 or 512.5:7.5, not ";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Some rows have more than one fault and so fix which is reported. The line with just measure
    // and --port lacks the other link settings, yet the missing value is named: the line is parsed
    // before required options are looked for. A lone hyphen is an ordinary argument and is refused
    // as one too many, whereas a double hyphen is an unknown option. An empty file name counts as
    // no input.
    const Case cases[] = {
        // An option given twice.
        {compute({"--torque", "1", "--torque", "2"}), "--torque given twice"},
        {{"render", bod, "-o", P("a.png"), "-o", P("b.png")}, "-o given twice"},
        {{"export", bod, "-o", P("a.csv"), "-o", P("b.csv")}, "-o given twice"},
        {{"print", bod, "-o", P("a.pdf"), "-o", P("b.pdf")}, "-o given twice"},
        {measure({"--port", port}), "--port given twice"},
        {{"write", "--port", port, "--param", "notch1-depth", "--param", "notch2-depth", "--value", "1"},
         "--param given twice"},
        // Another command's option.
        {{"info", bod, "-o", P("a.csv")}, "unknown option -o"},
        {{"render", bod, "-o", P("a.png"), "--torque", "1"}, "unknown option --torque"},
        {{"print", bod, "-o", P("a.pdf"), "--png", P("a.png")}, "unknown option --png"},
        {measure({"--ampid", "1"}), "unknown option --ampid"},
        {{"write", "--port", port, "--raw", P("a.csv")}, "unknown option --raw"},
        // Name and value are two arguments, and there is no end-of-options marker.
        {compute({"--torque=5"}), "unknown option --torque=5"},
        {{"render", bod, "-o" + P("a.png")}, "unknown option -o" + P("a.png")},
        {{"compute", "--", samples, "-o", P("a.bod")}, "unknown option --"},
        {compute({"-h"}), "unknown option -h"},
        // A value missing at the end.
        {{"compute", samples, "--ampid"}, "--ampid needs a value"},
        {{"export", bod, "-o"}, "-o needs a value"},
        {{"measure", "--port"}, "--port needs a value"},
        {{"write", "--port", port, "--value"}, "--value needs a value"},
        // The argument after an option is its value, even when it starts with '-'.
        {compute({"--torque", "-5"}), "--torque takes a whole number from 0 to 200"},
        {compute({"--mode", "--torque"}), "--mode takes a whole number from 0 to 1"},
        {measure({"--stroke", "-1"}), "--stroke takes a whole number from 1 to 30"},
        // File commands take one input file, link commands none.
        {{"compute", samples, samples, "-o", P("a.bod")}, "unexpected argument " + samples},
        {{"info", bod, bod}, "unexpected argument " + bod},
        {measure({"extra"}), "unexpected argument extra"},
        {{"write", "-", "--port", port}, "unexpected argument -"},
        {{"compute", "-o", P("a.bod")}, "no input file given"},
        {{"render", "-o", P("a.png")}, "no input file given"},
        {{"export", "", "-o", P("a.csv")}, "no input file given"},
        {{"print", "-o", P("a.pdf")}, "no input file given"},
        {{"print", bod, bod, "-o", P("a.pdf")}, "unexpected argument " + bod},
        {{"compare", "-o", P("a.png"), "--diff"}, "no input file given"},
        // compare: the notch it previews.
        {{"compare", bod, bod}, "compare needs -o CHART.png|CHART.svg|CHART.pdf"},
        {{"compare", bod, "-o", P("a.png"), "--diff", "--diff"}, "--diff given twice"},
        {{"compare", bod, "-o", P("a.png"), "--notch-preview", "500"}, notchForm + "\"500\""},
        {{"compare", bod, "-o", P("a.png"), "--notch-preview", "500:40.5"}, notchForm + "\"500:40.5\""},
        {{"compare", bod, "-o", P("a.png"), "--notch-preview", "0:20"}, notchForm + "\"0:20\""},
        {{"compare", bod, "-o", P("a.png"), "--notch-preview", "500:20", "--notch-preview", "300:6"},
         "--notch-preview given twice"},
        {{"compare", bod, "-o", P("a.png"), "--curves", "--curves"}, "--curves given twice"},
        // response: tables only.
        {{"response", samples}, "response needs -o OUT.csv|OUT.json|OUT.png|OUT.svg|OUT.pdf"},
        {{"response", "-o", P("a.csv")}, "no input file given"},
        {{"response", samples, "-o", P("a.csv"), "--curves"}, "unknown option --curves"},
        // Whole numbers: decimal, and 0x hex for --ampid only.
        {compute({"--ampid", "0x"}), ampidRange},
        {compute({"--ampid", "0x10000"}), ampidRange},
        {compute({"--ampid", "0x-1"}), ampidRange},
        {compute({"--ampid", "0x-0"}), ampidRange},
        {compute({"--ampid", "-0x1"}), ampidRange},
        {compute({"--ampid", "0x 1"}), ampidRange},
        {compute({"--ampid", " 1"}), ampidRange},
        {compute({"--ampid", "+1"}), ampidRange},
        {compute({"--ampid", "0b1"}), ampidRange},
        {compute({"--ampid", "1e3"}), ampidRange},
        {compute({"--ampid", ""}), ampidRange},
        {compute({"--ampid", "99999999999999999999"}), ampidRange},
        {measure({"--torque", "0x10"}), "--torque takes a whole number from 1 to 200"},
        {{"measure", "--port", port, "--baud", "9600", "--station", "0x1", "--timeout-ms", "100", "-o",
          P("a.bod")},
         "--station takes a whole number from 1 to 31"},
        {{"write", "--port", port, "--baud", "9600", "--station", "1", "--timeout-ms", "100", "--param",
          "notch1-depth", "--value", "0x1"},
         "--value takes a depth in dB, a whole number from 0 to 40"},
        {{"frobnicate", "-o", P("a.bod")}, "unknown command 'frobnicate'"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        // An unknown command has no help of its own, so its hint points to the general help.
        const std::string help = c.args[0] == "frobnicate" ? "vexolan-cli" : "vexolan-cli " + c.args[0];
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, "vexolan-cli: " + c.message + "\nsee '" + help + " --help'\n");
        EXPECT_EQ(r.out, "") << c.message;
    }
    // Every name that a refused line could have used for its output, including the second name
    // after a repeated -o.
    for (const char* name : {"a.bod", "a.png", "b.png", "a.csv", "b.csv", "a.pdf", "b.pdf"})
        EXPECT_FALSE(fs::exists(P(name))) << name;
}

// Two results 6 dB apart, overlaid: each format by its extension, the legend with the file
// names, the difference and the preview only when asked.
TEST_F(Cli, CompareOverlaysTheFilesInTheFormatOfItsExtension) {
    for (const auto& [name, offset] : {std::pair{"a.bod", 0.0}, std::pair{"b.bod", 6.0}}) {
        BodFile f;
        // 167 points spread evenly over the logarithm of the frequency, from 2 Hz at i = 0 to 2 x
        // 1000 = 2000 Hz at i = 166. The second file is 6 dB above the first, and both have the
        // same 12 dB spike at point 100.
        for (int i = 0; i < 167; ++i)
            f.points[i] = BodePoint{2 * std::pow(1000.0, i / 166.0), -20 + offset + (i == 100 ? 12 : 0), -90};
        // The marker ends the plotted points; without it the unused entries behind them would not
        // be told apart from the curve.
        f.points[167].frequency = kEndMarkerFrequency;
        std::string error;
        ASSERT_TRUE(WriteBodFile(P(name), f, error)) << error;
    }
    // An SVG keeps its labels as text, so those rows can look for strings; the PNG and PDF rows
    // have empty lists and are checked by type and size. The character U+2212 is the minus sign
    // between the two file names of a difference, so its absence shows that no difference was
    // drawn.
    const struct {
        std::vector<std::string> extra;
        const char* out;
        std::vector<std::string> present, absent;
    } cases[] = {
        {{}, "c.svg", {"a.bod", "b.bod"}, {"\u2212", "陷波"}},
        {{"--diff"}, "d.SVG", {"b.bod \u2212 a.bod"}, {"陷波"}},
        {{"--notch-preview", "512.5:7.5"}, "n.svg", {"陷波", " 512.5 ", "Hz/7.5 dB"}, {"\u2212"}},
        {{"--diff", "--notch-preview", "500:20"}, "c.png", {}, {}},
        {{}, "c.PDF", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"compare", P("a.bod"), P("b.bod"), "-o", P(c.out)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = Run(args);
        ASSERT_EQ(r.status, 0) << c.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        const std::string bytes = Slurp(P(c.out));
        // The extension is compared in the spelling used in the table. A row renamed from c.PDF to
        // c.pdf would fall through to the SVG branch and fail there.
        const std::string ext = fs::path(c.out).extension().string();
        if (ext == ".png") {
            QImage png;
            ASSERT_TRUE(png.loadFromData(QByteArray::fromStdString(bytes), "PNG"));
            EXPECT_EQ(png.size(), QSize(1000, 700));
        } else if (ext == ".PDF") {
            EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
            const QString info = test::RunTool("pdfinfo", {QString::fromStdString(P(c.out))});
            EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+1000 x 700 pts")))
                << info.toStdString();
        } else {
            EXPECT_NE(bytes.find("<svg"), std::string::npos);
        }
        for (const auto& text : c.present)
            EXPECT_NE(bytes.find(text), std::string::npos) << c.out << ": " << text;
        for (const auto& text : c.absent)
            EXPECT_EQ(bytes.find(text), std::string::npos) << c.out << ": " << text;
    }
    // A file compared with itself: its difference is zero everywhere.
    EXPECT_EQ(Run({"compare", P("a.bod"), P("a.bod"), "-o", P("same.png"), "--diff"}).status, 0);
}

TEST_F(Cli, AmpIdIsDecimalOr0xHex) {
    const std::string samples = Samples();
    // Leading zeros do not make a number octal: 010 is ten, not eight. Both spellings of the hex
    // prefix are taken, and 65535 is the upper limit in either notation.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"65535", 65535}, {"0XFFFF", 65535}, {"0xffff", 65535}, {"0x00ff", 255}, {"010", 10}, {"0x0", 0},
    };
    for (const auto& [text, value] : cases) {
        // Each round writes to the same name, so this also needs an existing output file to be
        // replaced.
        const Result r = Run({"compute", samples, "-o", P("a.bod"), "--ampid", text});
        ASSERT_EQ(r.status, 0) << text << ": " << r.err;
        BodFile f;
        std::time_t mtime = 0;
        std::string error;
        ASSERT_EQ(ReadBodFile(P("a.bod"), f, mtime, error), ReadError::None) << text;
        EXPECT_EQ(f.ampId, value) << text;
    }
}

TEST_F(Cli, RenderDrawsWhatTheWindowDrawsAfterOpening) {
    ASSERT_EQ(Run({"compute", Samples(), "-o", P("r.bod")}).status, 0);
    const Result r = Run({"render", P("r.bod"), "-o", P("c.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The window's chart is 500 x 400 pixels, smaller than the 1000 x 700 that compare draws.
    QImage png(QString::fromStdString(P("c.png")));
    ASSERT_EQ(png.size(), QSize(500, 400));

    BodFile f;
    std::time_t mtime = 0;
    std::string error;
    ASSERT_EQ(ReadBodFile(P("r.bod"), f, mtime, error), ReadError::None);
    // Only the plotted points are handed over, as the file holds no more of the result; the chart
    // drawn from them is the reference image.
    BodeResultSet result{};
    result.plottedPoints = f.points;
    BodeChart chart;
    chart.RedrawFromPlotted(result);
    // An image equality test also compares pixel formats, and the PNG reader chooses its own, so
    // the loaded image is converted before the comparison.
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), chart.ChartBitmap());
}

// The chart as the window draws it after opening the file.
QImage ChartOf(const std::string& bod) {
    BodFile f;
    std::time_t mtime = 0;
    std::string error;
    // A file that does not read gives a null image, which the caller's size check turns into a
    // failure.
    if (ReadBodFile(bod, f, mtime, error) != ReadError::None) return {};
    BodeResultSet result{};
    result.plottedPoints = f.points;
    BodeChart chart;
    chart.RedrawFromPlotted(result);
    return chart.ChartBitmap();
}

// At 300 dots per inch one dot is 72/300 of a point.
constexpr double kPointsPerDot = 72.0 / 300.0;

// The page is laid out in dots for a 300-dpi printer and printed through a 300-dpi device, so
// the PDF shows it at the size such a printer gave it: the chart 2000 x 1600 dots, 480 x 384 pt.
TEST_F(Cli, PrintPutsTheChartOnThePageAt300DotsPerInch) {
    ASSERT_EQ(Run({"compute", Samples(), "-o", P("r.bod")}).status, 0);
    // An existing page is there beforehand, so the print has to replace it.
    Spit(P("page.pdf"), "old");
    const Result r = Run({"print", P("r.bod"), "-o", P("page.pdf")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    const std::string pdf = P("page.pdf");
    ASSERT_EQ(Slurp(pdf).substr(0, 5), "%PDF-");
    EXPECT_EQ(test::PdfPageCount(pdf), 1);
    // A4 as the PDF's page box gives it, in whole points.
    EXPECT_EQ(test::PdfPageSize(pdf), QSizeF(595, 842));

    // One image, stored without loss and without smoothing: the 500 x 400 chart with every pixel
    // repeated four times across and down.
    const std::vector<test::PdfImage> images = test::PdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 2000);
    EXPECT_EQ(images[0].height, 1600);
    EXPECT_EQ(images[0].encoding, QStringLiteral("image")) << "not JPEG";
    EXPECT_FALSE(images[0].interpolated);
    EXPECT_NEAR(images[0].xPpi, 300, 0.5);
    EXPECT_NEAR(images[0].yPpi, 300, 0.5);
    const QImage chart = ChartOf(P("r.bod"));
    ASSERT_EQ(chart.size(), QSize(500, 400));
    const std::vector<QImage> stored = test::PdfImagePixels(pdf);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].size(), QSize(2000, 1600));
    // Each chart pixel covers a 4 x 4 block, so the stored pixel (7, 9) must equal the chart pixel
    // (1, 2) by whole-number division. Mismatches are counted into one number because separate
    // expectations for 3.2 million pixels could bury the result in messages.
    int wrong = 0;
    for (int y = 0; y < 1600; ++y)
        for (int x = 0; x < 2000; ++x) wrong += stored[0].pixel(x, y) != chart.pixel(x / 4, y / 4);
    EXPECT_EQ(wrong, 0);

    // On the page as a reader draws it at 300 dpi: 2000 x 1600 pixels (a reader may round an
    // edge outwards), its left edge that of the texts.
    const QImage page = test::PdfRender(pdf, 300);
    ASSERT_FALSE(page.isNull());
    auto white = [&](int x, int y) { return page.pixel(x, y) == qRgb(255, 255, 255); };
    // At 300 dots per inch a pixel of the rendered page is one dot of the layout, so this row is
    // 1000 dots down, in the midst of a chart 1600 dots high.
    const int row = 1000;  // across the chart, whatever the margins
    int left = 0;
    while (left < page.width() && white(left, row)) ++left;
    // The right and bottom edges are kept as one past the last coloured pixel, so that subtracting
    // left and top gives the size directly.
    int right = page.width();
    while (right > left && white(right - 1, row)) --right;
    // The chart's frame runs down its left edge.
    int top = row;
    while (top > 0 && !white(left + 1, top - 1)) --top;
    int bottom = row;
    while (bottom < page.height() && !white(left + 1, bottom)) ++bottom;
    EXPECT_NEAR(right - left, 2000, 1);
    EXPECT_NEAR(bottom - top, 1600, 1);
    const std::vector<test::PdfLine> lines = test::PdfLines(pdf);
    ASSERT_FALSE(lines.empty());
    // The text position is in points; dividing by 0.24 turns it into dots, the unit in which the
    // chart's edge was found.
    EXPECT_NEAR(lines[0].xMin / kPointsPerDot, left, 1) << "the chart's left edge is the date line's";
}

// The texts on 40-dot lines in a 30-dot font, at 300 dpi: 9.6 pt apart, 7.2 pt high; the date
// line the file's time stamp in the user's locale, the name as the window shows it.
TEST_F(Cli, PrintWritesTheTextsInTheDotsLayout) {
    const std::string bod = P("x.bod");
    ASSERT_EQ(Run({"compute", Samples(), "-o", bod, "--mode", "1", "--torque", "120", "--stroke", "7",
                   "--notch", "1", "--ampid", "0xABCD"})
                  .status,
              0);
    // 2026-12-16 14:05:09 UTC; the page shows the two-second stamp.
    const std::time_t stamp = 1797429909;
    // Checks the literal against the calendar date, so a mistyped number fails here rather than as
    // a puzzling date on the page.
    ASSERT_EQ(QDateTime(QDate(2026, 12, 16), QTime(14, 5, 9), Qt::UTC).toSecsSinceEpoch(), stamp);
    // Set after compute has written the file and before print reads it, since writing would
    // replace the time stamp.
    fs::last_write_time(bod,
                        fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(stamp)));

    // The date line depends on time zone and locale, so both are fixed for the child. The page
    // then shows day, month and two-digit year in the German order, whatever the tester's own
    // settings are.
    const Result r = Run({"print", bod, "-o", P("x.pdf")}, {"TZ=UTC", "LC_ALL=de_DE.UTF-8"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pdf = P("x.pdf");
    const std::vector<test::PdfLine> lines = test::PdfLines(pdf);
    // The values given to compute come back in words; the AmpID 0xABCD appears in decimal as
    // 43981.
    const QString want[] = {"16.12.26 14:05:08", "x.bod",
                            "加振条件",          "加振模式：上下",
                            "加振转矩：120﹪",   "许可回转数：7回转",
                            "陷波滤波器：有效",  "伺服放大器ID编码：43981"};
    const int dotsDown[] = {0, 40, 1680, 1720, 1760, 1800, 1840, 1880};
    const int dotsAcross[] = {0, 0, 0, 40, 40, 40, 40, 40};
    ASSERT_EQ(lines.size(), std::size(want));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, want[i]);
        // Every line in the one font: its box sits where its dots put it.
        EXPECT_NEAR(lines[i].yMin - lines[0].yMin, dotsDown[i] * kPointsPerDot, 0.01) << i;
        EXPECT_NEAR(lines[i].xMin - lines[0].xMin, dotsAcross[i] * kPointsPerDot, 0.01) << i;
    }
    const std::vector<double> sizes = test::PdfTextSizes(Slurp(pdf));
    ASSERT_FALSE(sizes.empty());
    for (const double size : sizes) EXPECT_NEAR(size, 30 * kPointsPerDot, 1e-6);
    const std::vector<test::PdfFont> fonts = test::PdfFonts(pdf);
    ASSERT_FALSE(fonts.empty());
    // With the fonts embedded, the Chinese texts do not depend on the fonts of the computer that
    // shows the page.
    for (const test::PdfFont& font : fonts) EXPECT_TRUE(font.embedded) << font.name.toStdString();
}

TEST_F(Cli, InfoSummarisesAFile) {
    BodFile f;
    // All 192 entries get plausible frequencies, and then the marker is put at index 167. An
    // implementation that ignored the marker would count too many points and report a later last
    // frequency.
    for (int k = 0; k < 192; ++k) f.points[k] = BodePoint{2.44140625 * (k + 1), 0, 0};
    f.points[167].frequency = 65535.0;
    // A mode of 2 is outside the accepted 0 to 1, but info describes what the file holds: it says
    // so and still succeeds.
    f.conditions = ExcitationConditions{2, 0, 30, 1};
    f.ampId = 43981;
    std::string error;
    ASSERT_TRUE(WriteBodFile(P("i.bod"), f, error));
    const Result r = Run({"info", P("i.bod")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("mode: 2  (out of range"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("torque: 0\n"), std::string::npos);
    EXPECT_NE(r.out.find("AmpID: 0xABCD (43981)\n"), std::string::npos);
    EXPECT_NE(r.out.find("points: 167\n"), std::string::npos);
    EXPECT_NE(r.out.find("first frequency: 2.441406E+00 Hz\n"), std::string::npos);
    EXPECT_NE(r.out.find("last frequency: 4.077148E+02 Hz\n"), std::string::npos);  // 167 x 2.44140625
}

TEST_F(Cli, ExportKeepsStartValuesForFieldsOutOfRange) {
    BodFile f;
    // With the marker in the first entry the file has no points, which must not stop the export.
    f.points[0].frequency = 65535.0;
    // Mode 5, stroke 40 and AmpID 70000 are out of range and become 0, while torque 100 and the
    // notch are kept. The stroke falls back to 0, not to the 3 that compute uses when the option
    // is absent.
    f.conditions = ExcitationConditions{5, 100, 40, 1};
    f.ampId = 70000;
    std::string error;
    ASSERT_TRUE(WriteBodFile(P("x.bod"), f, error));
    ASSERT_EQ(Run({"export", P("x.bod"), "-o", P("x.csv")}).status, 0);
    const std::string csv = Slurp(P("x.csv"));
    EXPECT_NE(csv.find("\r\nmode,0\r\nadditional torque,100\r\npermission stroke,0\r\nnotch "
                       "filter,1\r\nAmpID,0x0000\r\n"),
              std::string::npos)
        << csv.substr(csv.size() - 120);
}

// Peaks and preview.

void WriteBod(const std::string& path, const std::vector<BodePoint>& curve,
              ExcitationConditions conditions = {}, std::int32_t ampId = 0) {
    BodFile f;
    std::copy(curve.begin(), curve.end(), f.points.begin());
    // The marker goes directly behind the curve, so a curve must be at least one point shorter
    // than the array. An empty curve is fine and puts the marker first.
    f.points[curve.size()].frequency = 65535.0;
    // What a result held before, after the marker.
    for (std::size_t k = curve.size() + 1; k < f.points.size(); ++k)
        f.points[k] = BodePoint{double(k), -double(k), 0.5 * double(k)};
    f.conditions = conditions;
    f.ampId = ampId;
    std::string error;
    ASSERT_TRUE(WriteBodFile(path, f, error)) << error;
}

BodFile ReadBack(const std::string& path) {
    BodFile f;
    std::time_t mtime = 0;
    std::string error;
    // A fatal assertion needs a function that returns void, so this one records the failure and
    // goes on; the caller then compares against a file that did not fully read.
    EXPECT_EQ(ReadBodFile(path, f, mtime, error), ReadError::None) << path;
    return f;
}

// A bump of the gain over the point index k: sign * max(0, height - (k - (centre + offset))^2) dB.
struct Bump {
    // The centre is the index of the highest sample and the offset moves the true vertex between
    // samples. For centre 88, offset 0.3 and height 12.09 the vertex lies at 88.3 and the sample
    // at 88 reads 12.09 - 0.09 = 12 dB.
    int centre;
    double offset, height, sign;
};

// Gains flat at 0 dB with bumps, on frequencies 10^(0.3 + 0.02 k) Hz. The three points around a
// bump's top lie on one parabola over log frequency, so its vertex is the bump's own centre
// and height.
std::vector<BodePoint> BumpCurve(const std::vector<Bump>& bumps, int points = 150) {
    std::vector<BodePoint> curve;
    for (int k = 0; k < points; ++k) {
        double gain = 0;
        // Bumps are summed, so they must not overlap if each is to keep its own height. A bump
        // reaches the square root of its height to either side: in the fixture the widest
        // neighbours reach 4.9 and 5.02 points, well within their spacing of about 12.
        for (const Bump& b : bumps) {
            const double d = double(k - b.centre) - b.offset;
            gain += b.sign * std::max(0.0, b.height - d * d);
        }
        curve.push_back(BodePoint{std::pow(10.0, 0.3 + 0.02 * k), gain, 0});
    }
    return curve;
}

// Worked by hand with the topographic prominence, from the sampled tops (height - offset^2):
// resonances 12, 23.9375, 12 and anti-resonances 10, 25 deep, in the order R D R D R, so that
// the 0 dB between two bumps is never a peak of its own. The outer resonances see 0 dB towards
// the edge: 12 each; the middle one sees the shallower dip: 23.9375 + 10; the first dip sees the
// lower of its neighbours: 10 + 12; the second the lower of the highest on either side: 25 + 12.
// The vertex is at 10^(0.3 + 0.02 (centre + offset)) Hz with gain sign * height.
const std::vector<Bump> kPeakFixture = {
    {88, 0.3, 12.09, +1},    // 116.4126 Hz, 12.09 dB, prominence 12
    {100, 0.2, 10.04, -1},   // 201.3724 Hz, -10.04 dB, prominence 22: the lowest anti-resonance
    {112, -0.25, 24, +1},    // 342.7678 Hz, 24 dB, prominence 33.9375
    {124, -0.4, 25.16, -1},  // 591.5616 Hz, -25.16 dB, prominence 37
    {136, 0.3, 12.09, +1},   // 1061.696 Hz, 12.09 dB, prominence 12 as the first: after it
};

// The JSON text with each number replaced by '#'; the numbers as written go to `numbers`.
std::string JsonSkeleton(const std::string& json, std::vector<std::string>& numbers) {
    std::string out;
    std::size_t i = 0;
    while (i < json.size()) {
        // Strings are copied whole, so the digit in a key such as notch1 is not taken for a
        // number. Escaped quotes are not recognised; the keys compared here have none.
        const char c = json[i];
        std::size_t end = i + 1;
        if (c == '"') {
            // Without a closing quote the search gives npos, and the minimum then makes the string
            // run to the end of the text instead of past it.
            end = std::min(json.find('"', i + 1), json.size() - 1) + 1;
            out += json.substr(i, end - i);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // Takes the longest run of characters that can occur in a number, so a malformed one
            // is collected whole and fails IsJsonNumber afterwards instead of being split into two
            // that pass.
            end = std::min(json.find_first_not_of("0123456789.eE+-", i), json.size());
            numbers.push_back(json.substr(i, end - i));
            out += '#';
        } else {
            out += c;
        }
        i = end;
    }
    return out;
}

bool IsJsonNumber(const std::string& text) {
    // The JSON form of a number: no leading plus, no leading zero before other digits, and digits
    // on both sides of a decimal point. Words such as nan and inf do not match either.
    static const std::regex kNumber(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
    return std::regex_match(text, kNumber);
}

double ParsedNumber(const std::string& text) {
    // Text that holds no number leaves NaN, which fails the comparisons made with it. The
    // conversion ignores the locale, and it stops at the first character that does not belong, so
    // it does not by itself prove that the text is only a number.
    double v = std::nan("");
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

TEST_F(Cli, PeaksAsJsonStrongestFirstWithTheSuggestedSettings) {
    const std::vector<BodePoint> curve = BumpCurve(kPeakFixture);
    WriteBod(P("p.bod"), curve);
    const Result r = Run({"peaks", "--json", P("p.bod")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> numbers;
    const std::string peak = R"({"frequency_hz":#,"gain_db":#,"prominence_db":#})";
    // The layout is compared apart from the values, which fixes the order of the keys and the
    // absence of spaces. Five peaks with three numbers each and five settings make the 20 numbers
    // expected below.
    EXPECT_EQ(
        JsonSkeleton(r.out, numbers),
        R"({"resonances":[)" + peak + "," + peak + "," + peak + R"(],"anti_resonances":[)" + peak + "," +
            peak +
            R"(],"suggested":{"notch1":{"frequency_hz":#,"depth_db":#},"notch2":{"frequency_hz":#,"depth_db":#},)"
            R"("antires0":{"frequency_hz":#}}})"
            "\n");
    ASSERT_EQ(numbers.size(), 20u) << r.out;
    for (const std::string& n : numbers) EXPECT_TRUE(IsJsonNumber(n)) << n;

    // The frequency at a point index of the fixture, whole or not: for 111.75 it is 10^(0.3 +
    // 2.235) = 342.77 Hz, the vertex of the bump centred on 112 with offset -0.25.
    const auto hz = [](double k) { return std::pow(10.0, 0.3 + 0.02 * k); };
    const double peaks[15] = {
        hz(111.75), 24,     33.9375,  // the most prominent resonance
        hz(88.3),   12.09,  12,       // equal prominence: the lower frequency first
        hz(136.3),  12.09,  12,       //
        hz(123.6),  -25.16, 37,       // anti-resonances by prominence too
        hz(100.2),  -10.04, 22,
    };
    // The tolerance is relative for values above 1 and absolute below, so that large frequencies
    // and small gains are held to comparable precision.
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(ParsedNumber(numbers[std::size_t(i)]), peaks[i], 1e-9 * std::max(1.0, std::abs(peaks[i])))
            << i;
    // Notch 1 at 342.77 Hz in 10 Hz steps, 33.94 dB deep in whole dB; notch 2 at 116.41 Hz,
    // 12 dB; anti-resonance 0 the lowest, 201.372 Hz, in 0.1 Hz steps.
    const std::vector<std::string> settings(numbers.begin() + 15, numbers.end());
    // Compared as text: whole settings must be written without a decimal point, and 342.77 Hz
    // rounded to 10 Hz must read 340.
    EXPECT_EQ(settings, (std::vector<std::string>{"340", "34", "120", "12", "201.4"}));

    // Each number reads back as the value found.
    const CurvePeaks found = FindPeaks(std::span<const BodePoint>(curve));
    std::vector<CurvePeak> ordered = ByProminence(found.resonances);
    for (const CurvePeak& p : ByProminence(found.antiResonances)) ordered.push_back(p);
    ASSERT_EQ(ordered.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // Equality, not nearness: this holds only when enough digits are written to restore the
        // same double.
        EXPECT_EQ(ParsedNumber(numbers[3 * i]), ordered[i].frequencyHz) << numbers[3 * i];
        EXPECT_EQ(ParsedNumber(numbers[3 * i + 1]), ordered[i].gainDb) << numbers[3 * i + 1];
        EXPECT_EQ(ParsedNumber(numbers[3 * i + 2]), ordered[i].prominenceDb) << numbers[3 * i + 2];
    }
}

TEST_F(Cli, PeaksAsJsonWithoutPeaksGivesEmptyListsAndNull) {
    const std::string none =
        R"({"resonances":[],"anti_resonances":[],"suggested":{"notch1":null,"notch2":null,"antires0":null}})";
    const std::string peak = R"({"frequency_hz":#,"gain_db":#,"prominence_db":#})";
    struct Case {
        const char* name;
        std::vector<BodePoint> curve;
        std::string skeleton;
    };
    // The bumps of 2.9 dB lie just under the least prominence reported. A single peak also shows
    // that each unused setting is an explicit null while the other kind of peak keeps its empty
    // list.
    const Case cases[] = {
        {"flat", BumpCurve({}), none},
        {"no points", {}, none},
        {"a bump of less than 3 dB", BumpCurve({{60, 0, 2.9, +1}, {90, 0, 2.9, -1}}), none},
        {"one resonance", BumpCurve({{60, 0, 9, +1}}),
         R"({"resonances":[)" + peak +
             R"(],"anti_resonances":[],"suggested":{"notch1":{"frequency_hz":#,"depth_db":#},"notch2":null,)"
             R"("antires0":null}})"},
        {"one anti-resonance", BumpCurve({{60, 0, 9, -1}}),
         R"({"resonances":[],"anti_resonances":[)" + peak +
             R"(],"suggested":{"notch1":null,"notch2":null,"antires0":{"frequency_hz":#}}})"},
    };
    for (const Case& c : cases) {
        WriteBod(P("p.bod"), c.curve);
        // The flag stands after the file here and before it in the test above; both orders must
        // work.
        const Result r = Run({"peaks", P("p.bod"), "--json"});
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        std::vector<std::string> numbers;
        EXPECT_EQ(JsonSkeleton(r.out, numbers), c.skeleton + "\n") << c.name;
    }
}

TEST_F(Cli, PeaksForPeopleIsATableAndTheSettingsByTheirWriteNames) {
    WriteBod(P("p.bod"), BumpCurve(kPeakFixture));
    WriteBod(P("flat.bod"), BumpCurve({}));
    // The whole text is compared, with its column widths and rounding: 342.7678 Hz appears as
    // 342.8 and a prominence of 33.9375 as 33.94. The settings follow their own steps and are not
    // the rounded table values. Without peaks, each setting is still listed, with the word none.
    const std::pair<std::string, std::string> cases[] = {
        {P("p.bod"),
         "resonances, strongest first:\n"
         "  frequency [Hz]  gain [dB]  prominence [dB]\n"
         "           342.8      24.00            33.94\n"
         "           116.4      12.09            12.00\n"
         "          1061.7      12.09            12.00\n"
         "anti-resonances, strongest first:\n"
         "  frequency [Hz]  gain [dB]  prominence [dB]\n"
         "           591.6     -25.16            37.00\n"
         "           201.4     -10.04            22.00\n"
         "suggested settings:\n"
         "  notch1-freq   340\n"
         "  notch1-depth  34\n"
         "  notch2-freq   120\n"
         "  notch2-depth  12\n"
         "  antires0      201.4\n"},
        {P("flat.bod"),
         "resonances: none\n"
         "anti-resonances: none\n"
         "suggested settings:\n"
         "  notch1-freq   none\n"
         "  notch1-depth  none\n"
         "  notch2-freq   none\n"
         "  notch2-depth  none\n"
         "  antires0      none\n"},
    };
    for (const auto& [file, text] : cases) {
        const Result r = Run({"peaks", file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, text);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Cli, PreviewOfAFileAddsTheNotchesToItsCurve) {
    // Points every 10 Hz, so that two of them sit on the notch frequencies.
    std::vector<BodePoint> curve;
    // Gain and phase fall steadily with the index, so a preview that replaced the curve with the
    // notches' own response, instead of adding to it, would show.
    for (int k = 1; k <= 150; ++k) curve.push_back(BodePoint{10.0 * k, -0.01 * k, -0.5 * k});
    WriteBod(P("in.bod"), curve, {1, 120, 7, 1}, 0xABCD);
    const Result r = Run(
        {"preview", P("in.bod"), "--with-notch", "500:20", "--with-notch", "1000:6.5", "-o", P("out.bod")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    const BodFile in = ReadBack(P("in.bod")), out = ReadBack(P("out.bod"));
    const NotchFilter notches[] = {{500, 20}, {1000, 6.5}};
    // The library's preview of the same curve is the reference; the fixed numbers further down
    // check that function itself.
    const std::vector<BodePoint> want = PreviewNotchesOnCurve(curve, notches);
    for (std::size_t k = 0; k < 150; ++k) EXPECT_EQ(out.points[k], want[k]) << k;
    // Everything from the marker onwards must pass through untouched, including the filler values
    // that WriteBod put there.
    for (std::size_t k = 150; k < out.points.size(); ++k) EXPECT_EQ(out.points[k], in.points[k]) << k;
    EXPECT_EQ(out.conditions, (ExcitationConditions{1, 120, 7, 1}));
    EXPECT_EQ(out.ampId, 0xABCD);

    // Both notches at each point, then the three-point mean weighted by the curve's linear gain,
    // worked in Python from the filter's formula: at 500 Hz the 20 dB notch and the 6.5 dB one's
    // -1.19 dB come to -20.76 dB, not -21.19, as its neighbours at 490 and 510 Hz lift it; the
    // last point takes its missing neighbour at 1510 Hz.
    const struct {
        std::size_t index;
        double frequency, gainDb, phaseDegrees;
    } added[] = {{0, 10, -0.002057949804, -1.333459146080},
                 {49, 500, -20.755232732673, -16.298438876555},
                 {99, 1000, -8.074335821222, 29.874944598183},
                 {149, 1500, -3.226099890133, 39.015177658815}};
    // The table states what the notches add, so the original curve is subtracted. Checking the
    // frequency first guards the indices: index 49 is the fiftieth point, at 500 Hz.
    for (const auto& a : added) {
        ASSERT_EQ(curve[a.index].frequency, a.frequency);
        EXPECT_NEAR(out.points[a.index].gain - curve[a.index].gain, a.gainDb, 1e-9) << a.frequency;
        EXPECT_NEAR(out.points[a.index].phase - curve[a.index].phase, a.phaseDegrees, 1e-9) << a.frequency;
    }

    // To CSV as export writes the same result.
    ASSERT_EQ(Run({"preview", P("in.bod"), "--with-notch", "500:20", "--with-notch", "1000:6.5", "-o",
                   P("out.csv")})
                  .status,
              0);
    // The CSV written directly is compared with an export of the .bod preview, so both routes must
    // agree to the last byte.
    ASSERT_EQ(Run({"export", P("out.bod"), "-o", P("export.csv")}).status, 0);
    EXPECT_EQ(Slurp(P("out.csv")), Slurp(P("export.csv")));

    // Fields out of range keep their start values, as when the window opens the file and saves it.
    WriteBod(P("odd.bod"), curve, {5, 120, 40, 1}, 70000);
    ASSERT_EQ(Run({"preview", P("odd.bod"), "--with-notch", "500:20", "-o", P("odd-out.bod")}).status, 0);
    const BodFile odd = ReadBack(P("odd-out.bod"));
    EXPECT_EQ(odd.conditions, (ExcitationConditions{0, 120, 0, 1}));
    EXPECT_EQ(odd.ampId, 0);
}

TEST_F(Cli, PreviewTakesDecimalFrequenciesAndDepths) {
    std::vector<BodePoint> curve;
    // The curve is flat at 0 dB, with points every 20 Hz up to 2000 Hz, so the result is the
    // smoothed notch alone.
    for (int k = 1; k <= 100; ++k) curve.push_back(BodePoint{20.0 * k, 0, 0});
    WriteBod(P("in.bod"), curve);
    // The rows include the limits 1000000 Hz, 0 dB and 40 dB as well as surplus zeros on either
    // side of the number. Exact equality with the preview computed from the literal shows that the
    // text was converted to the same double.
    const std::pair<const char*, NotchFilter> cases[] = {
        {"512.5:7.5", {512.5, 7.5}},      {"0.5:40", {0.5, 40}},   {"1000000:0", {1e6, 0}},
        {"0750.250:00.5", {750.25, 0.5}}, {"40:40.000", {40, 40}},
    };
    for (const auto& [text, notch] : cases) {
        const Result r = Run({"preview", P("in.bod"), "--with-notch", text, "-o", P("out.bod")});
        ASSERT_EQ(r.status, 0) << text << ": " << r.err;
        const std::vector<BodePoint> want =
            PreviewNotchesOnCurve(curve, std::span<const NotchFilter>(&notch, 1));
        const BodFile out = ReadBack(P("out.bod"));
        for (std::size_t k = 0; k < curve.size(); ++k)
            EXPECT_EQ(out.points[k], want[k]) << text << " at " << k;
    }
}

TEST_F(Cli, PreviewOfATableWithNoDepthIsCompute) {
    const std::string samples = Samples();
    // These differ from the defaults, so the comparison also shows that preview passes on the
    // conditions given with a table and does not fall back to its own.
    const std::vector<std::string> conditions = {"--mode", "1",       "--torque", "120",     "--stroke",
                                                 "7",      "--notch", "1",        "--ampid", "0xABCD"};
    // A notch of depth 0 lets everything through unchanged, so one or two of them must leave
    // exactly what compute writes. The frequency then has no effect on the result.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"500:0"}, "a.bod"},
        {{"500:0", "1000:0.0"}, "b.csv"},
    };
    for (const auto& [notches, name] : cases) {
        std::vector<std::string> compute = {"compute", samples, "-o", P("compute-" + name)};
        std::vector<std::string> preview = {"preview", "--raw", samples, "-o", P("preview-" + name)};
        for (const std::string& n : notches) preview.insert(preview.end(), {"--with-notch", n});
        compute.insert(compute.end(), conditions.begin(), conditions.end());
        preview.insert(preview.end(), conditions.begin(), conditions.end());
        ASSERT_EQ(Run(compute).status, 0) << name;
        const Result r = Run(preview);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.err, "");
        const std::string want = Slurp(P("compute-" + name));
        // Two missing files would both read as empty and compare equal, so the reference has to
        // hold something first.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(Slurp(P("preview-" + name)), want) << name;
    }
}

TEST_F(Cli, PreviewOfATableFiltersTheBinsBeforeTheComputation) {
    const std::string samples = Samples();
    ASSERT_EQ(Run({"compute", samples, "-o", P("plain.bod")}).status, 0);
    const Result r = Run({"preview", "--raw", samples, "--with-notch", "512.5:7.5", "--with-notch", "1000:20",
                          "-o", P("p.bod")});
    ASSERT_EQ(r.status, 0) << r.err;
    AcquisitionBuffer table{};
    std::string error;
    ASSERT_TRUE(ParseAcquisitionTable(Slurp(samples), table, error)) << error;
    const NotchFilter notches[] = {{512.5, 7.5}, {1000, 20}};
    BodeResultSet result{};
    // The notches are applied to the table before the Bode computation, unlike the preview of a
    // file, which works on a finished curve.
    PreviewNotchesOnAcquisition(table, notches, result);
    const BodFile preview = ReadBack(P("p.bod")), plain = ReadBack(P("plain.bod"));
    EXPECT_EQ(preview.points, result.plottedPoints);
    EXPECT_EQ(preview.conditions, (ExcitationConditions{0, 50, 3, 0}));
    EXPECT_EQ(preview.ampId, 0);
    // The 20 dB notch is within 3 dB of its depth for 10 % around its frequency, so the point
    // nearest 1000 Hz loses well over 10 dB whatever the smoothing.
    std::size_t nearest = 0;
    for (std::size_t k = 0; k < std::size_t(PlottedCount(plain.points)); ++k)
        if (std::abs(plain.points[k].frequency - 1000) < std::abs(plain.points[nearest].frequency - 1000))
            nearest = k;
    // Makes sure that the point found really lies by the notch; the gain check that follows would
    // mean nothing for a distant one.
    ASSERT_NEAR(plain.points[nearest].frequency, 1000, 50);
    EXPECT_LT(preview.points[nearest].gain - plain.points[nearest].gain, -10);
}

TEST_F(Cli, PeaksAndPreviewRefuseBadInput) {
    const std::string samples = Samples();
    WriteBod(P("good.bod"), BumpCurve(kPeakFixture));
    Spit(P("old.bod"), "old");
    Spit(P("short.bod"), std::string(4000, '\0'));
    Spit(P("rows.csv"), Slurp(samples).substr(0, Slurp(samples).rfind('\n', Slurp(samples).size() - 2) + 1));
    fs::create_directory(P("folder.bod"));
    const std::vector<std::string> notch = {"--with-notch", "500:20"};
    // Adds the command in front and a valid notch behind, so each row has just its input and
    // output to get wrong.
    auto preview = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "preview");
        args.insert(args.end(), notch.begin(), notch.end());
        return args;
    };
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The name old.bod is the output of several failing rows and must keep its text. The table
    // given to peaks without --raw is refused for its extension, not parsed as a table.
    const Case cases[] = {
        {{"peaks", P("missing.bod")}, "cannot open " + P("missing.bod") + ": No such file or directory"},
        {{"peaks", P("short.bod"), "--json"}, P("short.bod") + ": the file holds 4000 bytes"},
        {{"peaks", P("folder.bod")}, "Is a directory"},
        {{"peaks", samples}, samples + ": not a Bode diagram file (the extension must be bod or BOD)"},
        {preview({P("missing.bod"), "-o", P("old.bod")}), "cannot open " + P("missing.bod")},
        {preview({P("short.bod"), "-o", P("old.bod")}), "4000 bytes"},
        {preview({samples, "-o", P("old.bod")}), "not a Bode diagram file"},
        {preview({P("good.bod"), "-o", P("nofolder/out.bod")}), "cannot create " + P("nofolder/out.bod")},
        {preview({"--raw", P("missing.csv"), "-o", P("old.bod")}), "missing.csv"},
        {preview({"--raw", P("rows.csv"), "-o", P("old.bod")}), "127 rows"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        // The message must begin with the program's name, contain the expected text and take a
        // single line.
        EXPECT_EQ(r.err.rfind("vexolan-cli: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << c.says;
    }
    EXPECT_EQ(Slurp(P("old.bod")), "old");
    for (const auto& entry : fs::directory_iterator(dir_.path))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
}

TEST_F(Cli, PeaksAndPreviewUsageErrors) {
    const std::string samples = Samples();
    WriteBod(P("in.bod"), BumpCurve(kPeakFixture));
    const std::string bod = P("in.bod");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Not constant, because the loop below appends one row for each unacceptable notch text. That
    // text is given as the second --with-notch after a good one, so a check of the first value
    // alone would let it pass.
    std::vector<Case> cases = {
        {{"peaks"}, "no input file given"},
        {{"peaks", bod, bod}, "unexpected argument " + bod},
        {{"peaks", bod, "--json", "--json"}, "--json given twice"},
        {{"peaks", bod, "-o", P("a.json")}, "unknown option -o"},
        {{"peaks", bod, "--with-notch", "500:20"}, "unknown option --with-notch"},
        {{"peaks", bod, "--raw", samples}, "peaks takes FILE.bod or --raw SAMPLES.csv, not both"},
        {{"peaks", bod, "--notch", "1"}, "--notch goes with --raw only: a Bode diagram file keeps its own"},
        {{"peaks", "--raw", samples, "--notch", "2"}, "--notch takes a whole number from 0 to 1"},
        {{"peaks", "--raw", samples, "--written", "notch1=500:20", "--written", "notch2=600:20"},
         "--written given twice"},
        {{"peaks", bod, "--written", "notch1=500:20,notch1=600:20"}, "--written names notch1 twice"},
        {{"peaks", bod, "--written", "notch1=500"},
         "--written takes notch1=HZ:DB, notch2=HZ:DB and antires0=HZ .. antires3=HZ separated by commas, HZ "
         "above 0 and up to 1000000 and DB from 0 to 40, such as notch1=500:20,antires0=250, not "
         "\"notch1=500\""},
        {{"preview", bod, "-o", P("a.bod")}, "preview needs --with-notch HZ:DB"},
        {{"preview", bod, "--with-notch", "500:20"}, "preview needs -o OUT"},
        {{"preview", "--with-notch", "500:20", "-o", P("a.bod")},
         "preview needs FILE.bod or --raw SAMPLES.csv"},
        {{"preview", bod, "--raw", samples, "--with-notch", "500:20", "-o", P("a.bod")},
         "preview takes FILE.bod or --raw SAMPLES.csv, not both"},
        {{"preview", bod, bod, "--with-notch", "500:20", "-o", P("a.bod")}, "unexpected argument " + bod},
        {{"preview", bod, "--with-notch", "500:20", "--with-notch", "600:20", "--with-notch", "700:20", "-o",
          P("a.bod")},
         "--with-notch given more than twice (the amplifier has two notch filters)"},
        {{"preview", bod, "--with-notch"}, "--with-notch needs a value"},
        {{"preview", bod, "--with-notch", "500:20", "-o", P("a.bod"), "--ampid", "1"},
         "--ampid goes with --raw only: a Bode diagram file keeps its own"},
        {{"preview", "--raw", samples, "--with-notch", "500:20", "-o", P("a.bod"), "--torque", "201"},
         "--torque takes a whole number from 0 to 200"},
        {{"preview", "--raw", samples, "--with-notch", "500:20", "-o", P("a.bod"), "--png", P("a.png")},
         "unknown option --png"},
    };
    // HZ above 0 and at most 1000000, DB from 0 to 40, each digits with an optional fraction.
    for (const char* bad :
         {"500",     "500:",         ":20",     "",         "0:20",     "0.0:20",   "-5:20",
          "+5:20",   "500:40.01",    "500:-1",  "500:+1",   "500:20:3", "5e2:20",   "500:2e1",
          " 500:20", "500:20 ",      "500: 20", "inf:20",   "nan:20",   "500,5:20", ".5:20",
          "5.:20",   "1000000.5:20", "0x10:20", "500:20dB", "500Hz:20", "500/20"})
        cases.push_back(
            {{"preview", bod, "--with-notch", "600:10", "--with-notch", bad, "-o", P("a.bod")},
             std::string("--with-notch takes HZ:DB, a frequency above 0 and up to 1000000 Hz and a depth "
                         "from 0 to 40 dB, such as 500:20 or 512.5:7.5, not \"") +
                 bad + "\""});
    // The hint names the command that refused the line, so it is built from the first argument.
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, "vexolan-cli: " + c.message + "\nsee 'vexolan-cli " + c.args[0] + " --help'\n");
        EXPECT_EQ(r.out, "") << c.message;
    }
    // The outputs named by the refused lines must not exist.
    EXPECT_FALSE(fs::exists(P("a.bod")));
    EXPECT_FALSE(fs::exists(P("a.json")));
}

// The accurate response and the peaks from acquisition tables of the simulated amplifier.

// Its plant with the resonance at 200 Hz and the anti-resonance at 120 Hz.
ampsim::AmpConfig Plant200(double noiseCounts = 0, std::uint64_t seed = 1) {
    ampsim::AmpConfig cfg;
    cfg.plant.resonanceHz = 200;
    cfg.plant.antiResonanceHz = 120;
    cfg.noiseCounts = noiseCounts;
    cfg.seed = seed;
    return cfg;
}

// Where the plant's gain peaks by its formula, on a 0.001 Hz grid.
double PlantPeakHz(const ampsim::PlantParams& plant) {
    // Damping and the nearby anti-resonance can move the highest gain away from the nominal 200
    // Hz, so the peak is searched for. The range starts above the anti-resonance at 120 Hz, and a
    // step of 0.001 Hz is far finer than the 1 % tolerance of the tests that use it.
    double best = 150;
    for (double f = 150; f <= 300; f += 0.001)
        if (std::abs(ampsim::SystemResponse(plant, {}, f)) >
            std::abs(ampsim::SystemResponse(plant, {}, best)))
            best = f;
    return best;
}

std::string TablesText(std::initializer_list<AcquisitionBuffer> records) {
    // Tables follow one another without a separator, so two records make 256 rows, and a reader
    // can split them only by counting in blocks of 128.
    std::string text;
    for (const AcquisitionBuffer& r : records) text += FormatAcquisitionTable(r);
    return text;
}

// The fields of each line after the header; every line must end in CR LF.
std::vector<std::vector<std::string>> CsvRows(const std::string& text, std::string& header) {
    std::vector<std::vector<std::string>> rows;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF at " << at;
        // Without this exit the position would be computed from npos and the loop would go astray;
        // the failure has already been recorded.
        if (end == std::string::npos) break;
        const std::string line = text.substr(at, end - at);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        at = end + 2;
        // An empty header string means that the first line is still to come, so a caller must pass
        // a fresh one: with text left in it, the header line would be returned as a row.
        if (header.empty()) {
            header = line;
            continue;
        }
        std::vector<std::string>& fields = rows.emplace_back();
        std::size_t start = 0;
        // Cuts at each comma, and what follows the last one is added after the loop. Empty fields
        // are kept, so a,,b gives three; quoted commas are not handled and do not occur in these
        // numeric tables.
        for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
            fields.push_back(line.substr(start, comma - start));
        fields.push_back(line.substr(start));
    }
    return rows;
}

// A number as the shortest decimal that reads back as the same double writes it.
bool IsShortestDecimal(const std::string& text) {
    // Reads the text and writes the value again with to_chars, whose plain form gives the shortest
    // text that restores the double. Any surplus digit, or a missing one, makes the two texts
    // differ. The 32 characters are enough for any double.
    const double v = ParsedNumber(text);
    char shortest[32];
    const auto [end, ec] = std::to_chars(shortest, shortest + sizeof shortest, v);
    return ec == std::errc() && text == std::string(shortest, end);
}

// The run that serves a frequency, by the runs' sample intervals (0.25, 2 and 16 ms over 128
// samples: bins 31.25, 3.90625 and 0.48828125 Hz apart) and their kept bins 5..62: run 2 up to
// 30.27 Hz, run 1 up to 242.19 Hz, run 0 above.
int ServingRun(double hz) {
    // The highest bin belongs to the slower run, hence the inclusive comparison. The bin widths
    // are exact in binary, so their multiples are too and no tolerance is needed at the border.
    if (hz <= 62 * 0.48828125) return 2;
    return hz <= 62 * 3.90625 ? 1 : 0;
}

TEST_F(Cli, ResponseOfATableFollowsThePlant) {
    const ampsim::AmpConfig cfg = Plant200();
    ampsim::Amplifier amp(cfg);
    Spit(P("t.csv"), TablesText({test::MeasureInProcess(amp)}));
    // The same table is written in both formats, and the two are compared with each other at the
    // end.
    for (const char* out : {"r.csv", "r.json"}) {
        const Result r = Run({"response", P("t.csv"), "-o", P(out)});
        ASSERT_EQ(r.status, 0) << out << ": " << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
    }
    std::string header;
    const auto rows = CsvRows(Slurp(P("r.csv")), header);
    EXPECT_EQ(header, "frequency_hz,gain_db,phase_deg,coherence,run");
    // Bins 5..62 of run 2, then 8..62 of run 1 and of run 0 (each above the slower run's last).
    ASSERT_EQ(rows.size(), 58u + 55u + 55u);
    std::vector<std::string> numbers;
    double previous = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 5u);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(IsShortestDecimal(row[std::size_t(i)])) << row[std::size_t(i)];
        numbers.insert(numbers.end(), row.begin(), row.end());
        const double hz = ParsedNumber(row[0]);
        // Strictly rising frequencies show that the runs are joined without overlap or repeated
        // bins.
        EXPECT_GT(hz, previous);
        previous = hz;
        // The simulated amplifier adds no noise here, so the plant's formula is a tight reference
        // for both gain and phase.
        const std::complex<double> plant = ampsim::SystemResponse(cfg.plant, {}, hz);
        EXPECT_NEAR(ParsedNumber(row[1]), 20 * std::log10(std::abs(plant)), 0.1) << hz;
        // The phase difference is wrapped first, because 179.9 and -179.9 degrees are only 0.2
        // degrees apart.
        EXPECT_NEAR(WrapDegrees(ParsedNumber(row[2]) - std::arg(plant) * 180 / std::numbers::pi), 0, 0.5)
            << hz;
        // A single table cannot show scatter between records, so the coherence is exactly 1,
        // written without decimals.
        EXPECT_EQ(row[3], "1") << hz;
        EXPECT_EQ(row[4], std::to_string(ServingRun(hz))) << hz;
    }

    // The same numbers, written the same way.
    const std::string point = R"({"frequency_hz":#,"gain_db":#,"phase_deg":#,"coherence":#,"run":#})";
    std::string skeleton = R"({"points":[)";
    for (std::size_t i = 0; i < rows.size(); ++i) skeleton += (i ? "," : "") + point;
    std::vector<std::string> jsonNumbers;
    // The layout is checked with the numbers taken out, and then the numbers are compared as text
    // with the CSV fields, run number included.
    EXPECT_EQ(JsonSkeleton(Slurp(P("r.json")), jsonNumbers), skeleton + "]}\n");
    EXPECT_EQ(jsonNumbers, numbers);
}

// A response that is exactly zero has no gain in dB: -inf in the table, null in JSON.
TEST_F(Cli, ResponseThatIsZeroHasNoPoint) {
    AcquisitionBuffer table{};
    std::string error;
    ASSERT_TRUE(ParseAcquisitionTable(Slurp(Samples()), table, error)) << error;
    // Clears the response column of each run and leaves the excitation, so the ratio is zero at
    // every bin rather than undefined.
    for (auto& row : table)
        for (int run = 0; run < 3; ++run) row[3 * run + 1] = 0;
    Spit(P("zero.csv"), FormatAcquisitionTable(table));
    // No response at all has no gain in dB: the bins are left out, the files are the empty ones.
    ASSERT_EQ(Run({"response", P("zero.csv"), "-o", P("z.csv")}).status, 0);
    ASSERT_EQ(Run({"response", P("zero.csv"), "-o", P("z.json")}).status, 0);
    std::string header;
    // The header still stands, so a program that reads the table finds its columns even when there
    // are no points; the JSON likewise keeps an empty list.
    EXPECT_TRUE(CsvRows(Slurp(P("z.csv")), header).empty());
    EXPECT_EQ(header, "frequency_hz,gain_db,phase_deg,coherence,run");
    const QJsonArray points =
        QJsonDocument::fromJson(QByteArray::fromStdString(Slurp(P("z.json")))).object()["points"].toArray();
    EXPECT_TRUE(points.isEmpty());
}

// Every table of every file goes into one average: by coherence near 1 where the response
// stands above the noise (the resonance) and lower where it does not (the anti-resonance).
TEST_F(Cli, ResponseAveragesEveryTableOfEveryFile) {
    ampsim::Amplifier amp(Plant200(20, 3));
    // Two consecutive measurements of one noisy amplifier. Without noise the records would agree
    // and the coherence would have nothing to show.
    const AcquisitionBuffer a = test::MeasureInProcess(amp), b = test::MeasureInProcess(amp);
    Spit(P("a.csv"), TablesText({a}));
    Spit(P("b.csv"), TablesText({b}));
    Spit(P("ab.csv"), TablesText({a, b}));
    ASSERT_EQ(Run({"response", P("a.csv"), P("b.csv"), "-o", P("two.csv")}).status, 0);
    ASSERT_EQ(Run({"response", P("ab.csv"), "-o", P("one.csv")}).status, 0);
    // How the tables are spread over files must not matter: two files of one table and one file of
    // two give the same bytes.
    EXPECT_EQ(Slurp(P("two.csv")), Slurp(P("one.csv")));

    std::string header;
    const auto rows = CsvRows(Slurp(P("two.csv")), header);
    ASSERT_FALSE(rows.empty());
    double lowest = 1;
    // Points at the row closest to 200 Hz found so far. The rows are not changed during the loop,
    // so the pointer stays valid.
    const std::vector<std::string>* nearResonance = &rows[0];
    for (const auto& row : rows) {
        const double coherence = ParsedNumber(row[3]);
        EXPECT_GE(coherence, 0);
        EXPECT_LE(coherence, 1);
        lowest = std::min(lowest, coherence);
        if (std::abs(ParsedNumber(row[0]) - 200) < std::abs(ParsedNumber((*nearResonance)[0]) - 200))
            nearResonance = &row;
    }
    EXPECT_GT(ParsedNumber((*nearResonance)[3]), 0.99);
    EXPECT_LT(lowest, 0.95);

    // The chart: the response named after the first file, a coherence pane only for an average.
    struct Case {
        std::vector<std::string> inputs;
        const char* out;
        bool coherencePane;
    };
    // The legend takes its name from the first input, so ba.svg is labelled with b.csv. Two tables
    // in one file are enough for the coherence pane, while a single table does without it.
    const Case cases[] = {
        {{P("ab.csv")}, "ab.svg", true},
        {{P("b.csv"), P("a.csv")}, "ba.svg", true},
        {{P("a.csv")}, "a.svg", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"response"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        args.insert(args.end(), {"-o", P(c.out)});
        const Result r = Run(args);
        ASSERT_EQ(r.status, 0) << c.out << ": " << r.err;
        const std::string svg = Slurp(P(c.out));
        // The angle brackets require the file name to be a whole piece of text in the SVG, not
        // part of a longer one.
        EXPECT_NE(svg.find(">" + fs::path(c.inputs[0]).filename().string() + "<"), std::string::npos)
            << c.out;
        EXPECT_EQ(svg.find("相干") != std::string::npos, c.coherencePane) << c.out;
    }
    const Result png = Run({"response", P("ab.csv"), "-o", P("ab.PNG")});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(QImage(QString::fromStdString(P("ab.PNG")), "PNG").size(), QSize(1000, 700));
}

// Text that is not a JSON object gives an empty one, and a missing key then reads as undefined.
// That is not the same as null, so the isNull checks below also prove that the key was written.
QJsonObject JsonOf(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// A measurement of the 200 Hz plant, and one made after writing notch 1 at 200 Hz, 20 dB deep.
// Taken as acting (--notch 1), the written notch is divided out: the plant's resonance is found
// again and, covered by it, not suggested again. Taken as not acting, the measured response's
// shoulder beside the notch looks like a resonance of its own and gets notch 2.
TEST_F(Cli, PeaksOfTablesAndTheWrittenNotch) {
    const ampsim::AmpConfig cfg = Plant200();
    const double peakHz = PlantPeakHz(cfg.plant);
    ampsim::Amplifier amp(cfg);
    Spit(P("plain.csv"), TablesText({test::MeasureInProcess(amp)}));
    // The frequency is written in steps of 10 Hz, so 20 means 200 Hz; the depth of 20 is in dB.
    // The plain table must be measured before these writes, since the amplifier keeps the settings
    // for the next measurement.
    test::WriteParameterInProcess(amp, ampsim::kParamNotch1Freq, 20);
    test::WriteParameterInProcess(amp, ampsim::kParamNotch1Depth, 20);
    Spit(P("notched.csv"), TablesText({test::MeasureInProcess(amp)}));

    const Result plain = Run({"peaks", "--raw", P("plain.csv"), "--json"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    const QJsonObject found = JsonOf(plain.out);
    // The field for written settings appears only when --written is given.
    EXPECT_FALSE(found.contains("written"));
    const QJsonArray resonances = found["resonances"].toArray();
    ASSERT_EQ(resonances.size(), 1) << plain.out;
    EXPECT_NEAR(resonances[0]["frequency_hz"].toDouble(), peakHz, 0.01 * peakHz);
    EXPECT_EQ(found["suggested"]["notch1"]["frequency_hz"].toInt(), 200) << plain.out;
    EXPECT_TRUE(found["suggested"]["notch2"].isNull());

    const Result acting =
        Run({"peaks", "--raw", P("notched.csv"), "--notch", "1", "--written", "notch1=200:20", "--json"});
    ASSERT_EQ(acting.status, 0) << acting.err;
    const QJsonObject advice = JsonOf(acting.out);
    EXPECT_TRUE(advice["suggested"]["notch1"].isNull()) << acting.out;
    EXPECT_TRUE(advice["suggested"]["notch2"].isNull()) << acting.out;
    // The report repeats the written notch and names the resonance it covers, which is why neither
    // notch is suggested anew.
    const QJsonObject notch1 = advice["written"]["notch1"].toObject();
    EXPECT_EQ(notch1["frequency_hz"].toDouble(), 200);
    EXPECT_EQ(notch1["depth_db"].toDouble(), 20);
    EXPECT_NEAR(notch1["covers"]["frequency_hz"].toDouble(), peakHz, 0.01 * peakHz) << acting.out;
    EXPECT_TRUE(advice["written"]["notch2"].isNull());
    EXPECT_EQ(advice["resonances"][0].toObject(), notch1["covers"].toObject());
    // Only the field for the written settings is added, at the end.
    EXPECT_EQ(acting.out.find(R"(},"written":{"notch1":{)"), acting.out.find(R"("written")") - 2);

    const Result notActing =
        Run({"peaks", "--raw", P("notched.csv"), "--written", "notch1=200:20", "--json"});
    ASSERT_EQ(notActing.status, 0) << notActing.err;
    const QJsonObject shoulder = JsonOf(notActing.out);
    EXPECT_TRUE(shoulder["suggested"]["notch1"].isNull());
    const int notch2Hz = shoulder["suggested"]["notch2"]["frequency_hz"].toInt();
    // The shoulder has to lie more than a factor of 1.1 away from the written notch, outside about
    // 181.8 to 220 Hz; nearer than that it would count as the written notch's own resonance.
    EXPECT_TRUE(notch2Hz > 200 * 1.1 || notch2Hz < 200 / 1.1) << notActing.out;
    EXPECT_TRUE(shoulder["written"]["notch1"]["covers"].isNull()) << notActing.out;

    // For people: the written notches after the settings.
    const Result table = Run({"peaks", "--raw", P("notched.csv"), "--notch", "1", "--written",
                              "notch1=200:20,notch2=1500:0,antires0=119.5"});
    ASSERT_EQ(table.status, 0) << table.err;
    // The expected line is built from the frequency in the JSON report, so both forms must name
    // the same resonance. A written notch of depth 0 has no effect and is listed as off.
    char covers[64];
    std::snprintf(covers, sizeof covers, "covers the resonance at %.1f Hz\n",
                  notch1["covers"]["frequency_hz"].toDouble());
    EXPECT_NE(
        table.out.find("suggested settings:\n  notch1-freq   none\n  notch1-depth  none\n  notch2-freq   "
                       "none\n  notch2-depth  none\n  antires0      "),
        std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find(std::string("\nwritten notches:\n  notch1  200 Hz, 20 dB: ") + covers +
                             "  notch2  1500 Hz, 0 dB: off\n"),
              std::string::npos)
        << table.out;
}

// A .bod with its own samples beside it has the peaks of their accurate response; samples of
// another result or no table at all are said in one line, and the file's curve is used.
TEST_F(Cli, PeaksOfABodTakeItsOwnSamplesBeside) {
    ampsim::Amplifier amp(Plant200());
    Spit(P("plain.csv"), TablesText({test::MeasureInProcess(amp)}));
    test::WriteParameterInProcess(amp, ampsim::kParamNotch1Freq, 20);
    test::WriteParameterInProcess(amp, ampsim::kParamNotch1Depth, 20);
    Spit(P("notched.csv"), TablesText({test::MeasureInProcess(amp)}));
    ASSERT_EQ(Run({"compute", P("plain.csv"), "-o", P("p.bod")}).status, 0);
    // Recorded with the notch filter on. The file keeps that condition, which is how peaks later
    // knows, without a --notch option, that the written notch was acting.
    ASSERT_EQ(Run({"compute", P("notched.csv"), "-o", P("n.bod"), "--notch", "1"}).status, 0);
    const std::string written = "notch1=200:20";
    const Result curve = Run({"peaks", P("p.bod"), "--json"});
    ASSERT_EQ(curve.status, 0) << curve.err;
    const Result notchedCurve = Run({"peaks", P("n.bod"), "--json", "--written", written});
    ASSERT_EQ(notchedCurve.status, 0) << notchedCurve.err;
    const Result accurate = Run({"peaks", "--raw", P("plain.csv"), "--json"});
    // The notch filter is on in n.bod's conditions, so the written notch acted.
    const Result notchedAccurate =
        Run({"peaks", "--raw", P("notched.csv"), "--notch", "1", "--json", "--written", written});
    // The curve in the file and the accurate response must give different reports, or the cases
    // below could not tell which of the two was used.
    ASSERT_NE(curve.out, accurate.out);

    const std::string other =
        P("p.samples.csv") + " holds the samples of another result; " + P("p.bod") + "'s own curve is used\n";
    const struct {
        const char* name;
        std::string bod, samples;  // the samples file's text; none when empty
        std::vector<std::string> extra;
        std::string out, err;
    } cases[] = {
        {"no samples", P("p.bod"), "", {}, curve.out, ""},
        {"its own",
         P("p.bod"),
         Slurp(P("plain.csv")),
         {},
         accurate.out,
         P("p.bod") + ": peaks of the accurate response of " + P("p.samples.csv") + "\n"},
        {"another result's", P("p.bod"), Slurp(P("notched.csv")), {}, curve.out, other},
        {"its own and another's",
         P("p.bod"),
         Slurp(P("plain.csv")) + Slurp(P("notched.csv")),
         {},
         curve.out,
         other},
        {"not a table",
         P("p.bod"),
         "1,2,3\n",
         {},
         curve.out,
         P("p.samples.csv") + ": line 1: 3 numbers, expected 9; " + P("p.bod") + "'s own curve is used\n"},
        {"acting notch, its own",
         P("n.bod"),
         Slurp(P("notched.csv")),
         {"--written", written},
         notchedAccurate.out,
         P("n.bod") + ": peaks of the accurate response of " + P("n.samples.csv") + "\n"},
        {"acting notch, no samples",
         P("n.bod"),
         "",
         {"--written", written},
         notchedCurve.out,
         P("n.bod") + ": without its samples the written notches that acted stay in its curve; a resonance "
                      "beside one may be a notch's shoulder\n"},
    };
    for (const auto& c : cases) {
        const std::string samples = SamplesPathFor(c.bod);
        // Cases share the same .bod files, so the samples of the case before must go first;
        // removing a file that is not there is no error.
        fs::remove(samples);
        if (!c.samples.empty()) Spit(samples, c.samples);
        std::vector<std::string> args = {"peaks", c.bod, "--json"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = Run(args);
        // Unusable samples do not make the command fail: the status stays 0 and the note does not
        // disturb the JSON on standard output.
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err.empty() ? "" : "vexolan-cli: " + c.err) << c.name;
    }
}

// A missing file, a table one row short, a field that is no number, an empty file: one line
// that says where, status 2, nothing written, whichever command reads the tables.
TEST_F(Cli, TablesThatDoNotReadAreRefusedWithTheirLine) {
    const std::string samples = Samples();
    const std::string text = Slurp(samples);
    // Cuts off the last row by finding the newline that ends the row before it, which leaves 127.
    Spit(P("rows.csv"), text.substr(0, text.rfind('\n', text.size() - 2) + 1));
    std::string word = text;
    const std::size_t fifth = [&] {
        std::size_t at = 0;
        for (int line = 1; line < 5; ++line) at = word.find('\n', at) + 1;
        return at;
    }();
    word.replace(word.find(',', word.find(',', fifth) + 1) + 1, 1, "x");
    Spit(P("word.csv"), word);
    Spit(P("empty.csv"), "");
    Spit(P("old.csv"), "old");
    const std::pair<std::string, std::string> inputs[] = {
        {P("missing.csv"), "cannot open " + P("missing.csv") + ": No such file or directory"},
        {P("rows.csv"), P("rows.csv") + ": 127 rows, expected 128 or a multiple of 128"},
        {P("word.csv"), P("word.csv") + ": line 5, column 3: not a number"},
        {P("empty.csv"), P("empty.csv") + ": 0 rows, expected 128 or a multiple of 128"},
    };
    // Each input goes through six command lines. In two of them a good table comes first, so
    // reading must not stop there or carry on with the good part alone.
    for (const auto& [input, says] : inputs) {
        const std::vector<std::vector<std::string>> commands = {
            {"response", input, "-o", P("out.csv")}, {"response", samples, input, "-o", P("out.json")},
            {"response", input, "-o", P("out.svg")}, {"response", input, "-o", P("old.csv")},
            {"peaks", "--raw", input, "--json"},     {"compare", samples, input, "-o", P("out.png")},
        };
        for (const auto& args : commands) {
            const Result r = Run(args);
            EXPECT_EQ(r.status, 2) << args[0] << " " << input;
            // The text is the same for response, peaks and compare, so the reader's message must
            // reach the user unchanged.
            EXPECT_EQ(r.err, "vexolan-cli: " + says + "\n") << args[0];
            EXPECT_EQ(r.out, "") << args[0];
        }
    }
    // A table that does not read must leave an existing output file as it was, and the names not
    // used before must stay unused.
    EXPECT_EQ(Slurp(P("old.csv")), "old");
    for (const char* name : {"out.csv", "out.json", "out.svg", "out.png"})
        EXPECT_FALSE(fs::exists(P(name))) << name;
    for (const auto& entry : fs::directory_iterator(dir_.path))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
}

// compare takes tables and .bod files with their samples as accurate responses (--curves adds
// their described curves, dotted) and a quality table as the workbench does, with its coherence.
TEST_F(Cli, CompareDrawsTablesAndBodFilesWithTheirSamples) {
    ampsim::Amplifier amp(Plant200());
    Spit(P("plant.csv"), TablesText({test::MeasureInProcess(amp)}));
    ASSERT_EQ(Run({"compute", P("plant.csv"), "-o", P("own.bod")}).status, 0);
    // The name is what ties the samples to own.bod: the same stem with samples.csv behind it. The
    // file alone.bod gets none and is therefore drawn from its own curve.
    Spit(P("own.samples.csv"), Slurp(P("plant.csv")));
    ASSERT_EQ(Run({"compute", Samples(), "-o", P("alone.bod")}).status, 0);
    std::string error;
    ASSERT_TRUE(WriteQualityTable(
        P("quality.csv"), {{10, -3, -90, 0.5}, {100, -20, -95, 0.75}, {1000, -40, -100, 0.25}}, error))
        << error;
    // The legend's texts, each name in one piece; a curve beside its response is named
    // "NAME（主图曲线）", in pieces.
    for (const bool curves : {false, true}) {
        std::vector<std::string> args = {"compare",      P("own.bod"), P("plant.csv"), P("quality.csv"),
                                         P("alone.bod"), "-o",         P("c.svg")};
        if (curves) args.push_back("--curves");
        const Result r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string svg = Slurp(P("c.svg"));
        for (const char* name : {">own.bod<", ">plant.csv<", ">quality.csv<", ">alone.bod<", ">相干<"})
            EXPECT_NE(svg.find(name), std::string::npos) << name;
        std::size_t besides = 0;
        // Counts every occurrence: moving one byte past the start of a match lets the next search
        // find the following one, and the loop ends when nothing is left.
        for (std::size_t at = 0; (at = svg.find("主图曲线）", at)) != std::string::npos; ++at) ++besides;
        // own.bod and plant.csv, the two with samples.
        EXPECT_EQ(besides, curves ? 2u : 0u);
    }
}

}  // namespace
}  // namespace vx
