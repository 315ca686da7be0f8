// The window in English when asked: its texts, dialogs, messages and printed page, each fitting its
// control where the controls are placed by pixel; the language menu; Chinese by default.
#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QProcess>
#include <QTranslator>
#include <memory>
#include <string>

#include "app/aboutdialog.h"
#include "app/arguments.h"
#include "app/commsettingsdialog.h"
#include "app/progresswindow.h"
#include "app/usagenotice.h"
#include "files/print.h"
#include "link/messages.h"
#include "platform/language.h"
#include "platform/settingsstore.h"
#include "sequence/messages.h"
#include "tests/support/apprig.h"
#include "tests/support/shownwords.h"

namespace vx::test {
namespace {

constexpr int kLongWaitMs = 60000;  // a loaded two-core machine must not fail a wait

// The language menu names each language in its own words, so that an operator who reads only one
// finds it: the only Chinese an English window shows.
std::vector<ShownText> ChineseBesidesTheLanguageMenu(QWidget* root) {
    std::vector<ShownText> found;
    // Both texts are compared whole, ampersand included: if the menu or its item is reworded,
    // these two lines must follow, or the English tests list it as stray Chinese.
    for (const ShownText& t : ChineseTexts(root))
        if (t.text != QStringLiteral("语言/&Language") && t.text != QStringLiteral("中文"))
            found.push_back(t);
    return found;
}

// The window and its dialogs as the operator meets them, in one language.
struct Windows {
    // Declared before the rig, so it is destroyed after it: the translator outlives the windows
    // built with its texts.
    QTranslator translator;
    std::unique_ptr<AppRig> rig;
    // The language is installed before the rig builds its windows, because a widget that fetches
    // its text while being built gets it from the translator installed by then. EXPECT rather than
    // ASSERT, since a constructor cannot hold gtest's fatal assertions.
    explicit Windows(Language language) {
        std::string error;
        EXPECT_TRUE(InstallLanguage(language, translator, error)) << error;
        // The station 01 and the name SIM in these settings are what both caption checks below
        // look for.
        rig = std::make_unique<AppRig>(
            "/dev/null/none",
            "line1\r\nline2\r\nVEL, COM1,38400,2,1000ms,8,2,0,0\r\nampid=01,ampname=SIM\r\n", nullptr,
            nullptr, language);
    }
    MainWindow& Window() { return *rig->form; }
};

TEST(EnglishWindow, EveryTextOfTheWindowAndItsDialogsIsEnglishAndFitsItsControl) {
    Windows english(Language::English);
    MainWindow& window = english.Window();
    // Both dialogs are on the stack with the window as parent. Declared after it, they are
    // destroyed first and leave its list of children; the other way round, the parent would delete
    // objects it did not allocate.
    AboutDialog about(&window);
    UsageNotice notice(&window);
    struct Shown {
        const char* name;
        QWidget* widget;
    };
    const Shown windows[] = {{"main window", &window},
                             {"communication settings", window.commSettingsDialog()},
                             {"progress window", window.progressWindow()},
                             {"about", &about},
                             {"usage notice", &notice}};
    for (const Shown& w : windows) {
        SCOPED_TRACE(w.name);
        // The list is built a second time for the message, but gtest evaluates the streamed part
        // only when the check fails.
        EXPECT_TRUE(ChineseBesidesTheLanguageMenu(w.widget).empty())
            << Listed(ChineseBesidesTheLanguageMenu(w.widget));
        EXPECT_TRUE(ClippedTexts(w.widget).empty()) << Listed(ClippedTexts(w.widget));
    }
    // The wording the manual's table gives, in the places the operator looks first.
    EXPECT_EQ(Child<QAction>(window, "openAction")->text(), "&Open");
    EXPECT_EQ(Child<QAction>(window, "workbenchAction")->text(), "Tuning &workbench...");
    EXPECT_EQ(english.rig->Caption(), "Vexolan  Station: 01  Name: SIM");
    EXPECT_EQ(window.commSettingsDialog()->windowTitle(), "Communication");
}

// The same checks hold the Chinese layout, as the controls were placed for it.
TEST(ChineseWindow, EveryTextFitsItsControlAndTheCaptionIsAsBefore) {
    Windows chinese(Language::Chinese);
    MainWindow& window = chinese.Window();
    // The element type is spelled out because the three pointers are of different classes, from
    // which no common list type can be deduced. There is no search for Chinese here, as this
    // window is meant to show it.
    for (QWidget* w :
         std::initializer_list<QWidget*>{&window, window.commSettingsDialog(), window.progressWindow()})
        EXPECT_TRUE(ClippedTexts(w).empty()) << Listed(ClippedTexts(w));
    EXPECT_EQ(chinese.rig->Caption(), "Vexolan  站号：01  名称：SIM");
    EXPECT_EQ(Child<QAction>(window, "openAction")->text(), "打开(&O)");
}

TEST(EnglishWindow, MessagesOfTheWindowTheLinkAndTheAnalysisAreEnglish) {
    Windows english(Language::English);
    MainWindow& window = english.Window();
    ScriptedPrompts& prompts = english.rig->prompts;
    // The .txt ending is what the first warning is about; the test itself never writes such a
    // file.
    prompts.openNames.push_back(QString::fromStdString(english.rig->dir / "notes.txt"));
    Child<QAction>(window, "openAction")->trigger();
    // The alarm and the progress text are given to the window directly, so no analysis has to run.
    // The warning goes through the prompts, the progress text to a field: hence two prompts below
    // and a separate check of statusField.
    window.ShowWarning(kMsgAlarm);
    window.SetProgressText(kTextRunning[0]);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].title, "Warning");
    EXPECT_EQ(prompts.shown[0].text, "The file cannot be opened.\nIts extension is not BOD.");
    EXPECT_EQ(prompts.shown[1].text, "The amplifier reported an alarm.\nThe analysis has ended.");
    EXPECT_EQ(window.progressWindow()->statusField->text(), "Excitation run 1 in progress");
}

TEST(EnglishWindow, ThePrintedPageSaysTheConditionsInEnglish) {
    // No window is needed: the page's lines are composed under the installed translator, which
    // must therefore be in place before ComposePrintPage runs.
    QTranslator translator;
    std::string error;
    ASSERT_TRUE(InstallLanguage(Language::English, translator, error)) << error;
    ExcitationConditions conditions;
    conditions.mode = 1;
    conditions.torque = 50;
    conditions.stroke = 3;
    conditions.notch = 0;
    // The time and the empty image do not matter here, as the condition lines alone are compared.
    // Mode 1 reads "up/down", notch 0 reads "off", and the code 513 is printed in decimal.
    const PrintPage page = ComposePrintPage(QDateTime::currentDateTime(), "a.bod", QImage(), conditions, 513);
    const QStringList expected = {"Excitation mode: up/down", "Excitation torque: 50%",
                                  "Permitted travel: 3 rev", "Notch filter: off", "Amplifier ID code: 513"};
    EXPECT_EQ(page.conditionLines, expected);
}

TEST(WindowLanguage, TheOptionThenTheVariableThenTheMenusChoiceThenChinese) {
    // An expected value of nullopt means the start is refused, and the error then holds the
    // reason; in the other cases the error must stay empty.
    struct Case {
        std::optional<std::string> option;
        const char* variable;
        std::string remembered;
        std::optional<Language> expected;
        std::string error;
    };
    // Each source outranks those after it: with the variable "zh" and "en" remembered, the result
    // is Chinese. An empty variable counts as unset. An unknown word in the option or the variable
    // is refused, while an unknown remembered word falls back to Chinese without an error.
    const Case cases[] = {
        {std::nullopt, nullptr, "", Language::Chinese, ""},
        {std::nullopt, nullptr, "en", Language::English, ""},
        {std::nullopt, nullptr, "klingon", Language::Chinese, ""},  // a hand-edited file: the default
        {std::nullopt, "zh", "en", Language::Chinese, ""},
        {std::nullopt, "", "en", Language::English, ""},
        {"en", "zh", "zh", Language::English, ""},
        {"zh", nullptr, "en", Language::Chinese, ""},
        {"fr", nullptr, "en", std::nullopt, "vexolan: --lang takes en or zh, not 'fr'"},
        {std::nullopt, "de", "en", std::nullopt, "vexolan: VEXOLAN_LANG takes en or zh, not 'de'"},
    };
    for (const Case& c : cases) {
        // A missing option or variable gets a word of its own, so that no null pointer is joined
        // to the string.
        SCOPED_TRACE((c.option ? *c.option : "-") + " / " + (c.variable ? c.variable : "unset") + " / " +
                     c.remembered);
        StartArguments start;
        start.language = c.option;
        // Fresh for each case, so that a message left by one cannot pass for the next one's.
        std::string error;
        EXPECT_EQ(WindowLanguage(start, c.variable, c.remembered, error), c.expected);
        EXPECT_EQ(error, c.error);
    }
}

TEST(StartArguments, TheLanguageOptionInBothSpellings) {
    struct Case {
        QStringList arguments;
        std::optional<std::string> language;
        QString file;
        QString error;
    };
    // The option may stand before or after the file, and a relative file name is completed with
    // the folder given, so a.bod becomes /w/a.bod. With its value missing, the message has no "not
    // '...'" part, as there is no word to quote.
    const Case cases[] = {
        {{"--lang", "en", "a.bod"}, "en", "/w/a.bod", {}},
        {{"a.bod", "--lang=zh"}, "zh", "/w/a.bod", {}},
        {{"--lang"}, std::nullopt, {}, "vexolan: --lang takes en or zh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The first argument is the program's own name, as in argv, and must not be taken for a
        // file.
        const StartArguments start = ReadStartArguments(QStringList{"vexolan"} + c.arguments, "/w");
        EXPECT_EQ(start.language, c.language);
        EXPECT_EQ(start.file, c.file);
        EXPECT_EQ(start.error, c.error);
    }
}

// The choice is kept for the next start and told in the language chosen; the window's texts stay
// as they are until then.
TEST(LanguageMenu, TheChoiceIsKeptForTheNextStart) {
    Windows chinese(Language::Chinese);
    MainWindow& window = chinese.Window();
    EXPECT_TRUE(Child<QAction>(window, "chineseAction")->isChecked());
    Child<QAction>(window, "englishAction")->trigger();
    EXPECT_TRUE(Child<QAction>(window, "englishAction")->isChecked());
    EXPECT_FALSE(Child<QAction>(window, "chineseAction")->isChecked());
    ASSERT_EQ(chinese.rig->prompts.shown.size(), 1u);
    EXPECT_EQ(chinese.rig->prompts.shown[0].text, "Vexolan will be in English from its next start.");
    // A new WindowMemory reads what was stored, as the next start would, rather than what the
    // window holds.
    EXPECT_EQ(WindowMemory().LanguageName(), "en");
    std::string error;
    // With no option and no variable, the remembered choice alone decides.
    EXPECT_EQ(WindowLanguage(StartArguments{}, nullptr, WindowMemory().LanguageName(), error),
              Language::English);
    EXPECT_EQ(Child<QAction>(window, "openAction")->text(), "打开(&O)");
    // Back to the language it runs in: kept, and nothing to tell.
    Child<QAction>(window, "chineseAction")->trigger();
    EXPECT_EQ(WindowMemory().LanguageName(), "zh");
    EXPECT_EQ(chinese.rig->prompts.shown.size(), 1u);
}

// The program itself refuses a language it does not have, before any window.
TEST(EnglishProgram, ABadLanguageIsAUsageError) {
    struct Case {
        QStringList arguments;
        const char* variable;
        QString message;
    };
    // The variable's value is matched by case: "EN" is refused although "en" is a language.
    const Case cases[] = {
        {{"--lang", "fr"}, nullptr, "vexolan: --lang takes en or zh, not 'fr'"},
        {{}, "EN", "vexolan: VEXOLAN_LANG takes en or zh, not 'EN'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // With no variable in the case, an inherited one may remain; it cannot change the outcome,
        // since --lang outranks it.
        if (c.variable) env.insert(QString::fromUtf8(kLanguageVariable), QString::fromUtf8(c.variable));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VX_WINDOW), c.arguments);
        // False if the program did not start or is still running at the limit; the exit code and
        // the output mean something only after it has ended.
        ASSERT_TRUE(program.waitForFinished(kLongWaitMs));
        EXPECT_EQ(program.exitCode(), 1);
        const QString err = QString::fromUtf8(program.readAllStandardError());
        // Only the end is compared, because Qt may write lines of its own to the error output
        // first.
        EXPECT_TRUE(err.endsWith(c.message + QStringLiteral("\nTry 'vexolan --help'.\n")))
            << err.toStdString();
    }
}

}  // namespace
}  // namespace vx::test
