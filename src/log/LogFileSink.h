#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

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
// whole records when the buffer is full, at a flush and when the sink goes,
// as a buffered file stream would write them.
class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    // Opens `path`, creating the missing folders before it as spdlog's file
    // sink does. Throws spdlog::spdlog_ex with "Failed opening file <path> for
    // writing: <reason>" when it cannot.
    explicit LogFileSink(const std::string& path);
    ~LogFileSink() override;

    // Whether a write of records failed because the disk (or the user's
    // quota) was full.
    bool hitFullDisk() const { return hitFullDisk_; }

  protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    // Throws spdlog::spdlog_ex "Failed writing to file <path>" when the
    // records cannot be written; the logger hands that to its error handler.
    void flush_() override;

  private:
    void writeBuffer();
    void writeOut(const char* records, std::size_t size);

    std::string path_;
    AppendOnlyFile file_;
    LogLineLayout layout_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool hitFullDisk_ = false;
};

}  // namespace orvane
