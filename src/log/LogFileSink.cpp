#include "log/LogFileSink.h"

#include <spdlog/common.h>

#include <filesystem>
#include <system_error>

#include "platform/PathText.h"
#include "platform/SystemError.h"

namespace orvane {
namespace {

// Written out once this much has gathered, as a stream's buffer would be.
constexpr std::size_t kBufferLimit = 64 * 1024;

AppendOnlyFile openLogFile(const std::string& path) {
    const std::size_t separator = path.find_last_of(
#ifdef _WIN32
        "\\/"
#else
        "/"
#endif
    );
    if (separator != std::string::npos && separator > 0) {
        std::error_code ignored;
        std::filesystem::create_directories(pathFromText(path.substr(0, separator)), ignored);
    }
    std::string reason;
    std::optional<AppendOnlyFile> file = AppendOnlyFile::open(path, reason);
    if (!file) {
        throw spdlog::spdlog_ex("Failed opening file " + path + " for writing: " + reason);
    }
    return std::move(*file);
}

}  // namespace

LogFileSink::LogFileSink(const std::string& path) : path_(path), file_(openLogFile(path)) {}

LogFileSink::~LogFileSink() {
    try {
        writeBuffer();
    } catch (const std::exception&) {
        // Nothing is left to report to when the last handle of the logger goes.
    }
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& message) {
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    buffer_.append(formatted.data(), formatted.size());
    if (buffer_.size() >= kBufferLimit) {
        writeBuffer();
    }
}

void LogFileSink::flush_() { writeBuffer(); }

void LogFileSink::writeBuffer() {
    if (buffer_.empty()) {
        return;
    }
    const bool written = file_.append(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (!written) {
        throw spdlog::spdlog_ex("Failed writing to file " + path_ + ": " +
                                systemErrorText(lastSystemError()));
    }
}

}  // namespace orvane
