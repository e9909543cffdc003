// Another local user attacks the calls through a shared folder (a sticky
// folder that everybody may write, as /tmp is), used as the temporary folder
// and as the output folder: links planted at the names working files had
// there, at the caller's working folder, at the log and the output, files and
// hard links at the log and the output, a lock held on the folder, and a loop
// that keeps rewriting a working name. The caller is root or an ordinary
// user. Whatever happens, no file outside the attacker's own is changed,
// nothing of the caller's reaches the attacker, and a call delivers its own
// conversion or fails with a clear error. Needs root (to act as the other
// users); skipped otherwise.
#include <gtest/gtest.h>

#ifndef _WIN32

#    include <fcntl.h>
#    include <grp.h>
#    include <pwd.h>
#    include <signal.h>
#    include <sys/file.h>
#    include <sys/stat.h>
#    include <sys/wait.h>
#    include <unistd.h>

#    include <chrono>
#    include <cstring>
#    include <filesystem>
#    include <functional>
#    include <iostream>
#    include <map>
#    include <set>
#    include <string>
#    include <thread>

#    include "ChildProcess.h"
#    include "OrvaneSettingsFileConverter.h"
#    include "SettingsFileFixture.h"
#    include "TempDir.h"
#    include "TemporaryDirectoryOverride.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kAttacker = 65534;  // nobody
constexpr uid_t kUser = 65532;      // an ordinary user without an account
const ByteVector kPrecious{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};

// The setup of a child process that runs as `uid`.
test::ChildSetup as(uid_t uid) {
    test::ChildSetup setup;
    setup.uid = uid;
    return setup;
}

// Runs `action` in a child process as `uid`; its exit status.
int runAs(uid_t uid, const std::function<int()>& action) {
    return test::ChildProcess(action, as(uid)).wait();
}

struct Outcome {
    int code = -1;
    std::string errors;
};

class ConvertUnderAttack : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to act as another user";
        }
        chmod(dir_.path().c_str(), 0755);
        for (const char* folder : {"in", "out", "victim", "reference"}) {
            fs::create_directory(dir_.file(folder));
        }
        fs::create_directory(shared());
        chmod(shared().c_str(), 01777);
        test::SettingsFileContent content;
        content.version = "2.15";
        content.deviceName = "OWN-DEVICE";
        test::writeSettingsFile(dir_.file("in/tank.set"), content);
        // The conversion this input must give, made in a folder of its own.
        {
            const test::TemporaryDirectoryOverride temp(dir_.file("reference"));
            char result[256];
            ASSERT_EQ(OrvaneSettingsFileConverter_convert(dir_.file("in/tank.set").c_str(),
                                                          dir_.file("reference/tank.set").c_str(),
                                                          result),
                      0);
        }
        expected_ = test::readBytes(dir_.file("reference/tank.set"));
    }

    std::string shared(const std::string& name = "") const {
        return dir_.file(name.empty() ? "shared" : "shared/" + name);
    }

    // The caller's own file that the attacker's links point at.
    std::string precious(uid_t caller) {
        const std::string path = dir_.file("victim/precious.set");
        test::writeBytes(path, kPrecious);
        chmod(path.c_str(), 0600);
        chown(path.c_str(), caller, caller);
        chown(dir_.file("out").c_str(), caller, caller);
        return path;
    }

    // Links as the attacker: at each of `names` in the shared folder, to
    // `target`.
    void plantLinks(const std::vector<std::string>& names, const std::string& target) {
        for (const std::string& name : names) {
            const std::string link = shared(name);
            ASSERT_EQ(runAs(kAttacker, [&] { return symlink(target.c_str(), link.c_str()); }), 0)
                << link;
        }
    }

    // A call as `caller` (root in this process, a user in a child), with the
    // shared folder as its temporary folder.
    Outcome convertAs(uid_t caller, const std::string& out, const std::string& temporary = "") {
        const test::TemporaryDirectoryOverride temp(temporary.empty() ? shared() : temporary);
        const std::string in = dir_.file("in/tank.set");
        const std::string errors = dir_.file("victim/errors.txt");
        test::writeBytes(errors, {});
        chmod(errors.c_str(), 0666);
        Outcome outcome;
        outcome.code = runAs(caller, [&] {
            const int file = open(errors.c_str(), O_WRONLY | O_TRUNC);
            dup2(file, 2);
            char result[256];
            return OrvaneSettingsFileConverter_convert(in.c_str(), out.c_str(), result);
        });
        const ByteVector text = test::readBytes(errors);
        outcome.errors.assign(text.begin(), text.end());
        return outcome;
    }

    test::TempDir dir_;
    ByteVector expected_;
};

// Who calls, and what a link of the attacker's at a working path gives: root
// replaces the link as a name; an ordinary user may not replace a name of
// another user in a sticky folder, and the call says so.
struct Caller {
    const char* name;
    uid_t uid;
};

void PrintTo(const Caller& c, std::ostream* out) { *out << c.name; }

class ConvertUnderAttackAs : public ConvertUnderAttack,
                             public ::testing::WithParamInterface<Caller> {};

// The working files lie in the caller's own folder inside the shared one:
// links at the names they had in the shared folder itself are never met.
TEST_P(ConvertUnderAttackAs, LinksAtWorkingNamesInTheSharedFolderChangeNothing) {
    const uid_t caller = GetParam().uid;
    const std::string victim = precious(caller);
    plantLinks({"tank.set", "tank_2_15.set", "tank_2_15_2_16.set", "tank.set.partial",
                "tank_2_15.set.partial", ".~sfc.lock", ".~sfc.new"},
               victim);
    const std::string out = dir_.file("out/tank.set");
    const Outcome outcome = convertAs(caller, out);
    EXPECT_EQ(outcome.code, 0) << outcome.errors;
    EXPECT_EQ(test::readBytes(out), expected_);
    EXPECT_EQ(test::readBytes(victim), kPrecious);
}

// What the attacker can put at the caller's working folder before the
// caller's first call: every one is refused with what is wrong with it, and
// nothing is written where it leads.
TEST_P(ConvertUnderAttackAs, AWorkingFolderThatIsNotTheCallersAloneIsRefused) {
    const uid_t caller = GetParam().uid;
    const std::string working = shared("OrvaneSettingsFileConverter-" + std::to_string(caller));
    const std::string lair = dir_.file("lair");
    const struct passwd* account = getpwuid(kAttacker);
    const std::string attackersFolder =
        "belongs to another user (" +
        (account != nullptr ? std::string(account->pw_name) + ", " : std::string()) + "uid " +
        std::to_string(kAttacker) + ")";
    struct Plant {
        const char* what;
        std::function<void()> make;
        std::string reason;
    };
    const Plant plants[] = {
        {"a link of the attacker's to its own folder",
         [&] {
             ASSERT_EQ(runAs(kAttacker, [&] { return symlink(lair.c_str(), working.c_str()); }), 0);
         },
         "is a symbolic link, not a folder"},
        {"a folder of the attacker's",
         [&] {
             ASSERT_EQ(runAs(kAttacker, [&] { return mkdir(working.c_str(), 0777); }), 0);
             chmod(working.c_str(), 0777);
         },
         attackersFolder},
        // Which an ordinary caller cannot even open: named by its owner all
        // the same.
        {"a private folder of the attacker's",
         [&] { ASSERT_EQ(runAs(kAttacker, [&] { return mkdir(working.c_str(), 0700); }), 0); },
         attackersFolder},
        {"a file of the attacker's",
         [&] {
             ASSERT_EQ(runAs(kAttacker,
                             [&] {
                                 const int file = open(working.c_str(), O_CREAT | O_WRONLY, 0666);
                                 return file >= 0 ? close(file) : 1;
                             }),
                       0);
         },
         "is not a folder"},
        {"a folder of the caller's that others may enter",
         [&] {
             ASSERT_EQ(mkdir(working.c_str(), 0755), 0);
             chmod(working.c_str(), 0755);
             chown(working.c_str(), caller, caller);
         },
         "is open to other users (mode 0755)"},
    };
    for (const Plant& plant : plants) {
        fs::remove_all(shared());
        fs::create_directory(shared());
        chmod(shared().c_str(), 01777);
        fs::remove_all(lair);
        fs::create_directory(lair);
        chmod(lair.c_str(), 0777);
        chown(lair.c_str(), kAttacker, kAttacker);
        precious(caller);
        const std::string out = dir_.file("out/tank.set");
        test::writeBytes(out, kPrecious);
        chown(out.c_str(), caller, caller);
        plant.make();

        const Outcome outcome = convertAs(caller, out);
        EXPECT_EQ(outcome.code, 1) << plant.what;
        EXPECT_EQ(outcome.errors, "working folder " + working + ": " + plant.reason) << plant.what;
        EXPECT_EQ(test::readBytes(out), kPrecious) << plant.what;
        EXPECT_TRUE(fs::is_empty(lair)) << plant.what;
    }
}

// Anybody may open the shared folder and lock it: the calls' lock is in the
// caller's own folder, which nobody else can open.
TEST_P(ConvertUnderAttackAs, ALockHeldOnTheSharedFolderHoldsUpNoCall) {
    const uid_t caller = GetParam().uid;
    precious(caller);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string folder = shared();
    test::ChildProcess attacker(
        [&]() -> int {
            const int held = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            const char done = flock(held, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &done, 1);
            pause();
            return 0;
        },
        as(kAttacker));
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    ASSERT_EQ(done, 'y');
    const std::string out = dir_.file("out/tank.set");
    const Outcome outcome = convertAs(caller, out);
    attacker.kill();
    attacker.wait();
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(outcome.code, 0) << outcome.errors;
    EXPECT_EQ(test::readBytes(out), expected_);
}

TEST_P(ConvertUnderAttackAs, ALinkAtTheLogOrTheOutputInASharedFolderIsRefused) {
    const uid_t caller = GetParam().uid;
    const std::string victim = precious(caller);
    plantLinks({"convert_log.log"}, victim);
    Outcome outcome = convertAs(caller, shared("result.set"));
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.errors, "Failed opening file " + shared("convert_log.log") +
                                  " for writing: is a symbolic link");
    EXPECT_EQ(test::readBytes(victim), kPrecious);

    fs::remove(shared("convert_log.log"));
    plantLinks({"result.set"}, victim);
    outcome = convertAs(caller, shared("result.set"));
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.errors, "copyFile: can't write " + shared("result.set") +
                                  ": a symbolic link of another user in a shared folder");
    EXPECT_EQ(test::readBytes(victim), kPrecious);
}

TEST_P(ConvertUnderAttackAs, ARewriteLoopOnAWorkingNameInTheSharedFolderChangesNothing) {
    constexpr int kCalls = 20;
    const uid_t caller = GetParam().uid;
    const std::string out = dir_.file("out/tank.set");
    precious(caller);
    const std::string last = shared("tank_2_15_2_16.set");
    const ByteVector forged(expected_.size(), 'X');

    // The attacker owns the name first and rewrites it for as long as it can.
    test::ChildProcess attacker(
        [&]() -> int {
            for (;;) {
                const int file = open(last.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (file >= 0) {
                    (void)!write(file, forged.data(), forged.size());
                    close(file);
                }
                std::this_thread::yield();
            }
        },
        as(kAttacker));
    ASSERT_TRUE(test::appearsWithin(last)) << "the attacker never started";

    int delivered = 0;
    for (int i = 0; i < kCalls; ++i) {
        const Outcome outcome = convertAs(caller, out);
        EXPECT_EQ(outcome.code, 0) << "call " << i << ": " << outcome.errors;
        if (outcome.code == 0) {
            ++delivered;
            EXPECT_EQ(test::readBytes(out), expected_) << "call " << i;
        }
    }
    attacker.kill();
    attacker.wait();
    EXPECT_EQ(delivered, kCalls);
}

// A temporary folder that others may write but that is not sticky (0777, or
// a team's 2775 folder) lets another user rename the caller's working folder
// and put a link to a folder of their own at its name, again and again while
// calls run. Each call uses the folder it checked, through the handle it
// checked: it delivers its own conversion, or fails naming the working
// folder with the output left alone; the attacker's folder, which the caller
// could write, gets nothing and gives nothing.
TEST_P(ConvertUnderAttackAs, AWorkingFolderSwappedForALinkWhileCallsRunIsNeverEntered) {
    const uid_t caller = GetParam().uid;
    const std::string team = dir_.file("team");
    fs::create_directory(team);
    chmod(team.c_str(), 0777);
    const std::string working = team + "/OrvaneSettingsFileConverter-" + std::to_string(caller);
    // The attacker's folder holds a forged file at every working name.
    const std::string lair = dir_.file("lair");
    fs::create_directory(lair);
    test::SettingsFileContent forged;
    forged.deviceName = "FORGED";
    for (const auto& [name, version] : {std::pair<const char*, const char*>{"tank.set", "2.15"},
                                        {"tank_2_15.set", "2.16"},
                                        {"tank_2_15_2_16.set", "2.17"}}) {
        forged.version = version;
        test::writeSettingsFile(lair + "/" + name, forged);
    }
    chmod(lair.c_str(), 0777);
    chown(lair.c_str(), kAttacker, kAttacker);
    // What the folder holds: each name with its bytes (a folder: none).
    auto contents = [&lair] {
        std::map<std::string, ByteVector> found;
        for (const auto& entry : fs::directory_iterator(lair)) {
            found[entry.path().filename().string()] =
                entry.is_regular_file() ? test::readBytes(entry.path().string()) : ByteVector{};
        }
        return found;
    };
    const std::map<std::string, ByteVector> planted = contents();
    const std::string out = dir_.file("out/tank.set");
    precious(caller);
    ASSERT_EQ(convertAs(caller, out, team).code, 0);  // the working folder is there

    test::ChildProcess attacker(
        [&]() -> int {
            const std::string stolen = team + "/stolen";
            for (;;) {
                if (rename(working.c_str(), stolen.c_str()) == 0) {
                    (void)symlink(lair.c_str(), working.c_str());
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    (void)unlink(working.c_str());
                    (void)rename(stolen.c_str(), working.c_str());
                }
                std::this_thread::sleep_for(std::chrono::microseconds(700));
            }
        },
        as(kAttacker));

    constexpr int kCalls = 150;
    int delivered = 0;
    int refused = 0;
    for (int i = 0; i < kCalls; ++i) {
        fs::remove(out);
        const Outcome outcome = convertAs(caller, out, team);
        if (outcome.code == 0) {
            ++delivered;
            EXPECT_EQ(test::readBytes(out), expected_) << "call " << i;
        } else {
            ++refused;
            EXPECT_EQ(outcome.errors.rfind("working folder " + working + ": ", 0), 0u)
                << "call " << i << ": " << outcome.errors;
            EXPECT_FALSE(fs::exists(out)) << "call " << i;
        }
    }
    attacker.kill();
    attacker.wait();
    EXPECT_EQ(contents(), planted);
    std::cout << delivered << " of " << kCalls << " calls delivered, " << refused
              << " refused naming the working folder\n";
    RecordProperty("delivered", delivered);
}

// What protected_regular refuses, checked by the library itself: in a shared
// folder a file or FIFO of another user, or a hard link, at the log or at the
// output is never written to, replaced or given to anybody.
TEST_P(ConvertUnderAttackAs, AFileOrHardLinkOfAnotherUserAtTheLogOrTheOutputIsRefused) {
    const uid_t caller = GetParam().uid;
    struct Plant {
        const char* what;
        const char* at;
        std::string errors;  // after the path
    };
    const std::string log = shared("convert_log.log");
    const std::string output = shared("result.set");
    const Plant plants[] = {
        {"file", "convert_log.log", " for writing: belongs to another user in a shared folder"},
        {"hard link", "convert_log.log", " for writing: a hard link in a shared folder"},
        {"fifo", "convert_log.log", " for writing: not a regular file"},
        {"file", "result.set", ": belongs to another user in a shared folder"},
        {"hard link", "result.set", ": a hard link in a shared folder"},
    };
    for (const Plant& plant : plants) {
        fs::remove_all(shared());
        fs::create_directory(shared());
        chmod(shared().c_str(), 01777);
        const std::string victim = precious(caller);
        const std::string at = shared(plant.at);
        const std::string what = std::string(plant.what) + " at " + plant.at;
        if (std::string(plant.what) == "hard link") {
            ASSERT_EQ(link(victim.c_str(), at.c_str()), 0) << what;
        } else {
            ASSERT_EQ(runAs(kAttacker,
                            [&] {
                                if (std::string(plant.what) == "fifo") {
                                    return mkfifo(at.c_str(), 0666);
                                }
                                const int file = open(at.c_str(), O_CREAT | O_WRONLY, 0666);
                                return file >= 0 ? close(file) : 1;
                            }),
                      0)
                << what;
        }

        const Outcome outcome = convertAs(caller, output);
        EXPECT_EQ(outcome.code, 1) << what;
        const std::string prefix = at == log ? "Failed opening file " : "copyFile: can't write ";
        EXPECT_EQ(outcome.errors, prefix + at + plant.errors) << what;
        EXPECT_EQ(test::readBytes(victim), kPrecious) << what;
        struct stat status {};
        ASSERT_EQ(lstat(at.c_str(), &status), 0) << what;
        if (std::string(plant.what) == "file") {
            EXPECT_EQ(status.st_uid, kAttacker) << what;
            EXPECT_EQ(status.st_size, 0) << what;
        }
        if (at == log) {
            EXPECT_FALSE(fs::exists(output)) << what;
        }
    }
}

// What protected_symlinks refuses: a link of another user in a shared folder
// is not followed as a folder of the output's path either.
TEST_P(ConvertUnderAttackAs, AFolderLinkOfAnotherUserInTheOutputsPathIsNeverFollowed) {
    const uid_t caller = GetParam().uid;
    const std::string victim = precious(caller);
    plantLinks({"mydir"}, dir_.file("victim"));
    const std::string out = shared("mydir/result.set");
    const Outcome outcome = convertAs(caller, out);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.errors, "Failed opening file " + shared("mydir/convert_log.log") +
                                  " for writing: a symbolic link of another user in a shared "
                                  "folder: " +
                                  shared("mydir"));
    EXPECT_EQ(test::readBytes(victim), kPrecious);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.file("victim"))) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"errors.txt", "precious.set"}));
}

// An ordinary user's output that may be written, in a folder that may not
// (0555): the output is replaced as a whole, which needs the folder, and the
// message says so rather than blaming the file.
TEST_F(ConvertUnderAttack, AWritableOutputInAFolderThatIsNotSaysWhy) {
    const std::string folder = dir_.file("locked");
    fs::create_directory(folder);
    const std::string out = folder + "/tank.set";
    const std::string log = folder + "/convert_log.log";
    for (const std::string& file : {out, log}) {
        test::writeBytes(file, kPrecious);
        chmod(file.c_str(), 0666);
        chown(file.c_str(), kUser, kUser);
    }
    chown(folder.c_str(), kUser, kUser);
    chmod(folder.c_str(), 0555);

    const Outcome outcome = convertAs(kUser, out);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.errors,
              "copyFile: can't write " + out +
                  ": its folder is not writable: the output is replaced as a whole");
    EXPECT_EQ(test::readBytes(out), kPrecious);
}

INSTANTIATE_TEST_SUITE_P(Callers, ConvertUnderAttackAs,
                         ::testing::Values(Caller{"Root", 0}, Caller{"User", kUser}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orvane

#endif
