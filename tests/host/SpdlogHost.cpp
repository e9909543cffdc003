// A Linux host that uses spdlog itself, from Debian's shared library: it
// registers its own logger "main" and turns every level off before it calls
// the export. The library's log has a registry of its own inside the library,
// so the call still converts, writes its whole log, and leaves the host's
// logger and level as they were.
//
//   spdlog_host IN OUT RECORDS   removes the log next to OUT, converts; exit
//                                status 0 when the call gave 0, the log holds
//                                RECORDS lines ending in "END", and the host's
//                                spdlog is unchanged
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "OrvaneSettingsFileConverter.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: spdlog_host IN OUT RECORDS\n";
        return 2;
    }
    const std::string out = argv[2];
    const std::string log = out.substr(0, out.find_last_of('/')) + "/convert_log.log";
    std::remove(log.c_str());  // the log of earlier runs
    const auto own = spdlog::create<spdlog::sinks::null_sink_mt>("main");
    spdlog::set_level(spdlog::level::off);

    char result[256];
    const int code = OrvaneSettingsFileConverter_convert(argv[1], out.c_str(), result);
    int failures = 0;
    if (code != 0) {
        std::cerr << "FAILED: the call gave " << code << "\n";
        ++failures;
    }

    std::ifstream in(log);
    std::string line;
    std::string last;
    long records = 0;
    while (std::getline(in, line)) {
        ++records;
        last = line;
    }
    if (records != std::stol(argv[3]) || last.find("] [main] [info] END") == std::string::npos) {
        std::cerr << "FAILED: " << log << " has " << records << " records, the last \"" << last
                  << "\"\n";
        ++failures;
    }
    if (spdlog::get("main") != own || spdlog::get_level() != spdlog::level::off) {
        std::cerr << "FAILED: the host's own logger \"main\" or its level changed\n";
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
