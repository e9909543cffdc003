#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ReadOnlyFile.h"
#include "settingsfile/ByteVector.h"
#include "settingsfile/SoftwareVersion.h"

namespace orvane {

// Messages of the std::invalid_argument with which a settings file is refused;
// host programs see them on standard error and may compare them.
inline constexpr const char* kInvalidSettingsFile = "Invalid settings file";
inline constexpr const char* kWrongCrc = "Wrong CRC";

// One settings file read completely into memory and verified. Any SettingsFile
// that exists holds a catalogue version and a settings data block whose
// checksum matched. It keeps the file open for reading until it is destroyed.
//
// Every read opens the file by its path and checks what it opened: a FIFO,
// socket or device there is refused at once with NotRegularFileError ("not a
// regular file: <path>"), so that no read ever waits on one; a folder reads
// as a file that cannot be opened.
class SettingsFile {
  public:
    // Detects the version, reads the settings data block, checks its checksum,
    // then reads the device name, device ID, extra header info and measInfo
    // block, logging each step to the log "main". Throws std::invalid_argument
    // with "Invalid settings file" when the version is not in the catalogue or
    // the file ends before its settings data block does (while the checksum
    // still matches), and with "Wrong CRC" when the checksum does not match;
    // std::out_of_range when the block cannot be read at all.
    explicit SettingsFile(const std::string& path);

    // Keeps the measInfo block's memory for the next SettingsFile when it is
    // a large one (SpareBlock in SettingsFile.cpp).
    ~SettingsFile();

    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    // The detected version; only its id and name are meaningful (its family
    // reads 5). Build a SoftwareVersion from the id for the family and sizes.
    const SoftwareVersion& version() const { return version_; }
    const std::string& path() const { return path_; }
    const std::string& deviceName() const { return deviceName_; }
    const std::string& deviceID() const { return deviceID_; }
    const std::string& extraHeaderInfo() const { return extraHeaderInfo_; }
    // The settings data block, exactly settingsSize bytes; the converter
    // changes it in place.
    ByteVector& settingsData() { return settingsData_; }
    const ByteVector& settingsData() const { return settingsData_; }
    const ByteVector& measInfoData() const { return measInfoData_; }

    // Header fields, each read by its own open of `path`: the text up to the
    // first NUL, device name and ID without leading and trailing blanks and
    // tabs. An empty text when the file cannot be opened.
    static std::string getDeviceName(const std::string& path);
    static std::string getDeviceID(const std::string& path);
    static std::string getExtraHeaderInfo(const std::string& path);
    // The software version field as the constructor reads it (its first nine
    // bytes up to a NUL, without leading and trailing blanks and tabs), whether
    // or not the catalogue knows it; empty when the file cannot be opened.
    // Logs nothing.
    static std::string getVersionText(const std::string& path);

    // The settings data block of version `id`: always settingsSize bytes, the
    // bytes past the end of the file 0; empty when the file cannot be opened.
    static ByteVector convertToVector(const std::string& path, std::int32_t id);

    // Every byte from the end of the settings data block of `version` to the
    // end of the file; empty when the file cannot be opened or is shorter.
    // Throws std::runtime_error ("not enough memory to read <path> (<size>
    // bytes)") when the block does not fit in the process's memory.
    static ByteVector convertMeasInfoToVector(const std::string& path,
                                              const SoftwareVersion& version);

    // convertToVector() with what it cannot return: whether the file held
    // the whole block.
    struct SettingsDataRead {
        ByteVector data;
        bool complete;  // false when the file ended inside the block
    };
    static SettingsDataRead readSettingsData(const std::string& path, std::int32_t id);

    // Frees the memory of a large measInfo block that the last SettingsFile
    // left for the next one to read into. A call of the export ends with it,
    // so that nothing of the call stays allocated.
    static void releaseSpareBlock();

  private:
    std::string readVersion(const std::string& path);
    static std::string readVersionField(const ReadOnlyFile& in);
    static void trim(std::string& text);

    SoftwareVersion version_;
    std::string deviceName_;
    std::string deviceID_;
    std::optional<ReadOnlyFile> versionFile_;
    std::string path_;
    std::string extraHeaderInfo_;
    ByteVector settingsData_;
    ByteVector measInfoData_;
};

}  // namespace orvane
