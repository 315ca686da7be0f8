// vexolan-cli run as a child process, for the test folders that define VX_CLI.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace vx::test {

struct Cli {
    explicit Cli(std::vector<std::string> args, const std::vector<std::string>& env = {})
        : proc(VX_CLI, std::move(args), env) {}
    int Finish(int limitMs = 120000) { return proc.Wait(limitMs, &out, &err); }
    Process proc;
    int status = -1;
    std::string out, err;
};

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace vx::test
