// PipedProcess on Windows: two anonymous pipes, whose far ends alone are
// inherited by the new process as its standard input and output (this
// process's ends are not inheritable), started by CreateProcessW from the
// module's own path. Processes are started one after another from one
// thread, so that no process inherits the pipe of another.
#include <windows.h>

#include <vector>

#include "platform/PipedProcess.h"
#include "platform/SystemError.h"

namespace orvane {
namespace {

// Windows paths end at about 32767 characters, even in their extended form.
constexpr DWORD kLongPath = 32768;
constexpr DWORD kMostAtOnce = 1u << 20;

// Sends 2.5 MiB as parts of 1, 1 and 0.5 MiB, each small enough for a DWORD. WriteFile waits while
// the pipe is full, so the other side has to keep reading.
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

// Makes a single read, which may bring fewer bytes than asked for; a caller that needs more calls
// again. The end of the pipe and a failed read both give 0.
std::size_t readFrom(HANDLE handle, char* buffer, std::size_t size) {
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(size < kMostAtOnce ? size : kMostAtOnce);
    if (!ReadFile(handle, buffer, wanted, &got, nullptr)) {
        return 0;  // ERROR_BROKEN_PIPE: the other end is closed
    }
    return got;
}

}  // namespace

struct PipedProcess::SystemState {
    FileHandle process;
    FileHandle input;   // this process's end of the new one's standard input
    FileHandle output;  // this process's end of its standard output
    int status = -1;
};

PipedProcess::PipedProcess() : system_(std::make_unique<SystemState>()) {}

PipedProcess::PipedProcess(PipedProcess&& other) noexcept : system_(std::move(other.system_)) {}

PipedProcess::~PipedProcess() {
    // A moved-from object holds no state and has nothing to wait for.
    if (system_) {
        // Both pipes must close before the wait: a process blocked reading its input or writing
        // its output would otherwise never end, and neither would the wait.
        system_->input.close();
        system_->output.close();
        (void)wait();
    }
}

std::optional<PipedProcess> PipedProcess::startThisProgram(
    const std::vector<std::string>& arguments, std::string& why) {
    std::vector<wchar_t> program(kLongPath);
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), kLongPath);
    // A path that does not fit is cut off and reported with the full buffer size, so that length
    // counts as a failure too.
    if (length == 0 || length >= kLongPath) {
        why = systemErrorText(lastSystemError());
        return std::nullopt;
    }
    // CreatePipe applies this to both ends of a pipe; this process's own ends are taken out of the
    // inheritance below.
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
    // Created before the process is started, so that an early return closes the pipe ends through
    // the destructor, whose wait() finds no process.
    PipedProcess process;
    process.system_->input = FileHandle(ourInput);
    if (!CreatePipe(&ourOutput, &childOutput, &inherited, 0)) {
        why = systemErrorText(lastSystemError());
        return std::nullopt;
    }
    // This process's copy closes on return. If it stayed open, the pipe would keep a writer after
    // the new process ended, and receive() would wait forever instead of returning 0.
    FileHandle theirOutput(childOutput);
    process.system_->output = FileHandle(ourOutput);
    // If the new process inherited the writing end of its own input, closeInput() could not bring
    // that input to its end.
    SetHandleInformation(ourInput, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(ourOutput, HANDLE_FLAG_INHERIT, 0);

    // The quotes keep a program path with spaces together as the first word of the command line.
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
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, hence the mutable buffer. Inheritance has to
    // be on (TRUE) for the standard handles to reach the new process.
    if (!CreateProcessW(program.data(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &started)) {
        why = systemErrorText(lastSystemError());
        return std::nullopt;
    }
    // Closing the handle does not stop the thread; only the process handle is needed later, for
    // wait().
    CloseHandle(started.hThread);
    process.system_->process = FileHandle(started.hProcess);
    return process;
}

bool PipedProcess::send(const std::string& bytes) const {
    return system_->input.isOpen() && writeAllTo(system_->input.get(), bytes);
}

std::size_t PipedProcess::receive(char* buffer, std::size_t size) const {
    return system_->output.isOpen() ? readFrom(system_->output.get(), buffer, size) : 0;
}

void PipedProcess::closeInput() { system_->input.close(); }

// The first call closes the process handle and keeps the status, which later calls return at once.
// An exit code above the int range turns negative: 0xC0000005 becomes -1073741819.
int PipedProcess::wait() {
    if (system_->process.isOpen()) {
        WaitForSingleObject(system_->process.get(), INFINITE);
        DWORD code = 0;
        system_->status =
            GetExitCodeProcess(system_->process.get(), &code) != 0 ? static_cast<int>(code) : -1;
        system_->process.close();
    }
    return system_->status;
}

// In the started process this handle is the pipe end that startThisProgram put into hStdInput.
std::size_t readStandardInput(char* buffer, std::size_t size) {
    return readFrom(GetStdHandle(STD_INPUT_HANDLE), buffer, size);
}

bool writeStandardOutput(const std::string& bytes) {
    return writeAllTo(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

}  // namespace orvane
