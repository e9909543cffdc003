// Every write of a call failing in turn, in a host process that loads a shim
// with LD_PRELOAD (tests/faults/WriteFaultShim.c): the write fails fully (a
// full disk), once (an I/O error) or half-way (a disk that fills during the
// write). A failing write of a data file (a working file, the new output)
// always fails the call with its reason on standard error and the output as
// it was; a failing write of the log never leaves a wrong data file. Linux
// only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ConversionFolders.h"
#include "SettingsFileFixture.h"
#include "TempDir.h"
#include "TestNames.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// What the K-th write of a call wrote to.
struct TracedWrite {
    unsigned long number = 0;
    std::size_t size = 0;
    std::string path;
    bool isLog() const { return fs::path(path).filename() == "convert_log.log"; }
};

std::vector<TracedWrite> readTrace(const std::string& path) {
    std::vector<TracedWrite> writes;
    std::ifstream in(path);
    TracedWrite write;
    while (in >> write.number >> write.size && std::getline(in >> std::ws, write.path)) {
        writes.push_back(write);
    }
    return writes;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets the variables for the child processes started while it lives.
class ChildEnvironment {
  public:
    explicit ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) {
        for (const auto& [name, value] : variables) {
            setenv(name.c_str(), value.c_str(), 1);
            names_.push_back(name);
        }
    }
    ~ChildEnvironment() {
        for (const std::string& name : names_) unsetenv(name.c_str());
    }
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  private:
    std::vector<std::string> names_;
};

// One host process converting in/tank.set into out/tank.set with the shim
// loaded; failing write `at` (0: none) in `mode`. Its standard output and
// error go to report.txt, its numbered writes to trace.txt.
struct FaultRun {
    int code = -1;
    std::string report;
    std::vector<TracedWrite> writes;
};

class FaultRuns : public ::testing::Test {
  protected:
    void writeInput(const std::string& version, std::size_t measInfoLength) {
        test::SettingsFileContent content;
        content.version = version;
        content.measInfoLength = measInfoLength;
        test::writeSettingsFile(folders_.in("tank.set"), content);
    }

    // Empties out/ and tmp/ and puts the earlier output in place when asked.
    void reset(bool earlierOutput) {
        for (const char* folder : {"out", "tmp"}) {
            for (const auto& entry : fs::directory_iterator(folders_.dir().file(folder))) {
                fs::remove_all(entry.path());
            }
        }
        if (earlierOutput) test::writeBytes(folders_.out("tank.set"), earlier_);
    }

    FaultRun run(unsigned long at, const std::string& mode, const std::string& fileSizeLimit = "",
                 bool failLocks = false) {
        const std::string trace = folders_.dir().file("trace.txt");
        const std::string report = folders_.dir().file("report.txt");
        fs::remove(trace);
        std::vector<std::string> arguments{"convert",
                                           input_.empty() ? folders_.in("tank.set") : input_,
                                           folders_.out("tank.set"), report};
        if (!fileSizeLimit.empty()) arguments.push_back(fileSizeLimit);
        FaultRun result;
        {
            std::vector<std::pair<std::string, std::string>> variables{
                {"LD_PRELOAD", ORVANE_WRITE_FAULT_PRELOAD},
                {"ORVANE_FAULT_AT", std::to_string(at)},
                {"ORVANE_FAULT_MODE", mode},
                {"ORVANE_FAULT_TRACE", trace}};
            if (failLocks) variables.emplace_back("ORVANE_FAULT_FLOCK", "1");
            const ChildEnvironment environment(variables);
            test::ChildProcess child(test::programBesideThisOne("conversion_worker"), arguments);
            result.code = child.wait();
        }
        result.report = readText(report);
        result.writes = readTrace(trace);
        return result;
    }

    std::optional<ByteVector> output() const {
        const std::string path = folders_.out("tank.set");
        if (!fs::exists(path)) return std::nullopt;
        return test::readBytes(path);
    }

    const test::ConversionFolders folders_;
    const ByteVector earlier_{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    std::string input_;  // empty: in/tank.set
};

class WriteFaults : public FaultRuns, public ::testing::WithParamInterface<const char*> {};

TEST_P(WriteFaults, AFailedWriteOfADataFileFailsTheCallAndKeepsTheOutput) {
    // Larger than one copy chunk, so that each copy takes several writes.
    writeInput(GetParam(), 100 * 1024);
    reset(true);
    const FaultRun clean = run(0, "full");
    ASSERT_EQ(clean.code, 0) << clean.report;
    const ByteVector converted = *output();
    const std::size_t writes = clean.writes.size();
    std::size_t logWrites = 0;
    for (const TracedWrite& write : clean.writes) logWrites += write.isLog() ? 1 : 0;
    ASSERT_GT(logWrites, 0u) << "the shim saw no write of the log";
    ASSERT_GT(writes - logWrites, 2u) << "the shim saw no writes of data files";

    struct Mode {
        const char* name;
        const char* reason;  // on standard error when a data write fails
    };
    int failedCalls = 0;
    for (const Mode mode : {Mode{"full", "disk full"}, Mode{"once", "input/output error"},
                            Mode{"half", "disk full"}}) {
        for (unsigned long at = 1; at <= writes; ++at) {
            // Half of the calls replace an earlier output, half make a new one.
            const bool earlierOutput = at % 2 == 1;
            reset(earlierOutput);
            const FaultRun faulty = run(at, mode.name);
            const std::string where = std::string(mode.name) + " failure of write " +
                                      std::to_string(at) + " of " + std::to_string(writes);
            ASSERT_GE(faulty.writes.size(), at) << where << ": the call wrote less than before";
            const TracedWrite& failed = faulty.writes[at - 1];
            const std::optional<ByteVector> after = output();
            const std::optional<ByteVector> before =
                earlierOutput ? std::optional<ByteVector>(earlier_) : std::nullopt;

            if (!failed.isLog()) {
                EXPECT_EQ(faulty.code, 1) << where << " (" << failed.path << ")";
                EXPECT_NE(faulty.report.find(mode.reason), std::string::npos)
                    << where << " (" << failed.path << "): " << faulty.report;
                EXPECT_EQ(after, before) << where << " (" << failed.path << ")";
            } else if (faulty.code == 0) {
                EXPECT_EQ(after, std::optional<ByteVector>(converted)) << where << " (log)";
            } else {
                EXPECT_EQ(faulty.code, 1) << where << " (log)";
                EXPECT_EQ(after, before) << where << " (log)";
            }
            failedCalls += faulty.code == 1 ? 1 : 0;
            EXPECT_TRUE(test::newFilesIn(folders_.dir().file("out")).empty()) << where;
            EXPECT_TRUE(test::newFilesIn(folders_.workingFolder()).empty()) << where;
        }
    }
    RecordProperty("writes of a call", static_cast<int>(writes));
    RecordProperty("failed calls", failedCalls);
    std::cout << GetParam() << ": " << writes << " writes of files in a call, " << logWrites
              << " of them to the log; " << 3 * writes << " calls with a failing write, "
              << failedCalls << " of them failed\n";
}

INSTANTIATE_TEST_SUITE_P(Families, WriteFaults, ::testing::Values("2.08", "N1.03", "2.53", "3.25"),
                         [](const auto& param) { return test::versionCaseName(param.param); });

// One call into `output` with the K-th flush to the disk (fsync) failing
// with an I/O error (`at` 0: none); the paths flushed, in order.
struct SyncRun {
    int code = -1;
    std::string report;
    std::vector<std::string> synced;
};

SyncRun runFailingSync(const test::ConversionFolders& folders, unsigned long at,
                       const std::string& output) {
    const std::string trace = folders.dir().file("syncs.txt");
    const std::string report = folders.dir().file("report.txt");
    fs::remove(trace);
    SyncRun result;
    {
        const ChildEnvironment environment({{"LD_PRELOAD", ORVANE_WRITE_FAULT_PRELOAD},
                                            {"ORVANE_FAULT_SYNC_AT", std::to_string(at)},
                                            {"ORVANE_FAULT_SYNC_TRACE", trace}});
        test::ChildProcess child(test::programBesideThisOne("conversion_worker"),
                                 {"convert", folders.in("tank.set"), output, report});
        result.code = child.wait();
    }
    result.report = readText(report);
    std::ifstream in(trace);
    unsigned long number = 0;
    std::string path;
    while (in >> number && std::getline(in >> std::ws, path)) {
        result.synced.push_back(path);
    }
    return result;
}

// Every flush to the disk of a call fails in turn, in a call whose output
// goes into folders that it makes and that replaces an earlier output. Each
// one fails the call, with the reason: the folders made, before anything is
// written in them; the new output, before its move, which leaves the earlier
// one; the output's folder after the move, which leaves the new output in
// place and says that it is not known to be on the disk.
TEST_F(FaultRuns, AFailedFlushToTheDiskFailsTheCall) {
    writeInput("2.15", 64);
    const std::string made = folders_.dir().file("out/made");
    const std::string output = made + "/deeper/tank.set";
    auto resetOutput = [&] {
        reset(false);
        fs::create_directories(made + "/deeper");
        test::writeBytes(output, earlier_);
    };
    resetOutput();
    const SyncRun clean = runFailingSync(folders_, 0, output);
    ASSERT_EQ(clean.code, 0) << clean.report;
    const ByteVector converted = test::readBytes(output);
    ASSERT_EQ(clean.synced.size(), 2u) << "the new output and its folder";

    struct Case {
        const char* what;
        bool outputExists;   // before the call
        std::string synced;  // the path that fails its flush
        std::string message;
        std::optional<ByteVector> output;
    };
    const std::string outFolder = folders_.dir().file("out");
    const Case cases[] = {
        {"the folder the first made folder went into", false, outFolder,
         "Failed opening file " + made +
             "/deeper/convert_log.log for writing: made, but not known "
             "to be on the disk: " +
             outFolder + " could not be flushed (input/output error)",
         std::nullopt},
        {"the folder made first", false, made,
         "Failed opening file " + made +
             "/deeper/convert_log.log for writing: made, but not known "
             "to be on the disk: " +
             made + " could not be flushed (input/output error)",
         std::nullopt},
        {"the new output", true, "", "copyFile: can't write " + output + ": input/output error",
         earlier_},
        {"the output's folder after the move", true, made + "/deeper",
         "copyFile: can't write " + output +
             ": the new file is in place but not known to be on "
             "the disk: its folder could not be flushed (input/output error)",
         converted},
    };
    for (const Case& c : cases) {
        reset(false);
        if (c.outputExists) {
            resetOutput();
        }
        const SyncRun probe = runFailingSync(folders_, 0, output);
        ASSERT_EQ(probe.code, 0) << c.what << ": " << probe.report;
        unsigned long at = 0;
        for (std::size_t i = 0; i < probe.synced.size() && at == 0; ++i) {
            const bool newOutput =
                c.synced.empty() &&
                fs::path(probe.synced[i]).filename().string().rfind(".~sfc.", 0) == 0;
            if (newOutput || probe.synced[i] == c.synced) at = i + 1;
        }
        ASSERT_NE(at, 0u) << c.what << " is never flushed";

        reset(false);
        if (c.outputExists) {
            resetOutput();
        }
        const SyncRun faulty = runFailingSync(folders_, at, output);
        EXPECT_EQ(faulty.code, 1) << c.what;
        EXPECT_EQ(faulty.report, c.message) << c.what;
        const std::optional<ByteVector> after =
            fs::exists(output) ? std::optional<ByteVector>(test::readBytes(output)) : std::nullopt;
        EXPECT_EQ(after, c.output) << c.what;
        EXPECT_TRUE(test::newFilesIn(made + "/deeper").empty() || !fs::exists(made + "/deeper"))
            << c.what;
    }
}

// A host killed while its output's new file is flushed, then a reboot that
// empties a temporary folder in memory (the default on many systems): the
// record of the new file in the working folder is gone with it. The next
// conversion to the same output finds the new file from the output's name
// alone and removes it.
TEST_F(FaultRuns, TheNextConversionRemovesWhatAKilledOneLeftBesideItsOutput) {
    writeInput("2.15", 64);
    reset(true);
    const std::string gate = folders_.dir().file("gate");
    fs::create_directory(gate);
    {
        const ChildEnvironment environment(
            {{"LD_PRELOAD", ORVANE_WRITE_FAULT_PRELOAD}, {"ORVANE_FAULT_HOLD_SYNC", gate}});
        test::ChildProcess killed(
            test::programBesideThisOne("conversion_worker"),
            std::vector<std::string>{"convert", folders_.in("tank.set"), folders_.out("tank.set")});
        ASSERT_TRUE(test::appearsWithin(gate + "/entered")) << "the call never flushed";
        killed.kill();
        killed.wait();
    }
    ASSERT_EQ(test::newFilesIn(folders_.dir().file("out")).size(), 1u);
    fs::remove_all(folders_.workingFolder());

    test::ChildProcess next(test::programBesideThisOne("conversion_worker"),
                            {"convert", folders_.in("tank.set"), folders_.out("tank.set")});
    EXPECT_EQ(next.wait(), 0);
    EXPECT_TRUE(test::newFilesIn(folders_.dir().file("out")).empty());
    EXPECT_NE(*output(), earlier_);
}

// An input that lies in the working folder at its own working name is its
// working copy: whichever write of the call fails, the input stays whole.
TEST_F(FaultRuns, AnInputAtItsOwnWorkingNameStaysWholeWhateverWriteFails) {
    writeInput("2.08", 100 * 1024);
    reset(false);
    ASSERT_EQ(run(0, "full").code, 0);  // makes the working folder
    fs::copy_file(folders_.in("tank.set"), folders_.working("tank.set"),
                  fs::copy_options::overwrite_existing);
    const ByteVector input = test::readBytes(folders_.working("tank.set"));
    input_ = folders_.working("tank.set");
    const FaultRun clean = run(0, "full");
    ASSERT_EQ(clean.code, 0) << clean.report;
    for (unsigned long at = 1; at <= clean.writes.size(); ++at) {
        const FaultRun faulty = run(at, "full");
        EXPECT_EQ(test::readBytes(folders_.working("tank.set")), input)
            << "failure of write " << at << " of " << clean.writes.size() << ": " << faulty.report;
    }
}

// A host whose files may not grow past a size (RLIMIT_FSIZE, SIGXFSZ
// ignored): the first working file already does not fit, the call fails with
// the reason and the earlier output stays; without the limit the next call
// converts.
TEST_F(FaultRuns, AFileSizeLimitFailsTheCallAndKeepsTheOutput) {
    writeInput("2.08", 256 * 1024);
    reset(true);
    const FaultRun limited = run(0, "full", std::to_string(64 * 1024));
    EXPECT_EQ(limited.code, 1) << limited.report;
    EXPECT_NE(limited.report.find("file too large"), std::string::npos) << limited.report;
    EXPECT_EQ(output(), std::optional<ByteVector>(earlier_));
    EXPECT_TRUE(test::newFilesIn(folders_.dir().file("out")).empty());
    EXPECT_TRUE(test::newFilesIn(folders_.workingFolder()).empty());

    const FaultRun unlimited = run(0, "full");
    EXPECT_EQ(unlimited.code, 0) << unlimited.report;
    ASSERT_TRUE(output().has_value());
    EXPECT_NE(*output(), earlier_);
}

// A file system on which the working folder cannot be locked (NFS without a
// lock service): the call fails with the reason and converts nothing, never
// unlocked.
TEST_F(FaultRuns, AWorkingFolderThatCannotBeLockedFailsTheCallAndConvertsNothing) {
    writeInput("2.15", 64);
    reset(true);
    const FaultRun unlocked = run(0, "full", "", true);
    EXPECT_EQ(unlocked.code, 1) << unlocked.report;
    EXPECT_EQ(unlocked.report,
              "can't lock the working folder " + folders_.workingFolder() + ": No locks available");
    EXPECT_EQ(output(), std::optional<ByteVector>(earlier_));
    EXPECT_TRUE(folders_.workingFiles().empty());
}

// An output on a share that hangs in its flush to the disk: the call that
// writes it holds no lock of the working folder by then, and another call
// of the same user converts meanwhile.
TEST_F(FaultRuns, AnOutputThatHangsHoldsUpNoOtherCall) {
    writeInput("2.15", 64);
    reset(false);
    const std::string gate = folders_.dir().file("gate");
    fs::create_directory(gate);
    std::optional<test::ChildProcess> hanging;
    {
        const ChildEnvironment environment(
            {{"LD_PRELOAD", ORVANE_WRITE_FAULT_PRELOAD}, {"ORVANE_FAULT_HOLD_SYNC", gate}});
        hanging.emplace(
            test::programBesideThisOne("conversion_worker"),
            std::vector<std::string>{"convert", folders_.in("tank.set"), folders_.out("tank.set")});
    }
    ASSERT_TRUE(test::appearsWithin(gate + "/entered")) << "the call never flushed";

    test::ChildProcess other(test::programBesideThisOne("conversion_worker"),
                             {"convert", folders_.in("tank.set"), folders_.out("other.set")});
    const int otherCode = other.wait();
    test::writeBytes(gate + "/release", {});
    EXPECT_EQ(otherCode, 0);
    EXPECT_EQ(hanging->wait(), 0);
    EXPECT_EQ(test::readBytes(folders_.out("tank.set")),
              test::readBytes(folders_.out("other.set")));
}

}  // namespace
}  // namespace orvane
