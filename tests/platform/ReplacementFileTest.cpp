#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "ChildProcess.h"
#include "SettingsFileFixture.h"
#include "TempDir.h"
#include "platform/ReadOnlyFile.h"
#include "platform/ReplacementFile.h"
#include "platform/ReplacementName.h"
#include "platform/WorkingFolder.h"

#ifndef _WIN32
#    include <sys/stat.h>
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
    std::set<std::string> names() const { return dir_.names(); }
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

TEST_F(ReplacementFileTest, AnOutputTakesAnotherNameWhereSomethingStandsAndNeverWritesThroughIt) {
    plant(".~sfc.planted");
    int asked = 0;
    const auto nameSource = [&asked] {
        return asked++ == 0 ? std::string(".~sfc.planted") : makeReplacementName();
    };
    test::writeBytes(file("tank.set"), kOld);
    ReplacementFile out(file("tank.set"), nameSource);
    ASSERT_TRUE(out.isOpen()) << out.reason();
    EXPECT_NE(out.newFilePath(), file(".~sfc.planted"));
    ASSERT_TRUE(out.write(kNew.data(), kNew.size()));
    ASSERT_TRUE(out.commit()) << out.reason();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(test::readBytes(file("tank.set")), kNew);
    EXPECT_EQ(test::readBytes(file("victim.set")), kOld);
    EXPECT_EQ(names(), (std::set<std::string>{".~sfc.planted", "tank.set", "victim.set"}));
}

#ifndef _WIN32
// In a folder that others may write (0777, a team's 2775), somebody may put a
// file of theirs at the new file's name, which follows from the output's, or
// remove the new file, while it is written: the commit moves only the file
// it wrote, and fails naming what happened; the output stays as it was.
TEST_F(ReplacementFileTest, AnOutputMovesOnlyTheFileItWrote) {
    struct Case {
        const char* name;
        bool remove;  // the new file removed; else a file put in its place
        bool asNew;   // commitAsNew (a backup), else commit
        const char* reason;
    };
    const Case cases[] = {
        {"put in its place", false, false,
         "another user's file took the place of the new output while it was written"},
        {"put in its place, a backup", false, true,
         "another user's file took the place of the new output while it was written"},
        {"removed", true, false, nullptr},
    };
    for (const Case& c : cases) {
        fs::remove(file("tank.set"));
        if (!c.asNew) test::writeBytes(file("tank.set"), kOld);
        ReplacementFile out(file("tank.set"));
        ASSERT_TRUE(out.isOpen()) << out.reason();
        ASSERT_TRUE(out.write(kNew.data(), kNew.size()));
        const ByteVector theirs{'t', 'h', 'e', 'i', 'r', 's'};
        if (c.remove) {
            ASSERT_EQ(unlink(out.newFilePath().c_str()), 0);
        } else {
            test::writeBytes(file("theirs.set"), theirs);
            if (geteuid() == 0) {
                ASSERT_EQ(chown(file("theirs.set").c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(rename(file("theirs.set").c_str(), out.newFilePath().c_str()), 0);
        }
        EXPECT_FALSE(c.asNew ? out.commitAsNew() : out.commit()) << c.name;
        EXPECT_EQ(out.problem(), FileProblem::CannotWrite) << c.name;
        const std::string reason =
            c.reason != nullptr
                ? std::string(geteuid() == 0 ? c.reason
                                             : "another file took the place of the new output "
                                               "while it was written")
                : "its new file " + out.newFilePath() + " was removed while it was written";
        EXPECT_EQ(out.reason(), reason) << c.name;
        if (c.asNew) {
            EXPECT_FALSE(fs::exists(file("tank.set"))) << c.name;
        } else {
            EXPECT_EQ(test::readBytes(file("tank.set")), kOld) << c.name;
        }
        for (const std::string& name : names()) {
            if (name.rfind(".~sfc.", 0) == 0) fs::remove(file(name));
        }
    }
}
#endif

TEST_F(ReplacementFileTest, AnOutputGivesUpWhenEveryNameIsTaken) {
    plant(".~sfc.planted");
    ReplacementFile out(file("tank.set"), [] { return ".~sfc.planted"; });
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(out.problem(), FileProblem::CannotCreate);
    EXPECT_EQ(out.reason(), "no free name for a new file");
    EXPECT_FALSE(out.write(kNew.data(), kNew.size()));
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(test::readBytes(file("victim.set")), kOld);
}

// While an output's new file exists, its record in the working folder names
// it; a committed or abandoned ReplacementFile leaves none. On Linux the
// first writer's record is the working folder's one record file, and a
// writer beside it, while that one is held, keeps one in the folder of
// records; on Windows every record is in that folder.
TEST_F(ReplacementFileTest, AnOutputIsRecordedInTheWorkingFolderWhileItIsWritten) {
    const test::TempDir working;
    const HeldFolder folder = HeldFolder::open(working.path());
    const std::string records = working.file(".~sfc.outputs");
    const std::string record = working.file(".~sfc.output");
    auto nameOf = [](const std::string& path) { return fs::path(path).filename().string(); };
    auto recorded = [&](const ReplacementFile& out) {
#ifndef _WIN32
        const ByteVector bytes = test::readBytes(record);
        const std::string text(bytes.begin(), bytes.end());
        if (text ==
            fs::path(out.newFilePath()).parent_path().string() + "\n" + nameOf(out.newFilePath())) {
            return true;
        }
#endif
        return fs::exists(records + "/" + nameOf(out.newFilePath()));
    };
    auto noRecords = [&] {
        return (!fs::exists(records) || fs::is_empty(records)) &&
               (!fs::exists(record) || fs::is_empty(record));
    };
    for (const bool commit : {false, true}) {
        {
            ReplacementFile out(file("tank.set"), {}, &folder);
            ASSERT_TRUE(out.isOpen()) << out.reason();
            EXPECT_TRUE(recorded(out));
            ReplacementFile beside(file("other.set"), {}, &folder);
            ASSERT_TRUE(beside.isOpen()) << beside.reason();
            EXPECT_TRUE(recorded(beside));
#ifndef _WIN32
            EXPECT_TRUE(fs::exists(records + "/" + nameOf(beside.newFilePath())));
#endif
            ASSERT_TRUE(out.write(kNew.data(), kNew.size()));
            ASSERT_TRUE(beside.write(kNew.data(), kNew.size()));
            if (commit) {
                ASSERT_TRUE(out.commit()) << out.reason();
                ASSERT_TRUE(beside.commit()) << beside.reason();
            }
        }
        EXPECT_TRUE(noRecords()) << commit;
    }
    EXPECT_EQ(names(), (std::set<std::string>{"other.set", "tank.set"}));
}

#ifndef _WIN32
// A writer killed while it wrote (a child that ends without its
// destructors) leaves its new file and an unlocked record; a live writer's
// record is locked. The clean-up removes the first and keeps the second,
// whether the killed writer's record was the working folder's one record
// file or, while a live writer held that one, a record of its own.
TEST_F(ReplacementFileTest, TheCleanUpRemovesWhatAKilledWriterLeftAndNothingOfALiveOne) {
    const test::TempDir working;
    const HeldFolder folder = HeldFolder::open(working.path());
    auto killedWriter = [&] {
        test::ChildProcess killed([&] {
            auto* abandoned = new ReplacementFile(file("gone.set"), {}, &folder);
            return abandoned->isOpen() && abandoned->write(kNew.data(), kNew.size()) ? 0 : 1;
        });
        return killed.wait();
    };
    ASSERT_EQ(killedWriter(), 0);
    ASSERT_EQ(names().size(), 1u);
    removeAbandonedOutputs(working.path());
    EXPECT_EQ(names(), std::set<std::string>{});
    EXPECT_TRUE(fs::is_empty(working.file(".~sfc.output")));

    ReplacementFile alive(file("alive.set"), {}, &folder);
    ASSERT_TRUE(alive.isOpen()) << alive.reason();
    ASSERT_EQ(killedWriter(), 0);
    ASSERT_EQ(names().size(), 2u);
    removeAbandonedOutputs(working.path());
    EXPECT_EQ(names(), (std::set<std::string>{fs::path(alive.newFilePath()).filename().string()}));
    EXPECT_TRUE(fs::is_empty(working.file(".~sfc.outputs")));
    EXPECT_FALSE(fs::is_empty(working.file(".~sfc.output")));
}
#endif

// A killed writer's new file lies at the name taken from its output's, with
// nothing else to find it by (its record gone with a temporary folder that a
// reboot emptied). The next writer of the same output removes it from that
// name alone; a live writer's file there, and a file of that name that is not
// a plain file of the user's, stay, and the writer takes another name.
TEST_F(ReplacementFileTest, TheNextWriterOfAnOutputRemovesWhatAKilledOneLeftAtItsName) {
    const std::string leftName = outputNewFileName("tank.set");
    const std::string left = file(leftName);
    EXPECT_EQ(leftName.size(), 22u);
    EXPECT_TRUE(isReplacementName(leftName));
    auto nameOf = [](const std::string& path) { return fs::path(path).filename().string(); };
#ifndef _WIN32
    test::ChildProcess writer([&] {
        auto* killed = new ReplacementFile(file("tank.set"));
        return nameOf(killed->newFilePath()) == leftName && killed->write(kNew.data(), kNew.size())
                   ? 0
                   : 1;
    });
    ASSERT_EQ(writer.wait(), 0);
#else
    test::writeBytes(left, kNew);
#endif
    ASSERT_TRUE(fs::exists(left));
    {
        ReplacementFile next(file("tank.set"));
        ASSERT_TRUE(next.isOpen()) << next.reason();
        EXPECT_EQ(nameOf(next.newFilePath()), leftName);
        // A second writer of the same output while the first is alive.
        ReplacementFile second(file("tank.set"));
        ASSERT_TRUE(second.isOpen()) << second.reason();
        EXPECT_NE(nameOf(second.newFilePath()), leftName);
        EXPECT_TRUE(fs::exists(left));
    }
    EXPECT_EQ(names(), std::set<std::string>{});

    fs::create_directory(left);
    ReplacementFile beside(file("tank.set"));
    ASSERT_TRUE(beside.isOpen()) << beside.reason();
    EXPECT_NE(nameOf(beside.newFilePath()), leftName);
    EXPECT_TRUE(fs::is_directory(left));
}

// The records' names are the library's in the user's own folder: a file or a
// link of the user's standing at the folder of records goes, and the record
// is kept there. On Linux a link, folder or FIFO at the one record file's
// name, and a second name of another file there, are never written through:
// the record goes to the folder of records.
TEST_F(ReplacementFileTest, AFileOrLinkAtTheRecordsNameIsReplacedByTheFolder) {
    const test::TempDir working;
    const std::string records = working.file(".~sfc.outputs");
    const HeldFolder folder = HeldFolder::open(working.path());
    auto recordedInFolder = [&](const ReplacementFile& out) {
        return fs::exists(records + "/" + fs::path(out.newFilePath()).filename().string());
    };
    for (const bool link : {false, true}) {
        fs::remove_all(records);
        test::writeBytes(file("victim.set"), kOld);
#ifndef _WIN32
        if (link) {
            ASSERT_EQ(symlink(file("victim.set").c_str(), records.c_str()), 0);
        }
        // The one record file held by a writer beside: the next record goes
        // to the folder.
        ReplacementFile holder(file("holder.set"), {}, &folder);
        ASSERT_TRUE(holder.isOpen()) << holder.reason();
#endif
        if (!link) {
            test::writeBytes(records, kOld);
        }
        ReplacementFile out(file("tank.set"), {}, &folder);
        ASSERT_TRUE(out.isOpen()) << out.reason();
        EXPECT_TRUE(recordedInFolder(out)) << link;
        EXPECT_EQ(test::readBytes(file("victim.set")), kOld);
    }
#ifndef _WIN32
    const std::string record = working.file(".~sfc.output");
    for (const char* planted : {"link", "hard link", "folder", "fifo"}) {
        fs::remove_all(record);
        const std::string kind = planted;
        if (kind == "link") {
            ASSERT_EQ(symlink(file("victim.set").c_str(), record.c_str()), 0);
        } else if (kind == "hard link") {
            ASSERT_EQ(link(file("victim.set").c_str(), record.c_str()), 0);
        } else if (kind == "folder") {
            fs::create_directory(record);
        } else {
            ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
        }
        ReplacementFile out(file("tank.set"), {}, &folder);
        ASSERT_TRUE(out.isOpen()) << out.reason();
        EXPECT_TRUE(recordedInFolder(out)) << planted;
        EXPECT_EQ(test::readBytes(file("victim.set")), kOld) << planted;
        EXPECT_EQ(fs::symlink_status(record).type(), kind == "link"        ? fs::file_type::symlink
                                                     : kind == "hard link" ? fs::file_type::regular
                                                     : kind == "folder" ? fs::file_type::directory
                                                                        : fs::file_type::fifo)
            << planted;
    }
#endif
}

TEST_F(ReplacementFileTest, LeavesTheTargetAndNothingElseWhenNotCommitted) {
    test::writeBytes(file("tank.set"), kOld);
    {
        ReplacementFile out(file("tank.set"));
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
