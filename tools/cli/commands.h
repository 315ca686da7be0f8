#pragma once
#include <memory>

#include "tools/cli/options.h"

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
// Several Bode diagram files overlaid in one chart written as PNG, SVG or PDF (comparecommand.cpp).
int Compare(const CommandLine& line, int argc, char** argv);

}  // namespace vx::cli
