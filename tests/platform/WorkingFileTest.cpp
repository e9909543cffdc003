#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "ChildProcess.h"
#include "SettingsFileFixture.h"
#include "TempDir.h"
#include "platform/FolderLock.h"
#include "platform/ReadOnlyFile.h"
#include "platform/WorkingFile.h"

#ifdef _WIN32
#    include <windows.h>

#    include "platform/PathText.h"
#else
#    include <sys/stat.h>
#    include <unistd.h>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;

const ByteVector kOld{'o', 'l', 'd', ' ', 'a', 'n', 'd', ' ', 'l', 'o', 'n', 'g', 'e', 'r'};
const ByteVector kNew{'n', 'e', 'w'};

// A working folder of the test's own, locked as a call locks it.
class WorkingFileTest : public ::testing::Test {
  protected:
    std::string file(const std::string& name) const { return dir_.file(name); }
    // What stands in the folder, its lock aside.
    std::set<std::string> names() const {
        std::set<std::string> found = dir_.names();
        found.erase(".~sfc.lock");
        return found;
    }
    // Writes `bytes` as the working file `name` and completes it.
    void rewrite(const std::string& name, const ByteVector& bytes) const {
        WorkingFile out = lock_.create(name);
        ASSERT_TRUE(out.isOpen()) << out.reason();
        ASSERT_TRUE(out.write(bytes.data(), bytes.size())) << out.reason();
        ASSERT_TRUE(out.commit()) << out.reason();
    }

    test::TempDir dir_;
    FolderLock lock_{dir_.path()};
};

// What a longer file of an earlier call (or one that a killed call left half
// rewritten) held beyond the new length goes: the file holds the new bytes
// alone.
TEST_F(WorkingFileTest, RewritesTheFileAtItsNameAndCutsItToItsLength) {
    test::writeBytes(file("tank.set"), kOld);
    rewrite("tank.set", kNew);
    EXPECT_EQ(test::readBytes(file("tank.set")), kNew);
    rewrite("tank.set", kOld);
    EXPECT_EQ(test::readBytes(file("tank.set")), kOld);
    rewrite("new.set", kNew);
    EXPECT_EQ(test::readBytes(file("new.set")), kNew);
    EXPECT_EQ(names(), (std::set<std::string>{"tank.set", "new.set"}));
}

#ifndef _WIN32
// Rewritten in place, a working file keeps its inode: no file is freed and
// made again for each step. A new one is the user's alone.
TEST_F(WorkingFileTest, KeepsTheFileItRewrites) {
    test::writeBytes(file("tank.set"), kOld);
    struct stat before {};
    ASSERT_EQ(stat(file("tank.set").c_str(), &before), 0);
    rewrite("tank.set", kNew);
    struct stat after {};
    ASSERT_EQ(stat(file("tank.set").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    rewrite("new.set", kNew);
    ASSERT_EQ(stat(file("new.set").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
}
#endif

// A step that fails removes the file it began: no half-written file stays
// under a working name.
TEST_F(WorkingFileTest, AFileThatIsNotCompletedIsRemoved) {
    test::writeBytes(file("tank.set"), kOld);
    {
        WorkingFile out = lock_.create("tank.set");
        ASSERT_TRUE(out.isOpen()) << out.reason();
        ASSERT_TRUE(out.write(kNew.data(), kNew.size()));
    }
    EXPECT_TRUE(names().empty());
}

// A working file that was made read-only is replaced, as every working file
// is written whatever stood at its name. Run as an ordinary user (as root, in
// a child as nobody), whom the file's mode keeps from writing through it.
TEST(WorkingFile, AReadOnlyFileAtItsNameIsWrittenAnew) {
    test::TempDir dir;
    const std::string path = dir.file("tank.set");
    test::writeBytes(path, kOld);
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::replace);
    const auto rewrite = [&dir] {
        const FolderLock lock(dir.path());
        WorkingFile out = lock.create("tank.set");
        return out.isOpen() && out.write(kNew.data(), kNew.size()) && out.commit() ? 0 : 1;
    };
#ifndef _WIN32
    if (geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        test::ChildSetup asNobody;
        asNobody.uid = kNobody;
        ASSERT_EQ(test::ChildProcess(rewrite, asNobody).wait(), 0);
        ASSERT_EQ(chown(dir.path().c_str(), 0, 0), 0);
    } else {
        ASSERT_EQ(rewrite(), 0);
    }
#else
    ASSERT_EQ(rewrite(), 0);
#endif
    EXPECT_EQ(test::readBytes(path), kNew);
}

TEST_F(WorkingFileTest, NeverTakesANameTheWorkingFolderKeeps) {
    for (const char* reserved :
         {".~sfc.lock", ".~sfc.new", ".~sfc.old", ".~sfc.outputs", ".~sfc.output"}) {
        WorkingFile out = lock_.create(reserved);
        EXPECT_FALSE(out.isOpen()) << reserved;
        EXPECT_EQ(out.reason(), "a name the working folder keeps for itself") << reserved;
    }
    EXPECT_TRUE(names().empty());
}

TEST_F(WorkingFileTest, RefusesAFolderAtItsName) {
    fs::create_directory(file("tank.set"));
    WorkingFile out = lock_.create("tank.set");
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(out.problem(), FileProblem::CannotCreate);
    EXPECT_EQ(out.reason(), "is a folder");
    EXPECT_TRUE(fs::is_directory(file("tank.set")));
}

// A call that copies its last working file to its output after it released
// the folder's lock keeps reading what it opened while the next call writes a
// working file of that name, shorter or longer.
TEST_F(WorkingFileTest, ACopyThatOutlastsTheLockKeepsTheFileItReads) {
    for (const ByteVector& next : {kNew, test::seededBytes(7, 100000)}) {
        test::writeBytes(file("tank.set"), kOld);
        const std::optional<ReadOnlyFile> reader = lock_.openForCopy("tank.set");
        ASSERT_TRUE(reader.has_value());
        rewrite("tank.set", next);
        EXPECT_EQ(test::readBytes(file("tank.set")), next);
        ByteVector held(kOld.size());
        EXPECT_EQ(reader->readAt(0, held.data(), held.size()), kOld.size());
        EXPECT_EQ(held, kOld);
        EXPECT_EQ(reader->readAt(kOld.size(), held.data(), 1), 0u);
    }
    EXPECT_EQ(names(), (std::set<std::string>{"tank.set"}));
}

#ifdef _WIN32
// A call killed between moving aside a file that was still read and removing
// it left it under the old file's name: the next file moved aside there
// removes it, so nothing stays behind for good.
TEST_F(WorkingFileTest, TheNextFileMovedAsideRemovesWhatAStoppedCallLeftThere) {
    test::writeBytes(file(".~sfc.old"), kOld);
    test::writeBytes(file("tank.set"), kOld);
    {
        const std::optional<ReadOnlyFile> reader = lock_.openForCopy("tank.set");
        ASSERT_TRUE(reader.has_value());
        rewrite("tank.set", kNew);
    }
    EXPECT_EQ(test::readBytes(file("tank.set")), kNew);
    EXPECT_EQ(names(), (std::set<std::string>{"tank.set"}));
}

// A second name of a file elsewhere is replaced as a name, never written
// through, whether the step completes or not.
TEST_F(WorkingFileTest, AHardLinkAtItsNameGoesAsAName) {
    for (const bool commit : {true, false}) {
        test::TempDir elsewhere;
        const std::string victim = elsewhere.file("victim.set");
        test::writeBytes(victim, kOld);
        ASSERT_TRUE(CreateHardLinkW(nativePath(file("tank.set")).c_str(),
                                    nativePath(victim).c_str(), nullptr));
        {
            WorkingFile out = lock_.create("tank.set");
            ASSERT_TRUE(out.isOpen()) << out.reason();
            ASSERT_TRUE(out.write(kNew.data(), kNew.size()));
            if (commit) {
                ASSERT_TRUE(out.commit()) << out.reason();
            }
        }
        EXPECT_EQ(test::readBytes(victim), kOld) << commit;
        if (commit) {
            EXPECT_EQ(test::readBytes(file("tank.set")), kNew);
            fs::remove(file("tank.set"));
        }
        EXPECT_TRUE(names().empty()) << commit;
    }
}
#else
// What may not be written through is replaced as a name, never written:
// a link planted at the name, a second name of another file, a file of
// another user. A FIFO is left alone. Whether the step completes or not, the
// file elsewhere keeps its bytes.
TEST_F(WorkingFileTest, WhatMayNotBeWrittenThroughGoesAsAName) {
    const struct {
        const char* name;
        std::function<void(const std::string& at, const std::string& victim)> plant;
        bool needsRoot;
    } cases[] = {
        {"a symbolic link",
         [](const std::string& at, const std::string& victim) {
             ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
         },
         false},
        {"a hard link",
         [](const std::string& at, const std::string& victim) {
             ASSERT_EQ(link(victim.c_str(), at.c_str()), 0);
         },
         false},
        {"another user's file",
         [](const std::string& at, const std::string& victim) {
             fs::copy_file(victim, at);
             ASSERT_EQ(chown(at.c_str(), 12345, 12345), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && geteuid() != 0) {
            std::cout << "skipped without root (another owner): " << c.name << "\n";
            continue;
        }
        for (const bool commit : {true, false}) {
            test::TempDir elsewhere;
            const std::string victim = elsewhere.file("victim.set");
            test::writeBytes(victim, kOld);
            c.plant(file("tank.set"), victim);
            {
                WorkingFile out = lock_.create("tank.set");
                ASSERT_TRUE(out.isOpen()) << c.name << ": " << out.reason();
                ASSERT_TRUE(out.write(kNew.data(), kNew.size()));
                if (commit) {
                    ASSERT_TRUE(out.commit()) << out.reason();
                }
            }
            EXPECT_EQ(test::readBytes(victim), kOld) << c.name << " " << commit;
            if (commit) {
                struct stat status {};
                ASSERT_EQ(lstat(file("tank.set").c_str(), &status), 0);
                EXPECT_TRUE(S_ISREG(status.st_mode)) << c.name;
                EXPECT_EQ(status.st_nlink, 1u) << c.name;
                EXPECT_EQ(status.st_uid, geteuid()) << c.name;
                EXPECT_EQ(test::readBytes(file("tank.set")), kNew) << c.name;
                fs::remove(file("tank.set"));
            }
            EXPECT_TRUE(names().empty()) << c.name << " " << commit;
        }
    }
}

TEST_F(WorkingFileTest, LeavesAFifoAtItsNameAlone) {
    ASSERT_EQ(mkfifo(file("tank.set").c_str(), 0600), 0);
    WorkingFile out = lock_.create("tank.set");
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(out.problem(), FileProblem::NotRegularFile);
    EXPECT_TRUE(fs::is_fifo(file("tank.set")));
}
#endif

}  // namespace
}  // namespace orvane
