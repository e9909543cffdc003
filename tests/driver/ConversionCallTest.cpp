// The conversion call of the core, which the tools use, against the export
// that host programs call: the same output, log records, result text and
// standard-error text for every kind of outcome, and the outcome's reason as
// a value.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ExportCall.h"
#include "SettingsFileFixture.h"
#include "driver/ConversionCall.h"
#include "settingsfile/SettingsFileProblem.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::SettingsFileContent;

// Runs the same conversion twice over the same paths, first through the export and then through
// convertSettingsFile, and compares success, result text, standard error, output bytes and log
// records. Each case supplies the input and the failure and problem expected of the outcome. The
// fixture lays out the files, and collect() must run between the two calls, since it both gathers
// what a call left and clears it for the next. A separate test covers a log that cannot be opened,
// where the texts are compared directly.
struct CallCase {
    const char* name;
    std::optional<ByteVector> input;  // nullopt: no input file
    bool outputIsAFolder;
    ConversionFailure failure;
    SettingsFileProblem problem;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the struct's raw bytes.
void PrintTo(const CallCase& c, std::ostream* out) { *out << c.name; }

// A keep of 0 means the whole file, not an empty one; 62 leaves the first 62 bytes. A keep beyond
// the file's size would pad it with zeros.
ByteVector fileOf(const std::string& version, std::size_t keep = 0,
                  const char* versionField = nullptr) {
    SettingsFileContent content;
    content.version = version;
    if (versionField != nullptr) content.versionField = versionField;
    ByteVector bytes = test::buildSettingsFile(content);
    if (keep != 0) bytes.resize(keep);
    return bytes;
}

// Needs at least 201 bytes, as the index is unchecked. XOR with 0x40 flips one bit, so the byte is
// sure to change: 0x01 becomes 0x41.
ByteVector withFlippedByte(ByteVector bytes) {
    bytes[200] ^= 0x40;
    return bytes;
}

// What a call left behind and said.
struct Seen {
    bool succeeded = false;
    std::string resultText;
    std::string standardError;
    // Empty when no regular file stands at the output path, which differs from an output of zero
    // bytes.
    std::optional<ByteVector> output;
    std::vector<test::LogRecord> records;
};

class ConversionCallAgainstExport : public test::ExportCall,
                                    public ::testing::WithParamInterface<CallCase> {
  protected:
    void SetUp() override {
        if (GetParam().input) test::writeBytes(inPath(), *GetParam().input);
        if (GetParam().outputIsAFolder) fs::create_directories(outPath());
    }

    Seen collect() {
        Seen seen;
        // False for a missing path and for a folder alike, so the folder case records no output
        // and its folder stays in place for the second call.
        if (fs::is_regular_file(outPath())) seen.output = test::readBytes(outPath());
        seen.records = logRecords();
        // The next call starts from the same folders.
        if (fs::is_regular_file(outPath())) fs::remove(outPath());
        // Otherwise the first call's log would still be there when the second call's records are
        // read.
        fs::remove(logFile());
        return seen;
    }
};

TEST_P(ConversionCallAgainstExport, GivesWhatTheExportGives) {
    Seen exported;
    exported.succeeded = call(inPath(), outPath()) == 0;
    exported.resultText = exported.succeeded ? resultText() : "";
    exported.standardError = stderr_;
    const Seen afterExport = collect();

    const ConversionOutcome outcome = convertSettingsFile({inPath(), outPath(), {}, {}, {}});
    const Seen afterCall = collect();
    std::string standardError;
    // Joined without separators, so the reports in their order must add up to the export's exact
    // text.
    for (const auto& report : outcome.reports) standardError += report.text;

    EXPECT_EQ(outcome.succeeded(), exported.succeeded);
    EXPECT_EQ(outcome.succeeded() ? outcome.resultText() : "", exported.resultText);
    EXPECT_EQ(standardError, exported.standardError);
    EXPECT_EQ(afterCall.output, afterExport.output);
    EXPECT_EQ(afterCall.records, afterExport.records);
    // Two empty logs would compare equal and prove nothing.
    ASSERT_FALSE(afterCall.records.empty());

    EXPECT_EQ(outcome.failure, GetParam().failure);
    EXPECT_EQ(outcome.problem, GetParam().problem);
    EXPECT_FALSE(outcome.diskFull);
    if (outcome.failure == ConversionFailure::CannotWrite) {
        EXPECT_EQ(outcome.failedFile, outPath());
    }
}

// The missing input expects the same failure and problem as the unknown version; only the
// comparison with the export covers its texts.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConversionCallAgainstExport,
    ::testing::Values(CallCase{"converted", fileOf("2.15"), false, ConversionFailure::None,
                               SettingsFileProblem::None},
                      CallCase{"newest", fileOf("2.17"), false, ConversionFailure::None,
                               SettingsFileProblem::None},
                      CallCase{"unknown version", fileOf("2.15", 0, "2.99"), false,
                               ConversionFailure::Refused, SettingsFileProblem::UnknownVersion},
                      CallCase{"wrong checksum", withFlippedByte(fileOf("2.15")), false,
                               ConversionFailure::Refused, SettingsFileProblem::WrongChecksum},
                      CallCase{"header only", fileOf("N1.05", 62), false,
                               ConversionFailure::Refused,
                               SettingsFileProblem::IncompleteSettingsData},
                      CallCase{"missing input", std::nullopt, false, ConversionFailure::Refused,
                               SettingsFileProblem::UnknownVersion},
                      CallCase{"output is a folder", fileOf("2.15"), true,
                               ConversionFailure::CannotWrite, SettingsFileProblem::None}),
    [](const auto& param) {
        // GoogleTest allows only letters, digits and underscores here, so "wrong checksum" becomes
        // "wrong_checksum". Names must stay unique after the replacement.
        std::string name = param.param.name;
        for (char& ch : name) {
            // The cast matters because isalnum is undefined for negative char values other than
            // EOF.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// A call that cannot even open its log has nothing in the log: the outcome
// says why, as the export says it on standard error.
using ConversionCall = test::ExportCall;

TEST_F(ConversionCall, ThatCannotOpenItsLogSaysWhyInTheOutcome) {
    test::writeSettingsFile(inPath(), SettingsFileContent{});
    const std::string blocked = folders_.dir().file("blocked");
    test::writeBytes(blocked, ByteVector{'x'});
    const std::string out = blocked + "/tank.set";  // a file stands where the folder belongs

    const int code = call(inPath(), out);
    const ConversionOutcome outcome = convertSettingsFile({inPath(), out, {}, {}, {}});
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.failure, ConversionFailure::Other);
    // Stops the test here on a mismatch, since reports[0] below needs an element.
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_EQ(outcome.reports[0].text, stderr_);
    EXPECT_EQ(outcome.message, stderr_);
}

}  // namespace
}  // namespace orvane
