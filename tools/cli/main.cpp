// vexolan-cli: the measurement core from a terminal, through the same code as the window.
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/version.h"
#include "tools/cli/commands.h"

namespace {
void PrintUsage(std::FILE* out) {
    std::fputs(
        "usage:\n"
        "  vexolan-cli compute SAMPLES.csv -o OUT.bod|OUT.csv [--mode M] [--torque T] [--stroke S]\n"
        "                      [--notch N] [--ampid ID]\n"
        "  vexolan-cli render FILE.bod -o CHART.png\n"
        "  vexolan-cli export FILE.bod -o OUT.csv\n"
        "  vexolan-cli print FILE.bod -o PAGE.pdf\n"
        "  vexolan-cli info FILE.bod\n"
        "  vexolan-cli compare FILE.bod|SAMPLES.csv|Q.csv... -o CHART.png|CHART.svg|CHART.pdf [--diff]\n"
        "                      [--curves] [--notch-preview HZ:DB]\n"
        "  vexolan-cli response SAMPLES.csv... -o OUT.csv|OUT.json|OUT.png|OUT.svg|OUT.pdf\n"
        "  vexolan-cli measure --port PORT [--baud B] [--station S] [--timeout-ms MS] [--mode M]\n"
        "                      [--torque T] [--stroke S] [--notch N] -o OUT.bod|OUT.csv [--raw RAW.csv]\n"
        "                      [--png CHART.png] [--repeat N] [--quality Q.csv]\n"
        "  vexolan-cli measure --port PORT --stations S,S,... -o DIR [--repeat N] [...]\n"
        "  vexolan-cli write --port PORT [--baud B] [--station S] [--timeout-ms MS] --param NAME --value V\n"
        "  vexolan-cli peaks FILE.bod [--json] [--written notch1=HZ:DB,notch2=HZ:DB,antires0=HZ,...]\n"
        "  vexolan-cli peaks --raw SAMPLES.csv [--notch N] [--json] [--written ...]\n"
        "  vexolan-cli preview FILE.bod --with-notch HZ:DB [--with-notch HZ:DB] -o OUT.bod|OUT.csv\n"
        "  vexolan-cli preview --raw SAMPLES.csv --with-notch HZ:DB [--with-notch HZ:DB] -o OUT.bod|OUT.csv\n"
        "                      [--mode M] [--torque T] [--stroke S] [--notch N] [--ampid ID]\n"
        "  vexolan-cli --help\n"
        "  vexolan-cli --version\n"
        "exit status: 0 done, 1 usage error, 2 bad input or a file that could not be written;\n"
        "  measure and write: 2 also on a link failure, 3 when the amplifier's status ended the\n"
        "  analysis or refused the write, 130 when an analysis was interrupted;\n"
        "  measure --stations: the highest status of its stations\n",
        out);
}

// Every command's options, as the usage text above lists them.
struct Command {
    const char* name;
    vx::cli::CommandSyntax syntax;
    int (*run)(const vx::cli::CommandLine& line, int argc, char** argv);
};

const Command kCommands[] = {
    {"compute",
     {{"-o", "--mode", "--torque", "--stroke", "--notch", "--ampid"}, true},
     [](const vx::cli::CommandLine& line, int, char**) { return vx::cli::Compute(line); }},
    {"render", {{"-o"}, true}, vx::cli::Render},
    {"export",
     {{"-o"}, true},
     [](const vx::cli::CommandLine& line, int, char**) { return vx::cli::Export(line); }},
    {"print", {{"-o"}, true}, vx::cli::Print},
    {"info", {{}, true}, [](const vx::cli::CommandLine& line, int, char**) { return vx::cli::Info(line); }},
    {"compare",
     {{"-o", "--notch-preview"},
      false,
      {"--diff", "--curves"},
      {},
      1,
      std::numeric_limits<std::size_t>::max()},
     vx::cli::Compare},
    {"response", {{"-o"}, false, {}, {}, 1, std::numeric_limits<std::size_t>::max()}, vx::cli::Response},
    {"measure",
     {{"--port", "--baud", "--station", "--timeout-ms", "--mode", "--torque", "--stroke", "--notch", "-o",
       "--raw", "--png", "--repeat", "--quality", "--stations"},
      false},
     vx::cli::Measure},
    {"write",
     {{"--port", "--baud", "--station", "--timeout-ms", "--param", "--value"}, false},
     vx::cli::Write},
    {"peaks",
     {{"--raw", "--notch", "--written"}, false, {"--json"}, {}, 0, 1},
     [](const vx::cli::CommandLine& line, int, char**) { return vx::cli::Peaks(line); }},
    {"preview",
     {{"-o", "--raw", "--mode", "--torque", "--stroke", "--notch", "--ampid"},
      false,
      {},
      {"--with-notch"},
      0,
      1},
     [](const vx::cli::CommandLine& line, int, char**) { return vx::cli::Preview(line); }},
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        PrintUsage(args.empty() ? stderr : stdout);
        return args.empty() ? vx::cli::kUsage : 0;
    }
    if (args[0] == "--version") {
        std::printf("vexolan-cli %s\n", vx::kVersion);
        return 0;
    }
    const std::string name = args[0];
    args.erase(args.begin());
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (name == c.name) command = &c;
    int status = vx::cli::kUsage;
    if (!command) {
        std::fprintf(stderr, "vexolan-cli: unknown command '%s'\n", name.c_str());
    } else {
        std::string error;
        const auto line = vx::cli::ParseCommandLine(args, command->syntax, error);
        status = line ? command->run(*line, argc, argv) : vx::cli::Usage(error);
    }
    if (status == vx::cli::kUsage) PrintUsage(stderr);
    return status;
}
