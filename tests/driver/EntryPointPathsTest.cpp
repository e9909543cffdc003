// Paths with characters beyond ASCII, passed to the export as a host passes
// them: narrow texts in the ANSI code page on Windows (code page 1252 here),
// bytes elsewhere. The files must be found and written under the names the
// caller meant, which the test checks through the wide names on Windows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "OrvaneSettingsFileConverter.h"
#include "SettingsFileFixture.h"
#include "TempDir.h"
#include "TemporaryDirectoryOverride.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <unistd.h>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::info;
using test::LogRecord;

#ifdef _WIN32
constexpr const char* kSeparator = "\\";
const std::string kWorkingFolderName = "OrvaneSettingsFileConverter";
#else
constexpr const char* kSeparator = "/";
const std::string kWorkingFolderName = "OrvaneSettingsFileConverter-" + std::to_string(geteuid());
#endif

// One path element: the narrow text a host passes (code page 1252 bytes) and
// the characters it names.
struct Element {
    std::string narrow;
    std::wstring wide;
};

const Element kInFolder{
    "Eingang M\xFC"
    "ller",
    L"Eingang M\u00FCller"};
const Element kOutFolder{"\xD8 Ausgabe", L"\u00D8 Ausgabe"};
const Element kTempFolder{"Temp \x80", L"Temp \u20AC"};
const std::string kStem = "Tank \xD8";
const std::wstring kWideStem = L"Tank \u00D8";

// The file system's own name of a narrow element: its characters on Windows,
// its bytes elsewhere.
fs::path nativeName(const std::string& narrow, const std::wstring& wide) {
#ifdef _WIN32
    (void)narrow;
    return fs::path(wide);
#else
    (void)wide;
    return fs::path(narrow);
#endif
}

fs::path nativeName(const Element& e) { return nativeName(e.narrow, e.wide); }

fs::path nativeSetFile(const std::string& suffix) {
    const std::wstring wideSuffix(suffix.begin(), suffix.end());  // ASCII
    return nativeName(kStem + suffix + ".set", kWideStem + wideSuffix + L".set");
}

std::set<fs::path> namesIn(const fs::path& folder) {
    std::set<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename());
    }
    return names;
}

class ConvertNonAsciiPaths : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        if (GetACP() != 1252) {
            GTEST_SKIP() << "the process's ANSI code page is " << GetACP() << ", not 1252";
        }
#endif
        for (const Element* folder : {&kInFolder, &kOutFolder, &kTempFolder}) {
            fs::create_directory(root() / nativeName(*folder));
        }
    }

    fs::path root() const { return fs::path(dir_.path()); }
    std::string narrow(const Element& folder, const std::string& name = "") const {
        std::string text = dir_.path() + kSeparator + folder.narrow;
        return name.empty() ? text : text + kSeparator + name;
    }

    test::TempDir dir_;
};

TEST_F(ConvertNonAsciiPaths, FindsAndWritesTheFilesWhereTheCallerNamedThem) {
    test::TemporaryDirectoryOverride temp(narrow(kTempFolder));
    test::SettingsFileContent content;
    content.version = "2.15";
    content.deviceName =
        "M\xFC"
        "hle \xD8st";
    const ByteVector input = test::buildSettingsFile(content);
    test::writeBytes(root() / nativeName(kInFolder) / nativeSetFile(""), input);

    const std::string in = narrow(kInFolder, kStem + ".set");
    const std::string out = narrow(kOutFolder, kStem + ".set");
    char result[256];
    std::memset(result, '#', sizeof result);
    testing::internal::CaptureStderr();
    const int code = OrvaneSettingsFileConverter_convert(in.c_str(), out.c_str(), result);
    const std::string errors = testing::internal::GetCapturedStderr();

    ASSERT_EQ(code, 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(std::string(result),
              "Found version: 2.15\nDevice name: M\xFC"
              "hle \xD8st\n"
              "Device id: 7\n\nSuccesfully converted to v2.17");

    // Nothing but the three folders, and in each exactly the files of the call,
    // under the names the caller meant.
    EXPECT_EQ(namesIn(root()), (std::set<fs::path>{nativeName(kInFolder), nativeName(kOutFolder),
                                                   nativeName(kTempFolder)}));
    EXPECT_EQ(namesIn(root() / nativeName(kTempFolder)), (std::set<fs::path>{kWorkingFolderName}));
    const fs::path tempFolder = root() / nativeName(kTempFolder) / kWorkingFolderName;
    // Beside the lock the output's record: on Linux the one record file, on
    // Windows the folder of records.
#ifdef _WIN32
    const fs::path record = ".~sfc.outputs";
#else
    const fs::path record = ".~sfc.output";
#endif
    EXPECT_EQ(namesIn(tempFolder),
              (std::set<fs::path>{nativeSetFile(""), nativeSetFile("_2_15"),
                                  nativeSetFile("_2_15_2_16"), ".~sfc.lock", record}));
    const fs::path outFolder = root() / nativeName(kOutFolder);
    EXPECT_EQ(namesIn(outFolder),
              (std::set<fs::path>{nativeSetFile(""), fs::path("convert_log.log")}));

    EXPECT_EQ(test::readBytes(tempFolder / nativeSetFile("")), input);
    const ByteVector output = test::readBytes(outFolder / nativeSetFile(""));
    EXPECT_EQ(output, test::readBytes(tempFolder / nativeSetFile("_2_15_2_16")));
    EXPECT_EQ(std::string(output.begin() + 39, output.begin() + 43), "2.17");

    // The log holds the texts as the caller gave them.
    const std::vector<LogRecord> records =
        test::readLogRecords(narrow(kOutFolder, "convert_log.log"));
    ASSERT_GE(records.size(), 7u);
    std::string tempDirText = narrow(kTempFolder) + kSeparator + kWorkingFolderName;
#ifdef _WIN32
    tempDirText += kSeparator;
#endif
    const std::vector<LogRecord> header{test::usingDllVersionRecord(),
                                        info("inFileFullPath: " + in),
                                        info("inFileName: " + kStem + ".set"),
                                        info("outPath: " + out),
                                        info("outParentPath: " + narrow(kOutFolder)),
                                        info("tempDirPath: " + tempDirText),
                                        info("Conversion started")};
    EXPECT_EQ(std::vector<LogRecord>(records.begin(), records.begin() + 7), header);
    EXPECT_EQ(records.back(), info("END"));
}

#ifdef _WIN32

// Sets TMP and TEMP to a wide text for the length of a test.
class WideTemporaryDirectoryOverride {
  public:
    explicit WideTemporaryDirectoryOverride(const std::wstring& path) {
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t saved[MAX_PATH];
            const DWORD length = GetEnvironmentVariableW(name, saved, MAX_PATH);
            saved_.push_back({name, std::wstring(saved, length < MAX_PATH ? length : 0)});
            SetEnvironmentVariableW(name, path.c_str());
        }
    }
    ~WideTemporaryDirectoryOverride() {
        for (const auto& [name, value] : saved_) {
            SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
        }
    }
    WideTemporaryDirectoryOverride(const WideTemporaryDirectoryOverride&) = delete;
    WideTemporaryDirectoryOverride& operator=(const WideTemporaryDirectoryOverride&) = delete;

  private:
    std::vector<std::pair<const wchar_t*, std::wstring>> saved_;
};

TEST_F(ConvertNonAsciiPaths, ATemporaryFolderOutsideTheCodePageFailsBeforeAnythingIsWritten) {
    // The working files could not be named in the narrow texts the library
    // works with: "?" would stand for the Cyrillic letter.
    const fs::path cyrillic = root() / fs::path(L"\u0416");
    fs::create_directory(cyrillic);
    test::SettingsFileContent content;
    content.version = "2.15";
    test::writeBytes(root() / nativeName(kInFolder) / nativeSetFile(""),
                     test::buildSettingsFile(content));

    const std::string in = narrow(kInFolder, kStem + ".set");
    const std::string out = narrow(kOutFolder, kStem + ".set");
    char result[256];
    std::memset(result, '#', sizeof result);
    // The capture keeps its file in the temporary folder too: start it first.
    testing::internal::CaptureStderr();
    int code = -1;
    {
        WideTemporaryDirectoryOverride temp(cyrillic.native());
        code = OrvaneSettingsFileConverter_convert(in.c_str(), out.c_str(), result);
    }
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, 1);
    EXPECT_EQ(errors,
              "path has characters outside the ANSI code page: " + cyrillic.u8string() + "\\");
    EXPECT_EQ(result[0], '#');
    EXPECT_TRUE(namesIn(root() / nativeName(kOutFolder)).empty());
    EXPECT_TRUE(namesIn(cyrillic).empty());
}

#endif

}  // namespace
}  // namespace orvane
