// setconvert as a service engineer uses it on folders of field files: folders,
// subfolders and lists as inputs, outputs kept or only planned, the private
// working folder of a run, and the real program run twice at once and
// stopped with Ctrl-C.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ConversionFolders.h"
#include "CoreForTools.h"
#include "InputFile.h"
#include "NativePaths.h"
#include "Setconvert.h"
#include "SettingsFileFixture.h"
#include "TextSearch.h"
#include "platform/PathText.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <sys/stat.h>
#endif

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;
using test::SettingsFileContent;
using json = nlohmann::json;

// Every file below `folder`, by its path relative to it, with its bytes.
std::map<std::string, ByteVector> treeOf(const std::string& folder) {
    std::map<std::string, ByteVector> tree;
    if (!fs::exists(folder)) {
        return tree;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).generic_string();
        tree[relative] = entry.is_regular_file() ? test::readBytes(entry.path()) : ByteVector{};
    }
    return tree;
}

// What runs leave in the system temporary folder `temp`: nothing but the
// user's folder of runs, empty.
bool nothingLeftIn(const std::string& temp) {
#ifdef _WIN32
    const std::string runs = "setconvert";
#else
    const std::string runs = "setconvert-" + std::to_string(geteuid());
#endif
    const auto tree = treeOf(temp);
    return tree.empty() || (tree.size() == 1 && tree.count(runs) == 1);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class SetconvertField : public ::testing::Test {
  protected:
    std::string path(const std::string& relative) const {
        return test::nativePathBelow(folders_.dir().path(), relative);
    }

    // A valid file of `version` at `relative`, its device named after it.
    std::string write(const std::string& relative, const std::string& version) {
        SettingsFileContent content;
        content.version = version;
        content.deviceName = fs::path(relative).stem().string();
        const std::string file = path(relative);
        fs::create_directories(fs::path(file).parent_path());
        test::writeSettingsFile(file, content);
        return file;
    }

    int run(const std::vector<std::string>& args, const std::string& input = "",
            bool ownConsole = false) {
        std::ostringstream out;
        std::ostringstream err;
        std::istringstream in(input);
        ProgramStreams streams(out, err);
        streams.in = &in;
        streams.ownConsole = ownConsole;
        const int status = runSetconvert(args, streams);
        out_ = out.str();
        err_ = err.str();
        keptOpen_ = streams.keepWindowOpen;
        return status;
    }

    // As Explorer starts the program for what is dropped onto it: a console
    // of its own.
    int runDropped(const std::vector<std::string>& args) { return run(args, "", true); }

    test::ConversionFolders folders_;
    std::string out_;
    std::string err_;
    bool keptOpen_ = false;
};

// ---- inputs

TEST_F(SetconvertField, AFolderItsTreeAndAListOfPathsAreInputs) {
    const std::string a = write("field/a.set", "2.08");
    const std::string c = write("field/sub/c.set", "N1.03");
    const std::string d = write("field/sub/deeper/d.set", "3.25");
    test::writeBytes(path("field/notes.txt"), ByteVector{'x'});
    test::writeBytes(path("field/convert_log.log"), ByteVector{'l', 'o', 'g'});

    // A folder: its own *.set files.
    ASSERT_EQ(run({"--out-dir", path("flat"), path("field")}), kSuccess) << err_;
    EXPECT_EQ(linesOf(out_).front(), a + ": converted 2.08 -> 2.17, " + path("flat/a.set"));
    EXPECT_EQ(treeOf(path("flat")).count("a.set"), 1u);
    EXPECT_EQ(treeOf(path("flat")).size(), 2u);  // a.set and the library's log

    // -r: its subfolders too, mirrored below the output folder.
    ASSERT_EQ(run({"-r", "--out-dir", path("tree"), path("field")}), kSuccess) << err_;
    const auto tree = treeOf(path("tree"));
    for (const char* file : {"a.set", "sub/c.set", "sub/deeper/d.set", "convert_log.log",
                             "sub/convert_log.log", "sub/deeper/convert_log.log"}) {
        EXPECT_EQ(tree.count(file), 1u) << file;
    }
    EXPECT_EQ(tree.at("a.set"), treeOf(path("flat")).at("a.set"));

    // A list of paths, from a file and from standard input, CR LF or LF.
    const std::string list = a + "\r\n" + c + "\n\n" + d + "\n";
    test::writeBytes(path("list.txt"), ByteVector(list.begin(), list.end()));
    ASSERT_EQ(run({"--files-from", path("list.txt"), "--out-dir", path("listed")}), kSuccess)
        << err_;
    ASSERT_EQ(run({"--files-from", "-", "--out-dir", path("piped")}, list), kSuccess) << err_;
    // As find -print0 writes it: names that end in NUL bytes, read with -0
    // (a line end is part of a name then).
    const std::string nulls = a + '\0' + c + '\0' + '\0' + d + '\0';
    ASSERT_EQ(run({"-0", "--files-from", "-", "--out-dir", path("nulls")}, nulls), kSuccess)
        << err_;
    for (const char* folder : {"listed", "piped", "nulls"}) {
        const auto files = treeOf(path(folder));
        EXPECT_EQ(files.at("a.set"), tree.at("a.set")) << folder;
        EXPECT_EQ(files.at("c.set"), tree.at("sub/c.set")) << folder;
        EXPECT_EQ(files.at("d.set"), tree.at("sub/deeper/d.set")) << folder;
    }
    // Without -0 a NUL is never taken for part of a name: the run is refused,
    // naming the line, and nothing is written.
    const std::string mixed = a + "\n" + c + '\0' + d + "\n";
    EXPECT_EQ(run({"--files-from", "-", "--out-dir", path("refused")}, mixed), kUsageError);
    EXPECT_EQ(err_,
              "setconvert: --files-from -: line 2 holds a NUL byte, which no name holds (a list "
              "that find -print0 writes is read with -0) (see setconvert --help)\n");
    EXPECT_FALSE(fs::exists(path("refused")));
}

// `utf8` in UTF-16 with its byte-order mark, of either byte order.
std::string utf16Of(const std::string& utf8, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : fs::u8path(utf8).u16string()) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// A list as the editors of the field write it: UTF-8 with or without its
// byte-order mark (Notepad), UTF-16 with its byte-order mark (PowerShell
// 5.1's >), of either byte order, CR LF or LF; a name in it is the same name
// on every system, also one beyond ASCII. A list that is no UTF-8 holds the
// system's own narrow texts (Windows: the ANSI code page). A name that the
// library could not be given is refused as an argument is; a list that is no
// UTF-16 although it says so is refused, naming the line.
TEST_F(SetconvertField, AListIsReadInTheEncodingItsEditorWroteItIn) {
    const std::string muller =
        write("field/" + textOfPath(fs::u8path(u8"M\u00fcller.set")), "2.08");
    const std::string a = write("field/a.set", "2.10");
    const std::string lines =
        utf8OfPath(pathFromText(muller)) + "\r\n" + utf8OfPath(pathFromText(a)) + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"utf-8", lines},
        {"utf-8-bom", "\xEF\xBB\xBF" + lines},
        {"utf-16le", utf16Of(lines, false)},
        {"utf-16be", utf16Of(lines, true)},
        {"narrow", muller + "\n" + a + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = path(std::string("list-") + c.name + ".txt");
        test::writeBytes(list, ByteVector(c.bytes.begin(), c.bytes.end()));
        const std::string out = path(std::string("out-") + c.name);
        ASSERT_EQ(run({"-j", "1", "--files-from", list, "--out-dir", out}), kSuccess) << err_;
        const auto files = treeOf(out);
        EXPECT_TRUE(fs::exists(pathFromText(out) / fs::u8path(u8"M\u00fcller.set")));
        EXPECT_EQ(files.count("a.set"), 1u);
    }

    // A name the ANSI code page cannot hold fails as that file on Windows
    // (the library takes narrow names); elsewhere it is a name as any other.
    const std::string omega = u8"\u03a9mega.set";
    const std::string omegaList = utf8OfPath(pathFromText(path("field"))) + "/" + omega + "\n";
    test::writeBytes(path("list-omega.txt"), ByteVector(omegaList.begin(), omegaList.end()));
    const int status =
        run({"--json", "--files-from", path("list-omega.txt"), "--out-dir", path("out-omega")});
    const json document = json::parse(out_);
    EXPECT_EQ(document["files"][0]["outcome"], "failed");
    EXPECT_EQ(status, kFileFailed);
#ifdef _WIN32
    EXPECT_EQ(document["files"][0]["input"], utf8OfPath(pathFromText(path("field"))) + "/" + omega);
    EXPECT_EQ(document["files"][0]["reason"], "name has characters outside the ANSI code page: " +
                                                  utf8OfPath(pathFromText(path("field"))) + "/" +
                                                  omega);
#else
    EXPECT_EQ(document["files"][0]["reason"], "no such file");
#endif

    // UTF-16 that holds a surrogate alone on its second line.
    std::string broken = utf16Of("a.set\nb", false);
    broken += std::string("\x00\xD8", 2);
    test::writeBytes(path("list-broken.txt"), ByteVector(broken.begin(), broken.end()));
    EXPECT_EQ(run({"--files-from", path("list-broken.txt"), "--out-dir", path("out-broken")}),
              kUsageError);
    EXPECT_EQ(err_, "setconvert: --files-from " + path("list-broken.txt") +
                        ": line 2 is no UTF-16 text, which a list that begins with UTF-16's "
                        "byte-order mark is (see setconvert --help)\n");
}

// A name that Windows gave the program (its wide command line) and that the
// ANSI code page cannot hold fails, and every output gives it as Windows gave
// it: the line, the document and the reports (in UTF-8), never as text of the
// code page.
TEST_F(SetconvertField, ANameOutsideTheCodePageIsGivenAsWindowsGaveIt) {
    const std::string name = u8"\u03a9mega_\u65e5\u672c.set";
    const std::string reason = "name has characters outside the ANSI code page: " + name;
    std::ostringstream out;
    std::ostringstream err;
    ProgramStreams streams(out, err);
    // As main() finds it: the narrow argument holds '?' where the code page
    // has no character.
    streams.outsideCodePage["?mega_??.set"] = name;
    const std::string csv = path("report.csv");
    EXPECT_EQ(runSetconvert({"--json", "--report", csv, "--out-dir", path("out"), "?mega_??.set"},
                            streams),
              kFileFailed);
    const json document = json::parse(out.str());
    EXPECT_EQ(document["files"][0]["input"], name);
    EXPECT_EQ(document["files"][0]["reason"], reason);
    const ByteVector report = test::readBytes(csv);
    EXPECT_NE(
        std::string(report.begin(), report.end()).find("\r\n" + name + ",,failed,,,,,," + reason),
        std::string::npos);
}

// A folder's files are taken in the order Explorer shows them, on every
// system: natural, and regardless of case; subfolders that a run without -r
// leaves out are counted in a note.
TEST_F(SetconvertField, AFolderIsTakenInNaturalOrderAndItsSubfoldersAreCounted) {
    // Names as this system's narrow texts hold them (the ANSI code page on
    // Windows).
    const std::string bigA = textOfPath(fs::u8path(u8"\u00c4rger"));
    const std::string smallA = textOfPath(fs::u8path(u8"\u00e4b"));
    for (const std::string& name :
         {std::string("f10"), std::string("f2"), std::string("f1"), std::string("f100"),
          std::string("F3"), std::string("f01"), std::string("g"), std::string("f11"),
          std::string("Zeta"), std::string("alpha"), std::string("Beta"), bigA, smallA}) {
        write("field/" + name + ".set", "2.17");
    }
    write("field/sub/a.set", "2.17");
    write("field/sub2/deeper/b.set", "2.17");
    ASSERT_EQ(run({"--out-dir", path("out"), path("field")}), kSuccess) << err_;
    std::vector<std::string> order;
    for (const std::string& line : linesOf(out_)) {
        if (line.find(": already the newest") != std::string::npos) {
            order.push_back(textOfPath(pathFromText(line.substr(0, line.find(": "))).stem()));
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"alpha", "Beta", "f1", "f01", "f2", "F3", "f10",
                                               "f11", "f100", "g", "Zeta", smallA, bigA}));
    EXPECT_NE(err_.find("setconvert: " + path("field") + ": 2 subfolders not entered (use -r)\n"),
              std::string::npos)
        << err_;
    ASSERT_EQ(run({"-r", "--out-dir", path("out-r"), path("field")}), kSuccess) << err_;
    EXPECT_EQ(err_.find("not entered"), std::string::npos) << err_;
    ASSERT_EQ(run({"--inspect", path("field/sub2")}), kSuccess) << err_;
    EXPECT_EQ(err_, "setconvert: " + path("field/sub2") + ": 1 subfolder not entered (use -r)\n");
}

// Files dropped onto the program (Windows Explorer starts it alone on a
// console of its own, every argument a path): each is an input, converted
// into the folder "converted" beside it, never over another file dropped
// with it; the window waits for a key.
TEST_F(SetconvertField, FilesDroppedOntoTheProgramAreConvertedBesideThemselves) {
    const std::string dryer = write("field/dryer.set", "2.08");
    const std::string washer = write("field/washer.set", "3.25");
    write("tree/a.set", "N1.03");
    const ByteVector washerBytes = test::readBytes(washer);

    EXPECT_EQ(runDropped({dryer, washer, path("tree")}), kSuccess) << err_;
    EXPECT_TRUE(keptOpen_);
    EXPECT_EQ(test::readBytes(washer), washerBytes);  // the second file is an input too
    const auto field = treeOf(path("field/converted"));
    EXPECT_EQ(field.count("dryer.set"), 1u);
    EXPECT_EQ(field.count("washer.set"), 1u);
    EXPECT_EQ(treeOf(path("tree/converted")).count("a.set"), 1u);
    EXPECT_NE(out_.find("3 files: 3 converted"), std::string::npos) << out_;
    EXPECT_NE(out_.find(dryer + ": converted 2.08 -> 2.17, " + path("field/converted/dryer.set")),
              std::string::npos)
        << out_;
    EXPECT_EQ(out_.substr(out_.size() - 35), "\nPress a key to close this window.\n");
    EXPECT_NE(err_.find("setconvert: created the folder " + path("field/converted") + "\n"),
              std::string::npos)
        << err_;

    // Dropped again: the outputs are replaced, the originals kept.
    EXPECT_EQ(runDropped({dryer}), kSuccess) << err_;
    EXPECT_EQ(test::readBytes(washer), washerBytes);
    // A double click (no argument): the help and how to drop files.
    EXPECT_EQ(runDropped({}), kSuccess);
    EXPECT_EQ(out_.rfind("Usage: setconvert", 0), 0u) << out_;
    EXPECT_NE(out_.find("Drop settings files or folders onto setconvert"), std::string::npos);
    EXPECT_TRUE(keptOpen_);
    // With an option the command line is read as always.
    EXPECT_EQ(runDropped({"-n", dryer, washer}), kSuccess) << err_;
    EXPECT_FALSE(keptOpen_);
    EXPECT_EQ(test::readBytes(washer), washerBytes);  // kept: -n
    // From a shell (not alone on the console) IN OUT stays IN OUT.
    EXPECT_EQ(run({dryer, path("out/dryer.set")}), kSuccess) << err_;
    EXPECT_FALSE(keptOpen_);

    // An original inside the "converted" folder of another, both dropped:
    // the first one's output would be the second one, which is never
    // replaced; nothing is converted.
    const std::string tank = write("depot/tank.set", "2.08");
    const std::string inside = write("depot/converted/tank.set", "2.10");
    const ByteVector insideBytes = test::readBytes(inside);
    EXPECT_EQ(runDropped({tank, inside}), kUsageError);
    EXPECT_EQ(test::readBytes(inside), insideBytes);
    EXPECT_FALSE(fs::exists(path("depot/converted/converted")));
    EXPECT_NE(err_.find("setconvert: " + tank + ": the output " + inside + " is the input " +
                        inside + "; nothing converted (an output never replaces an original)\n"),
              std::string::npos)
        << err_;
}

// What a drop tells is in the terms of a drop, which passes no option, and a
// failure is told once in the one window that shows both outputs.
TEST_F(SetconvertField, ADropTellsEachFailureOnceWithAdviceForADrop) {
    write("site/good.set", "2.08");
    write("site/sub/deeper.set", "2.08");
    test::writeBytes(path("site/bad.set"), ByteVector{'g', 'a', 'r', 'b', 'a', 'g', 'e'});
    write("site/pump.set", "2.08");
    write("site/converted/pump.set", "2.17");  // its folder; then another device's file
    SettingsFileContent other;
    other.version = "2.17";
    other.deviceName = "another";
    test::writeSettingsFile(path("site/converted/pump.set"), other);
    const ByteVector otherBytes = test::readBytes(path("site/converted/pump.set"));

    EXPECT_EQ(runDropped({path("site")}), kFileFailed) << err_;
    EXPECT_EQ(test::readBytes(path("site/converted/pump.set")), otherBytes);
    const std::string shownBoth = out_ + err_;
    const auto count = [&shownBoth](const std::string& text) {
        return test::occurrences(shownBoth, text);
    };
    EXPECT_EQ(count("no version name in the header"), 1u) << shownBoth;
    EXPECT_EQ(count("holds the settings file of another device"), 1u) << shownBoth;
    EXPECT_NE(shownBoth.find("\"): kept; to replace it, convert the file with the command line "
                             "and --force"),
              std::string::npos)
        << shownBoth;
    EXPECT_NE(shownBoth.find(" subfolders not entered (drop a subfolder onto setconvert to "
                             "convert its files)"),
              std::string::npos)
        << shownBoth;
    EXPECT_EQ(shownBoth.find("use -r"), std::string::npos) << shownBoth;
    EXPECT_EQ(shownBoth.find("--force replaces it"), std::string::npos) << shownBoth;
    EXPECT_NE(out_.find("files: 1 converted"), std::string::npos) << out_;

    // From a shell the advice is the command line's, and a failure is also
    // on standard error and in the summary.
    EXPECT_EQ(run({"--out-dir", path("site/converted"), path("site")}), kFileFailed);
    EXPECT_NE(err_.find("(use -r)"), std::string::npos) << err_;
    EXPECT_NE(err_.find("kept; --force replaces it"), std::string::npos) << err_;
    EXPECT_NE(out_.find("  failed: " + path("site/bad.set")), std::string::npos) << out_;
}

// --log-folder keeps the library's log out of a field folder: an in-place
// run leaves the originals' folder with the files and their backups alone.
TEST_F(SetconvertField, TheLogGoesToTheLogFolderWhenOneIsGiven) {
    write("field/a.set", "2.08");
    write("field/b.set", "N1.03");
    const std::string logs = path("logs/deeper");
    ASSERT_EQ(run({"--in-place", "--log-folder", logs, path("field")}), kSuccess) << err_;
    const auto field = treeOf(path("field"));
    EXPECT_EQ(field.size(), 4u);  // a.set, a.set.bak, b.set, b.set.bak
    EXPECT_EQ(field.count("convert_log.log"), 0u);
    const ByteVector log = test::readBytes(pathInFolder(logs, "convert_log.log"));
    const std::string text(log.begin(), log.end());
    std::size_t calls = 0;
    for (std::size_t at = text.find("Conversion started"); at != std::string::npos;
         at = text.find("Conversion started", at + 1)) {
        ++calls;
    }
    EXPECT_EQ(calls, 2u);
    // The records are the call's own: the output's folder is still named.
    EXPECT_NE(text.find("outParentPath: " + path("field")), std::string::npos);

    ASSERT_EQ(run({"--log-folder", logs, path("field/a.set"), path("one/a.set")}), kSuccess)
        << err_;
    EXPECT_EQ(treeOf(path("one")).count("convert_log.log"), 0u);
    EXPECT_GT(test::readBytes(pathInFolder(logs, "convert_log.log")).size(), log.size());
    EXPECT_EQ(run({"--inspect", "--log-folder", logs, path("field")}), kUsageError);
    // A log folder that cannot be made stops the run before the first file.
    test::writeBytes(path("a-file"), ByteVector{'x'});
    EXPECT_EQ(run({"--out-dir", path("two"), "--log-folder", path("a-file/logs"), path("field")}),
              kFileFailed);
    EXPECT_NE(err_.find("setconvert: cannot create the log folder " + path("a-file/logs") + ": "),
              std::string::npos)
        << err_;
    EXPECT_FALSE(fs::exists(path("two/a.set")));
}

// An output that holds the settings file of another device is somebody's
// original: it is kept and the file fails, unless --force. An earlier
// conversion of the same device's file is replaced as before.
TEST_F(SetconvertField, AnOutputOfAnotherDeviceIsKeptUnlessForced) {
    const std::string in = write("field/a.set", "2.08");     // device "a"
    const std::string other = write("other/b.set", "3.25");  // device "b"
    const ByteVector original = test::readBytes(other);
    EXPECT_EQ(run({in, other}), kFileFailed);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, "setconvert: " + in + ": " + other +
                        " holds the settings file of another device (\"b\", ID \"7\"; this "
                        "file is of \"a\", ID \"7\"): kept; --force replaces it\n");
    EXPECT_EQ(test::readBytes(other), original);

    // In a batch the same file fails, the others go on.
    fs::create_directories(path("out"));
    fs::copy_file(other, path("out/a.set"));
    write("field/c.set", "2.08");
    EXPECT_EQ(run({"--out-dir", path("out"), path("field")}), kFileFailed);
    EXPECT_EQ(test::readBytes(path("out/a.set")), original);
    EXPECT_TRUE(fs::exists(path("out/c.set")));
    EXPECT_EQ(run({"--dry-run", in, other}), kFileFailed);
    EXPECT_NE(out_.find(": would fail, " + other + " holds the settings file of another device"),
              std::string::npos)
        << out_;

    // --force replaces it; converting again into one's own output works.
    EXPECT_EQ(run({"--force", in, other}), kSuccess) << err_;
    const ByteVector converted = test::readBytes(other);
    EXPECT_NE(converted, original);
    EXPECT_EQ(run({in, other}), kSuccess) << err_;
    EXPECT_EQ(test::readBytes(other), converted);
    // A file that holds no settings file is replaced as before.
    test::writeBytes(path("notes.set"), ByteVector{'x'});
    EXPECT_EQ(run({in, path("notes.set")}), kSuccess) << err_;
}

TEST_F(SetconvertField, TheLogAndWhatIsNoRegularFileAreSkippedNotFailed) {
    write("in/a.set", "2.15");
    ASSERT_EQ(run({"--out-dir", path("conv"), path("in/a.set")}), kSuccess)
        << err_;  // writes conv/a.set and conv/convert_log.log
    const std::string a = path("conv/a.set");
    const std::string log = path("conv/convert_log.log");
    ASSERT_TRUE(fs::exists(log));

    // What a shell makes of conv/*: the output, now in place, and the log.
    ASSERT_EQ(run({"--inspect", a, log}), kSuccess) << out_;
    EXPECT_EQ(err_, "setconvert: skipped " + log + ": the log of the library's calls\n");
    ASSERT_EQ(run({"--out-dir", path("again"), a, log}), kSuccess) << err_;
    EXPECT_EQ(err_, "setconvert: skipped " + log + ": the log of the library's calls\n" +
                        "setconvert: created the folder " + path("again") + "\n");
    EXPECT_NE(out_.find("1 file: 0 converted, 1 already newest, 0 failed"), std::string::npos)
        << out_;
#ifndef _WIN32
    const std::string fifo = path("conv/pipe.set");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(run({"--out-dir", path("again"), a, fifo}), kSuccess) << err_;
    EXPECT_EQ(err_, "setconvert: skipped " + fifo + ": not a regular file\n");
#endif
}

#ifndef _WIN32
TEST_F(SetconvertField, ARecursiveRunFollowsNoLinkToAFolder) {
    const std::string a = write("field/a.set", "2.08");
    write("field/sub/b.set", "2.53");
    // A link back up the tree, and one out of it.
    fs::create_directory_symlink(path("field"), path("field/sub/loop"));
    fs::create_directories(path("elsewhere"));
    write("elsewhere/c.set", "3.25");
    fs::create_directory_symlink(path("elsewhere"), path("field/out-link"));

    ASSERT_EQ(run({"-r", "--out-dir", path("out"), path("field")}), kSuccess) << err_;
    EXPECT_EQ(err_, "setconvert: skipped " + path("field/out-link") +
                        ": a link to a folder, not followed\n"
                        "setconvert: skipped " +
                        path("field/sub/loop") + ": a link to a folder, not followed\n");
    EXPECT_EQ(treeOf(path("out")).count("a.set"), 1u);
    EXPECT_EQ(treeOf(path("out")).count("sub/b.set"), 1u);
    EXPECT_EQ(treeOf(path("out")).count("out-link/c.set"), 0u);
    EXPECT_NE(out_.find("2 files: 2 converted"), std::string::npos) << out_;
}
#endif

TEST_F(SetconvertField, OutputsOfTheSameNameAreRefusedUnlessTheyLieInOtherFolders) {
    write("field/x/pump.set", "2.53");
    write("field/y/pump.set", "3.25");
    ASSERT_EQ(run({"-r", "--out-dir", path("out"), path("field")}), kSuccess) << err_;
    EXPECT_TRUE(fs::exists(path("out/x/pump.set")));
    EXPECT_TRUE(fs::exists(path("out/y/pump.set")));

    EXPECT_EQ(run({"--out-dir", path("flat"), path("field/x"), path("field/y")}), kUsageError);
    EXPECT_EQ(err_, "setconvert: 2 inputs are named pump.set (" + path("field/x/pump.set") + ", " +
                        path("field/y/pump.set") +
                        "): their outputs and working files would overwrite each other\n");
    EXPECT_FALSE(fs::exists(path("flat")));
}

#ifdef _WIN32
// Windows takes names that differ only in the case of any letter for one.
TEST_F(SetconvertField, NamesThatDifferOnlyInTheCaseOfALetterAreOneOnWindows) {
    const fs::path upper = fs::path(path("a")) / L"\u00C4pfel.set";
    const fs::path lower = fs::path(path("b")) / L"\u00E4pfel.set";
    std::string upperText;
    std::string lowerText;
    try {
        upperText = textOfPath(upper);
        lowerText = textOfPath(lower);
    } catch (const std::exception&) {
        GTEST_SKIP() << "the ANSI code page has no \u00C4";
    }
    SettingsFileContent content;
    content.version = "2.15";
    fs::create_directories(upper.parent_path());
    fs::create_directories(lower.parent_path());
    test::writeBytes(upper, test::buildSettingsFile(content));
    test::writeBytes(lower, test::buildSettingsFile(content));
    EXPECT_EQ(run({"--out-dir", path("out"), upperText, lowerText}), kUsageError);
    EXPECT_NE(err_.find("2 inputs are named"), std::string::npos) << err_;
}
#endif

// ---- outputs

TEST_F(SetconvertField, NoClobberKeepsAnOutputThatExists) {
    const std::string a = write("in/a.set", "2.08");
    const std::string b = write("in/b.set", "2.16");
    const ByteVector old{'o', 'l', 'd'};
    fs::create_directories(path("out"));
    test::writeBytes(path("out/a.set"), old);

    ASSERT_EQ(run({"-n", "--out-dir", path("out"), a, b}), kSuccess) << err_;
    EXPECT_EQ(linesOf(out_)[0], a + ": kept, exists, " + path("out/a.set"));
    EXPECT_EQ(linesOf(out_)[1], b + ": converted 2.16 -> 2.17, " + path("out/b.set"));
    EXPECT_NE(out_.find("2 files: 1 converted, 0 already newest, 1 kept, 0 failed"),
              std::string::npos)
        << out_;
    EXPECT_EQ(test::readBytes(path("out/a.set")), old);

    ASSERT_EQ(run({"--no-clobber", a, path("out/a.set")}), kSuccess) << err_;
    EXPECT_EQ(out_, a + ": kept, exists, " + path("out/a.set") + "\n");
    EXPECT_EQ(test::readBytes(path("out/a.set")), old);
}

TEST_F(SetconvertField, DryRunSaysWhatWouldHappenAndWritesNothing) {
    const std::string a = write("in/a.set", "2.08");
    const std::string b = write("in/b.set", "N1.08");
    const std::string c = write("in/c.set", "1.77.02");
    ByteVector bad = test::readBytes(a);
    bad[60] ^= 0x01;
    test::writeBytes(path("in/bad.set"), bad);
    fs::create_directories(path("out"));
    test::writeBytes(path("out/b.set"), ByteVector{'o', 'l', 'd'});
    const auto before = treeOf(folders_.dir().path());

    // A file that would fail makes the dry run fail, as the run would.
    ASSERT_EQ(run({"--dry-run", "-r", "--out-dir", path("out/new"), path("in")}), kFileFailed)
        << err_;
    EXPECT_EQ(err_, "setconvert: would create the folder " + path("out/new") + "\n");
    const std::vector<std::string> lines = linesOf(out_);
    ASSERT_GE(lines.size(), 4u) << out_;
    EXPECT_EQ(lines[0], a + ": would convert 2.08 -> 2.17, " + path("out/new/a.set"));
    EXPECT_EQ(lines[1],
              b + ": would copy, already the newest (N1.08), to " + path("out/new/b.set"));
    EXPECT_EQ(lines[2].rfind(path("in/bad.set") + ": would fail, wrong checksum: stored 0x", 0), 0u)
        << lines[2];
    EXPECT_EQ(lines[3],
              c + ": would copy, no conversion step from 1.77.02, to " + path("out/new/c.set"));

    ASSERT_EQ(run({"--dry-run", "--out-dir", path("out"), b}), kSuccess) << err_;
    EXPECT_EQ(linesOf(out_)[0], b + ": would copy, already the newest (N1.08), to " +
                                    path("out/b.set") + ", overwriting the file there");
    ASSERT_EQ(run({"--dry-run", a, path("out/a.set")}), kSuccess) << err_;
    EXPECT_EQ(out_, a + ": would convert 2.08 -> 2.17, " + path("out/a.set") + "\n");

    EXPECT_EQ(treeOf(folders_.dir().path()), before);
}

TEST_F(SetconvertField, QuietPrintsEachFailureOnceAndTheSummary) {
    const std::string a = write("in/a.set", "2.08");
    ASSERT_EQ(run({"-q", "--out-dir", path("out"), a, path("in/missing.set")}), kFileFailed);
    EXPECT_EQ(out_, path("in/missing.set") +
                        ": failed, no such file\n"
                        "\n"
                        "2 files: 1 converted, 0 already newest, 1 failed\n");
    EXPECT_EQ(err_.find("no such file"), std::string::npos) << err_;
}

TEST_F(SetconvertField, AnOutputThatCannotBeWrittenFailsTheRun) {
    // A full disk under standard output: nothing of what was printed arrives.
    std::ostringstream out;
    std::ostringstream err;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(runSetconvert({"--help"}, out, err, false), kFileFailed);
    EXPECT_EQ(err.str(), "setconvert: cannot write the standard output\n");
}

// ---- the working folder of a run

TEST_F(SetconvertField, ARunKeepsItsWorkingFilesInAFolderOfItsOwnAndRemovesIt) {
    const std::string tank = write("in/tank.set", "2.15");
    const std::string systemTemp = folders_.dir().file("tmp");
    ASSERT_EQ(run({tank, path("out/tank.set")}), kSuccess) << err_;
    ASSERT_EQ(run({"--out-dir", path("out"), tank}), kSuccess) << err_;
    EXPECT_TRUE(nothingLeftIn(systemTemp));

    ASSERT_EQ(run({"--keep-working-files", path("work"), tank, path("out/tank.set")}), kSuccess)
        << err_;
    // In the library's own working folder inside WORK.
    const auto kept = treeOf(path("work"));
#ifdef _WIN32
    const std::string workingFolder = "OrvaneSettingsFileConverter/";
#else
    const std::string workingFolder =
        "OrvaneSettingsFileConverter-" + std::to_string(geteuid()) + "/";
#endif
    for (const char* file : {"tank.set", "tank_2_15.set", "tank_2_15_2_16.set"}) {
        EXPECT_EQ(kept.count(workingFolder + file), 1u) << file;
    }
    EXPECT_TRUE(nothingLeftIn(systemTemp));
}

// ---- the real program

std::string setconvertProgram() {
#ifdef SETCONVERT_PROGRAM
    return SETCONVERT_PROGRAM;
#else
    return test::programBesideThisOne("setconvert");
#endif
}

#ifdef _WIN32
// The real program as Explorer starts it for two files dropped onto it: alone
// on a console of its own, the files its only arguments. (Headless Wine's
// console gives no keys to read: the program does not wait there.)
TEST_F(SetconvertField, StartedAsExplorerStartsItTheProgramConvertsDroppedFilesBeside) {
    const std::string dryer = write("field/dryer.set", "2.08");
    const std::string washer = write("field/washer.set", "3.25");
    const ByteVector washerBytes = test::readBytes(washer);
    test::ChildProcess program(setconvertProgram(), {dryer, washer}, path("console.txt"), true);
    EXPECT_EQ(program.wait(), kSuccess);
    EXPECT_EQ(test::readBytes(washer), washerBytes);
    const auto converted = treeOf(path("field/converted"));
    EXPECT_EQ(converted.count("dryer.set"), 1u);
    EXPECT_EQ(converted.count("washer.set"), 1u);
    const ByteVector console = test::readBytes(path("console.txt"));
    const std::string text(console.begin(), console.end());
    EXPECT_NE(text.find("2 files: 2 converted"), std::string::npos) << text;
    EXPECT_NE(text.find("Press a key to close this window."), std::string::npos) << text;
}
#endif

// A run killed outright (an out-of-memory kill, the task manager) takes the
// processes that convert for it along: once it has ended, nothing changes in
// its output folder.
TEST_F(SetconvertField, AKilledRunTakesItsWorkersAlong) {
    SettingsFileContent content;
    content.version = "2.08";
    content.measInfoLength = 4096;
    fs::create_directories(path("field"));
    const ByteVector input = test::writeSettingsFile(path("field/f10000.set"), content);
    for (int i = 1; i < 3000; ++i) {
        test::writeBytes(path("field/f" + std::to_string(10000 + i) + ".set"), input);
    }
    test::ChildProcess run(setconvertProgram(),
                           {"-j", "4", "--out-dir", path("out"), path("field")}, path("run.txt"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto entries = [this] {
        std::size_t count = 0;
        std::error_code error;
        for (fs::directory_iterator it(path("out"), error), end; !error && it != end;
             it.increment(error)) {
            ++count;
        }
        return count;
    };
    while (entries() < 8 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.kill();
    run.wait();
    // A worker that outlived the run would go on converting meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto left = treeOf(path("out"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(treeOf(path("out")) == left) << "the output folder changed after the run ended";
    EXPECT_LT(left.size(), 3000u);
}

#ifdef _WIN32
// The same at a moment when each worker waits: the outputs that its files
// replace are open in another program (a viewer that shares reading alone),
// so each worker tries its move again for a while. Killed then, the run
// takes them along at once: none gives up its move afterwards, removes its
// new file or writes its log.
TEST_F(SetconvertField, AKilledRunTakesItsWaitingWorkersAlong) {
    std::vector<HANDLE> held;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "f" + std::to_string(10000 + i) + ".set";
        write("field/" + name, "2.08");
        write("out/" + name, "2.17");
        held.push_back(CreateFileA(path("out/" + name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
    }
    auto newFiles = [this] {
        std::set<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(path("out"), error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            const auto size = fs::file_size(it->path(), error);
            names.insert(name + " " + std::to_string(error ? 0 : size));
        }
        return names;
    };
    auto waiting = [&newFiles] {
        std::size_t count = 0;
        for (const std::string& name : newFiles()) count += name.rfind(".~sfc.", 0) == 0 ? 1 : 0;
        return count;
    };
    test::ChildProcess run(setconvertProgram(),
                           {"-j", "4", "--out-dir", path("out"), path("field")}, path("run.txt"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waiting() < 4 && std::chrono::steady_clock::now() < deadline) {
        Sleep(1);
    }
    ASSERT_EQ(waiting(), 4u);
    run.kill();
    run.wait();
    const auto left = newFiles();
    Sleep(2000);  // longer than a worker waits for a move
    EXPECT_EQ(newFiles(), left) << "the output folder changed after the run ended";
    for (HANDLE handle : held) CloseHandle(handle);
}
#endif

// Two runs at once, on folders of files of the same names, with the same
// system temporary folder: each output is the conversion of its own input,
// and no working file stays behind.
TEST_F(SetconvertField, TwoRunsAtOnceNeverSeeEachOthersWorkingFiles) {
    constexpr int kFiles = 100;
    const char* versions[] = {"2.08", "N1.03", "2.53", "3.25"};
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "unit" + std::to_string(i) + ".set";
        for (const char* side : {"north", "south"}) {
            SettingsFileContent content;
            content.version = versions[i % 4];
            content.deviceName = std::string(side) + std::to_string(i);
            content.seed = static_cast<std::uint32_t>(i);
            fs::create_directories(path(side));
            test::writeSettingsFile(path(std::string(side) + "/" + name), content);
        }
    }
    test::ChildProcess north(setconvertProgram(),
                             {"-q", "--out-dir", path("out-north"), path("north")},
                             path("north.txt"));
    test::ChildProcess south(setconvertProgram(),
                             {"-q", "--out-dir", path("out-south"), path("south")},
                             path("south.txt"));
    EXPECT_EQ(north.wait(), kSuccess);
    EXPECT_EQ(south.wait(), kSuccess);

    for (const char* side : {"north", "south"}) {
        const auto outputs = treeOf(path(std::string("out-") + side));
        EXPECT_EQ(outputs.size(), static_cast<std::size_t>(kFiles) + 1) << side;  // + the log
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "unit" + std::to_string(i) + ".set";
            ASSERT_EQ(run({"--inspect", "--json", path(std::string("out-") + side + "/" + name)}),
                      kSuccess)
                << side << " " << name;
            EXPECT_NE(
                out_.find("\"deviceName\": \"" + std::string(side) + std::to_string(i) + "\""),
                std::string::npos)
                << side << " " << name;
            EXPECT_NE(out_.find("\"alreadyNewest\": true"), std::string::npos) << name;
        }
    }
    EXPECT_TRUE(nothingLeftIn(folders_.dir().file("tmp")));
}

#ifndef _WIN32
// Ctrl-C stops a run after the file in hand: the files done are reported,
// the rest counted as not started, and the working folder is gone.
TEST_F(SetconvertField, CtrlCStopsAfterTheFileInHandAndReportsWhatWasDone) {
    SettingsFileContent content;
    content.version = "2.08";
    content.measInfoLength = 64 * 1024;
    fs::create_directories(path("field"));
    const ByteVector input = test::writeSettingsFile(path("field/f10000.set"), content);
    ASSERT_EQ(run({path("field/f10000.set"), path("expected/f10000.set")}), kSuccess) << err_;
    const ByteVector expected = test::readBytes(path("expected/f10000.set"));

    auto entriesIn = [](const std::string& folder) {
        std::size_t count = 0;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            ++count;
        }
        return count;
    };
    // A run that ends before the signal lands (a busy machine) is tried again
    // with more files.
    int files = 0;
    int status = kSuccess;
    for (int target = 400; target <= 10800 && status == kSuccess; target *= 3) {
        for (; files < target; ++files) {
            test::writeBytes(path("field/f" + std::to_string(10000 + files) + ".set"), input);
        }
        fs::remove_all(path("out"));
        test::ChildProcess child(setconvertProgram(), {"--out-dir", path("out"), path("field")},
                                 path("report.txt"));
        // Stop once a few outputs are there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (entriesIn(path("out")) < 4 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child.interrupt();
        status = child.wait();
    }
    ASSERT_EQ(status, kStoppedByCtrlC);

    const ByteVector bytes = test::readBytes(path("report.txt"));
    const std::vector<std::string> lines = linesOf(std::string(bytes.begin(), bytes.end()));
    ASSERT_GE(lines.size(), 3u);
    const std::size_t done = lines.size() - 2;  // the lines of the files, an empty line, the sum
    EXPECT_LT(done, static_cast<std::size_t>(files));
    EXPECT_EQ(lines[done], "");
    EXPECT_EQ(lines.back(), std::to_string(files) + " files: " + std::to_string(done) +
                                " converted, 0 already newest, 0 failed; stopped, " +
                                std::to_string(files - done) + " not started");
    // Every file reported is there and whole; nothing else is.
    const auto outputs = treeOf(path("out"));
    EXPECT_EQ(outputs.size(), done + 1);  // + the log
    for (const auto& [name, output] : outputs) {
        if (name != "convert_log.log") {
            EXPECT_EQ(output, expected) << name;
        }
    }
    EXPECT_TRUE(nothingLeftIn(folders_.dir().file("tmp")));
}
#endif

}  // namespace
}  // namespace orvane::setconvert
