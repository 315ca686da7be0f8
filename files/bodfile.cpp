/*
 * Stores a Bode diagram as a fixed binary layout: the points as three doubles each, then four
 * condition integers and the amp id. Reading goes from a checked descriptor through a byte buffer
 * to DecodeBodFile, which tests the length but not the values. ApplyFileConditions is the separate
 * step that range-checks the integers and copies the accepted ones into the caller's state.
 * Encoder and decoder must keep the same field order, since the bytes carry no tags or version.
 */
#include "files/bodfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/atomicfile.h"

namespace vx {

namespace {
// Shifting puts the lowest byte first whatever the host's byte order: 0x0102 in two bytes is
// stored as 02 01.
void PutLe(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint64_t GetLe(const std::string& in, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    // The step through unsigned char matters: where char is signed, a byte of 0x80 or more would
    // sign-extend and set all the higher bits of the result.
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]))
             << (8 * i);
    return v;
}
double GetDouble(const std::string& in, std::size_t at) { return std::bit_cast<double>(GetLe(in, at, 8)); }
std::int32_t GetInt(const std::string& in, std::size_t at) {
    // Narrowing through the unsigned type keeps the bit pattern, so FF FF FF FF reads back as -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLe(in, at, 4)));
}
void PutInt(std::string& out, std::int32_t v) { PutLe(out, static_cast<std::uint32_t>(v), 4); }
}  // namespace

// Each field is judged on its own, both bounds included, so one bad value does not reject the
// others.
AcceptedFields CheckRanges(const BodFile& f) {
    const auto& c = f.conditions;
    return AcceptedFields{c.mode >= 0 && c.mode <= 1, c.torque >= 0 && c.torque <= 200,
                          c.stroke >= 0 && c.stroke <= 30, c.notch >= 0 && c.notch <= 1,
                          f.ampId >= 0 && f.ampId <= 65535};
}

std::string EncodeBodFile(const BodFile& file) {
    std::string out;
    out.reserve(kBodFileSize);
    for (const BodePoint& p : file.points) {
        PutLe(out, std::bit_cast<std::uint64_t>(p.frequency), 8);
        PutLe(out, std::bit_cast<std::uint64_t>(p.gain), 8);
        PutLe(out, std::bit_cast<std::uint64_t>(p.phase), 8);
    }
    PutInt(out, file.conditions.mode);
    PutInt(out, file.conditions.torque);
    PutInt(out, file.conditions.stroke);
    PutInt(out, file.conditions.notch);
    PutInt(out, file.ampId);
    return out;
}

bool DecodeBodFile(const std::string& bytes, BodFile& file) {
    // Every fixed offset below relies on this length. Extra bytes at the end are ignored, and on
    // failure the caller's file is left untouched.
    if (bytes.size() < kBodFileSize) return false;
    BodFile f;
    for (std::size_t k = 0; k < f.points.size(); ++k) {
        const std::size_t at = 24 * k;
        f.points[k] = BodePoint{GetDouble(bytes, at), GetDouble(bytes, at + 8), GetDouble(bytes, at + 16)};
    }
    // The integers start after 192 points of 24 bytes each, 192 * 24 = 4608, and follow in the
    // order EncodeBodFile writes them.
    f.conditions.mode = GetInt(bytes, 4608);
    f.conditions.torque = GetInt(bytes, 4612);
    f.conditions.stroke = GetInt(bytes, 4616);
    f.conditions.notch = GetInt(bytes, 4620);
    f.ampId = GetInt(bytes, 4624);
    file = f;
    return true;
}

SaveFormat FormatForPath(const std::string& path) {
    const auto dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    // Just the all-lower and all-upper spellings match; "Bod" is refused.
    if (ext == "bod" || ext == "BOD") return SaveFormat::Bod;
    if (ext == "csv" || ext == "CSV") return SaveFormat::Csv;
    return SaveFormat::Refused;
}

std::string NameFromPath(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteBodFile(const std::string& path, const BodFile& file, std::string& error) {
    return WriteFileAtomically(path, EncodeBodFile(file), error);
}

// Rounds down to an even second. The added 2 makes the remainder non-negative for times before
// 1970 too: 7 gives 6, and -3 gives -4.
std::time_t TwoSecondStamp(std::time_t t) { return t - (((t % 2) + 2) % 2); }

ReadError ReadBodFile(const std::string& path, BodFile& file, std::time_t& mtime, std::string& error) {
    // Non-blocking so that opening a named pipe cannot wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return ReadError::CannotOpen;
    }
    struct stat st {};
    // Asking the open descriptor rather than the path means the type and time belong to the very
    // file being read.
    if (::fstat(fd, &st) != 0) {
        // The message is taken before close, which may overwrite errno.
        error = std::strerror(errno);
        ::close(fd);
        return ReadError::CannotOpen;
    }
    // A pipe or device could block or never end; only plain files are Bode diagram files.
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return ReadError::CannotOpen;
    }
    std::string bytes(kBodFileSize, '\0');
    std::size_t got = 0;
    // read may return fewer bytes than asked for, so the loop goes on until the buffer is full or
    // the file ends. A read interrupted by a signal is simply repeated.
    while (got < kBodFileSize) {
        const ssize_t n = ::read(fd, bytes.data() + got, kBodFileSize - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            ::close(fd);
            return ReadError::CannotOpen;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cutting the buffer to what was read lets DecodeBodFile detect a short file; the zero padding
    // would otherwise pass as data.
    bytes.resize(got);
    if (!DecodeBodFile(bytes, file)) {
        error = "the file holds " + std::to_string(got) + " bytes, a Bode diagram file holds " +
                std::to_string(kBodFileSize);
        return ReadError::TooShort;
    }
    // The time is handed over only on success, and it was taken before the first byte was read.
    mtime = st.st_mtime;
    return ReadError::None;
}

AcceptedFields ApplyFileConditions(const BodFile& file, ExcitationConditions& conditions,
                                   ExcitationConditions& fileConditions, std::int32_t& ampId) {
    const AcceptedFields ok = CheckRanges(file);
    // An accepted field goes to both the working conditions and the record of the file's
    // conditions; a rejected one leaves both as they were. A torque of 250 is skipped while a mode
    // of 1 beside it is still taken.
    if (ok.mode) conditions.mode = fileConditions.mode = file.conditions.mode;
    if (ok.torque) conditions.torque = fileConditions.torque = file.conditions.torque;
    if (ok.stroke) conditions.stroke = fileConditions.stroke = file.conditions.stroke;
    if (ok.notch) conditions.notch = fileConditions.notch = file.conditions.notch;
    if (ok.ampId) ampId = file.ampId;
    return ok;
}

}  // namespace vx
