// setconvert in batch use over a technician's originals: outputs that are
// their own inputs, in-place conversion with backups, folders that cannot be
// read, output folders that cannot be written, a full disk, the working
// folder of a run and what a killed run leaves, and reports to keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ConversionFolders.h"
#include "CoreForTools.h"
#include "InProcessRun.h"
#include "NativePaths.h"
#include "ProgramRun.h"
#include "RunFolder.h"
#include "Setconvert.h"
#include "SettingsFileFixture.h"
#include "TempDir.h"
#include "platform/FolderLock.h"
#include "platform/PathText.h"
#include "platform/WorkingFolder.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <fcntl.h>
#    include <grp.h>
#    include <pwd.h>
#    include <signal.h>
#    include <sys/file.h>
#    include <sys/mount.h>
#    include <sys/stat.h>
#    include <sys/wait.h>
#    include <unistd.h>
#endif

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::SettingsFileContent;

using test::filesBelow;
using test::textOf;

class SetconvertBatch : public ::testing::Test {
  protected:
    std::string path(const std::string& relative) const {
        return test::nativePathBelow(folders_.dir().path(), relative);
    }

    ByteVector write(const std::string& relative, const std::string& version,
                     const std::string& deviceName = "UNIT") {
        SettingsFileContent content;
        content.version = version;
        content.deviceName = deviceName;
        fs::create_directories(fs::path(path(relative)).parent_path());
        return test::writeSettingsFile(path(relative), content);
    }

    int run(const std::vector<std::string>& args) {
        return test::runSetconvertCapturing(args, out_, err_);
    }

    // The bytes a conversion of `relative` gives, converted elsewhere.
    ByteVector converted(const std::string& relative) {
        const std::string copy = path("reference/" + fs::path(relative).filename().string());
        fs::create_directories(path("reference"));
        fs::copy_file(path(relative), copy, fs::copy_options::overwrite_existing);
        EXPECT_EQ(run({copy, path("reference/out.set")}), kSuccess) << err_;
        return test::readBytes(path("reference/out.set"));
    }

    std::string systemTemp() const { return folders_.dir().file("tmp"); }
    // The user's folder of runs in it.
    std::string runsFolder() const {
#ifdef _WIN32
        return systemTemp() + "\\setconvert";
#else
        return systemTemp() + "/setconvert-" + std::to_string(geteuid());
#endif
    }

    test::ConversionFolders folders_;
    std::string out_;
    std::string err_;
};

// ---- originals are never lost by surprise

struct SameFileCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's folder
};

void PrintTo(const SameFileCase& c, std::ostream* out) { *out << c.name; }

class OutputThatIsItsInput : public SetconvertBatch,
                             public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(OutputThatIsItsInput, IsRefusedBeforeAnythingIsWritten) {
    write("line1/a.set", "2.08");
    write("line1/sub/b.set", "2.53");
#ifndef _WIN32
    fs::create_directory_symlink(path("line1"), path("alias"));
    fs::create_hard_link(path("line1/a.set"), path("hard.set"));
#endif
    const auto before = filesBelow(path("line1"));
    std::vector<std::string> args;
    for (std::string arg : GetParam().args) {
        if (const auto at = arg.find('@'); at != std::string::npos) {
            arg = path(arg.substr(at + 2));
        }
        args.push_back(arg);
    }
    EXPECT_EQ(run(args), kUsageError) << out_;
    EXPECT_NE(err_.find(path("line1/")), std::string::npos) << err_;
    EXPECT_NE(err_.find("nothing converted"), std::string::npos) << err_;
    EXPECT_EQ(out_, "");
    EXPECT_EQ(filesBelow(path("line1")), before);  // no log either
}

const SameFileCase kSameFileCases[] = {
    {"OutDirIsTheInputsFolder", {"--out-dir", "@/line1", "@/line1"}},
    {"OutDirIsTheTreeUnderR", {"-r", "--out-dir", "@/line1", "@/line1"}},
    {"OutDirSpelledWithDotDot", {"--out-dir", "@/line1/sub/..", "@/line1/a.set"}},
    {"OutputSpelledWithDotDot", {"@/line1/a.set", "@/line1/sub/../a.set"}},
#ifdef _WIN32
    {"OutputInAnotherCase", {"@/line1/a.set", "@/LINE1/A.SET"}},
#else
    {"OutDirThroughALink", {"--out-dir", "@/alias", "@/line1/a.set"}},
    {"OutputIsAHardLinkOfTheInput", {"@/line1/a.set", "@/hard.set"}},
#endif
};

INSTANTIATE_TEST_SUITE_P(Spellings, OutputThatIsItsInput, ::testing::ValuesIn(kSameFileCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(SetconvertBatch, InPlaceKeepsEachOriginalAsABackup) {
    const ByteVector original = write("line1/a.set", "2.08");
    const ByteVector newest = write("line1/b.set", "2.17");
    ByteVector bad = write("line1/c.set", "2.15");
    bad[300] ^= 0x10;
    test::writeBytes(path("line1/c.set"), bad);
    const ByteVector expected = converted("line1/a.set");

    EXPECT_EQ(run({"--in-place", path("line1")}), kFileFailed) << err_;
    const std::string a = path("line1/a.set");
    EXPECT_NE(
        out_.find(a + ": converted 2.08 -> 2.17 in place, the original kept as " + a + ".bak\n"),
        std::string::npos)
        << out_;
    EXPECT_NE(out_.find(path("line1/b.set") + ": already the newest (2.17), left as it is\n"),
              std::string::npos)
        << out_;
    auto files = filesBelow(path("line1"));
    EXPECT_EQ(files.at("a.set"), expected);
    EXPECT_EQ(files.at("a.set.bak"), original);
    EXPECT_EQ(files.at("b.set"), newest);
    EXPECT_EQ(files.at("c.set"), bad);
    EXPECT_EQ(files.count("b.set.bak") + files.count("c.set.bak"), 0u);

    // Again: a is the newest now, and its backup, the original, stays.
    EXPECT_EQ(run({"--in-place", a}), kSuccess) << err_;
    EXPECT_EQ(filesBelow(path("line1")).at("a.set.bak"), original);

    // A backup that exists is never overwritten: that file fails, unchanged.
    const ByteVector other = write("line2/d.set", "2.08");
    test::writeBytes(path("line2/d.set.bak"), ByteVector{'o', 'l', 'd'});
    EXPECT_EQ(run({"--in-place", path("line2/d.set")}), kFileFailed);
    EXPECT_NE(err_.find("cannot make the backup " + path("line2/d.set.bak") + ": it exists"),
              std::string::npos)
        << err_;
    files = filesBelow(path("line2"));
    EXPECT_EQ(files.at("d.set"), other);
    EXPECT_EQ(files.at("d.set.bak"), (ByteVector{'o', 'l', 'd'}));

    // A file that the library refuses shows its own reason, whatever stands
    // beside it.
    test::writeBytes(path("line2/e.set"), bad);
    test::writeBytes(path("line2/e.set.bak"), ByteVector{'o', 'l', 'd'});
    EXPECT_EQ(run({"--in-place", path("line2/e.set")}), kFileFailed);
    EXPECT_NE(err_.find(path("line2/e.set") + ": wrong checksum"), std::string::npos) << err_;
    EXPECT_NE(err_.find("(library: Wrong CRC)"), std::string::npos) << err_;
    EXPECT_EQ(err_.find("backup"), std::string::npos) << err_;
    EXPECT_EQ(filesBelow(path("line2")).at("e.set"), bad);
}

// A run stopped after it made a file's backup, before it converted the file,
// leaves the original beside a complete backup of it. The next run takes
// that backup for its own: it converts the file and keeps the backup.
TEST_F(SetconvertBatch, InPlaceTakesUpTheBackupOfARunThatWasStopped) {
    const ByteVector original = write("line1/a.set", "2.08");
    const ByteVector expected = converted("line1/a.set");
    test::writeBytes(path("line1/a.set.bak"), original);
    const std::string a = path("line1/a.set");
    EXPECT_EQ(run({"--in-place", "--dry-run", a}), kSuccess) << err_ << out_;
    EXPECT_EQ(run({"--in-place", a}), kSuccess) << err_;
    EXPECT_NE(
        out_.find(a + ": converted 2.08 -> 2.17 in place, the original kept as " + a + ".bak\n"),
        std::string::npos)
        << out_;
    const auto files = filesBelow(path("line1"));
    EXPECT_EQ(files.at("a.set"), expected);
    EXPECT_EQ(files.at("a.set.bak"), original);
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(name.find(".~sfc."), std::string::npos) << name;
    }
}

// ---- nothing is missed silently

TEST_F(SetconvertBatch, TheSuffixIsMatchedInAnyCase) {
    write("field/UPPER.SET", "2.08");
    write("field/Mixed.Set", "2.53");
    write("field/lower.set", "3.25");
    EXPECT_EQ(run({"--out-dir", path("out"), path("field")}), kSuccess) << err_;
    EXPECT_NE(out_.find("3 files: 3 converted"), std::string::npos) << out_;
    const auto outputs = filesBelow(path("out"));
    for (const char* name : {"UPPER.SET", "Mixed.Set", "lower.set"}) {
        EXPECT_EQ(outputs.count(name), 1u) << name;
    }
}

#ifndef _WIN32
// An entry that cannot be read (a link that loops) is a failure of the run:
// counted, listed in the summary, the JSON and the report, and the exit
// status is 1.
TEST_F(SetconvertBatch, AnEntryThatCannotBeReadFailsTheRun) {
    write("field/a.set", "2.08");
    fs::create_symlink("loop.set", path("field/loop.set"));
    const std::string report = path("report.json");
    EXPECT_EQ(run({"--out-dir", path("out"), "--report", report, path("field")}), kFileFailed);
    EXPECT_NE(out_.find("1 file: 1 converted, 0 already newest, 0 failed, 1 unreadable\n"
                        "  unreadable: " +
                        path("field/loop.set") + ": cannot be read: "),
              std::string::npos)
        << out_;
    const json kept = json::parse(textOf(test::readBytes(report)));
    ASSERT_EQ(kept["unreadable"].size(), 1u);
    EXPECT_EQ(kept["unreadable"][0]["path"], path("field/loop.set"));
    EXPECT_EQ(kept["summary"]["unreadable"], 1);

    EXPECT_EQ(run({"--json", "--out-dir", path("out2"), path("field")}), kFileFailed);
    EXPECT_EQ(json::parse(out_)["unreadable"][0]["path"], path("field/loop.set"));
    EXPECT_EQ(run({"--inspect", path("field")}), kFileFailed);
    EXPECT_NE(err_.find(path("field/loop.set") + ": cannot be read: "), std::string::npos);
}
#endif

#ifdef _WIN32
// Folders deeper than 260 characters are walked like any other: the library
// converts such a file when it is named, and so it does when it is found.
TEST_F(SetconvertBatch, ARecursiveRunWalksFoldersPastTwoHundredSixtyCharacters) {
    std::string deep = "field";
    while (path(deep).size() < 300) deep += "/" + std::string(40, 'd');
    auto longForm = [](const std::string& text) {
        return fs::path(L"\\\\?\\" + fs::path(text).wstring());
    };
    fs::create_directories(longForm(path(deep)));
    SettingsFileContent content;
    content.version = "2.08";
    test::writeBytes(longForm(path(deep + "/a.set")), test::buildSettingsFile(content));

    EXPECT_EQ(run({"-r", "--out-dir", path("out"), path("field")}), kSuccess) << err_ << out_;
    EXPECT_NE(out_.find("1 file: 1 converted"), std::string::npos) << out_;
    std::string output = "out" + deep.substr(5) + "/a.set";
    EXPECT_TRUE(fs::exists(longForm(path(output)))) << output;
}
#endif

// ---- the working folder holds one file's working files at a time

TEST_F(SetconvertBatch, EachFilesWorkingFilesGoWhenItIsDone) {
    write("field/a.set", "2.08");
    write("field/b.set", "N1.03");
    // The names below the folder; the run's lock, held, is not read.
    auto namesBelow = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        }
        return names;
    };
    RunFolder working;
    for (const char* name : {"field/a.set", "field/b.set"}) {
        const toolkit::ConversionOutcome outcome =
            toolkit::convertSettingsFile({path(name), path("out/x.set"), working.path(), {}, {}});
        ASSERT_TRUE(outcome.succeeded()) << outcome.message;
        EXPECT_GT(namesBelow(working.path()).size(), 2u);  // the locks and working files
        working.clearAfterFile();
        // The conversions' working folder stays for the next file, with its
        // lock and (on Linux) its record file, empty.
        std::vector<std::string> left = namesBelow(working.path());
        std::sort(left.begin(), left.end());
#ifdef _WIN32
        EXPECT_EQ(left, std::vector<std::string>{".~sfc.lock"});
#else
        EXPECT_EQ(left, (std::vector<std::string>{".~sfc.lock", ".~sfc.output"}));
#endif
    }
    const std::string folder = working.path();
    working.remove();
    EXPECT_FALSE(fs::exists(folder));
}

// Folders of runs that are gone go at the start of the next run: only this
// user's, only of the run folders' name, never through a link, never one
// whose run still holds its lock. A run holds its lock (beside its folder)
// before it makes the folder and until the folder is gone, so a folder
// without a held lock is a dead run's however young, and a lock that nobody
// holds without its folder is one too. Runs of earlier versions kept their
// lock inside the folder.
TEST_F(SetconvertBatch, ARunRemovesTheFoldersOfRunsThatAreGone) {
    fs::create_directories(runsFolder());
#ifndef _WIN32
    chmod(runsFolder().c_str(), 0700);
#endif
    const fs::path temp = runsFolder();
    enum class Lock { None, Beside, Inside };
    auto folder = [&](const std::string& name, Lock lock) {
        fs::create_directories(temp / name / "OrvaneSettingsFileConverter-x");
        test::writeBytes((temp / name / "OrvaneSettingsFileConverter-x" / "tank.set").string(),
                         ByteVector{'d', 'a', 't', 'a'});
        if (lock == Lock::Inside) test::writeBytes((temp / name / kRunLockName).string(), {});
        if (lock == Lock::Beside) test::writeBytes((temp / (name + ".lock")).string(), {});
        return temp / name;
    };
#ifdef _WIN32
    const fs::path gone = folder("run.4242.17", Lock::Beside);
    const fs::path running = folder("run.4242.18", Lock::Beside);
    const fs::path lockless = folder("run.4242.19", Lock::None);
    const fs::path earlierGone = folder("run.4242.20", Lock::Inside);
    const fs::path earlierRunning = folder("run.4242.21", Lock::Inside);
    const fs::path strayLock = temp / "run.4242.22.lock";
    const fs::path heldLock = temp / "run.4242.23.lock";
#else
    const fs::path gone = folder("run.gone01", Lock::Beside);
    const fs::path running = folder("run.live01", Lock::Beside);
    const fs::path lockless = folder("run.young1", Lock::None);
    const fs::path earlierGone = folder("run.old001", Lock::Inside);
    const fs::path earlierRunning = folder("run.old002", Lock::Inside);
    const fs::path strayLock = temp / "run.stray1.lock";
    const fs::path heldLock = temp / "run.stray2.lock";
#endif
    const fs::path otherName = folder("run.my-own-notes", Lock::Inside);
    test::writeBytes(strayLock.string(), {});
    test::writeBytes(heldLock.string(), {});
    // Held as a live run holds its lock.
    auto hold = [](const fs::path& lock) {
#ifdef _WIN32
        HANDLE held = CreateFileW(lock.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(held, INVALID_HANDLE_VALUE) << lock;
        return held;
#else
        const int held = ::open(lock.c_str(), O_RDONLY);
        EXPECT_EQ(flock(held, LOCK_EX), 0) << lock;
        return held;
#endif
    };
    const auto heldRunning = hold(temp / (running.filename().string() + ".lock"));
    const auto heldEarlier = hold(earlierRunning / kRunLockName);
    const auto heldStray = hold(heldLock);
    fs::create_directories(path("elsewhere/kept"));
#ifndef _WIN32
    fs::create_directory_symlink(path("elsewhere"), temp / "run.link01");
#endif

    EXPECT_EQ(removeAbandonedRunFolders(), 3);
    for (const fs::path& goes : {gone, lockless, earlierGone}) {
        EXPECT_FALSE(fs::exists(goes)) << goes;
    }
    EXPECT_FALSE(fs::exists(temp / (gone.filename().string() + ".lock")));
    EXPECT_FALSE(fs::exists(strayLock));
    for (const fs::path& stays : {running, earlierRunning, otherName}) {
        EXPECT_TRUE(fs::exists(stays / "OrvaneSettingsFileConverter-x" / "tank.set")) << stays;
    }
    EXPECT_TRUE(fs::exists(heldLock));
    EXPECT_TRUE(fs::exists(path("elsewhere/kept")));
#ifdef _WIN32
    for (HANDLE held : {heldRunning, heldEarlier, heldStray}) CloseHandle(held);
#else
    for (const int held : {heldRunning, heldEarlier, heldStray}) ::close(held);
    if (geteuid() == 0) {
        // Another user's folder of that name is not this user's to remove.
        const fs::path foreign = folder("run.other1", Lock::Inside);
        ASSERT_EQ(chown((foreign / kRunLockName).c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_EQ(removeAbandonedRunFolders(), 2);  // the two that were running
        EXPECT_TRUE(fs::exists(foreign / kRunLockName));

        // A folder of runs that is not this user's alone is not used: the
        // run fails and says why, and nothing in it is removed.
        ASSERT_EQ(chown(runsFolder().c_str(), 65534, 65534), 0);
        EXPECT_EQ(removeAbandonedRunFolders(), 0);
        write("one/a.set", "2.08");
        EXPECT_EQ(run({path("one/a.set"), path("one-out/a.set")}), kFileFailed);
        const struct passwd* account = getpwuid(65534);
        const std::string owner =
            (account != nullptr ? std::string(account->pw_name) + ", " : std::string()) +
            "uid 65534";
        EXPECT_NE(err_.find("setconvert: folder of runs " + runsFolder() +
                            ": belongs to another user (" + owner + ")"),
                  std::string::npos)
            << err_;
        EXPECT_TRUE(fs::exists(foreign / kRunLockName));
    }
#endif
}

// ---- check before converting

TEST_F(SetconvertBatch, ADryRunPredictsTheOutputsThatWouldFail) {
    write("field/a.set", "2.08");
    write("field/b.set", "2.53");
    write("field/c.set", "3.25");
    fs::create_directories(path("out/b.set"));  // a folder in the way
    test::writeBytes(path("out/c.set"), ByteVector{'c'});
#ifdef _WIN32
    SetFileAttributesW(fs::path(path("out/c.set")).c_str(), FILE_ATTRIBUTE_READONLY);
#else
    fs::permissions(path("out/c.set"), fs::perms::owner_read | fs::perms::group_read);
#endif
    EXPECT_EQ(run({"--dry-run", "--out-dir", path("out"), path("field")}), kFileFailed);
    EXPECT_NE(out_.find(path("field/a.set") + ": would convert 2.08 -> 2.17, " + path("out/a.set") +
                        "\n"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find(path("field/b.set") + ": would fail, cannot write " + path("out/b.set") +
                        ": a folder is in the way\n"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find(path("field/c.set") + ": would fail, cannot write " + path("out/c.set") +
                        ": read-only\n"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("3 files (dry run, nothing written): 1 to convert, 0 already newest, 2 "
                        "to fail"),
              std::string::npos)
        << out_;

    // The real run fails as predicted.
    EXPECT_EQ(run({"--out-dir", path("out"), path("field")}), kFileFailed);
    EXPECT_NE(out_.find("3 files: 1 converted, 0 already newest, 2 failed"), std::string::npos)
        << out_;

    EXPECT_EQ(run({"--dry-run", "--json", "--out-dir", path("out"), path("field")}), kFileFailed);
    const json document = json::parse(out_);
    EXPECT_EQ(document["dryRun"], true);
    EXPECT_EQ(document["files"][1]["outcome"], "failed");
    EXPECT_EQ(document["files"][1]["reason"],
              "cannot write " + path("out/b.set") + ": a folder is in the way");
#ifdef _WIN32
    SetFileAttributesW(fs::path(path("out/c.set")).c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

#ifndef _WIN32
// An output folder on a read-only file system: one message before the first
// file, and nothing is tried. A private read-only mount stands for it.
TEST_F(SetconvertBatch, AnOutputFolderThatCannotBeWrittenStopsTheRunBeforeTheFirstFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a read-only file system";
    }
    write("field/a.set", "2.08");
    write("field/b.set", "2.53");
    fs::create_directories(path("readonly"));
    ASSERT_EQ(mount("none", path("readonly").c_str(), "tmpfs", MS_RDONLY, "size=64k"), 0)
        << std::strerror(errno);
    const int status = run({"--out-dir", path("readonly"), path("field")});
    const std::string realOut = out_;
    const std::string realErr = err_;
    const int dryStatus = run({"--dry-run", "--out-dir", path("readonly"), path("field")});
    const std::string dryOut = out_;
    // IN OUT into a folder still to be made there: the nearest one tells.
    const int singleStatus =
        run({"--dry-run", path("field/a.set"), path("readonly/new/sub/a.set")});
    const std::string singleOut = out_;
    umount(path("readonly").c_str());
    EXPECT_EQ(status, kFileFailed);
    EXPECT_EQ(realOut, "");
    EXPECT_EQ(realErr, "setconvert: cannot write in the output folder " + path("readonly") +
                           ": read-only file system; nothing converted\n");
    EXPECT_EQ(dryStatus, kFileFailed);
    EXPECT_EQ(singleStatus, kFileFailed);
    EXPECT_NE(singleOut.find(": would fail, cannot write in " + path("readonly/new/sub") +
                             ": read-only file system\n"),
              std::string::npos)
        << singleOut;
    EXPECT_NE(dryOut.find(path("field/a.set") + ": would fail, cannot write in " +
                          path("readonly") + ": read-only file system\n"),
              std::string::npos)
        << dryOut;
}
#endif

// ---- reports a technician can keep

TEST_F(SetconvertBatch, HeaderTextsWithControlCharactersAreShownEscaped) {
    SettingsFileContent content;
    content.version = "2.15";
    content.deviceName = "TANK\x1b[2J\a";
    content.deviceId = "7\n8";
    fs::create_directories(path("field"));
    test::writeSettingsFile(path("field/odd.set"), content);

    ASSERT_EQ(run({"--inspect", path("field/odd.set")}), kSuccess);
    EXPECT_NE(out_.find("  device name:       TANK\\x1B[2J\\x07\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find("  device ID:         7\\x0A8\n"), std::string::npos) << out_;
    ASSERT_EQ(run({path("field/odd.set"), path("out/odd.set")}), kSuccess);
    EXPECT_NE(out_.find("Device name: TANK\\x1B[2J\\x07\nDevice id: 7\\x0A8\n"), std::string::npos)
        << out_ << err_;
    EXPECT_EQ(out_.find('\x1b'), std::string::npos);
    // JSON has escapes of its own; the text is the header's.
    ASSERT_EQ(run({"--inspect", "--json", path("field/odd.set")}), kSuccess);
    EXPECT_EQ(json::parse(out_)["files"][0]["deviceName"], "TANK\x1b[2J\a");
}

// Devices write their header texts in Windows-1252: every system shows them,
// and writes them to JSON and CSV, as the same characters.
TEST_F(SetconvertBatch, HeaderTextsAreReadAsWindows1252OnEverySystem) {
    SettingsFileContent content;
    content.version = "2.15";
    content.deviceName =
        "Gr\xFC\xDF"
        "e \x80";                 // "Grüße €" as a Windows device writes it
    content.deviceId = "A\x81Z";  // a byte 1252 leaves undefined
    fs::create_directories(path("field"));
    test::writeSettingsFile(path("field/de.set"), content);
    const std::string name = u8"Grüße €";
    // The text as this system's narrow texts hold it: UTF-8, or the ANSI
    // code page on Windows.
    const std::string narrow = textOfPath(fs::u8path(name));

    ASSERT_EQ(run({"--inspect", path("field/de.set")}), kSuccess);
    EXPECT_NE(out_.find("  device name:       " + narrow + "\n"), std::string::npos) << out_;
    ASSERT_EQ(run({"--inspect", "--json", path("field/de.set")}), kSuccess);
    EXPECT_EQ(json::parse(out_)["files"][0]["deviceName"], name);
    EXPECT_EQ(json::parse(out_)["files"][0]["deviceId"], u8"A\u0081Z");
    ASSERT_EQ(run({path("field/de.set"), path("out/de.set")}), kSuccess);
    EXPECT_NE(out_.find("Device name: " + narrow + "\n"), std::string::npos) << out_;
    ASSERT_EQ(run({"--out-dir", path("out2"), "--report", path("run.csv"), path("field")}),
              kSuccess);
    const std::string csv = textOf(test::readBytes(path("run.csv")));
    EXPECT_NE(csv.find(",converted,2.15,2.17," + name + ",A\xC2\x81Z,"), std::string::npos) << csv;
    // The output keeps the header's bytes as they were.
    const ByteVector output = test::readBytes(path("out/de.set"));
    EXPECT_EQ(std::string(output.begin(), output.begin() + 9),
              "Gr\xFC\xDF"
              "e \x80  ");
}

TEST_F(SetconvertBatch, AReportKeepsEveryFilesOutcomeAsCsvOrJson) {
    write("field/a.set", "2.08");
    SettingsFileContent unknown;
    unknown.versionField = "9.99";
    test::writeSettingsFile(path("field/b,x.set"), unknown);
    // Texts that a spreadsheet would take for a formula.
    SettingsFileContent formula;
    formula.version = "2.17";
    formula.deviceName = "=1+1";
    formula.deviceId = "@SUM(A1)";
    test::writeSettingsFile(path("field/c.set"), formula);
    formula.deviceName = "+cmd";
    formula.deviceId = "-2";
    test::writeSettingsFile(path("field/d.set"), formula);
    formula.deviceName = "\rCR";  // (a leading tab is trimmed when the header is read)
    formula.deviceId = "8";
    test::writeSettingsFile(path("field/e.set"), formula);
    EXPECT_EQ(run({"--out-dir", path("out"), "--report", path("run.csv"), path("field")}),
              kFileFailed);
    // UTF-8 with its byte-order mark. Fields with a comma, a quote or a line
    // end are quoted, their quotes doubled; a field that begins as a formula
    // does gets an apostrophe before it.
    EXPECT_EQ(textOf(test::readBytes(path("run.csv"))),
              "\xEF\xBB\xBFinput,output,outcome,foundVersion,version,deviceName,deviceId,backup,"
              "reason\r\n" +
                  path("field/a.set") + "," + path("out/a.set") +
                  ",converted,2.08,2.17,UNIT,7,,\r\n\"" + path("field/b,x.set") +
                  "\",,failed,,,,,,\"unknown version \"\"9.99\"\" (library: Invalid settings "
                  "file)\"\r\n" +
                  path("field/c.set") + "," + path("out/c.set") +
                  ",already-newest,2.17,2.17,'=1+1,'@SUM(A1),,\r\n" + path("field/d.set") + "," +
                  path("out/d.set") + ",already-newest,2.17,2.17,'+cmd,'-2,,\r\n" +
                  path("field/e.set") + "," + path("out/e.set") +
                  ",already-newest,2.17,2.17,\"'\rCR\",8,,\r\n");
    // An empty name keeps its cell: every row has every cell.
    EXPECT_EQ(
        run({"--out-dir", path("out3"), "--report", path("empty.csv"), "", path("field/a.set")}),
        kFileFailed);
    EXPECT_EQ(textOf(test::readBytes(path("empty.csv"))),
              "\xEF\xBB\xBFinput,output,outcome,foundVersion,version,deviceName,deviceId,backup,"
              "reason\r\n,,failed,,,,,,no such file\r\n" +
                  path("field/a.set") + "," + path("out3/a.set") +
                  ",converted,2.08,2.17,UNIT,7,,\r\n");
    EXPECT_EQ(run({"--out-dir", path("out2"), "--report", path("run.json"), path("field")}),
              kFileFailed);
    const json kept = json::parse(textOf(test::readBytes(path("run.json"))));
    EXPECT_EQ(kept["files"][0]["outcome"], "converted");
    EXPECT_EQ(kept["files"][1]["outcome"], "failed");
    EXPECT_EQ(kept["summary"]["failed"], 1);
}

// Two runs that share a folder of working files take turns; one that waits
// for the other for two seconds says so, with the folder's name, and goes on.
TEST_F(SetconvertBatch, ARunThatWaitsForItsWorkingFolderSaysSo) {
    write("field/a.set", "2.08");
    const std::string work = path("work");
    fs::create_directories(work);
    std::string folder = privateWorkingFolder(pathFromText(work));
    std::promise<void> locked;
    std::thread other([&] {
        const FolderLock lock(folder);
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    });
    locked.get_future().wait();
    EXPECT_EQ(run({"--keep-working-files", work, path("field/a.set"), path("out/a.set")}), kSuccess)
        << err_;
    other.join();
    if (folder.back() == '\\' || folder.back() == '/') folder.pop_back();
    EXPECT_EQ(err_, "setconvert: waiting for the working folder " + folder +
                        ", which another conversion holds\n");
    EXPECT_EQ(test::readBytes(path("out/a.set")), converted("field/a.set"));
}

// A run that cannot start (here its folder of runs is a file of the user's)
// says why on standard error, and with --json in a document on standard
// output, as its report also keeps it.
TEST_F(SetconvertBatch, ARunThatCannotStartGivesItsDocumentWithTheError) {
    write("field/a.set", "2.08");
    write("field/b.set", "2.15");
    test::writeBytes(runsFolder(), ByteVector{'x'});
    EXPECT_EQ(
        run({"--json", "--out-dir", path("out"), "--report", path("run.json"), path("field")}),
        kFileFailed);
    const std::string runs = fs::path(runsFolder()).make_preferred().string();
    EXPECT_NE(err_.find("setconvert: folder of runs " + runs + ": is not a folder"),
              std::string::npos)
        << err_;
    const json document = json::parse(out_);
    EXPECT_NE(document["error"].get<std::string>().find(runs), std::string::npos) << out_;
    EXPECT_EQ(document["files"], json::array());
    EXPECT_EQ(document["summary"]["files"], 2);
    EXPECT_EQ(document["summary"]["notStarted"], 2);
    EXPECT_EQ(json::parse(textOf(test::readBytes(path("run.json")))), document);
    EXPECT_FALSE(fs::exists(path("out/a.set")));
}

#ifndef _WIN32
// ---- the real program: a full disk, signals, a killed run, another user

using test::processEnds;
using test::Program;
using test::ProgramRun;
using test::runFoldersIn;

class SetconvertProgram : public SetconvertBatch {
  protected:
    // `count` copies of one 2.08 file in field/.
    void writeField(int count, std::size_t measInfo = 32) {
        SettingsFileContent content;
        content.version = "2.08";
        content.measInfoLength = measInfo;
        fs::create_directories(path("field"));
        const ByteVector bytes = test::buildSettingsFile(content);
        for (int i = 0; i < count; ++i) {
            test::writeBytes(path("field/f" + std::to_string(10000 + i) + ".set"), bytes);
        }
    }
    std::size_t outputsIn(const std::string& folder) const {
        std::error_code error;
        std::size_t count = 0;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            ++count;
        }
        return count;
    }
    // Waits until the run has written a few outputs.
    void waitForOutputs(const std::string& folder) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (outputsIn(folder) < 4 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

// Every flush to the disk of a run fails in turn (an I/O error): in place,
// and into an output folder that the run makes. Each fails its file with the
// reason and the run with exit status 1; a file is never reported converted
// when its output, backup or folder was not flushed, and each original stays
// itself or, converted, beside its whole backup.
TEST_F(SetconvertProgram, AFailedFlushFailsItsFileAndTheRun) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        // One process: the shim counts the flushes of the process it is in.
        {"in place", {"-j", "1", "--in-place", path("field")}},
        {"into folders to make", {"-j", "1", "--out-dir", path("out/made"), path("field")}},
    };
    writeField(2);
    const auto originals = filesBelow(path("field"));
    const ByteVector expected = converted("field/f10000.set");
    for (const Case& c : cases) {
        auto reset = [&] {
            fs::remove_all(path("field"));
            fs::remove_all(path("out"));
            writeField(2);
        };
        reset();
        const std::string trace = path("syncs.txt");
        fs::remove(trace);
        ASSERT_EQ(Program(c.arguments, folders_.dir().path(),
                          {{"LD_PRELOAD", ORVANE_WRITE_FAULT_PRELOAD},
                           {"ORVANE_FAULT_SYNC_TRACE", trace}})
                      .wait()
                      .status,
                  kSuccess)
            << c.what;
        std::size_t syncs = 0;
        std::ifstream lines(trace);
        for (std::string line; std::getline(lines, line);) ++syncs;
        ASSERT_GE(syncs, 4u) << c.what << ": two files, each flushed with its folder";

        for (std::size_t at = 1; at <= syncs; ++at) {
            reset();
            const ProgramRun run = Program(c.arguments, folders_.dir().path(),
                                           {{"LD_PRELOAD", ORVANE_WRITE_FAULT_PRELOAD},
                                            {"ORVANE_FAULT_SYNC_AT", std::to_string(at)}})
                                       .wait();
            const std::string where = std::string(c.what) + ", flush " + std::to_string(at);
            EXPECT_EQ(run.status, kFileFailed) << where << run.out;
            EXPECT_NE(run.err.find("input/output error"), std::string::npos) << where << run.err;
            // A file fails, or the folders made before the first file do.
            EXPECT_TRUE(run.out.find(" 1 failed") != std::string::npos ||
                        run.err.find("; nothing converted") != std::string::npos)
                << where << run.out << run.err;
            for (const auto& [name, original] : originals) {
                const auto files = filesBelow(path("field"));
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bak") == 0) continue;
                if (files.at(name) == expected) {
                    EXPECT_EQ(files.count(name + ".bak"), 1u) << where << " " << name;
                    if (files.count(name + ".bak") != 0) {
                        EXPECT_EQ(files.at(name + ".bak"), original) << where << " " << name;
                    }
                } else {
                    EXPECT_EQ(files.at(name), original) << where << " " << name;
                }
            }
        }
    }
}

// A full disk stops the batch at the file in hand: where, and how many were
// not started; no text of the log's error handler on the terminal.
TEST_F(SetconvertProgram, AFullDiskStopsTheBatch) {
    writeField(1);
    const std::string trace = path("trace.txt");
    // One process: the shim counts the writes of the process it is in (a
    // full disk of a batch that converts side by side: AParallelBatch...).
    ASSERT_EQ(
        Program({"-j", "1", "--out-dir", path("counted"), path("field")}, folders_.dir().path(),
                {{"LD_PRELOAD", ORVANE_WRITE_FAULT_PRELOAD}, {"ORVANE_FAULT_TRACE", trace}})
            .wait()
            .status,
        kSuccess);
    std::size_t writesPerFile = 0;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) ++writesPerFile;
    ASSERT_GT(writesPerFile, 0u);

    writeField(6);
    const ProgramRun run =
        Program({"-j", "1", "--out-dir", path("out"), path("field")}, folders_.dir().path(),
                {{"LD_PRELOAD", ORVANE_WRITE_FAULT_PRELOAD},
                 {"ORVANE_FAULT_AT", std::to_string(2 * writesPerFile + 1)},
                 {"ORVANE_FAULT_MODE", "full"}})
            .wait();
    EXPECT_EQ(run.status, kFileFailed) << run.err;
    EXPECT_NE(run.out.find("6 files: 2 converted, 0 already newest, 1 failed; stopped: disk full "
                           "in "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("; 3 not started\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("LOG ERROR"), std::string::npos) << run.err;
    EXPECT_TRUE(runFoldersIn(runsFolder()).empty());

    // In place, the first write is the first file's backup: the batch stops
    // there, and every original stays as it was, without a backup.
    const auto originals = filesBelow(path("field"));
    const ProgramRun inPlace =
        Program({"-j", "1", "--in-place", path("field")}, folders_.dir().path(),
                {{"LD_PRELOAD", ORVANE_WRITE_FAULT_PRELOAD},
                 {"ORVANE_FAULT_AT", "1"},
                 {"ORVANE_FAULT_MODE", "full"}})
            .wait();
    EXPECT_EQ(inPlace.status, kFileFailed) << inPlace.err;
    EXPECT_NE(inPlace.out.find("6 files: 0 converted, 0 already newest, 1 failed; stopped: disk "
                               "full in " +
                               path("field") + "; 5 not started\n"),
              std::string::npos)
        << inPlace.out;
    EXPECT_EQ(filesBelow(path("field")), originals);
}

// A disk that fills up under a batch converted side by side (a small file
// system of its own): the run stops after the files in hand, says where,
// and every output it reports is there whole, in its report too; nothing
// half written stays, and no run folder.
TEST_F(SetconvertProgram, AFullDiskStopsABatchConvertedSideBySide) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a small file system";
    }
    writeField(200, 4096);
    const ByteVector expected = converted("field/f10000.set");
    const std::string small = path("small");
    fs::create_directories(small);
    ASSERT_EQ(mount("none", small.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    const std::string out = small + "/out";
    const std::string report = path("report.csv");
    const ProgramRun run = Program({"-j", "4", "--out-dir", out, "--report", report, path("field")},
                                   folders_.dir().path())
                               .wait();
    const auto outputs = filesBelow(out);
    std::ifstream lines(report, std::ios::binary);
    std::vector<std::string> reported;
    for (std::string line; std::getline(lines, line);) reported.push_back(line);
    umount(small.c_str());

    EXPECT_EQ(run.status, kFileFailed) << run.out << run.err;
    EXPECT_NE(run.out.find("; stopped: disk full in " + out), std::string::npos) << run.out;
    // No file is handed out once the full disk is known: only the files in
    // hand then (four at most) fail, the rest are not started.
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::size_t notStarted = 0;
    const std::size_t summary = run.out.find("200 files: ");
    ASSERT_NE(summary, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + summary,
                          "200 files: %zu converted, 0 already newest, %zu failed; stopped: disk "
                          "full in %*[^;]; %zu not started",
                          &converted, &failed, &notStarted),
              3)
        << run.out;
    // (The full disk may first show in the log of a file that was
    // converted: then none failed.)
    EXPECT_LE(failed, 4u) << run.out;
    EXPECT_GE(notStarted, 1u) << run.out;
    EXPECT_EQ(converted + failed + notStarted, 200u) << run.out;
    EXPECT_EQ(run.err.find("LOG ERROR"), std::string::npos) << run.err;
    std::size_t done = 0;
    for (const std::string& line : reported) {
        if (line.find(",converted,") == std::string::npos) continue;
        ++done;
        const std::string name = line.substr(line.find(out) + out.size() + 1, 10);
        ASSERT_EQ(outputs.count(name), 1u) << line;
        EXPECT_EQ(outputs.at(name), expected) << name;
    }
    EXPECT_GT(done, 0u);
    for (const auto& [name, bytes] : outputs) {
        EXPECT_EQ(name.find(".~sfc."), std::string::npos) << name;
        if (name != "convert_log.log") {
            EXPECT_EQ(bytes, expected) << name;
        }
    }
    EXPECT_EQ(outputs.size(), done + 1) << "every output there is reported";
    EXPECT_TRUE(runFoldersIn(runsFolder()).empty());
}

// A second Ctrl-C, SIGTERM and SIGHUP end the run soon, and its working
// folder (customer data) goes with it. Every way the run ends writes the
// report of the files done, in place of an earlier report at that path,
// which is never lost to a report cut short.
TEST_F(SetconvertProgram, SignalsThatEndTheRunTakeItsWorkingFolderAlong) {
    writeField(3000, 4096);
    struct Case {
        const char* name;
        std::vector<int> signals;
        int status;
    };
    for (const Case& c :
         {Case{"SIGTERM", {SIGTERM}, 128 + SIGTERM}, Case{"SIGHUP", {SIGHUP}, 128 + SIGHUP},
          Case{"second Ctrl-C", {SIGINT, SIGINT}, kStoppedByCtrlC},
          Case{"Ctrl-C", {SIGINT}, kStoppedByCtrlC}}) {
        for (const char* jobs : {"1", "4"}) {
            const std::string name = std::string(c.name) + ", -j " + jobs;
            const std::string out = path(std::string("out-") + c.name + "-" + jobs);
            const std::string report = path(std::string("report-") + c.name + "-" + jobs + ".csv");
            test::writeBytes(report, ByteVector{'o', 'l', 'd'});
            const Program program(
                {"-q", "-j", jobs, "--out-dir", out, "--report", report, path("field")},
                folders_.dir().path());
            waitForOutputs(out);
            for (const int number : c.signals) {
                program.signal(number);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const ProgramRun run = program.wait();
            EXPECT_EQ(run.status, c.status) << name << run.err;
            EXPECT_TRUE(runFoldersIn(runsFolder()).empty()) << name;
            if (c.signals.size() == 1 && c.signals[0] == SIGINT) {
                EXPECT_NE(run.out.find("; stopped, "), std::string::npos) << run.out;
            }
            // One line a file done, each of an output that is there.
            std::ifstream lines(report, std::ios::binary);
            std::string line;
            ASSERT_TRUE(std::getline(lines, line)) << name;
            EXPECT_EQ(line,
                      "\xEF\xBB\xBFinput,output,outcome,foundVersion,version,deviceName,deviceId,"
                      "backup,reason\r")
                << name;
            std::size_t listed = 0;
            while (std::getline(lines, line)) {
                ++listed;
                EXPECT_NE(line.find(",converted,2.08,2.17,"), std::string::npos) << name << line;
            }
            // Every output there (but the log) is listed, the file in hand too.
            EXPECT_GE(listed, 3u) << name;
            EXPECT_EQ(listed + 1, outputsIn(out)) << name;
            // No output is left half written.
            for (const auto& [file, bytes] : filesBelow(out)) {
                EXPECT_EQ(file.find(".~sfc."), std::string::npos) << name << " " << file;
            }
        }
    }
}

// A process that converts for the run and is killed (at any moment: here by
// time, at each of its own operations in the parallel batch's tests) takes
// no other file along: the rest of the batch is converted by the others. Its
// file is reported as the worker left it: converted when its output was in
// place, else failed without an output; every output reported is there
// whole, and every output there is reported.
TEST_F(SetconvertProgram, AWorkerThatIsKilledFailsItsFileAndTheRunGoesOn) {
    writeField(400, 4096);
    const ByteVector expected = converted("field/f10000.set");
    const std::string out = path("out");
    const Program program({"-q", "-j", "2", "--out-dir", out, path("field")},
                          folders_.dir().path());
    waitForOutputs(out);
    const std::vector<pid_t> workers = program.children();
    ASSERT_EQ(workers.size(), 2u);
    kill(workers.front(), SIGKILL);
    const ProgramRun run = program.wait();
    const bool oneFailed =
        run.out.find("400 files: 399 converted, 0 already newest, 1 failed") != std::string::npos;
    EXPECT_TRUE(oneFailed || run.out.find("400 files: 400 converted, 0 already newest, 0 failed") !=
                                 std::string::npos)
        << run.out;
    EXPECT_EQ(run.status, oneFailed ? kFileFailed : kSuccess) << run.out << run.err;
    if (oneFailed) {
        EXPECT_NE(run.out.find("its conversion process ended before it was done"),
                  std::string::npos)
            << run.out;
    }
    std::size_t whole = 0;
    for (const auto& [name, bytes] : filesBelow(out)) {
        EXPECT_EQ(name.find(".~sfc."), std::string::npos) << name;
        whole += bytes == expected ? 1 : 0;
    }
    EXPECT_EQ(whole, oneFailed ? 399u : 400u);
}

// Runs that share the temporary folder clean up after runs that are gone:
// another run's clean-up that takes a new run's lock between its making and
// its lock (the shim plays it) makes the new run take another name, never
// fail; nothing of it stays.
// A run that cannot start says so once, before any file, one file after
// another as side by side (its workers would each fail to make their run
// folder).
TEST_F(SetconvertProgram, ARunWhoseFolderOfRunsCannotBeUsedDoesNotStartAtAnyJ) {
    writeField(3);
    test::writeBytes(runsFolder(), ByteVector{'x'});
    for (const char* jobs : {"1", "4"}) {
        const ProgramRun run =
            Program({"-j", jobs, "--json", "--out-dir", path("out"), path("field")},
                    folders_.dir().path())
                .wait();
        EXPECT_EQ(run.status, kFileFailed) << jobs;
        EXPECT_NE(run.err.find("setconvert: folder of runs " + runsFolder() + ": is not a folder"),
                  std::string::npos)
            << jobs << run.err;
        const json document = json::parse(run.out);
        EXPECT_EQ(document["files"], json::array()) << jobs;
        EXPECT_EQ(document["summary"]["notStarted"], 3) << jobs;
        EXPECT_FALSE(fs::exists(path("out/f10000.set"))) << jobs;
    }
}

TEST_F(SetconvertProgram, ALockThatAnotherRunsCleanUpTookMeansAnotherName) {
    writeField(2);
    for (const char* jobs : {"1", "2"}) {
        const std::string out = path(std::string("out-") + jobs);
        const ProgramRun run =
            Program({"-j", jobs, "--out-dir", out, path("field")}, folders_.dir().path(),
                    {{"LD_PRELOAD", ORVANE_WRITE_FAULT_PRELOAD}, {"ORVANE_FAULT_LOCK_TAKEN", "1"}})
                .wait();
        EXPECT_EQ(run.status, kSuccess) << jobs << run.out << run.err;
        EXPECT_NE(run.out.find("2 files: 2 converted"), std::string::npos) << jobs << run.out;
        EXPECT_TRUE(runFoldersIn(runsFolder()).empty()) << jobs;
    }
}

// As root: in a shared output folder that is not sticky (0777), another user
// puts a valid settings file of theirs at the name of the output's new file
// (which follows from the output's) while it is written. The file fails,
// naming what happened; the other user's file is never reported converted.
TEST_F(SetconvertProgram, AnotherUsersFileAtTheNewOutputsNameIsNeverMovedIntoPlace) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant a file of another user";
    }
    write("one/a.set", "2.08");
    fs::create_directories(path("shared"));
    chmod(path("shared").c_str(), 0777);
    const std::string gate = path("gate");
    fs::create_directories(gate);
    const Program program(
        {path("one/a.set"), path("shared/a.set")}, folders_.dir().path(),
        {{"LD_PRELOAD", ORVANE_WRITE_FAULT_PRELOAD}, {"ORVANE_FAULT_HOLD_SYNC", gate}});
    ASSERT_TRUE(test::appearsWithin(gate + "/entered")) << "the run never flushed";
    std::string newFile;
    for (const auto& entry : fs::directory_iterator(path("shared"))) {
        if (entry.path().filename().string().rfind(".~sfc.", 0) == 0) newFile = entry.path();
    }
    ASSERT_FALSE(newFile.empty());
    write("theirs.set", "2.17", "THEIRS");
    ASSERT_EQ(chown(path("theirs.set").c_str(), 65534, 65534), 0);
    ASSERT_EQ(rename(path("theirs.set").c_str(), newFile.c_str()), 0);
    test::writeBytes(gate + "/release", ByteVector{});
    const ProgramRun run = program.wait();
    EXPECT_EQ(run.status, kFileFailed) << run.out << run.err;
    EXPECT_NE(run.err.find("another user's file took the place of the new output while it was "
                           "written"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("Succesfully"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(path("shared/a.set")));
}

// A run killed outright takes the processes that convert for it along:
// nothing changes in the folders once they are gone. It leaves its folder
// and theirs; the next run removes them, and what they were writing.
TEST_F(SetconvertProgram, TheFolderOfAKilledRunGoesWithTheNextRun) {
    writeField(3000, 4096);
    const Program killed({"-q", "-j", "4", "--out-dir", path("out"), path("field")},
                         folders_.dir().path());
    waitForOutputs(path("out"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (killed.children().size() < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<pid_t> workers = killed.children();
    ASSERT_EQ(workers.size(), 4u);
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.wait().status, 128 + SIGKILL);
    for (const pid_t worker : workers) {
        EXPECT_TRUE(processEnds(worker)) << "worker " << worker << " outlives its run";
    }
    const auto left = filesBelow(path("out"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(filesBelow(path("out")), left) << "a folder changed after the run was gone";
    EXPECT_GE(runFoldersIn(runsFolder()).size(), 2u);  // a folder and its lock at least

    write("one/a.set", "2.08");
    EXPECT_EQ(run({path("one/a.set"), path("one-out/a.set")}), kSuccess) << err_;
    EXPECT_TRUE(runFoldersIn(runsFolder()).empty());
    for (const auto& [name, bytes] : filesBelow(path("out"))) {
        EXPECT_EQ(name.find(".~sfc."), std::string::npos) << name;
    }
}

// As an ordinary user: a hand-in folder that may be searched and written
// but not read (0733, root's) takes outputs, as cp writes into it: one file
// and a batch, each output whole and on the disk.
TEST_F(SetconvertProgram, AFolderThatCanBeWrittenButNotReadTakesOutputs) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    constexpr uid_t kUser = 65533;
    write("field/a.set", "2.08");
    write("field/b.set", "2.08");
    const ByteVector expected = converted("field/a.set");
    fs::create_directories(path("drop"));
    chmod(path("drop").c_str(), 0733);
    const std::string program = test::programForAnotherUser(folders_.dir().path());
    const ProgramRun one = Program({path("field/a.set"), path("drop/one.set")},
                                   folders_.dir().path(), {}, kUser, program)
                               .wait();
    EXPECT_EQ(one.status, kSuccess) << one.out << one.err;
    const ProgramRun batch = Program({"--out-dir", path("drop"), path("field")},
                                     folders_.dir().path(), {}, kUser, program)
                                 .wait();
    EXPECT_EQ(batch.status, kSuccess) << batch.out << batch.err;
    for (const char* name : {"one.set", "a.set", "b.set"}) {
        EXPECT_EQ(test::readBytes(path(std::string("drop/") + name)), expected) << name;
    }
}

// As an ordinary user: a subfolder that cannot be read fails the run.
TEST_F(SetconvertProgram, AFolderThatCannotBeReadFailsTheRun) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    constexpr uid_t kUser = 65532;
    write("field/a.set", "2.08");
    write("field/closed/b.set", "2.08");
    chmod(path("field/closed").c_str(), 0700);
    const std::string program = test::programForAnotherUser(folders_.dir().path());
    const ProgramRun run = Program({"-r", "--out-dir", path("user-out"), path("field")},
                                   folders_.dir().path(), {}, kUser, program)
                               .wait();
    EXPECT_EQ(run.status, kFileFailed) << run.err;
    EXPECT_NE(run.out.find("1 file: 1 converted, 0 already newest, 0 failed, 1 unreadable\n"
                           "  unreadable: " +
                           path("field/closed") + ": the folder cannot be read: "),
              std::string::npos)
        << run.out << run.err;
}
#endif

}  // namespace
}  // namespace orvane::setconvert
