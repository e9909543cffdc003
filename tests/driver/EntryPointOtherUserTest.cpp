// Another local user attacks the calls through a shared temporary folder (a
// sticky folder that everybody may write, as /tmp is): links planted at the
// working paths, at the names the library once wrote beside them and at the
// log, and a loop that keeps rewriting a working file. The caller is root or
// an ordinary user. Whatever happens, no file outside the attacker's own is
// changed, and a call delivers its own conversion or fails with a clear
// error. Needs root (to act as the other users); skipped otherwise.
#include <gtest/gtest.h>

#ifndef _WIN32

#    include <fcntl.h>
#    include <grp.h>
#    include <signal.h>
#    include <sys/stat.h>
#    include <sys/wait.h>
#    include <unistd.h>

#    include <cstring>
#    include <filesystem>
#    include <functional>
#    include <string>
#    include <thread>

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

// Runs `action` in a child process as `uid`; its exit status.
int runAs(uid_t uid, const std::function<int()>& action) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) {
            _exit(100);
        }
        _exit(action());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    Outcome convertAs(uid_t caller, const std::string& out) {
        const test::TemporaryDirectoryOverride temp(shared());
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

TEST_P(ConvertUnderAttackAs, ALinkAtAWorkingPathIsNeverWrittenThrough) {
    const uid_t caller = GetParam().uid;
    for (const char* working : {"tank.set", "tank_2_15.set", "tank_2_15_2_16.set"}) {
        fs::remove_all(shared());
        fs::create_directory(shared());
        chmod(shared().c_str(), 01777);
        const std::string victim = precious(caller);
        plantLinks({working}, victim);
        const std::string out = dir_.file("out/tank.set");
        test::writeBytes(out, kPrecious);
        chown(out.c_str(), caller, caller);

        const Outcome outcome = convertAs(caller, out);
        EXPECT_EQ(test::readBytes(victim), kPrecious) << working;
        if (caller == 0) {
            EXPECT_EQ(outcome.code, 0) << working << ": " << outcome.errors;
            EXPECT_EQ(test::readBytes(out), expected_) << working;
            continue;
        }
        EXPECT_EQ(outcome.code, 1) << working;
        const std::string operation =
            std::string(working) == "tank.set" ? "copyFile" : "SettingsFileConverter writeToFile";
        EXPECT_EQ(outcome.errors, operation + ": can't write " + shared(working) +
                                      ": the name belongs to another user in a shared folder");
        EXPECT_EQ(test::readBytes(out), kPrecious) << working;
    }
}

TEST_P(ConvertUnderAttackAs, LinksAtTheFormerPartialNamesChangeNothing) {
    const uid_t caller = GetParam().uid;
    const std::string victim = precious(caller);
    plantLinks({"tank.set.partial", "tank_2_15.set.partial", "tank_2_15_2_16.set.partial",
                "result.set.partial"},
               victim);
    const Outcome outcome = convertAs(caller, shared("result.set"));
    EXPECT_EQ(outcome.code, 0) << outcome.errors;
    EXPECT_EQ(test::readBytes(shared("result.set")), expected_);
    EXPECT_EQ(test::readBytes(victim), kPrecious);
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

TEST_P(ConvertUnderAttackAs, ARewriteLoopOnTheLastWorkingFileNeverDeliversTheAttackersFile) {
    constexpr int kCalls = 20;
    const uid_t caller = GetParam().uid;
    const std::string out = dir_.file("out/tank.set");
    precious(caller);
    const std::string last = shared("tank_2_15_2_16.set");
    const ByteVector forged(expected_.size(), 'X');

    // The attacker owns the name first and rewrites it for as long as it can.
    const pid_t attacker = fork();
    if (attacker == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kAttacker) != 0 || setuid(kAttacker) != 0) {
            _exit(100);
        }
        for (;;) {
            const int file = open(last.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (file >= 0) {
                (void)!write(file, forged.data(), forged.size());
                close(file);
            }
            std::this_thread::yield();
        }
    }
    while (!fs::exists(last)) {
        std::this_thread::yield();
    }

    int delivered = 0;
    for (int i = 0; i < kCalls; ++i) {
        const Outcome outcome = convertAs(caller, out);
        if (outcome.code == 0) {
            ++delivered;
            EXPECT_EQ(test::readBytes(out), expected_) << "call " << i;
        } else {
            EXPECT_EQ(outcome.errors, "SettingsFileConverter writeToFile: can't write " + last +
                                          ": the name belongs to another user in a shared folder")
                << "call " << i;
        }
    }
    kill(attacker, SIGKILL);
    waitpid(attacker, nullptr, 0);
    EXPECT_EQ(delivered, caller == 0 ? kCalls : 0);
}

INSTANTIATE_TEST_SUITE_P(Callers, ConvertUnderAttackAs,
                         ::testing::Values(Caller{"Root", 0}, Caller{"User", kUser}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orvane

#endif
