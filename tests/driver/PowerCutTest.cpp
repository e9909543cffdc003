// A call of the export in a host process, its file operations traced and
// replayed (support/PowerCut.h): in every state that a power cut could leave
// after any prefix of them, with what no later fsync covers lost in any
// combination, the input is itself and the output is what it was before or
// the whole conversion; once the call has returned and its host printed the
// result text, the output is the conversion, in the folders the call made.
// Linux only.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "OrvaneSettingsFileConverter.h"
#include "PowerCut.h"
#include "SettingsFileFixture.h"
#include "TempDir.h"
#include "TemporaryDirectoryOverride.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

struct CallCase {
    const char* what;
    std::string output;  // below the data folder
    bool earlier;        // an earlier output stands there
};

TEST(PowerCut, ACallLeavesItsOutputOldOrWholeAndWholeOnceItIsReported) {
    const CallCase cases[] = {
        {"a new output in folders that the call makes", "out/made/deeper/tank.set", false},
        {"an earlier output replaced", "out/tank.set", true},
    };
    for (const CallCase& c : cases) {
        const test::TempDir dir;
        const std::string data = dir.file("data");
        fs::create_directories(data + "/in");
        fs::create_directories(data + "/out");
        fs::create_directories(dir.file("tmp"));
        test::SettingsFileContent content;
        content.version = "2.15";
        content.measInfoLength = 100;
        const ByteVector input = test::writeSettingsFile(data + "/in/tank.set", content);
        ByteVector converted;
        {
            fs::create_directories(dir.file("reference"));
            const test::TemporaryDirectoryOverride temp(dir.file("reference"));
            char result[256];
            ASSERT_EQ(
                OrvaneSettingsFileConverter_convert((data + "/in/tank.set").c_str(),
                                                    dir.file("reference/tank.set").c_str(), result),
                0);
            converted = test::readBytes(dir.file("reference/tank.set"));
        }
        const ByteVector earlier{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
        if (c.earlier) test::writeBytes(data + "/" + c.output, earlier);
        const std::optional<ByteVector> before =
            c.earlier ? std::optional<ByteVector>(earlier) : std::nullopt;

        const test::FileSystemModel start =
            test::FileSystemModel::snapshot(data, {"convert_log.log"});
        const test::TracedRun run = test::runTraced(
            ORVANE_OPERATION_TRACE_PRELOAD, test::programBesideThisOne("conversion_worker"),
            {"convert", data + "/in/tank.set", data + "/" + c.output},
            {{"TMPDIR", dir.file("tmp")}}, dir.path());
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
        ASSERT_EQ(test::readBytes(data + "/" + c.output), converted) << c.what;

        std::size_t wrong = 0;
        const std::size_t states = test::forEachCrashState(
            start, run.operations, 12,
            [&](const test::FileSystemModel& state, const std::string& printed, bool whole) {
                const std::optional<ByteVector> output = state.file(c.output);
                const bool reported =
                    whole || printed.find("Succesfully converted to v2.17") != std::string::npos;
                const bool good = state.file("in/tank.set") == std::optional<ByteVector>(input) &&
                                  (output == std::optional<ByteVector>(converted) ||
                                   (!reported && output == before));
                if (!good && wrong++ == 0) {
                    ADD_FAILURE() << c.what << ": a state with the output "
                                  << (output ? std::to_string(output->size()) + " bytes"
                                             : std::string("missing"))
                                  << (reported ? ", after the call reported it done" : "");
                }
            });
        EXPECT_EQ(wrong, 0u) << c.what;
        std::cout << c.what << ": " << run.operations.size() << " operations, " << states
                  << " states a power cut could leave, " << wrong << " wrong\n";
    }
}

}  // namespace
}  // namespace orvane
