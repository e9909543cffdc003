// A call on a large file holds one block of the file's size at a time,
// whatever its files are named: the blocks of each step go back to the
// system as they go. Linux (the peak resident size of a process is reset
// through /proc); skipped under the sanitizers, whose shadow memory counts
// too.
#include <gtest/gtest.h>

#ifdef __linux__

#    include <algorithm>
#    include <cstddef>
#    include <cstdint>
#    include <fstream>
#    include <ostream>
#    include <string>

#    include "ChildProcess.h"
#    include "ConversionFolders.h"
#    include "FolderNames.h"
#    include "SettingsFileFixture.h"
#    include "TemporaryDirectoryOverride.h"

namespace orvane {
namespace {

constexpr std::size_t kMebibyte = 1024 * 1024;
constexpr std::size_t kMeasInfoBytes = 16 * kMebibyte;
// What a call may add to its process's memory beyond one block of the file.
constexpr std::size_t kAllowance = 8 * kMebibyte;
// Where the measInfo block begins: after the header (50 bytes) and the
// settings data of 2.08 (2626) and of 2.17 (2740).
constexpr std::ptrdiff_t kFrom208 = 50 + 2626;
constexpr std::ptrdiff_t kFrom217 = 50 + 2740;

struct Case {
    const char* name;
    const char* input;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CallMemory : public ::testing::TestWithParam<Case> {};

TEST_P(CallMemory, ACallHoldsOneBlockOfTheFilesSizeAtATime) {
#    ifdef ORVANE_TESTS_UNDER_SANITIZERS
    GTEST_SKIP() << "the sanitizers' shadow memory is resident memory too";
#    endif
    test::ConversionFolders folders;
    test::TemporaryDirectoryOverride temporary(folders.dir().file("tmp"));
    test::SettingsFileContent content;
    content.version = "2.08";  // seven steps, each of which reads the measInfo
    content.measInfoLength = kMeasInfoBytes;
    const std::string in = folders.in(GetParam().input);
    test::writeSettingsFile(in, content);
    const std::string out = folders.out(GetParam().input);
    const std::string report = folders.dir().file("added.txt");

    // In a host process of its own, as a host makes its first call: the
    // test's own heap, shaped by its earlier cases, hides what a fresh one
    // does.
    test::ChildProcess host(test::programBesideThisOne("conversion_worker"),
                            {"peak", in, out, report});
    ASSERT_EQ(host.wait(), 0);
    std::uint64_t added = 0;
    std::ifstream(report) >> added;
    // Each step read its measInfo into the memory the step before left: the
    // output's is the input's, byte for byte.
    const ByteVector input = test::readBytes(in);
    const ByteVector output = test::readBytes(out);
    ASSERT_EQ(input.size() - kFrom208, output.size() - kFrom217);
    EXPECT_TRUE(std::equal(input.begin() + kFrom208, input.end(), output.begin() + kFrom217));
    EXPECT_LE(added, kMeasInfoBytes + kAllowance)
        << "the call added " << added / kMebibyte << " MiB for a measInfo of "
        << kMeasInfoBytes / kMebibyte << " MiB";
}

const Case kCases[] = {
    {"AShortName", "t.set"},
    {"ANameAsUsersGiveIt", "Tank North 2 - service visit 2026-11-03.set"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, CallMemory, ::testing::ValuesIn(kCases),
                         [](const auto& input) { return std::string(input.param.name); });

}  // namespace
}  // namespace orvane

#endif
