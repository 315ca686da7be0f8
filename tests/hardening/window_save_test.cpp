// The window's save path into a read-only or full folder: the error box with the platform's
// text and the system's reason, the caption, the file name and the unsaved mark as they were,
// the previous file intact; at the close prompt the failed save keeps the window open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/bodfile.h"
#include "tests/support/apprig.h"
#include "tests/support/scratchmount.h"

namespace vx::test {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WindowSaveIntoBadFolder : public ::testing::TestWithParam<ScratchMount::Kind> {};

TEST_P(WindowSaveIntoBadFolder, ShowsTheErrorAndChangesNothing) {
    BodFile old;
    old.points[0] = {2, 1, 1};
    old.points[1].frequency = kEndMarkerFrequency;
    const std::string previous = EncodeBodFile(old);
    ScratchMount mount(GetParam(), "result.bod", previous);
    if (!mount.Ok()) GTEST_SKIP() << mount.Reason();
    const std::string path = mount.Folder() + "/result.bod";

    AppRig rig;
    MainWindow& w = *rig.form;
    ShownResult& s = w.shownResult();
    for (int k = 0; k < kResultCapacity; ++k)
        s.result.plottedPoints[static_cast<std::size_t>(k)] = {3.0 + k, 0, 0};
    s.fileName = "before.bod";
    s.unsaved = true;
    const std::string caption = rig.Caption();

    rig.prompts.saveNames = {QString::fromStdString(path)};
    EXPECT_EQ(w.saveResult(), SaveResult::Failed);
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].kind, "error");
    EXPECT_EQ(rig.prompts.shown[0].title, QStringLiteral("Vexolan"));
    // The system's reason on the second line: a read-only file system, or no room left.
    const int reason = GetParam() == ScratchMount::Kind::ReadOnly ? EROFS : ENOSPC;
    const QString failure = QString::fromStdString("不能创建文件 " + path + ".\n" + std::strerror(reason));
    EXPECT_EQ(rig.prompts.shown[0].text, failure);
    EXPECT_EQ(rig.Caption(), caption);
    EXPECT_EQ(s.fileName, "before.bod");
    EXPECT_EQ(s.unsaved, true);
    EXPECT_EQ(ReadAll(path), previous);

    // "是[&Y]" at the close prompt: the save fails the same way and the window stays.
    rig.prompts.shown.clear();
    rig.prompts.answers = {CloseAnswer::Yes};
    rig.prompts.saveNames = {QString::fromStdString(path)};
    w.show();
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(rig.prompts.shown.size(), 2u);
    EXPECT_EQ(rig.prompts.shown[0].kind, "question");
    EXPECT_EQ(rig.prompts.shown[1].kind, "error");
    EXPECT_EQ(rig.prompts.shown[1].text, failure);
    EXPECT_EQ(s.unsaved, true);
    EXPECT_EQ(ReadAll(path), previous);
}

INSTANTIATE_TEST_SUITE_P(Folders, WindowSaveIntoBadFolder,
                         ::testing::Values(ScratchMount::Kind::ReadOnly, ScratchMount::Kind::Full),
                         [](const auto& info) { return std::string(KindName(info.param)); });

}  // namespace
}  // namespace vx::test
