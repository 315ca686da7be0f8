/*
 * Keeps a tab-separated text file holding, for each device, station and parameter, the last value
 * written and its time. Reading parses the whole text into lines and copies those of one device
 * and station into a record. Recording takes a lock, parses the file again, drops the line being
 * replaced, appends the new one and writes everything back. Both directions share the name table,
 * whose index is the parameter's number, and times are kept in UTC.
 */
#include "files/writtenstore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/settingsstore.h"
#include "platform/wholefile.h"

namespace vx {

namespace {

// Indexed by WrittenParameter, so the order must match the enum. These strings are also the file's
// third field: after renaming one, lines saved under the old name no longer parse.
constexpr const char* kNames[kWrittenParameterCount] = {"notch1-freq",  "notch2-freq", "notch1-depth",
                                                        "notch2-depth", "antires0",    "antires1",
                                                        "antires2",     "antires3"};
constexpr const char* kHeader =
    "# Vexolan: the settings last written to each amplifier\n"
    "# device\tstation\tparameter\tvalue\ttime (UTC)\n";

struct Line {
    std::string device;
    int station = 0;
    int parameter = -1;
    double value = 0;
    std::time_t time = 0;
};

// Splits at every tab and keeps empty fields, so n tabs give n + 1 fields: "a\t\tb" gives "a", ""
// and "b". The caller can therefore insist on an exact count.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

std::string TimeText(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Inverse of TimeText. Text that does not match to its last character gives 0, the value that
// stands for never written, while the line's value is still used.
std::time_t ParseTime(const std::string& text) {
    std::tm tm{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    if (end == nullptr || *end != '\0') return 0;
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    return timegm(&tm);
}

// Lines that do not read are skipped: a damaged line costs its own parameter only.
std::vector<Line> Parse(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (raw.empty() || raw[0] == '#') continue;
        const std::vector<std::string> f = Fields(raw);
        if (f.size() != 5 || f[0].empty()) continue;
        Line line;
        line.device = f[0];
        // from_chars stops at the first character it cannot use, so the end is compared too: "1x"
        // would otherwise pass as station 1.
        const auto [sEnd, sErr] = std::from_chars(f[1].data(), f[1].data() + f[1].size(), line.station);
        if (sErr != std::errc() || sEnd != f[1].data() + f[1].size()) continue;
        // An unknown name leaves the parameter at -1, which the test below rejects before it can
        // index anything.
        for (int p = 0; p < kWrittenParameterCount; ++p)
            if (f[2] == kNames[p]) line.parameter = p;
        const auto [vEnd, vErr] = std::from_chars(f[3].data(), f[3].data() + f[3].size(), line.value);
        if (line.parameter < 0 || vErr != std::errc() || vEnd != f[3].data() + f[3].size() ||
            !std::isfinite(line.value))
            continue;
        line.time = ParseTime(f[4]);
        lines.push_back(line);
    }
    return lines;
}

std::string ValueText(double v) {
    char text[32];
    // Gives the shortest text that reads back as the same double, such as "500" for 500.0; at most
    // 24 characters, so the buffer suffices.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, end);
}

// Held for a read-modify-write of the file, so that two programs recording at once both land.
class FileLock {
public:
    explicit FileLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~FileLock() {
        // Closing the descriptor releases the lock; the lock file itself stays on disk.
        if (fd_ >= 0) close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

}  // namespace

const char* WrittenParameterName(WrittenParameter parameter) { return kNames[static_cast<int>(parameter)]; }

std::string WrittenStore::DefaultPath() { return ConfigFolder() + "/written-settings.tsv"; }

WrittenRecord WrittenStore::Read(const std::string& device, int station) const {
    WrittenRecord record;
    std::string text, error;
    if (!ReadWholeFile(path_, text, error, FileKind::RegularOnly)) return record;
    // Should a parameter appear twice, the later line wins.
    for (const Line& line : Parse(text)) {
        if (line.device != device || line.station != station) continue;
        WrittenSettings& s = record.settings;
        switch (static_cast<WrittenParameter>(line.parameter)) {
        case WrittenParameter::Notch1Freq:
            s.notches[0].frequencyHz = line.value;
            break;
        case WrittenParameter::Notch2Freq:
            s.notches[1].frequencyHz = line.value;
            break;
        case WrittenParameter::Notch1Depth:
            s.notches[0].depthDb = line.value;
            break;
        case WrittenParameter::Notch2Depth:
            s.notches[1].depthDb = line.value;
            break;
        default:
            // Parameters 4 to 7 are the anti-resonances: antires1 is 5 and lands at index 1.
            s.antiResonanceHz[static_cast<std::size_t>(line.parameter - 4)] = line.value;
            break;
        }
        record.times[static_cast<std::size_t>(line.parameter)] = line.time;
    }
    return record;
}

bool WrittenStore::Record(const std::string& device, int station, WrittenParameter parameter, double value,
                          std::time_t when, std::string& error) {
    // A tab or line break in the name would split the record into wrong fields or lines.
    if (device.empty() || device.find_first_of("\t\n\r") != std::string::npos) {
        error = "the device name cannot be recorded";
        return false;
    }
    if (!std::isfinite(value)) {
        error = "the value is not a number";
        return false;
    }
    if (!MakeFoldersFor(path_, error)) return false;
    // The lock has its own file because the rewrite replaces the data file by a rename, which
    // would leave a lock on the old one. It is held until return, covering both read and write.
    FileLock lock(path_ + ".lock");
    std::string text, ignored;
    std::vector<Line> lines;
    if (ReadWholeFile(path_, text, ignored, FileKind::RegularOnly)) lines = Parse(text);
    std::string out = kHeader;
    const int p = static_cast<int>(parameter);
    for (const Line& line : lines)
        if (!(line.device == device && line.station == station && line.parameter == p))
            out += line.device + '\t' + std::to_string(line.station) + '\t' + kNames[line.parameter] + '\t' +
                   ValueText(line.value) + '\t' + TimeText(line.time) + '\n';
    out += device + '\t' + std::to_string(station) + '\t' + kNames[p] + '\t' + ValueText(value) + '\t' +
           TimeText(when) + '\n';
    return WriteFileAtomically(path_, out, error);
}

}  // namespace vx
