// vexolan-ampsim: a simulated amplifier on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/version.h"
#include "serial/baudrates.h"
#include "tools/ampsim/amplifier.h"
#include "tools/ampsim/control.h"
#include "tools/ampsim/framing.h"

using namespace vx::ampsim;
using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::microseconds;

namespace {

// The ranges and defaults in this text are repeated as literals in ParseOptions and ParseFault;
// change them together.
constexpr const char* kHelp = R"(Usage: vexolan-ampsim [OPTIONS]

A simulated servo amplifier on a pseudo-terminal. Prints the slave device path as the
first line of standard output, then answers requests until SIGINT or SIGTERM.

Options:
  --link PATH             also make a symbolic link PATH to the device (an existing symbolic
                          link is replaced, any other file is refused); removed on exit
  --station N[,N...]      own station numbers, 1..31, each once (default 1); each station
                          keeps its own parameters and samples, all with the same plant
  --id CODE               identification code, 0..65535 or 0x0000..0xFFFF (default 0x1234)
  --lock-params           refuse every parameter write as not writable (byte 25 bit 7)
  --gain-db DB            rigid-body gain at 2 Hz in dB of the chart, -100..100 (default 15)
  --anti-resonance HZ     anti-resonance frequency, 0.1..1000000 (default 250)
  --anti-resonance-damping Z  its damping ratio, 0 < Z <= 10 (default 0.05)
  --resonance HZ          resonance frequency, 0.1..1000000 (default 500)
  --resonance-damping Z   its damping ratio, 0 < Z <= 10 (default 0.05)
  --noise COUNTS          Gaussian noise of standard deviation COUNTS (0..10000) added to
                          every recorded response sample before rounding; reproducible
                          from --seed (default 0: none)
  --excitation KIND       what each run records: tuned (a multisine on the bins the host
                          keeps, with small components on bins 1..4 that leave the host's
                          line fit nothing to remove), multisine (the same without them) or
                          prbs (a pseudo-random binary sequence at +-peak) (default tuned)
  --drift COUNTS          a ramp from 0 at the first sample to COUNTS (-30000..30000) at the
                          last, added to every recorded response (default 0)
  --from-rest             the system is at rest when a run's excitation starts: the response
                          holds the start-up transient (default: the steady state)
  --notch-follows-mode    written notches act only in runs started with the notch-filter bit
                          of the mode byte (default: they always act)
  --fault SPEC            a fault, repeatable: KIND[:ARG]@WHERE
                            KIND: none (no reply), short[:K] (K bytes missing, 1..255,
                            default 1), long[:K] (K extra bytes, 1..255, default 1),
                            garbled (right length, random bytes), alarm, stroke, estop,
                            range, lock, slow:MS (0..600000), vanish (close the device
                            and exit)
                            WHERE: N (the N-th request since start or reset; fires every
                            time the count reaches N), next, ident, canned, canned1..canned7,
                            excite, status, block, write, other (the next such request),
                            KIND* (every such request), * (every request)
  --seed N                seed of the garbled replies and the response noise (default 1)
  --pace                  take as long as the line would: the reply starts when the request's
                          bytes would have arrived, and goes out at the byte rate
                          (11 bits a byte)
  --baud B                baud rate for --pace, 50..4000000 (default: what the host set on
                          the device)
  --exit-after-requests N exit after answering N requests
  --verbose               log every request on standard error
  -h, --help              this text
  --version               the program's name and version

Exit status: 0 after a signal, quit, --exit-after-requests or a vanish fault; 2 for a bad
option or when the pseudo-terminal or the link cannot be made.

Control channel: one command per line on standard input, each answered by one line
"ok ..." or "error: ..." on standard output:
  fault SPEC, clear (drop all faults), reset (request count and summary to 0), id CODE,
  station N[,N...], lock on|off, defaults (parameters as at start), plant NAME VALUE (NAME
  as the plant options without --, or noise; every station), plant@N NAME VALUE (station N
  only), excitation KIND, drift COUNTS, from-rest on|off (as the options), signal (those
  three), params, stats (the summary), quit.

Written parameters: 86/88 notch 1/2 frequency (x10 Hz, 10..200), 87/89 notch 1/2 depth
(dB, 0..40; 20 dB until written), 96..99 anti-resonance (x0.1 Hz, 10..20000, stored only).
)";

struct Options {
    AmpConfig amp;
    std::string link;
    bool pace = false;
    // 0 means to follow the rate the host sets on the line.
    int baud = 0;
    // 0 means no limit.
    long long exitAfter = 0;
    bool verbose = false;
    std::vector<FaultSpec> faults;
};

// Ends with the status 2 that the help text gives for bad options and setup failures. std::exit
// does not unwind the stack, and Cleanup does not run.
[[noreturn]] void Fail(const std::string& msg) {
    std::fprintf(stderr, "vexolan-ampsim: %s\n", msg.c_str());
    std::exit(2);
}

// Options are applied from left to right: a repeated one overwrites the earlier value, except
// --fault, which adds to a list. Help and version exit as soon as they are met, so what follows
// them is not checked.
Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances the loop's own index, so the next turn starts behind the value. The value is
        // taken as it stands: --link --pace makes --pace the path.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail("option " + a + " needs a value (see --help)");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::printf("vexolan-ampsim %s\n", vx::kVersion);
            std::exit(0);
        } else if (a == "--link") {
            o.link = value();
            if (o.link.empty()) Fail("--link needs a path");
        } else if (a == "--station") {
            const auto v = vx::ParseStationList(value());
            if (!v) Fail(std::string("--station takes ") + vx::kStationListRule);
            o.amp.stations = *v;
        } else if (a == "--id") {
            const auto v = ParseInteger(value(), 0, 0xFFFF);
            if (!v) Fail("--id must be 0..65535 or 0x0000..0xFFFF");
            o.amp.id = static_cast<std::uint16_t>(*v);
        } else if (a == "--lock-params") {
            o.amp.lockParams = true;
        } else if (a == "--gain-db" || a == "--anti-resonance" || a == "--anti-resonance-damping" ||
                   a == "--resonance" || a == "--resonance-damping") {
            std::string error;
            // Dropping the two dashes turns --gain-db into gain-db, the name form that the plant
            // control command uses too.
            if (!SetPlantParameter(o.amp.plant, a.substr(2), value(), error)) Fail(a + ": " + error);
        } else if (a == "--noise") {
            const auto v = ParseNoise(value());
            if (!v) Fail("--noise must be a number of counts within 0..10000");
            o.amp.noiseCounts = *v;
        } else if (a == "--excitation") {
            const auto v = ExcitationKindFromName(value());
            if (!v) Fail("--excitation takes tuned, multisine or prbs");
            o.amp.signal.excitation = *v;
        } else if (a == "--drift") {
            const auto v = ParseDrift(value());
            if (!v) Fail("--drift must be a number of counts within -30000..30000");
            o.amp.signal.driftCounts = *v;
        } else if (a == "--from-rest") {
            o.amp.signal.fromRest = true;
        } else if (a == "--notch-follows-mode") {
            o.amp.notchFollowsMode = true;
        } else if (a == "--fault") {
            FaultSpec f;
            std::string error;
            if (!ParseFault(value(), f, error)) Fail(error);
            o.faults.push_back(f);
        } else if (a == "--seed") {
            // The upper bound of 2^62 still fits a signed 64-bit integer.
            const auto v = ParseInteger(value(), 0, (1LL << 62));
            if (!v) Fail("--seed must be a non-negative integer");
            o.amp.seed = static_cast<std::uint64_t>(*v);
        } else if (a == "--pace") {
            o.pace = true;
        } else if (a == "--baud") {
            const auto v = ParseInteger(value(), 50, 4000000);
            if (!v) Fail("--baud must be 50..4000000");
            o.baud = static_cast<int>(*v);
        } else if (a == "--exit-after-requests") {
            const auto v = ParseInteger(value(), 1, 1LL << 40);
            if (!v) Fail("--exit-after-requests must be a positive integer");
            o.exitAfter = *v;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else {
            Fail("unknown option '" + a + "' (see --help)");
        }
    }
    return o;
}

constexpr int kBitsPerByte = 11;  // start, 8 data, parity, stop
// A frame still incomplete after this long had a garbage length byte.
constexpr auto kStaleFrame = std::chrono::milliseconds(200);
constexpr std::size_t kMaxControlLine = 4096;

// One reply on its way to the host. Jobs leave strictly from the front of the queue, so a delayed
// reply also holds up those behind it.
struct Job {
    std::vector<std::uint8_t> bytes;
    // Counts up to bytes.size(), at which point Pump retires the job.
    std::size_t written = 0;
    Clock::time_point start;   // when its first byte may go out
    double byteSeconds = 0.0;  // 0: all at once
    Clock::time_point ideal;   // when its last byte would be out on a perfect machine
    // Kept for the wire time in the statistics, which covers both directions.
    std::size_t requestBytes = 0;
    // 0 when the rate is not known; such a job is not paced and adds no wire time.
    int baud = 0;
};

struct Stats {
    std::uint64_t requests = 0, replies = 0, requestBytes = 0, replyBytes = 0, foreign = 0;
    // Frames with a good checksum but fewer than 8 bytes.
    std::uint64_t malformed = 0;
    // Latency here is how late a reply was finished against Job::ideal, not the time from request
    // to reply.
    double latencyTotalUs = 0.0, latencyMaxUs = 0.0, wireUs = 0.0;
};

// Connects the pseudo-terminal to the Amplifier on a single thread, so its state needs no locks.
// Run waits in ppoll; OnMasterReadable feeds the parser, OnFrames turns requests into queued jobs,
// and Pump writes the bytes that are due. The handlers end the loop by setting done_, after which
// Run calls Cleanup.
class Simulator {
public:
    explicit Simulator(Options opt) : opt_(std::move(opt)), amp_(opt_.amp) {
        for (const auto& f : opt_.faults) amp_.Faults().Add(f);
    }
    int Run();

private:
    void Open();
    void Cleanup();
    void OnMasterReadable();
    void OnFrames(Clock::time_point readTime);
    void OnInotify();
    void OnControl();
    void Pump();
    std::optional<Clock::time_point> NextWake() const;
    void Vanish(int index);
    int CurrentBaud() const;
    std::string StatsLine() const;

    // Must stay declared ahead of amp_, whose initialiser reads opt_.amp: members are initialised
    // in declaration order.
    Options opt_;
    Amplifier amp_;
    FrameParser parser_;
    std::deque<Job> jobs_;
    Stats stats_;
    // -1 means not open, a value that poll skips.
    int master_ = -1, slave_ = -1, inotify_ = -1, signals_ = -1;
    bool tracking_ = false;  // inotify tells us when the host closes the port
    // Set when the line's buffer is full. Run then waits for POLLOUT, and NextWake leaves the
    // front job out.
    bool blockedOnWrite_ = false;
    bool stdinOpen_ = true;
    bool done_ = false;
    // Also counts requests that a fault left without a reply. The reset command does not touch it,
    // so --exit-after-requests counts from the start of the program.
    long long answered_ = 0;
    // control_ holds the tail of standard input that has no newline yet.
    std::string path_, control_;
};

// Sets up the line, the signals and the link before printing the path, so a script that reads the
// first line of output finds everything in place.
void Simulator::Open() {
    // O_NOCTTY keeps the terminal from becoming our controlling one. O_NONBLOCK gives Pump an
    // EAGAIN on a full buffer where a blocking write would stall the whole loop.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        Fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    const char* name = ptsname(master_);
    if (!name) Fail(std::string("ptsname: ") + std::strerror(errno));
    // Copied at once, because ptsname returns a static buffer.
    path_ = name;
    // Our own slave descriptor keeps the master from seeing hang-ups while the host has the
    // port closed between transactions, and lets us set the line to raw.
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) Fail("cannot open " + path_ + ": " + std::strerror(errno));
    termios t{};
    if (tcgetattr(slave_, &t) == 0) {
        // Without raw mode the line discipline would echo replies back as if the host had sent
        // them, and would translate or act on some byte values.
        cfmakeraw(&t);
        // CLOCAL ignores modem control lines and CREAD enables reception.
        t.c_cflag |= CLOCAL | CREAD;
        tcsetattr(slave_, TCSANOW, &t);
    }
    // Watch for the host closing the port (see OnInotify).
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // IN_CLOSE covers descriptors opened for writing and those opened read-only. A failure here
    // only costs the handling in OnInotify, so it is a warning and not an error.
    if (inotify_ >= 0 && inotify_add_watch(inotify_, path_.c_str(), IN_CLOSE) >= 0) {
        tracking_ = true;
    } else {
        std::fprintf(
            stderr,
            "vexolan-ampsim: warning: cannot watch %s (%s); an unprivileged host that sets exclusive "
            "use may not reopen it\n",
            path_.c_str(), std::strerror(errno));
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    // The signals have to be blocked for signalfd to deliver them; otherwise their default action
    // would end the process without Cleanup, leaving the link behind.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    signals_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // If the reader of our output goes away, the write now fails with EPIPE and does not kill the
    // process.
    signal(SIGPIPE, SIG_IGN);
    if (!opt_.link.empty()) {
        struct stat st {};
        // lstat looks at the link itself, so one whose target is gone is found too. With stat it
        // would seem absent, and symlink would then fail because the name exists.
        if (lstat(opt_.link.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) Fail("refusing to replace " + opt_.link + ": not a symbolic link");
            if (unlink(opt_.link.c_str()) != 0)
                Fail("cannot remove " + opt_.link + ": " + std::strerror(errno));
        }
        if (symlink(path_.c_str(), opt_.link.c_str()) != 0)
            Fail("cannot create link " + opt_.link + ": " + std::strerror(errno));
    }
    std::printf("%s\n", path_.c_str());
    // Standard output is buffered when it is a pipe, so without the flush the waiting reader would
    // not see the path.
    std::fflush(stdout);
}

void Simulator::Cleanup() {
    // Closing the master discards what the host has not read yet, including bytes still on
    // their way into the line's buffer: give the host a moment to take the last reply.
    if (master_ >= 0 && slave_ >= 0) {
        // The limit for a host that never reads its last reply.
        const auto until = Clock::now() + std::chrono::milliseconds(500);
        while (Clock::now() < until) {
            int pending = 0;
            // Asked on the slave side, this gives the number of bytes the host has yet to read.
            if (ioctl(slave_, FIONREAD, &pending) != 0) break;
            if (pending > 0) {
                // 1 ms, so the wait does not keep a processor busy.
                timespec pause{0, 1000000};
                nanosleep(&pause, nullptr);
                continue;
            }
            pollfd p{slave_, POLLIN, 0};
            // An empty buffer may still be about to receive bytes from the master; 20 ms without
            // any counts as the end.
            if (poll(&p, 1, 20) <= 0) break;  // nothing more on its way
        }
    }
    if (!opt_.link.empty()) {
        char target[4096];
        const ssize_t n = readlink(opt_.link.c_str(), target, sizeof target - 1);
        // Removed only while it still points to our device, since another process may have
        // replaced it meanwhile. readlink adds no terminating zero, hence the explicit length.
        if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == path_) unlink(opt_.link.c_str());
    }
    for (int* fd : {&master_, &slave_, &inotify_, &signals_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    std::fprintf(stderr, "vexolan-ampsim: %s\n", StatsLine().c_str());
}

// The settings belong to the line and not to a descriptor, so our slave descriptor shows the speed
// the host chose. OnFrames asks again for each reply and so follows a change of rate.
int Simulator::CurrentBaud() const {
    if (opt_.baud > 0) return opt_.baud;
    termios t{};
    if (slave_ >= 0 && tcgetattr(slave_, &t) == 0) return static_cast<int>(vx::BaudRateOf(cfgetospeed(&t)));
    return 0;
}

std::string Simulator::StatsLine() const {
    char buf[512];
    // The checksum and dropped-byte counts live in the parser, the others in stats_, which is why
    // a reset has to clear both. With no replies the mean is given as 0, which avoids a division
    // by zero.
    std::snprintf(
        buf, sizeof buf,
        "stats requests=%llu replies=%llu request_bytes=%llu reply_bytes=%llu foreign=%llu "
        "checksum_errors=%llu dropped_bytes=%llu malformed=%llu "
        "wire_us=%.0f latency_total_us=%.0f latency_max_us=%.0f latency_mean_us=%.1f",
        static_cast<unsigned long long>(stats_.requests), static_cast<unsigned long long>(stats_.replies),
        static_cast<unsigned long long>(stats_.requestBytes),
        static_cast<unsigned long long>(stats_.replyBytes), static_cast<unsigned long long>(stats_.foreign),
        static_cast<unsigned long long>(parser_.ChecksumErrors()),
        static_cast<unsigned long long>(parser_.DroppedBytes()),
        static_cast<unsigned long long>(stats_.malformed), stats_.wireUs, stats_.latencyTotalUs,
        stats_.latencyMaxUs, stats_.replies ? stats_.latencyTotalUs / double(stats_.replies) : 0.0);
    return buf;
}

void Simulator::Vanish(int index) {
    std::fprintf(stderr, "vexolan-ampsim: device vanishes at request %d\n", index);
    // Closing the master hangs up the host's descriptor (EIO, POLLHUP) and removes the node.
    close(master_);
    // The -1 values keep Pump, Cleanup and CurrentBaud from using numbers that the system may hand
    // out again. Replies still queued are lost with the line.
    master_ = -1;
    close(slave_);
    slave_ = -1;
    done_ = true;
}

void Simulator::OnMasterReadable() {
    // One read per wake-up, parsed at once: the parser then holds at most one incomplete frame,
    // so a flood from the host never pushes whole frames out of its bounded buffer.
    std::uint8_t buf[512];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;  // EAGAIN or EINTR; no hang-up while we hold the slave open
    const auto now = Clock::now();
    parser_.Feed(buf, static_cast<std::size_t>(n), now);
    OnFrames(now);
}

// Handles every complete frame the parser holds. readTime is the earliest moment a reply may
// start, as the request was not fully known before it.
void Simulator::OnFrames(Clock::time_point readTime) {
    // done_ is tested each time, so frames behind the one that ended the run stay unanswered.
    while (!done_) {
        auto frame = parser_.Next();
        if (!frame) break;
        // From here on a frame has at least 8 bytes, so byte 6, which the log line prints as the
        // station, exists.
        if (frame->bytes.size() < 8) {
            ++stats_.malformed;
            continue;
        }
        auto out = amp_.Handle(frame->bytes);
        if (!out) {
            ++stats_.foreign;
            if (opt_.verbose)
                std::fprintf(stderr, "vexolan-ampsim: frame for station %d ignored\n", frame->bytes[6]);
            continue;
        }
        ++stats_.requests;
        stats_.requestBytes += frame->bytes.size();
        // The temporary strings behind these c_str() calls live until the end of the full
        // expression, so they outlast the fprintf call.
        if (opt_.verbose)
            std::fprintf(stderr, "vexolan-ampsim: #%d %s%s -> %s\n", out->index, out->note.c_str(),
                         out->delayMs ? (" delayed " + std::to_string(out->delayMs) + " ms").c_str() : "",
                         out->vanish  ? "vanish"
                         : out->reply ? (std::to_string(out->bytes.size()) + " bytes").c_str()
                                      : "no reply");
        if (out->vanish) {
            Vanish(out->index);
            return;
        }
        if (!out->reply) {
            ++answered_;
            // With replies still queued the exit is left to Pump, which makes the same test after
            // the last of them has gone out.
            if (opt_.exitAfter > 0 && answered_ >= opt_.exitAfter && jobs_.empty()) done_ = true;
            continue;
        }
        Job job;
        job.bytes = std::move(out->bytes);
        job.requestBytes = frame->bytes.size();
        job.baud = CurrentBaud();
        const auto delay = std::chrono::milliseconds(out->delayMs);
        if (opt_.pace && job.baud > 0) {
            // At 115200 baud, 11 / 115200 s is about 95.5 us a byte.
            job.byteSeconds = double(kBitsPerByte) / job.baud;
            // The pseudo-terminal delivers a request at once, so its time on a real line is added
            // here: 15 bytes at 9600 baud take about 17.2 ms from the first byte. If reading it
            // took longer than that, readTime wins.
            const auto requestTime =
                duration_cast<Clock::duration>(duration<double>(job.byteSeconds * double(job.requestBytes)));
            job.start = std::max(frame->firstByte + requestTime, readTime) + delay;
        } else {
            // byteSeconds stays 0, so the whole reply is due at its start time.
            job.start = readTime + delay;
        }
        // Replies share one line and must not overlap. If the last job starts at 0 ms and needs
        // 100 ms, a reply wanted at 40 ms starts at 100 ms. Without pacing lastEnd equals
        // last.start, which still keeps the order.
        if (!jobs_.empty()) {
            const Job& last = jobs_.back();
            const auto lastEnd = last.start + duration_cast<Clock::duration>(duration<double>(
                                                  last.byteSeconds * double(last.bytes.size())));
            job.start = std::max(job.start, lastEnd);
        }
        // For an unpaced job this equals the start time.
        job.ideal = job.start + duration_cast<Clock::duration>(
                                    duration<double>(job.byteSeconds * double(job.bytes.size())));
        jobs_.push_back(std::move(job));
    }
}

// Sends what is due from the front job and goes on to the next once it is complete. It returns
// early when the job has to wait for its time or for room in the line's buffer, and Run calls it
// again after each wake-up.
void Simulator::Pump() {
    while (!jobs_.empty() && master_ >= 0) {
        Job& job = jobs_.front();
        const auto now = Clock::now();
        if (now < job.start) return;
        std::size_t due = job.bytes.size();
        if (job.byteSeconds > 0.0) {
            const double elapsed = duration<double>(now - job.start).count();
            // A byte is due when its full transmission time has passed: 250 us at 95.5 us a byte
            // is 2.6, so 2 bytes. After a late wake-up all overdue bytes go out together, and min
            // stops the count at the end of the reply.
            due = std::min(job.bytes.size(), static_cast<std::size_t>(elapsed / job.byteSeconds));
        }
        while (job.written < due) {
            const ssize_t n = write(master_, job.bytes.data() + job.written, due - job.written);
            if (n > 0) {
                job.written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // The buffer is full. written keeps the position, and the next call continues from
            // there.
            if (n < 0 && errno == EAGAIN) {
                blockedOnWrite_ = true;
                return;
            }
            // The line is gone; forget the reply.
            job.written = job.bytes.size();
            break;
        }
        blockedOnWrite_ = false;
        if (job.written < job.bytes.size()) return;  // more bytes later
        const auto end = Clock::now();
        // Clamped at 0 because rounding in the count of due bytes may release the last one
        // slightly before ideal.
        const double lateUs = std::max(0.0, duration<double, std::micro>(end - job.ideal).count());
        ++stats_.replies;
        stats_.replyBytes += job.bytes.size();
        stats_.latencyTotalUs += lateUs;
        stats_.latencyMaxUs = std::max(stats_.latencyMaxUs, lateUs);
        // Time on the line for request and reply in microseconds, also counted without --pace. For
        // 15 + 85 bytes at 115200 baud it is 1e6 * 11 * 100 / 115200, about 9549 us.
        if (job.baud > 0)
            stats_.wireUs += 1e6 * kBitsPerByte * double(job.bytes.size() + job.requestBytes) / job.baud;
        jobs_.pop_front();
        ++answered_;
    }
    // Tested even when nothing was sent in this call, which also catches requests left without a
    // reply while older jobs were queued.
    if (opt_.exitAfter > 0 && answered_ >= opt_.exitAfter && jobs_.empty()) done_ = true;
}

// The earliest moment at which something has to happen without new input; empty lets ppoll wait
// without a limit.
std::optional<Clock::time_point> Simulator::NextWake() const {
    std::optional<Clock::time_point> wake;
    auto earliest = [&](Clock::time_point t) {
        if (!wake || t < *wake) wake = t;
    };
    // A blocked job is woken by POLLOUT. Its due time may already have passed, and using it would
    // turn the loop into a busy one.
    if (!jobs_.empty() && !blockedOnWrite_) {
        const Job& job = jobs_.front();
        // The next byte is due after written + 1 byte times: with 2 sent at 95.5 us each, 286.5 us
        // after the start.
        if (job.byteSeconds > 0.0)
            earliest(job.start + duration_cast<Clock::duration>(
                                     duration<double>(job.byteSeconds * double(job.written + 1))));
        else
            earliest(job.start);
    }
    // Without this a truncated frame would sit in the parser until the host happened to send more.
    if (const auto since = parser_.PartialSince()) earliest(*since + kStaleFrame);
    return wake;
}

void Simulator::OnInotify() {
    // Aligned because the bytes are read through inotify_event pointers below.
    alignas(inotify_event) char buf[4096];
    bool closed = false;
    // Reads until the non-blocking descriptor is empty, so several closes lead to a single ioctl.
    for (;;) {
        const ssize_t n = read(inotify_, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + i);
            // A lost event might have been a close.
            if (ev->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_Q_OVERFLOW)) closed = true;
            // Events vary in size: len bytes of name follow the fixed part.
            i += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    // The exclusive-use flag outlives the host's descriptor because we keep the line open;
    // unless cleared, an unprivileged host could not open the port for its next transaction.
    // Clearing it while the host still holds another descriptor only weakens a lock it also
    // holds by flock.
    if (closed && slave_ >= 0) ioctl(slave_, TIOCNXCL);
}

void Simulator::OnControl() {
    char buf[1024];
    // Standard input is not set non-blocking, so there is only one read for each time poll reports
    // it ready.
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        // At end of file the descriptor would report ready forever and keep the loop spinning. The
        // simulator goes on serving the host without its control channel.
        stdinOpen_ = false;
        return;
    }
    if (n < 0) return;
    control_.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    // One read may bring several commands or only part of one; an unfinished rest stays in
    // control_ for the next call.
    while ((nl = control_.find('\n')) != std::string::npos) {
        const std::string line = control_.substr(0, nl);
        control_.erase(0, nl + 1);
        const auto reply = HandleControl(amp_, line);
        // HandleControl has no access to these counters, so they are cleared here.
        if (reply.action == ControlReply::Action::Reset) {
            stats_ = {};
            parser_.ResetCounts();
        }
        // The numbers of the stats command are appended here for the same reason.
        std::printf("%s%s\n", reply.text.c_str(),
                    reply.action == ControlReply::Action::Stats ? StatsLine().c_str() : "");
        std::fflush(stdout);
        // Complete lines behind quit in the same buffer are still carried out and answered before
        // the loop ends.
        if (reply.action == ControlReply::Action::Quit) done_ = true;
    }
    // Only a line without its newline can be left at this point, so the limit bounds what an
    // endless line can take up in memory.
    if (control_.size() > kMaxControlLine) {
        control_.clear();
        std::printf("error: control line longer than %zu bytes dropped\n", kMaxControlLine);
        std::fflush(stdout);
    }
}

int Simulator::Run() {
    Open();
    // Paced bytes are due every few hundred microseconds: the default 50 us of timer slack
    // would add up to a visible share of an exchange.
    if (opt_.pace) prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    while (!done_) {
        // Runs before the timeout is worked out, so NextWake sees only what is still to be sent.
        Pump();
        if (done_) break;
        // Replies first, then stale partial frames.
        if (const auto since = parser_.PartialSince(); since && Clock::now() >= *since + kStaleFrame) {
            // Real frames may lie behind the false start byte, so the rest is parsed at once. The
            // loop then starts over, since new replies may be due or the next partial frame may be
            // stale as well.
            parser_.AbandonPartial();
            OnFrames(Clock::now());
            continue;
        }
        // poll ignores negative descriptors and clears their revents, so unused sources keep their
        // slot and the tests below need no special case.
        pollfd fds[4];
        int nfds = 0;
        const int iSignals = nfds;
        fds[nfds++] = {signals_, POLLIN, 0};
        const int iMaster = nfds;
        // POLLOUT is requested only while blocked; a line with room is ready at once and ppoll
        // would never wait.
        fds[nfds++] = {master_, static_cast<short>(POLLIN | (blockedOnWrite_ ? POLLOUT : 0)), 0};
        const int iInotify = nfds;
        fds[nfds++] = {tracking_ ? inotify_ : -1, POLLIN, 0};
        const int iStdin = nfds;
        fds[nfds++] = {stdinOpen_ ? STDIN_FILENO : -1, POLLIN, 0};
        timespec ts{};
        timespec* timeout = nullptr;
        if (const auto wake = NextWake()) {
            // A wake time already past becomes a zero timeout, because ppoll rejects a negative
            // one.
            const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            // 1.5 s becomes 1 s and 500000000 ns; tv_nsec has to stay below one second.
            ts.tv_sec = static_cast<time_t>(ns / 1000000000);
            ts.tv_nsec = static_cast<long>(ns % 1000000000);
            timeout = &ts;
        }
        // Poll's whole milliseconds would be too coarse for byte times of some 95 us.
        const int r = ppoll(fds, static_cast<nfds_t>(nfds), timeout, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            Fail(std::string("poll: ") + std::strerror(errno));
        }
        if (fds[iSignals].revents & POLLIN) {
            signalfd_siginfo si{};
            // Which of the three signals came makes no difference: each ends the loop in the
            // normal way, through Cleanup.
            if (read(signals_, &si, sizeof si) > 0) done_ = true;
        }
        if (fds[iInotify].revents & POLLIN) OnInotify();
        if (fds[iMaster].revents & (POLLIN | POLLHUP | POLLERR)) OnMasterReadable();
        // Lets the Pump call at the top of the loop try the rest of the reply.
        if (fds[iMaster].revents & POLLOUT) blockedOnWrite_ = false;
        if (fds[iStdin].revents & (POLLIN | POLLHUP | POLLERR)) OnControl();
        // Standard input was not open in the first place; left in the set it would end every wait
        // at once.
        if (fds[iStdin].revents & POLLNVAL) stdinOpen_ = false;
    }
    Cleanup();
    return 0;
}

}  // namespace

// Failures leave through Fail with status 2, so a return from Run always means 0.
int main(int argc, char** argv) {
    Simulator sim(ParseOptions(argc, argv));
    return sim.Run();
}
