// The settings this program last wrote, per device and station, in a file of the user's
// configuration: what reads back, what is kept apart, replaced, skipped and refused.
#include "files/writtenstore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "tests/support/envguard.h"
#include "tests/support/tempdir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::EnvGuard;
using test::Slurp;
using test::TempDir;

// 2026-12-17T18:00:00Z: 20804 days after 1970-01-01, and 18 hours.
constexpr std::time_t kWhen = 20804 * 86400 + 18 * 3600;

// The store in a scratch folder, its file one folder down as under $XDG_CONFIG_HOME.
class WrittenStoreTest : public ::testing::Test {
protected:
    // The order of these three members matters: path_ is built from dir_ and store_ from path_,
    // and members are initialised in the order they are declared.
    TempDir dir_{"vx-written"};
    // The vexolan folder is not made here, so a first Record has to create it before it can write
    // the file.
    std::string path_ = dir_ / "vexolan/written-settings.tsv";
    WrittenStore store_{path_};

    // A failed ASSERT_TRUE leaves only this helper, not the test that called it, so the test runs
    // on and its later checks fail too. ASSERT_TRUE also needs a function returning void.
    void Record(const std::string& device, int station, WrittenParameter p, double value, std::time_t when) {
        std::string error;
        ASSERT_TRUE(store_.Record(device, station, p, value, when, error)) << error;
    }
};

// A missing file is not an error for Read: settings and times come back as defaults, and reading
// must not create the file.
TEST_F(WrittenStoreTest, NothingWrittenReadsAsZero) {
    const WrittenRecord r = store_.Read("/dev/ttyUSB0", 1);
    EXPECT_EQ(r.settings, WrittenSettings{});
    EXPECT_EQ(r.times, (std::array<std::time_t, kWrittenParameterCount>{}));
    EXPECT_FALSE(fs::exists(path_));
}

// The eight values are written one minute apart, so a time stored under the wrong parameter shows
// up as a mismatch.
TEST_F(WrittenStoreTest, EachParameterReadsBackWithItsTime) {
    const struct {
        WrittenParameter parameter;
        double value;
    } cases[] = {
        {WrittenParameter::Notch1Freq, 500},  {WrittenParameter::Notch2Freq, 1230},
        {WrittenParameter::Notch1Depth, 26},  {WrittenParameter::Notch2Depth, 7.5},
        {WrittenParameter::AntiRes0, 248.9},  {WrittenParameter::AntiRes1, 0.1},
        {WrittenParameter::AntiRes2, 1999.9}, {WrittenParameter::AntiRes3, 1.0 / 3},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        Record("/dev/ttyUSB0", 3, cases[i].parameter, cases[i].value, kWhen + 60 * static_cast<int>(i));
    const WrittenRecord r = store_.Read("/dev/ttyUSB0", 3);
    // A notch gathers two parameters: notches[0] takes 500 from the first case and 26 from the
    // third. The comparison expects the same doubles back, so 1.0 / 3 must survive its trip
    // through text as 0.3333333333333333.
    WrittenSettings want;
    want.notches[0] = {500, 26};
    want.notches[1] = {1230, 7.5};
    want.antiResonanceHz = {248.9, 0.1, 1999.9, 1.0 / 3};
    EXPECT_EQ(r.settings, want);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(r.times[static_cast<std::size_t>(cases[i].parameter)], kWhen + 60 * static_cast<int>(i))
            << i;
    // The comparison starts at the newline that ends the header, so the header's wording does not
    // matter here. Without a device line, find gives npos and substr throws.
    EXPECT_EQ(Slurp(path_).substr(Slurp(path_).find("\n/dev")),
              "\n/dev/ttyUSB0\t3\tnotch1-freq\t500\t2026-12-17T18:00:00Z\n"
              "/dev/ttyUSB0\t3\tnotch2-freq\t1230\t2026-12-17T18:01:00Z\n"
              "/dev/ttyUSB0\t3\tnotch1-depth\t26\t2026-12-17T18:02:00Z\n"
              "/dev/ttyUSB0\t3\tnotch2-depth\t7.5\t2026-12-17T18:03:00Z\n"
              "/dev/ttyUSB0\t3\tantires0\t248.9\t2026-12-17T18:04:00Z\n"
              "/dev/ttyUSB0\t3\tantires1\t0.1\t2026-12-17T18:05:00Z\n"
              "/dev/ttyUSB0\t3\tantires2\t1999.9\t2026-12-17T18:06:00Z\n"
              "/dev/ttyUSB0\t3\tantires3\t0.3333333333333333\t2026-12-17T18:07:00Z\n");
}

TEST_F(WrittenStoreTest, DevicesAndStationsStayApartAndALaterWriteReplaces) {
    Record("/dev/ttyUSB0", 1, WrittenParameter::Notch1Freq, 300, kWhen);
    Record("/dev/ttyUSB0", 2, WrittenParameter::Notch1Freq, 400, kWhen + 1);
    Record("/dev/ttyUSB1", 1, WrittenParameter::Notch1Freq, 500, kWhen + 2);
    // Same device, station and parameter as the first write, so 310 takes the place of 300 while
    // the other two entries stay.
    Record("/dev/ttyUSB0", 1, WrittenParameter::Notch1Freq, 310, kWhen + 3);
    const struct {
        const char* device;
        int station;
        double hz;
        std::time_t when;
    } want[] = {{"/dev/ttyUSB0", 1, 310, kWhen + 3},
                {"/dev/ttyUSB0", 2, 400, kWhen + 1},
                {"/dev/ttyUSB1", 1, 500, kWhen + 2},
                {"/dev/ttyUSB1", 2, 0, 0},
                {"/dev/ttyUSB", 1, 0, 0}};
    // The last two rows were never written. ttyUSB1 and station 2 each occur, but not together,
    // and /dev/ttyUSB is only the beginning of a recorded name, so a prefix match would wrongly
    // find a value.
    for (const auto& w : want) {
        const WrittenRecord r = store_.Read(w.device, w.station);
        EXPECT_EQ(r.settings.notches[0].frequencyHz, w.hz) << w.device << " " << w.station;
        EXPECT_EQ(r.times[0], w.when) << w.device << " " << w.station;
    }
    // The header's two comment lines and one line per device, station and parameter.
    const std::string text = Slurp(path_);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 3);
    // The tabs on both sides match 300 as a whole field, so digits inside another field cannot
    // count.
    EXPECT_EQ(text.find("\t300\t"), std::string::npos);
}

TEST_F(WrittenStoreTest, DamagedLinesAreSkippedAndTheRestRead) {
    // Nothing has been recorded yet, and ofstream does not create folders.
    fs::create_directories(fs::path(path_).parent_path());
    // The damaged lines are, in order: no time, a station with a trailing letter, an unknown
    // parameter, nan, a letter O in the number, an empty device, a sixth field and a blank line.
    // Parsing only the leading digits of 80O would give 80. Two odd lines must still read: one
    // ending in \r\n and the last, which has no newline. The temporary stream closes at the end of
    // the statement, so the text is in the file before Read.
    std::ofstream(path_, std::ios::binary) << "# a comment\n"
                                              "/dev/ttyS0\t1\tnotch1-freq\t500\t2026-12-17T18:00:00Z\n"
                                              "/dev/ttyS0\t1\tnotch2-freq\t800\n"
                                              "/dev/ttyS0\t1x\tnotch2-freq\t800\t2026-12-17T18:00:00Z\n"
                                              "/dev/ttyS0\t1\tnotch3-freq\t800\t2026-12-17T18:00:00Z\n"
                                              "/dev/ttyS0\t1\tnotch2-freq\tnan\t2026-12-17T18:00:00Z\n"
                                              "/dev/ttyS0\t1\tnotch2-freq\t80O\t2026-12-17T18:00:00Z\n"
                                              "\t1\tnotch2-freq\t800\t2026-12-17T18:00:00Z\n"
                                              "/dev/ttyS0\t1\tnotch2-freq\t800\t2026-12-17T18:00:00Z\textra\n"
                                              "\n"
                                              "/dev/ttyS0\t1\tnotch1-depth\t20\tyesterday\r\n"
                                              "/dev/ttyS0\t1\tantires0\t250\t2026-12-17T18:00:00Z";
    const WrittenRecord r = store_.Read("/dev/ttyS0", 1);
    // notches[1] keeps its defaults, so a damaged notch2-freq line that was accepted would show as
    // a difference.
    WrittenSettings want;
    want.notches[0] = {500, 20};
    want.antiResonanceHz[0] = 250;
    EXPECT_EQ(r.settings, want);
    // A time that does not read leaves the value, written at an unknown time.
    EXPECT_EQ(r.times, (std::array<std::time_t, kWrittenParameterCount>{kWhen, 0, 0, 0, kWhen, 0, 0, 0}));

    // The next write keeps what read.
    Record("/dev/ttyS0", 1, WrittenParameter::Notch2Freq, 810, kWhen);
    // Only this field changes: 500, 20 and 250 came from the hand-written file, so Record has to
    // carry over what it can read there before it rewrites.
    want.notches[1].frequencyHz = 810;
    EXPECT_EQ(store_.Read("/dev/ttyS0", 1).settings, want);
}

// Each write replaces the file by rename: nothing but the file and its lock remains.
TEST_F(WrittenStoreTest, TheFileIsRewrittenWholeWithNothingLeftBehind) {
    for (int i = 0; i < 3; ++i) Record("/dev/ttyUSB0", 1, WrittenParameter::AntiRes1, 100 + i, kWhen);
    // A directory is iterated in no fixed order; the set makes the comparison independent of it.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(path_).parent_path()))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"written-settings.tsv", "written-settings.tsv.lock"}));
    // Three writes with the values 100, 101 and 102 leave one line holding the last, below a
    // header that is not repeated.
    EXPECT_EQ(Slurp(path_),
              "# Vexolan: the settings last written to each amplifier\n"
              "# device\tstation\tparameter\tvalue\ttime (UTC)\n"
              "/dev/ttyUSB0\t1\tantires1\t102\t2026-12-17T18:00:00Z\n");
}

// A tab would add a field to the line and a line break would split it, while a line with an empty
// device is skipped on reading. Such names are refused at writing, before any file appears.
TEST_F(WrittenStoreTest, ADeviceNameThatCannotBeALineIsRefused) {
    for (const char* device : {"/dev/tty\tUSB0", "/dev/tty\nUSB0", "/dev/ttyUSB0\r", ""}) {
        std::string error;
        EXPECT_FALSE(store_.Record(device, 1, WrittenParameter::Notch1Freq, 500, kWhen, error));
        EXPECT_EQ(error, "the device name cannot be recorded");
    }
    EXPECT_FALSE(fs::exists(path_));
    std::string error;
    // Read skips a value of nan, so a recorded one would be lost.
    EXPECT_FALSE(store_.Record("/dev/ttyUSB0", 1, WrittenParameter::Notch1Freq, std::nan(""), kWhen, error));
    EXPECT_EQ(error, "the value is not a number");
    EXPECT_FALSE(fs::exists(path_));

    // A folder that cannot be made: the system's reason.
    std::ofstream(dir_ / "plain") << "x";
    // A regular file stands where a folder is needed, so creation fails whatever the user's
    // rights, unlike a test that relies on permissions.
    WrittenStore blocked(dir_ / "plain/vexolan/written-settings.tsv");
    EXPECT_FALSE(blocked.Record("/dev/ttyUSB0", 1, WrittenParameter::Notch1Freq, 500, kWhen, error));
    // The message names the folder, not the file. error still held the text of the refusal above,
    // so this also shows that it is replaced.
    EXPECT_EQ(error, "cannot make " + (dir_ / "plain/vexolan") + ": Not a directory");
}

// As every other file of the user's configuration: $XDG_CONFIG_HOME when it is an absolute path,
// otherwise ~/.config.
TEST_F(WrittenStoreTest, DefaultPathFollowsXdgConfigHome) {
    EnvGuard xdg("XDG_CONFIG_HOME");
    EnvGuard home("HOME");
    // A fixed home lets the expected paths be spelled out; the loop only computes paths and writes
    // nothing there.
    setenv("HOME", "/home/op", 1);
    const struct {
        const char* xdg;  // nullptr: unset
        const char* path;
    } cases[] = {
        {"/cfg", "/cfg/vexolan/written-settings.tsv"},
        {nullptr, "/home/op/.config/vexolan/written-settings.tsv"},
        {"", "/home/op/.config/vexolan/written-settings.tsv"},
        {"relative/cfg", "/home/op/.config/vexolan/written-settings.tsv"},
    };
    for (const auto& c : cases) {
        // setenv needs a string, so the unset case goes through unsetenv; the message below
        // likewise avoids streaming a null pointer.
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(WrittenStore::DefaultPath(), c.path) << (c.xdg ? c.xdg : "unset");
    }

    // With the scratch folder as configuration home, the default path equals path_. The variable
    // has to be set before the store is constructed.
    setenv("XDG_CONFIG_HOME", dir_.path.c_str(), 1);
    WrittenStore store;
    std::string error;
    ASSERT_TRUE(store.Record("/dev/ttyUSB0", 1, WrittenParameter::Notch2Depth, 12, kWhen, error)) << error;
    EXPECT_EQ(store.Path(), path_);
    // Read through the fixture's own store, which did not do the write: the two objects share only
    // the file.
    EXPECT_EQ(store_.Read("/dev/ttyUSB0", 1).settings.notches[1].depthDb, 12);
}

}  // namespace
}  // namespace vx
