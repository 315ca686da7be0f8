// Names for the cases of parameterised tests, made from what the case holds: GoogleTest takes
// letters, digits and underscores only.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace vx::test {

namespace casename_detail {
inline bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
inline bool Alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
// A point or comma with a digit on both sides: a decimal separator.
inline bool DecimalAt(std::string_view t, std::size_t i) {
    return (t[i] == '.' || t[i] == ',') && i > 0 && i + 1 < t.size() && Digit(t[i - 1]) && Digit(t[i + 1]);
}
}  // namespace casename_detail

// A description in words, as one name: "notch 1 at 123.4 Hz" gives "Notch1At123_4Hz". Each
// word starts with a capital unless it has capitals of its own ("kHz", "BCD"); a decimal
// separator becomes an underscore, and so does the gap between two numbers; anything else
// that is no letter or digit only separates words.
inline std::string NameFromWords(std::string_view text) {
    using namespace casename_detail;
    std::string name, word;
    auto flush = [&] {
        if (word.empty()) return;
        bool capitals = false;
        for (char c : word) capitals = capitals || std::isupper(static_cast<unsigned char>(c));
        if (!capitals) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        if (!name.empty() && Digit(name.back()) && Digit(word[0])) name += '_';
        name += word;
        word.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (Alnum(text[i]))
            word += text[i];
        else if (DecimalAt(text, i))
            word += '_';
        else
            flush();
    }
    flush();
    return name.empty() ? "Empty" : name;
}

// A text taken as it is typed, every character kept: "-12.5" gives "Minus12_5", " 7" gives
// "Space7", "" gives "Empty". A point between digits becomes an underscore.
inline std::string NameFromLiteral(std::string_view text) {
    using namespace casename_detail;
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (Alnum(c)) {
            name += c;
            continue;
        }
        if (c == '.' && DecimalAt(text, i)) {
            name += '_';
            continue;
        }
        switch (c) {
        case ' ':
            name += "Space";
            break;
        case '.':
            name += "Point";
            break;
        case ',':
            name += "Comma";
            break;
        case '+':
            name += "Plus";
            break;
        case '-':
            name += "Minus";
            break;
        default: {
            static const char kHex[] = "0123456789ABCDEF";
            const auto u = static_cast<unsigned char>(c);
            name += "Char";
            name += kHex[u >> 4];
            name += kHex[u & 15];
        }
        }
    }
    return name.empty() ? "Empty" : name;
}

}  // namespace vx::test
