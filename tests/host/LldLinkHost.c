/* A host built as Microsoft's toolchain builds one, without a C runtime:
 * compiled for i686-pc-windows-msvc and linked by lld-link at its x86
 * defaults (/SAFESEH among them) against OrvaneSettingsFileConverter.lib.
 * Converts tank.set into converted.set in its current folder, writes the
 * result text to standard output and exits with the call's result. */
#include "OrvaneSettingsFileConverter.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long size,
                                              unsigned long* written, void* overlapped);

#define STD_OUTPUT_HANDLE ((unsigned long)-11)

void __stdcall start(void) {
    char result[ORVANE_SFC_RESULT_TEXT_SIZE];
    const int code = OrvaneSettingsFileConverter_convert("tank.set", "converted.set", result);
    if (code == 0) {
        unsigned long length = 0;
        unsigned long written = 0;
        while (length < ORVANE_SFC_RESULT_TEXT_SIZE && result[length] != '\0') ++length;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), result, length, &written, 0);
    }
    ExitProcess((unsigned int)code);
}
