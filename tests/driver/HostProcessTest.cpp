// Host processes that are unusual in what the library gets from them: no
// standard error stream, a signal that interrupts system calls every 200
// microseconds, a temporary folder named otherwise than by the other hosts.
// Each converts exactly, and the log holds records only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ConversionFolders.h"
#include "FolderNames.h"
#include "OrvaneSettingsFileConverter.h"
#include "SettingsFileFixture.h"
#include "TemporaryDirectoryOverride.h"
#include "platform/FolderLock.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class HostProcess : public ::testing::Test {
  protected:
    // The conversion of `version` made by this process, as the reference.
    ByteVector writeInputAndExpected(const std::string& version, const std::string& name) {
        test::SettingsFileContent content;
        content.version = version;
        test::writeSettingsFile(folders_.in(name), content);
        char result[256];
        EXPECT_EQ(OrvaneSettingsFileConverter_convert(folders_.in(name).c_str(),
                                                      folders_.dir().file(name).c_str(), result),
                  0);
        return test::readBytes(folders_.dir().file(name));
    }

    int runWorker(const std::vector<std::string>& arguments) {
        test::ChildProcess child(test::programBesideThisOne("conversion_worker"), arguments);
        return child.wait();
    }

    const test::ConversionFolders folders_;
};

// Without standard error, the first file the library opens would get
// descriptor 2, and the failure text that goes to the standard error stream
// would land in it: the log holds records only, and the output is exact.
TEST_F(HostProcess, WithClosedStandardErrorConvertsAndLogsRecordsOnly) {
    const ByteVector expected = writeInputAndExpected("2.08", "tank.set");
    test::writeBytes(folders_.in("bad.set"), {'b', 'a', 'd'});

    EXPECT_EQ(runWorker({"closed", folders_.in("bad.set"), folders_.out("bad.set")}), 1);
    EXPECT_EQ(runWorker({"closed", folders_.in("tank.set"), folders_.out("tank.set")}), 0);
    EXPECT_EQ(test::readBytes(folders_.out("tank.set")), expected);
    EXPECT_FALSE(fs::exists(folders_.out("bad.set")));
    const std::vector<std::string> lines = linesOf(folders_.out("convert_log.log"));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("[20", 0), 0u) << line;
    }
}

// A host whose temporary folder is another name of the others' (a link on
// Linux; on Windows an 8.3 short name, a subst drive, Wine's Z: path) works
// in the same working folder, and waits for the lock that a call holds under
// the folder's usual name: its output appears only once the lock is
// released. (A host that did not wait would be done long before.)
TEST_F(HostProcess, UnderAnotherNameOfTheTemporaryFolderWaitsForTheSameLock) {
#ifdef _WIN32
    constexpr std::chrono::milliseconds kLongerThanACall{2000};  // a Wine process starts slowly
#else
    constexpr std::chrono::milliseconds kLongerThanACall{500};
#endif
    const ByteVector expected = writeInputAndExpected("2.15", "tank.set");
    const test::FolderNames names(folders_.dir().file("tmp"));
    ASSERT_FALSE(names.others().empty());
    int index = 0;
    for (const std::string& name : names.others()) {
        const std::string out = folders_.out("tank" + std::to_string(++index) + ".set");
        std::optional<test::ChildProcess> host;
        {
            const FolderLock held(folders_.workingFolder());
            {
                const test::TemporaryDirectoryOverride temp(name);
                host.emplace(test::programBesideThisOne("conversion_worker"),
                             std::vector<std::string>{"convert", folders_.in("tank.set"), out});
            }
            std::this_thread::sleep_for(kLongerThanACall);
            EXPECT_FALSE(fs::exists(out)) << "converted while the lock was held, as " << name;
        }
        EXPECT_EQ(host->wait(), 0) << name;
        EXPECT_EQ(test::readBytes(out), expected) << name;
    }
}

#ifndef _WIN32
// A host with an interval timer whose handler does not restart system calls
// (no SA_RESTART): every interrupted call of the library's is made again.
TEST_F(HostProcess, InterruptedBySignalsEveryCallIsExact) {
    const ByteVector expected = writeInputAndExpected("2.08", "tank.set");
    test::writeBytes(folders_.dir().file("expected.set"), expected);
    EXPECT_EQ(runWorker({"interrupted", folders_.in("tank.set"), folders_.out("tank.set"),
                         folders_.dir().file("expected.set"), "100"}),
              0);
}
#endif

}  // namespace
}  // namespace orvane
