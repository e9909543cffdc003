// What the tools take from the core: its writer against the tests' own.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "ConversionFolders.h"
#include "CoreForTools.h"
#include "Setconvert.h"
#include "SettingsFileFixture.h"
#include "TestNames.h"

namespace orvane {
namespace {

using test::SettingsFileContent;

// One file to build with both writers. An empty extraHeaderInfo and a measInfoLength of 0 are
// cases of their own.
struct WriterCase {
    const char* version;
    const char* extraHeaderInfo;
    std::size_t measInfoLength;
};

void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.version; }

class CoreWriter : public ::testing::TestWithParam<WriterCase> {};

// The core's writer makes, byte for byte, the file that the tests' writer
// (which follows the layout on its own) makes of the same content.
TEST_P(CoreWriter, WritesTheFileTheTestsWriterWrites) {
    const WriterCase& c = GetParam();
    SettingsFileContent content;
    content.version = c.version;
    content.deviceName = "MIXER EAST";
    content.deviceId = "0042";
    content.extraHeaderInfo = c.extraHeaderInfo;
    content.measInfoLength = c.measInfoLength;
    const ByteVector expected = test::buildSettingsFile(content);

    const std::optional<toolkit::VersionFacts> version = toolkit::findVersion(c.version);
    // Stops here for an unknown version; the lines below read through the optional, which must
    // hold a value.
    ASSERT_TRUE(version);
    const std::size_t blockEnd = version->measInfoOffset;
    const auto checksumWidth = static_cast<std::size_t>(version->checksumWidth);
    // The checksum is not handed over, so the core's writer has to work it out itself, and the
    // comparison at the end covers it.
    toolkit::NewSettingsFile file;
    file.version = c.version;
    file.deviceName = content.deviceName;
    file.deviceId = content.deviceId;
    file.extraHeaderInfo = content.extraHeaderInfo;
    const auto blockStart = static_cast<std::size_t>(version->headerSize);
    // The settings block runs from the end of the header to measInfoOffset and ends with its
    // checksum, which is cut off here. For N1.03 that leaves 407 - 2 = 405 bytes.
    file.settings.assign(expected.begin() + static_cast<std::ptrdiff_t>(blockStart),
                         expected.begin() + static_cast<std::ptrdiff_t>(blockEnd - checksumWidth));
    // Everything after the block. With a measInfoLength of 0 the range is empty.
    file.measInfo.assign(expected.begin() + static_cast<std::ptrdiff_t>(blockEnd), expected.end());

    test::ConversionFolders folders;
    toolkit::writeSettingsFile(folders.out("written.set"), file);
    EXPECT_EQ(test::readBytes(folders.out("written.set")), expected);
}

// Test names may not contain the dots of a version, so versionCaseName makes them. They must also
// be unique: a second row with the same version would clash.
INSTANTIATE_TEST_SUITE_P(Families, CoreWriter,
                         ::testing::Values(WriterCase{"2.08", "", 32}, WriterCase{"1.77.02", "", 0},
                                           WriterCase{"N1.03", "EXTRA-HEADER", 7},
                                           WriterCase{"2.57", "SHORT", 0},
                                           WriterCase{"3.28", "", 100}),
                         [](const auto& p) { return test::versionCaseName(p.param.version); });

// Each step mends the fault of the one before, so that a new one is met: an unknown version, then
// a block one byte short, then a name one character too long.
TEST(CoreWriter, RefusesWhatNoSettingsFileCanHold) {
    test::ConversionFolders folders;
    const std::string path = folders.out("never.set");
    toolkit::NewSettingsFile file;
    file.version = "2.99";
    EXPECT_THROW(toolkit::writeSettingsFile(path, file), std::invalid_argument);
    file.version = "N1.03";
    file.settings.assign(404, 0);  // one short of 407 - 2
    EXPECT_THROW(toolkit::writeSettingsFile(path, file), std::invalid_argument);
    file.settings.assign(405, 0);
    file.deviceName = std::string(25, 'N');  // readers take 24
    EXPECT_THROW(toolkit::writeSettingsFile(path, file), std::invalid_argument);
    // All three calls used this path, so none of them may have created the file before it threw.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace orvane
