/*
 * Converts one settings file with the Orvane settings file converter, as a C
 * host program does, linked against the library. Prints the result text and
 * exits with the export's result: 0 when the call ran to its end, 1 when the
 * file was refused or could not be written; then it names the file, and where
 * the reason is (the library's line on standard error, its log
 * convert_log.log in the output's folder).
 *
 * Build and run on Windows in the folder of the unpacked zip (the DLL lies
 * beside the program there), with MinGW:
 * i686-w64-mingw32-gcc -I. examples/c/convert.c libOrvaneSettingsFileConverter.dll.a -o convert.exe
 * or with Microsoft's compiler, at an x86 prompt:
 *   cl /I. examples\c\convert.c OrvaneSettingsFileConverter.lib
 * then: convert.exe IN OUT
 * On Linux with the Debian packages (the -dev package installed):
 *   cc convert.c -lOrvaneSettingsFileConverter -o convert && ./convert IN OUT
 * On Linux from the tarball unpacked in DIR:
 *   cc convert.c -IDIR/include -LDIR/lib -lOrvaneSettingsFileConverter \
 *      -Wl,-rpath,DIR/lib -o convert
 *   ./convert IN OUT
 */
#include <stdio.h>

#include "OrvaneSettingsFileConverter.h"

int main(int argc, char** argv) {
    char result[ORVANE_SFC_RESULT_TEXT_SIZE];
    int status;
    if (argc != 3) {
        fputs("usage: convert IN OUT\n", stderr);
        return 2;
    }
    status = OrvaneSettingsFileConverter_convert(argv[1], argv[2], result);
    if (status == 0) {
        puts(result);
    } else {
        /* The library writes its reason without a line end. */
        fprintf(stderr,
                "\n%s: not converted (result %d); the reason is the line above and in "
                "convert_log.log in the output's folder\n",
                argv[1], status);
    }
    return status;
}
