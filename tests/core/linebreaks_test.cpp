// The program's "\r\n" line breaks as "\n" for message boxes, buttons and the terminal.
#include "platform/linebreaks.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(LineBreaks, OnlyCarriageReturnLineFeedPairsBecomeLineFeeds) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"报警发生。\r\n分析动作结束。", "报警发生。\n分析动作结束。"},
        {"a\r\n\r\nb", "a\n\nb"},
        {"\r\r\n", "\r\n"},    // a lone CR before the pair stays
        {"a\r", "a\r"},        // a CR at the end has no LF
        {"\n\r x", "\n\r x"},  // LF CR is no pair
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(UnixLineBreaks(text), expected) << text;
}

}  // namespace
}  // namespace vx
