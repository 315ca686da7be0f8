// Saving, and printing to a PDF with vexolan-cli, into a folder that is read-only or full: it
// fails with the system's reason and the file written there before keeps every byte; no
// temporary file is left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>

#include "files/csvexport.h"
#include "files/save.h"
#include "tests/support/process.h"
#include "tests/support/scratchmount.h"
#include "tests/support/tempdir.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

BodFile ResultWithMarkerAt(int n, double base) {
    BodFile f;
    for (int k = 0; k < kResultCapacity; ++k)
        f.points[static_cast<std::size_t>(k)] = {base + k, -2.0 * k, 30.0 - k};
    f.points[static_cast<std::size_t>(n)].frequency = kEndMarkerFrequency;
    f.conditions = {1, 80, 5, 1};
    f.ampId = 0x2468;
    return f;
}

// Encodes in the format the file name selects, so the earlier file has the same format as the one
// the save tries to write.
std::string Contents(const BodFile& f, const std::string& name) {
    return FormatForPath(name) == SaveFormat::Csv ? CsvExportText(f.points, f.conditions, f.ampId)
                                                  : EncodeBodFile(f);
}

// A file that cannot be opened reads as an empty string, so a deleted file also fails the
// comparison with non-empty earlier content.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A set, because directory_iterator gives entries in no fixed order and two listings must compare
// equal.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> n;
    for (const auto& e : fs::directory_iterator(folder)) n.insert(e.path().filename().string());
    return n;
}

struct SaveCase {
    ScratchMount::Kind kind;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in SaveCase's namespace;
// without it a failure would show the struct's raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << KindName(c.kind) << " " << c.name; }

class SaveIntoBadFolder : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveIntoBadFolder, FailsWithTheReasonAndKeepsThePreviousFile) {
    const SaveCase c = GetParam();
    const std::string previous = Contents(ResultWithMarkerAt(167, 2.0), c.name);
    ScratchMount mount(c.kind, c.name, previous);
    if (!mount.Ok()) GTEST_SKIP() << mount.Reason();
    const fs::path folder = mount.Folder();
    const std::set<std::string> before = Names(folder);
    // Proves the starting state: without it, the later comparison could fail for a file that was
    // never there as expected.
    ASSERT_EQ(ReadAll(folder / c.name), previous);

    std::string error;
    // Base 5.0 against 2.0 makes the two results differ from the first point on (frequency 5
    // instead of 2), so even a partial overwrite shows.
    EXPECT_EQ(SaveResultAs((folder / c.name).string(), ResultWithMarkerAt(100, 5.0), error),
              SaveOutcome::Failed);
    EXPECT_EQ(error, std::strerror(c.kind == ScratchMount::Kind::ReadOnly ? EROFS : ENOSPC));
    EXPECT_EQ(ReadAll(folder / c.name), previous);
    EXPECT_EQ(Names(folder), before);

    // A new name in the same folder fails the same way and leaves nothing behind.
    const std::string fresh = FormatForPath(c.name) == SaveFormat::Csv ? "other.csv" : "other.bod";
    // No file of this name exists yet, so this takes the creating path rather than the replacing
    // one; an empty or partial file would show up in the names.
    EXPECT_EQ(SaveResultAs((folder / fresh).string(), ResultWithMarkerAt(100, 5.0), error),
              SaveOutcome::Failed);
    EXPECT_EQ(Names(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Folders, SaveIntoBadFolder,
                         ::testing::Values(SaveCase{ScratchMount::Kind::ReadOnly, "result.bod"},
                                           SaveCase{ScratchMount::Kind::ReadOnly, "result.csv"},
                                           SaveCase{ScratchMount::Kind::Full, "result.BOD"},
                                           SaveCase{ScratchMount::Kind::Full, "result.CSV"}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the dot is replaced: Full with result.BOD becomes
                             // Full_result_BOD.
                             std::string n =
                                 std::string(info.param.kind == ScratchMount::Kind::ReadOnly ? "ReadOnly_"
                                                                                             : "Full_") +
                                 info.param.name;
                             for (char& ch : n)
                                 if (ch == '.') ch = '_';
                             return n;
                         });

// vexolan-cli print writes its PDF the same way: the reason on standard error, exit status 2,
// the page printed there before untouched, nothing left behind.
class PrintIntoBadFolder : public ::testing::TestWithParam<ScratchMount::Kind> {};

TEST_P(PrintIntoBadFolder, FailsWithTheReasonAndKeepsThePreviousPage) {
    const TempDir scratch("vx-print");
    const fs::path source = scratch.path / "result.bod";
    std::string error;
    // The input lies in an ordinary temporary folder, outside the mount, so the print can fail
    // only on its output.
    ASSERT_TRUE(WriteBodFile(source.string(), ResultWithMarkerAt(167, 2.0), error)) << error;
    const std::string previous = "%PDF-1.4 printed before";
    ScratchMount mount(GetParam(), "page.pdf", previous);
    if (!mount.Ok()) GTEST_SKIP() << mount.Reason();
    const fs::path folder = mount.Folder();
    const std::set<std::string> before = Names(folder);
    // First an existing page to replace, then a name not there yet.
    for (const char* name : {"page.pdf", "other.pdf"}) {
        const std::string out = (folder / name).string();
        Process cli(VX_CLI, {"print", source.string(), "-o", out});
        std::string err;
        EXPECT_EQ(cli.Wait(60000, nullptr, &err), 2) << name;
        const char* reason = std::strerror(GetParam() == ScratchMount::Kind::ReadOnly ? EROFS : ENOSPC);
        // The whole error text is compared, so an additional warning line would fail too.
        EXPECT_EQ(err, "vexolan-cli: cannot create " + out + ": " + reason + "\n");
    }
    // Checked once after both runs, so it also covers the second one's effect on the first page.
    EXPECT_EQ(ReadAll(folder / "page.pdf"), previous);
    EXPECT_EQ(Names(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Folders, PrintIntoBadFolder,
                         ::testing::Values(ScratchMount::Kind::ReadOnly, ScratchMount::Kind::Full),
                         [](const auto& info) { return std::string(KindName(info.param)); });

}  // namespace
}  // namespace vx::test
