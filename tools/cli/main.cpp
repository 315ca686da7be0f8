// vexolan-cli: the measurement core from a terminal, through the same code as the window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cli/commands.h"

namespace {
void PrintUsage(std::FILE* out) {
    std::fputs(
        "usage:\n"
        "  vexolan-cli compute SAMPLES.csv -o OUT.bod|OUT.csv [--mode M] [--torque T] [--stroke S]\n"
        "                      [--notch N] [--ampid ID]\n"
        "  vexolan-cli render FILE.bod -o CHART.png\n"
        "  vexolan-cli export FILE.bod -o OUT.csv\n"
        "  vexolan-cli info FILE.bod\n"
        "  vexolan-cli measure --port PORT [--baud B] [--station S] [--timeout-ms MS] [--mode M]\n"
        "                      [--torque T] [--stroke S] [--notch N] -o OUT.bod|OUT.csv [--raw RAW.csv]\n"
        "                      [--png CHART.png]\n"
        "  vexolan-cli write --port PORT [--baud B] [--station S] [--timeout-ms MS] --param NAME --value V\n"
        "exit status: 0 done, 1 usage error, 2 bad input or a file that could not be written;\n"
        "  measure and write: 2 also on a link failure, 3 when the amplifier's status ended the\n"
        "  analysis or refused the write, 130 when an analysis was interrupted\n",
        out);
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        PrintUsage(args.empty() ? stderr : stdout);
        return args.empty() ? vx::cli::kUsage : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    int status = vx::cli::kUsage;
    if (command == "compute") status = vx::cli::Compute(args);
    else if (command == "render") status = vx::cli::Render(args, argc, argv);
    else if (command == "export") status = vx::cli::Export(args);
    else if (command == "info") status = vx::cli::Info(args);
    else if (command == "measure") status = vx::cli::Measure(args, argc, argv);
    else if (command == "write") status = vx::cli::Write(args, argc, argv);
    else std::fprintf(stderr, "vexolan-cli: unknown command '%s'\n", command.c_str());
    if (status == vx::cli::kUsage) PrintUsage(stderr);
    return status;
}
