/*
 * Works out the communication settings from a product folder's servo.set file or from chosen list
 * indexes, and writes them into CommSettings and the port. ReadSettingsFile splits the file into
 * lines, cuts fields from the third and fourth and checks them against known values; a field that
 * fits none keeps its fallback. It also remembers the file's station and caption, which a later
 * ApplyChoice reuses. The keyword functions stand apart and turn text into a parity or stop bits
 * value.
 */
#include "serial/servoset.h"

#include <cstdio>
#include <vector>

#include "platform/gbkcodec.h"
#include "platform/wholefile.h"
#include "serial/messages.h"

namespace vx {

namespace {

bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The width is a minimum, not a limit: 7 gives "07" and 123 gives "123". An int needs at most 11
// characters and the terminator, so 16 bytes hold it.
std::string TwoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

template <typename Value>
struct Keyword {
    const char* text;  // UTF-8 here; compared as GBK bytes
    Value value;
};

constexpr Keyword<StopBits> kStopBitsKeywords[] = {
    {"1", StopBits::One},
    {"1.5", StopBits::OnePointFive},
    {"2", StopBits::Two},
};

// Matching is exact, so each spelling needs its own row: half and full width, upper and lower
// case. A mixed form such as "Odd" matches nothing.
constexpr Keyword<Parity> kParityKeywords[] = {
    {"  し", Parity::None},        {"なし", Parity::None},        {"奇数", Parity::Odd},
    {"きすう", Parity::Odd},       {"ODD", Parity::Odd},          {"odd", Parity::Odd},
    {"ＯＤＤ", Parity::Odd},       {"ｏｄｄ", Parity::Odd},       {"偶数", Parity::Even},
    {"ぐうすう", Parity::Even},    {"EVEN", Parity::Even},        {"even", Parity::Even},
    {"ＥＶＥＮ", Parity::Even},    {"ｅｖｅｎ", Parity::Even},    {"マーク", Parity::Mark},
    {"まーく", Parity::Mark},      {"MARK", Parity::Mark},        {"mark", Parity::Mark},
    {"ＭＡＲＫ", Parity::Mark},    {"ｍａｒｋ", Parity::Mark},    {"スペース", Parity::Space},
    {"すぺーす", Parity::Space},   {"SPACE", Parity::Space},      {"space", Parity::Space},
    {"ＳＰＡＣＥ", Parity::Space}, {"ｓｐａｃｅ", Parity::Space},
};

template <typename Value, size_t N>
std::optional<Value> MatchKeyword(const Keyword<Value> (&table)[N], const std::string& text) {
    const auto bytes = gbk::FromUtf8(text);
    if (!bytes) return std::nullopt;  // not expressible in GBK: equals no keyword
    for (const Keyword<Value>& k : table)
        if (gbk::FromUtf8(k.text) == bytes) return k.value;
    return std::nullopt;
}

}  // namespace

std::optional<Parity> ParityFromKeyword(const std::string& text) {
    return MatchKeyword(kParityKeywords, text);
}

std::optional<StopBits> StopBitsFromKeyword(const std::string& text) {
    return MatchKeyword(kStopBitsKeywords, text);
}

std::string StationEntry(int index) { return TwoDigits(index + 1); }

// A CR, an LF or a CR LF pair ends one line, and empty lines are kept because ReadSettingsFile
// picks lines by position. "a\r\n\r\nb" gives "a", "" and "b"; a terminator at the very end adds
// no further line. Scanning single bytes works for GBK text because the second byte of a character
// is 0x40 or above.
std::vector<std::string> SplitServoSetLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        lines.push_back(bytes.substr(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

// For "COM3,9600,500ms" the port is the four characters "COM3". The baud field starts five past
// the C and reads "9600,", which then loses its comma. The time-out is what lies between the last
// comma before "ms" and "ms" itself, "500".
CommLineFields CutCommLine(const std::string& line) {
    CommLineFields f;
    // Without "COM" there is nothing to count from: both values stay empty and fall back.
    const size_t com = line.find("COM");
    if (com != std::string::npos) {
        f.port = line.substr(com, 4);
        // substr throws when its start lies past the end, hence the test; a start exactly at the
        // end gives an empty field.
        if (com + 5 <= line.size()) f.baud = line.substr(com + 5, 5);
        if (f.baud.size() == 5 && f.baud[4] == ',') f.baud.resize(4);
    }
    const size_t ms = line.find("ms");
    if (ms != std::string::npos) {
        // At ms == 0 the subtraction would wrap to npos and make rfind search the whole line.
        const size_t comma = ms == 0 ? std::string::npos : line.rfind(',', ms - 1);
        const size_t begin = comma == std::string::npos ? 0 : comma + 1;
        f.timeout = line.substr(begin, ms - begin);
    }
    return f;
}

AmpLineFields CutAmpLine(const std::string& line) {
    AmpLineFields f;
    // Six characters skip "ampid" and one separator, whatever it is. "ampid=3," cuts "3," and
    // becomes "03"; "ampid=12," cuts "12". The name below runs to the end of the line, commas
    // included, up to 100 bytes.
    const size_t id = line.find("ampid");
    if (id != std::string::npos) {
        std::string text = id + 6 <= line.size() ? line.substr(id + 6, 2) : std::string();
        if (text.size() == 2 && text[1] == ',') text = std::string("0") + text[0];
        f.station = text;
    }
    const size_t name = line.find("ampname");
    if (name != std::string::npos && name + 8 <= line.size()) f.name = line.substr(name + 8, 100);
    return f;
}

std::string CommSetup::ReadSettingsFile(const std::string& productFolder, CommSettings& settings,
                                        SerialPort& port) {
    // The built-in line goes through the same cutting below, so an empty folder name, an
    // unreadable file or too few lines still end in complete settings.
    std::string comm = kDefaultCommLine;
    std::optional<std::string> amp;
    origin_ = {};
    if (!productFolder.empty()) {
        const std::string path = productFolder + "/servo.set";
        origin_.path = path;
        std::string bytes;
        // Only a regular file: a pipe or a device by that name must not hold up the start.
        if (!ReadWholeFile(path, bytes, origin_.readError, FileKind::RegularOnly)) {
            Report(CannotOpenFileText(path));
        } else {
            const auto lines = SplitServoSetLines(bytes);
            if (lines.size() < 3) {
                Report(Translated(kMsgNoCommLine));
            } else {
                comm = lines[2];
                origin_.commLine = true;
                if (lines.size() < 4)
                    Report(Translated(kMsgNoAmpLine));
                else
                    amp = lines[3];
                origin_.ampLine = amp.has_value();
            }
        }
    }

    const CommLineFields f = CutCommLine(comm);
    port.portName = kPortEntries[0];
    settings.portIndex = 0;
    for (int i = 0; i < 8; ++i) {
        if (f.port == kPortEntries[i]) {
            port.portName = kPortEntries[i];
            settings.portIndex = i;
            // A match found in the built-in line does not count as coming from the file.
            origin_.port = origin_.commLine;
        }
    }
    settings.replyTimeoutMs = 500;
    settings.timeoutIndex = 4;
    for (int i = 0; i < 14; ++i) {
        if (f.timeout == kTimeoutEntries[i]) {
            // stoi gets the table's text, not the file's, so what the file holds cannot make it
            // throw.
            settings.replyTimeoutMs = std::stoi(kTimeoutEntries[i]);
            settings.timeoutIndex = i;
            origin_.timeout = origin_.commLine;
        }
    }
    port.line.baudRate = 38400;
    settings.baudIndex = 2;
    for (int i = 0; i < 3; ++i) {
        if (f.baud == kBaudEntries[i]) {
            port.line.baudRate = static_cast<uint32_t>(std::stoi(kBaudEntries[i]));
            settings.baudIndex = i;
            origin_.baud = origin_.commLine;
        }
    }

    std::string suffix;
    settings.stationNumber = 1;
    settings.stationIndex = 0;
    if (amp) {
        const AmpLineFields a = CutAmpLine(*amp);
        // At most two digits, so stoi cannot overflow.
        if (a.station && AllDigits(*a.station) && std::stoi(*a.station) >= 1 &&
            std::stoi(*a.station) <= kStationCount) {
            const int n = std::stoi(*a.station);
            settings.stationNumber = n;
            settings.stationIndex = n - 1;
            fileStation_ = n;
            origin_.station = true;
            suffix = Translated(kCaptionStationLabel) + *a.station;
            if (!a.name.empty()) suffix += Translated(kCaptionNameLabel) + gbk::ToUtf8(a.name);
            fileStationCaption_ = suffix;
        }
    }
    return kCaptionTitle + suffix;
}

std::optional<std::string> CommSetup::ApplyChoice(const CommChoice& c, CommSettings& settings,
                                                  SerialPort& port) const {
    // The indexes are checked before the first assignment, so a refused choice leaves settings and
    // port as they were. The bounds 8, 14 and 3 are those of the loops in ReadSettingsFile and
    // must change with them.
    if (c.portIndex < 0 || c.portIndex >= 8 || c.timeoutIndex < 0 || c.timeoutIndex >= 14 ||
        c.baudIndex < 0 || c.baudIndex >= 3 || c.stationIndex < 0 || c.stationIndex >= kStationCount)
        return std::nullopt;
    port.portName = kPortEntries[c.portIndex];
    settings.portIndex = c.portIndex;
    settings.replyTimeoutMs = std::stoi(kTimeoutEntries[c.timeoutIndex]);
    settings.timeoutIndex = c.timeoutIndex;
    port.line.baudRate = static_cast<uint32_t>(std::stoi(kBaudEntries[c.baudIndex]));
    settings.baudIndex = c.baudIndex;
    settings.stationNumber = c.stationIndex + 1;
    settings.stationIndex = c.stationIndex;
    // Going back to the file's own station restores the caption made from the file, with its name
    // if it had one; another station shows just its number, index 4 as "05".
    const std::string suffix = settings.stationNumber == fileStation_
                                   ? fileStationCaption_
                                   : Translated(kCaptionStationLabel) + TwoDigits(settings.stationNumber);
    return kCaptionTitle + suffix;
}

}  // namespace vx
