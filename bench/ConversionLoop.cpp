// conversion_loop: the benchmark for both targets in one small program (the
// DLL's under Wine, where Google Benchmark is not built). Each round makes one
// call of the library and one of its floor, side by side, and the table gives
// their medians and ratio, the same for the floor that also puts its output
// on the disk before it returns, as the library does (synced), and the
// resident memory that one call of the library adds at its peak (call MiB). Then the user-space CPU
// time of a 2.08 call over many calls.
//
//   conversion_loop [--folder DIR] [--seconds S] [--case PREFIX]
//
//   conversion_loop --start-cost N EMPTY PROGRAM [ARGUMENT...]
//
// --case runs only the cases whose names begin with PREFIX ("user-cpu" is
// the name of the CPU time measurement). The second form starts EMPTY (a program that only starts
// and exits) and PROGRAM with its arguments N times each, alternately, and prints the medians of
// their wall times and the ratio.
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

void runCase(const fs::path& folder, const bench::Case& benchCase, double seconds) {
    bench::CaseFiles files(folder, benchCase);
    const std::uint64_t added = files.startCase();
    for (int n = 0; n < kWarmUpCalls; ++n) {
        files.prepareFloorCall();
        files.callFloor();
    }

    std::vector<double> library;
    std::vector<double> floor;
    std::vector<double> syncedFloor;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (static_cast<int>(library.size()) < kMinRounds ||
           (Clock::now() < end && static_cast<int>(library.size()) < kMaxRounds)) {
        files.prepareLibraryCall();
        library.push_back(microsecondsOf([&files] { files.callLibrary(); }));
        files.prepareFloorCall();
        floor.push_back(microsecondsOf([&files] { files.callFloor(); }));
        files.prepareFloorCall();
        syncedFloor.push_back(
            microsecondsOf([&files] { files.callFloor(bench::FloorOutput::Synced); }));
    }
    const double libraryMedian = bench::median(library);
    const double floorMedian = bench::median(floor);
    const double syncedFloorMedian = bench::median(syncedFloor);
    std::printf("%-24s %11.1f %11.1f %6.2f %11.1f %6.2f %9.1f %9.1f %6zu\n", benchCase.name.c_str(),
                libraryMedian, floorMedian, libraryMedian / floorMedian, syncedFloorMedian,
                libraryMedian / syncedFloorMedian, static_cast<double>(added) / kMiB,
                static_cast<double>(benchCase.measInfoSize + kMemoryAllowance) / kMiB,
                library.size());
    std::fflush(stdout);
}

void runUserCpu(const fs::path& folder) {
    bench::CaseFiles files(folder, {"2.08/0B/overwritten", "2.08", 0, false});
    (void)files.startCase();
    const double libraryStart = bench::userCpuMicroseconds();
    for (int n = 0; n < kCpuCalls; ++n) {
        files.callLibrary();
    }
    const double libraryCpu = (bench::userCpuMicroseconds() - libraryStart) / kCpuCalls;
    const double floorStart = bench::userCpuMicroseconds();
    for (int n = 0; n < kCpuCalls; ++n) {
        files.callFloor();
    }
    const double floorCpu = (bench::userCpuMicroseconds() - floorStart) / kCpuCalls;
    std::printf("user CPU per 2.08 call over %d calls: library %.1f us, floor %.1f us\n", kCpuCalls,
                libraryCpu, floorCpu);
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
                 "usage: conversion_loop [--folder DIR] [--seconds S] [--case PREFIX]\n"
                 "       conversion_loop --start-cost N EMPTY PROGRAM [ARGUMENT...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        if (!arguments.empty() && arguments.front() == "--start-cost") {
            if (arguments.size() < 4) {
                return usage();
            }
            return runStartCost(std::stoi(arguments[1]), {arguments[2]},
                                {arguments.begin() + 3, arguments.end()});
        }
        fs::path folder = fs::current_path() / "bench-files";
        double seconds = 1.0;
        std::string only;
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
            } else {
                return usage();
            }
        }
        fs::create_directories(folder);
        std::printf("%-24s %11s %11s %6s %11s %6s %9s %9s %6s\n", "case", "library us", "floor us",
                    "ratio", "synced us", "ratio", "call MiB", "limit MiB", "rounds");
        for (const bench::Case& benchCase : bench::allCases()) {
            if (benchCase.name.rfind(only, 0) == 0) {
                runCase(folder, benchCase, seconds);
            }
        }
        if (std::string("user-cpu").rfind(only, 0) == 0) {
            runUserCpu(folder);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "conversion_loop: %s\n", e.what());
        return 1;
    }
    return 0;
}
