#include "log/LogFileSink.h"

#include <spdlog/common.h>

#include <filesystem>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"

namespace orvane {
namespace {

// Records gather in a buffer of this size and are written out when the next
// one does not fit, as a stream's buffer would be.
constexpr std::size_t kBufferLimit = 64 * 1024;

AppendOnlyFile openLogFile(const std::string& path) {
    const std::size_t separator = path.find_last_of(kPathSeparators);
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

LogFileSink::LogFileSink(const std::string& path)
    : path_(path), file_(openLogFile(path)), buffer_(new char[kBufferLimit]) {}

LogFileSink::~LogFileSink() {
    try {
        writeBuffer();
    } catch (const std::exception&) {
        // Nothing is left to report to when the last handle of the logger goes.
    }
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& message) {
    std::size_t length = layout_.write(message, buffer_.get() + used_, kBufferLimit - used_);
    if (length > kBufferLimit - used_) {
        writeBuffer();
        length = layout_.write(message, buffer_.get(), kBufferLimit);
        if (length > kBufferLimit) {
            // A record longer than the whole buffer goes out on its own.
            std::string line(length, '\0');
            layout_.write(message, line.data(), line.size());
            writeOut(line.data(), line.size());
            return;
        }
    }
    used_ += length;
}

void LogFileSink::flush_() { writeBuffer(); }

void LogFileSink::writeBuffer() {
    if (used_ == 0) {
        return;
    }
    const std::size_t used = used_;
    used_ = 0;
    writeOut(buffer_.get(), used);
}

void LogFileSink::writeOut(const char* records, std::size_t size) {
    if (!file_.append(records, size)) {
        const int error = lastSystemError();
        hitFullDisk_ = hitFullDisk_ || isDiskFull(error);
        throw spdlog::spdlog_ex("Failed writing to file " + path_ + ": " + systemErrorText(error));
    }
}

}  // namespace orvane
