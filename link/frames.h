#pragma once
// Request frames to the amplifier, the canned requests and the reply fields we read.
#include <array>
#include <cstdint>

#include "analysis/conditions.h"

namespace vx {

using TxFrame = std::array<std::uint8_t, 128>;
using RxFrame = std::array<std::uint8_t, 256>;

constexpr int kCannedLength = 26;
constexpr int kExcitationLength = 33;
constexpr int kBlockReadLength = 26;
constexpr int kStatusQueryLength = 26;
constexpr int kParameterWriteLength = 31;

constexpr int kStationByte = 6;

using CannedRow = std::array<std::uint8_t, kCannedLength>;
extern const std::array<CannedRow, 8> kCommandTable;  // rows 1..8 at index 0..7
extern const std::array<std::uint8_t, kExcitationLength> kExcitationTemplate;
extern const std::array<std::uint8_t, kStatusQueryLength> kStatusQueryTemplate;
extern const std::array<std::uint8_t, kParameterWriteLength> kParameterWriteTemplate;

// Data items of the result-block reads.
constexpr std::uint8_t kItemResponse = 0x12;
constexpr std::uint8_t kItemExcitation = 0x13;

// Sum of bytes 1..n-2 modulo 256, negated.
std::uint8_t FrameChecksum(const std::uint8_t* frame, int n);

// Each builder writes the request into the first n bytes of tx and returns n.
int BuildCannedRequest(TxFrame& tx, int k, int station);
int BuildExcitationStart(TxFrame& tx, int run, const ExcitationConditions& c, int station);
int BuildBlockRead(TxFrame& tx, std::uint8_t item, int block, int station);
int BuildStatusQuery(TxFrame& tx, int station);
int BuildParameterWrite(TxFrame& tx, int parameter, std::uint8_t flag, std::uint32_t bcdValue, int station);

// 8 packed BCD digits of v; digits above the eighth are dropped.
std::uint32_t ToPackedBcd(std::uint64_t v);

// Samples in a result block: 40 for blocks 1 and 2, 48 for block 3.
constexpr int BlockSampleCount(int block) { return block == 3 ? 48 : 40; }
// Row of the block's first sample in the acquisition table (0, 40, 80).
constexpr int BlockFirstRow(int block) { return (block - 1) * 40; }

// Reply lengths.
constexpr int kPlainReplyLength = 28;  // canned 1..7, excitation start, status, write
constexpr int kIdentReplyLength = 43;  // canned request 8
constexpr int CannedReplyLength(int k) { return k == 8 ? kIdentReplyLength : kPlainReplyLength; }
constexpr int BlockReplyLength(int block) { return 2 * BlockSampleCount(block) + 29; }

// Reply fields.
constexpr int kStatusByte1 = 25;
constexpr int kStatusByte2 = 26;
constexpr std::uint8_t kAlarmBit = 0x01;        // byte 25
constexpr std::uint8_t kWriteRangeBit = 0x40;   // byte 25
constexpr std::uint8_t kWriteLockedBit = 0x80;  // byte 25
constexpr std::uint8_t kStrokeBit = 0x08;       // byte 26
constexpr std::uint8_t kEmergencyBit = 0x40;    // byte 26

inline std::uint16_t ReplyIdCode(const std::uint8_t* rx) {
    return static_cast<std::uint16_t>(rx[27] * 256 + rx[28]);
}
inline std::int16_t ReplySample(const std::uint8_t* rx, int i) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(rx[28 + 2 * i] | (rx[29 + 2 * i] << 8)));
}

}  // namespace vx
