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
 * Converts the settings file at inFileFullPath and writes the result to
 * outPath. resultText is a caller-owned buffer of at least 255 bytes that
 * receives a NUL-terminated result text of at most 163 characters.
 * Returns 0 when the call ran to its end, 1 when the input or a conversion step
 * failed (resultText is then left untouched).
 *
 * In this build the conversion is not available yet: the function always
 * returns 1 and touches nothing.
 */
ORVANE_SFC_API int ORVANE_SFC_CALL OrvaneSettingsFileConverter_convert(const char* inFileFullPath,
                                                                       const char* outPath,
                                                                       char* resultText);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_SETTINGS_FILE_CONVERTER_H */
