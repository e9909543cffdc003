// setconvert: converts and inspects device settings files with the library.
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "Setconvert.h"
#include "StopRequest.h"
#include "platform/PathText.h"

#ifdef _WIN32
#    include <windows.h>
#    include <io.h>
#    include <shellapi.h>

#    include <filesystem>

#    include "CoreForTools.h"
#else
#    include <unistd.h>
#endif

namespace {

// Installed as the program starts, before main() reads its arguments: a
// Ctrl-C that comes while the program starts up stops it as one that comes
// later does, never as the system's default would (under Wine that ends the
// program with exit status 0).
const bool stopHandlerInstalled = (orvane::setconvert::installStopRequestHandler(), true);

}  // namespace

int main(int argc, char** argv) {
    (void)stopHandlerInstalled;
    std::vector<std::string> args(argv + 1, argv + argc);
    orvane::setconvert::ProgramStreams streams{std::cout, std::cerr};
    streams.in = &std::cin;
#ifdef _WIN32
    streams.terminal = _isatty(_fileno(stderr)) != 0;
    // The narrow arguments hold a '?' or a look-alike where the ANSI code page
    // has no character: the wide command line tells which they are.
    int wideCount = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wideCount)) {
        if (wideCount == argc) {
            for (int i = 1; i < wideCount; ++i) {
                try {
                    args[static_cast<std::size_t>(i - 1)] =
                        orvane::textOfPath(std::filesystem::path(wide[i]));
                } catch (const std::exception&) {
                    streams.outsideCodePage[args[static_cast<std::size_t>(i - 1)]] =
                        std::filesystem::path(wide[i]).u8string();
                }
            }
        }
        LocalFree(wide);
    }
#else
    streams.terminal = isatty(fileno(stderr)) != 0;
#endif
    return orvane::setconvert::runSetconvert(args, streams);
}
