#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "log/LogLineLayout.h"
#include "platform/AppendOnlyFile.h"

namespace orvane {

// The one sink of the log "main": the log file, opened for appending with the
// platform's own append mode, so that a symbolic link, FIFO or device at its
// path is refused instead of written through, and so that records of calls
// in other processes that write to the same file never cut into each other.
// Records keep spdlog's default layout and line end, which the sink writes
// itself (LogLineLayout): the program sets no pattern, and one set on the
// logger would not apply here. Records are kept in memory and written as
// whole records once the buffer is full, at a flush and when the sink goes,
// as a buffered file stream would write them.
class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    // Opens `path`, creating the missing folders before it as spdlog's file
    // sink does. Throws spdlog::spdlog_ex with "Failed opening file <path> for
    // writing: <reason>" when it cannot.
    explicit LogFileSink(const std::string& path);
    ~LogFileSink() override;

    // Lays out one record of `level` at `time` from the logger `name`, under
    // the sink's mutex, with its text appended by `appendText(LogBuffer&)`
    // straight into the sink's buffer: the record as spdlog's logger would
    // hand it to sink_it_(), without a message object or a copy of the text
    // in between. A text that cannot be made leaves no part of its record.
    // Throws spdlog::spdlog_ex when a full buffer cannot be written, as
    // flush() does.
    template <typename AppendText>
    void writeRecord(spdlog::log_clock::time_point time, spdlog::level::level_enum level,
                     std::string_view name, const AppendText& appendText) {
        std::lock_guard<std::mutex> lock(mutex_);
        appendRecord(time, level, name, appendText);
    }

    // Whether a write of records failed because the disk (or the user's
    // quota) was full.
    bool hitFullDisk() const { return hitFullDisk_; }

  protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    // Throws spdlog::spdlog_ex "Failed writing to file <path>" when the
    // records cannot be written; the logger hands that to its error handler.
    void flush_() override;

  private:
    template <typename AppendText>
    void appendRecord(spdlog::log_clock::time_point time, spdlog::level::level_enum level,
                      std::string_view name, const AppendText& appendText) {
        const std::size_t start = buffer_.size();
        try {
            layout_.appendStart(buffer_, time, level, name);
            appendText(buffer_);
            LogLineLayout::appendEnd(buffer_);
        } catch (...) {
            buffer_.resize(start);
            throw;
        }
        if (buffer_.size() >= kBufferLimit) {
            writeBuffer();
        }
    }

    void writeBuffer();

    // Records gather in the buffer until they fill this much of it, and are
    // written out then, as a stream's buffer would be.
    static constexpr std::size_t kBufferLimit = 64 * 1024;

    std::string path_;
    AppendOnlyFile file_;
    LogLineLayout layout_;
    LogBuffer buffer_;
    bool hitFullDisk_ = false;
};

}  // namespace orvane
