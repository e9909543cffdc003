#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ConversionFolders.h"
#include "LogCapture.h"
#include "OrvaneSettingsFileConverter.h"
#include "SettingsFileFixture.h"
#include "TemporaryDirectoryOverride.h"

namespace orvane::test {

// What the caller's buffer is filled with before a call, to see what the
// call wrote into it.
inline constexpr char kUntouched = '#';
inline constexpr std::size_t kResultBufferSize = 256;

// A call of the export of the built library, as a host makes it, with its
// folders: in/ for the input, out/ for the output and its log, tmp/ as the
// temporary folder.
class ExportCall : public ::testing::Test {
  protected:
    std::string inPath(const std::string& name = "tank.set") const { return folders_.in(name); }
    std::string outPath(const std::string& name = "tank.set") const { return folders_.out(name); }
    std::string logFile() const { return folders_.out("convert_log.log"); }
    std::string working(const std::string& name) const { return folders_.working(name); }
    std::set<std::string> workingFiles() const { return folders_.workingFiles(); }

    ByteVector writeInput(const SettingsFileContent& content,
                          const std::string& name = "tank.set") {
        return writeSettingsFile(inPath(name), content);
    }

    int call(const std::string& in, const std::string& out) {
        return callRaw(in.c_str(), out.c_str(), result_);
    }

    int callRaw(const char* in, const char* out, char* result) {
        std::memset(result_, kUntouched, sizeof result_);
        testing::internal::CaptureStderr();
        const int code = OrvaneSettingsFileConverter_convert(in, out, result);
        stderr_ = testing::internal::GetCapturedStderr();
        return code;
    }

    // A call of in/tank.set into out/tank.set with `temporaryFolder` as the
    // system temporary folder. The capture of standard error keeps its file
    // in the temporary folder too: it starts first.
    int callWithTemporaryFolder(const std::string& temporaryFolder) {
        std::memset(result_, kUntouched, sizeof result_);
        testing::internal::CaptureStderr();
        int code = -1;
        {
            const TemporaryDirectoryOverride temp(temporaryFolder);
            code =
                OrvaneSettingsFileConverter_convert(inPath().c_str(), outPath().c_str(), result_);
        }
        stderr_ = testing::internal::GetCapturedStderr();
        return code;
    }

    std::string resultText() const {
        return std::string(result_, strnlen(result_, sizeof result_));
    }
    bool resultUntouched() const {
        for (const char ch : result_) {
            if (ch != kUntouched) return false;
        }
        return true;
    }
    std::vector<LogRecord> logRecords() const { return readLogRecords(logFile()); }

    ConversionFolders folders_;
    const TempDir& dir_ = folders_.dir();
    char result_[kResultBufferSize];
    std::string stderr_;
};

inline std::string convertedText(const std::string& from, const std::string& name,
                                 const std::string& id, const std::string& to) {
    return "Found version: " + from + "\nDevice name: " + name + "\nDevice id: " + id +
           "\n\nSuccesfully converted to v" + to;
}

inline std::string notConvertedText(const std::string& from, const std::string& name,
                                    const std::string& id) {
    return "Found version: " + from + "\nDevice name: " + name + "\nDevice id: " + id +
           "\n\nThe set file was not converted. Maybe this is already for the last version...";
}

// The last `count` records.
inline std::vector<LogRecord> tail(const std::vector<LogRecord>& records, std::size_t count) {
    if (records.size() < count) return records;
    return std::vector<LogRecord>(records.end() - static_cast<std::ptrdiff_t>(count),
                                  records.end());
}

// The records that end a successful call: four "destroy ConverterMap", "END".
inline std::vector<LogRecord> successTail() {
    std::vector<LogRecord> records(4, info("destroy ConverterMap"));
    records.push_back(info("END"));
    return records;
}

// The records that end a failed call with `message`.
inline std::vector<LogRecord> failureTail(const std::string& message) {
    std::vector<LogRecord> records{error("Settings file: "), error(message)};
    records.insert(records.end(), 4, info("destroy ConverterMap"));
    return records;
}

}  // namespace orvane::test
