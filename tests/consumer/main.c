/*
 * A program of a project that uses the library, as its developers write one:
 * it includes the installed header and calls the export. It converts IN into
 * OUT, prints the library version of the header and the result text, and
 * exits with the call's result. Built with CONSUMER_WARNING it holds a
 * warning of its own, which must stay a warning whatever the library's own
 * build does with warnings.
 */
#include <stdio.h>

#include "OrvaneSettingsFileConverter.h"

#if ORVANE_SFC_VERSION_NUMBER != ORVANE_SFC_VERSION_MAJOR * 1000000 + \
                                     ORVANE_SFC_VERSION_MINOR * 1000 + ORVANE_SFC_VERSION_PATCH
#    error "ORVANE_SFC_VERSION_NUMBER does not match its parts"
#endif
#if ORVANE_SFC_VERSION_NUMBER < 1000000
#    error "this program needs version 1.0 or later"
#endif

int main(int argc, char** argv) {
    char result[256];
    int status;
#ifdef CONSUMER_WARNING
    int unused = 0;
#endif
    if (argc != 3) {
        fprintf(stderr, "usage: consumer IN OUT\n");
        return 2;
    }
    status = OrvaneSettingsFileConverter_convert(argv[1], argv[2], result);
    printf("library %s (%d)\n", ORVANE_SFC_VERSION, ORVANE_SFC_VERSION_NUMBER);
    if (status == 0) {
        puts(result);
    }
    return status;
}
