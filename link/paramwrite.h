// Parameter writes: the cursor frequency as a notch or anti-resonance frequency, and the
// attenuation of a notch filter, each one transaction of the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/amplink.h"

namespace vx {

// How a value is sent: the notch frequencies in 10 Hz, the anti-resonances in 0.1 Hz.
enum class ValueScale { Tenth, Tenfold, AsIs };

// A parameter of the amplifier: its number, the flag byte of the write and the value's scale.
struct ParameterTarget {
    int parameter;
    std::uint8_t flag;
    ValueScale scale;
};

// What the cursor frequency can be written into, and what takes a notch depth.
enum class FrequencyParameter {
    Notch1,
    Notch2,
    AntiResonance0,
    AntiResonance1,
    AntiResonance2,
    AntiResonance3
};
enum class DepthParameter { Notch1, Notch2 };
inline constexpr int kFrequencyParameterCount = 6;
inline constexpr int kDepthParameterCount = 2;
ParameterTarget TargetOf(FrequencyParameter parameter);
ParameterTarget TargetOf(DepthParameter parameter);
// The parameter at a position of the enum's order, in which the window lists them; none for a
// position outside it.
std::optional<FrequencyParameter> FrequencyParameterAt(int position);
std::optional<DepthParameter> DepthParameterAt(int position);

// Largest value 8 packed BCD digits hold.
inline constexpr std::uint64_t kLargestBcdValue = 99999999;

enum class ValueError { None, NotANumber, OutOfRange };

// The frequency text ("123.4", as the cursor field shows it; "," is taken as the decimal
// separator too) scaled for the target and rounded to the nearest integer, halves to even,
// exactly in decimal. Negative values and values beyond 8 digits are OutOfRange.
ValueError ScaledFrequencyValue(const std::string& text, ValueScale scale, std::uint64_t& value);
// What a value sent in that scale sets, in Hz or dB.
double UnscaledValue(ValueScale scale, std::uint64_t value);

class ParameterWriter : public LinkClient {
public:
    explicit ParameterWriter(AmpLink& link) : link_(link) {}

    // Each is one transaction of the engine; while another one is under way it does nothing. No
    // target (nothing chosen) and a value that cannot be sent are told to the operator.
    // The frequency as the cursor field shows it ("123.4"; "," as the separator too).
    void WriteCursorFrequency(std::optional<FrequencyParameter> target, const std::string& frequencyText);
    // A notch's attenuation in dB.
    void WriteNotchDepth(std::optional<DepthParameter> target, int depth);

    // A write holds the link, from the port's opening to its close 20 ms after the answer.
    bool Writing() const { return link_.Client() == this; }

    // The engine's reports of this writer's transaction: the answer's status decides the
    // outcome, and the writer ends its own transaction after the short pause.
    void Answered(const RxFrame& reply) override;
    void PauseElapsed() override;
    void Failed() override {}

private:
    void Write(const ParameterTarget& target, std::uint64_t value);
    AmpLink& link_;
};

}  // namespace vx
