// A host process for the tests that need several processes: it calls the
// export of the built library as any host program does.
//
//   conversion_worker race IN OUT EXPECTED DEVICE ROUNDS SPREAD_US SEED REPORT
//       converts IN into OUT ROUNDS times, each after a pause of up to
//       SPREAD_US microseconds; counts the calls that returned 0 with an
//       output other than EXPECTED or a result text that names another device
//       than DEVICE ("wrong"), and the calls that returned 1 ("failed"), and
//       writes "converted failed wrong" into REPORT.
//   conversion_worker convert IN OUT
//       one call; prints the result text; exit status is the call's result.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OrvaneSettingsFileConverter.h"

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

int convert(char** argv) {
    char result[256] = {};
    const int code = OrvaneSettingsFileConverter_convert(argv[2], argv[3], result);
    if (code == 0) {
        std::cout << result << "\n";
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "race" && argc == 10) {
        return race(argv);
    }
    if (mode == "convert" && argc == 4) {
        return convert(argv);
    }
    std::cerr << "usage: conversion_worker race IN OUT EXPECTED DEVICE ROUNDS SPREAD_US SEED "
                 "REPORT | convert IN OUT\n";
    return 2;
}
