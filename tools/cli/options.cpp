/*
 * Turns a command's arguments into a CommandLine and the text of its options into checked numbers,
 * notches and written settings. ParseCommandLine runs first and checks names, counts and missing
 * values without looking at what the values mean; ReadWholeNumber then works on its result, while
 * ParseHzDb and ParseWrittenSettings take the bare text. The parsers share no state: a refusal
 * comes back as false or an empty optional, and the parsers with outputs to fill write them once
 * the whole text has passed.
 */
#include "tools/cli/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>

namespace vx::cli {

// A flag is stored with an empty value, so an empty result does not tell a flag given from an
// option left out; Has does.
std::string CommandLine::ValueOf(const std::string& name) const {
    const auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
}

std::vector<std::string> CommandLine::ValuesOf(const std::string& name) const {
    const auto it = repeated.find(name);
    return it == repeated.end() ? std::vector<std::string>() : it->second;
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, const CommandSyntax& syntax,
                                            std::string& error) {
    const auto among = [](const std::vector<std::string>& names, const std::string& a) {
        return std::find(names.begin(), names.end(), a) != names.end();
    };
    // `takesInput` overrides both counts, so minInputs and maxInputs of the syntax are ignored
    // when it is set.
    const std::size_t minInputs = syntax.takesInput ? 1 : syntax.minInputs;
    const std::size_t maxInputs = syntax.takesInput ? 1 : syntax.maxInputs;
    CommandLine line;
    // Read on after a refusal: a --help further on still gets the help.
    std::string refusal;
    // Keeps the first message; later refusals, which may just follow from the first, are dropped.
    const auto refuse = [&](std::string why) {
        if (refusal.empty()) refusal = std::move(why);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help") {
            line.help = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" fails the length test above and is handled as an input name instead.
            const bool flag = among(syntax.flagNames, a);
            const bool repeatable = among(syntax.repeatableNames, a);
            if (!flag && !repeatable && !among(syntax.optionNames, a)) {
                refuse("unknown option " + a);
                // Whether an unknown option takes a value can't be known, so the next argument is
                // read as an ordinary one.
                continue;
            }
            // Reading goes on so that the second value is still consumed below and not mistaken
            // for an input.
            if (!repeatable && line.Has(a)) refuse(a + " given twice");
            if (flag) {
                // Indexing creates the entry with an empty string, which is what makes Has find
                // the flag.
                line.options[a];
                continue;
            }
            if (i + 1 >= args.size()) {
                refuse(a + " needs a value");
                break;
            }
            // Advancing `i` consumes the value before the loop can look at it, so "-o --help"
            // names a file and does not ask for help.
            if (repeatable)
                line.repeated[a].push_back(args[++i]);
            else
                line.options.emplace(a, args[++i]);
        } else if (!a.empty() && line.inputs.size() < maxInputs) {  // an empty argument names no file
            line.inputs.push_back(a);
        } else if (a.empty() && maxInputs > 0 && line.inputs.empty()) {
            // Skipped so that a command needing an input reports "no input file given" below, not
            // an unexpected argument with nothing after it.
            continue;
        } else {
            refuse("unexpected argument " + a);
        }
    }
    // Returns before the counts are checked and before `input` is set, so with `help` true `input`
    // is empty even if `inputs` is not.
    if (line.help) return line;
    if (!refusal.empty()) {
        error = refusal;
        return std::nullopt;
    }
    if (line.inputs.size() < minInputs) {
        error = "no input file given";
        return std::nullopt;
    }
    if (!line.inputs.empty()) line.input = line.inputs.front();
    return line;
}

std::optional<long long> ParseWholeNumber(std::string_view text, Digits digits) {
    int base = 10;
    // "0x1F" becomes "1F" in base 16 and gives 31. A bare "0x" is too short for this branch; as a
    // decimal it stops at the 'x' and is refused.
    if (digits == Digits::DecimalOrHex && text.size() > 2 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
        // from_chars takes a sign, which has no place after the prefix.
        if (text[0] == '-') return std::nullopt;
    }
    long long v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, base);
    // The end test refuses trailing characters, as in "12a", and the error code refuses values too
    // large for long long.
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

bool ReadWholeNumber(const CommandLine& line, const std::string& name, long long min, long long max,
                     Digits digits, long long& value, std::string& error) {
    const auto it = line.options.find(name);
    // An option left out counts as success, so `value` must already hold the caller's default.
    if (it == line.options.end()) return true;
    const auto v = ParseWholeNumber(it->second, digits);
    if (!v || *v < min || *v > max) {
        error = name + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max);
        return false;
    }
    value = *v;
    return true;
}

namespace {

// Digits with an optional fraction: no sign, exponent, blanks, "inf" or "nan".
std::optional<double> ParsePlainDecimal(std::string_view text) {
    const auto digits = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto dot = text.find('.');
    // Both sides of the point need digits, so "5." and ".5" are refused; in "1.2.3" the second
    // part is "2.3", whose point is no digit.
    if (dot == std::string_view::npos ? !digits(text)
                                      : !digits(text.substr(0, dot)) || !digits(text.substr(dot + 1)))
        return std::nullopt;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// A frequency as HZ:DB takes it.
std::optional<double> ParseHz(std::string_view text) {
    const auto f = ParsePlainDecimal(text);
    if (!f || !(*f > 0) || *f > kNotchArgumentMaxHz) return std::nullopt;
    return f;
}

}  // namespace

bool ParseHzDb(std::string_view text, double& hz, double& db) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    // A second colon ends up in the depth and is refused there. The depth needs no lower limit
    // because a plain decimal has no sign.
    const auto f = ParseHz(text.substr(0, colon));
    const auto d = ParsePlainDecimal(text.substr(colon + 1));
    if (!f || !d || *d > kNotchArgumentMaxDb) return false;
    hz = *f;
    db = *d;
    return true;
}

std::string HzDbError(const std::string& option, const std::string& text) {
    // The limits are spelled out in the text, so they must be changed together with
    // kNotchArgumentMaxHz and kNotchArgumentMaxDb.
    return option +
           " takes HZ:DB, a frequency above 0 and up to 1000000 Hz and a depth from 0 to 40 dB, such as "
           "500:20 or 512.5:7.5, not \"" +
           text + "\"";
}

bool ParseWrittenSettings(std::string_view text, WrittenSettings& written, std::string& error) {
    // In WrittenSettings' order: the two notches, then the anti-resonances.
    static const char* const kNames[] = {"notch1", "notch2", "antires0", "antires1", "antires2", "antires3"};
    // Works on a copy, so a bad item late in the list leaves `written` untouched by the earlier
    // ones.
    WrittenSettings read = written;
    bool named[std::size(kNames)] = {};
    std::size_t start = 0;
    while (true) {
        // Without a further comma the item runs to the end of the text. In
        // "notch1=500:20,antires0=250" the items end at 13 and 26.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        const std::size_t equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? "" : item.substr(equals + 1);
        const auto at = std::find(std::begin(kNames), std::end(kNames), name) - std::begin(kNames);
        // An unknown name gives `at` equal to the size of kNames, so `ok` must be tested before
        // `at` indexes `named`.
        bool ok = equals != std::string_view::npos && at < std::ssize(kNames);
        if (ok && named[at]) {
            error = "--written names " + std::string(name) + " twice";
            return false;
        }
        if (ok && at < 2) {
            NotchFilter& notch = read.notches[static_cast<std::size_t>(at)];
            ok = ParseHzDb(value, notch.frequencyHz, notch.depthDb);
        } else if (ok) {
            const auto hz = ParseHz(value);
            ok = hz.has_value();
            // Positions 2 to 5 in kNames map to elements 0 to 3, so "antires1", at 3, sets element
            // 1.
            if (ok) read.antiResonanceHz[static_cast<std::size_t>(at - 2)] = *hz;
        }
        if (!ok) {
            error =
                "--written takes notch1=HZ:DB, notch2=HZ:DB and antires0=HZ .. antires3=HZ separated by "
                "commas, "
                "HZ above 0 and up to 1000000 and DB from 0 to 40, such as notch1=500:20,antires0=250, not "
                "\"" +
                std::string(item) + "\"";
            return false;
        }
        named[at] = true;
        if (comma == text.size()) break;
        // After a trailing comma `start` equals the text's size, and the empty item that follows
        // is refused for lacking '='.
        start = comma + 1;
    }
    written = read;
    return true;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "vexolan-cli: %s\n", message.c_str());
    return kUsage;
}

}  // namespace vx::cli
