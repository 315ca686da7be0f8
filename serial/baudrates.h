// The baud rates termios has a speed constant for, both ways: the device sets a rate with it and
// the simulator reads back the rate the host set.
#pragma once

#include <termios.h>

#include <cstdint>

namespace vx {

// The termios speed constant of a rate; 0 when termios has none for it.
speed_t TermiosSpeedOf(uint32_t baudRate);
// The rate of a termios speed constant; 0 for a constant not in the table.
uint32_t BaudRateOf(speed_t speed);

}  // namespace vx
