#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "analysis/acquisition.h"
#include "bode/chart.h"
#include "files/bodfile.h"
#include "files/csvexport.h"

extern char** environ;

namespace vx {
namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void Spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx-cli-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string P(const std::string& name) const { return (dir_ / name).string(); }

    Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), VX_CLI);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, P("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, P("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        Result r;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) return r;
        posix_spawn_file_actions_destroy(&fa);
        int ws = 0;
        ::waitpid(pid, &ws, 0);
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        r.out = Slurp(P("stdout"));
        r.err = Slurp(P("stderr"));
        return r;
    }

    // An acquisition table with broadband excitation and a response of half its size.
    std::string Samples() {
        std::mt19937 rng(4);
        std::uniform_int_distribution<int> u(-12000, 12000);
        AcquisitionBuffer t{};
        for (int k = 0; k < 128; ++k)
            for (int r = 0; r < 3; ++r) {
                t[k][3 * r] = k;
                t[k][3 * r + 2] = u(rng);
                t[k][3 * r + 1] = std::round(t[k][3 * r + 2] / 2);
            }
        const std::string path = P("samples.csv");
        Spit(path, FormatAcquisitionTable(t));
        return path;
    }

    fs::path dir_;
};

TEST_F(Cli, ComputeWritesABodeDiagramFileWithTheGivenConditions) {
    const Result r = Run({"compute", Samples(), "-o", P("r.bod"), "--mode", "1", "--torque", "120", "--stroke",
                          "7", "--notch", "1", "--ampid", "0xABCD"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    BodFile f;
    std::time_t mtime = 0;
    std::string error;
    ASSERT_EQ(ReadBodFile(P("r.bod"), f, mtime, error), ReadError::None);
    EXPECT_EQ(fs::file_size(P("r.bod")), 4628u);
    EXPECT_EQ(PlottedCount(f.points), 167);
    EXPECT_EQ(f.points[0].Frequency, 2.44140625);
    EXPECT_NEAR(f.points[0].Gain, 20 * std::log10(8191.0 / 16384 / 2), 0.2);
    EXPECT_EQ(f.conditions, (ExcitationConditions{1, 120, 7, 1}));
    EXPECT_EQ(f.ampId, 0xABCD);
    // Entries after the marker are those of a fresh result set.
    EXPECT_EQ(f.points[191], BodePoint{});
}

TEST_F(Cli, ComputeDefaultsAndCsvByExtension) {
    const std::string samples = Samples();
    ASSERT_EQ(Run({"compute", samples, "-o", P("r.bod")}).status, 0);
    const Result r = Run({"compute", samples, "-o", P("r.CSV")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = Slurp(P("r.CSV"));
    EXPECT_NE(csv.find("\r\nmode,0\r\nadditional torque,50\r\npermission stroke,3\r\nnotch filter,0\r\nAmpID,0x0000\r\n"),
              std::string::npos);
    // export of the .bod gives the same text as computing straight to CSV.
    ASSERT_EQ(Run({"export", P("r.bod"), "-o", P("e.csv")}).status, 0);
    EXPECT_EQ(Slurp(P("e.csv")), csv);
}

TEST_F(Cli, BadInputExitsTwoAndLeavesTheOldFile) {
    const std::string samples = Samples();
    Spit(P("old.bod"), "old");
    Spit(P("rows.csv"), Slurp(samples).substr(0, Slurp(samples).rfind('\n', Slurp(samples).size() - 2) + 1));
    Spit(P("short.bod"), std::string(4000, '\0'));
    fs::create_directory(P("folder.bod"));
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"compute", P("missing.csv"), "-o", P("old.bod")}, "missing.csv"},
        {{"compute", P("rows.csv"), "-o", P("old.bod")}, "127 rows"},
        {{"compute", samples, "-o", P("out.txt")}, "extension"},
        {{"compute", samples, "-o", P("out.Bod")}, "extension"},
        {{"compute", samples, "-o", P("nofolder/out.bod")}, "cannot create"},
        {{"info", P("short.bod")}, "4000 bytes"},
        {{"info", P("missing.bod")}, "cannot open"},
        {{"compute", dir_.string(), "-o", P("old.bod")}, "Is a directory"},
        {{"info", P("folder.bod")}, "Is a directory"},
        {{"render", P("short.bod"), "-o", P("c.png")}, "4000 bytes"},
        {{"export", P("old.bod"), "-o", P("e.csv")}, "4628"},
        {{"export", samples, "-o", P("e.csv")}, "extension"},
        {{"export", P("short.bod"), "-o", P("e.bod")}, "extension"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(Slurp(P("old.bod")), "old");
    EXPECT_FALSE(fs::exists(P("out.txt")));
    EXPECT_FALSE(fs::exists(P("c.png")));
    EXPECT_FALSE(fs::exists(P("e.csv")));
}

TEST_F(Cli, UsageErrorsExitOne) {
    const std::string samples = Samples();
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
    };
    for (const auto& args : cases) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, 1) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("usage"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(P("a.bod")));
}

TEST_F(Cli, RenderDrawsWhatTheWindowDrawsAfterOpening) {
    ASSERT_EQ(Run({"compute", Samples(), "-o", P("r.bod")}).status, 0);
    const Result r = Run({"render", P("r.bod"), "-o", P("c.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    QImage png(QString::fromStdString(P("c.png")));
    ASSERT_EQ(png.size(), QSize(500, 400));

    BodFile f;
    std::time_t mtime = 0;
    std::string error;
    ASSERT_EQ(ReadBodFile(P("r.bod"), f, mtime, error), ReadError::None);
    BodeResultSet result{};
    result.PlottedPoints = f.points;
    BodeChart chart;
    chart.RedrawFromPlotted(result);
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), chart.ChartBitmap());
}

TEST_F(Cli, InfoSummarisesAFile) {
    BodFile f;
    for (int k = 0; k < 192; ++k) f.points[k] = BodePoint{2.44140625 * (k + 1), 0, 0};
    f.points[167].Frequency = 65535.0;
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
    f.points[0].Frequency = 65535.0;
    f.conditions = ExcitationConditions{5, 100, 40, 1};
    f.ampId = 70000;
    std::string error;
    ASSERT_TRUE(WriteBodFile(P("x.bod"), f, error));
    ASSERT_EQ(Run({"export", P("x.bod"), "-o", P("x.csv")}).status, 0);
    const std::string csv = Slurp(P("x.csv"));
    EXPECT_NE(csv.find("\r\nmode,0\r\nadditional torque,100\r\npermission stroke,0\r\nnotch filter,1\r\nAmpID,0x0000\r\n"),
              std::string::npos)
        << csv.substr(csv.size() - 120);
}

}  // namespace
}  // namespace vx
