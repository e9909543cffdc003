// setconvert runs with their file operations traced and replayed
// (support/PowerCut.h): the states that a power cut could leave after any
// prefix of what the run did, with what no later fsync covers lost in any
// combination; the states of a kill are among them. In place, each original
// survives as itself or beside its complete backup, a backup is never seen
// cut, and a file reported converted is converted beside its backup; into an
// output folder that the run makes, an output reported converted is there
// with its folders; a report is the old one or the whole new one, and the new
// one once the run is over. Nothing is left but the run's files and the
// library's own new files. Linux only.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>

#include "InProcessRun.h"
#include "PowerCut.h"
#include "SettingsFileFixture.h"
#include "TempDir.h"

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;

class SetconvertPowerCut : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(data("field"));
        fs::create_directories(dir_.file("tmp"));
        for (const auto& [name, version] :
             {std::pair<const char*, const char*>{"a.set", "2.08"}, {"b.set", "N1.03"}}) {
            test::SettingsFileContent content;
            content.version = version;
            content.measInfoLength = 64;
            originals_[name] = test::writeSettingsFile(data("field/") + name, content);
            // The conversion, made elsewhere.
            fs::create_directories(dir_.file("reference"));
            const std::string copy = dir_.file("reference/") + name;
            test::writeBytes(copy, originals_[name]);
            std::string out;
            std::string err;
            EXPECT_EQ(test::runSetconvertCapturing({copy, copy + ".out"}, out, err), 0) << err;
            converted_[name] = test::readBytes(copy + ".out");
        }
        test::writeBytes(data("report.csv"), kOldReport);
    }

    std::string data(const std::string& relative = "") const {
        return dir_.file("data") + (relative.empty() ? "" : "/" + relative);
    }

    test::TracedRun run(const std::vector<std::string>& arguments) const {
        return test::runTraced(ORVANE_OPERATION_TRACE_PRELOAD, SETCONVERT_PROGRAM, arguments,
                               {{"TMPDIR", dir_.file("tmp")}}, dir_.path());
    }

    // Checks every state after `run`, from `start`, with `check` (true when
    // the state is right); reports the first wrong one with `describe`.
    void checkStates(const test::FileSystemModel& start, const test::TracedRun& traced,
                     const char* what, const test::CrashStateCheck& check, std::size_t& wrong) {
        const std::size_t states = test::forEachCrashState(start, traced.operations, 12, check);
        EXPECT_EQ(wrong, 0u) << what;
        std::cout << what << ": " << traced.operations.size() << " operations, " << states
                  << " states a power cut could leave, " << wrong << " wrong\n";
    }

    // The names that may stand in a folder of the run: `expected`, and a new
    // file of the library's that a power cut left.
    static bool onlyExpectedNames(const std::set<std::string>& names,
                                  const std::set<std::string>& expected) {
        for (const std::string& name : names) {
            if (expected.count(name) == 0 && name.rfind(".~sfc.", 0) != 0) return false;
        }
        return true;
    }

    const ByteVector kOldReport{'o', 'l', 'd', '\n'};
    test::TempDir dir_;
    std::map<std::string, ByteVector> originals_;
    std::map<std::string, ByteVector> converted_;
};

TEST_F(SetconvertPowerCut, InPlaceEachOriginalSurvivesAsItselfOrBesideItsWholeBackup) {
    const test::FileSystemModel start =
        test::FileSystemModel::snapshot(data(), {"convert_log.log"});
    const test::TracedRun traced =
        run({"--in-place", "--report", data("report.csv"), data("field")});
    ASSERT_EQ(traced.status, 0) << traced.err;
    const ByteVector report = test::readBytes(data("report.csv"));

    std::size_t wrong = 0;
    auto fail = [&wrong](const std::string& why) {
        if (wrong++ == 0) ADD_FAILURE() << why;
    };
    checkStates(
        start, traced, "--in-place",
        [&](const test::FileSystemModel& state, const std::string& printed, bool whole) {
            for (const auto& [name, original] : originals_) {
                const std::optional<ByteVector> file = state.file("field/" + name);
                const std::optional<ByteVector> backup = state.file("field/" + name + ".bak");
                const bool reported = whole || printed.find(data("field/") + name +
                                                            ": converted ") != std::string::npos;
                if (backup && *backup != original) {
                    fail(name + ".bak is there, but not the whole original");
                } else if (file == std::optional<ByteVector>(converted_.at(name))) {
                    if (!backup) fail(name + " is converted without its backup");
                } else if (file != std::optional<ByteVector>(original)) {
                    fail(name + " is neither the original nor its conversion");
                } else if (reported) {
                    fail(name + " is the original after the run reported it converted");
                }
            }
            const std::optional<ByteVector> kept = state.file("report.csv");
            if (kept != std::optional<ByteVector>(report) &&
                (whole || kept != std::optional<ByteVector>(kOldReport))) {
                fail("the report is neither the old one nor the whole new one: " +
                     (kept ? std::to_string(kept->size()) + " bytes" : std::string("missing")) +
                     (whole ? ", when the run is over" : ""));
            }
            if (!onlyExpectedNames(state.names("field"),
                                   {"a.set", "b.set", "a.set.bak", "b.set.bak"}) ||
                !onlyExpectedNames(state.names(""), {"field", "report.csv"})) {
                fail("a file that is neither the run's nor the library's");
            }
        },
        wrong);
}

// A run killed at any of its file operations, then the same run again: the
// second converts what the first left, taking up a backup that the first
// made, and in the end every file is converted beside its backup of the
// original, with nothing of the first run's left.
TEST_F(SetconvertPowerCut, InPlaceAfterAKillAtAnyOperationTheNextRunConvertsEveryFile) {
    const test::FileSystemModel start =
        test::FileSystemModel::snapshot(data(), {"convert_log.log"});
    const test::TracedRun traced =
        run({"--in-place", "--report", data("report.csv"), data("field")});
    ASSERT_EQ(traced.status, 0) << traced.err;

    std::size_t wrong = 0;
    std::size_t runs = 0;
    std::set<std::map<std::string, ByteVector>> seen;
    test::forEachKillState(
        start, traced.operations,
        [&](const test::FileSystemModel& state, const std::string&, bool) {
            std::map<std::string, ByteVector> left;
            for (const std::string& name : state.names("field")) {
                left[name] = state.file("field/" + name).value_or(ByteVector{});
            }
            if (!seen.insert(left).second) return;  // a state tried already
            const std::string again = dir_.file("again");
            fs::remove_all(again);
            fs::create_directories(again);
            state.writeTo(again);
            ++runs;
            std::string out;
            std::string err;
            const int status = test::runSetconvertCapturing(
                {"--in-place", "--report", again + "/report.csv", again + "/field"}, out, err);
            bool good = status == 0;
            for (const auto& [name, original] : originals_) {
                good = good && test::readBytes(again + "/field/" + name) == converted_.at(name) &&
                       test::readBytes(again + "/field/" + name + ".bak") == original;
            }
            for (const auto& entry : fs::directory_iterator(again + "/field")) {
                const std::string name = entry.path().filename().string();
                good = good && (name == "convert_log.log" ||
                                originals_.count(name.substr(0, name.find(".set") + 4)) != 0);
            }
            if (!good && wrong++ == 0) {
                ADD_FAILURE() << "after a kill at a state with " << left.size()
                              << " names in the folder, the next run: " << status << " " << out
                              << err;
            }
        });
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(runs, 5u);
    std::cout << runs << " states a kill could leave, each run again: " << wrong << " wrong\n";
}

TEST_F(SetconvertPowerCut, AnOutputReportedConvertedIsThereWithTheFoldersTheRunMade) {
    const test::FileSystemModel start =
        test::FileSystemModel::snapshot(data(), {"convert_log.log"});
    const test::TracedRun traced = run({"--out-dir", data("out/made"), data("field")});
    ASSERT_EQ(traced.status, 0) << traced.err;

    std::size_t wrong = 0;
    checkStates(
        start, traced, "--out-dir into folders to make",
        [&](const test::FileSystemModel& state, const std::string& printed, bool whole) {
            for (const auto& [name, original] : originals_) {
                const std::optional<ByteVector> output = state.file("out/made/" + name);
                const bool reported = whole || printed.find(data("field/") + name +
                                                            ": converted ") != std::string::npos;
                const bool good =
                    state.file("field/" + name) == std::optional<ByteVector>(original) &&
                    (output == std::optional<ByteVector>(converted_.at(name)) ||
                     (!reported && !output));
                if (!good && wrong++ == 0) {
                    ADD_FAILURE() << name << ": " << (output ? "a cut output" : "no output")
                                  << (reported ? " after the run reported it converted" : "");
                }
            }
        },
        wrong);
}

}  // namespace
}  // namespace orvane::setconvert
