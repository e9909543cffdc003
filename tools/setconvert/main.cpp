// setconvert: converts and inspects device settings files with the library.
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "BatchWorkers.h"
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

#ifdef _WIN32
// True when the program is the only process on its console: Explorer started
// it (files dropped onto it, a double click) in a console of its own, whose
// window closes as soon as the program ends. From cmd.exe or PowerShell the
// shell shares the console; a program without a console has none.
bool aloneOnItsConsole() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

// Waits until a key is pressed on the console, so that the window stays
// open while the user reads it; returns at once when the standard input is no
// console that can be read.
void waitForAKey() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        return;
    }
    FlushConsoleInputBuffer(input);
    INPUT_RECORD record;
    DWORD read = 0;
    while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    (void)stopHandlerInstalled;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args.front() == orvane::setconvert::kBatchWorkerArgument) {
        return orvane::setconvert::runBatchWorker();
    }
    orvane::setconvert::ProgramStreams streams{std::cout, std::cerr};
    streams.canStartWorkers = true;
    streams.in = &std::cin;
#ifdef _WIN32
    streams.terminal = _isatty(_fileno(stderr)) != 0;
    streams.ownConsole = aloneOnItsConsole();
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
    const int status = orvane::setconvert::runSetconvert(args, streams);
#ifdef _WIN32
    if (streams.keepWindowOpen) {
        waitForAKey();
    }
#endif
    return status;
}
