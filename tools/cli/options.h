#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/suggest.h"
#include "platform/language.h"

namespace vx::cli {

constexpr int kOk = 0;
constexpr int kUsage = 1;
constexpr int kBadInput = 2;

// The arguments of one command: its input files in order, options with their values, and flags.
struct CommandLine {
    std::string input;  // the first input file, empty when none was given
    std::vector<std::string> inputs;
    std::map<std::string, std::string> options;
    // Options that may be given more than once, each value in the order given.
    std::map<std::string, std::vector<std::string>> repeated;
    // --help was given: the command's help is wanted, whatever else the line holds.
    bool help = false;
    // The language of the operator messages it prints (--lang, VEXOLAN_LANG); files stay as they are.
    Language language = Language::Chinese;

    // An option, a repeatable option or a flag that was given.
    bool Has(const std::string& name) const { return options.count(name) != 0 || repeated.count(name) != 0; }
    // The option's value, empty when it was left out.
    std::string ValueOf(const std::string& name) const;
    // Every value of a repeatable option, none when it was left out.
    std::vector<std::string> ValuesOf(const std::string& name) const;
};

// What a command accepts: options that take one value ("-o", "--torque", ...), options that take
// a value and may be repeated ("--with-notch"), flags that take none ("--json"), and how many
// input files it reads.
struct CommandSyntax {
    std::vector<std::string> optionNames;
    bool takesInput = false;  // exactly one input file
    std::vector<std::string> flagNames = {};
    std::vector<std::string> repeatableNames = {};
    // With `takesInput` false: how many input files are allowed (0 and 0 for none).
    std::size_t minInputs = 0;
    std::size_t maxInputs = 0;
};

// Any argument of two or more characters starting with '-' is an option; the argument after an
// option that takes a value is always its value, so "-o -x.bod" names a file and "--torque -5" is
// a range error. Every command takes --help, which wins over any error on the line. On failure,
// `error` is the message without the tool's name, of the first argument refused.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, const CommandSyntax& syntax,
                                            std::string& error);

enum class Digits { Decimal, DecimalOrHex };
// A whole number as typed: decimal, or hexadecimal after "0x"/"0X" where `digits` allows it.
std::optional<long long> ParseWholeNumber(std::string_view text, Digits digits);

// Replaces `value` with option `name` of `line` when it is given and a whole number from `min` to
// `max`; otherwise false with "NAME takes a whole number from MIN to MAX" in `error`.
bool ReadWholeNumber(const CommandLine& line, const std::string& name, long long min, long long max,
                     Digits digits, long long& value, std::string& error);

// A notch as typed, "HZ:DB" such as "500:20" or "512.5:7.5": plain decimals (no sign, exponent
// or blanks), a frequency above 0 and up to kNotchArgumentMaxHz and a depth from 0 to
// kNotchArgumentMaxDb. Leaves `hz` and `db` as they were when it returns false.
constexpr double kNotchArgumentMaxHz = 1e6;  // far above any servo's notch; keeps the filter finite
constexpr double kNotchArgumentMaxDb = kNotchDepthMaxDb;
bool ParseHzDb(std::string_view text, double& hz, double& db);
// What an option that takes HZ:DB says about `text` when ParseHzDb refuses it.
std::string HzDbError(const std::string& option, const std::string& text);

// The settings written to the amplifier as typed: "notch1=HZ:DB,notch2=HZ:DB,antires0=HZ", any
// of notch1, notch2 and antires0..antires3 once each, in any order, separated by commas; HZ:DB
// as ParseHzDb takes it, HZ its frequency alone. What is not named stays as it was; on failure
// `written` is left alone and `error` names the part refused.
bool ParseWrittenSettings(std::string_view text, WrittenSettings& written, std::string& error);

// Prints "vexolan-cli: MESSAGE" on stderr and gives the usage error status; the caller adds the
// hint to the command's help.
int Usage(const std::string& message);

}  // namespace vx::cli
