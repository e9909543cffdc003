/*
 * Orvane settings file converter: converts a device settings file (".set") of
 * an older device software version to the newest version of its device line.
 */
#ifndef ORVANE_SETTINGS_FILE_CONVERTER_H
#define ORVANE_SETTINGS_FILE_CONVERTER_H

/*
 * ORVANE_SFC_API marks the one export: dllexport while the library itself is
 * built (ORVANE_SFC_BUILDING), dllimport for a host, default visibility on
 * Linux. ORVANE_SFC_CALL is the calling convention, cdecl: on 32-bit Windows
 * the function is exported undecorated as "OrvaneSettingsFileConverter_convert",
 * the name to pass to GetProcAddress (C#: CallingConvention.Cdecl).
 */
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
 * existing file there is replaced in one step, keeping its permissions and
 * owner, or its attributes and security descriptor on Windows; a symbolic
 * link there stays and the file it points to is replaced). A file that
 * already has the newest version, or a version without a conversion step, is
 * copied unchanged.
 *
 * Arguments:
 *   inFileFullPath  NUL-terminated path of the settings file, absolute or
 *                   relative to the current folder.
 *   outPath         NUL-terminated path of the output file. It may name the
 *                   input itself, which is then replaced by the converted file.
 *   resultText      caller-owned buffer of at least 255 bytes.
 *
 * Path texts are narrow (char) texts: on Windows in the process's ANSI code
 * page (as for fopen and the A functions of Windows), on Linux bytes passed to
 * the file system unchanged. A Windows path with characters that the ANSI code
 * page cannot hold cannot be passed; when the temporary folder has such a
 * name, the call fails with 1. The library never changes the C locale.
 *
 * Returns 0 when the call ran to its end. resultText then holds a
 * NUL-terminated text of at most 163 characters, five lines joined by line
 * feeds: "Found version: <v>", "Device name: <name>", "Device id: <id>", an
 * empty line, and "Succesfully converted to v<newest>" or "The set file was
 * not converted. Maybe this is already for the last version...".
 *
 * Returns 1 when the input or a conversion step failed, or an argument is
 * NULL: resultText is then left untouched, outPath keeps what it held, and the
 * reason ("Invalid settings file", "Wrong CRC", "not a regular file: <path>",
 * "copyFile: can't write <path>: read-only", ...) is written to standard
 * error, without a line end. A FIFO, socket or device as the input, at a
 * working path, at outPath or as the log is refused at once and left alone;
 * so is a read-only outPath.
 *
 * Files written:
 *   outPath           the converted file (or the copy), flushed to the disk
 *                     before it replaces the old one.
 *   convert_log.log   in the folder of outPath (the current folder when outPath
 *                     is a bare file name); every call appends its trace. A
 *                     symbolic link there is refused, never followed.
 *   working files     in the system temporary folder, named after the input and
 *                     the versions passed (tank.set, tank_2_15.set, ...), mode
 *                     0600 on Linux; they stay there and are replaced by the
 *                     next conversion of a file of the same name.
 * Each file is first written under a short name of its own beside its target
 * (".~sfc.<process>.<random>") and moved over the target once complete: a
 * failed or killed call never leaves a half-written output or working file,
 * and nothing that stands at a name (a planted link) is written through.
 *
 * Threads and processes: calls from several threads of one process are run
 * one after the other (the call holds a process-wide lock), so each waits for
 * the one before. Calls of different processes that use the same temporary
 * folder take turns as well (a system-wide lock of that folder, released by
 * the system when a process dies), so that inputs of the same file name may
 * be converted at the same time; a call gives up with 1 after waiting 60
 * seconds.
 *
 * Loading: beyond the C++ runtime's own start-up the library does nothing
 * when it is loaded, and it creates its log only during a call. On Windows
 * the DLL keeps itself loaded from its first call until the process ends: a
 * later FreeLibrary only lowers the count, so a host may load, call and free
 * it for every file.
 */
ORVANE_SFC_API int ORVANE_SFC_CALL OrvaneSettingsFileConverter_convert(const char* inFileFullPath,
                                                                       const char* outPath,
                                                                       char* resultText);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_SETTINGS_FILE_CONVERTER_H */
