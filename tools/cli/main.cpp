// vexolan-cli: the measurement core from a terminal, through the same code as the window.
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/version.h"
#include "tools/cli/commands.h"

namespace {

// What several commands' help texts share.
const char* const kStoredConditions =
    "  --mode M           stored with the result: mode 0 normal, 1 up-down (default 0)\n"
    "  --torque T         torque in %, 0..200 (default 50)\n"
    "  --stroke S         allowed stroke in motor revolutions, 0..30 (default 3)\n"
    "  --notch N          notch filter 0 invalid, 1 valid (default 0)\n"
    "  --ampid ID         identification code 0..65535, decimal or 0x hexadecimal (default 0)\n";
// measure and write both put this block in their help. The other two shared blocks serve commands
// that work on files. measure spells out its own mode, torque, stroke and notch lines instead of
// reusing kStoredConditions, because its ranges start higher: torque at 1 and stroke at 1, where
// the stored conditions allow 0.
const char* const kLinkOptions =
    "  --port PORT        COM1..COM8 (its device from [Ports] of registry.ini) or a device path\n"
    "  --baud B           9600, 19200 or 38400\n"
    "  --station S        1..31\n"
    "  --timeout-ms MS    reply time-out in milliseconds, 1..600000\n"
    "                     Each of these left out comes from servo.set in the product folder, as\n"
    "                     the window takes it at start; one line on standard error says where\n"
    "                     each value taken so came from.\n";
// Shared by the commands that never address the amplifier or the history. measure, write and
// history end their help with their own exit status text, since their status 2 covers other
// failures, and measure and write also use 3. A command that gains a new status needs its own text
// here too.
const char* const kFileStatus =
    "exit status: 0 done; 1 usage error, also an output name whose extension is refused (nothing\n"
    "  is written); 2 bad input or a file that could not be written\n";

// Every command's usage lines, help and options. The usage lines are written here once: the
// overview lists them all.
struct Command {
    // The word typed on the command line, compared exactly and with case. It must be unique in the
    // table, since Find stops at the first match. It can't be help, -h, --help, --version or
    // --lang, because main handles those before it looks here.
    const char* name;
    // Complete lines with indent, program name and closing newline, because they are printed as
    // they stand. A command with several forms, such as history, holds them all in this one
    // string.
    const char* synopsis;
    // A list of parts, so that a shared block can stand between a command's own texts. The parts
    // are printed in order with nothing between them, so each one has to end with its own newline.
    std::vector<const char*> help;
    // What ParseCommandLine accepts after the command name. Options with a value come first, then
    // a bool that is true for the commands whose usage takes exactly one file, then options
    // without a value, then options that may be repeated, then the least and greatest number of
    // plain arguments. For history that is 1 to 3: "check" alone is one, "note ID TEXT" is three.
    // --lang is missing on purpose, since main adds it for every command.
    vx::cli::CommandSyntax syntax;
    // A plain function pointer, so a lambda in the table must not capture anything. The lambdas
    // adapt commands that need only the parsed line and drop argc and argv; the other commands are
    // entered directly and receive both. The returned value becomes the exit status of the
    // process.
    int (*run)(const vx::cli::CommandLine& line, int argc, char** argv);
};

// The order here is the order in which the usage overview lists the commands. A new entry is
// enough for a command to be found, parsed, run and shown in both help forms; nothing in main
// names a single command.
const Command kCommands[] = {
    {"compute",
     "  vexolan-cli compute SAMPLES.csv -o OUT.bod|OUT.csv [--mode M] [--torque T] [--stroke S]\n"
     "                      [--notch N] [--ampid ID]\n",
     {"Computes the response from an acquisition table (128 lines of 9 numbers) and writes it as\n"
      "the window saves a result.\n"
      "  -o OUT             by its extension: bod or BOD a Bode diagram file, csv or CSV the CSV\n"
      "                     export\n",
      kStoredConditions, kFileStatus},
     {{"-o", "--mode", "--torque", "--stroke", "--notch", "--ampid"}, true},
     [](const vx::cli::CommandLine& line, int, char**) { return vx::cli::Compute(line); }},
    {"render",
     "  vexolan-cli render FILE.bod -o CHART.png\n",
     {"Draws the 500 x 400 chart of a Bode diagram file as the window draws it after opening the\n"
      "file, without the cursor.\n"
      "  -o CHART.png       the picture; the extension must be png or PNG\n",
      kFileStatus},
     {{"-o"}, true},
     vx::cli::Render},
    {"export",
     "  vexolan-cli export FILE.bod -o OUT.csv\n",
     {"Writes the CSV export of a Bode diagram file, as a freshly started window exports it after\n"
      "opening the file.\n"
      "  -o OUT.csv         the export; the extension must be csv or CSV\n",
      kFileStatus},
     {{"-o"}, true},
     [](const vx::cli::CommandLine& line, int, char**) { return vx::cli::Export(line); }},
    {"print",
     "  vexolan-cli print FILE.bod -o PAGE.pdf\n",
     {"Writes the printed page of a Bode diagram file as a PDF, as the window prints it to a PDF\n"
      "file after opening the file: A4, 300 dots per inch.\n"
      "  -o PAGE.pdf        the page; the extension must be pdf or PDF\n",
      kFileStatus},
     {{"-o"}, true},
     vx::cli::Print},
    {"info",
     "  vexolan-cli info FILE.bod\n",
     {"Prints the conditions, the identification code, the number of plotted points and the first\n"
      "and last frequency of a Bode diagram file.\n",
      kFileStatus},
     {{}, true},
     [](const vx::cli::CommandLine& line, int, char**) { return vx::cli::Info(line); }},
    {"compare",
     "  vexolan-cli compare FILE.bod|SAMPLES.csv|Q.csv... -o CHART.png|CHART.svg|CHART.pdf [--diff]\n"
     "                      [--curves] [--notch-preview HZ:DB]\n",
     {"Overlays results in one chart, as the tuning workbench shows them: a Bode diagram file as its\n"
      "curve, or as the accurate response of NAME.samples.csv beside it when those are its own\n"
      "samples; acquisition tables (one or more, averaged) as their accurate response; a quality\n"
      "table of measure --quality with its coherence.\n"
      "  -o CHART           by its extension in either case: png 1000 x 700 pixels, svg or pdf\n"
      "                     1000 x 700 points\n"
      "  --diff             also each file's difference to the first, dashed\n"
      "  --curves           also the described curve beside each accurate response, dotted\n"
      "  --notch-preview HZ:DB\n"
      "                     also the first file with a notch filter of HZ (above 0, up to 1000000)\n"
      "                     and DB (0..40) applied, dash-dotted; decimals allowed\n",
      kFileStatus},
     {{"-o", "--notch-preview"},
      false,
      {"--diff", "--curves"},
      {},
      1,
      std::numeric_limits<std::size_t>::max()},
     vx::cli::Compare},
    {"response",
     "  vexolan-cli response SAMPLES.csv... -o OUT.csv|OUT.json|OUT.png|OUT.svg|OUT.pdf\n",
     {"Writes the accurate response of acquisition tables, every kept bin at its own frequency: of\n"
      "one table, or of all tables of all files averaged bin by bin.\n"
      "  -o OUT             by its extension: csv or CSV a table, json or JSON one line of JSON,\n"
      "                     png, svg or pdf (either case) the chart compare draws\n",
      kFileStatus},
     {{"-o"}, false, {}, {}, 1, std::numeric_limits<std::size_t>::max()},
     vx::cli::Response},
    {"measure",
     "  vexolan-cli measure [--port PORT] [--baud B] [--station S] [--timeout-ms MS] [--mode M]\n"
     "                      [--torque T] [--stroke S] [--notch N] -o OUT.bod|OUT.csv [--raw RAW.csv]\n"
     "                      [--png CHART.png] [--repeat N] [--quality Q.csv]\n"
     "                      [--history PATH|--no-history]\n"
     "  vexolan-cli measure [--port PORT] --stations S,S,... -o DIR [--repeat N] [...]\n",
     {"Runs one analysis on the amplifier, as the window runs it: the motor is excited three times.\n"
      "Writes the result and keeps its samples beside it (NAME.samples.csv).\n",
      kLinkOptions,
      "  --mode M           excitation mode 0 normal, 1 up-down (default 0)\n"
      "  --torque T         excitation torque in %, 1..200 (default 50)\n"
      "  --stroke S         allowed stroke in motor revolutions, 1..30 (default 3)\n"
      "  --notch N          notch filter 0 invalid, 1 valid (default 0)\n"
      "  -o OUT             the result by its extension: bod or BOD a Bode diagram file, csv or CSV\n"
      "                     the CSV export; with --stations a folder that exists\n"
      "  --raw RAW.csv      the acquisition table there, in place of NAME.samples.csv\n"
      "  --png CHART.png    also the 500 x 400 chart\n"
      "  --repeat N         N analyses in a row, 1..100, averaged\n"
      "  --quality Q.csv    also each plotted point with its coherence\n"
      "  --stations S,S,... these stations one after another, each 1..31 and each once, into\n"
      "                     DIR/station-NN.bod; not with --station, --raw, --png or --quality\n"
      "  --history PATH     keep each analysis in this history database instead of\n"
      "                     $XDG_DATA_HOME/vexolan/history.sqlite (~/.local/share when unset)\n"
      "  --no-history       keep nothing in the history\n"
      "Each completed analysis, each one of --repeat and --stations, is kept in the history with\n"
      "its samples (see vexolan-cli history); when that fails, one warning says so and the\n"
      "measurement goes on without it.\n"
      "exit status: 0 done; 1 usage error (nothing is sent); 2 bad input, a link failure or a file\n"
      "  that could not be written; 3 the amplifier's status ended the analysis; 130 interrupted;\n"
      "  with --stations the highest status of its stations\n"},
     {{"--port", "--baud", "--station", "--timeout-ms", "--mode", "--torque", "--stroke", "--notch", "-o",
       "--raw", "--png", "--repeat", "--quality", "--stations", "--history"},
      false,
      {"--no-history"}},
     vx::cli::Measure},
    {"write",
     "  vexolan-cli write [--port PORT] [--baud B] [--station S] [--timeout-ms MS] --param NAME\n"
     "                    --value V\n",
     {"Writes one parameter into the amplifier. The protocol has no read-back: once the amplifier\n"
      "accepts the value it is recorded in written-settings.tsv of the configuration folder.\n",
      kLinkOptions,
      "  --param NAME       notch1-freq, notch2-freq, antires0..antires3 (V a frequency in Hz such\n"
      "                     as 123.4), or notch1-depth, notch2-depth (V a depth in dB, 0..40)\n"
      "  --value V          the value\n"
      "exit status: 0 the amplifier accepted the write; 1 usage error (nothing is sent); 2 a link\n"
      "  failure; 3 the amplifier refused the write\n"},
     {{"--port", "--baud", "--station", "--timeout-ms", "--param", "--value"}, false},
     vx::cli::Write},
    {"history",
     "  vexolan-cli history list [--station N] [--since DATE] [--until DATE] [--json]\n"
     "  vexolan-cli history show ID [--json]\n"
     "  vexolan-cli history export ID -o NAME.bod\n"
     "  vexolan-cli history note ID TEXT\n"
     "  vexolan-cli history delete ID\n"
     "  vexolan-cli history trend --station N|--code N [--since DATE] [--until DATE]\n"
     "                            [--threshold P] [-o OUT.csv|OUT.json|OUT.png|OUT.svg|OUT.pdf]\n"
     "                            [--json]\n"
     "  vexolan-cli history check\n",
     {"The analyses kept in the history: every one measure completed, with its samples.\n"
      "  list               newest first: id, time (UTC), station, amplifier code, the strongest\n"
      "                     resonance and the note; --json: {\"analyses\":[{\"id\",\"time\",\"port\",\n"
      "                     \"device\",\"station\",\"amplifier_code\",\"resonance_hz\",\"note\"}]}\n"
      "  show ID            everything kept of one analysis but its numbers\n"
      "  export ID          the analysis as a Bode diagram file, computed again from its samples,\n"
      "                     with NAME.samples.csv beside it\n"
      "  note ID TEXT       sets the analysis's note\n"
      "  delete ID          deletes it\n"
      "  trend              the resonances and anti-resonances of one station's (or one amplifier\n"
      "                     code's) analyses, oldest first, as CSV (id,time,kind,frequency_hz,\n"
      "                     gain_db) or JSON, or -o a chart (png, svg, pdf) of their frequencies\n"
      "                     and gains over time; a line starting \"warning:\" on standard error\n"
      "                     (and \"warning\" in the JSON, a caption in the chart) when the\n"
      "                     strongest resonance moved more than P % (default 5) from the first\n"
      "                     analysis of the span\n"
      "  check              the database's integrity\n"
      "  --station N        1..31\n"
      "  --code N           amplifier code 0..65535, decimal or 0x hexadecimal (trend, in place\n"
      "                     of --station)\n"
      "  --since, --until   dates as YYYY-MM-DD (UTC), both days included\n"
      "  --history PATH     the database (default $XDG_DATA_HOME/vexolan/history.sqlite)\n"
      "exit status: 0 done; 1 usage error; 2 no such analysis, a file that could not be written, or\n"
      "  a fault check found\n"},
     {{"--station", "--code", "--since", "--until", "-o", "--history", "--threshold"},
      false,
      {"--json"},
      {},
      1,
      3},
     vx::cli::History},
    {"peaks",
     "  vexolan-cli peaks FILE.bod [--json] [--written notch1=HZ:DB,notch2=HZ:DB,antires0=HZ,...]\n"
     "  vexolan-cli peaks --raw SAMPLES.csv [--notch N] [--json] [--written ...]\n",
     {"Lists the resonances and anti-resonances of a result that stand out by at least 3 dB,\n"
      "strongest first, and the settings they suggest, named as write's --param takes them. A Bode\n"
      "diagram file with its own samples beside it (NAME.samples.csv) is taken by their accurate\n"
      "response, otherwise by its curve; one line on standard error says which.\n"
      "  --raw SAMPLES.csv  acquisition tables in place of FILE.bod, several averaged\n"
      "  --notch N          with --raw: 1 when the written notches acted in that measurement\n"
      "  --json             one line of JSON in place of the table\n"
      "  --written SETTINGS what is written in the amplifier: any of notch1=HZ:DB, notch2=HZ:DB\n"
      "                     and antires0=HZ .. antires3=HZ once each, separated by commas\n",
      kFileStatus},
     {{"--raw", "--notch", "--written"}, false, {"--json"}, {}, 0, 1},
     [](const vx::cli::CommandLine& line, int, char**) { return vx::cli::Peaks(line); }},
    {"preview",
     "  vexolan-cli preview FILE.bod --with-notch HZ:DB [--with-notch HZ:DB] -o OUT.bod|OUT.csv\n"
     "  vexolan-cli preview --raw SAMPLES.csv --with-notch HZ:DB [--with-notch HZ:DB] -o OUT.bod|OUT.csv\n"
     "                      [--mode M] [--torque T] [--stroke S] [--notch N] [--ampid ID]\n",
     {"Writes a result as it would look with notch filters written: a Bode diagram file's curve with\n"
      "the filters spread over its points as the computation's means spread them, or the response\n"
      "of an acquisition table with the filters acting on every bin.\n"
      "  --with-notch HZ:DB a notch filter, HZ above 0 and up to 1000000, DB 0..40, decimals\n"
      "                     allowed; once or twice\n"
      "  -o OUT             by its extension: bod or BOD a Bode diagram file, csv or CSV the CSV\n"
      "                     export\n"
      "  --raw SAMPLES.csv  one acquisition table in place of FILE.bod; only with it:\n",
      kStoredConditions, kFileStatus},
     {{"-o", "--raw", "--mode", "--torque", "--stroke", "--notch", "--ampid"},
      false,
      {},
      {"--with-notch"},
      0,
      1},
     [](const vx::cli::CommandLine& line, int, char**) { return vx::cli::Preview(line); }},
};

// The stream is a parameter because the same text serves two cases: standard output with status 0
// when help was asked for, standard error with the usage status when no command was given.
void PrintUsage(std::FILE* out) {
    std::fputs("usage:\n", out);
    for (const Command& c : kCommands) std::fputs(c.synopsis, out);
    // Only what belongs to no single command stands here: the help and version forms, --lang, and
    // the exit statuses in summary. The statuses repeat what the commands' own help says, so a
    // change to one has to be made in both places.
    std::fputs(
        "  vexolan-cli help [COMMAND]\n"
        "  vexolan-cli --help\n"
        "  vexolan-cli --version\n"
        "  --lang en|zh       before or after COMMAND: the language of the amplifier's and the\n"
        "                     analysis's messages, zh (Chinese) by default, en English; also\n"
        "                     VEXOLAN_LANG=en|zh, which --lang overrides. Files do not change.\n"
        "exit status: 0 done, 1 usage error (nothing is sent or written, also when an output name's\n"
        "  extension is refused), 2 bad input or a file that could not be written;\n"
        "  measure and write: 2 also on a link failure, 3 when the amplifier's status ended the\n"
        "  analysis or refused the write, 130 when an analysis was interrupted;\n"
        "  measure --stations: the highest status of its stations\n"
        "A command's options: vexolan-cli COMMAND --help, or vexolan-cli help COMMAND.\n",
        out);
}

// Serves both "help COMMAND" and "COMMAND --help", so the two print the same text.
void PrintHelp(const Command& command) {
    // The synopsis already ends with a newline, so the one in the format leaves an empty line
    // before the description.
    std::printf("usage:\n%s\n", command.synopsis);
    // The parts go through fputs and not as a printf format, because several contain bare percent
    // signs, as in "torque in %, 0..200".
    for (const char* part : command.help) std::fputs(part, stdout);
}

// Returns a pointer into the constant table, valid for the whole run, or null for an unknown name.
// Callers test for null before they use it.
const Command* Find(const std::string& name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    // No abbreviations or near matches: "Info" or "inf" ends here just as a misspelt word does.
    return nullptr;
}

// After a usage error's one line: where the help is.
void PrintHint(const std::string& helpCommand) {
    // helpCommand comes without --help, which is added here: "vexolan-cli info" gives "see
    // 'vexolan-cli info --help'". For an error that belongs to no known command, callers pass just
    // "vexolan-cli", which points to the overview.
    std::fprintf(stderr, "see '%s --help'\n", helpCommand.c_str());
}

// For usage errors that main finds itself. It returns the status so that a caller can report and
// leave in one return statement. Errors found inside a command take the other way, at the end of
// main, where only the hint is added.
int UsageWithHint(const std::string& message, const std::string& helpCommand) {
    vx::cli::Usage(message);
    PrintHint(helpCommand);
    return vx::cli::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // A copy without the program name. The steps below erase from it as they consume words, while
    // argv stays whole for the commands that receive it.
    std::vector<std::string> args(argv + 1, argv + argc);
    // --lang before the command; one among the command's options wins over it.
    std::optional<std::string> lang;
    // A loop, so a repeated option is accepted and the last one wins: "--lang en --lang zh info
    // F.bod" leaves lang at zh and args at "info F.bod". The value is only stored here and is
    // judged by ChooseLanguage further down, so help and version output don't depend on it.
    while (!args.empty() && args[0] == "--lang") {
        // Has to come before args[1] is read, since --lang may be the last word.
        if (args.size() < 2) return UsageWithHint("--lang needs a value", "vexolan-cli");
        lang = args[1];
        // Removes the option and its value together, so that args[0] is again the next word to
        // examine, either another --lang or the command.
        args.erase(args.begin(), args.begin() + 2);
    }
    // Also reached when only --lang and its value were given. From here on args[0] exists, which
    // the tests below rely on.
    if (args.empty()) {
        PrintUsage(stderr);
        return vx::cli::kUsage;
    }
    // The bare word help counts only when it stands alone; with a word after it, it goes on to the
    // branch for one command's help. After -h or --help any further words are ignored.
    if (args[0] == "-h" || args[0] == "--help" || (args[0] == "help" && args.size() == 1)) {
        PrintUsage(stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("vexolan-cli %s\n", vx::kVersion);
        return 0;
    }
    // args[1] exists here, because help without a second word has already returned above.
    if (args[0] == "help") {
        const Command* command = Find(args[1]);
        // The name is checked before surplus words, so "help foo bar" complains about foo. The
        // hint then names the overview, as there is no command whose help could be shown.
        if (!command) return UsageWithHint("unknown command '" + args[1] + "'", "vexolan-cli");
        if (args.size() > 2) return UsageWithHint("unexpected argument " + args[2], "vexolan-cli " + args[1]);
        PrintHelp(*command);
        return 0;
    }
    const Command* command = Find(args[0]);
    if (!command) return UsageWithHint("unknown command '" + args[0] + "'", "vexolan-cli");
    // The parser is to see only what follows the command name. command points into the table and
    // not into args, so it stays valid.
    args.erase(args.begin());
    const std::string helpCommand = std::string("vexolan-cli ") + command->name;
    std::string error;
    // A copy, because the table is constant. Adding --lang here lets every command accept it among
    // its own options without listing it in its entry.
    vx::cli::CommandSyntax syntax = command->syntax;
    syntax.optionNames.push_back("--lang");
    auto line = vx::cli::ParseCommandLine(args, syntax, error);
    // An empty result means the words don't fit the syntax; error then holds the message. Nothing
    // of the command has run yet.
    if (!line) return UsageWithHint(error, helpCommand);
    // Answered before the language is chosen, so a bad value in --lang or in the environment can't
    // keep the help from being shown.
    if (line->help) {
        PrintHelp(*command);
        return 0;
    }
    // Replaces a value given before the command: "--lang en info F.bod --lang zh" ends with zh.
    // Without the count test, a line lacking the option would lose the value stored earlier.
    if (line->options.count("--lang")) lang = line->options["--lang"];
    // Both sources may be null: the first when --lang was given nowhere, the second when the
    // environment variable is unset. The pointer refers to the string inside lang, which outlives
    // the call.
    const auto language =
        vx::ChooseLanguage(lang ? &*lang : nullptr, std::getenv(vx::kLanguageVariable), error);
    // A refused language ends the run as a usage error before the command starts, so nothing has
    // been sent or written.
    if (!language) return UsageWithHint(error, helpCommand);
    // The commands find the choice in the parsed line, so it must be stored before run is called.
    line->language = *language;
    // argc and argv are the original ones, still with the program name and any leading --lang.
    // Options are to be taken from line, which has them parsed.
    const int status = command->run(*line, argc, argv);
    // A command can find usage errors that the syntax doesn't cover. It returns kUsage and leaves
    // the hint to this line, so it should neither print the hint itself nor use kUsage for another
    // kind of failure. Other statuses, such as 2 or 3, pass through without a hint.
    if (status == vx::cli::kUsage) PrintHint(helpCommand);
    return status;
}
