/*
 * Checks the request builders and reply readers against bytes written out by hand. A builder fills
 * the TxFrame it is given and returns the frame's length; the tests then look at fixed offsets,
 * such as the station in byte 6 and the checksum in the last byte. Bytes cuts out a run to compare
 * with a list, and SumFromByte1 proves the checksum without calling the code that made it. The
 * reply side works the other way: bytes are placed in an RxFrame by hand and read back as numbers.
 */
#include "link/frames.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vx {
namespace {

// Both ends are included, so Bytes(tx, 20, 24) gives five values; they are widened to int to
// compare directly with lists of int.
std::vector<int> Bytes(const TxFrame& tx, int from, int to) {
    return std::vector<int>(tx.begin() + from, tx.begin() + to + 1);
}

// Bytes 1..n-1 of a correct frame add up to 0 modulo 256.
int SumFromByte1(const TxFrame& tx, int n) {
    // The start value 0 is an int, so the sum is kept in full and reduced once at the end. Byte 0
    // stays out of it.
    return std::accumulate(tx.begin() + 1, tx.begin() + n, 0) % 256;
}

TEST(Frames, CannedRequest3ForStation1MatchesTheDocumentedBytes) {
    TxFrame tx{};
    ASSERT_EQ(BuildCannedRequest(tx, 3, 1), 26);
    const std::vector<int> expected = {0x5A, 0x17, 0x00, 0xFF, 0x7B, 0x00, 0x01, 0x11, 0x00,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0x51, 0x00, 0x00, 0x01, 0x06,
                                       0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(Bytes(tx, 0, 25), expected);
}

// The station is added into byte 6, so the checksum must drop by the same amount for the sum to
// stay 0. Row 2 stores 0x00: for station 1 it becomes (0 - 1 + 256) % 256 = 255.
TEST(Frames, CannedChecksumsAreTheStoredOnesMinusTheStation) {
    const int stored[8] = {0x01, 0x00, 0x02, 0x01, 0xEE, 0xED, 0xE1, 0xF4};
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(FrameChecksum(kCommandTable[static_cast<std::size_t>(k - 1)].data(), 26), stored[k - 1])
            << k;
        for (int station : {0, 1, 2, 17, 31}) {
            TxFrame tx{};
            BuildCannedRequest(tx, k, station);
            EXPECT_EQ(tx[6], station);
            EXPECT_EQ(tx[25], (stored[k - 1] - station + 256) % 256) << "row " << k << " station " << station;
            EXPECT_EQ(SumFromByte1(tx, 26), 0);
        }
    }
}

// The expected torques fit torque * (3 - run) / 3 in whole numbers: 200 gives 200, 133 and 66, and
// 1 gives 1, 0 and 0.
TEST(Frames, ExcitationStartCarriesTorqueOfEachRun) {
    struct Case {
        int torque, run0, run1, run2;
    };
    for (const Case c : {Case{1, 1, 0, 0}, Case{200, 200, 133, 66}, Case{50, 50, 33, 16}}) {
        int got[3];
        for (int run = 0; run < 3; ++run) {
            TxFrame tx{};
            ASSERT_EQ(BuildExcitationStart(tx, run, ExcitationConditions{0, c.torque, 3, 0}, 5), 33);
            got[run] = tx[26];
            EXPECT_EQ(tx[27], run);
            EXPECT_EQ(SumFromByte1(tx, 33), 0);
        }
        EXPECT_EQ(got[0], c.run0);
        EXPECT_EQ(got[1], c.run1);
        EXPECT_EQ(got[2], c.run2);
    }
}

TEST(Frames, ExcitationStartLayout) {
    struct Case {
        int mode, notch, modeByte;
    };
    for (const Case c : {Case{0, 0, 0}, Case{0, 1, 1}, Case{1, 0, 2}, Case{1, 1, 3}}) {
        TxFrame tx{};
        BuildExcitationStart(tx, 2, ExcitationConditions{c.mode, 90, 30, c.notch}, 9);
        // Mode and notch share this byte as mode * 2 + notch, so mode 1 with notch 1 gives 3.
        EXPECT_EQ(tx[25], c.modeByte);
        // Byte 1 is the frame length less 3: 33 - 3 = 30 here, 0x17 for 26 bytes and 0x1C for 31.
        EXPECT_EQ(tx[1], 0x1E);
        EXPECT_EQ(tx[6], 9);
        EXPECT_EQ(tx[13], 0x52);
        EXPECT_EQ(tx[19], 0x0E);
        EXPECT_EQ(tx[28], 0x00);
        EXPECT_EQ(tx[29], 30);
        EXPECT_EQ(tx[30], 0x01);
        EXPECT_EQ(tx[31], 0x00);
    }
}

TEST(Frames, BlockReads) {
    struct Case {
        std::uint8_t item;
        int block;
        std::vector<int> bytes20to24;
        int replyLength;
    };
    // Byte 21 fits 40 * (block - 1) + 1, giving 1, 41 and 81. Block 3 has the longer reply: 125 -
    // 26 = 99, or 0x63.
    const Case cases[] = {
        {kItemResponse, 1, {40, 1, 0x12, 83, 0}, 109},
        {kItemResponse, 2, {40, 41, 0x12, 83, 0}, 109},
        {kItemExcitation, 3, {0x30, 0x51, 0x13, 0x63, 0x00}, 125},
    };
    for (const Case& c : cases) {
        TxFrame tx{};
        ASSERT_EQ(BuildBlockRead(tx, c.item, c.block, 1), 26);
        EXPECT_EQ(Bytes(tx, 20, 24), c.bytes20to24);
        EXPECT_EQ(BlockReplyLength(c.block), c.replyLength);
        EXPECT_EQ(tx[23], BlockReplyLength(c.block) - 26);  // reading requests: byte 23 = reply - 26
        EXPECT_EQ(tx[1], 0x17);
        EXPECT_EQ(tx[13], 0x52);
        EXPECT_EQ(SumFromByte1(tx, 26), 0);
    }
}

TEST(Frames, StatusQueryAndIdentificationRead) {
    TxFrame tx{};
    ASSERT_EQ(BuildStatusQuery(tx, 3), 26);
    EXPECT_EQ(tx[13], 0x53);
    EXPECT_EQ(tx[23], kPlainReplyLength - 26);
    EXPECT_EQ(tx[25], (0xF8 - 3) & 0xFF);
    // The frame is reused without clearing, so the builder has to overwrite the status query's
    // byte 23 with its own 43 - 26 = 17.
    BuildCannedRequest(tx, 8, 3);
    EXPECT_EQ(tx[23], CannedReplyLength(8) - 26);
    EXPECT_EQ(CannedReplyLength(8), 43);
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(CannedReplyLength(k), 28);
}

TEST(Frames, ParameterWrite) {
    struct Case {
        int parameter;
        std::uint8_t flag;
        std::uint64_t value;
        std::vector<int> bytes25to29;
    };
    // The flag goes to byte 25 and the value to bytes 26 to 29 as packed BCD, highest digits
    // first: 1234 becomes 00 00 12 34, not the binary 04 D2.
    const Case cases[] = {
        {86, 0x00, 12, {0x00, 0x00, 0x00, 0x00, 0x12}},
        {96, 0x10, 1234, {0x10, 0x00, 0x00, 0x12, 0x34}},
        {89, 0x00, 40, {0x00, 0x00, 0x00, 0x00, 0x40}},
        {87, 0x00, 0, {0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        TxFrame tx{};
        ASSERT_EQ(BuildParameterWrite(tx, c.parameter, c.flag, ToPackedBcd(c.value), 4), 31);
        EXPECT_EQ(tx[1], 0x1C);
        EXPECT_EQ(tx[6], 4);
        EXPECT_EQ(tx[21], c.parameter);
        EXPECT_EQ(Bytes(tx, 25, 29), c.bytes25to29);
        EXPECT_EQ(Bytes(tx, 20, 24), (std::vector<int>{0x01, c.parameter, 0x01, 0x05, 0x00}));
        EXPECT_EQ(tx[17], 0x0B);
        EXPECT_EQ(SumFromByte1(tx, 31), 0);
    }
}

TEST(Frames, PackedBcd) {
    struct Case {
        std::uint64_t value;
        std::uint32_t bcd;
    };
    // Eight digits fit in 32 bits. Higher ones are dropped without an error, so 123456789 keeps
    // 23456789 and 100000000 becomes 0.
    for (const Case c : {Case{0, 0}, Case{7, 0x07}, Case{975, 0x0975}, Case{12345678, 0x12345678},
                         Case{99999999, 0x99999999}, Case{123456789, 0x23456789}, Case{100000000, 0}}) {
        EXPECT_EQ(ToPackedBcd(c.value), c.bcd) << c.value;
    }
}

TEST(Frames, ReplyFields) {
    RxFrame rx{};
    rx[27] = 0xAB;
    rx[28] = 0xCD;
    // The code is read high byte first, 0xAB * 256 + 0xCD = 43981, the reverse of the samples. It
    // also shares byte 28 with sample 0, which is why that byte is set again below.
    EXPECT_EQ(ReplyIdCode(rx.data()), 43981);
    rx[28] = 0x34;  // sample 0: 0x1234 low byte first
    rx[29] = 0x12;
    rx[30] = 0x00;  // sample 1: -32768
    rx[31] = 0x80;
    rx[32] = 0xFF;  // sample 2: -1
    rx[33] = 0xFF;
    EXPECT_EQ(ReplySample(rx.data(), 0), 0x1234);
    EXPECT_EQ(ReplySample(rx.data(), 1), -32768);
    EXPECT_EQ(ReplySample(rx.data(), 2), -1);
}

}  // namespace
}  // namespace vx
