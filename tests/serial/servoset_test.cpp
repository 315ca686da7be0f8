// Reading "servo.set", applying the dialog's choices, and the line keywords.
#include "serial/servoset.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "tests/support/serialrig.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// "伺服放大器" in GBK.
const std::string kGbkName = "\xcb\xc5\xb7\xfe\xb7\xc5\xb4\xf3\xc6\xf7";

// Each test gets its own temporary folder, and the messages given to onError are collected, not
// judged, so each test can decide whether silence or a certain text is right.
class CommSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so the template has to be a writable string. It
        // returns a pointer into that same buffer, which folder_ copies before the template goes
        // out of scope.
        std::string tmpl = (fs::temp_directory_path() / "vxcommsetupXXXXXX").string();
        folder_ = mkdtemp(tmpl.data());
        setup_.onError = [this](const std::string& text) { errors_.push_back(text); };
    }
    void TearDown() override { fs::remove_all(folder_); }

    void WriteServoSet(const std::string& bytes) {
        // Binary mode keeps the line ends and GBK bytes as given. The stream is a temporary, so
        // the file is closed at the end of this statement and complete before anything reads it.
        // An earlier file of that name is replaced.
        std::ofstream(folder_ + "/servo.set", std::ios::binary) << bytes;
    }
    // A settings file whose third and fourth lines are given.
    std::string Load(const std::string& commLine, const std::string& ampLine) {
        // The first two lines are filler: the reader goes by line position, so the communication
        // line must come third and the amplifier line fourth.
        WriteServoSet("[SERVO]\r\nversion=1\r\n" + commLine + "\r\n" + ampLine + "\r\n");
        return setup_.ReadSettingsFile(folder_, settings_, port_);
    }

    std::string folder_;
    VirtualClock clock_;
    // No test opens this port. It only receives the port name and baud rate, and it must be
    // declared after the clock it is built from.
    SerialPort port_{clock_};
    CommSettings settings_;
    CommSetup setup_;
    std::vector<std::string> errors_;
};

struct CommCase {
    const char* line;
    const char* portName;
    int32_t portIndex;
    uint32_t baudRate;
    int32_t baudIndex;
    int32_t timeoutMs;
    int32_t timeoutIndex;
};

TEST_F(CommSetupTest, CommunicationLineByPosition) {
    // Unlisted values fall back to COM1, 38400 and 500 ms. In the COM5 row, 115200 becomes 38400
    // at index 2, while COM5 and 700 ms are kept. The com4 row loses its valid 9600 along with the
    // lower-case name, and 300 without "ms" gives 500. Indexes count from 0, so COM3 is 2.
    const CommCase cases[] = {
        {"VEL, COM1,9600,2,500ms,8,2,0,0", "COM1", 0, 9600, 0, 500, 4},
        {"VEL, COM3,19200,2,2000ms,8,2,0,0", "COM3", 2, 19200, 1, 2000, 10},
        {"VEL, COM2,38400,2,100ms,8,2,0,0", "COM2", 1, 38400, 2, 100, 0},
        {"VEL, COM8,9600,2,10000ms,8,2,0,0", "COM8", 7, 9600, 0, 10000, 13},
        {"VEL, COM1,9600,2,1500ms,8,2,0,0", "COM1", 0, 9600, 0, 500, 4},
        {"VEL, COM9,4800,2,500ms,8,2,0,0", "COM1", 0, 38400, 2, 500, 4},
        {"VEL, COM5,115200,2,700ms,8,2,0,0", "COM5", 4, 38400, 2, 700, 6},
        {"VEL, com4,9600,2,0500ms", "COM1", 0, 38400, 2, 500, 4},
        {"VEL, COM6,9600,2,300", "COM6", 5, 9600, 0, 500, 4},
        {"300ms", "COM1", 0, 38400, 2, 300, 2},
        {"", "COM1", 0, 38400, 2, 500, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        port_.portName = "unset";
        port_.line.baudRate = 1;  // no list entry
        // Name, rate and settings all start at values that no row expects, so a field that the
        // reader forgets to write fails the comparison instead of passing on the previous row's
        // result.
        settings_ = CommSettings{99, 99, 99, 99, 99, 99};
        Load(c.line, "ampid=01");
        EXPECT_EQ(port_.portName, c.portName);
        EXPECT_EQ(settings_.portIndex, c.portIndex);
        EXPECT_EQ(port_.line.baudRate, c.baudRate);
        EXPECT_EQ(settings_.baudIndex, c.baudIndex);
        EXPECT_EQ(settings_.replyTimeoutMs, c.timeoutMs);
        EXPECT_EQ(settings_.timeoutIndex, c.timeoutIndex);
    }
    // A value outside the lists is replaced silently; none of the rows above may report an error.
    EXPECT_TRUE(errors_.empty());
}

struct AmpCase {
    std::string line;
    int32_t station;
    // 0 means that the file gave no usable station. It differs from station above, which falls
    // back to 1 in that case.
    int32_t fileStation;
    std::string caption;
};

TEST_F(CommSetupTest, AmplifierLineGivesStationAndCaption) {
    // Stations 1 to 31 are accepted; 0, 32 and a1 give station 1 and the bare title, and the name
    // is dropped with them. "ampid=5" before a name is shown as 05, while "ampid=7" at the end of
    // the line is shown as the single digit it holds.
    const AmpCase cases[] = {
        {"ampid=05,ampname=SV-A", 5, 5, "Vexolan  站号：05  名称：SV-A"},
        {"ampid=5,ampname=SV-A", 5, 5, "Vexolan  站号：05  名称：SV-A"},
        {"ampid=31", 31, 31, "Vexolan  站号：31"},
        {"ampid=12,ampname=", 12, 12, "Vexolan  站号：12"},
        // The name runs to the end of the line, whatever follows it.
        {"ampname=SV-B,ampid=09", 9, 9, "Vexolan  站号：09  名称：SV-B,ampid=09"},
        {"ampid=7", 7, 7, "Vexolan  站号：7"},
        {"ampid=00,ampname=SV-A", 1, 0, "Vexolan"},
        {"ampid=0,ampname=SV-A", 1, 0, "Vexolan"},
        {"ampid=32,ampname=SV-A", 1, 0, "Vexolan"},
        {"ampid=a1", 1, 0, "Vexolan"},
        {"ampid=", 1, 0, "Vexolan"},
        {"ampname=SV-A", 1, 0, "Vexolan"},
        {"AMPID=05", 1, 0, "Vexolan"},
        {"", 1, 0, "Vexolan"},
        {"ampid=03,ampname=" + kGbkName, 3, 3, "Vexolan  站号：03  名称：伺服放大器"},
        // A broken GBK byte is shown as a replacement character, not passed on.
        {"ampid=04,ampname=AB\x81", 4, 4, "Vexolan  站号：04  名称：AB\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CommSetup fresh;
        // A fresh object discards the station and name remembered from the previous row. The
        // assignment also replaces onError, which is why it is bound again right after.
        setup_ = fresh;
        setup_.onError = [this](const std::string& text) { errors_.push_back(text); };
        EXPECT_EQ(Load(kDefaultCommLine, c.line), c.caption);
        EXPECT_EQ(settings_.stationNumber, c.station);
        EXPECT_EQ(settings_.stationIndex, c.station - 1);
        // Keeping 0 here separates a file that really names station 1 from the fallback to 1.
        EXPECT_EQ(setup_.FileStation(), c.fileStation);
        // The station caption is the window title without its leading "Vexolan", cut off by that
        // word's length in bytes.
        EXPECT_EQ(setup_.FileStationCaption(),
                  c.fileStation == 0 ? std::string() : c.caption.substr(std::string("Vexolan").size()));
    }
    EXPECT_TRUE(errors_.empty());
}

TEST_F(CommSetupTest, AmplifierNameIsAtMost100Bytes) {
    // The limit counts the bytes of the GBK text in the file, before conversion. 150 letters are
    // cut to 100; in the second load, 99 letters and the lead byte C3 fill the 100, and FB is
    // dropped.
    const std::string longName(150, 'n');
    EXPECT_EQ(Load(kDefaultCommLine, "ampid=02,ampname=" + longName),
              "Vexolan  站号：02  名称：" + std::string(100, 'n'));
    // The 100th byte is the lead byte of "名" (C3 FB): cut in half, it is shown replaced.
    EXPECT_EQ(Load(kDefaultCommLine, "ampid=02,ampname=" + std::string(99, 'n') + "\xc3\xfb"),
              "Vexolan  站号：02  名称：" + std::string(99, 'n') + "\xEF\xBF\xBD");
}

TEST_F(CommSetupTest, MissingOrShortFileIsReportedOnceAndDefaultsApply) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nullopt: no file
        std::string error;                // "" for none; %s is the full path
        const char* portName;
        uint32_t baudRate;
        int32_t station;
    };
    // The number in the message is the zero-based index of the first missing line, reported once
    // even if the fourth is missing too. With only the fourth missing, COM2 and 19200 still apply.
    // An empty fourth line counts as present, a lone CR ends a line, and the last line needs no
    // end. Without a third line the default line gives 9600, not the 38400 of an unlisted rate.
    const Case cases[] = {
        {"missing", std::nullopt, "不能打开文件 %s.", "COM1", 9600, 1},
        {"empty", std::string(), "列表索引越界 (2).", "COM1", 9600, 1},
        {"two lines", std::string("a\nb\n"), "列表索引越界 (2).", "COM1", 9600, 1},
        {"three lines", std::string("a\nb\nVEL, COM2,19200,2,500ms\n"), "列表索引越界 (3).", "COM2", 19200,
         1},
        {"four lines, last without end", std::string("a\rb\rVEL, COM2,19200,2,500ms\rampid=06"), "", "COM2",
         19200, 6},
        {"fourth line empty", std::string("a\nb\nVEL, COM2,19200,2,500ms\n\n"), "", "COM2", 19200, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors_.clear();
        // Removing a file that is not there is no error for fs::remove, so this also works in the
        // first row. It guarantees that the missing case does not find a file left by another row.
        fs::remove(folder_ + "/servo.set");
        if (c.file) WriteServoSet(*c.file);
        settings_ = CommSettings{};
        EXPECT_EQ(setup_.ReadSettingsFile(folder_, settings_, port_),
                  c.station == 1 ? "Vexolan" : "Vexolan  站号：06");
        if (c.error.empty()) {
            EXPECT_TRUE(errors_.empty());
        } else {
            std::string expected = c.error;
            // Only the open error carries a path. The index messages contain no %s and are
            // compared as they stand.
            if (auto at = expected.find("%s"); at != std::string::npos)
                expected.replace(at, 2, folder_ + "/servo.set");
            EXPECT_EQ(errors_, std::vector<std::string>{expected});
        }
        EXPECT_EQ(port_.portName, c.portName);
        EXPECT_EQ(port_.line.baudRate, c.baudRate);
        EXPECT_EQ(settings_.replyTimeoutMs, 500);
        EXPECT_EQ(settings_.stationNumber, c.station);
    }
}

// Which values the file gave, for a caller that says where each came from; the others are the
// default line's or the fallbacks'.
TEST_F(CommSetupTest, OriginSaysWhichValuesTheFileGave) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nullopt: no file
        bool commLine, ampLine, port, baud, timeout, station;
    };
    // The two line flags say that the line exists, not that it was usable: the second row has both
    // lines, yet COM9, 4800, 250 ms and station 32 are on no list, so its four value flags stay
    // false.
    const Case cases[] = {
        {"every value", "a\r\nb\r\nVEL, COM3,19200,2,2000ms,8,2,0,0\r\nampid=05\r\n", true, true, true, true,
         true, true},
        {"none of the lists", "a\r\nb\r\nVEL, COM9,4800,2,250ms,8,2,0,0\r\nampid=32\r\n", true, true, false,
         false, false, false},
        {"no fourth line", "a\nb\nVEL, COM2,19200,2,500ms\n", true, false, true, true, true, false},
        {"no third line", "a\nb\n", false, false, false, false, false, false},
        {"no file", std::nullopt, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder_ + "/servo.set");
        if (c.file) WriteServoSet(*c.file);
        // The same setup object reads every row without a reset, so each read has to replace the
        // whole origin. A flag left from the first row, where all are true, would fail the next
        // one.
        setup_.ReadSettingsFile(folder_, settings_, port_);
        const SettingsOrigin& o = setup_.Origin();
        EXPECT_EQ(o.path, folder_ + "/servo.set");
        // This text is separate from the one passed to onError and includes the system's reason.
        // It covers opening only: a file with too few lines leaves it empty.
        EXPECT_EQ(o.readError,
                  c.file ? "" : "cannot open " + folder_ + "/servo.set: No such file or directory");
        EXPECT_EQ(o.commLine, c.commLine);
        EXPECT_EQ(o.ampLine, c.ampLine);
        EXPECT_EQ(o.port, c.port);
        EXPECT_EQ(o.baud, c.baud);
        EXPECT_EQ(o.timeout, c.timeout);
        EXPECT_EQ(o.station, c.station);
    }
    // With no folder there is no file to name, so the path must become empty instead of keeping
    // the last row's.
    setup_.ReadSettingsFile("", settings_, port_);
    EXPECT_EQ(setup_.Origin().path, "");
    EXPECT_FALSE(setup_.Origin().port || setup_.Origin().baud || setup_.Origin().timeout ||
                 setup_.Origin().station);
}

TEST_F(CommSetupTest, SettingsFileThatIsAFolderCannotBeOpened) {
    // On Linux a read-only open of a directory succeeds, so success of the open alone is not
    // enough to accept the file.
    fs::create_directory(folder_ + "/servo.set");
    setup_.ReadSettingsFile(folder_, settings_, port_);
    EXPECT_EQ(errors_, std::vector<std::string>{"不能打开文件 " + folder_ + "/servo.set."});
}

// A pipe without a writer would block an ordinary open; the start must not wait on it.
TEST_F(CommSetupTest, SettingsFileThatIsAPipeIsRefusedWithoutWaiting) {
    // Nothing opens the write end in this test, so a reader that did wait would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo((folder_ + "/servo.set").c_str(), 0600), 0);
    EXPECT_EQ(setup_.ReadSettingsFile(folder_, settings_, port_), "Vexolan");
    EXPECT_EQ(errors_, std::vector<std::string>{"不能打开文件 " + folder_ + "/servo.set."});
    EXPECT_EQ(port_.portName, "COM1");
    EXPECT_EQ(port_.line.baudRate, 9600u);
}

TEST_F(CommSetupTest, NoProductFolderUsesTheDefaultLineSilently) {
    // Values other than the defaults are set first, to show that the default line really
    // overwrites them.
    port_.portName = "COM5";
    port_.line.baudRate = 19200;
    EXPECT_EQ(setup_.ReadSettingsFile("", settings_, port_), "Vexolan");
    // An empty folder name is an accepted state and stays silent, unlike a given folder that has
    // no servo.set in it.
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(port_.portName, "COM1");
    EXPECT_EQ(port_.line.baudRate, 9600u);
    EXPECT_EQ(settings_.replyTimeoutMs, 500);
    EXPECT_EQ(settings_.timeoutIndex, 4);
    EXPECT_EQ(settings_.stationNumber, 1);
}

TEST_F(CommSetupTest, ApplyingShowsTheNameOnlyForTheFileStation) {
    Load(kDefaultCommLine, "ampid=5,ampname=SV-A");

    // The choice holds list positions in the order port, time-out, baud rate, station, which is
    // not the order of the settings line. {2, 13, 1, 6} means COM3, 10000 ms, 19200 and station 7.
    auto seven = setup_.ApplyChoice({2, 13, 1, 6}, settings_, port_);
    ASSERT_TRUE(seven);
    EXPECT_EQ(*seven, "Vexolan  站号：07");
    EXPECT_EQ(port_.portName, "COM3");
    EXPECT_EQ(port_.line.baudRate, 19200u);
    EXPECT_EQ(settings_.replyTimeoutMs, 10000);
    EXPECT_EQ(settings_.stationNumber, 7);
    EXPECT_EQ((std::array{settings_.portIndex, settings_.timeoutIndex, settings_.baudIndex,
                          settings_.stationIndex}),
              (std::array{2, 13, 1, 6}));

    // Position 4 is station 5, the one the file named, so the name comes back. Applying station 7
    // before must therefore not have erased what was remembered from the file.
    auto five = setup_.ApplyChoice({0, 4, 2, 4}, settings_, port_);
    ASSERT_TRUE(five);
    EXPECT_EQ(*five, "Vexolan  站号：05  名称：SV-A");
    EXPECT_EQ(port_.line.baudRate, 38400u);
    EXPECT_EQ(settings_.replyTimeoutMs, 500);
}

TEST_F(CommSetupTest, WithoutAFileStationApplyingNeverShowsAName) {
    // Station 32 is refused, so the running station is the fallback 1. Choosing position 0 picks
    // that same number, but the name belongs to no accepted station and stays hidden.
    Load(kDefaultCommLine, "ampid=32,ampname=SV-A");
    auto one = setup_.ApplyChoice({0, 4, 0, 0}, settings_, port_);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, "Vexolan  站号：01");
}

TEST_F(CommSetupTest, PositionOutsideAListChangesNothing) {
    Load("VEL, COM2,19200,2,300ms", "ampid=09");
    // A copy is needed because the calls below receive settings_ itself and could change it.
    const CommSettings before = settings_;
    // Each row has one position just outside its list: 8 ports, 14 time-outs, 3 rates and 31
    // stations. The other positions are valid and differ from the loaded values, so a partial
    // change would show: {0, 0, 0, 31} would turn COM2 into COM1 if the port were applied before
    // the station was checked.
    const CommChoice bad[] = {{-1, 0, 0, 0}, {8, 0, 0, 0},  {0, 14, 0, 0},
                              {0, 0, 3, 0},  {0, 0, 0, 31}, {0, 0, 0, -1}};
    for (const auto& c : bad) {
        EXPECT_FALSE(setup_.ApplyChoice(c, settings_, port_));
        EXPECT_EQ(settings_.stationNumber, before.stationNumber);
        EXPECT_EQ(settings_.timeoutIndex, before.timeoutIndex);
        EXPECT_EQ(port_.portName, "COM2");
        EXPECT_EQ(port_.line.baudRate, 19200u);
    }
}

template <typename Value>
struct KeywordCase {
    const char* text;
    std::optional<Value> expected;  // nullopt: equals no keyword
    const char* name;               // the text in words, for the test's name
};

// GoogleTest finds this overload through the argument's namespace and uses it to print a
// parameter. It must stay in the same namespace as KeywordCase, or the generic printing takes
// over.
template <typename Value>
void PrintTo(const KeywordCase<Value>& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

// The result becomes part of a test name, where GoogleTest accepts only letters, digits and
// underscores. The switch has no default, so a compiler can warn when an enumerator is added, and
// the return after it covers values outside the enumeration.
std::string ValueName(Parity p) {
    switch (p) {
    case Parity::None:
        return "None";
    case Parity::Odd:
        return "Odd";
    case Parity::Even:
        return "Even";
    case Parity::Mark:
        return "Mark";
    case Parity::Space:
        return "Space";
    }
    return "Unnamed";
}

std::string ValueName(StopBits s) {
    switch (s) {
    case StopBits::One:
        return "One";
    case StopBits::OnePointFive:
        return "OnePointFive";
    case StopBits::Two:
        return "Two";
    }
    return "Unnamed";
}

// "KanjiKisuu_Odd": what the text is, then what it gives.
template <typename Value>
std::string KeywordCaseName(const ::testing::TestParamInfo<KeywordCase<Value>>& info) {
    const auto& expected = info.param.expected;
    // Parameter names must be unique within a suite. Names such as Upper recur for several words,
    // and the value makes them differ: Upper_Odd, Upper_Even. A new row may not repeat both parts.
    return std::string(info.param.name) + "_" + (expected ? ValueName(*expected) : "NoKeyword");
}

using ParityCase = KeywordCase<Parity>;

class ParityKeywordTest : public ::testing::TestWithParam<ParityCase> {};

TEST_P(ParityKeywordTest, TextGivesItsParityOrNone) {
    // Both sides are optionals, so one comparison covers a match, a wrong value and a text that
    // should give nothing.
    EXPECT_EQ(ParityFromKeyword(GetParam().text), GetParam().expected) << GetParam().text;
}

// The whole text has to match, without trimming: し after two spaces is a keyword, after one space
// it is not. Stripping the input beforehand would therefore break a valid entry.
INSTANTIATE_TEST_SUITE_P(
    Table, ParityKeywordTest,
    ::testing::Values(
        ParityCase{"  し", Parity::None, "TwoSpacesShi"}, ParityCase{"なし", Parity::None, "HiraganaNashi"},
        ParityCase{"奇数", Parity::Odd, "KanjiKisuu"}, ParityCase{"きすう", Parity::Odd, "HiraganaKisuu"},
        ParityCase{"ODD", Parity::Odd, "Upper"}, ParityCase{"odd", Parity::Odd, "Lower"},
        ParityCase{"ＯＤＤ", Parity::Odd, "FullWidthUpper"},
        ParityCase{"ｏｄｄ", Parity::Odd, "FullWidthLower"}, ParityCase{"偶数", Parity::Even, "KanjiGuusuu"},
        ParityCase{"ぐうすう", Parity::Even, "HiraganaGuusuu"}, ParityCase{"EVEN", Parity::Even, "Upper"},
        ParityCase{"even", Parity::Even, "Lower"}, ParityCase{"ＥＶＥＮ", Parity::Even, "FullWidthUpper"},
        ParityCase{"ｅｖｅｎ", Parity::Even, "FullWidthLower"},
        ParityCase{"マーク", Parity::Mark, "KatakanaMaaku"},
        ParityCase{"まーく", Parity::Mark, "HiraganaMaaku"}, ParityCase{"MARK", Parity::Mark, "Upper"},
        ParityCase{"mark", Parity::Mark, "Lower"}, ParityCase{"ＭＡＲＫ", Parity::Mark, "FullWidthUpper"},
        ParityCase{"ｍａｒｋ", Parity::Mark, "FullWidthLower"},
        ParityCase{"スペース", Parity::Space, "KatakanaSupeesu"},
        ParityCase{"すぺーす", Parity::Space, "HiraganaSupeesu"}, ParityCase{"SPACE", Parity::Space, "Upper"},
        ParityCase{"space", Parity::Space, "Lower"},
        ParityCase{"ＳＰＡＣＥ", Parity::Space, "FullWidthUpper"},
        ParityCase{"ｓｐａｃｅ", Parity::Space, "FullWidthLower"},
        // Near misses: letter case, spacing, the wrong dash, a text GBK cannot hold.
        ParityCase{"Even", std::nullopt, "CapitalisedEven"},
        ParityCase{"even ", std::nullopt, "EvenWithTrailingSpace"},
        ParityCase{" し", std::nullopt, "OneSpaceShi"}, ParityCase{"", std::nullopt, "Empty"},
        ParityCase{"マ-ク", std::nullopt, "MaakuWithAsciiDash"},
        ParityCase{"\xFF\xFE", std::nullopt, "NotGbk"}),
    KeywordCaseName<Parity>);

using StopBitsCase = KeywordCase<StopBits>;

class StopBitsKeywordTest : public ::testing::TestWithParam<StopBitsCase> {};

TEST_P(StopBitsKeywordTest, TextGivesItsStopBitsOrNone) {
    EXPECT_EQ(StopBitsFromKeyword(GetParam().text), GetParam().expected) << GetParam().text;
}

// The texts are compared as written, not as numbers: "1.0" gives nothing although it equals 1.
INSTANTIATE_TEST_SUITE_P(Table, StopBitsKeywordTest,
                         ::testing::Values(StopBitsCase{"1", StopBits::One, "Digit1"},
                                           StopBitsCase{"1.5", StopBits::OnePointFive, "Digits1Point5"},
                                           StopBitsCase{"2", StopBits::Two, "Digit2"},
                                           StopBitsCase{"1.0", std::nullopt, "Digits1Point0"},
                                           StopBitsCase{"２", std::nullopt, "FullWidthDigit2"},
                                           StopBitsCase{"", std::nullopt, "Empty"}),
                         KeywordCaseName<StopBits>);

// Every parity keyword with every stop-bits keyword, through the amplifier port to termios. The
// expected bits follow from what termios means: PARENB sends a parity bit, PARODD makes it odd,
// CMSPAR makes it fixed (mark with PARODD, space without), CSTOPB sends two stop bits, the
// nearest termios has to 1.5. The amplifier's flag word asks for a parity check (INPCK) and no
// handshake.
TEST(LineKeywordTermiosTest, EveryKeywordPairGivesItsTermiosFlags) {
    // Texts that mean the same share one expected set of flags, so each spelling is checked
    // against the same bits.
    struct Group {
        std::vector<const char*> texts;
        tcflag_t cflag;
    };
    const Group parities[] = {
        {{"  し", "なし"}, 0},
        {{"奇数", "きすう", "ODD", "odd", "ＯＤＤ", "ｏｄｄ"}, PARENB | PARODD},
        {{"偶数", "ぐうすう", "EVEN", "even", "ＥＶＥＮ", "ｅｖｅｎ"}, PARENB},
        {{"マーク", "まーく", "MARK", "mark", "ＭＡＲＫ", "ｍａｒｋ"}, PARENB | CMSPAR | PARODD},
        {{"スペース", "すぺーす", "SPACE", "space", "ＳＰＡＣＥ", "ｓｐａｃｅ"}, PARENB | CMSPAR},
    };
    const Group stops[] = {{{"1"}, 0}, {{"1.5", "2"}, CSTOPB}};
    // Limits the comparison to size, parity, stop bits and hardware handshake. A stray bit among
    // these fails the test, while other control flags are left out of it.
    const tcflag_t lineBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

    for (const Group& parity : parities)
        for (const char* parityText : parity.texts)
            for (const Group& stop : stops)
                for (const char* stopText : stop.texts) {
                    SCOPED_TRACE(std::string(parityText) + " / " + stopText);
                    // The 26 parity texts and 3 stop texts make 78 pairs. Each has its own clock,
                    // script and port, so the applied settings cannot come from the pair before.
                    VirtualClock clock;
                    auto script = std::make_shared<test::FakeScript>(clock);
                    auto port = MakeAmplifierPort(clock, test::FakeFactory(script),
                                                  [](const std::string&) { return "/dev/fake"; });
                    const auto parityValue = ParityFromKeyword(parityText);
                    const auto stopValue = StopBitsFromKeyword(stopText);
                    // Both optionals are dereferenced next, so an unknown keyword has to end the
                    // test here.
                    ASSERT_TRUE(parityValue && stopValue);
                    // These replace the amplifier port's own even parity and single stop bit, and
                    // must be set before Open, which hands the line settings to the driver.
                    port->line.parity = *parityValue;
                    port->line.stopBits = *stopValue;
                    ASSERT_TRUE(port->Open());
                    // Starting from zeroed flags means that every bit found below was set by the
                    // conversion.
                    termios t{};
                    ASSERT_TRUE(LineSettingsToTermios(*script->applied, t));
                    // CS8 comes from the amplifier port's 8 data bits. MARK with 2, for example,
                    // expects CS8, PARENB, CMSPAR, PARODD and CSTOPB, with CRTSCTS clear.
                    EXPECT_EQ(t.c_cflag & lineBits, CS8 | parity.cflag | stop.cflag);
                    // The parity check flag is expected even when the keyword asks for no parity,
                    // because it follows the flag word and not the parity setting.
                    EXPECT_EQ(t.c_iflag & (INPCK | IXON | IXOFF), tcflag_t(INPCK));
                    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
                    EXPECT_TRUE(port->Close());
                }
}

TEST(CommSetupListsTest, StationEntriesAreTwoDigits) {
    // The argument is a list position from 0 and the entry shows the station, one higher: 0 gives
    // 01, and 30, the last of the 31 positions, gives 31.
    EXPECT_EQ(StationEntry(0), "01");
    EXPECT_EQ(StationEntry(8), "09");
    EXPECT_EQ(StationEntry(30), "31");
}

}  // namespace
}  // namespace vx
