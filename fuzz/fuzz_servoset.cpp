// servo.set bytes through reading the settings at start-up (ReadSettingsFile on a product
// folder holding them), then the dialog's "确定" with positions taken from the same bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/timer.h"
#include "serial/serialport.h"
#include "serial/servoset.h"

namespace {

// Filled once by LLVMFuzzerInitialize and then reused for each input. The port keeps what the
// previous input left in it while CommSettings starts fresh, so the checks after ReadSettingsFile
// also catch a port that was not brought into line with the new settings.
std::string folder;
vx::VirtualClock* loop = nullptr;
vx::SerialPort* port = nullptr;

// Aborting makes the fuzzer keep the input as a crash, and unlike assert it still works when
// NDEBUG is defined.
void Check(bool ok) {
    if (!ok) std::abort();
}

// Tests the structure of lead and continuation bytes only; overlong forms and surrogates pass, and
// so does an empty string. For E7 A1 AE the lead gives n = 2, both followers start with the bits
// 10, and i moves on by 3.
bool ValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // Rejects a stray continuation byte and a sequence cut off by the end of the string before
        // the loop below indexes past it: a lone E7 A1 has i + n = 2 with size 2.
        if (n < 0 || i + static_cast<std::size_t>(n) >= s.size()) return false;
        for (int k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) >> 6) != 0x2) return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

// Returns the first exact match, or -1, which the caller turns into the default position.
int IndexOf(const char* const* entries, int count, const std::string& text) {
    for (int i = 0; i < count; ++i)
        if (text == entries[i]) return i;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/vx-fuzz-servoset-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    folder = tmpl;
    loop = new vx::VirtualClock();
    port = new vx::SerialPort(*loop);
    // The file goes first because rmdir removes only an empty folder. Registered after the string
    // folder was constructed, the handler runs before that string is destroyed.
    std::atexit([] {
        ::unlink((folder + "/servo.set").c_str());
        ::rmdir(folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        // The enclosing block closes and flushes the stream before ReadSettingsFile opens the
        // file; trunc drops the tail of a longer previous input.
        std::ofstream out(folder + "/servo.set", std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    vx::CommSetup setup;
    int reports = 0;
    setup.onError = [&](const std::string& text) {
        ++reports;
        Check(text == "列表索引越界 (2)." || text == "列表索引越界 (3).");
    };
    vx::CommSettings settings;
    const std::string caption = setup.ReadSettingsFile(folder, settings, *port);

    // Every value lies in its list and agrees with its position.
    Check(reports <= 1);
    // The range is tested first, so a bad index stops the && before it can read outside the table.
    Check(settings.portIndex >= 0 && settings.portIndex < 8 &&
          port->portName == vx::kPortEntries[settings.portIndex]);
    Check(settings.timeoutIndex >= 0 && settings.timeoutIndex < 14 &&
          settings.replyTimeoutMs == std::atoi(vx::kTimeoutEntries[settings.timeoutIndex]));
    Check(settings.baudIndex >= 0 && settings.baudIndex < 3 &&
          port->line.baudRate == static_cast<uint32_t>(std::atoi(vx::kBaudEntries[settings.baudIndex])));
    Check(settings.stationNumber >= 1 && settings.stationNumber <= 31 &&
          settings.stationIndex == settings.stationNumber - 1);
    Check(setup.FileStation() == 0 || setup.FileStation() == settings.stationNumber);
    Check(caption.rfind("Vexolan", 0) == 0 && ValidUtf8(caption));
    Check(setup.FileStation() != 0 || caption == "Vexolan");

    // The port and time-out by the rules of the third line, worked out here on their own.
    const auto lines = vx::SplitServoSetLines(bytes);
    const std::string comm = lines.size() >= 3 ? lines[2] : vx::kDefaultCommLine;
    const auto com = comm.find("COM");
    // Takes four characters from the first "COM", so "COM12" is looked up as "COM1". A shorter
    // tail is simply passed on and found or not.
    const int port0 = com == std::string::npos ? -1 : IndexOf(vx::kPortEntries, 8, comm.substr(com, 4));
    Check(settings.portIndex == (port0 < 0 ? 0 : port0));
    const auto ms = comm.find("ms");
    int timeout0 = -1;
    if (ms != std::string::npos) {
        // The time-out is the text between the last comma before the first "ms" and that "ms":
        // "COM1,500ms" gives "500". With no comma it starts at the beginning of the line.
        const auto comma = comm.substr(0, ms).rfind(',');
        const auto begin = comma == std::string::npos ? 0 : comma + 1;
        timeout0 = IndexOf(vx::kTimeoutEntries, 14, comm.substr(begin, ms - begin));
    }
    Check(settings.timeoutIndex == (timeout0 < 0 ? 4 : timeout0));

    // "确定" with positions from the first bytes, some of them outside their lists.
    if (size >= 4) {
        // Each remainder less one reaches one position below and one above its list, for instance
        // -1 to 8 for the eight ports, so both refusal edges are tried.
        vx::CommChoice choice{data[0] % 10 - 1, data[1] % 16 - 1, data[2] % 5 - 1, data[3] % 33 - 1};
        const auto applied = setup.ApplyChoice(choice, settings, *port);
        const bool valid = choice.portIndex >= 0 && choice.portIndex < 8 && choice.timeoutIndex >= 0 &&
                           choice.timeoutIndex < 14 && choice.baudIndex >= 0 && choice.baudIndex < 3 &&
                           choice.stationIndex >= 0 && choice.stationIndex < 31;
        Check(applied.has_value() == valid);
        if (applied) {
            Check(settings.stationNumber == choice.stationIndex + 1 && ValidUtf8(*applied));
            Check(applied->rfind("Vexolan", 0) == 0);
        }
    }
    return 0;
}
