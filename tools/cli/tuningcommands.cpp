// The tuning commands: the peaks of a result with the settings they suggest, and the result as
// it would look with notch filters written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/accurateresponse.h"
#include "analysis/notch.h"
#include "analysis/peaks.h"
#include "analysis/suggest.h"
#include "files/bodfile.h"
#include "files/samplesfile.h"
#include "tools/cli/commands.h"
#include "tools/cli/fileio.h"

namespace vx::cli {

namespace {

// Preview's refusal message spells this number out in words, so a new value here needs that text
// changed as well.
constexpr std::size_t kAmplifierNotches = 2;

// The span points into file.points and copies nothing, so the file must outlive it and keep its
// points unchanged meanwhile. It ends at PlottedCount, which leaves any points after the plotted
// ones out of the peak search and the preview.
std::span<const BodePoint> CurveOf(const BodFile& file) {
    return std::span<const BodePoint>(file.points.data(),
                                      static_cast<std::size_t>(PlottedCount(file.points)));
}

std::string JsonPeak(const CurvePeak& p) {
    return "{\"frequency_hz\":" + JsonNumber(p.frequencyHz) + ",\"gain_db\":" + JsonNumber(p.gainDb) +
           ",\"prominence_db\":" + JsonNumber(p.prominenceDb) + "}";
}

std::string JsonPeaks(const std::vector<CurvePeak>& peaks) {
    std::string out = "[";
    for (const CurvePeak& p : peaks) {
        // The string starts as "[", so a length above 1 means an element is already in it and a
        // comma is due. An empty list comes out as "[]".
        if (out.size() > 1) out += ',';
        out += JsonPeak(p);
    }
    return out + "]";
}

std::string JsonNotch(const std::optional<NotchSuggestion>& notch) {
    // A missing suggestion is written as null and not left out, so a reader finds the same keys in
    // every result.
    if (!notch) return "null";
    return "{\"frequency_hz\":" + std::to_string(notch->frequencyHz) +
           ",\"depth_db\":" + std::to_string(notch->depthDb) + "}";
}

// A setting in 0.1 Hz steps, as the amplifier takes it.
std::string TenthsOfHertz(double hz) {
    // Rounds to one decimal: 123.46 becomes "123.5". The size passed to snprintf cuts an extremely
    // long number off at 63 characters instead of overrunning the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", hz);
    return text;
}

void PrintPeakTable(const char* title, const std::vector<CurvePeak>& peaks) {
    if (peaks.empty()) {
        std::printf("%s: none\n", title);
        return;
    }
    std::printf("%s, strongest first:\n  frequency [Hz]  gain [dB]  prominence [dB]\n", title);
    for (const CurvePeak& p : peaks)
        std::printf("%16.1f%11.2f%17.2f\n", p.frequencyHz, p.gainDb, p.prominenceDb);
}

// Tells only that a filter was given: a frequency of 0 marks an empty place. A given filter can
// still have no effect, which NotchActs decides separately in PrintWritten.
bool Written(const NotchFilter& notch) { return notch.frequencyHz > 0; }

// The resonance a written notch covers, if any.
const CurvePeak* Covered(const TuningAdvice& advice, std::size_t notch) {
    // The index counts in advice.plantPeaks.resonances in its stored order and is negative for
    // none. It must not be used on the ByProminence copies, whose order differs. The pointer
    // returned lives as long as `advice`.
    const int r = advice.covers[notch];
    return r < 0 ? nullptr : &advice.plantPeaks.resonances[static_cast<std::size_t>(r)];
}

// Added at the end of the JSON when the written settings were given.
std::string JsonWritten(const WrittenSettings& written, const TuningAdvice& advice) {
    // Starts with a comma because Peaks puts this text straight after the "suggested" object,
    // inside the same outer braces.
    std::string out = ",\"written\":{";
    for (std::size_t i = 0; i < written.notches.size(); ++i) {
        const NotchFilter& n = written.notches[i];
        // Gives "notch1": for i = 0 and ,"notch2": for i = 1. Without the parentheses the number
        // would be added to the second choice alone.
        out += (i ? ",\"notch" : "\"notch") + std::to_string(i + 1) + "\":";
        if (!Written(n)) {
            out += "null";
            continue;
        }
        const CurvePeak* covered = Covered(advice, i);
        out += "{\"frequency_hz\":" + JsonNumber(n.frequencyHz) + ",\"depth_db\":" + JsonNumber(n.depthDb) +
               ",\"covers\":" + (covered ? JsonPeak(*covered) : "null") + "}";
    }
    return out + "}";
}

void PrintWritten(const WrittenSettings& written, const TuningAdvice& advice) {
    std::printf("written notches:\n");
    for (std::size_t i = 0; i < written.notches.size(); ++i) {
        const NotchFilter& n = written.notches[i];
        if (!Written(n)) {
            std::printf("  notch%zu  none\n", i + 1);
            continue;
        }
        std::printf("  notch%zu  %s Hz, %s dB: ", i + 1, ShortestDecimal(n.frequencyHz).c_str(),
                    ShortestDecimal(n.depthDb).c_str());
        if (const CurvePeak* covered = Covered(advice, i))
            std::printf("covers the resonance at %.1f Hz\n", covered->frequencyHz);
        else
            std::printf(NotchActs(n) ? "covers no resonance\n" : "off\n");
    }
}

}  // namespace

// Checks the command line before it reads a file, then brings both kinds of input to one
// TuningAdvice, from which the JSON and the text are both made. Each failure returns its own
// status before anything goes to standard output.
int Peaks(const CommandLine& line) {
    const bool raw = line.Has("--raw");
    if (raw && !line.input.empty()) return Usage("peaks takes FILE.bod or --raw SAMPLES.csv, not both");
    if (!raw && line.input.empty()) return Usage("no input file given");
    // Refused and not ignored: for a Bode diagram file notchesAct comes from the conditions stored
    // in it, so the option would have no effect.
    if (!raw && line.Has("--notch"))
        return Usage("--notch goes with --raw only: a Bode diagram file keeps its own");
    std::string error;
    long long notch = 0;
    if (!ReadWholeNumber(line, "--notch", 0, 1, Digits::Decimal, notch, error)) return Usage(error);
    WrittenSettings written;
    if (line.Has("--written") && !ParseWrittenSettings(line.ValueOf("--written"), written, error))
        return Usage(error);

    TuningAdvice advice;
    if (raw) {
        std::vector<AcquisitionBuffer> records;
        if (const int status = ReadSampleTables(line.ValueOf("--raw"), records); status != kOk) return status;
        advice = AdviseTuning(ComputeAccurateResponse(records), written, notch == 1);
    } else {
        BodFile file;
        std::time_t mtime = 0;
        if (const int status = OpenBod(line.input, file, mtime); status != kOk) return status;
        const bool notchesAct = file.conditions.notch == 1;
        const std::vector<AcquisitionBuffer> records = OwnSamplesBeside(line.input, file);
        // Samples found beside the file are preferred to its stored curve: they are analysed anew,
        // as with --raw. The note about it goes to standard error, so that standard output holds
        // nothing but the report and stays readable as JSON.
        if (!records.empty()) {
            std::fprintf(stderr, "vexolan-cli: %s: peaks of the accurate response of %s\n",
                         line.input.c_str(), SamplesPathFor(line.input).c_str());
            advice = AdviseTuning(ComputeAccurateResponse(records), written, notchesAct);
        } else {
            // Without samples only the stored curve is left. AdviseFromPeaks is not told whether
            // the notches acted, hence the warning below when the file says they did and at least
            // one of the written ones has an effect.
            advice = AdviseFromPeaks(FindPeaks(CurveOf(file)), written);
            if (notchesAct && (NotchActs(written.notches[0]) || NotchActs(written.notches[1])))
                std::fprintf(
                    stderr,
                    "vexolan-cli: %s: without its samples the written notches that acted stay in its "
                    "curve; a resonance beside one may be a notch's shoulder\n",
                    line.input.c_str());
        }
    }
    const SuggestedSettings& suggested = advice.settings;
    // Sorted copies for printing. The advice keeps its own order, because its `covers` indices
    // refer to that.
    const std::vector<CurvePeak> resonances = ByProminence(advice.plantPeaks.resonances);
    const std::vector<CurvePeak> antiResonances = ByProminence(advice.plantPeaks.antiResonances);

    if (line.Has("--json")) {
        const std::string antires0 =
            suggested.antiResonance0Hz
                ? "{\"frequency_hz\":" + TenthsOfHertz(*suggested.antiResonance0Hz) + "}"
                : "null";
        // The temporary strings behind these c_str() calls live until the whole printf statement
        // ends, so the pointers hold while it prints. The last %s is empty unless --written was
        // given, which leaves the closing brace straight after "suggested".
        std::printf(
            "{\"resonances\":%s,\"anti_resonances\":%s,\"suggested\":{\"notch1\":%s,\"notch2\":%s,"
            "\"antires0\":%s}%s}\n",
            JsonPeaks(resonances).c_str(), JsonPeaks(antiResonances).c_str(),
            JsonNotch(suggested.notch1).c_str(), JsonNotch(suggested.notch2).c_str(), antires0.c_str(),
            line.Has("--written") ? JsonWritten(written, advice).c_str() : "");
    } else {
        PrintPeakTable("resonances", resonances);
        PrintPeakTable("anti-resonances", antiResonances);
        // Named as write's --param takes them.
        std::printf("suggested settings:\n");
        const auto notchLines = [](int n, const std::optional<NotchSuggestion>& s) {
            if (s)
                std::printf("  notch%d-freq   %d\n  notch%d-depth  %d\n", n, s->frequencyHz, n, s->depthDb);
            else
                std::printf("  notch%d-freq   none\n  notch%d-depth  none\n", n, n);
        };
        notchLines(1, suggested.notch1);
        notchLines(2, suggested.notch2);
        std::printf("  antires0      %s\n",
                    suggested.antiResonance0Hz ? TenthsOfHertz(*suggested.antiResonance0Hz).c_str() : "none");
        if (line.Has("--written")) PrintWritten(written, advice);
    }
    // printf only fills a buffer, so a full disk or a closed pipe may not show before the flush.
    // Without this check the command would return kOk for a report that was cut short.
    if (std::fflush(stdout) != 0)
        return Fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    return kOk;
}

// Fills one BodFile and hands it to Save. With --raw the conditions come from the command line and
// the points from analysing the samples with the filters; otherwise both come from the opened file
// and the filters are applied to its curve. Options, filters and output extension are checked
// before samples or a Bode diagram file are read.
int Preview(const CommandLine& line) {
    const bool raw = line.Has("--raw");
    if (raw && !line.input.empty()) return Usage("preview takes FILE.bod or --raw SAMPLES.csv, not both");
    if (!raw && line.input.empty()) return Usage("preview needs FILE.bod or --raw SAMPLES.csv");
    if (!line.Has("-o")) return Usage("preview needs -o OUT");
    const std::vector<std::string> texts = line.ValuesOf("--with-notch");
    if (texts.empty()) return Usage("preview needs --with-notch HZ:DB");
    if (texts.size() > kAmplifierNotches)
        return Usage("--with-notch given more than twice (the amplifier has two notch filters)");
    std::vector<NotchFilter> notches;
    for (const std::string& text : texts) {
        NotchFilter notch;
        if (!ParseHzDb(text, notch.frequencyHz, notch.depthDb)) return Usage(HzDbError("--with-notch", text));
        notches.push_back(notch);
    }

    BodFile file;
    if (raw) {
        if (const int status = ReadStoredConditions(line, file); status != kOk) return status;
    } else {
        // These describe a measurement, which a Bode diagram file already does for itself. If they
        // were ignored, the saved file would carry other conditions than the user typed.
        for (const char* option : {"--mode", "--torque", "--stroke", "--notch", "--ampid"})
            if (line.Has(option))
                return Usage(std::string(option) +
                             " goes with --raw only: a Bode diagram file keeps its own");
    }
    const std::string out = line.ValueOf("-o");
    if (FormatForPath(out) == SaveFormat::Refused)
        return Usage(out + ": the extension must be bod, BOD, csv or CSV");

    if (raw) {
        AcquisitionBuffer samples{};
        if (const int status = ReadSamples(line.ValueOf("--raw"), samples); status != kOk) return status;
        BodeResultSet result{};
        PreviewNotchesOnAcquisition(samples, notches, result);
        file.points = result.plottedPoints;
    } else {
        BodFile opened;
        std::time_t mtime = 0;
        if (const int status = OpenBod(line.input, opened, mtime); status != kOk) return status;
        // The opened result with the curve replaced, saved as the window saves it after opening
        // the file: fields out of range keep their start values.
        file.points = opened.points;
        const std::vector<BodePoint> curve = PreviewNotchesOnCurve(CurveOf(opened), notches);
        // Overwrites only the plotted points at the front; those behind them keep the values of
        // the opened file. The copy relies on the curve being no longer than file.points.
        std::copy(curve.begin(), curve.end(), file.points.begin());
        ExcitationConditions fileConditions;
        ApplyFileConditions(opened, file.conditions, fileConditions, file.ampId);
    }
    return Save(out, file);
}

}  // namespace vx::cli
