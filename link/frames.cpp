/*
 * Builds request frames by copying a fixed image into the transmit buffer, setting the station
 * byte, patching the fields that vary and writing the checksum into the last byte. Load has to
 * come first and Seal last, because the checksum covers each patched byte. The returned length
 * tells the sender how much of the buffer belongs to the request; bytes beyond it may be left from
 * an earlier one.
 */
#include "link/frames.h"

#include <algorithm>

namespace vx {

namespace {
// Canned rows differ only in byte 13 and bytes 19 to 25; the rest is fixed here.
constexpr CannedRow Row(std::uint8_t cmd, std::uint8_t b19, std::uint8_t b20, std::uint8_t b21,
                        std::uint8_t b22, std::uint8_t b23, std::uint8_t b24, std::uint8_t sum) {
    return {0x5A, 0x17, 0x00, 0xFF, 0x7B, 0x00, 0x00, 0x11, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
            cmd,  0x00, 0x00, 0x01, 0x06, 0x00, b19,  b20,  b21,  b22,  b23,  b24,  sum};
}
}  // namespace

// The stored checksums hold for station 0; BuildCannedRequest recomputes them once the station is
// set.
const std::array<CannedRow, 8> kCommandTable = {
    Row(0x51, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01), Row(0x51, 0x08, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00),
    Row(0x51, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02), Row(0x51, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01),
    Row(0x51, 0x08, 0x00, 0x00, 0x14, 0x00, 0x00, 0xEE), Row(0x51, 0x08, 0x00, 0x01, 0x14, 0x00, 0x00, 0xED),
    Row(0x51, 0x08, 0x00, 0x00, 0x21, 0x00, 0x00, 0xE1), Row(0x50, 0x02, 0x00, 0x00, 0x04, 0x11, 0x00, 0xF4),
};

// Also serves block reads, which take only its first 26 bytes. The last byte is a placeholder that
// Seal fills.
const std::array<std::uint8_t, kExcitationLength> kExcitationTemplate = {
    0x5A, 0x17, 0x00, 0xFF, 0x7B, 0x00, 0x00, 0x11, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x52, 0x00, 0x00, 0x01,
    0x06, 0x00, 0x0E, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00, 0x64, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00};

const std::array<std::uint8_t, kStatusQueryLength> kStatusQueryTemplate = {
    0x5A, 0x17, 0x00, 0xFF, 0x7B, 0x00, 0x00, 0x11, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
    0x53, 0x00, 0x00, 0x01, 0x06, 0x00, 0x0B, 0x00, 0x00, 0x03, 0x02, 0x00, 0xF8};

const std::array<std::uint8_t, kParameterWriteLength> kParameterWriteTemplate = {
    0x5A, 0x17, 0x00, 0xFF, 0x7B, 0x00, 0x00, 0x11, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x51, 0x00, 0x00,
    0x01, 0x0B, 0x00, 0x03, 0x01, 0x61, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x8D};

// Leaves out byte 0 and the checksum's own place, so bytes 1 to n-1 add up to 0 modulo 256. Row 1
// for station 1 sums to 1536, which is 0 in a byte; 0x100 - 0 is then cut to 0x00.
std::uint8_t FrameChecksum(const std::uint8_t* frame, int n) {
    std::uint8_t sum = 0;
    for (int i = 1; i <= n - 2; ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
    return static_cast<std::uint8_t>(0x100 - sum);
}

namespace {
// n may be less than the image's length but not more; the station is cut to one byte.
template <typename Image>
int Load(TxFrame& tx, const Image& image, int n, int station) {
    std::copy_n(image.begin(), n, tx.begin());
    tx[kStationByte] = static_cast<std::uint8_t>(station);
    return n;
}
int Seal(TxFrame& tx, int n) {
    tx[n - 1] = FrameChecksum(tx.data(), n);
    return n;
}
}  // namespace

// k runs from 1 to 8. With 0 the index wraps to a huge value, so at() throws std::out_of_range, as
// it does for 9.
int BuildCannedRequest(TxFrame& tx, int k, int station) {
    Load(tx, kCommandTable.at(static_cast<std::size_t>(k - 1)), kCannedLength, station);
    return Seal(tx, kCannedLength);
}

int BuildExcitationStart(TxFrame& tx, int run, const ExcitationConditions& c, int station) {
    Load(tx, kExcitationTemplate, kExcitationLength, station);
    const int t = c.torque;
    // Integer division rounds down: torque 100 gives 100, 66 and 33 for runs 0, 1 and 2.
    const int runTorque = run == 0 ? t : run == 1 ? (2 * t) / 3 : t / 3;
    // Byte 1 is the frame length less 3 in each frame built here: 33 - 3 = 0x1E, while the 26-byte
    // frames keep 0x17.
    tx[1] = 0x1E;
    tx[25] = static_cast<std::uint8_t>(2 * c.mode + c.notch);
    tx[26] = static_cast<std::uint8_t>(runTorque);
    tx[27] = static_cast<std::uint8_t>(run);
    tx[29] = static_cast<std::uint8_t>(c.stroke);
    return Seal(tx, kExcitationLength);
}

// Rows are sent counting from 1. Block 3 has 48 samples from row 80, so byte 20 is 48, byte 21 is
// 81 and byte 23 is 2 * 48 + 3 = 99.
int BuildBlockRead(TxFrame& tx, std::uint8_t item, int block, int station) {
    Load(tx, kExcitationTemplate, kBlockReadLength, station);
    const int p = BlockSampleCount(block);
    tx[20] = static_cast<std::uint8_t>(p);
    tx[21] = static_cast<std::uint8_t>(BlockFirstRow(block) + 1);
    tx[22] = item;
    tx[23] = static_cast<std::uint8_t>(2 * p + 3);
    tx[24] = 0;
    return Seal(tx, kBlockReadLength);
}

int BuildStatusQuery(TxFrame& tx, int station) {
    Load(tx, kStatusQueryTemplate, kStatusQueryLength, station);
    return Seal(tx, kStatusQueryLength);
}

int BuildParameterWrite(TxFrame& tx, int parameter, std::uint8_t flag, std::uint32_t bcdValue, int station) {
    Load(tx, kParameterWriteTemplate, kParameterWriteLength, station);
    tx[1] = 0x1C;
    tx[21] = static_cast<std::uint8_t>(parameter);
    tx[25] = flag;
    // The value goes out high byte first: 0x00001234 becomes 00 00 12 34.
    tx[26] = static_cast<std::uint8_t>(bcdValue >> 24);
    tx[27] = static_cast<std::uint8_t>(bcdValue >> 16);
    tx[28] = static_cast<std::uint8_t>(bcdValue >> 8);
    tx[29] = static_cast<std::uint8_t>(bcdValue);
    return Seal(tx, kParameterWriteLength);
}

std::uint32_t ToPackedBcd(std::uint64_t v) {
    std::uint32_t word = 0;
    for (int k = 0; k < 8; ++k) {
        // Decimal digit k lands in bits 4k to 4k+3, so 1234 becomes 0x1234 and 123456789 becomes
        // 0x23456789. The cast comes before the shift because a digit of 8 or 9 moved by 28 bits
        // would not fit a signed int.
        word |= static_cast<std::uint32_t>(v % 10) << (4 * k);
        v /= 10;
    }
    return word;
}

}  // namespace vx
