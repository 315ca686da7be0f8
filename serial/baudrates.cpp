/*
 * Converts between numeric baud rates and termios speed constants by searching one shared table,
 * so both directions know the same rates.
 */
#include "serial/baudrates.h"

namespace vx {

namespace {

struct SpeedEntry {
    uint32_t baudRate;
    speed_t speed;
};

// Each rate and each constant occurs once, so the first match is the only one and the two lookups
// undo each other.
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

speed_t TermiosSpeedOf(uint32_t baudRate) {
    for (const auto& e : kSpeeds)
        if (e.baudRate == baudRate) return e.speed;
    // 0 equals B0, termios' hang-up speed, so a caller must reject it before setting a speed, as
    // LineSettingsToTermios does.
    return 0;
}

uint32_t BaudRateOf(speed_t speed) {
    for (const auto& e : kSpeeds)
        if (e.speed == speed) return e.baudRate;
    // B0 has no entry and ends here too.
    return 0;
}

}  // namespace vx
