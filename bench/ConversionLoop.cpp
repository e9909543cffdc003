// conversion_loop: the benchmark for both targets in one small program (the
// DLL's under Wine, where Google Benchmark is not built). Each round makes one
// call of the library and one of each floor, side by side, and the table gives
// their medians and ratios: the plain floor, the floor that also puts its
// output on the disk before it returns, as the library does (synced), and the
// floor that writes every file in the library's own pattern (pattern), and
// the resident memory that one call of the library adds at its peak (call
// MiB). Then the user-space CPU time of a 2.08 call and of each floor over
// many calls, the memory a call adds in a fresh process for each measInfo
// size, a call in folders that hold many files of others, and batches of 100
// and 10,000 files into one folder.
//
//   conversion_loop [--folder DIR] [--seconds S] [--case PREFIX]
//                   [--setconvert PROGRAM]
//   conversion_loop [--folder DIR] --case NAME --only SIDE --calls N
//   conversion_loop --start-cost N EMPTY PROGRAM [ARGUMENT...]
//   conversion_loop --start-cost N FIRST [ARGUMENT...] --vs SECOND [ARGUMENT...]
//
// --case runs only the measurements whose names begin with PREFIX: the
// cases' names ("2.08/0B/new"), "user-cpu", "fresh-memory", "folders",
// "batch", and two that run only when named: "resident" (the resident memory
// of a process after 10,000, 100,000 and 1,000,000 calls) and "jobs" (setconvert,
// given by --setconvert, converting a batch with -j 1, 2, 4 and 8).
// --only makes N calls of one side of one case (library, floor, synced or
// pattern) and nothing else, for a tracer to count. The --start-cost forms
// start two programs N times each, alternately (the first form: EMPTY, a
// program that only starts and exits, without arguments), and print the
// medians of their wall times and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchCases.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <fcntl.h>
#    include <spawn.h>
#    include <sys/wait.h>
#    include <unistd.h>
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMinRounds = 7;
constexpr int kMaxRounds = 2000;
constexpr int kWarmUpCalls = 3;
constexpr int kCpuCalls = 1000;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::uint64_t kMemoryAllowance = 8u << 20;  // above the measInfo size

template <typename Call>
double microsecondsOf(const Call& call) {
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The library and its floors, named as on the command line, in the order of
// the table's columns.
const std::vector<std::string> kSides{"library", "floor", "synced", "pattern", "calls"};

std::size_t sideIndex(const std::string& side) {
    return static_cast<std::size_t>(std::find(kSides.begin(), kSides.end(), side) - kSides.begin());
}

// One call of the library or of one of its floors.
void callSide(const bench::CaseFiles& files, const std::string& side) {
    if (side == "library") {
        files.callLibrary();
    } else if (side == "floor") {
        files.callFloor();
    } else if (side == "synced") {
        files.callFloor(bench::FloorOutput::Synced);
    } else if (side == "pattern") {
        files.callFloor(bench::FloorOutput::LibraryPattern);
    } else if (side == "calls") {
        files.callFloor(bench::FloorOutput::LibraryCalls);
    } else {
        throw std::runtime_error("no side called " + side);
    }
}

// What comes before each call of `side`: the files that the case wants new
// removed, the log kept below its limit.
void prepareSide(const bench::CaseFiles& files, const std::string& side) {
    if (side == "library") {
        files.prepareLibraryCall();
    } else {
        files.prepareFloorCall();
    }
}

void runCase(const fs::path& folder, const bench::Case& benchCase, double seconds) {
    bench::CaseFiles files(folder, benchCase);
    const std::uint64_t added = files.startCase();
    for (int n = 0; n < kWarmUpCalls; ++n) {
        files.prepareFloorCall();
        files.callFloor();
    }

    // One call of each side per round, in turn.
    std::vector<std::vector<double>> times(kSides.size());
    const std::vector<double>& library = times.front();
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (static_cast<int>(library.size()) < kMinRounds ||
           (Clock::now() < end && static_cast<int>(library.size()) < kMaxRounds)) {
        for (std::size_t side = 0; side < kSides.size(); ++side) {
            prepareSide(files, kSides[side]);
            times[side].push_back(microsecondsOf([&] { callSide(files, kSides[side]); }));
        }
    }
    const double libraryMedian = bench::median(library);
    std::printf("%-24s %11.1f", benchCase.name.c_str(), libraryMedian);
    for (std::size_t side = 1; side < kSides.size(); ++side) {
        const double floorMedian = bench::median(times[side]);
        std::printf(" %11.1f %6.2f", floorMedian, libraryMedian / floorMedian);
    }
    std::printf(" %9.1f %9.1f %6zu\n", static_cast<double>(added) / kMiB,
                static_cast<double>(benchCase.measInfoSize + kMemoryAllowance) / kMiB,
                library.size());
    std::fflush(stdout);
}

void runUserCpu(const fs::path& folder) {
    bench::CaseFiles files(folder, {"2.08/0B/overwritten", "2.08", 0, false});
    (void)files.startCase();
    std::printf(
        "\nuser CPU per 2.08 call over %d calls, us, ratio to the pattern floor and to "
        "the floor in system calls\n",
        kCpuCalls);
    // The sides take turns, a tenth of the calls each, so that a change in the
    // machine's load falls on all of them alike.
    constexpr int kTurns = 10;
    std::vector<double> cpu(kSides.size(), 0.0);
    for (int turn = 0; turn < kTurns; ++turn) {
        for (std::size_t side = 0; side < kSides.size(); ++side) {
            const double start = bench::userCpuMicroseconds();
            for (int n = 0; n < kCpuCalls / kTurns; ++n) {
                callSide(files, kSides[side]);
            }
            cpu[side] += (bench::userCpuMicroseconds() - start) / kCpuCalls;
        }
    }
    const double pattern = cpu[sideIndex("pattern")];
    const double calls = cpu[sideIndex("calls")];
    for (std::size_t n = 0; n < kSides.size(); ++n) {
        std::printf("%-24s %-9s %9.1f %6.2f %6.2f\n", "user-cpu", kSides[n].c_str(), cpu[n],
                    cpu[n] / pattern, cpu[n] / calls);
    }
    std::fflush(stdout);
}

// --only SIDE --calls N: N calls of one side of one case and nothing else
// after the case's start, so that a tracer counts that side's system calls
// or instructions (the difference of two runs with different N leaves the
// start out).
void runOneSide(const fs::path& folder, const std::string& name, const std::string& side,
                int calls) {
    for (const bench::Case& benchCase : bench::allCases()) {
        if (benchCase.name == name) {
            bench::CaseFiles files(folder, benchCase);
            (void)files.startCase();
            for (int n = 0; n < calls; ++n) {
                prepareSide(files, side);
                callSide(files, side);
            }
            return;
        }
    }
    throw std::runtime_error("no case called " + name);
}

// A host that keeps the library loaded: the resident memory of this process
// after 10,000, 100,000 and 1,000,000 2.08 calls (Windows: 1,000 and 10,000),
// and what it grew by since the first mark.
void runResident(const fs::path& folder) {
#ifdef _WIN32
    const std::vector<int> marks{1000, 10000};
#else
    const std::vector<int> marks{10000, 100000, 1000000};
#endif
    bench::CaseFiles files(folder, {"resident", "2.08", 0, false});
    (void)files.startCase();
    std::printf("\nresident memory of a process making 2.08 calls: calls, KiB, KiB grown\n");
    int made = 0;
    std::uint64_t first = 0;
    for (const int mark : marks) {
        for (; made < mark; ++made) {
            files.prepareLibraryCall();  // keeps the log below its limit
            files.callLibrary();
        }
        const std::uint64_t resident = bench::residentMemory();
        if (first == 0) first = resident;
        std::printf("%-24s %9d %9.0f %9.0f\n", "resident", mark,
                    static_cast<double>(resident) / 1024.0,
                    (static_cast<double>(resident) - static_cast<double>(first)) / 1024.0);
        std::fflush(stdout);
    }
}

// --one-call-memory: the child process of runFreshMemory. Makes the case's
// files (the input named `inputName`), calls the library once and writes
// what the call added to the resident memory at its peak, in bytes, to
// `report`.
int runOneCallMemory(const fs::path& folder, std::size_t measInfo, const std::string& report,
                     const std::string& inputName) {
    bench::CaseFiles files(folder, {"fresh", "2.08", measInfo, false, inputName});
    files.prepareLibraryCall();
    bench::resetPeakMemory();
    const std::uint64_t resident = bench::residentMemory();
    files.callLibrary();
    const std::uint64_t peak = bench::peakMemory();
    std::FILE* out = std::fopen(report.c_str(), "w");
    if (out == nullptr) {
        return 1;
    }
    std::fprintf(out, "%llu\n",
                 static_cast<unsigned long long>(peak > resident ? peak - resident : 0));
    std::fclose(out);
    return 0;
}

double runProgram(const std::vector<std::string>& arguments);

// The memory one call adds in a process that made no call before (the heap
// of earlier cases hides a copy that a fresh process pays for), for each
// measInfo size, with the input named briefly and as users name theirs:
// the lengths of the paths that a call builds decide where its small
// allocations land in the heap.
constexpr const char* kUsersInputName = "Tank North 2 - service visit 2026-11-03.set";

void runFreshMemory(const fs::path& folder, const std::string& self) {
    std::printf(
        "\nfresh process, one 2.08 call: input, measInfo MiB, the call adds MiB, limit MiB\n");
    for (const std::size_t mebibytes : {1u, 4u, 16u, 31u, 64u, 256u}) {
        for (const std::string name : {"tank.set", kUsersInputName}) {
            const fs::path report = folder / "fresh-memory.txt";
            fs::remove(report);
            runProgram({self, "--one-call-memory", std::to_string(mebibytes), folder.string(),
                        report.string(), name});
            std::FILE* in = std::fopen(report.string().c_str(), "r");
            unsigned long long added = 0;
            if (in == nullptr || std::fscanf(in, "%llu", &added) != 1) {
                throw std::runtime_error("no report of the fresh process");
            }
            std::fclose(in);
            std::printf("%-13s %-10s %9zu %9.1f %9.1f\n", "fresh-memory",
                        name == kUsersInputName ? "user's" : "tank.set",
                        static_cast<std::size_t>(mebibytes), static_cast<double>(added) / kMiB,
                        static_cast<double>((mebibytes << 20) + kMemoryAllowance) / kMiB);
            std::fflush(stdout);
        }
    }
}

// A 2.08 call whose output folder and temporary folder each hold `others`
// files of others, against the same call in empty folders.
void runFolderScaling(const fs::path& folder, double seconds) {
    std::printf("\nother files in the output and temporary folders, median us, ratio to none\n");
    double none = 0;
#ifdef _WIN32
    // Under Wine every new name in a folder is first looked for, without
    // regard to case, among all of its entries: filling a folder with 100,000
    // files takes hours there, and that cost is Wine's, not a call's.
    const std::vector<std::size_t> counts{0, 1000, 10000};
#else
    const std::vector<std::size_t> counts{0, 1000, 10000, 100000};
#endif
    for (const std::size_t others : counts) {
        bench::CaseFiles files(folder, {"folders", "2.08", 0, false});
        bench::fillFolder(files.libraryOutputFolder(), others);
        bench::fillFolder(files.libraryTemporary(), others);
        (void)files.startCase();
        for (int n = 0; n < kWarmUpCalls; ++n) {
            files.callLibrary();
        }
        std::vector<double> library;
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (static_cast<int>(library.size()) < kMinRounds ||
               (Clock::now() < end && static_cast<int>(library.size()) < kMaxRounds)) {
            library.push_back(microsecondsOf([&files] { files.callLibrary(); }));
        }
        const double median = bench::median(library);
        if (others == 0) none = median;
        std::printf("%-24s %9zu %11.1f %6.2f\n", "folders", others, median, median / none);
        std::fflush(stdout);
    }
}

// Batches of 100 and of 10,000 (Windows: 1,000) small files (2.08) converted
// one after the other into one folder: the mean time per file, and the ratio of the large
// batch's to the small one's.
void runBatches(const fs::path& folder) {
    std::printf("\nbatch of 2.08 files into one folder: files, us per file, ratio to 100\n");
    double small = 0;
#ifdef _WIN32
    // Under Wine a folder of thousands of files makes every new name cost a
    // look at all of them (see runFolderScaling): 1,000 files there.
    const std::vector<std::size_t> counts{100, 1000};
#else
    const std::vector<std::size_t> counts{100, 10000};
#endif
    for (const std::size_t count : counts) {
        bench::CaseFiles files(folder, {"batch", "2.08", 0, false});
        const fs::path inputs = files.input().parent_path() / "inputs";
        fs::create_directories(inputs);
        std::vector<std::string> names;
        for (std::size_t n = 0; n < count; ++n) {
            const fs::path name = inputs / ("unit" + std::to_string(n) + ".set");
            fs::copy_file(files.input(), name);
            names.push_back(name.string());
        }
        const fs::path out = files.libraryOutputFolder();
        const double total = microsecondsOf([&] {
            for (const std::string& name : names) {
                files.callLibrary(name, (out / fs::path(name).filename()).string());
            }
        });
        const double perFile = total / static_cast<double>(count);
        if (count == 100) small = perFile;
        std::printf("%-24s %9zu %11.1f %6.2f\n", "batch", count, perFile, perFile / small);
        std::fflush(stdout);
    }
}

// Batches of 10,000 small 2.08 files (Windows: 1,000) converted by the
// program `setconvert` into an emptied folder with -j 1 and with 2, 4 and 8
// files at a time, three rounds of each in turn: the median seconds of each
// and its speed against -j 1. On Linux the disk is synced before each run, so
// that no run pays for the removal of the last one's outputs.
void runJobs(const fs::path& folder, const std::string& setconvert) {
#ifdef _WIN32
    constexpr std::size_t kFiles = 1000;
#else
    constexpr std::size_t kFiles = 10000;
#endif
    bench::CaseFiles files(folder, {"jobs", "2.08", 0, false});
    const fs::path inputs = files.input().parent_path() / "inputs";
    fs::create_directories(inputs);
    for (std::size_t n = 0; n < kFiles; ++n) {
        fs::copy_file(files.input(), inputs / ("unit" + std::to_string(n) + ".set"));
    }
    const fs::path out = files.libraryOutputFolder();
    bench::useTemporaryFolder(files.libraryTemporary());
    const std::vector<int> jobs{1, 2, 4, 8};
    std::vector<std::vector<double>> seconds(jobs.size());
    for (int round = 0; round < 3; ++round) {
        for (std::size_t n = 0; n < jobs.size(); ++n) {
            fs::remove_all(out);
            fs::create_directories(out);
#ifndef _WIN32
            sync();
#endif
            seconds[n].push_back(runProgram({setconvert, "-q", "-j", std::to_string(jobs[n]),
                                             "--out-dir", out.string(), inputs.string()}) /
                                 1e6);
        }
    }
    std::printf("\nsetconvert, a batch of %zu 2.08 files: -j N, median s, speed against -j 1\n",
                kFiles);
    const double serial = bench::median(seconds.front());
    for (std::size_t n = 0; n < jobs.size(); ++n) {
        const double median = bench::median(seconds[n]);
        std::printf("%-24s %9d %9.2f %6.2f\n", "jobs", jobs[n], median, serial / median);
    }
    std::fflush(stdout);
}

double runProgram(const std::vector<std::string>& arguments) {
    const auto start = Clock::now();
#ifdef _WIN32
    std::string commandLine;
    for (const std::string& argument : arguments) {
        commandLine += (commandLine.empty() ? "\"" : " \"") + argument + "\"";
    }
    // The program's output goes nowhere, as only its time counts.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nowhere = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nowhere;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(nowhere);
    if (!started) {
        throw std::runtime_error("cannot start " + arguments.front());
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (status != 0) {
        throw std::runtime_error(arguments.front() + " failed");
    }
#else
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // The program's output goes nowhere, as only its time counts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = posix_spawn(&child, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + arguments.front());
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments.front() + " failed");
    }
#endif
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

int runStartCost(int rounds, const std::vector<std::string>& empty,
                 const std::vector<std::string>& program) {
    std::vector<double> emptyTimes;
    std::vector<double> programTimes;
    for (int n = 0; n < rounds; ++n) {
        emptyTimes.push_back(runProgram(empty));
        programTimes.push_back(runProgram(program));
    }
    const double emptyMedian = bench::median(emptyTimes);
    const double programMedian = bench::median(programTimes);
    std::printf("%d starts each: %s %.0f us, %s %.0f us, ratio %.2f\n", rounds,
                empty.front().c_str(), emptyMedian, program.front().c_str(), programMedian,
                programMedian / emptyMedian);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: conversion_loop [--folder DIR] [--seconds S] [--case PREFIX]"
                 " [--setconvert PROGRAM]\n"
                 "       conversion_loop [--folder DIR] --case NAME --only SIDE --calls N\n"
                 "       conversion_loop --start-cost N EMPTY PROGRAM [ARGUMENT...]\n"
                 "       conversion_loop --start-cost N FIRST [ARGUMENT...] --vs SECOND"
                 " [ARGUMENT...]\n");
    return 2;
}

bool wanted(const std::string& name, const std::string& only) { return name.rfind(only, 0) == 0; }

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        if (arguments.size() == 5 && arguments.front() == "--one-call-memory") {
            return runOneCallMemory(arguments[2], std::stoul(arguments[1]) << 20, arguments[3],
                                    arguments[4]);
        }
        if (!arguments.empty() && arguments.front() == "--start-cost") {
            if (arguments.size() < 4) {
                return usage();
            }
            const auto vs = std::find(arguments.begin() + 2, arguments.end(), "--vs");
            if (vs == arguments.end()) {
                return runStartCost(std::stoi(arguments[1]), {arguments[2]},
                                    {arguments.begin() + 3, arguments.end()});
            }
            if (vs == arguments.begin() + 2 || vs + 1 == arguments.end()) {
                return usage();
            }
            return runStartCost(std::stoi(arguments[1]), {arguments.begin() + 2, vs},
                                {vs + 1, arguments.end()});
        }
        fs::path folder = fs::current_path() / "bench-files";
        double seconds = 1.0;
        std::string only;
        std::string side;
        std::string setconvert;
        int calls = 0;
        for (std::size_t n = 0; n < arguments.size(); ++n) {
            if (n + 1 >= arguments.size()) {
                return usage();
            }
            if (arguments[n] == "--folder") {
                folder = fs::absolute(arguments[++n]);
            } else if (arguments[n] == "--seconds") {
                seconds = std::stod(arguments[++n]);
            } else if (arguments[n] == "--case") {
                only = arguments[++n];
            } else if (arguments[n] == "--only") {
                side = arguments[++n];
            } else if (arguments[n] == "--calls") {
                calls = std::stoi(arguments[++n]);
            } else if (arguments[n] == "--setconvert") {
                setconvert = fs::absolute(arguments[++n]).string();
            } else {
                return usage();
            }
        }
        fs::create_directories(folder);
        if (!side.empty() || calls != 0) {
            if (side.empty() || calls < 1 || only.empty()) {
                return usage();
            }
            runOneSide(folder, only, side, calls);
            return 0;
        }
        std::printf("%-24s %11s %11s %6s %11s %6s %11s %6s %11s %6s %9s %9s %6s\n", "case",
                    "library us", "floor us", "ratio", "synced us", "ratio", "pattern us", "ratio",
                    "calls us", "ratio", "call MiB", "limit MiB", "rounds");
        for (const bench::Case& benchCase : bench::allCases()) {
            if (wanted(benchCase.name, only)) {
                runCase(folder, benchCase, seconds);
            }
        }
        if (wanted("user-cpu", only)) {
            runUserCpu(folder);
        }
        if (wanted("fresh-memory", only)) {
            runFreshMemory(folder, fs::absolute(argv[0]).string());
        }
        if (wanted("folders", only)) {
            runFolderScaling(folder, seconds);
        }
        if (wanted("batch", only)) {
            runBatches(folder);
        }
        // The two longest measurements run only when asked for by name.
        if (!only.empty() && wanted("resident", only)) {
            runResident(folder);
        }
        if (!only.empty() && wanted("jobs", only)) {
            if (setconvert.empty()) {
                std::fprintf(stderr, "conversion_loop: jobs needs --setconvert PROGRAM\n");
                return 2;
            }
            runJobs(folder, setconvert);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "conversion_loop: %s\n", e.what());
        return 1;
    }
    return 0;
}
