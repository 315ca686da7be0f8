// Analyses in a row against vexolan-ampsim in one process, as a window runs them: no growth in
// open file descriptors, threads or memory, and the same result bits for the same samples.
// VX_SOAK_ANALYSES sets how many (3 by default; scripts/soak runs 200).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/liverig.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

long CountEntries(const char* dir) {
    long n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Bit for bit: the arrays are plain doubles and 32-bit integers without padding.
template <typename A>
bool SameBits(const A& a, const A& b) {
    return std::memcmp(a.data(), b.data(), sizeof(a[0]) * a.size()) == 0;
}
bool SameBits(const BodeResultSet& a, const BodeResultSet& b) {
    return SameBits(a.responsePoints, b.responsePoints) && SameBits(a.plottedPoints, b.plottedPoints) &&
           SameBits(a.screenPoints, b.screenPoints) && a.lastPlottedIndex == b.lastPlottedIndex;
}

int AnalysesWanted() {
    const char* v = std::getenv("VX_SOAK_ANALYSES");
    const int n = v ? std::atoi(v) : 3;
    return n > 0 ? n : 3;
}

TEST(Soak, AnalysesInARowKeepDescriptorsThreadsMemoryAndResults) {
    const int total = AnalysesWanted();
    // Memory is compared from the end of this analysis on, once allocators and Qt have settled.
    const int warmUp = std::min(total, 5);
    // Heap growth allowed over the whole run after the warm-up: far below what one analysis
    // kept alive per run would add over 200 runs.
    const long kRssSlackKb = 1024;

    Amp amp;
    ASSERT_FALSE(amp.path.empty());
    LiveLink live(amp.path);

    BodeResultSet firstResult{};
    AcquisitionBuffer firstSamples{};
    long fds0 = -1, threads0 = -1, rssWarm = -1, rssMax = 0, fdsMax = 0, threadsMax = 0;
    for (int i = 1; i <= total; ++i) {
        live.sequence.StartOrStop();
        ASSERT_TRUE(live.RunUntilDone()) << "analysis " << i;
        ASSERT_TRUE(live.view.warnings.empty()) << "analysis " << i << ": " << live.view.warnings[0];
        ASSERT_EQ(live.view.completedResults, i);
        ASSERT_EQ(live.result.lastPlottedIndex, 166);

        const long fds = CountEntries("/proc/self/fd");
        const long threads = CountEntries("/proc/self/task");
        const long rss = ResidentKb();
        fdsMax = std::max(fdsMax, fds);
        threadsMax = std::max(threadsMax, threads);
        if (i == 1) {
            firstResult = live.result;
            firstSamples = live.sequence.Samples();
            fds0 = fds;
            threads0 = threads;
        } else {
            ASSERT_TRUE(SameBits(live.result, firstResult)) << "analysis " << i;
            ASSERT_TRUE(SameBits(live.sequence.Samples(), firstSamples)) << "analysis " << i;
            ASSERT_EQ(fds, fds0) << "analysis " << i;
            ASSERT_EQ(threads, threads0) << "analysis " << i;
        }
        if (i == warmUp) rssWarm = rss;
        if (i >= warmUp) rssMax = std::max(rssMax, rss);
        live.view.warnings.clear();
        live.view.texts.clear();
        live.view.positions.clear();
        live.view.log.clear();
        live.view.runningReports.clear();
    }
    const long rssLast = ResidentKb();
    std::ostringstream report;
    report << "soak analyses=" << total << " fds=" << fds0 << " fds_max=" << fdsMax << " threads=" << threads0
           << " threads_max=" << threadsMax << " rss_warm_kb=" << rssWarm << " rss_last_kb=" << rssLast
           << " rss_max_kb=" << rssMax << " identical_results=" << total;
    std::printf("%s\n", report.str().c_str());
    RecordProperty("soak", report.str());
    if (total > warmUp) {
        EXPECT_LE(rssMax - rssWarm, kRssSlackKb) << report.str();
    }
}

}  // namespace
}  // namespace vx::test
