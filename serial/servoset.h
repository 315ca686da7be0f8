// The communication settings: reading "servo.set" at start-up, and what the settings dialog's
// "确定" does with the operator's choices ("取消" changes nothing). The dialog window itself
// shows these lists and calls this logic.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "serial/serialport.h"

namespace vx {

// The dialog's lists, in their order.
inline constexpr const char* kPortEntries[8] = {"COM1", "COM2", "COM3", "COM4",
                                                "COM5", "COM6", "COM7", "COM8"};
inline constexpr const char* kTimeoutEntries[14] = {"100", "200", "300",  "400",  "500",  "600",  "700",
                                                    "800", "900", "1000", "2000", "3000", "5000", "10000"};
inline constexpr const char* kBaudEntries[3] = {"9600", "19200", "38400"};
inline constexpr int kStationCount = 31;
// "01".."31" for positions 0..30.
std::string StationEntry(int index);

inline constexpr const char* kDefaultCommLine = "VEL, COM1,9600,2,500ms,8,2,0,0";

// The link settings the main window holds.
struct CommSettings {
    int32_t stationNumber = 1;
    int32_t replyTimeoutMs = 500;
    int32_t portIndex = 0;
    int32_t timeoutIndex = 4;
    int32_t baudIndex = 0;
    int32_t stationIndex = 0;
};

// Positions chosen in the dialog's four lists.
struct CommChoice {
    int32_t portIndex = 0;
    int32_t timeoutIndex = 0;
    int32_t baudIndex = 0;
    int32_t stationIndex = 0;
};

// Values cut by position out of the third line (GBK bytes).
struct CommLineFields {
    std::string port;
    std::string baud;
    std::string timeout;
};
CommLineFields CutCommLine(const std::string& line);

// Values cut by position out of the fourth line (GBK bytes).
struct AmpLineFields {
    std::optional<std::string> station;  // absent without "ampid"
    std::string name;                    // empty without "ampname"
};
AmpLineFields CutAmpLine(const std::string& line);

// The parity and stop-bits keywords the port has always taken, compared as GBK bytes: nullopt
// when the text equals none of them. The file's third line carries neither today.
std::optional<Parity> ParityFromKeyword(const std::string& text);
std::optional<StopBits> StopBitsFromKeyword(const std::string& text);

// The lines of a file: CR LF, LF or CR end a line; a final terminator starts no new line.
std::vector<std::string> SplitServoSetLines(const std::string& bytes);

// Where the values of the last ReadSettingsFile came from. The values the file did not give are
// those of its default line (no file, or no third line) or the fallbacks of each value.
struct SettingsOrigin {
    std::string path;       // the file read, "" without a product folder
    std::string readError;  // why it could not be read, "" when it was
    bool commLine = false;  // the file has a third line
    bool ampLine = false;   // and a fourth
    bool port = false, baud = false, timeout = false, station = false;  // given by the file
};

class CommSetup {
public:
    // Receives an error text for the application's error box (title "Vexolan").
    std::function<void(const std::string& text)> onError;

    // Reads productFolder + "/servo.set" and applies it to settings and to port's portName and
    // baud rate; without a product folder the default line applies silently. Returns the main
    // window caption.
    std::string ReadSettingsFile(const std::string& productFolder, CommSettings& settings, SerialPort& port);

    // "确定": applies the chosen positions and returns the new caption; nullopt, changing
    // nothing, when a position lies outside its list.
    [[nodiscard]] std::optional<std::string> ApplyChoice(const CommChoice& choice, CommSettings& settings,
                                                         SerialPort& port) const;

    // The station the file gave, 0 when it gave none in 1..31, and the caption suffix built from
    // the file (UTF-8): choosing that station again shows the file's name with it.
    int32_t FileStation() const { return fileStation_; }
    const std::string& FileStationCaption() const { return fileStationCaption_; }
    const SettingsOrigin& Origin() const { return origin_; }

private:
    void Report(const std::string& text) const {
        if (onError) onError(text);
    }

    int32_t fileStation_ = 0;
    std::string fileStationCaption_;
    SettingsOrigin origin_;
};

}  // namespace vx
