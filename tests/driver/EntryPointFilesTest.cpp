// What stands at the paths of a call, through the export: the output keeps
// what its owner set up or is refused and left alone, FIFOs and devices are
// refused at once, links are never written through, and nothing of the
// library's own stays behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "ExportCall.h"
#include "SettingsFileFixture.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <fcntl.h>
#    include <sys/file.h>
#    include <sys/stat.h>
#    include <sys/sysmacros.h>
#    include <unistd.h>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::newFilesIn;
using Clock = std::chrono::steady_clock;
using test::failureTail;
using test::tail;

const ByteVector kOld{'o', 'l', 'd'};

// A call with a 2.15 input, tank.set, and the conversion it gives.
class ConvertInto : public test::ExportCall {
  protected:
    void SetUp() override {
        test::SettingsFileContent content;
        content.version = "2.15";
        writeInput(content);
        ASSERT_EQ(call(inPath(), dir_.file("converted.set")), 0) << stderr_;
        converted_ = test::readBytes(dir_.file("converted.set"));
    }

    // The call returned 1 with `message`, left the buffer alone and logged
    // the failure as a failed call does.
    void expectRefused(const std::string& message) {
        EXPECT_EQ(stderr_, message);
        EXPECT_TRUE(resultUntouched());
        EXPECT_EQ(tail(logRecords(), 6), failureTail(message));
    }

    ByteVector converted_;
};

#ifndef _WIN32

bool runningAsRoot() { return geteuid() == 0; }

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
}

std::string linkText(const std::string& path) {
    char text[4096];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    return length < 0 ? std::string() : std::string(text, static_cast<std::size_t>(length));
}

void writeWithMode(const std::string& path, const ByteVector& bytes, mode_t mode) {
    test::writeBytes(path, bytes);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// An output target: what a case puts at the output path (in the output's
// folder `out/`, with `dir` for anything beside it), what the call gives, and
// what must stand there afterwards.
struct OutputTarget {
    const char* name;
    bool needsRoot;
    std::function<void(const std::string& out, const std::string& dir)> prepare;
    int result;
    const char* reason;  // after "copyFile: can't write <out>: ", or null
    std::function<void(const std::string& out, const std::string& dir, const ByteVector& converted)>
        check;
};

void PrintTo(const OutputTarget& c, std::ostream* out) { *out << c.name; }

class ConvertIntoOutputTarget : public ConvertInto,
                                public ::testing::WithParamInterface<OutputTarget> {};

TEST_P(ConvertIntoOutputTarget, IsLeftAsItsOwnerSetItUpOrRefused) {
    const OutputTarget& c = GetParam();
    if (c.needsRoot && !runningAsRoot()) {
        GTEST_SKIP() << "needs root (another owner, mknod)";
    }
    const std::string out = outPath();
    fs::create_directories(dir_.file("elsewhere"));
    c.prepare(out, dir_.path());

    EXPECT_EQ(call(inPath(), out), c.result) << stderr_;
    if (c.result != 0) {
        expectRefused(c.reason != nullptr ? "copyFile: can't write " + out + ": " + c.reason
                                          : "not a regular file: " + out);
    }
    c.check(out, dir_.path(), converted_);
    EXPECT_TRUE(newFilesIn(dir_.file("out")).empty());
    EXPECT_TRUE(newFilesIn(dir_.file("elsewhere")).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Linux, ConvertIntoOutputTarget,
    ::testing::Values(
        OutputTarget{
            "SymbolicLink", false,
            [](const std::string& out, const std::string& dir) {
                writeWithMode(dir + "/elsewhere/real.set", kOld, 0640);
                ASSERT_EQ(symlink("../elsewhere/real.set", out.c_str()), 0);
            },
            0, nullptr,
            [](const std::string& out, const std::string& dir, const ByteVector& converted) {
                EXPECT_TRUE(S_ISLNK(modeOf(out)));
                EXPECT_EQ(linkText(out), "../elsewhere/real.set");
                EXPECT_EQ(test::readBytes(dir + "/elsewhere/real.set"), converted);
                EXPECT_EQ(modeOf(dir + "/elsewhere/real.set") & 07777, 0640u);
            }},
        OutputTarget{"LinkToAMissingFile", false,
                     [](const std::string& out, const std::string&) {
                         ASSERT_EQ(symlink("../elsewhere/none.set", out.c_str()), 0);
                     },
                     1, "a symbolic link to a missing file",
                     [](const std::string& out, const std::string& dir, const ByteVector&) {
                         EXPECT_EQ(linkText(out), "../elsewhere/none.set");
                         EXPECT_FALSE(fs::exists(dir + "/elsewhere/none.set"));
                     }},
        OutputTarget{
            "ReadOnlyFile", false,
            [](const std::string& out, const std::string&) { writeWithMode(out, kOld, 0444); }, 1,
            "read-only",
            [](const std::string& out, const std::string&, const ByteVector&) {
                EXPECT_EQ(test::readBytes(out), kOld);
                EXPECT_EQ(modeOf(out) & 07777, 0444u);
            }},
        OutputTarget{
            "Mode0640", false,
            [](const std::string& out, const std::string&) { writeWithMode(out, kOld, 0640); }, 0,
            nullptr,
            [](const std::string& out, const std::string&, const ByteVector& converted) {
                EXPECT_EQ(test::readBytes(out), converted);
                EXPECT_EQ(modeOf(out) & 07777, 0640u);
            }},
        OutputTarget{"AnotherOwnersFile", true,
                     [](const std::string& out, const std::string&) {
                         writeWithMode(out, kOld, 0664);
                         ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
                     },
                     0, nullptr,
                     [](const std::string& out, const std::string&, const ByteVector& converted) {
                         EXPECT_EQ(test::readBytes(out), converted);
                         struct stat status {};
                         ASSERT_EQ(stat(out.c_str(), &status), 0);
                         EXPECT_EQ(status.st_uid, 65534u);
                         EXPECT_EQ(status.st_gid, 65534u);
                         EXPECT_EQ(status.st_mode & 07777, 0664u);
                     }},
        OutputTarget{"DeviceNode", true,
                     [](const std::string& out, const std::string&) {
                         // The numbers of /dev/null, made in the test's own folder.
                         ASSERT_EQ(mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                     },
                     1, nullptr,
                     [](const std::string& out, const std::string&, const ByteVector&) {
                         struct stat status {};
                         ASSERT_EQ(lstat(out.c_str(), &status), 0);
                         EXPECT_TRUE(S_ISCHR(status.st_mode));
                         EXPECT_EQ(status.st_rdev, makedev(1, 3));
                     }},
        OutputTarget{"Fifo", false,
                     [](const std::string& out, const std::string&) {
                         ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
                     },
                     1, nullptr,
                     [](const std::string& out, const std::string&, const ByteVector&) {
                         EXPECT_TRUE(S_ISFIFO(modeOf(out)));
                     }},
        OutputTarget{"FolderAtTheFormerPartialName", false,
                     [](const std::string& out, const std::string&) {
                         fs::create_directory(out + ".partial");
                         test::writeBytes(out, kOld);
                     },
                     0, nullptr,
                     [](const std::string& out, const std::string&, const ByteVector& converted) {
                         EXPECT_EQ(test::readBytes(out), converted);
                         EXPECT_TRUE(fs::is_directory(out + ".partial"));
                     }},
        OutputTarget{"AnotherUsersFileAtTheFormerPartialName", true,
                     [](const std::string& out, const std::string&) {
                         writeWithMode(out + ".partial", kOld, 0644);
                         ASSERT_EQ(chown((out + ".partial").c_str(), 65534, 65534), 0);
                     },
                     0, nullptr,
                     [](const std::string& out, const std::string&, const ByteVector& converted) {
                         EXPECT_EQ(test::readBytes(out), converted);
                         EXPECT_EQ(test::readBytes(out + ".partial"), kOld);
                     }}),
    [](const auto& param) { return std::string(param.param.name); });

// A FIFO where the call reads or writes: refused at once, and the process's
// next call works (a call that waited on it would hold the call lock for
// ever, and the test would not end).
struct FifoCase {
    const char* name;
    const char* workingName;  // the working file it stands at; the input when null
};

void PrintTo(const FifoCase& c, std::ostream* out) { *out << c.name; }

class ConvertWithAFifo : public ConvertInto, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(ConvertWithAFifo, IsRefusedAtOnceAndTheNextCallWorks) {
    const char* workingName = GetParam().workingName;
    const std::string fifo = workingName != nullptr ? working(workingName) : inPath("fifo.set");
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test::writeBytes(outPath(), kOld);

    EXPECT_EQ(call(workingName != nullptr ? inPath() : fifo, outPath()), 1);
    expectRefused("not a regular file: " + fifo);
    EXPECT_EQ(test::readBytes(outPath()), kOld);
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));

    ASSERT_EQ(unlink(fifo.c_str()), 0);
    EXPECT_EQ(call(inPath(), outPath()), 0) << stderr_;
    EXPECT_EQ(test::readBytes(outPath()), converted_);
}

INSTANTIATE_TEST_SUITE_P(Paths, ConvertWithAFifo,
                         ::testing::Values(FifoCase{"AsInput", nullptr},
                                           FifoCase{"AtTheFirstWorkingPath", "tank.set"},
                                           FifoCase{"AtTheSecondWorkingPath", "tank_2_15.set"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ConvertInto, ALinkAtAWorkingPathIsReplacedAndNeverWrittenThrough) {
    const std::string victim = dir_.file("victim.set");
    test::writeBytes(victim, kOld);
    fs::remove(working("tank_2_15.set"));
    ASSERT_EQ(symlink(victim.c_str(), working("tank_2_15.set").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (working("tank.set") + ".partial").c_str()), 0);

    EXPECT_EQ(call(inPath(), outPath()), 0) << stderr_;
    EXPECT_EQ(test::readBytes(victim), kOld);
    EXPECT_EQ(test::readBytes(outPath()), converted_);
    EXPECT_TRUE(S_ISREG(modeOf(working("tank_2_15.set"))));
    // Working files hold a customer's settings: for the caller's eyes only.
    EXPECT_EQ(modeOf(working("tank_2_15.set")) & 07777, 0600u);
    EXPECT_EQ(modeOf(working("tank.set")) & 07777, 0600u);
}

TEST_F(ConvertInto, ALinkOrFifoAtTheLogIsRefusedBeforeAnythingIsWritten) {
    const std::string victim = dir_.file("victim.log");
    test::writeBytes(victim, kOld);
    fs::remove_all(folders_.workingFolder());
    ASSERT_EQ(symlink(victim.c_str(), logFile().c_str()), 0);

    EXPECT_EQ(call(inPath(), outPath()), 1);
    EXPECT_EQ(stderr_, "Failed opening file " + logFile() + " for writing: is a symbolic link");
    EXPECT_TRUE(resultUntouched());
    EXPECT_EQ(test::readBytes(victim), kOld);
    EXPECT_FALSE(fs::exists(outPath()));
    EXPECT_TRUE(workingFiles().empty());

    ASSERT_EQ(unlink(logFile().c_str()), 0);
    ASSERT_EQ(mkfifo(logFile().c_str(), 0600), 0);
    EXPECT_EQ(call(inPath(), outPath()), 1);
    EXPECT_EQ(stderr_, "Failed opening file " + logFile() + " for writing: not a regular file");
}

#else  // _WIN32

DWORD attributesOf(const std::string& path) { return GetFileAttributesA(path.c_str()); }

TEST_F(ConvertInto, AReadOnlyOutputIsRefusedAndLeftAlone) {
    test::writeBytes(outPath(), kOld);
    SetFileAttributesA(outPath().c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(call(inPath(), outPath()), 1);
    expectRefused("copyFile: can't write " + outPath() + ": read-only");
    EXPECT_EQ(test::readBytes(outPath()), kOld);
    EXPECT_NE(attributesOf(outPath()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesA(outPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(newFilesIn(dir_.file("out")).empty());
}

TEST_F(ConvertInto, AnOutputKeepsItsAttributes) {
    test::writeBytes(outPath(), kOld);
    SetFileAttributesA(outPath().c_str(), FILE_ATTRIBUTE_HIDDEN);

    EXPECT_EQ(call(inPath(), outPath()), 0) << stderr_;
    EXPECT_EQ(test::readBytes(outPath()), converted_);
    EXPECT_NE(attributesOf(outPath()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(ConvertInto, ADeviceOrPipeIsRefusedAtOnce) {
    const std::string pipeName =
        "\\\\.\\pipe\\orvane-test-" + std::to_string(GetCurrentProcessId());
    HANDLE pipe =
        CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    test::writeBytes(outPath(), kOld);

    EXPECT_EQ(call(pipeName, outPath()), 1);
    expectRefused("not a regular file: " + pipeName);
    CloseHandle(pipe);

    // NUL in any folder is the device.
    const std::string device = dir_.file("out") + "\\NUL";
    EXPECT_EQ(call(inPath(), device), 1);
    expectRefused("not a regular file: " + device);
    EXPECT_EQ(test::readBytes(outPath()), kOld);
    EXPECT_EQ(call(inPath(), outPath()), 0) << stderr_;
}

// Another program (a virus scanner, the search indexer) holds the output open
// without delete sharing while the call wants to replace it.
class ConvertIntoAHeldOutput : public ConvertInto {
  protected:
    // Holds the output from now on, for `length` or until release().
    void hold(std::chrono::milliseconds length, DWORD sharing = FILE_SHARE_READ) {
        test::writeBytes(outPath(), kOld);
        HANDLE file = CreateFileA(outPath().c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        holder_ = std::thread([this, file, length] {
            const auto end = Clock::now() + length;
            while (Clock::now() < end && !released_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            CloseHandle(file);
        });
    }
    void release() {
        released_ = true;
        if (holder_.joinable()) holder_.join();
    }
    void TearDown() override { release(); }

    std::thread holder_;
    std::atomic<bool> released_{false};
};

TEST_F(ConvertIntoAHeldOutput, WaitsOutAShortHold) {
    hold(std::chrono::milliseconds(200));
    EXPECT_EQ(call(inPath(), outPath()), 0) << stderr_;
    release();
    EXPECT_EQ(test::readBytes(outPath()), converted_);
    EXPECT_TRUE(newFilesIn(dir_.file("out")).empty());
}

TEST_F(ConvertIntoAHeldOutput, GivesUpWhenTheHoldLasts) {
    // Held until the call has returned: a call that waited for the holder
    // would never return.
    hold(std::chrono::hours(1));
    EXPECT_EQ(call(inPath(), outPath()), 1);
    release();
    expectRefused("copyFile: can't write " + outPath() + ": in use by another program");
    EXPECT_EQ(test::readBytes(outPath()), kOld);
    EXPECT_TRUE(newFilesIn(dir_.file("out")).empty());
}

// A program that lets others delete the file, but holds it open: Windows
// lets the file be opened for deleting, and refuses only the move over it.
TEST_F(ConvertIntoAHeldOutput, SaysInUseAlsoWhenTheHolderSharesDeleteAccess) {
    hold(std::chrono::hours(1), FILE_SHARE_READ | FILE_SHARE_DELETE);
    const int code = call(inPath(), outPath());
    release();
    if (code == 0) {
        // A system that replaces a file open with delete access shared (as
        // POSIX rename does) delivers the conversion.
        EXPECT_EQ(test::readBytes(outPath()), converted_);
    } else {
        expectRefused("copyFile: can't write " + outPath() + ": in use by another program");
        EXPECT_EQ(test::readBytes(outPath()), kOld);
    }
    EXPECT_TRUE(newFilesIn(dir_.file("out")).empty());
}

#endif

// What the record of an output's new file holds: the absolute path of the
// output's folder (on Windows in UTF-16, as the system names it).
ByteVector recordOf(const std::string& folder) {
#ifdef _WIN32
    const std::wstring path = fs::absolute(folder).wstring();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(path.data());
    return ByteVector(bytes, bytes + path.size() * sizeof(wchar_t));
#else
    const std::string path = fs::canonical(folder).string();
    return ByteVector(path.begin(), path.end());
#endif
}

// A record held as a live writer holds it: locked (Linux), open for writing
// without sharing (Windows).
class HeldRecord {
  public:
    explicit HeldRecord(const std::string& path) {
#ifdef _WIN32
        handle_ = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
        held_ = handle_ != INVALID_HANDLE_VALUE;
#else
        descriptor_ = open(path.c_str(), O_RDONLY);
        held_ = descriptor_ >= 0 && flock(descriptor_, LOCK_EX) == 0;
#endif
    }
    ~HeldRecord() {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#else
        if (descriptor_ >= 0) close(descriptor_);
#endif
    }
    HeldRecord(const HeldRecord&) = delete;
    HeldRecord& operator=(const HeldRecord&) = delete;
    bool held() const { return held_; }

  private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int descriptor_ = -1;
#endif
    bool held_ = false;
};

TEST_F(ConvertInto, RemovesWhatAKilledCallLeftButNotWhatALiveOneHolds) {
    // As killed calls leave them: new files in out/ (a regular file, and a
    // folder that is not the library's) with their records in the working
    // folder, which nobody holds; and a live writer's, whose record this
    // process holds.
    const std::string records = working(".~sfc.outputs");
    fs::create_directories(records);
    const std::string gone = ".~sfc.7ffffff0.00000001";
    const std::string alive = ".~sfc.7ffffff0.00000002";
    const std::string folder = ".~sfc.7ffffff0.00000003";
    for (const std::string& name : {gone, alive, folder}) {
        test::writeBytes((fs::path(records) / name).string(), recordOf(dir_.file("out")));
    }
    test::writeBytes(dir_.file("out/" + gone), kOld);
    test::writeBytes(dir_.file("out/" + alive), kOld);
    fs::create_directory(dir_.file("out/" + folder));
    const HeldRecord held((fs::path(records) / alive).string());
    ASSERT_TRUE(held.held());

    EXPECT_EQ(call(inPath(), outPath()), 0) << stderr_;
    EXPECT_FALSE(fs::exists(dir_.file("out/" + gone)));
    EXPECT_TRUE(fs::exists(dir_.file("out/" + alive)));
    EXPECT_TRUE(fs::is_directory(dir_.file("out/" + folder)));
    EXPECT_EQ(newFilesIn(folders_.workingFolder()),
              (std::set<std::string>{".~sfc.outputs/" + alive}));
}

}  // namespace
}  // namespace orvane
