// One analysis of the simulated amplifier in-process, as the host runs it, and a parameter
// written to it: for the tests that need an amplifier's samples without a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "analysis/conditions.h"
#include "analysis/response.h"
#include "link/frames.h"
#include "tools/ampsim/amplifier.h"

namespace vx::test {

inline std::vector<std::uint8_t> SimReply(ampsim::Amplifier& amp, const TxFrame& tx, int n) {
    const auto out = amp.Handle(std::vector<std::uint8_t>(tx.begin(), tx.begin() + n));
    EXPECT_TRUE(out.has_value());
    return out ? out->bytes : std::vector<std::uint8_t>{};
}

// Each run excited (run 1 and 2 at two and one third of the torque), its samples read back
// with six block reads.
inline AcquisitionBuffer SimMeasure(ampsim::Amplifier& amp, int torque = 50) {
    AcquisitionBuffer t{};
    for (int run = 0; run < 3; ++run) {
        TxFrame tx{};
        SimReply(amp, tx, BuildExcitationStart(tx, run, ExcitationConditions{0, torque, 3, 0}, 1));
        for (const auto item : {vx::kItemResponse, vx::kItemExcitation}) {
            const int column = 3 * run + (item == vx::kItemResponse ? 1 : 2);
            for (int block = 1; block <= 3; ++block) {
                const auto r = SimReply(amp, tx, BuildBlockRead(tx, item, block, 1));
                for (int i = 0; i < BlockSampleCount(block); ++i) {
                    const int k = BlockFirstRow(block) + i;
                    t[k][3 * run] = k;
                    t[k][column] = ReplySample(r.data(), i);
                    if (item == vx::kItemResponse) {
                        EXPECT_LT(std::abs(t[k][column]), 32767) << "saturated";
                    }
                }
            }
        }
    }
    return t;
}

// `value` as sent (before the amplifier's scaling); the amplifier must accept it.
inline void SimWriteParameter(ampsim::Amplifier& amp, int parameter, std::uint32_t value) {
    TxFrame tx{};
    ASSERT_EQ(SimReply(amp, tx, BuildParameterWrite(tx, parameter, 0, ToPackedBcd(value), 1))[25], 0);
}

}  // namespace vx::test
