/*
 * The temporary files of libxlsxwriter in the Windows build of setconvert:
 * libxlsxwriter writes each part of a workbook into a temporary file before
 * it zips them, made by the function below, which takes the place of the
 * library's own third-party one (so that the program carries no code under
 * another licence for it). setconvert always names the folder: a private
 * folder of its run. Each file has a name of its own there (made with
 * _O_EXCL), is opened for reading and writing in binary, and goes when it
 * is closed or the program ends (_O_TEMPORARY).
 *
 * Also the Windows side of xlsxwriter_loading.h: the library is linked in.
 */
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "xlsxwriter_loading.h"

FILE* tmpfileplus(const char* dir, const char* prefix, char** pathname, int keep) {
    static volatile long counter = 0;
    char path[1024];
    int attempt;
    (void)keep;
    if (pathname != NULL) *pathname = NULL;
    if (dir == NULL || prefix != NULL) {
        errno = EINVAL;
        return NULL;
    }
    for (attempt = 0; attempt < 100; ++attempt) {
        const long number = ++counter;
        int fd;
        FILE* file;
        if (snprintf(path, sizeof path, "%s\\lxw.%d.%ld.tmp", dir, _getpid(), number) >=
            (int)sizeof path) {
            errno = ENAMETOOLONG;
            return NULL;
        }
        fd = _open(path, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                   _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return NULL;
        }
        file = _fdopen(fd, "w+b");
        if (file == NULL) _close(fd);
        return file;
    }
    errno = EEXIST;
    return NULL;
}

/* Linked in on Windows: always there. */
const char* orvane_xlsxwriter_load_problem(void) { return NULL; }
