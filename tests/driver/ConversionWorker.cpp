// A host process for the tests that need several processes: it calls the
// export of the built library as any host program does.
//
//   conversion_worker race IN OUT EXPECTED DEVICE ROUNDS SPREAD_US SEED REPORT
//       converts IN into OUT ROUNDS times, each after a pause of up to
//       SPREAD_US microseconds; counts the calls that returned 0 with an
//       output other than EXPECTED or a result text that names another device
//       than DEVICE ("wrong"), and the calls that returned 1 ("failed"), and
//       writes "converted failed wrong" into REPORT.
//   conversion_worker convert IN OUT [REPORT [FILE_SIZE_LIMIT]]
//       one call; prints the result text; exit status is the call's result.
//       With REPORT, standard output and error go into that file; with
//       FILE_SIZE_LIMIT (Linux), the process may write no file beyond that
//       many bytes (RLIMIT_FSIZE) and ignores SIGXFSZ, so that such a write
//       fails with EFBIG.
//   conversion_worker limited IN OUT REPORT ADDRESS_SPACE_LIMIT
//       one call as convert with REPORT, in a process whose address space may
//       not grow past ADDRESS_SPACE_LIMIT bytes (RLIMIT_AS; Linux, elsewhere
//       the system's own limit holds).
//   conversion_worker closed IN OUT
//       one call with standard error closed, as a host started without it
//       (the lowest free descriptor is then 2); exit status is the call's
//       result.
//   conversion_worker interrupted IN OUT EXPECTED CALLS
//       CALLS calls while an interval timer of 200 microseconds interrupts
//       the process with a signal whose handler does not restart system
//       calls; exit status 0 when every call returned 0 with EXPECTED as its
//       output, 1 otherwise (Linux).
//   conversion_worker peak IN OUT REPORT
//       one call; writes into REPORT how many bytes the call added to the
//       process's resident memory at its peak (Linux); exit status is the
//       call's result.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OrvaneSettingsFileConverter.h"

#ifndef _WIN32
#    include <sys/resource.h>
#    include <sys/time.h>
#    include <unistd.h>
#endif

namespace {

using Bytes = std::vector<char>;

Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int race(char** argv) {
    const std::string in = argv[2];
    const std::string out = argv[3];
    const Bytes expected = readAll(argv[4]);
    const std::string deviceLine = std::string("\nDevice name: ") + argv[5] + "\n";
    const int rounds = std::stoi(argv[6]);
    const int spread = std::stoi(argv[7]);
    std::mt19937 random(static_cast<unsigned>(std::stoul(argv[8])));
    std::uniform_int_distribution<int> pause(0, spread);

    int converted = 0;
    int failed = 0;
    int wrong = 0;
    for (int round = 0; round < rounds; ++round) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        char result[256] = {};
        if (OrvaneSettingsFileConverter_convert(in.c_str(), out.c_str(), result) != 0) {
            ++failed;
            std::cerr << "\n";
            continue;
        }
        ++converted;
        const std::string text = result;
        if (readAll(out) != expected || text.find(deviceLine) == std::string::npos) {
            ++wrong;
            std::cerr << "wrong output in round " << round << ": " << text << "\n";
        }
    }
    std::ofstream report(argv[9]);
    report << converted << " " << failed << " " << wrong << "\n";
    return report ? 0 : 3;
}

int convert(int argc, char** argv) {
    // Both streams append, so that what each writes stays in the order
    // written.
    if (argc >= 5 && (std::freopen(argv[4], "w", stdout) == nullptr ||
                      std::freopen(argv[4], "a", stdout) == nullptr ||
                      std::freopen(argv[4], "a", stderr) == nullptr)) {
        return 3;
    }
    if (argc >= 6) {
#ifdef _WIN32
        return 3;
#else
        const rlim_t limit = std::stoul(argv[5]);
        const rlimit fileSize{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return 3;
        std::signal(SIGXFSZ, SIG_IGN);
#endif
    }
    char result[256] = {};
    const int code = OrvaneSettingsFileConverter_convert(argv[2], argv[3], result);
    if (code == 0) {
        std::cout << result << "\n";
    }
    return code;
}

int limited(char** argv) {
#ifndef _WIN32
    const rlim_t limit = std::stoul(argv[5]);
    const rlimit addressSpace{limit, limit};
    if (setrlimit(RLIMIT_AS, &addressSpace) != 0) return 3;
#endif
    return convert(5, argv);
}

int closed(char** argv) {
#ifndef _WIN32
    close(2);
#else
    std::fclose(stderr);
#endif
    char result[256] = {};
    return OrvaneSettingsFileConverter_convert(argv[2], argv[3], result);
}

#ifndef _WIN32
void onTimer(int) {}

int interrupted(char** argv) {
    const Bytes expected = readAll(argv[4]);
    const int calls = std::stoi(argv[5]);
    struct sigaction action {};
    action.sa_handler = onTimer;
    action.sa_flags = 0;  // no SA_RESTART: an interrupted system call fails with EINTR
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGALRM, &action, nullptr) != 0) return 3;
    const itimerval every{{0, 200}, {0, 200}};
    if (setitimer(ITIMER_REAL, &every, nullptr) != 0) return 3;
    int exact = 0;
    for (int call = 0; call < calls; ++call) {
        char result[256] = {};
        if (OrvaneSettingsFileConverter_convert(argv[2], argv[3], result) == 0 &&
            readAll(argv[3]) == expected) {
            ++exact;
        } else {
            std::cerr << "call " << call << " failed or wrote a wrong output\n";
        }
    }
    const itimerval stop{};
    setitimer(ITIMER_REAL, &stop, nullptr);
    std::cout << exact << " of " << calls << " calls exact\n";
    return exact == calls ? 0 : 1;
}

#    ifdef __linux__
// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM").
unsigned long long statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoull(line.substr(field.size() + 1)) * 1024;
        }
    }
    return 0;
}

int peak(char** argv) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const unsigned long long before = statusBytes("VmRSS");
    char result[ORVANE_SFC_RESULT_TEXT_SIZE + 1];
    const int code = OrvaneSettingsFileConverter_convert(argv[2], argv[3], result);
    const unsigned long long highest = statusBytes("VmHWM");
    std::ofstream(argv[4]) << (highest > before ? highest - before : 0) << '\n';
    return code;
}
#    endif
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "race" && argc == 10) {
        return race(argv);
    }
    if (mode == "convert" && argc >= 4 && argc <= 6) {
        return convert(argc, argv);
    }
    if (mode == "limited" && argc == 6) {
        return limited(argv);
    }
    if (mode == "closed" && argc == 4) {
        return closed(argv);
    }
#ifndef _WIN32
    if (mode == "interrupted" && argc == 6) {
        return interrupted(argv);
    }
#endif
#ifdef __linux__
    if (mode == "peak" && argc == 5) {
        return peak(argv);
    }
#endif
    std::cerr << "usage: conversion_worker race IN OUT EXPECTED DEVICE ROUNDS SPREAD_US SEED "
                 "REPORT | convert IN OUT [REPORT [FILE_SIZE_LIMIT]] | limited IN OUT REPORT "
                 "ADDRESS_SPACE_LIMIT | closed IN OUT | "
                 "interrupted IN OUT EXPECTED CALLS | peak IN OUT REPORT\n";
    return 2;
}
