// The operator's language: how it is chosen, and the English translation of every text of the
// link and the analysis a front end shows, from the build's .qm.
#include "platform/language.h"

#include <gtest/gtest.h>

#include <QTranslator>
#include <string>
#include <vector>

#include "link/messages.h"
#include "link/outcome.h"
#include "sequence/messages.h"
#include "tests/support/cjk.h"

namespace vx::test {
namespace {

// An option that is given decides alone: with "en" the variable's "bogus" is not even refused. An
// empty variable counts as unset, while an empty option is an error, as the next test shows.
TEST(Language, OptionWinsOverTheVariableAndChineseIsTheDefault) {
    // The cases point at these strings, which lets a null pointer stand for an option that was not
    // given.
    const std::string en = "en", zh = "zh";
    struct Case {
        const std::string* option;
        const char* variable;
        Language expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, Language::Chinese}, {nullptr, "", Language::Chinese},
        {nullptr, "en", Language::English},    {nullptr, "zh", Language::Chinese},
        {&en, nullptr, Language::English},     {&zh, "en", Language::Chinese},
        {&en, "zh", Language::English},        {&en, "bogus", Language::English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option ? *c.option : "-") + " / " + (c.variable ? c.variable : "unset"));
        std::string error;
        const auto language = ChooseLanguage(c.option, c.variable, error);
        ASSERT_TRUE(language) << error;
        EXPECT_EQ(*language, c.expected);
    }
}

// Values match exactly, so neither another case ("EN") nor a locale name ("zh_CN") is accepted.
// The empty option is refused although the variable holds a valid "en": a bad option does not fall
// back to the variable.
TEST(Language, AnythingElseNamesWhereItCameFromAndTheAcceptedValues) {
    const std::string upper = "EN", empty, chinese = "zh_CN";
    struct Case {
        const std::string* option;
        const char* variable;
        std::string error;
    };
    const Case cases[] = {
        {&upper, nullptr, "--lang takes en or zh, not 'EN'"},
        {&empty, "en", "--lang takes en or zh, not ''"},
        {&chinese, nullptr, "--lang takes en or zh, not 'zh_CN'"},
        {nullptr, "fr", "VEXOLAN_LANG takes en or zh, not 'fr'"},
        {nullptr, "en_US.UTF-8", "VEXOLAN_LANG takes en or zh, not 'en_US.UTF-8'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ChooseLanguage(c.option, c.variable, error));
        EXPECT_EQ(error, c.error);
    }
}

// Every text of the link and the analysis that a front end shows the operator.
std::vector<const char*> ShownTexts() {
    std::vector<const char*> texts;
    // An outcome may have no text; its null pointer is skipped, since the tests build strings from
    // every entry.
    for (int i = 0; i < kLinkOutcomeCount; ++i)
        if (const char* text = OutcomeText(static_cast<LinkOutcome>(i))) texts.push_back(text);
    for (const char* text : {kMsgBadFrequencyText, kMsgValueTooLarge, kMsgBadTarget, kTextStopping,
                             kTextStarting, kTextComputing, kTextDrawing, kTextFinished, kTextStopped})
        texts.push_back(text);
    // The running and fetching texts are arrays with one entry per excitation run, indexed from 0.
    for (int run = 0; run < 3; ++run) {
        texts.push_back(kTextRunning[run]);
        texts.push_back(kTextFetching[run]);
    }
    return texts;
}

// Counts "\r\n" pairs plus one, so "a\r\nb" has 2 lines and an empty text has 1; a lone "\n" does
// not count. Stepping on by 2 passes the pair just found, without which the search would find it
// again forever.
std::size_t Lines(const std::string& text) {
    std::size_t n = 1;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++n;
    return n;
}

// Loads the English translation before each test. The translator is a member because Qt does not
// take ownership of an installed translator: as a local of SetUp it would be gone before the test
// body ran.
class English : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so a missing translation file
        // shows up here and not as a failure for every text.
        ASSERT_TRUE(InstallLanguage(Language::English, translator_, error)) << error;
    }
    QTranslator translator_;
};

TEST_F(English, EveryShownTextHasATranslationWithoutChineseInAsManyLines) {
    for (const char* text : ShownTexts()) {
        SCOPED_TRACE(text);
        const std::string english = Translated(text);
        // A text without an entry comes back unchanged, so equality with the source is the sign of
        // a missing translation.
        EXPECT_NE(english, text) << "no English translation in translations/vexolan_en.ts";
        EXPECT_FALSE(FirstCjk(english)) << english;
        EXPECT_EQ(Lines(english), Lines(text)) << english;
    }
}

// Runs with English loaded, so the lookup does take place and falls back to the source text, line
// breaks included.
TEST_F(English, AnUnmarkedTextStaysAsItIs) {
    EXPECT_EQ(Translated("未标记的文本\r\n第二行"), "未标记的文本\r\n第二行");
    EXPECT_EQ(Translated(""), "");
}

TEST_F(English, WordingAsTheEngineerReadsIt) {
    // Index 0 is run 1 in the wording, so kTextRunning[2] must read "run 3".
    const std::pair<const char*, std::string> cases[] = {
        {kTextStarting, "Analysis started"},
        {kTextRunning[0], "Excitation run 1 in progress"},
        {kTextRunning[2], "Excitation run 3 in progress"},
        {kTextFetching[1], "Reading the results of excitation run 2"},
        {kTextComputing, "Analysing"},
        {kTextDrawing, "Drawing the chart"},
        {kTextFinished, "Analysis finished"},
        {kTextStopping, "Stopping the analysis"},
        {kTextStopped, "Analysis stopped"},
        {kMsgWriteDone, "The parameter was written."},
        {kMsgAlarm, "The amplifier reported an alarm.\r\nThe analysis has ended."},
        {kMsgLineError,
         "A communication error occurred.\r\nCheck that the amplifier's station number is set correctly (it "
         "must be unique)."},
        {kMsgValueTooLarge,
         "The value is outside what can be sent (0 to 99999999); the parameter was not written."},
    };
    for (const auto& [text, english] : cases) EXPECT_EQ(Translated(text), english);
    // Only the first line of the time-out message is fixed here: the text is cut at its first
    // carriage return.
    EXPECT_EQ(Translated(kMsgTimeout).substr(0, Translated(kMsgTimeout).find('\r')),
              "Communication time-out: the amplifier did not answer in time.");
}

TEST(Chinese, NeedsNoTranslationAndKeepsEveryTextByteForByte) {
    QTranslator translator;
    std::string error;
    ASSERT_TRUE(InstallLanguage(Language::Chinese, translator, error));
    // The source texts are themselves Chinese, so nothing has to be loaded, and each lookup
    // returns its argument.
    EXPECT_TRUE(translator.isEmpty());
    for (const char* text : ShownTexts()) EXPECT_EQ(Translated(text), text);
    // A text nobody marked passes unchanged too.
    EXPECT_EQ(Translated("未标记的文本\r\n第二行"), "未标记的文本\r\n第二行");
}

}  // namespace
}  // namespace vx::test
