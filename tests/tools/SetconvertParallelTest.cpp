// setconvert converting a batch side by side keeps every promise of one file
// at a time, under the faults and limits of real machines: a worker stopped
// or killed at any operation of its own, signals to the run, the run killed,
// a temporary folder that holds fewer conversions than run at a time, a
// limit of processes, a standard output that closes, a CPU set. The real
// program, Linux only; root for mounts and limits (skipped otherwise).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConversionFolders.h"
#include "InProcessRun.h"
#include "NativePaths.h"
#include "ProgramRun.h"
#include "Setconvert.h"
#include "SettingsFileFixture.h"
#include "TextSearch.h"

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::filesBelow;
using test::occurrences;
using test::processEnds;
using test::Program;
using test::ProgramRun;
using test::runFoldersIn;
using test::textOf;

// A row of a CSV report: the input, the outcome and the reason.
struct ReportRow {
    std::string outcome;
    std::string reason;
};

// The rows of the CSV report at `path` by input (inputs without commas).
std::map<std::string, ReportRow> reportRows(const std::string& path) {
    std::map<std::string, ReportRow> rows;
    std::ifstream lines(path, std::ios::binary);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::stringstream cellsOf(line);
        for (std::string cell; std::getline(cellsOf, cell, ',');) cells.push_back(cell);
        if (cells.size() >= 3) {
            rows[cells[0]] = {cells[2], cells.size() >= 9 ? cells[8] : ""};
        }
    }
    return rows;
}

bool holdsNewFile(const std::map<std::string, ByteVector>& files) {
    for (const auto& [name, bytes] : files) {
        if (name.find(".~sfc.") != std::string::npos) return true;
    }
    return false;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class ParallelBatch : public ::testing::Test {
  protected:
    std::string path(const std::string& relative) const {
        return test::nativePathBelow(folders_.dir().path(), relative);
    }

    // `count` copies of one 2.08 file in `folder`, named f10000.set on; the
    // folder is made anew.
    void writeField(int count, std::size_t measInfo = 32, const std::string& folder = "field") {
        fs::remove_all(path(folder));
        fs::create_directories(path(folder));
        test::SettingsFileContent content;
        content.version = "2.08";
        content.measInfoLength = measInfo;
        original_ = test::buildSettingsFile(content);
        for (int i = 0; i < count; ++i) {
            test::writeBytes(path(folder + "/f" + std::to_string(10000 + i) + ".set"), original_);
        }
        // The conversion, made elsewhere.
        fs::create_directories(path("reference"));
        test::writeBytes(path("reference/in.set"), original_);
        std::string out;
        std::string err;
        ASSERT_EQ(test::runSetconvertCapturing(
                      {path("reference/in.set"), path("reference/out.set")}, out, err),
                  kSuccess)
            << err;
        expected_ = test::readBytes(path("reference/out.set"));
    }

    std::string runsFolder() const {
        return folders_.dir().file("tmp") + "/setconvert-" + std::to_string(geteuid());
    }

    // A fresh folder for the worker event shim.
    std::string freshGate(const std::string& name = "gate") const {
        fs::remove_all(path(name));
        fs::create_directories(path(name));
        return path(name);
    }

    // Waits until `enough` says so, a minute at most.
    static bool waitUntil(const std::function<bool()>& enough) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!enough()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::size_t namesEndingIn(const std::string& folder, const std::string& end) const {
        std::size_t count = 0;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), stop; !error && it != stop;
             it.increment(error)) {
            count += endsWith(it->path().filename().string(), end) ? 1 : 0;
        }
        return count;
    }

    // Each original in place is itself without a backup, or converted
    // beside its whole backup; `rows` (when given) says which it is. After a
    // kill of the run an original may also stand beside its whole backup,
    // which the next run takes up (`killed`).
    void expectOriginalsKept(const std::string& where,
                             const std::map<std::string, ReportRow>* rows = nullptr,
                             bool killed = false) {
        const auto files = filesBelow(path("field"));
        for (const auto& [name, bytes] : files) {
            if (!endsWith(name, ".set")) continue;
            const bool converted = bytes == expected_;
            if (converted) {
                ASSERT_EQ(files.count(name + ".bak"), 1u) << where << ": " << name;
                EXPECT_TRUE(files.at(name + ".bak") == original_) << where << ": " << name;
            } else {
                EXPECT_TRUE(bytes == original_) << where << ": " << name;
                if (killed && files.count(name + ".bak") != 0) {
                    EXPECT_TRUE(files.at(name + ".bak") == original_) << where << ": " << name;
                } else {
                    EXPECT_EQ(files.count(name + ".bak"), 0u) << where << ": " << name;
                }
            }
            if (rows != nullptr && rows->count(path("field/" + name)) != 0) {
                EXPECT_EQ(rows->at(path("field/" + name)).outcome,
                          converted ? "converted" : "failed")
                    << where << ": " << name;
            }
        }
    }

    test::ConversionFolders folders_;
    ByteVector original_;
    ByteVector expected_;
};

// A worker killed at each operation of its own (making a file, writing,
// flushing, moving, removing), in place and into a folder: the run goes on
// with the other worker, and each file is reported as the killed worker left
// it. Converted when its output took its place (in place with the whole
// backup beside it); failed otherwise, the original as it was, without a
// backup of this run and without an output. Nothing that the killed worker
// was writing stays, nor any run's folder.
TEST_F(ParallelBatch, AWorkerKilledAtAnyOperationOfItsOwnLeavesEachFileAsReported) {
    // How many operations a worker makes for one file, from its start to its
    // end.
    writeField(2);
    const std::string trace = path("trace.txt");
    ASSERT_EQ(
        Program({"-j", "2", "--out-dir", path("traced"), path("field")}, folders_.dir().path(),
                {{"LD_PRELOAD", ORVANE_WORKER_EVENT_PRELOAD}, {"ORVANE_EVENT_TRACE", trace}})
            .wait()
            .status,
        kSuccess);
    std::map<std::string, std::size_t> perWorker;
    std::ifstream lines(trace);
    for (std::string worker, number, operation; lines >> worker >> number >> operation;) {
        ++perWorker[worker];
    }
    ASSERT_EQ(perWorker.size(), 2u) << "one file each";
    std::size_t operations = 0;
    for (const auto& [worker, count] : perWorker) operations = std::max(operations, count);
    ASSERT_GT(operations, 20u);

    struct Mode {
        const char* name;
        bool inPlace;
    };
    for (const Mode mode : {Mode{"in place", true}, Mode{"into a folder", false}}) {
        for (std::size_t at = 1; at <= operations; ++at) {
            writeField(4);
            fs::remove_all(path("out"));
            const std::string gate = freshGate();
            const std::string report = path("report.csv");
            std::vector<std::string> arguments{"-j", "2", "--report", report};
            if (mode.inPlace) {
                arguments.insert(arguments.end(), {"--in-place", path("field")});
            } else {
                arguments.insert(arguments.end(), {"--out-dir", path("out"), path("field")});
            }
            const ProgramRun run = Program(arguments, folders_.dir().path(),
                                           {{"LD_PRELOAD", ORVANE_WORKER_EVENT_PRELOAD},
                                            {"ORVANE_EVENT_GATE", gate},
                                            {"ORVANE_EVENT_AT", std::to_string(at)},
                                            {"ORVANE_EVENT_ACTION", "kill"}})
                                       .wait();
            std::string where = std::string(mode.name) + ", operation " + std::to_string(at);
            if (fs::exists(gate + "/entered")) {
                where += " (" + textOf(test::readBytes(gate + "/entered")) + ")";
            }
            const auto rows = reportRows(report);
            ASSERT_EQ(rows.size(), 4u) << where << run.out << run.err;
            std::size_t failed = 0;
            for (const auto& [input, row] : rows) {
                if (row.outcome == "failed") {
                    ++failed;
                    EXPECT_NE(row.reason.find("its conversion process ended before it was done"),
                              std::string::npos)
                        << where << ": " << row.reason;
                } else {
                    EXPECT_EQ(row.outcome, "converted") << where << ": " << input;
                }
                if (!mode.inPlace) {
                    const std::string output = path("out/" + fs::path(input).filename().string());
                    if (row.outcome == "converted") {
                        EXPECT_TRUE(test::readBytes(output) == expected_)
                            << where << ": " << output;
                    } else {
                        EXPECT_FALSE(fs::exists(output)) << where << ": " << output;
                    }
                }
            }
            EXPECT_LE(failed, 1u) << where;
            EXPECT_EQ(run.status, failed == 0 ? kSuccess : kFileFailed) << where << run.err;
            if (mode.inPlace) {
                expectOriginalsKept(where, &rows);
            } else {
                EXPECT_TRUE(filesBelow(path("field")).size() == 4) << where;
            }
            EXPECT_FALSE(holdsNewFile(filesBelow(path("field")))) << where;
            EXPECT_FALSE(holdsNewFile(filesBelow(path("out")))) << where;
            EXPECT_TRUE(runFoldersIn(runsFolder()).empty()) << where;
        }
    }
}

// The ways a run is ended while its files are in hand, one file at a time
// and side by side, with a worker that stopped at an operation of its own (a
// share that hangs): a second Ctrl-C, SIGTERM and SIGHUP end the run and its
// workers; the files done are told on standard output (lines and summary, or
// the JSON document) and in the report, in their order, and every output
// there is among them; the rest are not started. A run killed outright takes
// its workers along. Either way nothing changes in the folders once the run
// has ended, and each original in place is itself or converted beside its
// backup.
TEST_F(ParallelBatch, EndingTheRunEndsItsWorkersAndTellsEveryFileDone) {
    struct Case {
        const char* name;
        const char* jobs;
        bool stopAWorker;
        std::vector<int> signals;
        bool json;
        bool inPlace;
        int status;
    };
    const Case cases[] = {
        {"-j 1, a second Ctrl-C", "1", false, {SIGINT, SIGINT}, false, false, kStoppedByCtrlC},
        {"-j 1, SIGTERM, --json", "1", false, {SIGTERM}, true, false, 128 + SIGTERM},
        {"a worker stopped, a second Ctrl-C",
         "4",
         true,
         {SIGINT, SIGINT},
         false,
         false,
         kStoppedByCtrlC},
        {"a worker stopped, SIGTERM, --json", "4", true, {SIGTERM}, true, false, 128 + SIGTERM},
        {"a worker stopped, SIGHUP, in place", "4", true, {SIGHUP}, false, true, 128 + SIGHUP},
        {"a worker stopped, the run killed, in place",
         "4",
         true,
         {SIGKILL},
         false,
         true,
         128 + SIGKILL},
        {"the run killed, in place", "4", false, {SIGKILL}, false, true, 128 + SIGKILL},
    };
    constexpr int kFiles = 300;
    for (const Case& c : cases) {
        writeField(kFiles, 4096);
        fs::remove_all(path("out"));
        const std::string gate = freshGate();
        const std::string report = path("report.csv");
        fs::remove(report);
        std::vector<std::string> arguments{"-j", c.jobs, "--report", report};
        if (c.json) arguments.push_back("--json");
        if (c.inPlace) {
            arguments.insert(arguments.end(), {"--in-place", path("field")});
        } else {
            arguments.insert(arguments.end(), {"--out-dir", path("out"), path("field")});
        }
        std::vector<std::pair<std::string, std::string>> variables{
            {"LD_PRELOAD", ORVANE_WORKER_EVENT_PRELOAD}};
        if (c.stopAWorker) {
            variables.insert(variables.end(), {{"ORVANE_EVENT_GATE", gate},
                                               {"ORVANE_EVENT_AT", "30"},
                                               {"ORVANE_EVENT_ACTION", "stop"}});
        }
        const Program program(arguments, folders_.dir().path(), variables);
        const std::string written = c.inPlace ? path("field") : path("out");
        const std::string end = c.inPlace ? ".bak" : ".set";
        ASSERT_TRUE(waitUntil([&] {
            return (!c.stopAWorker || fs::exists(gate + "/entered")) &&
                   namesEndingIn(written, end) >= 4u;
        })) << c.name;
        const std::size_t started = c.jobs == std::string("1") ? 0 : 4;
        ASSERT_TRUE(waitUntil([&] { return program.children().size() == started; })) << c.name;
        const std::vector<pid_t> workers = program.children();
        // Apart, so that the system does not merge a second Ctrl-C into the
        // first, as it may merge two signals of a kind that are both pending.
        for (const int number : c.signals) {
            program.signal(number);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const ProgramRun run = program.wait(std::chrono::seconds(60));
        EXPECT_EQ(run.status, c.status) << c.name << run.err;
        for (const pid_t worker : workers) {
            EXPECT_TRUE(processEnds(worker)) << c.name << ": worker " << worker;
        }
        const auto left = filesBelow(written);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(filesBelow(written) == left) << c.name << ": changed after the run ended";
        if (c.inPlace) expectOriginalsKept(c.name, nullptr, c.status == 128 + SIGKILL);
        if (c.status == 128 + SIGKILL) continue;

        // The outputs there, and what the run told of them.
        std::set<std::string> outputs;
        for (const auto& [name, bytes] : left) {
            if (endsWith(name, ".set") && bytes == expected_) outputs.insert(name);
        }
        std::set<std::string> reported;
        for (const auto& [input, row] : reportRows(report)) {
            if (row.outcome == "converted") reported.insert(fs::path(input).filename().string());
        }
        EXPECT_EQ(reported, outputs) << c.name << ": the report";
        std::set<std::string> told;
        std::size_t entries = 0;
        if (c.json) {
            const json document = json::parse(run.out);
            for (const json& file : document["files"]) {
                ++entries;
                if (file["outcome"] == "converted") {
                    told.insert(fs::path(file["input"].get<std::string>()).filename().string());
                }
            }
            EXPECT_EQ(document["summary"]["notStarted"], kFiles - entries) << c.name;
        } else {
            std::istringstream lines(run.out);
            for (std::string line; std::getline(lines, line);) {
                if (line.find(": converted 2.08 -> 2.17") != std::string::npos) {
                    told.insert(fs::path(line.substr(0, line.find(": "))).filename().string());
                }
                entries += line.find(": converted") != std::string::npos ||
                                   line.find(": failed") != std::string::npos
                               ? 1
                               : 0;
            }
            EXPECT_NE(
                run.out.find("; stopped, " + std::to_string(kFiles - entries) + " not started\n"),
                std::string::npos)
                << c.name << run.out;
        }
        EXPECT_EQ(told, outputs) << c.name << ": standard output";
        EXPECT_FALSE(holdsNewFile(left)) << c.name;
        EXPECT_TRUE(runFoldersIn(runsFolder()).empty()) << c.name;
    }
}

// A standard output that closes early (a pipe into head) ends the run as a
// stop does: the report of the files done is written, the run's folder
// goes, and the exit status says so.
TEST_F(ParallelBatch, AClosedStandardOutputStopsTheRunWithItsReport) {
    for (const char* jobs : {"1", "4"}) {
        const std::string where = std::string("-j ") + jobs;
        writeField(300, 4096);
        fs::remove_all(path("out"));
        const std::string report = path("report.csv");
        int pipeEnds[2] = {-1, -1};
        ASSERT_EQ(pipe(pipeEnds), 0);
        const Program program(
            {"-j", jobs, "--report", report, "--out-dir", path("out"), path("field")},
            folders_.dir().path(), {}, static_cast<uid_t>(-1), SETCONVERT_PROGRAM, [&pipeEnds] {
                return dup2(pipeEnds[1], STDOUT_FILENO) >= 0 && close(pipeEnds[0]) == 0 &&
                       close(pipeEnds[1]) == 0;
            });
        close(pipeEnds[1]);
        char byte = 0;
        while (read(pipeEnds[0], &byte, 1) == 1 && byte != '\n') {
        }
        close(pipeEnds[0]);
        const ProgramRun run = program.wait(std::chrono::seconds(120));
        EXPECT_EQ(run.status, kStandardOutputClosed) << where << run.err;
        EXPECT_NE(run.err.find("setconvert: the standard output cannot be written (Broken pipe): "
                               "stopped, "),
                  std::string::npos)
            << where << run.err;
        std::set<std::string> reported;
        for (const auto& [input, row] : reportRows(report)) {
            EXPECT_EQ(row.outcome, "converted") << where << ": " << input;
            reported.insert(fs::path(input).filename().string());
        }
        std::set<std::string> outputs;
        for (const auto& [name, bytes] : filesBelow(path("out"))) {
            if (endsWith(name, ".set")) outputs.insert(name);
        }
        EXPECT_EQ(reported, outputs) << where;
        EXPECT_LT(outputs.size(), 300u) << where << ": the run went on";
        EXPECT_TRUE(runFoldersIn(runsFolder()).empty()) << where;
    }
}

// Without -j, a batch converts one file per processor that it may use (a CPU
// set, a container's limit), not one per processor of the machine.
TEST_F(ParallelBatch, TheDefaultNumberOfWorkersFollowsTheProcessorsThatTheRunMayUse) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    int given = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && given < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++given;
        }
    }
    writeField(600, 4096);
    const Program program({"-q", "--out-dir", path("out"), path("field")}, folders_.dir().path(),
                          {}, static_cast<uid_t>(-1), SETCONVERT_PROGRAM,
                          [&two] { return sched_setaffinity(0, sizeof two, &two) == 0; });
    ASSERT_TRUE(waitUntil([&] { return namesEndingIn(path("out"), ".set") >= 4; }));
    const std::size_t expected = given == 1 ? 0 : 2;
    // Started one after another: the last may come after the first outputs.
    waitUntil([&] { return program.children().size() >= expected; });
    const std::size_t workers = program.children().size();
    const ProgramRun run = program.wait();
    EXPECT_EQ(run.status, kSuccess) << run.err;
    EXPECT_EQ(workers, expected);
}

// Side by side the workers convert, each in a run folder of its own (with its
// lock beside it); the run itself makes none while they do.
TEST_F(ParallelBatch, OnlyTheProcessesThatConvertMakeRunFolders) {
    writeField(600, 4096);
    const Program program({"-q", "-j", "4", "--out-dir", path("out"), path("field")},
                          folders_.dir().path());
    const auto runFolders = [this] {
        std::size_t folders = 0;
        for (const std::string& name : runFoldersIn(runsFolder())) {
            folders += fs::is_directory(runsFolder() + "/" + name) ? 1 : 0;
        }
        return folders;
    };
    ASSERT_TRUE(
        waitUntil([&] { return namesEndingIn(path("out"), ".set") >= 4 && runFolders() >= 4; }));
    const std::size_t folders = runFolders();
    const ProgramRun run = program.wait();
    EXPECT_EQ(run.status, kSuccess) << run.err;
    EXPECT_EQ(folders, 4u);
    EXPECT_TRUE(runFoldersIn(runsFolder()).empty());
}

// As root: a temporary folder of its own size (a small file system) that
// holds one conversion's working files and not two. At any -j every file is
// converted, as one at a time converts them, fewer at a time said once; only
// a folder too small for one conversion stops the run as a full disk.
TEST_F(ParallelBatch, ATemporaryFolderThatHoldsFewerConversionsTakesThemFewerAtATime) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a small file system";
    }
    // A 2.08 file with 256 KiB of measInfo leaves eight working files of
    // about that size: 2.1 MiB a conversion.
    writeField(12, 256 * 1024);
    const std::string small = path("small");
    struct Case {
        const char* name;
        const char* size;
        std::vector<std::string> jobs;
        bool finished;
    };
    const Case cases[] = {
        {"3 MiB, -j 1", "3m", {"-j", "1"}, true},
        {"3 MiB, -j 4", "3m", {"-j", "4"}, true},
        {"3 MiB, the default -j", "3m", {}, true},
        {"1 MiB, -j 4", "1m", {"-j", "4"}, false},
    };
    for (const Case& c : cases) {
        fs::create_directories(small);
        ASSERT_EQ(mount("none", small.c_str(), "tmpfs", 0, ("size=" + std::string(c.size)).c_str()),
                  0)
            << std::strerror(errno);
        fs::remove_all(path("out"));
        std::vector<std::string> arguments = c.jobs;
        arguments.insert(arguments.end(), {"-q", "--out-dir", path("out"), path("field")});
        const ProgramRun run =
            Program(arguments, folders_.dir().path(), {{"TMPDIR", small}}).wait();
        umount(small.c_str());
        // Each number of files at a time that the run goes down to is said
        // once, as files tried again at it go through: fewer each time.
        std::vector<unsigned> told;
        std::istringstream errors(run.err);
        for (std::string line; std::getline(errors, line);) {
            unsigned holds = 0;
            unsigned goesOn = 0;
            char unit[16] = "";
            if (std::sscanf(line.c_str(),
                            "setconvert: the temporary folder holds %u %15s at a time: going on "
                            "with %u",
                            &holds, unit, &goesOn) == 3) {
                EXPECT_EQ(holds, goesOn) << c.name << ": " << line;
                EXPECT_STREQ(unit, holds == 1 ? "conversion" : "conversions") << line;
                if (!told.empty()) {
                    EXPECT_LT(holds, told.back()) << c.name << run.err;
                }
                told.push_back(holds);
            }
        }
        if (c.finished) {
            EXPECT_EQ(run.status, kSuccess) << c.name << run.out << run.err;
            EXPECT_NE(run.out.find("12 files: 12 converted, 0 already newest, 0 failed\n"),
                      std::string::npos)
                << c.name << run.out;
            if (c.jobs == std::vector<std::string>{"-j", "1"}) {
                EXPECT_TRUE(told.empty()) << c.name << run.err;
            }
            for (const auto& [name, bytes] : filesBelow(path("out"))) {
                if (endsWith(name, ".set")) {
                    EXPECT_TRUE(bytes == expected_) << c.name << ": " << name;
                }
            }
        } else {
            EXPECT_EQ(run.status, kFileFailed) << c.name << run.err;
            EXPECT_NE(run.out.find("12 files: 0 converted, 0 already newest, 1 failed; stopped: "
                                   "disk full in " +
                                   small + "/"),
                      std::string::npos)
                << c.name << run.out;
            EXPECT_NE(run.out.find("; 11 not started\n"), std::string::npos) << c.name << run.out;
        }
    }
}

// As root, running as a plain user under a limit of processes (a service
// account, a container) below what -j asks for: the workers that cannot be
// started are fewer, down to none, said once; the run never aborts and
// converts every file.
TEST_F(ParallelBatch, ALimitOfProcessesMeansFewerWorkersNeverAFailedRun) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as another user under a limit";
    }
    constexpr uid_t kUser = 65531;
    writeField(40, 4096);
    const std::string program = test::programForAnotherUser(folders_.dir().path());
    struct Case {
        const char* name;
        rlim_t processes;
        std::vector<std::string> jobs;
        bool fewer;  // fewer workers than asked for
    };
    const Case cases[] = {
        {"1 process, -j 1", 1, {"-j", "1"}, false},
        {"1 process, -j 4", 1, {"-j", "4"}, true},
        {"9 processes, -j 8", 9, {"-j", "8"}, true},
        {"4 processes, the default -j", 4, {}, std::thread::hardware_concurrency() > 1},
    };
    for (const Case& c : cases) {
        const std::string out = path(std::string("out-") + std::to_string(&c - cases));
        std::vector<std::string> arguments = c.jobs;
        arguments.insert(arguments.end(), {"-q", "--out-dir", out, path("field")});
        const rlim_t limit = c.processes;
        // The leak checker of a sanitizer build needs a thread of its own at
        // the end, which the limit refuses; its other checks stay.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::vector<std::pair<std::string, std::string>> variables{
            {"ASAN_OPTIONS",
             std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"}};
        const ProgramRun run =
            Program(arguments, folders_.dir().path(), variables, kUser, program, [limit] {
                const rlimit processes{limit, limit};
                return setrlimit(RLIMIT_NPROC, &processes) == 0;
            }).wait();
        EXPECT_EQ(run.status, kSuccess) << c.name << run.out << run.err;
        EXPECT_NE(run.out.find("40 files: 40 converted, 0 already newest, 0 failed\n"),
                  std::string::npos)
            << c.name << run.out << run.err;
        const std::size_t told = occurrences(run.err, "could be started (");
        EXPECT_EQ(told, c.fewer ? 1u : 0u) << c.name << run.err;
        std::size_t outputs = 0;
        for (const auto& [name, bytes] : filesBelow(out)) {
            if (!endsWith(name, ".set")) continue;
            ++outputs;
            EXPECT_TRUE(bytes == expected_) << c.name << ": " << name;
        }
        EXPECT_EQ(outputs, 40u) << c.name;
    }
}

}  // namespace
}  // namespace orvane::setconvert
