#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "RunReport.h"
#include "SettingsFileFixture.h"
#include "TempDir.h"

namespace orvane::setconvert {
namespace {

std::string textOf(const ByteVector& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The CSV report, cell by cell: each outcome leaves empty what it does not
// know (a file that failed keeps what its header said), a backup and an unreadable place take their
// columns, and a text that a spreadsheet would take for a formula is kept as text.
TEST(RunReport, TheCsvReportHasACellForEveryFieldOfEveryFile) {
    std::vector<BatchEntry> entries(3);
    entries[0].input = "in/a.set";
    entries[0].output = "in/a.set";
    entries[0].outcome = Outcome::Converted;
    entries[0].foundVersion = "2.08";
    entries[0].version = "2.17";
    entries[0].deviceName = "=1+1";
    entries[0].deviceId = "0042";
    entries[0].backup = "in/a.set.bak";
    entries[0].resultText = "not reported";
    entries[1].input = "in/b, \"two\".set";
    entries[1].output = "out/b.set";
    entries[1].outcome = Outcome::Failed;
    entries[1].foundVersion = "2.14";
    entries[1].reason = "wrong checksum";
    entries[2].input = "in/c.set";
    entries[2].output = "out/c.set";
    entries[2].outcome = Outcome::Kept;
    entries[2].foundVersion = "2.16";
    const std::vector<UnreadablePlace> unreadable{{"in/locked", "permission denied"}};
    test::TempDir dir;
    const std::string report = dir.file("report.csv");
    std::ostringstream err;
    ASSERT_TRUE(writeReport(report, Json::object(), entries, unreadable, err)) << err.str();
    EXPECT_EQ(textOf(test::readBytes(report)),
              "\xEF\xBB\xBF"
              "input,output,outcome,foundVersion,version,deviceName,deviceId,backup,reason\r\n"
              "in/a.set,in/a.set,converted,2.08,2.17,'=1+1,0042,in/a.set.bak,\r\n"
              "\"in/b, \"\"two\"\".set\",,failed,2.14,,,,,wrong checksum\r\n"
              "in/c.set,out/c.set,kept,,,,,,\r\n"
              "in/locked,,unreadable,,,,,,permission denied\r\n");
}

}  // namespace
}  // namespace orvane::setconvert
