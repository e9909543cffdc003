#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "OrvaneSettingsFileConverter.h"
#include "driver/ConversionCall.h"
#include "driver/ResultText.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <mutex>
#endif

#include <spdlog/details/os.h>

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

// Holds the process-wide call lock for one call. A call owns the logger
// "main" of the process from opening to closing its log, so calls from
// several host threads run one after the other. The lock is a constant
// initialised at compile time: loading the library runs nothing for it, and
// unloading has nothing to release (Windows: an SRW lock, which needs no
// handle; elsewhere a statically initialised mutex).
class SerialisedCall {
  public:
    SerialisedCall() { lock(); }
    ~SerialisedCall() { unlock(); }
    SerialisedCall(const SerialisedCall&) = delete;
    SerialisedCall& operator=(const SerialisedCall&) = delete;

  private:
#ifdef _WIN32
    static void lock() { AcquireSRWLockExclusive(&callLock_); }
    static void unlock() { ReleaseSRWLockExclusive(&callLock_); }
    static inline SRWLOCK callLock_ = SRWLOCK_INIT;
#else
    static void lock() { callLock_.lock(); }
    static void unlock() { callLock_.unlock(); }
    static inline std::mutex callLock_;
#endif
};

#ifdef _WIN32
// Keeps the DLL loaded until the process ends, from its first call on. The
// C++ runtime linked into the DLL sets up per-load state that unloading
// cannot release (a thread-local-storage index, two handles and the
// exception emergency pool, about 19 KB): a host that loads, calls and frees
// the DLL for every file would lose that at every turn, and run out of
// thread-local-storage indexes, which aborts the process, after about a
// thousand. Pinned, a later LoadLibrary or FreeLibrary only counts. Runs under
// the call lock, so once.
void keepLoadedAfterFirstCall() {
    static bool pinned = false;
    if (pinned) {
        return;
    }
    HMODULE self = nullptr;
    pinned =
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&keepLoadedAfterFirstCall), &self) != 0;
}
#endif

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
    const SerialisedCall serialised;
#ifdef _WIN32
    keepLoadedAfterFirstCall();
#endif
    try {
        // A call that waits for another conversion says so at once; what
        // else it has to say comes when it ends.
        const orvane::ConversionOutcome outcome =
            orvane::convertSettingsFile({inFileFullPath, outPath, {}, [](const std::string& line) {
                                             std::cerr << line << std::endl;
                                         }});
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
