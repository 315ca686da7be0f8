/*
 * Exercises the reading, writing and naming of result files: the fixed-size binary form, the CSV
 * export, the choice between them by extension, the samples stored beside a result and the path of
 * the written-settings store. The tests build a BodFile in memory, pass it through the encoder,
 * the save call or the exporter, and compare bytes, text or the fields read back. Those that touch
 * the disk work inside a TempDir. A few change state shared by the process, such as the umask, a
 * resource limit, a signal handler, the environment or the locale. For the umask, the limit, the
 * handler and the locale, the old value is put back before the results are checked, so a failed
 * check cannot leak it into later tests.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "analysis/acquisition.h"
#include "bode/plot.h"
#include "files/bodfile.h"
#include "files/csvexport.h"
#include "files/samplesfile.h"
#include "files/save.h"
#include "files/writtenstore.h"
#include "tests/support/envguard.h"
#include "tests/support/tempdir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

using test::Slurp;
using test::TempDir;
// The stream is a temporary, so it is flushed and closed at the end of the statement and the bytes
// can be read back as soon as this returns. Binary mode keeps them unchanged, and an existing file
// is replaced.
void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives every entry distinct values, so a swapped or shifted field shows up: entry 10 is 12 Hz,
// gain -10, phase 5.
BodFile Sample() {
    BodFile f;
    for (int k = 0; k < 192; ++k) f.points[k] = BodePoint{2.0 + k, -1.0 * k, 0.5 * k};
    // Overwrites the 169 that the loop left here with the end marker. The entries behind it stay
    // non-zero, so a writer that stopped at the marker would fail the round trip.
    f.points[167].frequency = 65535.0;
    f.conditions = ExcitationConditions{1, 120, 15, 1};
    f.ampId = 0xABCD;
    return f;
}

// The size follows from the layout: 192 points of three 8-byte doubles make 4608 bytes, and five
// 4-byte integers bring it to 4628. A point takes 24 bytes, so the frequency of entry 1 sits at
// offset 24.
TEST(BodFile, LayoutIsLittleEndianAtTheDocumentedOffsets) {
    BodFile f;
    f.points[0] = BodePoint{1.0, -2.0, 0.0};
    f.points[1].frequency = 65535.0;
    f.conditions = ExcitationConditions{1, 200, 30, 1};
    f.ampId = 43981;
    const std::string b = EncodeBodFile(f);
    ASSERT_EQ(b.size(), 4628u);
    // The expected strings are built with an explicit length as well, because they contain zero
    // bytes and a plain literal would end at the first one.
    auto at = [&](std::size_t off, int n) { return std::string(b, off, static_cast<std::size_t>(n)); };
    EXPECT_EQ(at(0, 8), std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8));   // 1.0
    EXPECT_EQ(at(8, 8), std::string("\x00\x00\x00\x00\x00\x00\x00\xC0", 8));   // -2.0
    EXPECT_EQ(at(24, 8), std::string("\x00\x00\x00\x00\xE0\xFF\xEF\x40", 8));  // 65535.0 = 0x40EFFFE000000000
    EXPECT_EQ(at(4608, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(at(4612, 4), std::string("\xC8\x00\x00\x00", 4));
    EXPECT_EQ(at(4616, 4), std::string("\x1E\x00\x00\x00", 4));
    EXPECT_EQ(at(4620, 4), std::string("\x01\x00\x00\x00", 4));
    // 43981 is 0xABCD, stored low byte first as CD AB 00 00.
    EXPECT_EQ(at(4624, 4), std::string("\xCD\xAB\x00\x00", 4));
}

// The points are compared exactly, without a tolerance: the file stores the doubles' own bytes, so
// nothing may be rounded on the way.
TEST(BodFile, WriteReadRoundTrip) {
    TempDir dir;
    const BodFile f = Sample();
    std::string error;
    ASSERT_TRUE(WriteBodFile(dir / "r.bod", f, error)) << error;
    EXPECT_EQ(fs::file_size(dir / "r.bod"), 4628u);
    BodFile back;
    std::time_t mtime = 0;
    ASSERT_EQ(ReadBodFile(dir / "r.bod", back, mtime, error), ReadError::None);
    EXPECT_EQ(back.points, f.points);
    EXPECT_EQ(back.conditions, f.conditions);
    EXPECT_EQ(back.ampId, f.ampId);
    EXPECT_GT(mtime, 0);
}

// One byte too few is an error, while extra bytes are ignored. The id is the last field of the
// layout, so a reader that counted from the end of the longer file would pick up 0x7F filler
// instead of 0xABCD.
TEST(BodFile, ShortFileIsRefusedAndLongerFileTruncatedToItsLength) {
    TempDir dir;
    const std::string full = EncodeBodFile(Sample());
    Spit(dir / "short.bod", full.substr(0, 4627));
    Spit(dir / "long.bod", full + std::string(100, '\x7F'));
    BodFile f;
    // Marker values for the output arguments: a refused read has to leave both as they were.
    f.ampId = 99;
    std::time_t mtime = 5;
    std::string error;
    EXPECT_EQ(ReadBodFile(dir / "short.bod", f, mtime, error), ReadError::TooShort);
    // The message has to name the size that was found.
    EXPECT_NE(error.find("4627"), std::string::npos);
    EXPECT_EQ(f.ampId, 99);
    EXPECT_EQ(mtime, 5);
    EXPECT_EQ(ReadBodFile(dir / "long.bod", f, mtime, error), ReadError::None);
    EXPECT_EQ(f.ampId, 0xABCD);
}

TEST(BodFile, UnreadablePaths) {
    TempDir dir;
    BodFile f;
    std::time_t mtime = 0;
    std::string error;
    EXPECT_EQ(ReadBodFile(dir / "missing.bod", f, mtime, error), ReadError::CannotOpen);
    // On Linux a folder can be opened read-only, so a successful open alone does not prove that
    // the path is a regular file.
    fs::create_directory(dir / "folder.bod");
    EXPECT_EQ(ReadBodFile(dir / "folder.bod", f, mtime, error), ReadError::CannotOpen);
    // Opening a pipe for reading normally waits for a writer. There is none here, so a plain
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.bod").c_str(), 0600), 0);
    EXPECT_EQ(ReadBodFile(dir / "pipe.bod", f, mtime, error), ReadError::CannotOpen);  // does not block
}

TEST(BodFile, AcceptedRanges) {
    struct Case {
        ExcitationConditions c;
        std::int32_t id;
        AcceptedFields ok;
    };
    // The rows are the lower limits, the upper limits, one above each upper limit and one below
    // zero. Accepted are therefore mode and notch 0 to 1, torque 0 to 200, stroke 0 to 30 and id 0
    // to 65535, both ends included.
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, {true, true, true, true, true}},
        {{1, 200, 30, 1}, 65535, {true, true, true, true, true}},
        {{2, 201, 31, 2}, 65536, {false, false, false, false, false}},
        {{-1, -1, -1, -1}, -1, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        BodFile f;
        f.conditions = c.c;
        f.ampId = c.id;
        const AcceptedFields ok = CheckRanges(f);
        EXPECT_EQ(ok.mode, c.ok.mode);
        EXPECT_EQ(ok.torque, c.ok.torque);
        EXPECT_EQ(ok.stroke, c.ok.stroke);
        EXPECT_EQ(ok.notch, c.ok.notch);
        EXPECT_EQ(ok.ampId, c.ok.ampId);
    }
}

// A refused field keeps the value its target already had, and the other fields are still taken
// over. Mode 2 leaves the 1 in both structures, and 70000 is above 65535, so the id stays 77.
TEST(BodFile, OutOfRangeFieldsAreSkippedOneByOne) {
    BodFile f;
    f.conditions = ExcitationConditions{2, 0, 12, 1};  // mode out of range, torque 0 accepted
    f.ampId = 70000;
    ExcitationConditions current{1, 50, 3, 0};
    ExcitationConditions fromFile{1, 9, 9, 9};
    std::int32_t id = 77;
    ApplyFileConditions(f, current, fromFile, id);
    EXPECT_EQ(current, (ExcitationConditions{1, 0, 12, 1}));
    EXPECT_EQ(fromFile, (ExcitationConditions{1, 0, 12, 1}));
    EXPECT_EQ(id, 77);
}

TEST(FileNames, FormatByExtension) {
    struct Case {
        const char* path;
        SaveFormat format;
    };
    // What counts is the text after the last dot of the file name, written entirely in lower or
    // entirely in upper case. A dot in a folder name does not count, and a name without a dot is
    // compared whole, which is why plain "bod" is accepted.
    const Case cases[] = {
        {"/d/a.bod", SaveFormat::Bod},     {"/d/a.BOD", SaveFormat::Bod},
        {"/d/a.Bod", SaveFormat::Refused}, {"/d/a.csv", SaveFormat::Csv},
        {"/d/a.CSV", SaveFormat::Csv},     {"/d/a.Csv", SaveFormat::Refused},
        {"/d/a.txt", SaveFormat::Refused}, {"/d.bod/a", SaveFormat::Refused},
        {"/d/a.bod.csv", SaveFormat::Csv}, {"bod", SaveFormat::Bod},
        {"/d/a.", SaveFormat::Refused},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatForPath(c.path), c.format) << c.path;
    EXPECT_EQ(NameFromPath("/home/op/r1.bod"), "r1.bod");
    EXPECT_EQ(NameFromPath("r1.bod"), "r1.bod");
    EXPECT_EQ(NameFromPath("/home/op/"), "");
}

// Rounds down to an even second, also below zero: -1 becomes -2, where integer division followed
// by multiplication would give 0.
TEST(FileNames, TwoSecondStamp) {
    EXPECT_EQ(TwoSecondStamp(11), 10);
    EXPECT_EQ(TwoSecondStamp(10), 10);
    EXPECT_EQ(TwoSecondStamp(-1), -2);
}

// A saved file has to equal the encoder's or exporter's output byte for byte, and a refused name
// must not create a file.
TEST(Save, ChoosesTheFormatByTheName) {
    TempDir dir;
    const BodFile f = Sample();
    std::string error;
    EXPECT_EQ(SaveResultAs(dir / "a.bod", f, error), SaveOutcome::Saved);
    EXPECT_EQ(Slurp(dir / "a.bod"), EncodeBodFile(f));
    EXPECT_EQ(SaveResultAs(dir / "a.CSV", f, error), SaveOutcome::Saved);
    EXPECT_EQ(Slurp(dir / "a.CSV"), CsvExportText(f.points, f.conditions, f.ampId));
    EXPECT_EQ(SaveResultAs(dir / "a.Bod", f, error), SaveOutcome::Refused);
    EXPECT_FALSE(fs::exists(dir / "a.Bod"));
}

// What the save dialog makes of a typed name, by the file type chosen in it.
TEST(Save, TypedNameGetsTheChosenTypesExtensionOnlyWhenItHasNone) {
    struct Case {
        const char* typed;
        SaveFormat chosen;
        const char* saved;
    };
    // Only the last path component is examined, so the dot in "/d/v1.2/result" does not stop
    // ".csv" from being added. A trailing dot is completed rather than doubled, and paths that
    // name a folder come back unchanged.
    const Case cases[] = {
        {"/d/result", SaveFormat::Csv, "/d/result.csv"},
        {"/d/result", SaveFormat::Bod, "/d/result.bod"},
        {"result", SaveFormat::Csv, "result.csv"},
        {"/d/result.bod", SaveFormat::Csv, "/d/result.bod"},  // another type's extension decides
        {"/d/result.txt", SaveFormat::Csv, "/d/result.txt"},  // and is refused when saving
        {"/d/result.csv", SaveFormat::Csv, "/d/result.csv"},
        {"/d/result.CSV", SaveFormat::Csv, "/d/result.CSV"},
        {"/d/RESULT", SaveFormat::Bod, "/d/RESULT.bod"},
        {"/d/result.Csv", SaveFormat::Csv, "/d/result.Csv"},
        {"/d/v1.2/result", SaveFormat::Csv, "/d/v1.2/result.csv"},
        {"/d/v1.2/result.bod", SaveFormat::Csv, "/d/v1.2/result.bod"},
        {"/d/result.", SaveFormat::Csv, "/d/result.csv"},
        {"/d/run.1.", SaveFormat::Bod, "/d/run.1.bod"},
        {"/d/.result", SaveFormat::Csv, "/d/.result.csv"},  // a hidden file's dot is no extension
        {"/d/", SaveFormat::Csv, "/d/"},
        {"/d/..", SaveFormat::Csv, "/d/.."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameWithChosenExtension(c.typed, c.chosen), c.saved)
            << c.typed << " " << static_cast<int>(c.chosen);
    // The saved name's own extension gives the format: the one chosen for a bare name.
    EXPECT_EQ(FormatForPath(NameWithChosenExtension("/d/result", SaveFormat::Csv)), SaveFormat::Csv);
    // Without the completion the name would still end in a bare dot, which FormatForPath refuses.
    EXPECT_EQ(FormatForPath(NameWithChosenExtension("/d/result.", SaveFormat::Bod)), SaveFormat::Bod);
}

TEST(Save, FailedWriteKeepsThePreviousFile) {
    TempDir dir;
    const std::string old = "previous result";
    Spit(dir / "keep.bod", old);
    std::string error;
    // A folder that does not exist.
    EXPECT_EQ(SaveResultAs(dir / "none/keep.bod", Sample(), error), SaveOutcome::Failed);
    EXPECT_FALSE(error.empty());

    // A write that runs out of room half way: the file size limit stands in for a full disk.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that the save code can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 1000 bytes is less than the 4628 a result needs, so the write breaks off part way. Only the
    // soft limit is lowered, because an unprivileged process could not raise the hard one again.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is kept and checked after the limit and the handler are restored, so the test's
    // own output is not subject to them.
    const SaveOutcome outcome = SaveResultAs(dir / "keep.bod", Sample(), error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(outcome, SaveOutcome::Failed);
    EXPECT_EQ(Slurp(dir / "keep.bod"), old);
    int entries = 0;
    // Only keep.bod may remain in the folder.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

TEST(Save, NewFileFollowsTheUmaskAndReplacedFileKeepsItsMode) {
    TempDir dir;
    // A fixed umask makes the expected mode independent of the caller's environment: 0666 without
    // the 022 bits is 0644.
    const mode_t old = ::umask(022);
    std::string error;
    ASSERT_EQ(SaveResultAs(dir / "m.bod", Sample(), error), SaveOutcome::Saved);
    ::umask(old);
    EXPECT_EQ(fs::status(dir / "m.bod").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                           fs::perms::group_read | fs::perms::others_read);
    // 0600 differs from what the umask gives a new file, so a save that replaced the file without
    // carrying its mode over would be noticed.
    fs::permissions(dir / "m.bod", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(SaveResultAs(dir / "m.bod", Sample(), error), SaveOutcome::Saved);
    EXPECT_EQ(fs::status(dir / "m.bod").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// What follows the end marker is whatever the result held before (another file, an earlier
// analysis): the samples beside decide only the curve and where it ends.
TEST(SamplesBeside, TakenWhenTheyGiveTheCurveAndItsEnd) {
    TempDir dir;
    AcquisitionBuffer samples{};
    std::string error;
    ASSERT_TRUE(ParseAcquisitionTable(Slurp(VX_SOURCE_DIR "/samples/example-samples.csv"), samples, error))
        << error;
    // As an analysis leaves it.
    BodeResultSet analysed{};
    // The response has to be computed first, since PlotPass works on the result set it fills.
    ComputeResponse(samples, analysed);
    PlotPass(analysed);
    const auto n = static_cast<std::size_t>(PlottedCount(analysed.plottedPoints));
    // Fixes where the curve ends: entry 166 is the last plotted one and the marker is at 167. It
    // also keeps the indices n - 1 and n + 5 used below inside the 192 entries.
    ASSERT_EQ(n, 167u);
    const std::string bod = dir / "r.bod";
    ASSERT_TRUE(WriteSamplesFile(dir / "r.samples.csv", std::span(&samples, 1), error)) << error;
    struct Case {
        const char* name;
        std::function<void(BodFile&)> change;
        SamplesBeside expected;
    };
    // Changes at or behind the marker, including the marker entry's own gain, are tolerated. On
    // the curve the comparison is exact: a gain moved to the neighbouring double already counts as
    // different, and so does a marker placed one entry earlier.
    const Case cases[] = {
        {"as computed", [](BodFile&) {}, SamplesBeside::Taken},
        {"another result's rest",
         [&](BodFile& f) {
             f.points[n].gain = -12.5;
             f.points[n + 5] = BodePoint{900, -3, 45};
         },
         SamplesBeside::Taken},
        {"the last gain one step off",
         [&](BodFile& f) { f.points[n - 1].gain = std::nextafter(f.points[n - 1].gain, 0.0); },
         SamplesBeside::Different},
        {"ending a point early", [&](BodFile& f) { f.points[n - 1].frequency = kEndMarkerFrequency; },
         SamplesBeside::Different},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodFile file;
        file.points = analysed.plottedPoints;
        c.change(file);
        std::vector<AcquisitionBuffer> records;
        EXPECT_EQ(ReadSamplesBeside(bod, file, records, error), c.expected);
        // Records are handed over only on a match; otherwise the vector stays empty.
        EXPECT_EQ(records.size(), c.expected == SamplesBeside::Taken ? 1u : 0u);
    }
}

// Beside registry.ini, by the same rules: a relative XDG_CONFIG_HOME is not a place.
TEST(WrittenStore, KeptInTheConfigurationFolder) {
    test::EnvGuard xdg("XDG_CONFIG_HOME");
    test::EnvGuard home("HOME");
    setenv("HOME", "/home/op", 1);
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* path;
    };
    const Case cases[] = {
        {"/cfg", "/cfg/vexolan/written-settings.tsv"},
        {nullptr, "/home/op/.config/vexolan/written-settings.tsv"},
        {"relative/cfg", "/home/op/.config/vexolan/written-settings.tsv"},
    };
    for (const Case& c : cases) {
        // The null row has to remove the variable, which also clears the value set by the row
        // before it.
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(WrittenStore::DefaultPath(), c.path) << (c.xdg ? c.xdg : "unset");
    }
}

TEST(Csv, NumberFormat) {
    struct Case {
        double v;
        const char* text;
    };
    // One digit, six decimals and an exponent of at least two digits, growing to three when
    // needed. 1234568.5 is the row that tells the rounding rules apart: half to even would give
    // 1.234568E+06. For 1234567.5 both rules agree.
    const Case cases[] = {
        {2.44140625, "2.441406E+00"},
        {1937.5, "1.937500E+03"},
        {-90, "-9.000000E+01"},
        {0, "0.000000E+00"},
        {65535, "6.553500E+04"},
        {0.1, "1.000000E-01"},
        {-2.5e-5, "-2.500000E-05"},
        {1e100, "1.000000E+100"},
        {1234567.5, "1.234568E+06"},  // a true half: away from zero
        {1234568.5, "1.234569E+06"},  // a true half: away from zero, not to even
        {-1234568.5, "-1.234569E+06"},
        {9999999.5, "1.000000E+07"},  // the carry moves the exponent
        {9.99999949999999, "9.999999E+00"},
        {5e-324, "4.940656E-324"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatCsvNumber(c.v), c.text) << c.text;
}

// Selects a locale that writes 1,5 for 1.5: an installed one, or else one compiled for the
// test into dir (build machines often carry only C and POSIX).
bool SelectCommaLocale(const TempDir& dir) {
    // A name that is not installed makes setlocale return null and leaves the current locale as it
    // was, so the next one can be tried.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_ALL, name)) return true;
    // The slash in the output name makes localedef write to that folder instead of the system's
    // locale archive.
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8") + "' >/dev/null 2>&1";
    // localedef can return non-zero for mere warnings although it wrote its output, so the
    // presence of LC_NUMERIC decides.
    if (std::system(command.c_str()) != 0 && !fs::exists(dir / "de_DE.UTF-8/LC_NUMERIC")) return false;
    ::setenv("LOCPATH", dir.path.c_str(), 1);
    // LOCPATH is consulted while the locale is being loaded, so it needs to be set only around
    // this call. The selected locale stays in force after the variable is removed.
    const bool selected = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
    return selected;
}

TEST(Csv, DecimalSeparatorIgnoresTheLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because the returned text belongs to the C library and a later setlocale call may
    // overwrite it.
    const std::string saved = previous ? previous : "C";
    TempDir dir;
    if (!SelectCommaLocale(dir))
        GTEST_SKIP() << "no locale with a decimal comma could be selected (localedef and the locales package "
                        "are needed)";
    // Everything that depends on the locale is collected from here on and checked only after the
    // old locale is back, because a failing ASSERT leaves the function at once.
    const std::string point = std::localeconv()->decimal_point;
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    BodFile f;
    f.points[0] = BodePoint{1937.5, -0.25, 12.5};
    const std::string number = FormatCsvNumber(1937.5);
    const std::string text = CsvExportText(f.points, f.conditions, f.ampId);
    std::setlocale(LC_ALL, saved.c_str());
    // Confirms that the comma was really active; otherwise the checks on the exported text would
    // prove nothing.
    ASSERT_EQ(point, ",");
    ASSERT_STREQ(printed, "1,5");  // the locale really is in force for printf
    EXPECT_EQ(number, "1.937500E+03");
    EXPECT_NE(text.find("1.937500E+03,-2.500000E-01,1.250000E+01\r\n"), std::string::npos) << text;
}

// 192 point lines, two empty lines and five key lines make 199. All 192 entries are exported,
// including those behind the end marker.
TEST(Csv, WholeText) {
    BodFile f;
    f.points[0] = BodePoint{2.44140625, -6.0205999, -8.9323};
    f.points[167].frequency = 65535.0;
    f.conditions = ExcitationConditions{0, 50, 3, 1};
    f.ampId = 1;
    const std::string text = CsvExportText(f.points, f.conditions, f.ampId);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Cuts the text at each CR LF and steps over both characters. A last line without its ending
    // finds no match and stops the test.
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    ASSERT_EQ(lines.size(), 199u);
    EXPECT_EQ(lines[0], "2.441406E+00,-6.020600E+00,-8.932300E+00");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test on
    // the frequency column.
    EXPECT_EQ(lines[167].rfind("6.553500E+04,", 0), 0u);
    EXPECT_EQ(lines[168], "0.000000E+00,0.000000E+00,0.000000E+00");
    EXPECT_EQ(lines[191], "0.000000E+00,0.000000E+00,0.000000E+00");
    EXPECT_EQ(lines[192], "");
    EXPECT_EQ(lines[193], "");
    EXPECT_EQ(lines[194], "mode,0");
    EXPECT_EQ(lines[195], "additional torque,50");
    EXPECT_EQ(lines[196], "permission stroke,3");
    EXPECT_EQ(lines[197], "notch filter,1");
    // The id is padded to four hexadecimal digits.
    EXPECT_EQ(lines[198], "AmpID,0x0001");
    EXPECT_EQ(text.find('\n', 0), text.find("\r\n") + 1) << "no bare line feeds";
}

// Values are written as they stand: mode -1 is outside the accepted range, yet it is exported
// without being clamped or dropped.
TEST(Csv, KeyLines) {
    BodFile f;
    f.conditions = ExcitationConditions{-1, 0, 30, 0};
    f.ampId = 43981;
    const std::string text = CsvExportText(f.points, f.conditions, f.ampId);
    EXPECT_NE(text.find("\r\nmode,-1\r\nadditional torque,0\r\npermission stroke,30\r\n"), std::string::npos);
    // The id line is 14 characters including CR LF, so this also proves that nothing follows it.
    EXPECT_EQ(text.substr(text.size() - 14), "AmpID,0xABCD\r\n");
}

}  // namespace
}  // namespace vx
