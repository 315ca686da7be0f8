// Parameter writes: the cursor frequency as a notch or anti-resonance frequency, and the
// attenuation of a notch filter, each one transaction of the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/amplink.h"

namespace vx {

struct ParameterTarget {
  int parameter;
  std::uint8_t flag;
  enum Scale { Tenth, Tenfold, AsIs } scale;
};

// ComboBox1 entries 0..5 and ComboBox2 entries 0..1.
inline constexpr int kFrequencyTargetCount = 6;
inline constexpr int kDepthTargetCount = 2;
std::optional<ParameterTarget> FrequencyTarget(int index);
std::optional<ParameterTarget> DepthTarget(int index);

// Largest value 8 packed BCD digits hold.
inline constexpr std::uint64_t kLargestBcdValue = 99999999;

enum class ValueError { None, NotANumber, OutOfRange };

// The frequency text ("123.4", as the cursor field shows it; "," is taken as the decimal
// separator too) scaled for the target and rounded to the nearest integer, halves to even,
// exactly in decimal. Negative values and values beyond 8 digits are OutOfRange.
ValueError ScaledFrequencyValue(const std::string& text, ParameterTarget::Scale scale, std::uint64_t& value);

inline constexpr const char* kMsgBadFrequencyText = "光标位置的频率无法读取，参数未写入。";
inline constexpr const char* kMsgValueTooLarge = "写入值超出可发送的范围（0～99999999），参数未写入。";
inline constexpr const char* kMsgBadTarget = "写入对象无效，参数未写入。";

class ParameterWriter {
 public:
  explicit ParameterWriter(AmpLink& link) : link_(link) {}

  // Buttondl1: the cursor frequency into the ComboBox1 target.
  void Button1Click();
  // Button2: the SpinEdit3 attenuation into the ComboBox2 target.
  void Button2Click();

 private:
  void Write(const ParameterTarget& target, std::uint64_t value);
  AmpLink& link_;
};

}  // namespace vx
