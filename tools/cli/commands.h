#pragma once
#include <string>
#include <vector>

namespace vx::cli {

constexpr int kOk = 0;
constexpr int kUsage = 1;
constexpr int kBadInput = 2;

int Compute(const std::vector<std::string>& args);
int Render(const std::vector<std::string>& args, int argc, char** argv);
int Export(const std::vector<std::string>& args);
int Info(const std::vector<std::string>& args);

}  // namespace vx::cli
