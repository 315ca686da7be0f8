// The accurate response of acquisition tables: every kept bin at its own frequency, as a table,
// as JSON or as the overlay chart compare draws.
#include <string>
#include <vector>

#include "analysis/accurateresponse.h"
#include "files/bodfile.h"
#include "tools/cli/commands.h"
#include "tools/cli/fileio.h"
#include "workbench/overlayplot.h"

namespace vx::cli {

namespace {

// Line ends as the CSV export's and the quality table's.
std::string ResponseCsv(const AccurateResponse& response) {
    // The columns must stay in the order the loop writes them. With no points the result is this
    // header alone.
    std::string text = "frequency_hz,gain_db,phase_deg,coherence,run\r\n";
    for (const AccuratePoint& p : response.points)
        text += ShortestDecimal(p.frequencyHz) + ',' + ShortestDecimal(GainDb(p.transfer)) + ',' +
                ShortestDecimal(PhaseDeg(p.transfer)) + ',' + ShortestDecimal(p.coherence) + ',' +
                std::to_string(p.run) + "\r\n";
    return text;
}

std::string ResponseJson(const AccurateResponse& response) {
    std::string text = "{\"points\":[";
    for (const AccuratePoint& p : response.points) {
        // The text ends in '[' just before the first point and in '}' after each one, so this puts
        // commas between points and none at the front.
        if (text.back() != '[') text += ',';
        text += "{\"frequency_hz\":" + JsonNumber(p.frequencyHz) +
                ",\"gain_db\":" + JsonNumber(GainDb(p.transfer)) +
                ",\"phase_deg\":" + JsonNumber(PhaseDeg(p.transfer)) +
                ",\"coherence\":" + JsonNumber(p.coherence) + ",\"run\":" + std::to_string(p.run) + "}";
    }
    return text + "]}\n";
}

enum class Output { Csv, Json, Chart };

}  // namespace

// Settles the output kind from the extension of -o, gathers the records of the inputs, computes
// one response and writes it. Both usage checks come before any input is read, so a wrong output
// name costs no work.
int Response(const CommandLine& line, int argc, char** argv) {
    if (!line.Has("-o")) return Usage("response needs -o OUT.csv|OUT.json|OUT.png|OUT.svg|OUT.pdf");
    const std::string out = line.ValueOf("-o");
    // Chart stands unless csv or json matches; the last test then refuses names without a chart
    // format.
    Output output = Output::Chart;
    if (HasExtension(out, "csv"))
        output = Output::Csv;
    else if (HasExtension(out, "json"))
        output = Output::Json;
    else if (ChartFormatForPath(out) == ChartFormat::None)
        return Usage(out + ": the extension must be csv, CSV, json, JSON, or png, svg or pdf in either case");

    // All records of all files together, as one averaged measurement.
    std::vector<AcquisitionBuffer> records;
    // Each call gets the same `records`. The first status other than kOk ends the command with
    // that status, before anything is written to `out`.
    for (const std::string& path : line.inputs)
        if (const int status = ReadSampleTables(path, records); status != kOk) return status;
    OverlayInput in;
    // The name comes from the first input, even when several files are averaged.
    in.name = NameFromPath(line.input);
    in.accurate = ComputeAccurateResponse(records);
    switch (output) {
    case Output::Csv:
        return WriteWhole(out, ResponseCsv(*in.accurate));
    case Output::Json:
        return WriteWhole(out, ResponseJson(*in.accurate));
    case Output::Chart:
        break;
    }
    // The span points at the local `in` without copying it, making a list of one response for the
    // chart writer.
    return WriteOverlayChart(std::span(&in, 1), OverlayOptions{}, out, argc, argv);
}

}  // namespace vx::cli
