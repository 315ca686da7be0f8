// Reading a whole file: what each kind of file gives and the texts of the failures.
#include "platform/wholefile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace vx {
namespace {

namespace fs = std::filesystem;

class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vxwholefileXXXXXX").string();
        folder = mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string folder;
    std::string content = "untouched";
    std::string error;
};

TEST_F(WholeFileTest, RegularFileIsReadByteForByteInBothKinds) {
    std::string bytes("a\0b\r\n\xff", 6);
    bytes += std::string(10000, 'x');  // more than one read's worth
    const std::string path = folder + "/f.bin";
    std::ofstream(path, std::ios::binary) << bytes;
    for (FileKind kind : {FileKind::Any, FileKind::RegularOnly}) {
        content = "untouched";
        ASSERT_TRUE(ReadWholeFile(path, content, error, kind));
        EXPECT_EQ(content, bytes);
    }
    std::ofstream(folder + "/empty", std::ios::binary);
    ASSERT_TRUE(ReadWholeFile(folder + "/empty", content, error));
    EXPECT_EQ(content, "");
}

TEST_F(WholeFileTest, FailuresSayWhatAndLeaveTheContentAlone) {
    ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0600), 0);
    struct Case {
        std::string path;
        FileKind kind;
        std::string error;
    };
    const Case cases[] = {
        {folder + "/missing", FileKind::Any, "cannot open " + folder + "/missing: No such file or directory"},
        {folder + "/missing", FileKind::RegularOnly,
         "cannot open " + folder + "/missing: No such file or directory"},
        {folder, FileKind::Any, "cannot open " + folder + ": Is a directory"},
        {folder, FileKind::RegularOnly, "cannot open " + folder + ": Is a directory"},
        // Refused at once, though no writer ever comes.
        {folder + "/pipe", FileKind::RegularOnly, "cannot open " + folder + "/pipe: not a regular file"},
        {"/dev/null", FileKind::RegularOnly, "cannot open /dev/null: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        error.clear();
        EXPECT_FALSE(ReadWholeFile(c.path, content, error, c.kind));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(content, "untouched");
    }
}

TEST_F(WholeFileTest, AnyKindReadsAPipeToItsEndAndADevice) {
    const std::string pipe = folder + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reader's open waits for this writer, as a shell's process substitution would write.
    std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << "through a pipe\n"; });
    const bool ok = ReadWholeFile(pipe, content, error);
    writer.join();
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(content, "through a pipe\n");

    ASSERT_TRUE(ReadWholeFile("/dev/null", content, error));
    EXPECT_EQ(content, "");
}

}  // namespace
}  // namespace vx
