#include "serial/servoset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/gbkcodec.h"

namespace vx {

namespace {

const std::string kStationLabel = "  站号：";
const std::string kNameLabel = "  名称：";
const std::string kTitle = "Vexolan";

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buf[4096];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (r == 0) break;
    bytes.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return bytes;
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string TwoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

}  // namespace

std::string StationEntry(int index) { return TwoDigits(index + 1); }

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

CommLineFields CutCommLine(const std::string& line) {
  CommLineFields f;
  // Without "COM" there is nothing to count from: both values stay empty and fall back.
  const size_t com = line.find("COM");
  if (com != std::string::npos) {
    f.port = line.substr(com, 4);
    if (com + 5 <= line.size()) f.baud = line.substr(com + 5, 5);
    if (f.baud.size() == 5 && f.baud[4] == ',') f.baud.resize(4);
  }
  const size_t ms = line.find("ms");
  if (ms != std::string::npos) {
    const size_t comma = ms == 0 ? std::string::npos : line.rfind(',', ms - 1);
    const size_t begin = comma == std::string::npos ? 0 : comma + 1;
    f.timeout = line.substr(begin, ms - begin);
  }
  return f;
}

AmpLineFields CutAmpLine(const std::string& line) {
  AmpLineFields f;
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

std::string CommSetup::FormCreate(const std::string& productFolder, CommSettings& settings,
                                  Trs232c& port) {
  std::string comm = kDefaultCommLine;
  std::optional<std::string> amp;
  if (!productFolder.empty()) {
    const std::string path = productFolder + "/servo.set";
    const auto bytes = ReadWholeFile(path);
    if (!bytes) {
      Report("不能打开文件 " + path + ".");
    } else {
      const auto lines = SplitServoSetLines(*bytes);
      if (lines.size() < 3) {
        Report("列表索引越界 (2).");
      } else {
        comm = lines[2];
        if (lines.size() < 4)
          Report("列表索引越界 (3).");
        else
          amp = lines[3];
      }
    }
  }

  const CommLineFields f = CutCommLine(comm);
  port.portname = kPortEntries[0];
  settings.PortIndex = 0;
  for (int i = 0; i < 8; ++i) {
    if (f.port == kPortEntries[i]) {
      port.portname = kPortEntries[i];
      settings.PortIndex = i;
    }
  }
  settings.ResponseTimeoutMs = 500;
  settings.TimeoutIndex = 4;
  for (int i = 0; i < 14; ++i) {
    if (f.timeout == kTimeoutEntries[i]) {
      settings.ResponseTimeoutMs = std::stoi(kTimeoutEntries[i]);
      settings.TimeoutIndex = i;
    }
  }
  port.bps = 38400;
  settings.BaudIndex = 2;
  for (int i = 0; i < 3; ++i) {
    if (f.baud == kBaudEntries[i]) {
      port.bps = std::stoi(kBaudEntries[i]);
      settings.BaudIndex = i;
    }
  }

  std::string suffix;
  settings.StationNumber = 1;
  settings.StationIndex = 0;
  if (amp) {
    const AmpLineFields a = CutAmpLine(*amp);
    // At most two digits, so stoi cannot overflow.
    if (a.station && AllDigits(*a.station) && std::stoi(*a.station) >= 1 &&
        std::stoi(*a.station) <= kStationCount) {
      const int n = std::stoi(*a.station);
      settings.StationNumber = n;
      settings.StationIndex = n - 1;
      FileStation = n;
      suffix = kStationLabel + *a.station;
      if (!a.name.empty()) suffix += kNameLabel + gbk::ToUtf8(a.name);
      FileStationCaption = suffix;
    }
  }
  return kTitle + suffix;
}

std::optional<std::string> CommSetup::Button1Click(const CommChoice& c, CommSettings& settings,
                                                   Trs232c& port) const {
  if (c.PortIndex < 0 || c.PortIndex >= 8 || c.TimeoutIndex < 0 || c.TimeoutIndex >= 14 ||
      c.BaudIndex < 0 || c.BaudIndex >= 3 || c.StationIndex < 0 ||
      c.StationIndex >= kStationCount)
    return std::nullopt;
  port.portname = kPortEntries[c.PortIndex];
  settings.PortIndex = c.PortIndex;
  settings.ResponseTimeoutMs = std::stoi(kTimeoutEntries[c.TimeoutIndex]);
  settings.TimeoutIndex = c.TimeoutIndex;
  port.bps = std::stoi(kBaudEntries[c.BaudIndex]);
  settings.BaudIndex = c.BaudIndex;
  settings.StationNumber = c.StationIndex + 1;
  settings.StationIndex = c.StationIndex;
  const std::string suffix = settings.StationNumber == FileStation
                                 ? FileStationCaption
                                 : kStationLabel + TwoDigits(settings.StationNumber);
  return kTitle + suffix;
}

}  // namespace vx
