#pragma once
#include <memory>
#include <span>
#include <string>

#include "files/historytrend.h"
#include "tools/cli/options.h"
#include "workbench/overlay.h"

class QGuiApplication;

namespace vx::cli {

// main.cpp parses the arguments by each command's syntax, kept beside the usage text; a command
// only checks the values.
int Compute(const CommandLine& line);
int Render(const CommandLine& line, int argc, char** argv);
// The Qt application for commands that draw: off screen unless a platform is set; a
// QApplication where a widget draws.
std::unique_ptr<QGuiApplication> StartGui(int& argc, char** argv, bool widgets = false);
// The printed page of a Bode diagram file as a PDF, as the window prints it after opening the file.
int Print(const CommandLine& line, int argc, char** argv);
int Export(const CommandLine& line);
int Info(const CommandLine& line);
// One analysis and one parameter write through the amplifier link (linkcommands.cpp).
int Measure(const CommandLine& line, int argc, char** argv);
int Write(const CommandLine& line, int argc, char** argv);
// The peaks of a result and the settings they suggest; a result with notch filters applied
// (tuningcommands.cpp).
int Peaks(const CommandLine& line);
int Preview(const CommandLine& line);
// Several results overlaid in one chart written as PNG, SVG or PDF (comparecommand.cpp).
int Compare(const CommandLine& line, int argc, char** argv);
// The overlay chart compare draws, written by the extension of `out`.
int WriteOverlayChart(std::span<const OverlayInput> results, const OverlayOptions& options,
                      const std::string& out, int argc, char** argv);
// The analyses kept in the history database (historycommands.cpp).
int History(const CommandLine& line, int argc, char** argv);
// The trend chart of history trend, written by the extension of `out` as compare's chart is.
int WriteTrendChart(const HistoryTrend& trend, const std::string& out, int argc, char** argv);
// The accurate response of acquisition tables as a table, JSON or a chart (responsecommand.cpp).
int Response(const CommandLine& line, int argc, char** argv);

}  // namespace vx::cli
