// PipedProcess on Windows: two anonymous pipes, whose far ends alone are
// inherited by the new process as its standard input and output (this
// process's ends are not inheritable), started by CreateProcessW from the
// module's own path. Processes are started one after another from one
// thread, so that no process inherits the pipe of another. Each is started
// suspended and put in this process's job object before it runs a line: the
// job kills its processes when its last handle, this process's, closes, so
// that no worker outlives the run however the run ends.
#include <windows.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/SystemError.h"
#include "platform/tools/PipedProcess.h"

namespace orvane {
namespace {

constexpr DWORD kLongPath = 32768;
constexpr DWORD kMostAtOnce = 1u << 20;

bool writeAllTo(HANDLE handle, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        DWORD written = 0;
        const auto part = static_cast<DWORD>(bytes.size() - sent < kMostAtOnce ? bytes.size() - sent
                                                                               : kMostAtOnce);
        if (!WriteFile(handle, bytes.data() + sent, part, &written, nullptr) || written == 0) {
            return false;
        }
        sent += written;
    }
    return true;
}

std::size_t readFrom(HANDLE handle, char* buffer, std::size_t size) {
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(size < kMostAtOnce ? size : kMostAtOnce);
    if (!ReadFile(handle, buffer, wanted, &got, nullptr)) {
        return 0;  // ERROR_BROKEN_PIPE: the other end is closed
    }
    return got;
}

// Exit code of a process that kill() ended.
constexpr UINT kKilledExitCode = 128 + 9;

// The job object of this process's workers, made with the first of them and
// held until the process ends; nullptr with `why` set when it cannot be made.
HANDLE workersJob(std::string& why) {
    static HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits)) {
            CloseHandle(made);
            return HANDLE{nullptr};
        }
        return made;
    }();
    if (job == nullptr) {
        why = "its job object cannot be made: " + systemErrorText(lastSystemError());
    }
    return job;
}

}  // namespace

struct PipedProcess::SystemState {
    std::mutex mutex;  // the process handle: kill() beside wait()
    FileHandle process;
    FileHandle input;   // this process's end of the new one's standard input
    FileHandle output;  // this process's end of its standard output
    int status = -1;
};

PipedProcess::PipedProcess() : system_(std::make_unique<SystemState>()) {}

PipedProcess::PipedProcess(PipedProcess&& other) noexcept : system_(std::move(other.system_)) {}

PipedProcess::~PipedProcess() {
    if (system_) {
        system_->input.close();
        system_->output.close();
        (void)wait();
    }
}

std::optional<PipedProcess> PipedProcess::startThisProgram(
    const std::vector<std::string>& arguments, std::string& why) {
    std::vector<wchar_t> program(kLongPath);
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), kLongPath);
    if (length == 0 || length >= kLongPath) {
        why = systemErrorText(lastSystemError());
        return std::nullopt;
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childInput = nullptr;
    HANDLE ourInput = nullptr;
    HANDLE ourOutput = nullptr;
    HANDLE childOutput = nullptr;
    if (!CreatePipe(&childInput, &ourInput, &inherited, 0)) {
        why = systemErrorText(lastSystemError());
        return std::nullopt;
    }
    FileHandle theirInput(childInput);
    PipedProcess process;
    process.system_->input = FileHandle(ourInput);
    if (!CreatePipe(&ourOutput, &childOutput, &inherited, 0)) {
        why = systemErrorText(lastSystemError());
        return std::nullopt;
    }
    FileHandle theirOutput(childOutput);
    process.system_->output = FileHandle(ourOutput);
    SetHandleInformation(ourInput, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(ourOutput, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = L"\"" + std::wstring(program.data(), length) + L"\"";
    for (const std::string& argument : arguments) {
        // The arguments are the program's own words, plain ASCII.
        commandLine += L" " + std::wstring(argument.begin(), argument.end());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const HANDLE job = workersJob(why);
    if (job == nullptr) {
        return std::nullopt;
    }
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.data(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED, nullptr, nullptr, &startup, &started)) {
        why = systemErrorText(lastSystemError());
        return std::nullopt;
    }
    process.system_->process = FileHandle(started.hProcess);
    // A process outside the job could outlive the run: it is ended before
    // it ran a line.
    if (!AssignProcessToJobObject(job, started.hProcess)) {
        why = "it cannot be put in the run's job object: " + systemErrorText(lastSystemError());
        TerminateProcess(started.hProcess, kKilledExitCode);
        CloseHandle(started.hThread);
        return std::nullopt;
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    return process;
}

bool PipedProcess::send(const std::string& bytes) const {
    return system_->input.isOpen() && writeAllTo(system_->input.get(), bytes);
}

std::size_t PipedProcess::receive(char* buffer, std::size_t size) const {
    return system_->output.isOpen() ? readFrom(system_->output.get(), buffer, size) : 0;
}

void PipedProcess::closeInput() { system_->input.close(); }

int PipedProcess::wait() {
    HANDLE process = nullptr;
    {
        const std::lock_guard<std::mutex> lock(system_->mutex);
        process = system_->process.isOpen() ? system_->process.get() : nullptr;
    }
    if (process != nullptr) {
        // The handle stays open until it is closed below, under the lock.
        WaitForSingleObject(process, INFINITE);
        const std::lock_guard<std::mutex> lock(system_->mutex);
        if (system_->process.isOpen()) {
            DWORD code = 0;
            system_->status = GetExitCodeProcess(system_->process.get(), &code) != 0
                                  ? static_cast<int>(code)
                                  : -1;
            system_->process.close();
        }
    }
    const std::lock_guard<std::mutex> lock(system_->mutex);
    return system_->status;
}

void PipedProcess::kill() {
    const std::lock_guard<std::mutex> lock(system_->mutex);
    if (system_->process.isOpen()) {
        TerminateProcess(system_->process.get(), kKilledExitCode);
    }
}

std::size_t readStandardInput(char* buffer, std::size_t size) {
    return readFrom(GetStdHandle(STD_INPUT_HANDLE), buffer, size);
}

bool writeStandardOutput(const std::string& bytes) {
    return writeAllTo(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

bool standardOutputClosedByReader() {
    // The write that failed said why (the C library maps that reason to no
    // errno of its own); else writing nothing to a pipe whose reading end is
    // gone fails for it.
    const DWORD failed = GetLastError();
    if (failed == ERROR_NO_DATA || failed == ERROR_BROKEN_PIPE ||
        failed == ERROR_PIPE_NOT_CONNECTED) {
        return true;
    }
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE ||
        GetFileType(output) != FILE_TYPE_PIPE) {
        return false;
    }
    DWORD written = 0;
    if (WriteFile(output, "", 0, &written, nullptr)) return false;
    const DWORD error = GetLastError();
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
           error == ERROR_PIPE_NOT_CONNECTED;
}

void endWithStartingProcess() {
    // The starting process's job object kills this one with it.
}

unsigned processorsForThisProcess() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    unsigned count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        for (; process != 0; process &= process - 1) ++count;
    }
    if (count == 0) {
        count = std::thread::hardware_concurrency();
    }
    return count == 0 ? 1 : count;
}

}  // namespace orvane
