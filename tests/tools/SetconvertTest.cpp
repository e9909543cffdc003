// The whole tool, run in-process on generated settings files: texts and JSON
// on its output stream, messages on its error stream, and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ConversionFolders.h"
#include "CoreForTools.h"
#include "InProcessRun.h"
#include "Setconvert.h"
#include "SettingsFileFixture.h"
#include "TestNames.h"
#include "driver/LibraryVersion.h"
#include "settingsfile/VersionCatalogue.h"

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::SettingsFileContent;

// The tests here generate settings files for named versions, run the tool on them inside the test
// process and compare its exit status, both captured texts and the files left behind. content()
// derives the header texts from the version, so an expected text can be built from the version
// alone. corruptedFile() supplies an input that must be refused, with the two checksums its
// message has to show. The Setconvert fixture holds the folders and the texts of the latest run,
// which the next run() replaces, so a test checks or copies them before it runs the tool again.
constexpr std::size_t kMeasInfoLength = 40;

// Gives a file description whose texts name the version: "2.08" yields the device name "PUMP 2.08"
// and the device ID "ID-2.08". The settings bytes are left to the fixture's default. A test that
// needs an unknown version sets versionField afterwards; version goes on deciding the layout.
SettingsFileContent content(const std::string& version) {
    SettingsFileContent c;
    c.version = version;
    c.deviceName = "PUMP " + version;
    c.deviceId = "ID-" + version;
    c.extraHeaderInfo = "XH " + version;
    c.measInfoLength = kMeasInfoLength;
    return c;
}

// Turns "2.08" into v2_08.set and "N1.03" into vN1_03.set. The name depends on nothing else, so a
// second input of the same version in the same folder has the same path.
std::string setName(const std::string& version) { return test::versionCaseName(version) + ".set"; }

// Builds the text expected after a single conversion, without the final newline, which the caller
// adds. Equal versions select the text for a file that needs no conversion. The comparison is
// exact, so a change of the tool's wording has to be made here too.
std::string resultText(const std::string& from, const std::string& to) {
    const std::string head = "Found version: " + from + "\nDevice name: PUMP " + from +
                             "\nDevice id: ID-" + from + "\n\n";
    return from == to ? head +
                            "The set file was not converted. Maybe this is already for the "
                            "last version..."
                      : head + "Succesfully converted to v" + to;
}

using test::hex16;

// A generated file with a flipped covered byte: its stored checksum is the
// original's, its computed one that of the changed block.
struct Corrupted {
    ByteVector bytes;
    // The value that stays in the file's checksum field, taken before the byte is flipped.
    std::uint16_t stored;
    std::uint16_t computed;
};

// Builds a valid file, then damages one settings byte without renewing the checksum. The version
// must be in the catalogue, because its entry supplies the header size, block size and checksum
// width used here.
Corrupted corruptedFile(const std::string& version) {
    const VersionEntry* entry = findEntryByName(version);
    Corrupted c{test::buildSettingsFile(content(version)), 0, 0};
    const auto header = static_cast<std::ptrdiff_t>(entry->headerSize);
    const auto size = static_cast<std::ptrdiff_t>(entry->settingsSize);
    // The block starts after the header and includes its own checksum field. For N1.05, with a
    // header of 62 and a block of 407, it is the file's bytes 62 to 468.
    ByteVector block(c.bytes.begin() + header, c.bytes.begin() + header + size);
    const auto width = static_cast<std::size_t>(entry->checksumWidth);
    // This has to come before the flip: afterwards the block no longer gives the checksum that was
    // written into the file.
    c.stored = test::blockChecksum(block, width);
    // The copy and the file get the same change at the same place, so the checksum computed from
    // the copy is the one the tool finds in the file. XOR with a mask that is not zero changes the
    // byte whatever it held. For N1.05 the file offset is 62 + 10 = 72.
    block[10] ^= 0x5A;
    c.bytes[static_cast<std::size_t>(header) + 10] ^= 0x5A;
    c.computed = test::blockChecksum(block, width);
    return c;
}

// Lists one level of an existing folder, subfolders included by name. A set makes the comparison
// independent of the order in which the file system returns the entries.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// GoogleTest makes a new fixture object for each test, so the folders_ object and the captured
// texts are not shared between tests.
class Setconvert : public ::testing::Test {
  protected:
    std::string in(const std::string& name) const { return folders_.in(name); }
    std::string out(const std::string& name) const { return folders_.out(name); }
    // The same folder that out(name) points into, which lets a test place a file there before a
    // batch and read the batch's results through out().
    std::string outDir() const { return dir_.file("out"); }
    // Where a batch into outDir() writes the output of an input named `name`.
    std::string batchOutput(const std::string& name) const {
#ifdef _WIN32
        // The tool prints output paths with the platform's own separator, and the tests compare
        // those texts literally, so the expected path has to use it as well.
        return outDir() + "\\" + name;
#else
        return outDir() + "/" + name;
#endif
    }

    // Writes the version's standard file into the input folder and returns its path, ready to use
    // as an argument. Calling it again for the same version gives the same path.
    std::string writeInput(const std::string& version) {
        const std::string path = in(setName(version));
        test::writeSettingsFile(path, content(version));
        return path;
    }

    // A 2.10 file whose every settings byte is 5A, so that the settings a
    // conversion sets to 0 show as reset: in/tank.set.
    std::string writeTankOf210() {
        SettingsFileContent tank;
        tank.version = "2.10";
        // The 2656 bytes of the block include 4 bytes of checksum, so 2652 settings bytes remain
        // to be filled.
        tank.settings = ByteVector(2656 - 4, 0x5A);
        test::writeSettingsFile(in("tank.set"), tank);
        return in("tank.set");
    }

    // Returns the exit status and leaves the texts of this run in out_ and err_. The arguments
    // start after the program's name. With terminal set, the tool behaves as on a terminal, which
    // the progress line depends on.
    int run(const std::vector<std::string>& args, bool terminal = false) {
        return test::runSetconvertCapturing(args, out_, err_, terminal);
    }

    // Has to stay above dir_: members are initialised in the order of their declaration, and dir_
    // is bound to what folders_ returns.
    test::ConversionFolders folders_;
    const test::TempDir& dir_ = folders_.dir();
    std::string out_;
    std::string err_;
};

// ---- convert one file

struct FamilyCase {
    const char* version;
    // The version at which the conversion ends. It equals version when there is nothing to
    // convert, and resultText() then expects the other text.
    const char* newest;
};

// GoogleTest finds this function through the namespace of the argument's type, so it has to stay
// beside FamilyCase. A failing case is then shown by its version instead of by the bytes of the
// struct.
void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.version; }

// One starting version from each of four conversion chains, and 2.17 as a file that already stands
// at the end of its chain.
const auto kFamilies = ::testing::Values(FamilyCase{"2.08", "2.17"}, FamilyCase{"N1.03", "N1.08"},
                                         FamilyCase{"2.53", "2.59"}, FamilyCase{"3.25", "3.28"},
                                         FamilyCase{"2.17", "2.17"});

class SetconvertConvert : public Setconvert, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(SetconvertConvert, PrintsTheResultTextAndWritesTheNewestVersion) {
    const std::string input = writeInput(GetParam().version);
    // An assertion that stops the test, because the inspection further down reads the file this
    // run writes.
    ASSERT_EQ(run({input, out("result.set")}), kSuccess) << err_;
    EXPECT_EQ(out_, resultText(GetParam().version, GetParam().newest) + "\n");
    EXPECT_EQ(err_, "");

    // The output reads back as a valid file of the newest version.
    ASSERT_EQ(run({"--inspect", out("result.set")}), kSuccess) << out_;
    // The space after the version belongs to the pattern: it keeps a longer version name that
    // merely begins with the expected one from matching.
    EXPECT_NE(out_.find("  software version:  " + std::string(GetParam().newest) + " "),
              std::string::npos)
        << out_;
    // Shows that the conversion went to the end of the chain: had it stopped at a version in
    // between, the inspection would print the steps still to come.
    EXPECT_NE(out_.find("  conversion:        none, already the newest"), std::string::npos);
}

// GoogleTest does not accept dots in test names, so the version is turned into a form such as
// v2_08.
INSTANTIATE_TEST_SUITE_P(Families, SetconvertConvert, kFamilies,
                         [](const auto& p) { return test::versionCaseName(p.param.version); });

TEST_F(Setconvert, ConvertRefusesWhatIsNoSettingsFileAndLeavesTheOutputAsItWas) {
    const Corrupted bad = corruptedFile("2.15");
    test::writeBytes(in("bad.set"), bad.bytes);
    // Recognisable old content at the output path. If a refused conversion opened, emptied or
    // removed the file, the comparison after each run would show it.
    const ByteVector old{'o', 'l', 'd'};
    test::writeBytes(out("kept.set"), old);

    struct Case {
        std::string in;
        std::string out;
        std::string message;
    };
    // Three ways for the input to fail: it does not exist, it is a folder, or its checksum does
    // not match. In the last one the message also quotes the library's own text in brackets.
    const std::vector<Case> cases{
        {in("missing.set"), out("kept.set"),
         "setconvert: " + in("missing.set") + ": no such file\n"},
        {dir_.file("in"), out("kept.set"), "setconvert: " + dir_.file("in") + ": is a folder\n"},
        {in("bad.set"), out("kept.set"),
         "setconvert: " + in("bad.set") + ": wrong checksum: stored " + hex16(bad.stored) +
             ", computed " + hex16(bad.computed) + " (library: Wrong CRC)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run({c.in, c.out}), kFileFailed) << c.in;
        EXPECT_EQ(err_, c.message);
        EXPECT_EQ(out_, "");
        EXPECT_EQ(test::readBytes(out("kept.set")), old);
    }

    // Here the input is valid, so the failure can come only from the output path, which names an
    // existing folder. The check afterwards makes sure that the folder was not replaced by a file.
    writeInput("2.15");
    EXPECT_EQ(run({in("v2_15.set"), dir_.file("in")}), kFileFailed);
    EXPECT_EQ(err_,
              "setconvert: " + dir_.file("in") + ": is a folder; give the output file's path\n");
    EXPECT_TRUE(fs::is_directory(dir_.file("in")));
}

// ---- inspect

struct InspectCase {
    const char* version;
    // The whole path, with the starting version as its first entry. A chain of one entry therefore
    // means that no step leads on from this version.
    std::vector<std::string> chain;
    // Whether the tool gives the extra header text back for this version. content() sets that text
    // for every version, so false expects null even though a text was supplied.
    bool extraHeaderInfo;
};

// Keeps failure messages to the version; it has to stay in the namespace of InspectCase for
// GoogleTest to find it.
void PrintTo(const InspectCase& c, std::ostream* out) { *out << c.version; }

class SetconvertInspect : public Setconvert, public ::testing::WithParamInterface<InspectCase> {};

TEST_P(SetconvertInspect, TellsWhatTheFileHoldsAsJson) {
    const InspectCase& c = GetParam();
    const std::string path = writeInput(c.version);
    // The expected family and sizes come from the catalogue, so the test follows a change of a
    // layout there without being edited.
    const VersionEntry* entry = findEntryByName(c.version);

    ASSERT_EQ(run({"--inspect", "--json", path}), kSuccess) << err_;
    const json document = json::parse(out_);
    ASSERT_EQ(document["files"].size(), 1u);
    const json& file = document["files"][0];
    EXPECT_EQ(file["file"], path);
    EXPECT_EQ(file["valid"], true);
    EXPECT_TRUE(file["problem"].is_null());
    EXPECT_TRUE(file["reason"].is_null());
    EXPECT_EQ(file["softwareVersion"], c.version);
    EXPECT_EQ(file["knownVersion"], true);
    EXPECT_EQ(file["deviceFamily"], entry->family);
    EXPECT_EQ(file["deviceName"], std::string("PUMP ") + c.version);
    EXPECT_EQ(file["deviceId"], std::string("ID-") + c.version);
    if (c.extraHeaderInfo) {
        EXPECT_EQ(file["extraHeaderInfo"], std::string("XH ") + c.version);
    } else {
        EXPECT_TRUE(file["extraHeaderInfo"].is_null());
    }
    EXPECT_EQ(file["settingsBlockSize"], entry->settingsSize);
    // The file is valid, so comparing the two with each other is enough; no checksum value has to
    // be written down for each version.
    EXPECT_EQ(file["storedChecksum"], file["computedChecksum"]);
    EXPECT_EQ(file["measInfoSize"], kMeasInfoLength);
    // The settings block size already includes the checksum, so three parts make up the file. For
    // N1.05 that would be 62 + 407 + 40 = 509 bytes.
    EXPECT_EQ(file["fileSize"], entry->headerSize + entry->settingsSize + kMeasInfoLength);
    EXPECT_EQ(file["chain"], json(c.chain));
    // One entry normally means that the file is at its newest version. 1.77.02 is the exception:
    // no step leads on from it, yet the tool does not call it the newest.
    EXPECT_EQ(file["alreadyNewest"], c.chain.size() == 1 && c.chain.front() != "1.77.02");
}

// The cases start at the beginning of a chain, inside one (3.26) and at the end (2.17 and N1.08),
// and 1.77.02 stands for a version without any step.
INSTANTIATE_TEST_SUITE_P(
    Versions, SetconvertInspect,
    ::testing::Values(
        InspectCase{
            "2.08", {"2.08", "2.10", "2.12", "2.13", "2.14", "2.15", "2.16", "2.17"}, false},
        InspectCase{"N1.03", {"N1.03", "N1.04", "N1.05", "N1.06", "N1.07", "N1.08"}, true},
        InspectCase{"2.53", {"2.53", "2.54", "2.55", "2.56", "2.57", "2.58", "2.59"}, true},
        InspectCase{"3.26", {"3.26", "3.27", "3.28"}, true}, InspectCase{"2.17", {"2.17"}, false},
        InspectCase{"N1.08", {"N1.08"}, true}, InspectCase{"1.77.02", {"1.77.02"}, false}),
    [](const auto& p) { return test::versionCaseName(p.param.version); });

TEST_F(Setconvert, InspectPrintsOneBlockPerFile) {
    const std::string path = writeInput("3.25");
    const VersionEntry* entry = findEntryByName("3.25");
    const ByteVector bytes = test::readBytes(path);
    const ByteVector block(bytes.begin() + entry->headerSize,
                           bytes.begin() + entry->headerSize + entry->settingsSize);
    // 3.25 has a checksum of 2 bytes. The file is undamaged, so the one value serves as both the
    // stored and the computed checksum in the expected text.
    const std::string checksum = hex16(test::blockChecksum(block, 2));

    ASSERT_EQ(run({"--inspect", path}), kSuccess) << err_;
    // The whole output is compared, column spacing included, so a line added to the tool's report
    // has to be added here as well.
    EXPECT_EQ(out_, path +
                        "\n"
                        "  software version:  3.25 (device family 4)\n"
                        "  file size:         " +
                        std::to_string(bytes.size()) + " bytes, 3.25 needs at least " +
                        std::to_string(entry->headerSize + entry->settingsSize) + " (header " +
                        std::to_string(entry->headerSize) + " + settings block 466)\n" +
                        "  device name:       PUMP 3.25\n"
                        "  device ID:         ID-3.25\n"
                        "  extra header info: \"XH 3.25\"\n"
                        "  settings block:    466 bytes\n"
                        "  checksum:          stored " +
                        checksum + ", computed " + checksum +
                        "\n"
                        "  valid:             yes\n"
                        "  measInfo block:    40 bytes\n"
                        "  conversion:        3.25 -> 3.26 -> 3.27 -> 3.28\n");
    EXPECT_EQ(err_, "");
}

TEST_F(Setconvert, InspectShowsTheFileSizeAndWhatItsVersionNeeds) {
    ByteVector cut = test::buildSettingsFile(content("N1.05"));
    // N1.05 needs 62 + 407 = 469 bytes. Cutting at 300 keeps the header and 238 bytes of the
    // block, so the version can still be read and the required size named.
    cut.resize(300);
    test::writeBytes(in("cut.set"), cut);
    EXPECT_EQ(run({"--inspect", in("cut.set")}), kFileFailed);
    EXPECT_NE(out_.find("  file size:         300 bytes, N1.05 needs at least 469 (header 62 + "
                        "settings block 407)\n"),
              std::string::npos)
        << out_;
}

TEST_F(Setconvert, InspectTellsWhyAFileIsRefused) {
    const Corrupted bad = corruptedFile("2.12");
    test::writeBytes(in("crc.set"), bad.bytes);

    SettingsFileContent unknown = content("2.14");
    // Replaces the version text in the header while the layout stays that of 2.14. That is why the
    // device name can still be expected below although the version is unknown.
    unknown.versionField = "2.99";
    test::writeSettingsFile(in("unknown.set"), unknown);

    // Only the header: the missing block reads as zeros, whose checksum is
    // the zero that stands in the missing checksum field.
    ByteVector shortFile = test::buildSettingsFile(content("N1.05"));
    // 62 bytes is exactly the header of N1.05, so nothing of the settings block is left.
    shortFile.resize(62);
    test::writeBytes(in("short.set"), shortFile);

    // The order matters: the checks below use these positions. The valid file stands last to show
    // that the tool goes on after the four it could not accept.
    const std::vector<std::string> files{in("crc.set"), in("unknown.set"), in("short.set"),
                                         in("missing.set"), writeInput("2.15")};
    EXPECT_EQ(run({"--inspect", "--json", files[0], files[1], files[2], files[3], files[4]}),
              kFileFailed);
    // Only the file that could not be read is reported on the error stream. The three that were
    // read and refused have their reasons in the document alone.
    EXPECT_EQ(err_, "setconvert: " + files[3] + ": no such file\n");
    const json list = json::parse(out_)["files"];
    ASSERT_EQ(list.size(), 5u);

    EXPECT_EQ(list[0]["valid"], false);
    EXPECT_EQ(list[0]["problem"], "wrong-checksum");
    // The JSON document carries checksums as numbers, while the reason text shows them in
    // hexadecimal.
    EXPECT_EQ(list[0]["storedChecksum"], bad.stored);
    EXPECT_EQ(list[0]["computedChecksum"], bad.computed);
    EXPECT_EQ(list[0]["reason"],
              "wrong checksum: stored " + hex16(bad.stored) + ", computed " + hex16(bad.computed));
    // For a known version in a refused file the key is present and null. Where the version is
    // unknown, the settings block size further down is missing altogether, as there is no layout
    // to take it from.
    EXPECT_TRUE(list[0]["chain"].is_null());
    EXPECT_EQ(list[0]["softwareVersion"], "2.12");

    EXPECT_EQ(list[1]["problem"], "unknown-version");
    EXPECT_EQ(list[1]["reason"], "unknown version \"2.99\"");
    EXPECT_EQ(list[1]["softwareVersion"], "2.99");
    EXPECT_EQ(list[1]["knownVersion"], false);
    EXPECT_EQ(list[1]["deviceName"], "PUMP 2.14");
    EXPECT_FALSE(list[1].contains("settingsBlockSize"));

    EXPECT_EQ(list[2]["problem"], "short-file");
    EXPECT_EQ(list[2]["reason"],
              "short file: 62 bytes, N1.05 needs at least 469 (header 62 + settings block 407)");
    EXPECT_EQ(list[2]["measInfoSize"], 0);

    EXPECT_EQ(list[3]["problem"], "unreadable");
    EXPECT_EQ(list[3]["reason"], "no such file");
    EXPECT_FALSE(list[3].contains("softwareVersion"));

    EXPECT_EQ(list[4]["valid"], true);
    EXPECT_EQ(list[4]["chain"], json({"2.15", "2.16", "2.17"}));
}

TEST_F(Setconvert, ConversionsNameTheReasonThatInspectNamesInTheLibrarysOrder) {
    // The library checks the version, then the checksum, then whether the
    // whole settings data block is there; inspect and both kinds of
    // conversion name the first check that fails, also when a file fails
    // more than one, and a conversion keeps the library's text beside it.
    const ByteVector valid = test::buildSettingsFile(content("N1.05"));
    SettingsFileContent zeros = content("N1.05");
    // The block of 407 bytes less its 2 bytes of checksum. With zeros throughout, a cut file still
    // passes the checksum test, which is the way to reach the test for a short file.
    zeros.settings = ByteVector(407 - 2, 0);
    const ByteVector zeroFile = test::buildSettingsFile(zeros);
    // Takes the bytes by value, so the complete files can be cut again for other cases. Every
    // length used here is shorter than the file; a longer one would add zeros.
    auto cut = [](ByteVector bytes, std::size_t length) {
        bytes.resize(length);
        return bytes;
    };
    SettingsFileContent unknown = content("N1.05");
    unknown.versionField = "2.99";
    ByteVector flippedZeros = zeroFile;
    // Offset 72 lies within the 300 bytes kept by the cut below. The computed checksum is then no
    // longer 0 while the missing field still reads as 0, so the checksum is named first although
    // the file is also too short.
    flippedZeros[62 + 10] ^= 0x01;
    const Corrupted flipped = corruptedFile("N1.05");

    struct Case {
        const char* name;
        ByteVector bytes;
        const char* problem;
        // The text inspect gives, without the library's message, which is added only for the
        // conversions.
        std::string reason;
        const char* libraryMessage;  // nullptr: the library is not called
        std::string fileName;
    };
    const std::string damaged = "damaged.set";
    // 234 characters, so the input itself fits within the limit of 255. Its longest working file
    // would have 269, 35 more than the input, and that is what the tool refuses beforehand.
    const std::string longName = std::string(230, 'x') + ".set";
    // Several entries fail more than one check on purpose. The file with an unknown version that
    // is also cut to 300 bytes, for example, must be reported for its version.
    const std::vector<Case> cases{
        {"flipped byte", flipped.bytes, "wrong-checksum",
         "wrong checksum: stored " + hex16(flipped.stored) + ", computed " +
             hex16(flipped.computed),
         "Wrong CRC", damaged},
        {"cut inside the block", cut(valid, 300), "wrong-checksum",
         "wrong checksum: stored 0x0000, computed 0x7D95", "Wrong CRC", damaged},
        {"cut inside a block of zeros", cut(zeroFile, 300), "short-file",
         "short file: 300 bytes, N1.05 needs at least 469 (header 62 + settings block 407)",
         "Invalid settings file", damaged},
        {"cut and flipped", cut(flippedZeros, 300), "wrong-checksum",
         "wrong checksum: stored 0x0000, computed 0x8CA5", "Wrong CRC", damaged},
        {"header only", cut(valid, 62), "short-file",
         "short file: 62 bytes, N1.05 needs at least 469 (header 62 + settings block 407)",
         "Invalid settings file", damaged},
        {"unknown version, cut", cut(test::buildSettingsFile(unknown), 300), "unknown-version",
         "unknown version \"2.99\"", "Invalid settings file", damaged},
        {"empty", ByteVector{}, "unknown-version", "no version name in the header",
         "Invalid settings file", damaged},
        {"name too long", test::buildSettingsFile(content("2.08")), "name-too-long",
         "name too long: its last working file would be named with 269 characters, more than "
         "the 255 a file system takes",
         nullptr, longName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = in(c.fileName);
        test::writeBytes(input, c.bytes);
        ASSERT_EQ(run({"--inspect", "--json", input}), kFileFailed);
        const json inspected = json::parse(out_)["files"][0];
        EXPECT_EQ(inspected["problem"], c.problem);
        EXPECT_EQ(inspected["reason"], c.reason);

        // A conversion adds the library's text in brackets. Where the library is not called there
        // is nothing to quote, and the reason stays as inspect gives it.
        const std::string reason =
            c.libraryMessage ? c.reason + " (library: " + c.libraryMessage + ")" : c.reason;
        EXPECT_EQ(run({input, out(c.fileName)}), kFileFailed);
        EXPECT_EQ(err_, "setconvert: " + input + ": " + reason + "\n");
        EXPECT_FALSE(fs::exists(out(c.fileName)));

        // The same input once more as a batch of one: the error text has to be identical to that
        // of the single conversion.
        EXPECT_EQ(run({"--out-dir", outDir(), input}), kFileFailed);
        EXPECT_EQ(err_, "setconvert: " + input + ": " + reason + "\n");
        // Only the first line is compared, because the batch's summary follows it.
        EXPECT_EQ(out_.substr(0, out_.find('\n')), input + ": failed, " + reason);
        fs::remove(input);
    }
}

TEST_F(Setconvert, InspectJsonCarriesHeaderTextsOfCodePage1252AsUtf8) {
    // A device name written by a Windows program in code page 1252.
    SettingsFileContent c = content("2.16");
    // FC and D8 are single bytes in code page 1252 but not valid UTF-8 here, and JSON text has to
    // be UTF-8. They stand for U+00FC and U+00D8, which become C3 BC and C3 98.
    c.deviceName =
        "M\xFC"
        "hle \xD8st";
    test::writeSettingsFile(in("mill.set"), c);
    ASSERT_EQ(run({"--inspect", "--json", in("mill.set")}), kSuccess) << err_;
    const json file = json::parse(out_)["files"][0];
    EXPECT_EQ(file["deviceName"], "M\xC3\xBChle \xC3\x98st");  // the 1252 text as UTF-8
    EXPECT_EQ(file["valid"], true);
}

// A folder of mixed files as --inspect --summary counts it: a line a version
// found, in the catalogue's order, then the unknown texts and what could not
// be read, and the totals of what a conversion would make of them.
TEST_F(Setconvert, InspectSummaryCountsTheFilesOfEachVersion) {
    for (const char* version : {"2.08", "N1.03", "2.16", "3.28", "1.77.02", "N1.03"}) {
        static int n = 0;
        test::writeSettingsFile(in("mixed" + std::to_string(++n) + ".set"), content(version));
    }
    // mixed2.set is the first of the two N1.03 files. Damaging it gives one version a valid and a
    // failing file, so its line has to show both counts.
    ByteVector wrongCrc = test::readBytes(in("mixed2.set"));
    wrongCrc[70] ^= 0xFF;  // a settings byte: the checksum no longer matches
    test::writeBytes(in("mixed2.set"), wrongCrc);
    SettingsFileContent unknown = content("2.08");
    unknown.versionField = "9.99";
    test::writeSettingsFile(in("mixed7.set"), unknown);
    // Given as an argument beside the folder, since a file that does not exist cannot be found by
    // listing. It makes the total 7 + 1 = 8.
    const std::string missing = in("missing.set");

    ASSERT_EQ(run({"--inspect", "--summary", dir_.file("in"), missing}), kFileFailed);
    // 2.08, 2.16 and the intact N1.03 convert; 1.77.02 and 3.28 are copied; the damaged N1.03,
    // 9.99 and the missing file fail: 3 + 2 + 3 = 8. The two checksums are cut out of the output
    // itself, 4 digits after "stored 0x" (9 characters) and "computed 0x" (11), so this checks
    // their place and form but not their values.
    EXPECT_EQ(out_,
              "version       files  valid  a conversion\n"
              "2.08              1      1  converts to 2.17\n"
              "1.77.02           1      1  no conversion step, copied unchanged\n"
              "2.16              1      1  converts to 2.17\n"
              "N1.03             2      1  converts to N1.08; 1 would fail (wrong checksum: "
              "stored 0x" +
                  out_.substr(out_.find("stored 0x") + 9, 4) + ", computed 0x" +
                  out_.substr(out_.find("computed 0x") + 11, 4) +
                  ")\n"
                  "3.28              1      1  already the newest\n"
                  "\"9.99\"            1      0  1 would fail (unknown version \"9.99\")\n"
                  "(unreadable)      1      0  1 would fail (no such file)\n"
                  "\n"
                  "8 files, 5 valid: a conversion would convert 3, copy 2 unchanged and fail 3\n");
    EXPECT_EQ(err_, "setconvert: " + missing + ": no such file\n");

    // Without the missing file the total is 7 and the failures drop from 3 to 2, while the other
    // counts stay.
    ASSERT_EQ(run({"--inspect", "--summary", "--json", dir_.file("in")}), kFileFailed);
    const json summary = json::parse(out_)["summary"];
    EXPECT_EQ(summary["files"], 7);
    EXPECT_EQ(summary["valid"], 5);
    EXPECT_EQ(summary["toConvert"], 3);
    EXPECT_EQ(summary["unchanged"], 2);
    EXPECT_EQ(summary["toFail"], 2);
    // The entries follow the order of the lines above: 2.08, 1.77.02, 2.16, N1.03, 3.28, then the
    // unknown text. Index 3 is therefore N1.03 and index 5 is 9.99.
    EXPECT_EQ(summary["versions"][3]["version"], "N1.03");
    EXPECT_EQ(summary["versions"][3]["files"], 2);
    EXPECT_EQ(summary["versions"][3]["convertsTo"], "N1.08");
    EXPECT_EQ(summary["versions"][5]["knownVersion"], false);

    // Only valid files: exit 0.
    EXPECT_EQ(run({"--inspect", "--summary", in("mixed1.set"), in("mixed4.set")}), kSuccess);
}

TEST_F(Setconvert, InspectWritesNoFileAndNoLog) {
    const std::vector<std::string> files{writeInput("2.08"), writeInput("N1.03")};
    // Taken after the inputs are written, so any name that appears later comes from the tool.
    const auto before = namesIn(dir_.file("in"));
    ASSERT_EQ(run({"--inspect", files[0], files[1]}), kSuccess) << err_;
    EXPECT_EQ(namesIn(dir_.file("in")), before);
    EXPECT_TRUE(namesIn(dir_.file("out")).empty());
    EXPECT_TRUE(namesIn(dir_.file("tmp")).empty());
    // A relative path, so this looks in the current directory of the test process, beside the
    // three test folders checked above.
    EXPECT_FALSE(fs::exists("convert_log.log"));
}

// ---- explain

// A 2.10 file whose settings at 2508-2510 are not 0: the explanation names
// them reset first (2.10 -> 2.12 sets them to 0 although they lie before its
// insertion), then each step and rule, then where the settings move; a file
// with nothing to convert says so, one that is refused gives the reason;
// nothing is written.
TEST_F(Setconvert, ExplainSaysWhatAConversionResetsStepByStep) {
    const std::string tank = writeTankOf210();
    const std::string newest = writeInput("2.17");
    SettingsFileContent unknown;
    unknown.versionField = "9.99";
    const std::string odd = in("odd.set");
    test::writeSettingsFile(odd, unknown);
    const auto before = namesIn(dir_.file("in"));

    // A file with nothing to convert does not count as a failure, so both files together still
    // give success.
    EXPECT_EQ(run({"--explain", tank, newest}), kSuccess) << err_;
    const std::vector<std::string> lines = [this] {
        std::vector<std::string> all;
        std::istringstream text(out_);
        for (std::string line; std::getline(text, line);) all.push_back(line);
        return all;
    }();
    // Stops the test before the lines are accessed by index, which would be undefined on a shorter
    // output.
    ASSERT_GE(lines.size(), 6u) << out_;
    EXPECT_EQ(lines[0], tank);
    EXPECT_EQ(lines[1], "  conversion: 2.10 -> 2.12 -> 2.13 -> 2.14 -> 2.15 -> 2.16 -> 2.17");
    // rfind with position 0 can match only at the start, so a result of 0 means that the line
    // begins with this text.
    EXPECT_EQ(lines[2].rfind("  the device's own settings reset: ", 0), 0u) << lines[2];
    // The first range is the place in the input, the second the place in the final file. The
    // insertion at 2646 lies behind these bytes and cannot move them, so the shift by 4 comes from
    // later steps.
    EXPECT_NE(out_.find("  * 2508-2509 (0x09CC-0x09CD) -> 2512-2513 (0x09D0-0x09D1): 5A 5A -> 00 "
                        "00, by 2.10 -> 2.12 rule 2\n"),
              std::string::npos)
        << out_;
    // The 3 inserted bytes account for the growth from 2656 to 2659; setting bytes to 0 does not
    // change the size.
    EXPECT_NE(out_.find("  2.10 -> 2.12: settings block 2656 -> 2659 bytes, checksum "),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("    1. insert 3 bytes of 0 at 2646 (0x0A56)\n"
                        "    2. set 2 bytes at 2508 (0x09CC) to uint16_t 0: 5A 5A -> 00 00\n"
                        "    3. set 1 byte at 2510 (0x09CE) to uint8_t 0: 5A -> 00\n"),
              std::string::npos)
        << out_;
    // A step without rules still appears, since it writes a new header and checksum. Leaving it
    // out would make the chain look one step shorter.
    EXPECT_NE(out_.find("  2.13 -> 2.14: settings block 2659 -> 2659 bytes"), std::string::npos);
    EXPECT_NE(out_.find("    no rule: a new header and checksum only\n"), std::string::npos);
    EXPECT_NE(out_.find("    7. copy 10 bytes from 369 (0x0171) to 2637 (0x0A4D): "),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("  moved: "), std::string::npos) << out_;
    EXPECT_NE(out_.find("\n" + newest + "\n  nothing to convert: already the newest (2.17)\n"),
              std::string::npos)
        << out_;

    EXPECT_EQ(run({"--explain", odd}), kFileFailed);
    EXPECT_EQ(out_, odd + "\n  not converted: unknown version \"9.99\"\n");
    EXPECT_EQ(namesIn(dir_.file("in")), before);
    EXPECT_TRUE(namesIn(dir_.file("out")).empty());
    EXPECT_TRUE(namesIn(dir_.file("tmp")).empty());
}

// The JSON document: a file's steps with their rules, the reset settings
// (with the index of the step and of its rule) and where the settings move.
TEST_F(Setconvert, ExplainAsJsonNamesEveryRuleAndReset) {
    const std::string tank = writeTankOf210();
    ASSERT_EQ(run({"--explain", "--json", tank}), kSuccess) << err_;
    const auto document = nlohmann::json::parse(out_);
    const auto& file = document["files"][0];
    EXPECT_EQ(file["version"], "2.10");
    EXPECT_EQ(file["newest"], false);
    // The chain from 2.10 to 2.17 names seven versions, which makes six steps.
    ASSERT_EQ(file["steps"].size(), 6u);
    const auto& step = file["steps"][0];
    EXPECT_EQ(step["from"], "2.10");
    EXPECT_EQ(step["to"], "2.12");
    EXPECT_EQ(step["settingsSize"], nlohmann::json::array({2656, 2659}));
    ASSERT_EQ(step["rules"].size(), 3u);
    EXPECT_EQ(
        step["rules"][0],
        nlohmann::json::parse(R"({"rule": "insert", "offset": 2646, "size": 3, "applied": true})"));
    EXPECT_EQ(step["rules"][1], nlohmann::json::parse(R"({"rule": "set", "offset": 2508, "size": 2,
        "type": "uint16_t", "value": "0", "before": "5A 5A", "after": "00 00"})"));
    // The list may hold other resets and in any order, so the entry is searched for by its input
    // offset. Without the flag, a list that lacks it would pass unnoticed.
    bool found = false;
    for (const auto& reset : file["reset"]) {
        if (reset["inputOffset"] == 2508) {
            found = true;
            // Steps and rules are counted from 0 here but rules from 1 in the text output: rule 1
            // in the JSON is the "rule 2" of the printed explanation.
            EXPECT_EQ(reset, nlohmann::json::parse(R"({"inputOffset": 2508, "outputOffset": 2512,
                "before": "5A 5A", "after": "00 00", "step": 0, "rule": 1})"));
        }
    }
    EXPECT_TRUE(found) << out_;
    EXPECT_FALSE(file["moved"].empty());
}

// ---- compare

// B, a device's converted file, against A, its original: identical once A
// is converted in memory; one byte of B's settings changed, or a header
// text, is named; a file the library refuses is named with its reason.
TEST_F(Setconvert, CompareChecksThatBIsTheConversionOfA) {
    const std::string a = writeInput("2.08");
    const std::string b = out("b.set");
    ASSERT_EQ(run({a, b}), kSuccess) << err_;
    const toolkit::FileDiagnosis converted = toolkit::diagnoseFile(b);
    // The version entry supplies the offsets for taking the file apart, so the test cannot go on
    // without it.
    ASSERT_TRUE(converted.version);
    const ByteVector bytes = test::readBytes(b);
    // The variants are rebuilt from the parts of the converted file instead of being patched in
    // place. Writing them anew gives each a matching checksum, so they are compared and not
    // refused as damaged.
    toolkit::NewSettingsFile changed;
    changed.version = converted.version->name;
    changed.deviceName = converted.deviceName;
    changed.deviceId = converted.deviceId;
    const auto start = static_cast<std::ptrdiff_t>(converted.version->headerSize);
    // The settings end where the checksum begins, which is the checksum's width before measInfo.
    // The checksum is left out because the writer makes a new one.
    const auto end = static_cast<std::ptrdiff_t>(converted.version->measInfoOffset -
                                                 converted.version->checksumWidth);
    changed.settings.assign(bytes.begin() + start, bytes.begin() + end);
    changed.measInfo.assign(bytes.begin() + end + converted.version->checksumWidth, bytes.end());
    changed.settings[100] ^= 0xFF;
    const std::string oneByte = out("one-byte.set");
    toolkit::writeSettingsFile(oneByte, changed);
    // A second XOR with the same mask restores the byte, so the next variant differs in its device
    // name alone.
    changed.settings[100] ^= 0xFF;
    changed.deviceName = "OTHER";
    const std::string otherName = out("other-name.set");
    toolkit::writeSettingsFile(otherName, changed);
    SettingsFileContent unknown;
    unknown.versionField = "9.99";
    const std::string odd = in("odd.set");
    test::writeSettingsFile(odd, unknown);
    // Taken after the last file has been written to the output folder; compared again at the end,
    // it shows that comparing leaves no file there.
    const auto before = namesIn(dir_.file("out"));

    struct Case {
        const char* name;
        std::string b;
        int status;
        std::string shows;
    };
    const Case cases[] = {
        {"its conversion", b, kSuccess,
         a + " converted to 2.17 and compared with " + b +
             "\n  header: the same\n  settings: the same (2740 bytes)\n  identical\n"},
        // and with it the checksum, two copies of two bytes
        {"one byte changed", oneByte, kFileFailed,
         "  settings: 5 bytes differ\n    100 (0x0064): "},
        {"a header text changed", otherName, kFileFailed,
         "  deviceName: \"PUMP 2.08\" in A, \"OTHER\" in B\n  settings: the same"},
    };
    // Every pair runs as text and as JSON. Both must give the same exit status, and the document's
    // identical flag must agree with it.
    for (const Case& c : cases) {
        EXPECT_EQ(run({"--compare", a, c.b}), c.status) << c.name << err_;
        EXPECT_NE(out_.find(c.shows), std::string::npos) << c.name << "\n" << out_;
        EXPECT_EQ(run({"--compare", "--json", a, c.b}), c.status) << c.name;
        const auto document = nlohmann::json::parse(out_);
        EXPECT_EQ(document["convertedA"], true) << c.name;
        EXPECT_EQ(document["version"], "2.17") << c.name;
        EXPECT_EQ(document["identical"], c.status == kSuccess) << c.name;
    }
    // The changed setting is the first difference, a range of one byte at 100. The checksum bytes
    // that differ because of it come at the end of the block.
    EXPECT_EQ(run({"--compare", "--json", a, oneByte}), kFileFailed);
    EXPECT_EQ(nlohmann::json::parse(out_)["differences"][0]["offset"], 100);
    EXPECT_EQ(nlohmann::json::parse(out_)["differences"][0]["size"], 1);
    EXPECT_EQ(run({"--compare", "--json", a, otherName}), kFileFailed);
    EXPECT_EQ(
        nlohmann::json::parse(out_)["header"],
        nlohmann::json::parse(R"([{"field": "deviceName", "a": "PUMP 2.08", "b": "OTHER"}])"));

    // B against A: B is no older version of A's family, so nothing is
    // converted: the versions and the settings differ.
    EXPECT_EQ(run({"--compare", b, a}), kFileFailed);
    EXPECT_EQ(
        out_.rfind(b + " compared with " + a + "\n  version: \"2.17\" in A, \"2.08\" in B\n", 0),
        0u)
        << out_;

    // A file that cannot be compared gives a status of its own, so a script can tell it from two
    // files that were compared and differ.
    EXPECT_EQ(run({"--compare", a, odd}), kUsageError);
    EXPECT_EQ(err_, "setconvert: " + odd + ": not compared: unknown version \"9.99\"\n");
    EXPECT_EQ(namesIn(dir_.file("out")), before);
}

// ---- batch

TEST_F(Setconvert, BatchGoesOnPastAFailedFileAndSumsUp) {
    const Corrupted bad = corruptedFile("2.53");
    test::writeBytes(in("bad.set"), bad.bytes);
    const ByteVector old{'o', 'l', 'd'};
    // The output folder already holds a file under the name of the input that will fail, which
    // makes it possible to see whether the failure touches it.
    test::writeBytes(out("bad.set"), old);
    // The checks below use these positions: 2 is the damaged file, 3 the missing one, 5 the file
    // already at its newest version and 6 the one without a conversion step.
    const std::vector<std::string> files{
        writeInput("2.08"), writeInput("N1.03"), in("bad.set"),        in("missing.set"),
        writeInput("3.25"), writeInput("2.59"),  writeInput("1.77.02")};

    std::vector<std::string> args{"--out-dir", outDir()};
    args.insert(args.end(), files.begin(), files.end());
    const std::string crcReason = "wrong checksum: stored " + hex16(bad.stored) + ", computed " +
                                  hex16(bad.computed) + " (library: Wrong CRC)";
    ASSERT_EQ(run(args), kFileFailed) << err_;
    // Failures also go to standard error, as they happen.
    EXPECT_EQ(err_, "setconvert: " + files[2] + ": " + crcReason + "\nsetconvert: " + files[3] +
                        ": no such file\n");
    // One line for each input in the order given, then the totals, 3 + 1 + 1 + 2 = 7, and the
    // failures once more with their reasons.
    EXPECT_EQ(out_,
              files[0] + ": converted 2.08 -> 2.17, " + batchOutput("v2_08.set") + "\n" + files[1] +
                  ": converted N1.03 -> N1.08, " + batchOutput("vN1_03.set") + "\n" + files[2] +
                  ": failed, " + crcReason + "\n" + files[3] + ": failed, no such file\n" +
                  files[4] + ": converted 3.25 -> 3.28, " + batchOutput("v3_25.set") + "\n" +
                  files[5] + ": already the newest (2.59), copied to " + batchOutput("v2_59.set") +
                  "\n" + files[6] + ": no conversion step from 1.77.02, copied to " +
                  batchOutput("v1_77_02.set") +
                  "\n"
                  "\n"
                  "7 files: 3 converted, 1 already newest, 1 without a conversion step, 2 failed\n"
                  "  failed: " +
                  files[2] + ": " + crcReason +
                  "\n"
                  "  failed: " +
                  files[3] + ": no such file\n");

    // The failed files wrote nothing: an existing output stays as it was.
    EXPECT_EQ(test::readBytes(out("bad.set")), old);
    // bad.set is there because the test put it there, and missing.set has no output. The batch's
    // log stands in the output folder beside the converted files.
    EXPECT_EQ(namesIn(outDir()),
              (std::set<std::string>{"bad.set", "convert_log.log", "v1_77_02.set", "v2_08.set",
                                     "v2_59.set", "v3_25.set", "vN1_03.set"}));
    // A file that is already the newest is copied byte for byte, not written anew.
    EXPECT_EQ(test::readBytes(out("v2_59.set")), test::readBytes(files[5]));
}

TEST_F(Setconvert, BatchAsJsonParsesBack) {
    test::writeBytes(in("bad.set"), corruptedFile("3.27").bytes);
    const std::vector<std::string> files{writeInput("2.15"), in("bad.set"), writeInput("N1.08")};
    ASSERT_EQ(run({"--json", "--out-dir", outDir(), files[0], files[1], files[2]}), kFileFailed);
    const json document = json::parse(out_);
    EXPECT_EQ(document["outDir"], outDir());
    // Braces around pairs make a JSON object, and the whole object is compared: a missing or an
    // additional key fails the test as well as a wrong count.
    EXPECT_EQ(
        document["summary"],
        json({{"files", 3}, {"converted", 1}, {"alreadyNewest", 1}, {"noStep", 0}, {"failed", 1}}));
    const json& list = document["files"];
    ASSERT_EQ(list.size(), 3u);
    // foundVersion is what the input held and version what the output holds. A successful entry
    // keeps the key reason with null, so a reader can rely on its presence.
    EXPECT_EQ(list[0], json({{"input", files[0]},
                             {"output", batchOutput("v2_15.set")},
                             {"outcome", "converted"},
                             {"foundVersion", "2.15"},
                             {"version", "2.17"},
                             {"deviceName", "PUMP 2.15"},
                             {"deviceId", "ID-2.15"},
                             {"reason", nullptr}}));
    EXPECT_EQ(list[1]["outcome"], "failed");
    // 16 is the length of "wrong checksum: ". The checksums that follow are left out of this
    // comparison.
    EXPECT_EQ(list[1]["reason"].get<std::string>().substr(0, 16), "wrong checksum: ");
    EXPECT_NE(list[1]["reason"].get<std::string>().find("(library: Wrong CRC)"), std::string::npos);
    EXPECT_TRUE(list[1]["output"].is_null());
    EXPECT_EQ(list[2]["outcome"], "already-newest");
    EXPECT_EQ(list[2]["version"], "N1.08");
}

TEST_F(Setconvert, BatchRefusesInputsWithTheSameFileNameBeforeConvertingAny) {
    // Two files of the same name need two folders; the second lies inside the first.
    fs::create_directories(dir_.file("in/second"));
    const std::string first = writeInput("2.15");
    const std::string second = dir_.file("in/second/v2_15.set");
    test::writeSettingsFile(second, content("2.15"));

    // The first input is valid and has a name of its own. That no output exists for it afterwards
    // shows that the names are compared before any conversion starts.
    EXPECT_EQ(run({"--out-dir", outDir(), writeInput("2.08"), first, second}), kUsageError);
    EXPECT_EQ(err_, "setconvert: 2 inputs are named v2_15.set (" + first + ", " + second +
                        "): their outputs and working files would overwrite each other\n");
    EXPECT_EQ(out_, "");
    EXPECT_TRUE(namesIn(outDir()).empty());
    EXPECT_TRUE(namesIn(dir_.file("tmp")).empty());
}

TEST_F(Setconvert, BatchMakesAMissingOutputFolderAndRefusesAFile) {
    // Two levels that do not exist yet, so the tool has to create the parent folder too.
    const std::string deeper = dir_.file("nowhere/deeper");
    EXPECT_EQ(run({"--out-dir", deeper, writeInput("2.15")}), kSuccess) << err_;
    // The notice goes to the error stream although the run succeeds, which keeps the normal output
    // to the results.
    EXPECT_EQ(err_, "setconvert: created the folder " + deeper + "\n");
    EXPECT_TRUE(fs::exists(deeper + "/v2_15.set"));

    // An existing settings file is passed as the output folder. This is treated as a usage error,
    // not as the failure of an input.
    const std::string input = writeInput("2.16");
    EXPECT_EQ(run({"--out-dir", input, writeInput("2.15")}), kUsageError);
    EXPECT_EQ(err_, "setconvert: --out-dir " + input + ": is not a folder\n");
}

TEST_F(Setconvert, BatchShowsAProgressLineOnATerminalForMoreThanAFewFiles) {
    const std::vector<std::string> files{writeInput("2.15"), writeInput("2.16"), writeInput("3.27"),
                                         writeInput("N1.07")};
    std::vector<std::string> args{"--out-dir", outDir()};
    args.insert(args.end(), files.begin(), files.end());

    ASSERT_EQ(run(args, true), kSuccess);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The counter starts at 1, so the four files appear as [1/4] to [4/4], each with its full
        // input path.
        const std::string progress = "[" + std::to_string(i + 1) + "/4] " + files[i];
        EXPECT_NE(err_.find(progress), std::string::npos) << err_;
    }
    EXPECT_EQ(err_.back(), '\r');  // the line is cleared at the end

    // The same files without a terminal: nothing but the terminal setting differs, so the empty
    // error stream shows that the progress line depends on it.
    ASSERT_EQ(run(args, false), kSuccess);
    EXPECT_EQ(err_, "");
    // The option and its value take the first two places, which leaves three inputs. Three show no
    // progress and four do, so the limit lies between them.
    args.resize(5);  // three files
    ASSERT_EQ(run(args, true), kSuccess);
    EXPECT_EQ(err_, "");
}

// ---- the rest of the command line

TEST_F(Setconvert, HelpVersionAndUsageErrors) {
    EXPECT_EQ(run({"--version"}), kSuccess);
    EXPECT_EQ(out_, std::string(kLibraryVersionText) + "\n");
    EXPECT_EQ(run({"--help"}), kSuccess);
    EXPECT_EQ(out_.rfind("Usage: setconvert [-n | -f] [--dry-run] IN OUT\n", 0), 0u);
    EXPECT_EQ(err_, "");
    // The run stops at the option: the message speaks of that alone, and the normal output stays
    // empty.
    EXPECT_EQ(run({"--inspect", "--bogus", "a.set"}), kUsageError);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, "setconvert: unknown option --bogus (see setconvert --help)\n");
}

// A script that asks for JSON gets a document also for a usage error: the
// error, beside the exit status 2, and the same text on standard error.
TEST_F(Setconvert, AUsageErrorWithJsonIsADocumentToo) {
    struct Case {
        std::vector<std::string> args;
        // The exact error text expected, or nullptr where the wording is left open and only the
        // presence of an error is checked.
        const char* error;
    };
    const Case cases[] = {
        {{"--json", "--bogus"}, "unknown option --bogus"},
        {{"--inspect", "--json", "--bogus", "a.set"}, "unknown option --bogus"},
        {{"--json", "--out-dir"}, nullptr},  // a missing argument, in the parser's words
        {{"--json", "--files-from", "no-such-list.txt", "--out-dir", "o"},
         "--files-from no-such-list.txt: cannot be read"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), kUsageError) << c.args[1];
        const nlohmann::json document = nlohmann::json::parse(out_);
        ASSERT_TRUE(document.contains("error")) << out_;
        // The conversion throws if the value is not a string, so this line also checks its type.
        const std::string error = document["error"];
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error);
        }
        // Only the beginning is compared, because the error stream may add a hint after the
        // message, such as "(see setconvert --help)".
        EXPECT_EQ(err_.rfind("setconvert: " + error, 0), 0u) << err_;
    }
    EXPECT_EQ(run({"--bogus"}), kUsageError);
    EXPECT_EQ(out_, "");  // without --json, no document
}

}  // namespace
}  // namespace orvane::setconvert
