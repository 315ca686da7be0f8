/*
 * Turns a cursor frequency text or a notch depth into a number that fits eight BCD digits and
 * sends it as one write transaction. A request passes the busy check, then the checks of the
 * target and the value, and only then takes the link in Write. From there the link calls back:
 * Answered reports the outcome and starts a pause, and PauseElapsed closes the port and ends the
 * transaction.
 */
#include "link/paramwrite.h"

#include <algorithm>
#include <cctype>

#include "link/frames.h"
#include "link/messages.h"

namespace vx {

// The port closes this long after the amplifier's answer to a write.
constexpr int kWriteEndPauseMs = 20;

// The enumerator's number is the index, so the rows must stay in the order of FrequencyParameter.
// A value outside the enum would read past the table; FrequencyParameterAt makes that check for a
// position.
ParameterTarget TargetOf(FrequencyParameter parameter) {
    static constexpr ParameterTarget kTargets[kFrequencyParameterCount] = {
        {86, 0x00, ValueScale::Tenth},   {88, 0x00, ValueScale::Tenth},   {96, 0x10, ValueScale::Tenfold},
        {97, 0x10, ValueScale::Tenfold}, {98, 0x10, ValueScale::Tenfold}, {99, 0x10, ValueScale::Tenfold}};
    return kTargets[static_cast<int>(parameter)];
}

ParameterTarget TargetOf(DepthParameter parameter) {
    static constexpr ParameterTarget kTargets[kDepthParameterCount] = {{87, 0x00, ValueScale::AsIs},
                                                                       {89, 0x00, ValueScale::AsIs}};
    return kTargets[static_cast<int>(parameter)];
}

std::optional<FrequencyParameter> FrequencyParameterAt(int position) {
    if (position < 0 || position >= kFrequencyParameterCount) return std::nullopt;
    return static_cast<FrequencyParameter>(position);
}

std::optional<DepthParameter> DepthParameterAt(int position) {
    if (position < 0 || position >= kDepthParameterCount) return std::nullopt;
    return static_cast<DepthParameter>(position);
}

// Works on the digits as text, with no double in between, so a half is exactly a half. With Tenth,
// "123.4" gives the digits 1234 with the separator after 3 of them; scaling moves it to 2, and 12
// with the rest 34 rounds to 12. "125" leaves 12 and a rest of 5 and stays at the even 12, while
// "135" goes up to 14. value is set only when None is returned.
ValueError ScaledFrequencyValue(const std::string& text, ValueScale scale, std::uint64_t& value) {
    // Trim the blanks a text field may carry.
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    bool negative = false;
    // The sign is only remembered here, because "-0.0" is still accepted as zero further down.
    if (b < e && (text[b] == '+' || text[b] == '-')) negative = text[b++] == '-';

    // A decimal exponent, as the cursor field shows ten megahertz and more ("1.234568E+07").
    long exponent = 0;
    for (std::size_t i = b; i < e; ++i) {
        if (text[i] != 'E' && text[i] != 'e') continue;
        std::size_t j = i + 1;
        const bool minus = j < e && text[j] == '-';
        if (j < e && (text[j] == '+' || text[j] == '-')) ++j;
        if (j == e) return ValueError::NotANumber;
        for (; j < e; ++j) {
            if (text[j] < '0' || text[j] > '9') return ValueError::NotANumber;
            // Digits past this bound are still checked but no longer counted, so a long exponent
            // stays at 999999 or less and cannot overflow.
            if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
        }
        if (minus) exponent = -exponent;
        // Cuts the exponent off, so that the digit loop below sees only the mantissa.
        e = i;
        break;
    }

    // All digits, and how many of them stand before the decimal separator.
    std::string digits;
    long point = -1;
    for (std::size_t i = b; i < e; ++i) {
        const char c = text[i];
        if (c == '.' || c == ',') {
            // A second separator is refused, so a grouped number such as "1,234.5" is not a
            // number.
            if (point >= 0) return ValueError::NotANumber;
            point = static_cast<long>(digits.size());
        } else if (c >= '0' && c <= '9') {
            digits += c;
        } else {
            return ValueError::NotANumber;
        }
    }
    if (digits.empty()) return ValueError::NotANumber;
    if (point < 0) point = static_cast<long>(digits.size());
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (negative && !zero) return ValueError::OutOfRange;
    // Zero leaves before the exponent is judged: "0E+9999" is 0, not OutOfRange.
    if (zero) {
        value = 0;
        return ValueError::None;
    }
    // Also limits how many zeros the padding below can append.
    if (exponent > 1000) return ValueError::OutOfRange;
    point += std::max(exponent, -1000L - static_cast<long>(digits.size()));  // all rounds to 0 below that

    // Scaling by ten moves the separator; the rounding then works on the exact digits.
    point += scale == ValueScale::Tenth ? -1 : scale == ValueScale::Tenfold ? 1 : 0;
    // The separator lies left of all digits: "5E-2" sent AsIs has point -1, so one zero goes in
    // front, giving "05" with point 0 and a value of 0.
    if (point < 0) {
        digits.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    // The separator lies beyond the last digit: "5E+3" sent AsIs has point 4 and is filled up to
    // "5000".
    if (point > static_cast<long>(digits.size()))
        digits.append(static_cast<std::size_t>(point) - digits.size(), '0');
    std::string whole = digits.substr(0, static_cast<std::size_t>(point));
    const std::string rest = digits.substr(static_cast<std::size_t>(point));
    // Leading zeros go first, so the length test counts only digits that matter and the sum below
    // stays within eight digits.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.size() > 8) return ValueError::OutOfRange;
    std::uint64_t v = 0;
    for (char c : whole) v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (!rest.empty()) {
        const bool beyondHalf =
            rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
        const bool tie = rest[0] == '5' && !beyondHalf;
        if (beyondHalf || (tie && (v & 1))) ++v;
    }
    // Rounding can carry past eight digits: 99999999.5 sent AsIs becomes 100000000.
    if (v > kLargestBcdValue) return ValueError::OutOfRange;
    value = v;
    return ValueError::None;
}

// Undoes the scaling but not the rounding: 12 in Tenth is 120, and 1234 in Tenfold is 123.4.
double UnscaledValue(ValueScale scale, std::uint64_t value) {
    const auto v = static_cast<double>(value);
    switch (scale) {
    case ValueScale::Tenth:
        return v * 10;
    case ValueScale::Tenfold:
        return v / 10;
    case ValueScale::AsIs:
        break;
    }
    return v;
}

void ParameterWriter::WriteCursorFrequency(std::optional<FrequencyParameter> parameter,
                                           const std::string& frequencyText) {
    // One transaction at a time: a write during an analysis or another write does nothing.
    if (link_.Busy()) return;
    // A write refused before it goes out ends too, for whoever waits for its end.
    link_.ReportActivitySoon();
    LinkObserver& observer = link_.Observer();
    if (!parameter) {
        observer.ShowWarning(kMsgBadTarget);
        return;
    }
    const ParameterTarget target = TargetOf(*parameter);
    std::uint64_t value = 0;
    switch (ScaledFrequencyValue(frequencyText, target.scale, value)) {
    case ValueError::NotANumber:
        observer.ShowWarning(kMsgBadFrequencyText);
        return;
    case ValueError::OutOfRange:
        observer.ShowWarning(kMsgValueTooLarge);
        return;
    case ValueError::None:
        break;
    }
    Write(target, value);
}

void ParameterWriter::WriteNotchDepth(std::optional<DepthParameter> parameter, int depth) {
    if (link_.Busy()) return;
    // A write refused before it goes out ends too, for whoever waits for its end.
    link_.ReportActivitySoon();
    LinkObserver& observer = link_.Observer();
    if (!parameter) {
        observer.ShowWarning(kMsgBadTarget);
        return;
    }
    if (depth < 0 || static_cast<std::uint64_t>(depth) > kLargestBcdValue) {
        observer.ShowWarning(kMsgValueTooLarge);
        return;
    }
    Write(TargetOf(*parameter), static_cast<std::uint64_t>(depth));
}

void ParameterWriter::Write(const ParameterTarget& target, std::uint64_t value) {
    // When the link does not begin the transaction, nothing is sent.
    if (!link_.Begin(*this)) return;
    link_.SendParameterWrite(target.parameter, target.flag, ToPackedBcd(value));
}

// The range bit is tested first, so a reply with both bits set counts as OutOfRange. The outcome
// is reported before the pause, not after the port has closed.
void ParameterWriter::Answered(const RxFrame& reply) {
    const std::uint8_t status = reply[kStatusByte1];
    if (status & kWriteRangeBit)
        link_.Report(LinkOutcome::OutOfRange);
    else if (status & kWriteLockedBit)
        link_.Report(LinkOutcome::NotWritable);
    else
        link_.Report(LinkOutcome::Written);
    link_.Pause(kWriteEndPauseMs);
}

// Follows the pause set in Answered. The port closes while the transaction is still this writer's,
// and End comes last.
void ParameterWriter::PauseElapsed() {
    link_.ClosePort();
    link_.End();
}

}  // namespace vx
