/*
 * Checks how parseCommandLine turns an argument list, given without the program's name, into
 * Options or a UsageError, and what helpText prints. Accepted lines are compared field by field;
 * refused lines run through one parameterised test that pairs the arguments with the exact
 * message. The help tests walk the text line by line for its layout and search it for the wording
 * of the platform. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace orvane::setconvert {
namespace {

using Args = std::vector<std::string>;

TEST(SetconvertCommandLine, ReadsEachUse) {
    Options convert = parseCommandLine({"in.set", "out.set"});
    EXPECT_EQ(convert.mode, Mode::Convert);
    EXPECT_EQ(convert.in, "in.set");
    EXPECT_EQ(convert.out, "out.set");

    // Options and files may be mixed: --json is still read as an option after two files, and "dir"
    // is used up as the value of --out-dir, so it must not turn up in files.
    Options batch = parseCommandLine({"--out-dir", "dir", "a.set", "b.set", "--json"});
    EXPECT_EQ(batch.mode, Mode::Batch);
    EXPECT_EQ(batch.outDir, "dir");
    EXPECT_EQ(batch.files, (Args{"a.set", "b.set"}));
    EXPECT_TRUE(batch.json);

    EXPECT_EQ(parseCommandLine({"--out-dir=dir", "a.set"}).outDir, "dir");

    Options inspect = parseCommandLine({"--inspect", "a.set", "b.set"});
    EXPECT_EQ(inspect.mode, Mode::Inspect);
    EXPECT_EQ(inspect.files, (Args{"a.set", "b.set"}));
    EXPECT_FALSE(inspect.json);

    // After "--" a name that starts with "-" is a file.
    EXPECT_EQ(parseCommandLine({"--inspect", "--", "-odd.set"}).files, (Args{"-odd.set"}));
    // A lone "-" is no option.
    EXPECT_EQ(parseCommandLine({"-", "out.set"}).in, "-");

    // --help and --version win over everything else on the line.
    EXPECT_EQ(parseCommandLine({"--inspect", "--help"}).mode, Mode::Help);
    EXPECT_EQ(parseCommandLine({"-h"}).mode, Mode::Help);
    // Without --version this line would be refused for its missing output file, as the usage cases
    // below show; the request for the version has to win over that check too.
    EXPECT_EQ(parseCommandLine({"in.set", "--version"}).mode, Mode::Version);
    EXPECT_EQ(parseCommandLine({"-V"}).mode, Mode::Version);
    EXPECT_EQ(parseCommandLine({"/?"}).mode, Mode::Help);
    // "/?" asks for help only while options are still being read. After "--" it is a plain operand
    // and becomes the input file.
    EXPECT_EQ(parseCommandLine({"--", "/?", "out.set"}).in, "/?");
}

TEST(SetconvertCommandLine, ReadsTheOptionsOfFieldWork) {
    Options batch = parseCommandLine({"-r", "-n", "-q", "--files-from", "list.txt",
                                      "--keep-working-files=work", "--out-dir", "out", "field"});
    EXPECT_EQ(batch.mode, Mode::Batch);
    EXPECT_TRUE(batch.recursive);
    EXPECT_TRUE(batch.noClobber);
    EXPECT_TRUE(batch.quiet);
    // -n is the short form of --no-clobber here, so it must leave dryRun alone.
    EXPECT_FALSE(batch.dryRun);
    EXPECT_EQ(batch.filesFrom, "list.txt");
    EXPECT_EQ(batch.keepWorkingFiles, "work");
    EXPECT_EQ(batch.files, (Args{"field"}));

    // A list alone is enough, standard input too.
    EXPECT_EQ(parseCommandLine({"--inspect", "--files-from", "-"}).filesFrom, "-");
    // These two options also go with the form of one input and one output, and must not turn the
    // run into a batch.
    Options dry = parseCommandLine({"--dry-run", "--no-clobber", "in.set", "out.set"});
    EXPECT_EQ(dry.mode, Mode::Convert);
    EXPECT_TRUE(dry.dryRun);
    EXPECT_TRUE(dry.noClobber);

    // --in-place selects the batch mode just as --out-dir does, but names no folder: outDir stays
    // empty, and inPlace tells the two kinds of batch apart.
    Options inPlace = parseCommandLine(
        {"--in-place", "--report", "run.csv", "--dry-run", "--json", "-r", "field"});
    EXPECT_EQ(inPlace.mode, Mode::Batch);
    EXPECT_TRUE(inPlace.inPlace);
    EXPECT_TRUE(inPlace.dryRun);
    EXPECT_TRUE(inPlace.json);
    EXPECT_EQ(inPlace.report, "run.csv");
    EXPECT_TRUE(inPlace.outDir.empty());
}

struct UsageCase {
    Args args;
    const char* message;
};

// googletest finds this overload through the namespace of UsageCase and shows the arguments of a
// failed case instead of the raw bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* out) {
    for (const std::string& arg : c.args) *out << arg << ' ';
}

class SetconvertUsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(SetconvertUsageError, NamesWhatIsWrong) {
    try {
        // A line that parses without an exception runs on into FAIL; an exception of another type
        // passes the handler and is reported by googletest as a failure.
        parseCommandLine(GetParam().args);
        FAIL() << "no UsageError";
    } catch (const UsageError& e) {
        // Both sides are C strings, so STREQ is needed to compare their characters; EXPECT_EQ
        // would compare the addresses.
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// Messages about a bad combination or a bad number use the long name even when the short one was
// typed: -r is reported as --recursive, -0 as --null. A missing value repeats the spelling on the
// line, so a final -j gives "option -j needs a number of files at a time". An empty value after
// "=" counts as missing. For --jobs, 0 and 257 lie just outside the range of 1 to 256, and -jx
// shows that the "x" is cut from the joined form. A reworded message has to be changed here as
// well.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SetconvertUsageError,
    ::testing::Values(
        UsageCase{{}, "no settings file given"},
        UsageCase{{"in.set"}, "missing the output file after in.set"},
        UsageCase{{"a", "b", "c"},
                  "one input and one output only; use --out-dir DIR for several files"},
        UsageCase{{"--bogus"}, "unknown option --bogus"},
        UsageCase{{"in.set", "out.set", "-x"}, "unknown option -x"},
        UsageCase{{"--out-dir"}, "option --out-dir needs a folder"},
        UsageCase{{"--out-dir=", "a.set"}, "option --out-dir needs a folder"},
        UsageCase{{"--out-dir", "dir"}, "no settings files given"},
        UsageCase{{"--inspect"}, "no settings files given"},
        UsageCase{{"--inspect", "--out-dir", "dir", "a.set"},
                  "--inspect and --out-dir do not go together"},
        UsageCase{{"--json", "in.set", "out.set"},
                  "--json goes with --inspect, --out-dir or --in-place"},
        UsageCase{{"-r", "in.set", "out.set"},
                  "--recursive goes with --out-dir DIR, --in-place or --inspect"},
        UsageCase{{"--files-from", "list", "out.set"},
                  "--files-from goes with --out-dir DIR, --in-place or --inspect"},
        UsageCase{{"--files-from"}, "option --files-from needs a file (- for standard input)"},
        UsageCase{{"-0", "--out-dir", "d", "a.set"}, "--null goes with --files-from"},
        UsageCase{{"--keep-working-files="}, "option --keep-working-files needs a folder"},
        UsageCase{{"--inspect", "--dry-run", "a.set"},
                  "--dry-run goes with a conversion, not --inspect"},
        UsageCase{{"--inspect", "-n", "a.set"},
                  "--no-clobber goes with a conversion, not --inspect"},
        UsageCase{{"--in-place", "--out-dir", "d", "a.set"},
                  "--in-place and --out-dir do not go together"},
        UsageCase{{"--in-place", "-n", "a.set"}, "--in-place and --no-clobber do not go together"},
        UsageCase{{"-f", "-n", "in.set", "out.set"}, "--force and --no-clobber do not go together"},
        UsageCase{{"--inspect", "--force", "a.set"},
                  "--force goes with a conversion, not --inspect"},
        UsageCase{{"--inspect", "--in-place", "a.set"},
                  "--inspect and --in-place do not go together"},
        UsageCase{{"--inspect", "--report", "r.csv", "a.set"},
                  "--report goes with a conversion, not --inspect"},
        UsageCase{{"--explain", "--out-dir", "d", "a.set"},
                  "--explain and --out-dir do not go together"},
        UsageCase{{"--explain", "--inspect", "a.set"},
                  "--inspect and --explain do not go together"},
        UsageCase{{"--explain", "--summary", "a.set"}, "--summary goes with --inspect"},
        UsageCase{{"--explain", "-j", "2", "a.set"},
                  "--jobs goes with a conversion, not --explain"},
        UsageCase{{"--explain"}, "no settings files given"},
        UsageCase{{"--compare", "a.set"}, "--compare takes two settings files, A and B"},
        UsageCase{{"--compare", "a.set", "b.set", "c.set"},
                  "--compare takes two settings files, A and B"},
        UsageCase{{"--compare", "-r", "a.set", "b.set"},
                  "--recursive goes with --inspect or --explain, not --compare"},
        UsageCase{{"--compare", "--explain", "a.set", "b.set"},
                  "--explain and --compare do not go together"},
        UsageCase{{"--report", "r.json", "in.set", "out.set"},
                  "--report goes with --out-dir DIR or --in-place"},
        UsageCase{{"-j", "0", "--out-dir", "o", "a.set"},
                  "option --jobs needs a number from 1 to 256, not 0"},
        UsageCase{{"--jobs=257", "--out-dir", "o", "a.set"},
                  "option --jobs needs a number from 1 to 256, not 257"},
        UsageCase{{"-jx", "--out-dir", "o", "a.set"},
                  "option --jobs needs a number from 1 to 256, not x"},
        UsageCase{{"--out-dir", "o", "a.set", "-j"}, "option -j needs a number of files at a time"},
        UsageCase{{"--inspect", "-j", "2", "a.set"},
                  "--jobs goes with a conversion, not --inspect"}));

// -j N, -jN, --jobs N and --jobs=N name how many files a batch converts at a
// time; none: one per core (0 here, chosen when the batch starts).
TEST(SetconvertCommandLine, JobsAreReadInEachSpelling) {
    // 0 arises only from leaving the option out; an explicit -j 0 is refused in the usage cases
    // above.
    EXPECT_EQ(parseCommandLine({"--out-dir", "o", "a.set"}).jobs, 0u);
    for (const Args& args :
         {Args{"-j", "4", "--out-dir", "o", "a.set"}, Args{"-j4", "--out-dir", "o", "a.set"},
          Args{"--jobs", "4", "--out-dir", "o", "a.set"},
          Args{"--jobs=4", "--in-place", "a.set"}}) {
        // Each list starts with the spelling it tries, so its first element is enough to tell the
        // failed one.
        EXPECT_EQ(parseCommandLine(args).jobs, 4u) << args.front();
    }
}

// --help fits a terminal of 80 columns, so that no option's text wraps under
// the next option; each text line stands in the column of the texts.
TEST(SetconvertCommandLine, HelpFitsEightyColumnsEachTextUnderItsOption) {
    constexpr std::size_t kWidest = 79;
    // Counted from 0 like the result of find_first_not_of: 20 blanks stand before the text.
    constexpr std::size_t kTextColumn = 20;
    const std::string help = helpText();
    std::size_t start = 0;
    bool inOptions = false;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        const std::string line = help.substr(start, end - start);
        // The walk counts on a newline at the very end of the help: start then equals help.size()
        // and the loop stops.
        start = end + 1;
        EXPECT_LE(line.size(), kWidest) << line;
        // rfind with position 0 can match only at the start of the line, which makes it a test for
        // a prefix. The column check is on from the "  IN OUT" line to the next empty line; lines
        // outside that block are held to the width alone.
        if (line.rfind("  IN OUT", 0) == 0) inOptions = true;
        if (line.empty()) inOptions = false;
        // Lines that open an entry carry the option or operand name in front and are passed over.
        // What is left are the continuation lines, whose first character other than a blank must
        // stand in the text column.
        if (!inOptions || line.rfind("  -", 0) == 0 || line.rfind("  IN", 0) == 0 ||
            line.rfind("  FOLDER", 0) == 0) {
            continue;
        }
        EXPECT_EQ(line.find_first_not_of(' '), kTextColumn) << line;
    }
}

// --help names the folder of the runs' working files as this system's users
// know it.
TEST(SetconvertCommandLine, HelpNamesTheFolderOfTheRunsInTheSystemsWords) {
    const std::string help = helpText();
#ifdef _WIN32
    // The newline in the searched text also fixes where the help breaks its line, so rewrapping
    // that sentence fails the test even when its words stay the same.
    EXPECT_NE(help.find("time, in %TEMP%\\setconvert;\n"), std::string::npos) << help;
    // The names used in the wording for the other systems must not appear in the Windows help.
    EXPECT_EQ(help.find("TMPDIR"), std::string::npos) << help;
    EXPECT_EQ(help.find("UID"), std::string::npos) << help;
#else
    EXPECT_NE(help.find("time, in setconvert-UID in the temporary folder (TMPDIR, else /tmp);\n"),
              std::string::npos)
        << help;
#endif
}

}  // namespace
}  // namespace orvane::setconvert
