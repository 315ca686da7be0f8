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

// Gives each test its own folder and fresh strings, since gtest builds a new fixture object for
// every test.
class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vxwholefileXXXXXX").string();
        folder_ = mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string folder_;
    // A marker no test file contains, so a failed read that cleared or partly filled the string
    // would show.
    std::string content_ = "untouched";
    std::string error_;
};

TEST_F(WholeFileTest, RegularFileIsReadByteForByteInBothKinds) {
    // The explicit length keeps the zero byte and what follows; without it the string would end
    // after "a".
    std::string bytes("a\0b\r\n\xff", 6);
    bytes += std::string(10000, 'x');  // more than one read's worth
    const std::string path = folder_ + "/f.bin";
    std::ofstream(path, std::ios::binary) << bytes;
    for (FileKind kind : {FileKind::Any, FileKind::RegularOnly}) {
        // Reset so that the second kind cannot pass on the bytes left by the first.
        content_ = "untouched";
        ASSERT_TRUE(ReadWholeFile(path, content_, error_, kind));
        EXPECT_EQ(content_, bytes);
    }
    std::ofstream(folder_ + "/empty", std::ios::binary);
    // content_ still holds the long text here, so the empty result shows that a successful read
    // replaces the old content.
    ASSERT_TRUE(ReadWholeFile(folder_ + "/empty", content_, error_));
    EXPECT_EQ(content_, "");
}

TEST_F(WholeFileTest, FailuresSayWhatAndLeaveTheContentAlone) {
    // The pipe is tried only with RegularOnly: with Any, the open would wait for a writer and the
    // test would hang.
    ASSERT_EQ(::mkfifo((folder_ + "/pipe").c_str(), 0600), 0);
    struct Case {
        std::string path;
        FileKind kind;
        std::string error;
    };
    const Case cases[] = {
        {folder_ + "/missing", FileKind::Any,
         "cannot open " + folder_ + "/missing: No such file or directory"},
        {folder_ + "/missing", FileKind::RegularOnly,
         "cannot open " + folder_ + "/missing: No such file or directory"},
        {folder_, FileKind::Any, "cannot open " + folder_ + ": Is a directory"},
        {folder_, FileKind::RegularOnly, "cannot open " + folder_ + ": Is a directory"},
        // Refused at once, though no writer ever comes.
        {folder_ + "/pipe", FileKind::RegularOnly, "cannot open " + folder_ + "/pipe: not a regular file"},
        {"/dev/null", FileKind::RegularOnly, "cannot open /dev/null: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared so that the text compared below comes from this case. content_ is not reset, as
        // it must stay the same through all of them.
        error_.clear();
        EXPECT_FALSE(ReadWholeFile(c.path, content_, error_, c.kind));
        EXPECT_EQ(error_, c.error);
        EXPECT_EQ(content_, "untouched");
    }
}

TEST_F(WholeFileTest, AnyKindReadsAPipeToItsEndAndADevice) {
    const std::string pipe = folder_ + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reader's open waits for this writer, as a shell's process substitution would write.
    std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << "through a pipe\n"; });
    // The result is stored and checked only after the join. A failing ASSERT returns from the test
    // at once, and destroying a thread that is still joinable ends the whole process.
    const bool ok = ReadWholeFile(pipe, content_, error_);
    writer.join();
    ASSERT_TRUE(ok) << error_;
    EXPECT_EQ(content_, "through a pipe\n");

    // The device reports its end immediately, so the text from the pipe must give way to an empty
    // string.
    ASSERT_TRUE(ReadWholeFile("/dev/null", content_, error_));
    EXPECT_EQ(content_, "");
}

}  // namespace
}  // namespace vx
