// vexolan-cli history: the analyses kept in the history database, listed, shown, exported as a
// Bode diagram file with its samples, noted, deleted, checked, and the trend of one station or
// amplifier code as a table or a chart.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/bodfile.h"
#include "files/historyrecorder.h"
#include "files/historystore.h"
#include "files/historytrend.h"
#include "platform/atomicfile.h"
#include "tools/cli/commands.h"
#include "workbench/chartexport.h"

namespace vx::cli {

namespace {

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string Number(double v) { return TrendNumber(v); }

// ISO 8601 in UTC: 2026-12-18T02:10:00Z.
std::string TimeText(std::int64_t utc) { return TrendTimeText(utc); }

// YYYY-MM-DD, UTC; the day's first second, or its last with endOfDay.
std::optional<std::int64_t> ReadDate(const std::string& text, bool endOfDay) {
    std::tm tm{};
    int y, m, d;
    char rest;
    // The trailing %c is a trap: text after the day makes a fourth conversion and is refused. The
    // length test refuses short forms such as 2026-1-2, which has 8 characters.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &rest) != 3 || text.size() != 10)
        return std::nullopt;
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1970) return std::nullopt;
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    // timegm reads the fields as UTC and carries days that do not exist into the next month:
    // 2026-02-30 becomes March 2. Converting back then gives day 2 instead of 30. Comparing the
    // day is enough, as a day of at most 31 can only spill into the first days of the next month.
    const std::time_t t = timegm(&tm);
    std::tm back{};
    gmtime_r(&t, &back);
    if (back.tm_mday != d) return std::nullopt;  // 2026-02-30
    // 86399 is one second short of a day, so --until 1970-01-01 gives 86399 and includes that
    // whole day.
    return static_cast<std::int64_t>(t) + (endOfDay ? 86399 : 0);
}

// --since and --until into the filter; the usage error when one is not a date.
std::optional<std::string> ReadSpan(const CommandLine& line, HistoryFilter& filter) {
    // The flag does two jobs: it picks the end of the day for ReadDate and the field of the filter
    // to set. A side whose option is left out stays as the filter had it.
    for (const auto& [option, endOfDay] : {std::pair{"--since", false}, std::pair{"--until", true}}) {
        if (!line.Has(option)) continue;
        const auto t = ReadDate(line.ValueOf(option), endOfDay);
        if (!t) return std::string(option) + " takes a date as YYYY-MM-DD";
        (endOfDay ? filter.untilUtc : filter.sinceUtc) = *t;
    }
    return std::nullopt;
}

// Takes digits alone, so signs and spaces are refused, and leading zeros are accepted: 007 is 7.
// The limit of 18 digits keeps the largest input, 999999999999999999, below the 64-bit maximum of
// about 9.22e18, so stoll cannot throw.
std::optional<std::int64_t> ReadId(const std::string& text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

// Has the same signature as the Fail declared in fileio.h. If that header came in here, the calls
// in History, which stands outside the unnamed namespace, would find both and be ambiguous.
int Fail(const std::string& message) {
    std::fprintf(stderr, "vexolan-cli: %s\n", message.c_str());
    return kBadInput;
}

// An analysis without a resonance gives null, which a reader can tell from a frequency of 0.
std::string SummaryJson(const HistorySummary& s) {
    return "{\"id\":" + std::to_string(s.id) + ",\"time\":" + Json(TimeText(s.timeUtc)) +
           ",\"port\":" + Json(s.port) + ",\"device\":" + Json(s.device) +
           ",\"station\":" + std::to_string(s.station) +
           ",\"amplifier_code\":" + std::to_string(s.amplifierCode) +
           ",\"resonance_hz\":" + (s.resonanceHz ? Number(*s.resonanceHz) : "null") +
           ",\"note\":" + Json(s.note) + "}";
}

// These words appear in the JSON, the CSV and the printed peaks alike, so changing one changes all
// three outputs.
const char* KindName(HistoryPeak::Kind kind) {
    return kind == HistoryPeak::Kind::Resonance ? "resonance" : "anti-resonance";
}

int List(HistoryStore& store, const CommandLine& line) {
    HistoryFilter filter;
    std::string error;
    if (line.Has("--station")) {
        long long station = 0;
        if (!ReadWholeNumber(line, "--station", 1, 31, Digits::Decimal, station, error)) return Usage(error);
        filter.station = static_cast<std::int32_t>(station);
    }
    if (const auto bad = ReadSpan(line, filter)) return Usage(*bad);
    // No list means the store failed; an empty list is a normal answer and prints the bare header
    // or {"analyses":[]}.
    const auto list = store.List(filter, error);
    if (!list) return Fail(store.Path() + ": " + error);
    if (line.Has("--json")) {
        std::string out = "{\"analyses\":[";
        // The comma goes before each object but the first, so one entry has none and nothing
        // trails the last.
        for (std::size_t i = 0; i < list->size(); ++i) out += (i ? "," : "") + SummaryJson((*list)[i]);
        std::printf("%s]}\n", out.c_str());
        return kOk;
    }
    // The column widths here must match those of the row format below.
    std::printf("%6s  %-20s  %7s  %6s  %12s  %s\n", "id", "time (UTC)", "station", "code", "resonance Hz",
                "note");
    for (const HistorySummary& s : *list)
        std::printf("%6lld  %-20s  %7d  0x%04X  %12s  %s\n", static_cast<long long>(s.id),
                    TimeText(s.timeUtc).c_str(), s.station, s.amplifierCode,
                    s.resonanceHz ? Number(*s.resonanceHz).c_str() : "-", s.note.c_str());
    return kOk;
}

// Looks up the analysis named by idText. On success status is left untouched, so callers start it
// at kOk; on failure the message is already printed and status is what the command should return.
std::optional<HistoryEntry> Entry(HistoryStore& store, const std::string& idText, int& status) {
    const auto id = ReadId(idText);
    if (!id) {
        status = Usage("history: ID must be a whole number");
        return std::nullopt;
    }
    std::string error;
    auto e = store.Get(*id, error);
    // An empty error tells a missing analysis from a store that failed, which brings its own text.
    if (!e) status = Fail(error.empty() ? "no analysis " + idText + " in " + store.Path() : error);
    return e;
}

int Show(HistoryStore& store, const CommandLine& line, const std::string& idText) {
    int status = kOk;
    const auto e = Entry(store, idText, status);
    if (!e) return status;
    if (line.Has("--json")) {
        std::string peaks;
        for (const HistoryPeak& p : e->peaks)
            peaks += std::string(peaks.empty() ? "" : ",") + "{\"kind\":" + Json(KindName(p.kind)) +
                     ",\"frequency_hz\":" + Number(p.frequencyHz) + ",\"gain_db\":" + Number(p.gainDb) + "}";
        // The arguments must follow the order of the format string. Text goes through Json, which
        // adds the quotes, so %s stands bare; the temporary strings behind c_str() live until the
        // call ends. Of the curve, just the number of points is given.
        std::printf(
            "{\"id\":%lld,\"time\":%s,\"port\":%s,\"device\":%s,\"baud\":%d,\"station\":%d,\"amplifier_"
            "code\":%u,"
            "\"mode\":%d,\"torque\":%d,\"stroke\":%d,\"notch\":%d,\"version\":%s,\"note\":%s,\"points\":%zu,"
            "\"peaks\":[%s]}\n",
            static_cast<long long>(e->id), Json(TimeText(e->timeUtc)).c_str(), Json(e->port).c_str(),
            Json(e->device).c_str(), e->baudRate, e->station, e->amplifierCode, e->conditions.mode,
            e->conditions.torque, e->conditions.stroke, e->conditions.notch, Json(e->version).c_str(),
            Json(e->note).c_str(), e->curve.size(), peaks.c_str());
        return kOk;
    }
    std::printf("analysis %lld\n  time       %s\n  port       %s (%s), %d bit/s, station %d\n",
                static_cast<long long>(e->id), TimeText(e->timeUtc).c_str(), e->port.c_str(),
                e->device.c_str(), e->baudRate, e->station);
    std::printf("  amplifier  0x%04X\n  excitation mode %d, torque %d %%, stroke %d, notch %d\n",
                e->amplifierCode, e->conditions.mode, e->conditions.torque, e->conditions.stroke,
                e->conditions.notch);
    std::printf("  measured by Vexolan %s\n  note       %s\n", e->version.c_str(), e->note.c_str());
    for (const HistoryPeak& p : e->peaks)
        std::printf("  %-14s %10s Hz  %8s dB\n", KindName(p.kind), Number(p.frequencyHz).c_str(),
                    Number(p.gainDb).c_str());
    return kOk;
}

// As the analysis shows it: the response computed again from the samples, which are the
// source of truth, saved with the samples beside it.
int ExportEntry(HistoryStore& store, const CommandLine& line, const std::string& idText) {
    if (!line.Has("-o")) return Usage("history export needs -o NAME.bod");
    const std::string out = line.ValueOf("-o");
    // The output name is checked before the store is asked, so a wrong one is a usage error
    // whatever the ID.
    if (FormatForPath(out) != SaveFormat::Bod) return Usage(out + ": the extension must be bod or BOD");
    int status = kOk;
    const auto e = Entry(store, idText, status);
    if (!e) return status;
    std::string error;
    // The overload for a HistoryEntry, chosen by its argument types, and not a call back into this
    // function.
    if (!ExportEntry(*e, out, error)) return Fail(error);
    return kOk;
}

// What trend was asked: whose analyses, the span, the threshold and where the result goes.
struct TrendRequest {
    // Names the station or code the trend is about; filter holds the same number to select the
    // analyses, so the two must be set together.
    TrendSubject subject;
    HistoryFilter filter;
    double threshold = 5;
    // Empty means the text goes to standard output.
    std::string out;
    bool json = false;
    // None means the result is text: JSON when json is set, CSV otherwise.
    ChartFormat chart = ChartFormat::None;
};

// The usage error, or none with `request` filled.
std::optional<std::string> ReadTrendRequest(const CommandLine& line, TrendRequest& request) {
    std::string error;
    // Equal flags mean both options or neither, and either case is refused.
    if (line.Has("--station") == line.Has("--code")) return "history trend needs --station N or --code N";
    long long value = 0;
    if (line.Has("--station")) {
        if (!ReadWholeNumber(line, "--station", 1, 31, Digits::Decimal, value, error)) return error;
        request.subject = {TrendSubject::Kind::Station, value};
        request.filter.station = static_cast<std::int32_t>(value);
    } else {
        if (!ReadWholeNumber(line, "--code", 0, 65535, Digits::DecimalOrHex, value, error)) return error;
        request.subject = {TrendSubject::Kind::AmplifierCode, value};
        request.filter.amplifierCode = static_cast<std::uint16_t>(value);
    }
    if (line.Has("--threshold")) {
        const std::string t = line.ValueOf("--threshold");
        char* end = nullptr;
        request.threshold = std::strtod(t.c_str(), &end);
        // A character left at end refuses input such as "5%". The range is written as a negated
        // condition so that NaN, for which each comparison is false, is refused too; 0 fails and
        // 1000 passes.
        if (t.empty() || *end || !(request.threshold > 0 && request.threshold <= 1000))
            return "--threshold takes a percentage above 0 and up to 1000";
    }
    if (const auto bad = ReadSpan(line, request.filter)) return bad;
    request.out = line.ValueOf("-o");
    const std::filesystem::path ext = std::filesystem::path(request.out).extension();
    request.chart = request.out.empty() ? ChartFormat::None : ChartFormatForPath(request.out);
    // Either the option or the extension asks for JSON. With --json the extension test below does
    // not apply, so a name such as trend.txt is taken. The comparison is exact: .json counts,
    // .JSON does not.
    request.json = line.Has("--json") || (!request.out.empty() && ext == ".json");
    if (!request.out.empty() && !request.json && ext != ".csv" && request.chart == ChartFormat::None)
        return request.out + ": the extension must be csv, json, png, svg or pdf";
    return std::nullopt;
}

// Builds the whole text before anything is written. JSON has one object for each analysis, even
// one without peaks, and carries the warning or null. CSV has one row for each peak, so an
// analysis with two peaks takes two rows and one without peaks does not show; its warning is left
// to stderr.
std::string TrendText(const HistoryTrend& trend, const std::vector<HistoryPeaks>& entries, bool json,
                      const std::optional<std::string>& warning) {
    std::string text;
    if (json) {
        const bool byStation = trend.subject.kind == TrendSubject::Kind::Station;
        // The key depends on whose trend was asked for; the value is a plain number in both cases.
        text = std::string(byStation ? "{\"station\":" : "{\"amplifier_code\":") +
               std::to_string(trend.subject.value) +
               ",\"threshold_percent\":" + Number(trend.thresholdPercent) + ",\"analyses\":[";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const HistoryPeaks& e = entries[i];
            text += std::string(i ? "," : "") + "{\"id\":" + std::to_string(e.id) +
                    ",\"time\":" + Json(TimeText(e.timeUtc)) +
                    ",\"amplifier_code\":" + std::to_string(e.amplifierCode) + ",\"peaks\":[";
            for (std::size_t k = 0; k < e.peaks.size(); ++k)
                text += std::string(k ? "," : "") + "{\"kind\":" + Json(KindName(e.peaks[k].kind)) +
                        ",\"frequency_hz\":" + Number(e.peaks[k].frequencyHz) +
                        ",\"gain_db\":" + Number(e.peaks[k].gainDb) + "}";
            text += "]}";
        }
        text += "],\"warning\":" + (warning ? Json(*warning) : std::string("null")) + "}\n";
    } else {
        text = "id,time,kind,frequency_hz,gain_db\n";
        for (const HistoryPeaks& e : entries)
            for (const HistoryPeak& p : e.peaks)
                text += std::to_string(e.id) + "," + TimeText(e.timeUtc) + "," + KindName(p.kind) + "," +
                        Number(p.frequencyHz) + "," + Number(p.gainDb) + "\n";
    }
    return text;
}

// The warning goes to stderr, whichever form the result takes, so text on stdout stays readable by
// a program. It does not alter the exit status.
int Trend(HistoryStore& store, const TrendRequest& request, int argc, char** argv) {
    std::string error;
    const auto found = store.Peaks(request.filter, error);
    if (!found) return Fail(store.Path() + ": " + error);
    const HistoryTrend trend = ComputeTrend(*found, request.subject, request.threshold);
    const std::optional<std::string> warning = TrendWarningText(trend);
    if (warning) std::fprintf(stderr, "warning: %s\n", warning->c_str());
    // A chart is written from the trend itself; the text below also needs the entries that were
    // found.
    if (request.chart != ChartFormat::None) return WriteTrendChart(trend, request.out, argc, argv);

    const std::string text = TrendText(trend, *found, request.json, warning);
    if (request.out.empty()) {
        std::fputs(text.c_str(), stdout);
        return kOk;
    }
    if (!WriteFileAtomically(request.out, text, error))
        return Fail("cannot create " + request.out + ": " + error);
    return kOk;
}

}  // namespace

// Runs one history command: the word is matched to a shape, its arguments are counted, the options
// and path are settled, and then the store is opened and passed on. Usage errors that need no
// store, a trend's included, are therefore reported before the database is touched.
int History(const CommandLine& line, int argc, char** argv) {
    const std::vector<std::string>& args = line.inputs;
    if (args.empty()) return Usage("history needs list, show, export, note, delete, trend or check");
    const std::string& what = args[0];
    struct Shape {
        const char* name;
        std::size_t args;
    };
    // The count includes the command word itself: "note" has 3 for the word, the ID and the text.
    // Text with spaces must therefore arrive as one argument.
    static const Shape kShapes[] = {{"list", 1},   {"show", 2},  {"export", 2}, {"note", 3},
                                    {"delete", 2}, {"trend", 1}, {"check", 1}};
    const Shape* shape = nullptr;
    for (const Shape& s : kShapes)
        if (what == s.name) shape = &s;
    if (!shape) return Usage("history needs list, show, export, note, delete, trend or check, not " + what);
    if (args.size() != shape->args) {
        // Each name in kShapes needs an entry here, since at() throws for a name it does not find.
        static const std::map<std::string, std::string> kForms = {
            {"list", "history list"},
            {"show", "history show ID"},
            {"export", "history export ID -o NAME.bod"},
            {"note", "history note ID TEXT"},
            {"delete", "history delete ID"},
            {"trend", "history trend --station N|--code N"},
            {"check", "history check"}};
        return Usage("the form is: vexolan-cli " + kForms.at(what));
    }
    const std::string path = line.Has("--history") ? line.ValueOf("--history") : HistoryStore::DefaultPath();
    if (path.empty()) return Usage("--history needs a file name");
    TrendRequest trend;
    if (what == "trend")
        if (const auto bad = ReadTrendRequest(line, trend)) return Usage(*bad);
    // Reading commands never make a history that is not there: a listing or a trend of none is
    // that of an empty one (the header, the empty JSON, the empty chart), kept in memory.
    const bool none = !std::filesystem::exists(path);
    // The commands other than list and trend need a stored history, so they stop here before Open
    // is called.
    if (none && what != "list" && what != "trend") return Fail(path + ": no history here yet");
    std::string error, notice;
    auto store = HistoryStore::Open(none ? ":memory:" : path, error, notice);
    // Printed before the store is tested, so a notice is seen even when opening failed.
    if (!notice.empty()) std::fprintf(stderr, "vexolan-cli: warning: %s\n", notice.c_str());
    if (!store) return Fail(error);

    if (what == "list") return List(*store, line);
    if (what == "show") return Show(*store, line, args[1]);
    if (what == "export") return ExportEntry(*store, line, args[1]);
    if (what == "trend") return Trend(*store, trend, argc, argv);
    if (what == "check") {
        // Each fault gets its own line, and one is enough to make the status kBadInput.
        const auto faults = store->Check();
        for (const std::string& f : faults)
            std::fprintf(stderr, "vexolan-cli: %s: %s\n", path.c_str(), f.c_str());
        if (!faults.empty()) return kBadInput;
        std::printf("%s: sound\n", path.c_str());
        return kOk;
    }
    int status = kOk;
    // Just note and delete get this far. A command added to kShapes needs its own branch above, or
    // it would fall through to Delete. Looking the entry up first reports a bad or unknown ID in
    // the same words as show.
    if (!Entry(*store, args[1], status)) return status;
    // Entry has already parsed the same text, so the optional holds a value here.
    const std::int64_t id = *ReadId(args[1]);
    // Any word but "note" takes the Delete side. A false result with an empty error is reported as
    // a missing analysis, otherwise the store's own text is printed after the path.
    if (what == "note" ? store->SetNote(id, args[2], error) : store->Delete(id, error)) return kOk;
    return Fail(error.empty() ? "no analysis " + args[1] + " in " + path : path + ": " + error);
}

}  // namespace vx::cli
