#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "SettingsFileFixture.h"
#include "TempDir.h"
#include "platform/ReplacementFile.h"
#include "platform/ReplacementName.h"

#ifndef _WIN32
#    include <unistd.h>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;

const ByteVector kOld{'o', 'l', 'd'};
const ByteVector kNew{'n', 'e', 'w'};

class ReplacementFileTest : public ::testing::Test {
  protected:
    std::string file(const std::string& name) const { return dir_.file(name); }
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }
    // Puts something at `name` that must stay as it is: a link to a victim
    // file on Linux, a file of somebody else's on Windows.
    void plant(const std::string& name) {
        test::writeBytes(file("victim.set"), kOld);
#ifdef _WIN32
        test::writeBytes(file(name), kOld);
#else
        ASSERT_EQ(symlink(file("victim.set").c_str(), file(name).c_str()), 0);
#endif
    }

    test::TempDir dir_;
};

TEST_F(ReplacementFileTest, TakesAnotherNameWhereSomethingStandsAndNeverWritesThroughIt) {
    plant(".~sfc.planted");
    int asked = 0;
    const auto nameSource = [&asked] {
        return asked++ == 0 ? std::string(".~sfc.planted") : makeReplacementName();
    };
    test::writeBytes(file("tank.set"), kOld);
    for (const ReplacementKind kind : {ReplacementKind::WorkingFile, ReplacementKind::Output}) {
        asked = 0;
        ReplacementFile out(file("tank.set"), kind, nameSource);
        ASSERT_TRUE(out.isOpen()) << out.reason();
        EXPECT_NE(out.newFilePath(), file(".~sfc.planted"));
        ASSERT_TRUE(out.write(kNew.data(), kNew.size()));
        ASSERT_TRUE(out.commit()) << out.reason();
        EXPECT_EQ(asked, 2);
    }
    EXPECT_EQ(test::readBytes(file("tank.set")), kNew);
    EXPECT_EQ(test::readBytes(file("victim.set")), kOld);
    EXPECT_EQ(names(), (std::set<std::string>{".~sfc.planted", "tank.set", "victim.set"}));
}

TEST_F(ReplacementFileTest, GivesUpWhenEveryNameIsTaken) {
    plant(".~sfc.planted");
    ReplacementFile out(file("tank.set"), ReplacementKind::WorkingFile,
                        [] { return ".~sfc.planted"; });
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(out.problem(), ReplacementProblem::CannotCreate);
    EXPECT_EQ(out.reason(), "no free name for a new file");
    EXPECT_FALSE(out.write(kNew.data(), kNew.size()));
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(test::readBytes(file("victim.set")), kOld);
}

TEST_F(ReplacementFileTest, LeavesTheTargetAndNothingElseWhenNotCommitted) {
    test::writeBytes(file("tank.set"), kOld);
    {
        ReplacementFile out(file("tank.set"), ReplacementKind::Output);
        ASSERT_TRUE(out.isOpen()) << out.reason();
        ASSERT_TRUE(out.write(kNew.data(), kNew.size()));
        EXPECT_TRUE(fs::exists(out.newFilePath()));
    }
    EXPECT_EQ(test::readBytes(file("tank.set")), kOld);
    EXPECT_EQ(names(), (std::set<std::string>{"tank.set"}));
}

TEST(ReplacementName, IsShortUniqueAndRecognisedWithItsProcess) {
    const std::string first = makeReplacementName();
    const std::string second = makeReplacementName();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 23u);
    EXPECT_EQ(replacementNameProcess(first), currentProcessId());
    for (const char* other : {".~sfc.planted", "tank.set", ".~sfc.0000000g.00000000",
                              ".~sfc.00000001.000000001", ".~sfc.00000001-00000000"}) {
        EXPECT_EQ(replacementNameProcess(other), std::nullopt) << other;
    }
    EXPECT_EQ(replacementNameProcess(".~sfc.0000abcd.00000000"), 0xABCDu);
}

}  // namespace
}  // namespace orvane
