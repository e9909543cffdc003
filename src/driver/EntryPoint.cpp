#include <spdlog/details/os.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "OrvaneSettingsFileConverter.h"
#include "driver/ConversionCall.h"
#include "driver/ResultText.h"
#include "platform/CallLock.h"

// The buffer size that the header promises hosts is the one the result text
// is cut to.
static_assert(ORVANE_SFC_RESULT_TEXT_SIZE == orvane::kResultTextBufferSize);

#ifdef ORVANE_STATIC_CXX_RUNTIME
// The C++ runtime linked into the shared library keeps a pool for
// exceptions thrown when memory runs out, allocated when the library is
// loaded and never released: a host that loads and frees the library again
// and again would lose it every time. The runtime's own release of it runs
// when the library is unloaded (or the process ends), when no call can run.
namespace __gnu_cxx {
void __freeres();
}  // namespace __gnu_cxx

namespace {
__attribute__((destructor)) void releaseTheCxxRuntimesPool() { __gnu_cxx::__freeres(); }
}  // namespace
#endif

namespace {

constexpr const char* kNullArgument = "OrvaneSettingsFileConverter_convert: null argument";

// A record that the log could not write, reported as spdlog's own error
// handler reports it: a numbered line on standard error, at most one a
// second. Runs under the call lock.
void reportLogError(const std::string& text) {
    using std::chrono::system_clock;
    static system_clock::time_point lastReport;
    static std::size_t count = 0;
    const auto now = system_clock::now();
    ++count;
    if (now - lastReport < std::chrono::seconds(1)) {
        return;
    }
    lastReport = now;
    const std::tm time = spdlog::details::os::localtime(system_clock::to_time_t(now));
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &time);
    std::fprintf(stderr, "[*** LOG ERROR #%04zu ***] [%s] [%s] {%s}\n", count, date, "main",
                 text.c_str());
}

}  // namespace

// The C boundary: the conversion throws nothing, and what it has to say goes
// to the caller's buffer (a call that succeeded) or to standard error.
extern "C" int ORVANE_SFC_CALL OrvaneSettingsFileConverter_convert(const char* inFileFullPath,
                                                                   const char* outPath,
                                                                   char* resultText) {
    if (inFileFullPath == nullptr || outPath == nullptr || resultText == nullptr) {
        std::cerr << kNullArgument;
        return 1;
    }
    const orvane::CallLock serialised;
    orvane::keepLibraryLoaded();
    try {
        // A call that waits for another conversion says so at once; what
        // else it has to say comes when it ends.
        orvane::ConversionRequest request{inFileFullPath, outPath, {}, {}, {}};
        request.onWaiting = [](const std::string& line) { std::cerr << line << std::endl; };
        const orvane::ConversionOutcome outcome = orvane::convertSettingsFile(request);
        for (const auto& report : outcome.reports) {
            if (report.logError) {
                reportLogError(report.text);
            } else {
                std::cerr << report.text;
            }
        }
        if (!outcome.succeeded()) {
            return 1;
        }
        orvane::copyResultText(outcome.resultText(), resultText);
        return 0;
    } catch (const std::exception& e) {
        // Memory ran out for the outcome itself.
        std::cerr << orvane::failureMessage(e);
    } catch (...) {
        std::cerr << orvane::kUnknownException;
    }
    return 1;
}
