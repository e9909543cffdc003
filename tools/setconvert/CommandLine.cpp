/*
 * Turns the argument list into an Options value with one mode, or throws UsageError. The words are
 * first sorted into flags, values and operands, then combinations that contradict each other are
 * refused, and last the mode is chosen and the operands go into the fields for that mode. A
 * request for help or the version leaves before the second step. Later steps tell from the value
 * alone whether an option with a value was given, so the first step must not accept an empty
 * string or a zero.
 */
#include "CommandLine.h"

#include <optional>

#include "platform/HeldFolder.h"

namespace orvane::setconvert {
namespace {

// A lone "-" counts as an operand. A longer word that begins with a dash needs "--" somewhere
// before it to be taken as a file, for example one named -old.set.
bool isOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The value of `name` at args[i], given as "--name VALUE" or "--name=VALUE";
// nullopt when args[i] is another option. Advances i past a separate value.
std::optional<std::string> valueOption(const std::vector<std::string>& args, std::size_t& i,
                                       const std::string& name, const char* what) {
    const std::string& arg = args[i];
    std::string value;
    if (arg == name) {
        if (i + 1 == args.size()) {
            throw UsageError("option " + name + " needs " + what);
        }
        // The next word is taken whatever it looks like, so that "--files-from -" works; it also
        // means that "--out-dir --json" names a folder called --json. Moving the caller's index
        // keeps readWords from reading the value again as an operand.
        value = args[++i];
    } else if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
    } else {
        // The index is untouched here, so that readWords can try the next option name on the same
        // word.
        return std::nullopt;
    }
    // Refused in both forms, "--out-dir=" as well as a separate empty word. The checks further
    // down take empty() to mean that the option was not given, so an empty value let through would
    // be silently ignored.
    if (value.empty()) {
        throw UsageError("option " + name + " needs " + what);
    }
    return value;
}

// -j N, -jN, --jobs N, --jobs=N: a number of files at a time, 1 to kMostJobs.
std::optional<unsigned> jobsOption(const std::vector<std::string>& args, std::size_t& i) {
    const std::string& arg = args[i];
    std::optional<std::string> value;
    // The joined form has to be longer than -j itself, so the rest is never empty. --jobs does not
    // match, as its second character is a dash. With -j=4 the value becomes "=4", which the digit
    // check refuses.
    if (arg.size() > 2 && arg.rfind("-j", 0) == 0) {
        value = arg.substr(2);
    } else if (arg == "-j") {
        value = valueOption(args, i, "-j", "a number of files at a time");
    } else {
        value = valueOption(args, i, "--jobs", "a number of files at a time");
    }
    if (!value) return std::nullopt;
    unsigned jobs = 0;
    for (const char digit : *value) {
        // The limit is tested before each multiplication, so jobs never exceeds 256 * 10 + 9 =
        // 2569 and cannot wrap around, however many digits there are. With 3000 it goes 3, 30,
        // 300, and the last zero finds 300 above 256 and ends the loop.
        if (digit < '0' || digit > '9' || jobs > kMostJobs) {
            // One above the limit marks the value as unusable, so letters and signs end in the
            // same error as too large a number.
            jobs = kMostJobs + 1;
            break;
        }
        jobs = jobs * 10 + static_cast<unsigned>(digit - '0');
    }
    // A number such as 300 leaves the loop without being caught there, as no further digit follows
    // it. Zero is refused because Options uses 0 for a count that was not given; leading zeros
    // pass, 007 being 7.
    if (jobs == 0 || jobs > kMostJobs) {
        throw UsageError("option --jobs needs a number from 1 to " + std::to_string(kMostJobs) +
                         ", not " + *value);
    }
    return jobs;
}

}  // namespace

namespace {

// What the words of the command line say, before the mode is chosen.
struct Words {
    Options options;
    bool help = false;
    bool version = false;
    // The three reading modes are separate flags and are not written to the mode at once, so that
    // giving two of them can be noticed and refused instead of the last one winning.
    bool inspect = false;
    bool explain = false;
    bool compare = false;
    // Kept in the order given, which tells IN from OUT and A from B.
    std::vector<std::string> operands;
};

// Goes through the words once from left to right, and the first matching branch takes the word.
// Flags have to match in full, so -nf or --json=1 ends as an unknown option. A flag given twice
// changes nothing, and of a repeated value option the last value holds.
Words readWords(const std::vector<std::string>& args) {
    Words words;
    Options& options = words.options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Tested before isOption, which would make it an operand because it does not start with a
        // dash. After "--" it is a path like any other word.
        if (!optionsEnded && arg == "/?") {
            words.help = true;  // as Windows programs take it
        } else if (optionsEnded || !isOption(arg)) {
            words.operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            words.help = true;
        } else if (arg == "--version" || arg == "-V") {
            words.version = true;
        } else if (arg == "--inspect") {
            words.inspect = true;
        } else if (arg == "--explain") {
            words.explain = true;
        } else if (arg == "--compare") {
            words.compare = true;
        } else if (arg == "--summary") {
            options.summary = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--recursive" || arg == "-r") {
            options.recursive = true;
        } else if (arg == "--no-clobber" || arg == "-n") {
            options.noClobber = true;
        } else if (arg == "--force" || arg == "-f") {
            options.force = true;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--in-place") {
            options.inPlace = true;
        } else if (arg == "--null" || arg == "-0") {
            options.nullSeparated = true;
        } else if (auto dir = valueOption(args, i, "--out-dir", "a folder")) {
            options.outDir = *dir;
        } else if (auto list =
                       valueOption(args, i, "--files-from", "a file (- for standard input)")) {
            options.filesFrom = *list;
        } else if (auto keep = valueOption(args, i, "--keep-working-files", "a folder")) {
            options.keepWorkingFiles = *keep;
        } else if (auto logs = valueOption(args, i, "--log-folder", "a folder")) {
            options.logFolder = *logs;
        } else if (auto report = valueOption(args, i, "--report", "a file")) {
            options.report = *report;
        } else if (auto jobs = jobsOption(args, i)) {
            options.jobs = *jobs;
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    return words;
}

// The options that do not go with --inspect or with one another.
void refuseWhatDoesNotGoTogether(const Words& words) {
    const Options& options = words.options;
    // The first check that fails throws, so the order of the checks decides which message a
    // command line with several conflicts gets.
    if (options.inPlace && !options.outDir.empty()) {
        throw UsageError("--in-place and --out-dir do not go together");
    }
    if (options.inPlace && options.noClobber) {
        throw UsageError("--in-place and --no-clobber do not go together");
    }
    if (options.force && options.noClobber) {
        throw UsageError("--force and --no-clobber do not go together");
    }
    if (options.nullSeparated && options.filesFrom.empty()) {
        throw UsageError("--null goes with --files-from");
    }
    const bool batch = !options.outDir.empty() || options.inPlace;
    // Each flag counts as 0 or 1, so a sum above 1 means at least two modes. The message names two
    // of them: --explain with --compare gives "--explain and --compare", and all three give
    // "--inspect and --compare".
    if (int{words.inspect} + int{words.explain} + int{words.compare} > 1) {
        throw UsageError(std::string(words.inspect ? "--inspect" : "--explain") + " and " +
                         (words.compare ? "--compare" : "--explain") + " do not go together");
    }
    // --inspect, --explain and --compare read files and write none.
    const std::string reading = words.inspect   ? "--inspect"
                                : words.explain ? "--explain"
                                                : "--compare";
    // With none of the three flags given, the name above still comes out as --compare, so it may
    // be used only where readsOnly holds, as in the messages below.
    const bool readsOnly = words.inspect || words.explain || words.compare;
    if (readsOnly && batch) {
        throw UsageError(reading + " and " + (options.inPlace ? "--in-place" : "--out-dir") +
                         " do not go together");
    }
    // Stands before the return below so that it holds for conversions too, not only for --explain
    // and --compare.
    if (!words.inspect && options.summary) {
        throw UsageError("--summary goes with --inspect");
    }
    if (!readsOnly) {
        return;
    }
    if (words.compare && (options.recursive || !options.filesFrom.empty())) {
        throw UsageError(std::string(options.recursive ? "--recursive" : "--files-from") +
                         " goes with --inspect or --explain, not --compare");
    }
    // Pairs whether an option was given with its name; the first one given is reported. Only the
    // first entry spells out std::pair, and the others take their type from it. A nonzero jobs
    // means given, because jobsOption refuses 0. A new option that only a conversion can use
    // belongs in this list.
    for (const auto& [given, name] : {std::pair{options.noClobber, "--no-clobber"},
                                      {options.force, "--force"},
                                      {options.dryRun, "--dry-run"},
                                      {options.quiet, "--quiet"},
                                      {!options.report.empty(), "--report"},
                                      {!options.keepWorkingFiles.empty(), "--keep-working-files"},
                                      {!options.logFolder.empty(), "--log-folder"},
                                      {options.jobs != 0, "--jobs"}}) {
        if (given) {
            throw UsageError(std::string(name) + " goes with a conversion, not " + reading);
        }
    }
}

// IN OUT: the options of a batch or of --inspect do not go with it, and it
// takes exactly two operands.
Options convertMode(Words words) {
    Options& options = words.options;
    // Neither --in-place nor --out-dir can be set here, since parseCommandLine turns both into a
    // batch before it would call this.
    if (options.json) {
        throw UsageError("--json goes with --inspect, --out-dir or --in-place");
    }
    if (!options.report.empty()) {
        throw UsageError("--report goes with --out-dir DIR or --in-place");
    }
    if (!options.filesFrom.empty() || options.recursive) {
        throw UsageError(std::string(options.recursive ? "--recursive" : "--files-from") +
                         " goes with --out-dir DIR, --in-place or --inspect");
    }
    const std::vector<std::string>& operands = words.operands;
    // The counts are told apart only to give a fitting message. Past these three checks there are
    // exactly two operands, so both indexes below are valid.
    if (operands.empty()) {
        throw UsageError("no settings file given");
    }
    if (operands.size() == 1) {
        throw UsageError("missing the output file after " + operands[0]);
    }
    if (operands.size() > 2) {
        throw UsageError("one input and one output only; use --out-dir DIR for several files");
    }
    options.mode = Mode::Convert;
    options.in = operands[0];
    options.out = operands[1];
    return options;
}

}  // namespace

Options parseCommandLine(const std::vector<std::string>& args) {
    // Errors in single words are thrown here, before help is considered: --help with an unknown
    // option is a usage error, while --help with both --in-place and --out-dir DIR shows the help,
    // because combinations are checked only afterwards.
    Words words = readWords(args);
    Options& options = words.options;
    if (words.help || words.version) {
        options.mode = words.help ? Mode::Help : Mode::Version;
        return options;
    }
    refuseWhatDoesNotGoTogether(words);
    if (words.compare) {
        if (words.operands.size() != 2) {
            throw UsageError("--compare takes two settings files, A and B");
        }
        options.mode = Mode::Compare;
        options.in = words.operands[0];
        options.out = words.operands[1];
        return options;
    }
    // A batch has no flag of its own; --out-dir or --in-place is what asks for it. Without any of
    // these four options the command line is read as IN OUT.
    if (words.inspect || words.explain || !options.outDir.empty() || options.inPlace) {
        // A list alone is enough, and it may be given together with operands. An empty list is not
        // noticed here, as it is not read yet.
        if (words.operands.empty() && options.filesFrom.empty()) {
            throw UsageError("no settings files given");
        }
        // By now at most one of inspect and explain is set, and neither together with a batch
        // option, so the order of this choice hides no conflict.
        options.mode = words.inspect ? Mode::Inspect : words.explain ? Mode::Explain : Mode::Batch;
        options.files = words.operands;
        return options;
    }
    // The reference options points into words, so it must not be used after this move.
    return convertMode(std::move(words));
}

// The compiler joins the neighbouring literals, and the one call near the end puts in the
// temporary folder's text at run time, so the sentence around it has to fit what it returns.
// Nothing is derived from readWords: a changed option or conflict has to be written here by hand
// too. Continuation lines of a description are indented by 20 spaces.
std::string helpText() {
    return "Usage: setconvert [-n | -f] [--dry-run] IN OUT\n"
           "       setconvert --out-dir DIR [OPTIONS] FILE|FOLDER...\n"
           "       setconvert --in-place [OPTIONS] FILE|FOLDER...\n"
           "       setconvert --inspect [--summary] [--json] [-r] [--files-from LIST]\n"
           "                  FILE|FOLDER...\n"
           "       setconvert --explain [--json] [-r] [--files-from LIST] FILE|FOLDER...\n"
           "       setconvert --compare [--json] A B\n"
           "       setconvert -h | --help | /?\n"
           "       setconvert -V | --version\n"
           "\n"
           "Converts device settings files (.set) to the newest software version of their\n"
           "device line.\n"
           "\n"
           "  IN OUT            convert IN, write the result to OUT and print the result\n"
           "                    text\n"
           "  --out-dir DIR     convert every FILE into DIR under its own file name, going\n"
           "                    on past a file that fails; a line per file as it is done,\n"
           "                    then a summary; DIR is created when missing; an output may\n"
           "                    not be its own input (refused before anything is written)\n"
           "  --in-place        convert every FILE where it is, keeping the original as\n"
           "                    FILE.bak (whole and on the disk before FILE is converted;\n"
           "                    a FILE.bak that is not FILE's copy fails that file, one\n"
           "                    that is, left by a stopped run, is kept); a file with\n"
           "                    nothing to convert is left as it is\n"
           "  --inspect         show the version, device, checksum, validity and conversion\n"
           "                    chain of every FILE; writes no file and no log\n"
           "  --explain         show what a conversion of every FILE would do, from the\n"
           "                    library's own rules applied to it: each step and rule with\n"
           "                    the bytes before and after, the device's own settings that\n"
           "                    it would reset (first, marked *) and where the settings\n"
           "                    would move; writes no file and no log\n"
           "  --compare A B     the header fields and the settings bytes that differ\n"
           "                    between A and B; A of an older version of B's family is\n"
           "                    converted in memory first (said so), which checks that B\n"
           "                    is A's conversion; exit status 0 when the same, 1 when\n"
           "                    they differ; writes no file and no log\n"
           "  --summary         with --inspect: how many files of each version there are,\n"
           "                    how many are valid and what a conversion would make of\n"
           "                    them, instead of each file\n"
           "  FOLDER            every *.set file in it, the suffix in any case (not\n"
           "                    convert_log.log, nothing that is not a regular file); a\n"
           "                    folder that cannot be read fails the run; on Windows FILE\n"
           "                    may hold * and ?\n"
           "  -r, --recursive   FOLDERs with their subfolders; their outputs go to the same\n"
           "                    subfolders of DIR\n"
           "  --files-from LIST the paths in LIST, one per line (- reads standard input);\n"
           "                    UTF-8 or UTF-16 (by its byte-order mark)\n"
           "  -0, --null        the paths in LIST end in NUL bytes (find -print0), not in\n"
           "                    line ends; without it a NUL in LIST is refused\n"
           "  -n, --no-clobber  keep an output that exists (reported \"kept, exists\")\n"
           "  -f, --force       replace an output that holds the settings file of another\n"
           "                    device too (without it that file is kept and its input\n"
           "                    fails: another device name or ID in its header)\n"
           "  --dry-run         say what would happen to each file, also each output that\n"
           "                    could not be written; write nothing\n"
           "  -q, --quiet       print only failures (once each) and the summary\n"
           "  --report FILE     write every file's outcome to FILE at the end, however the\n"
           "                    run ends (Ctrl-C, SIGTERM, SIGHUP too), in place of the\n"
           "                    old FILE as a whole: a workbook (every cell text as it is)\n"
           "                    when FILE ends in .xlsx, CSV when in .csv, else JSON\n"
           "  --log-folder LOGS the library's log of the conversions goes to\n"
           "                    LOGS/convert_log.log (made when missing) instead of the\n"
           "                    output's folder\n"
           "  --keep-working-files WORK\n"
           "                    keep the working files of the conversions in WORK\n"
           "  -j, --jobs N      convert N files at a time, each in a process of its own\n"
           "                    (default: one per processor the program may use; 1 with\n"
           "                    --dry-run or --keep-working-files); lines, report and\n"
           "                    outputs are the same as one after another, in the order\n"
           "                    of the files. Processes that cannot be started mean fewer,\n"
           "                    down to none (said once); a temporary folder that holds\n"
           "                    fewer conversions at a time means fewer (said each time),\n"
           "                    down to one; a process that dies fails its file, as it left\n"
           "                    it; the processes end with the run, however it ends (a\n"
           "                    second Ctrl-C, SIGTERM or SIGHUP kills those that still\n"
           "                    hold a file after half a second, one that hangs too)\n"
           "  --json            print one JSON document on standard output instead of text\n"
           "                    (with --inspect, --explain, --compare, --out-dir or\n"
           "                    --in-place)\n"
           "  --                end of the options: what follows are files\n"
           "  -h, --help, /?    show this help\n"
           "  -V, --version     show the library's version text\n"
           "\n"
           "Exit status: 0 when every file went through (converted, copied unchanged when\n"
           "there was nothing to convert, or kept; with --inspect: is valid), 1 when a file\n"
           "failed, a folder could not be read or an output could not be written (a full\n"
           "disk stops the run), 2 for a usage error or an output that is its own input,\n"
           "130 when stopped by Ctrl-C (after the files in hand; the files done are\n"
           "reported; a second Ctrl-C, SIGTERM or SIGHUP ends the program and its\n"
           "processes within a second, the files done told and reported), 141 when the\n"
           "standard output was closed (the run stops, the files done are reported).\n"
           "A conversion appends its trace to convert_log.log in the output's folder. Its\n"
           "working files go to a private folder of the run, which holds one file's at a\n"
           "time, in " +
           privateTemporaryFolderText("setconvert") +
           ";\n"
           "it is removed at the end (also on a second Ctrl-C or SIGTERM; a run that was\n"
           "killed leaves one that the next run removes). An output, a backup and the\n"
           "report are put on the disk, with the folders made for them, before a line\n"
           "reports them done.\n";
}

}  // namespace orvane::setconvert
