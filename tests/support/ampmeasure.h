#pragma once
// One analysis of the in-process simulated amplifier as the host runs it: each run excited (runs
// 1 and 2 at two and one third of the torque), its samples read back with six block reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/conditions.h"
#include "analysis/response.h"
#include "link/frames.h"
#include "tools/ampsim/amplifier.h"

namespace vx::test {

inline std::vector<std::uint8_t> AmpReply(ampsim::Amplifier& amp, const TxFrame& tx, int n) {
    const auto out = amp.Handle(std::vector<std::uint8_t>(tx.begin(), tx.begin() + n));
    EXPECT_TRUE(out.has_value());
    return out ? out->bytes : std::vector<std::uint8_t>{};
}

// `notch` is the mode byte's notch filter bit, as the operator's 有效 sends it.
inline AcquisitionBuffer MeasureInProcess(ampsim::Amplifier& amp, int torque = 50, int notch = 0) {
    AcquisitionBuffer t{};
    for (int run = 0; run < 3; ++run) {
        TxFrame tx{};
        AmpReply(amp, tx, BuildExcitationStart(tx, run, ExcitationConditions{0, torque, 3, notch}, 1));
        for (const auto item : {kItemResponse, kItemExcitation}) {
            const int column = 3 * run + (item == kItemResponse ? 1 : 2);
            for (int block = 1; block <= 3; ++block) {
                const auto r = AmpReply(amp, tx, BuildBlockRead(tx, item, block, 1));
                for (int i = 0; i < BlockSampleCount(block); ++i) {
                    const int k = BlockFirstRow(block) + i;
                    t[k][3 * run] = k;
                    t[k][column] = ReplySample(r.data(), i);
                }
            }
        }
    }
    return t;
}

// `value` as sent (before the amplifier's scaling); the amplifier must accept it.
inline void WriteParameterInProcess(ampsim::Amplifier& amp, int parameter, std::uint32_t value) {
    TxFrame tx{};
    ASSERT_EQ(AmpReply(amp, tx, BuildParameterWrite(tx, parameter, 0, ToPackedBcd(value), 1))[25], 0);
}

// Notch `index` (0 or 1) set through the protocol, as a parameter write sends it: the frequency
// in steps of 10 Hz, the depth in dB.
inline void WriteNotchInProcess(ampsim::Amplifier& amp, int index, double hz, double db) {
    TxFrame tx{};
    const int frequency = index == 0 ? ampsim::kParamNotch1Freq : ampsim::kParamNotch2Freq;
    const int depth = index == 0 ? ampsim::kParamNotch1Depth : ampsim::kParamNotch2Depth;
    EXPECT_EQ(
        AmpReply(amp, tx, BuildParameterWrite(tx, frequency, 0, ToPackedBcd(std::lround(hz / 10)), 1))[25],
        0);
    EXPECT_EQ(AmpReply(amp, tx, BuildParameterWrite(tx, depth, 0, ToPackedBcd(std::lround(db)), 1))[25], 0);
}

}  // namespace vx::test
