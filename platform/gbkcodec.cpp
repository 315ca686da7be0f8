/*
 * Converts between UTF-8 and GBK through iconv, with a converter opened for each call. Bad input
 * ends FromUtf8 without a result, while ToUtf8 puts a replacement character in its place and goes
 * on.
 */
#include "platform/gbkcodec.h"

#include <iconv.h>

#include <cerrno>

namespace vx::gbk {

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok()) iconv_close(cd_);
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; returns false at the first byte it cannot take, with in and
    // left pointing at it.
    bool Run(char*& in, size_t& left, std::string& out) {
        char buf[256];
        while (left > 0) {
            char* o = buf;
            size_t room = sizeof buf;
            const size_t r = iconv(cd_, &in, &left, &o, &room);
            out.append(buf, static_cast<size_t>(o - buf));
            // E2BIG only means that buf is full; its bytes are already in out, and the loop goes
            // on with an empty buffer.
            if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
        }
        char* o = buf;
        size_t room = sizeof buf;
        // A null input flushes what iconv still holds and resets its state.
        iconv(cd_, nullptr, nullptr, &o, &room);
        out.append(buf, static_cast<size_t>(o - buf));
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::optional<std::string> FromUtf8(std::string_view utf8) {
    Converter c("GBK", "UTF-8");
    if (!c.Ok()) return std::nullopt;
    std::string in(utf8);
    char* p = in.data();
    size_t left = in.size();
    std::string out;
    if (!c.Run(p, left, out)) return std::nullopt;
    return out;
}

std::string ToUtf8(std::string_view gbk) {
    Converter c("UTF-8", "GBK");
    std::string in(gbk);
    std::string out;
    if (!c.Ok()) return out;
    char* p = in.data();
    size_t left = in.size();
    while (!c.Run(p, left, out)) {
        // Run stopped with p at the byte it could not take. Skipping just that one moves the loop
        // forward and lets the next byte start a character.
        out += "\xEF\xBF\xBD";
        ++p;
        --left;
    }
    return out;
}

}  // namespace vx::gbk
