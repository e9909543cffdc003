/*
 * Orvane settings file converter: converts a device settings file (".set") of
 * an older device software version to the newest version of its device line.
 */
#ifndef ORVANE_SETTINGS_FILE_CONVERTER_H
#define ORVANE_SETTINGS_FILE_CONVERTER_H

#if defined(_WIN32)
#    if defined(ORVANE_SFC_BUILDING)
#        define ORVANE_SFC_API __declspec(dllexport)
#    else
#        define ORVANE_SFC_API __declspec(dllimport)
#    endif
#    define ORVANE_SFC_CALL __cdecl
#else
#    define ORVANE_SFC_API __attribute__((visibility("default")))
#    define ORVANE_SFC_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Converts the settings file at inFileFullPath to the newest software version
 * of its device family and writes the result to outPath (a file path; an
 * existing file there is replaced). A file that already has the newest
 * version, or a version without a conversion step, is copied unchanged.
 *
 * resultText is a caller-owned buffer of at least 255 bytes. On success it
 * receives a NUL-terminated text of at most 163 characters, five lines joined
 * by line feeds: "Found version: <v>", "Device name: <name>",
 * "Device id: <id>", an empty line, and "Succesfully converted to v<newest>"
 * or "The set file was not converted. Maybe this is already for the last
 * version...".
 *
 * Returns 0 when the call ran to its end. Returns 1 when the input or a
 * conversion step failed, or an argument is NULL: resultText is then left
 * untouched, outPath keeps what it held, and the reason ("Invalid settings
 * file", "Wrong CRC", ...) is written to standard error.
 *
 * Every call appends a trace to convert_log.log in the folder of outPath (the
 * current folder when outPath is a bare file name). The working files, named
 * after the input and the versions passed (tank.set, tank_2_15.set, ...), stay
 * in the system temporary folder.
 *
 * Calls must not overlap within one process, and two conversions of inputs
 * with the same file name must not run at the same time on one machine.
 */
ORVANE_SFC_API int ORVANE_SFC_CALL OrvaneSettingsFileConverter_convert(const char* inFileFullPath,
                                                                       const char* outPath,
                                                                       char* resultText);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_SETTINGS_FILE_CONVERTER_H */
