#include "log/LogFileSink.h"

#include <spdlog/common.h>

#include <filesystem>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"

namespace orvane {
namespace {

AppendOnlyFile openLogFile(const std::string& path) {
    const std::size_t separator = lastPathSeparator(path);
    std::string reason;
    // The output's folder is made when it is missing, as the log's own
    // library makes it, and put on the disk. A folder that could not be made
    // takes no file, which the opening tells; one made but not known to be
    // on the disk fails the call that would report an output in it.
    if (separator != std::string::npos && separator > 0) {
        const std::string folder = path.substr(0, separator);
        std::error_code error;
        if (!makeFolders(folder, reason) &&
            std::filesystem::is_directory(pathFromText(folder), error)) {
            throw spdlog::spdlog_ex("Failed opening file " + path + " for writing: " + reason);
        }
    }
    std::optional<AppendOnlyFile> file = AppendOnlyFile::open(path, reason);
    if (!file) {
        throw spdlog::spdlog_ex("Failed opening file " + path + " for writing: " + reason);
    }
    return std::move(*file);
}

}  // namespace

LogFileSink::LogFileSink(const std::string& path) : path_(path), file_(openLogFile(path)) {
    // The largest record that the library writes is a few hundred bytes:
    // the buffer does not grow before it is written out.
    buffer_.reserve(kBufferLimit + kBufferLimit / 4);
}

LogFileSink::~LogFileSink() {
    try {
        writeBuffer();
    } catch (const std::exception&) {
        // Nothing is left to report to when the last handle of the logger goes.
    }
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& message) {
    // base_sink::log() holds the mutex.
    appendRecord(message.time, message.level,
                 std::string_view(message.logger_name.data(), message.logger_name.size()),
                 [&message](LogBuffer& line) {
                     appendToLine(line,
                                  std::string_view(message.payload.data(), message.payload.size()));
                 });
}

void LogFileSink::flush_() { writeBuffer(); }

void LogFileSink::writeBuffer() {
    if (buffer_.size() == 0) {
        return;
    }
    // The records leave the buffer whether or not they reach the file, as a
    // stream's buffer drops what it could not write.
    const bool written = file_.append(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (!written) {
        const int error = lastSystemError();
        hitFullDisk_ = hitFullDisk_ || isDiskFull(error);
        throw spdlog::spdlog_ex("Failed writing to file " + path_ + ": " + systemErrorText(error));
    }
}

}  // namespace orvane
