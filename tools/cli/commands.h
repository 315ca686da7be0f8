#pragma once
#include <memory>
#include <string>
#include <vector>

class QGuiApplication;

namespace vx::cli {

constexpr int kOk = 0;
constexpr int kUsage = 1;
constexpr int kBadInput = 2;

int Compute(const std::vector<std::string>& args);
int Render(const std::vector<std::string>& args, int argc, char** argv);
// The Qt application for commands that draw: off screen unless a platform is set.
std::unique_ptr<QGuiApplication> StartGui(int& argc, char** argv);
int Export(const std::vector<std::string>& args);
int Info(const std::vector<std::string>& args);
// One analysis and one parameter write through the amplifier link (linkcommands.cpp).
int Measure(const std::vector<std::string>& args, int argc, char** argv);
int Write(const std::vector<std::string>& args, int argc, char** argv);

}  // namespace vx::cli
