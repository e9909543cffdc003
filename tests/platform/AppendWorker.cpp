// A process that appends to a file beside other processes, for the tests of
// AppendOnlyFile:
//
//   append_worker FILE TAG COUNT
//       opens FILE, makes FILE.TAG.ready, waits until FILE.go exists, and
//       then appends COUNT records "TAG <n> ..." to FILE (n from 0), each
//       with an append of its own; exit status 0 when every append
//       succeeded.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "platform/AppendOnlyFile.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: append_worker FILE TAG COUNT\n";
        return 2;
    }
    std::string reason;
    std::optional<orvane::AppendOnlyFile> file = orvane::AppendOnlyFile::open(argv[1], reason);
    if (!file) {
        std::cerr << "append_worker: " << argv[1] << ": " << reason << "\n";
        return 1;
    }
    const std::string path = argv[1];
    if (!std::ofstream(path + "." + argv[2] + ".ready")) {
        std::cerr << "append_worker: can't say it is ready\n";
        return 1;
    }
    while (!std::filesystem::exists(path + ".go")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int count = std::stoi(argv[3]);
    for (int n = 0; n < count; ++n) {
        const std::string record = std::string(argv[2]) + " " + std::to_string(n) +
                                   " of the records appended side by side\n";
        if (!file->append(record.data(), record.size())) {
            std::cerr << "append_worker: " << argv[1] << ": append " << n << " failed\n";
            return 1;
        }
    }
    return 0;
}
