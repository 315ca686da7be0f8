// The tuning script of samples/ against vexolan-ampsim: from one analysis to a written notch and
// the before/after comparison, with vexolan-cli only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/bodfile.h"
#include "tests/support/liverig.h"
#include "tests/support/tempdir.h"
#include "tools/ampsim/plant.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

double Magnitude(double hz, const ampsim::Notches& notches = {}) {
    return std::abs(ampsim::SystemResponse({}, notches, hz));
}
double Db(double ratio) { return 20 * std::log10(ratio); }

BodFile Read(const fs::path& path) {
    BodFile file;
    std::time_t mtime = 0;
    std::string error;
    EXPECT_EQ(ReadBodFile(path.string(), file, mtime, error), ReadError::None) << path << ": " << error;
    return file;
}

int NearestIndex(const BodFile& file, double hz) {
    int best = 0;
    const int n = PlottedCount(file.points);
    for (int i = 1; i < n; ++i)
        if (std::abs(file.points[static_cast<std::size_t>(i)].frequency - hz) <
            std::abs(file.points[static_cast<std::size_t>(best)].frequency - hz))
            best = i;
    return best;
}

// Against an amplifier that applies its notches only in an analysis with the notch filter on,
// with the link options right after the port and the files in the current folder.
TEST(TuningScript, FromOneAnalysisToTheBeforeAfterComparison) {
    const TempDir scratch("vx-tune");
    const fs::path& dir = scratch.path;
    Amp amp({"--notch-follows-mode"});
    ASSERT_FALSE(amp.path.empty());

    Process script("/usr/bin/env",
                   {"-C", dir.string(), "/bin/bash", VX_SOURCE_DIR "/samples/tune-notch.sh", amp.path,
                    "--baud", "38400", "--station", "1", "--timeout-ms", std::to_string(kReplyTimeoutMs)},
                   {std::string("VEXOLAN_CLI=") + VX_CLI, "XDG_CONFIG_HOME=" + (dir / "config").string()});
    std::string out, err;
    ASSERT_EQ(script.Wait(300000, &out, &err), 0) << out << err;

    int hz = 0, db = 0;
    const auto line = out.find("suggested notch 1: ");
    ASSERT_NE(line, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + line, "suggested notch 1: %d Hz, %d dB", &hz, &db), 2) << out;

    // The plant's resonance, to the amplifier's 10 Hz step.
    double peakHz = 300;
    for (double f = 300; f <= 1000; f += 0.01)
        if (Magnitude(f) > Magnitude(peakHz)) peakHz = f;
    EXPECT_EQ(hz, 10 * static_cast<int>(std::lround(peakHz / 10))) << peakHz;

    const BodFile before = Read(dir / "before.bod");
    const BodFile after = Read(dir / "after.bod");
    const int n = PlottedCount(before.points);
    ASSERT_GT(n, 100);
    // measure kept the samples beside before.bod, so peaks took their accurate response: the
    // depth is the prominence of its point at the peak (bin 16 of the fast run, 31.25 Hz apart)
    // over its higher base, its right end (bin 62), to the whole dB.
    EXPECT_NEAR(db, Db(Magnitude(16 * 31.25)) - Db(Magnitude(62 * 31.25)), 0.6);

    EXPECT_NE(amp.proc.Command("params").find("notch1=" + std::to_string(hz) +
                                              "Hz depth1=" + std::to_string(db) + "dB"),
              std::string::npos);

    // After the write the point at the notch is the mean of its and its neighbours' linear gains,
    // each lowered by the notch there.
    const int k = NearestIndex(before, hz);
    ASSERT_GT(k, 0);
    ASSERT_LT(k, n - 1);
    const ampsim::Notches notch = {ampsim::Notch{double(hz), double(db)}, ampsim::Notch{}};
    double plain = 0, notched = 0;
    for (int j = k - 1; j <= k + 1; ++j) {
        const double f = before.points[static_cast<std::size_t>(j)].frequency;
        plain += Magnitude(f);
        notched += Magnitude(f, notch);
    }
    const double drop = Db(notched / plain);
    const double measuredDrop =
        after.points[static_cast<std::size_t>(k)].gain - before.points[static_cast<std::size_t>(k)].gain;
    EXPECT_NEAR(measuredDrop, drop, 1.0) << "expected " << drop << " dB";

    EXPECT_EQ(fs::file_size(dir / "preview.bod"), fs::file_size(dir / "before.bod"));
    // The comparison chart: a PNG of 1000 x 700 pixels (IHDR's width and height, big-endian).
    std::ifstream png(dir / "before-after.png", std::ios::binary);
    const std::string head((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    ASSERT_GT(head.size(), 24u);
    EXPECT_EQ(head.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(head[at]) << 24) |
               (static_cast<unsigned char>(head[at + 1]) << 16) |
               (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
    };
    EXPECT_EQ(be32(16), 1000u);
    EXPECT_EQ(be32(20), 700u);
}

// The check the script exists for can fail: a vexolan-cli that leaves the notch filter off in
// the second analysis, against that amplifier, gives the same response twice.
TEST(TuningScript, FailsWhenTheNotchShowsTooLittle) {
    const TempDir scratch("vx-tune");
    const fs::path& dir = scratch.path;
    Amp amp({"--notch-follows-mode"});
    ASSERT_FALSE(amp.path.empty());
    const std::string cli = (dir / "notch-off-cli").string();
    std::ofstream(cli) << "#!/bin/bash\n"
                          "args=()\n"
                          "while [ $# -gt 0 ]; do\n"
                          "  if [ \"$1\" = --notch ]; then shift 2; continue; fi\n"
                          "  args+=(\"$1\"); shift\n"
                          "done\n"
                          "exec " VX_CLI " \"${args[@]}\"\n";
    fs::permissions(cli, fs::perms::owner_all);

    Process script("/bin/bash",
                   {VX_SOURCE_DIR "/samples/tune-notch.sh", amp.path, dir.string(), "--baud", "38400",
                    "--station", "1", "--timeout-ms", std::to_string(kReplyTimeoutMs)},
                   {"VEXOLAN_CLI=" + cli, "XDG_CONFIG_HOME=" + (dir / "config").string()});
    std::string out, err;
    ASSERT_EQ(script.Wait(300000, &out, &err), 5) << out << err;
    EXPECT_NE(out.find("at 500 Hz the accurate response changed by 0 dB\n"), std::string::npos) << out;
    EXPECT_NE(
        err.find("the notch shows too little: at 500 Hz the accurate response fell by less than half of "),
        std::string::npos)
        << err;
    EXPECT_NE(amp.proc.Command("params").find("notch1=500Hz"), std::string::npos);
}

}  // namespace
}  // namespace vx::test
