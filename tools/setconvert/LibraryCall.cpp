/*
 * Runs the library's conversion while the process's standard error goes into a pipe, and splits
 * the result text into its values. convertWithLibrary() starts the capture, makes the call, then
 * reads the pipe; parseResultText() works separately on the text of a successful call. The
 * redirection is process-wide, so whatever another thread writes to standard error during the call
 * lands in the failure text too.
 */
#include "LibraryCall.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "CoreForTools.h"
#include "OrvaneSettingsFileConverter.h"

#ifdef _WIN32
#    include <fcntl.h>
#    include <io.h>
#else
#    include <unistd.h>
#endif

namespace orvane::setconvert {
namespace {

#ifdef _WIN32
int makePipe(int fds[2]) { return _pipe(fds, 64 * 1024, _O_BINARY); }
int duplicate(int fd) { return _dup(fd); }
int duplicateOnto(int from, int to) { return _dup2(from, to); }
int closeFd(int fd) { return _close(fd); }
int readFd(int fd, char* buffer, unsigned size) { return _read(fd, buffer, size); }
#else
int makePipe(int fds[2]) { return pipe(fds); }
int duplicate(int fd) { return dup(fd); }
int duplicateOnto(int from, int to) { return dup2(from, to); }
int closeFd(int fd) { return close(fd); }
int readFd(int fd, char* buffer, unsigned size) { return static_cast<int>(read(fd, buffer, size)); }
#endif

constexpr int kStandardError = 2;

// Sends file descriptor 2 into a pipe until finish(). The library writes a
// message of a line or two, far less than the pipe holds, so reading after the
// call cannot block the writer.
class StderrCapture {
  public:
    StderrCapture() {
        // Anything still buffered belongs to the real standard error and must leave before
        // descriptor 2 changes.
        std::cerr.flush();
        std::fflush(stderr);
        int fds[2];
        if (makePipe(fds) != 0) {
            throw std::runtime_error("cannot create a pipe for the library's messages");
        }
        readEnd_ = fds[0];
        saved_ = duplicate(kStandardError);
        if (saved_ < 0 || duplicateOnto(fds[1], kStandardError) < 0) {
            // The destructor does not run for a constructor that throws, so the descriptors are
            // closed by hand here.
            closeFd(fds[0]);
            closeFd(fds[1]);
            if (saved_ >= 0) closeFd(saved_);
            throw std::runtime_error("cannot collect the library's messages");
        }
        // Descriptor 2 is now the only write end held here. Were this one left open, the read loop
        // in finish() would never see the end of the pipe and would block.
        closeFd(fds[1]);
    }
    ~StderrCapture() {
        restore();
        if (readEnd_ >= 0) closeFd(readEnd_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Gives standard error back and returns what was written to it.
    std::string finish() {
        // Must come before reading: putting the old descriptor back closes the last write end,
        // which lets the loop end.
        restore();
        std::string text;
        char buffer[4096];
        for (;;) {
            const int got = readFd(readEnd_, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

  private:
    void restore() {
        // Does its work once, so the destructor can call it after finish(), and also when an
        // exception skips finish(). The flush comes before the switch so that buffered messages
        // still reach the pipe.
        if (saved_ >= 0) {
            std::cerr.flush();
            std::fflush(stderr);
            duplicateOnto(saved_, kStandardError);
            closeFd(saved_);
            saved_ = -1;
        }
    }
    int readEnd_ = -1;
    int saved_ = -1;
};

bool takePrefix(const std::string& line, const char* prefix, std::string& rest) {
    const std::string p(prefix);
    // A line shorter than the prefix simply compares unequal; `rest` is then left untouched.
    if (line.compare(0, p.size(), p) != 0) {
        return false;
    }
    rest = line.substr(p.size());
    return true;
}

}  // namespace

LibraryCall convertWithLibrary(const std::string& in, const std::string& out) {
    // One byte more than the contract's 255, always NUL-terminated.
    std::vector<char> buffer(toolkit::resultTextBufferSize() + 1, '\0');
    LibraryCall call;
    StderrCapture capture;
    call.result = OrvaneSettingsFileConverter_convert(in.c_str(), out.c_str(), buffer.data());
    call.failure = capture.finish();
    if (call.result == 0) {
        call.resultText = buffer.data();
    }
    return call;
}

std::optional<ResultTextValues> parseResultText(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ResultTextValues values;
    // The count is tested first because the indexes after it rely on five lines. A line end after
    // the fifth line adds no sixth.
    if (lines.size() != 5 || !lines[3].empty() ||
        !takePrefix(lines[0], toolkit::kFoundVersionPrefix, values.foundVersion) ||
        !takePrefix(lines[1], toolkit::kDeviceNamePrefix, values.deviceName) ||
        !takePrefix(lines[2], toolkit::kDeviceIdPrefix, values.deviceId)) {
        return std::nullopt;
    }
    if (takePrefix(lines[4], toolkit::kConvertedPrefix, values.convertedTo)) {
        values.converted = true;
    } else if (lines[4] != toolkit::kNotConvertedLine) {
        // A last line of neither form rejects the whole text, even though the first three values
        // were read.
        return std::nullopt;
    }
    return values;
}

}  // namespace orvane::setconvert
