/*
 * The functions of libxlsxwriter that setconvert calls, on Linux: each loads
 * Debian's libxlsxwriter.so.4 the first time one is called and calls its
 * function of the same name. Linked into the program, the library (with
 * libcrypto and minizip, which it needs) would be loaded and relocated at
 * every start of setconvert and of each of its workers, which doubled the
 * time a conversion of one file takes; loaded here, only a run that writes a
 * workbook pays for it. The definitions take the library's own declarations,
 * so that the compiler holds each to its signature.
 */
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <xlsxwriter.h>

#include "xlsxwriter_loading.h"

static const char* const kLibrary = "libxlsxwriter.so.4";

static pthread_once_t loaded = PTHREAD_ONCE_INIT;
static void* library = NULL;
static char problem[512];

static void load(void) {
    library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        const char* why = dlerror();
        snprintf(problem, sizeof problem,
                 "%s cannot be loaded (Debian's package libxlsxwriter4): %s", kLibrary,
                 why != NULL ? why : "unknown error");
    }
}

/* The library's function `name`; NULL, with the problem kept, when the
 * library cannot be loaded or lacks it. */
static void* function(const char* name) {
    void* found;
    pthread_once(&loaded, load);
    if (library == NULL) return NULL;
    found = dlsym(library, name);
    if (found == NULL) {
        snprintf(problem, sizeof problem, "%s has no function %s", kLibrary, name);
    }
    return found;
}

const char* orvane_xlsxwriter_load_problem(void) {
    pthread_once(&loaded, load);
    return problem[0] != '\0' ? problem : NULL;
}

/* Calls the library's function `name`, whose type is `name`_type, with
 * `arguments`, or gives `otherwise` when there is none. */
#define CALL(name, otherwise, arguments)                         \
    do {                                                         \
        const name##_type found_ = (name##_type)function(#name); \
        if (found_ == NULL) return otherwise;                    \
        return found_ arguments;                                 \
    } while (0)
#define CALL_VOID(name, arguments)                               \
    do {                                                         \
        const name##_type found_ = (name##_type)function(#name); \
        if (found_ != NULL) found_ arguments;                    \
    } while (0)

typedef lxw_workbook* (*workbook_new_opt_type)(const char*, lxw_workbook_options*);
typedef lxw_worksheet* (*workbook_add_worksheet_type)(lxw_workbook*, const char*);
typedef lxw_format* (*workbook_add_format_type)(lxw_workbook*);
typedef void (*format_set_num_format_type)(lxw_format*, const char*);
typedef lxw_error (*worksheet_set_column_type)(lxw_worksheet*, lxw_col_t, lxw_col_t, double,
                                               lxw_format*);
typedef lxw_error (*worksheet_write_string_type)(lxw_worksheet*, lxw_row_t, lxw_col_t, const char*,
                                                 lxw_format*);
typedef void (*worksheet_freeze_panes_type)(lxw_worksheet*, lxw_row_t, lxw_col_t);
typedef lxw_error (*worksheet_autofilter_type)(lxw_worksheet*, lxw_row_t, lxw_col_t, lxw_row_t,
                                               lxw_col_t);
typedef lxw_error (*workbook_close_type)(lxw_workbook*);
typedef char* (*lxw_strerror_type)(lxw_error);

lxw_workbook* workbook_new_opt(const char* filename, lxw_workbook_options* options) {
    CALL(workbook_new_opt, NULL, (filename, options));
}

lxw_worksheet* workbook_add_worksheet(lxw_workbook* workbook, const char* sheetname) {
    CALL(workbook_add_worksheet, NULL, (workbook, sheetname));
}

lxw_format* workbook_add_format(lxw_workbook* workbook) {
    CALL(workbook_add_format, NULL, (workbook));
}

void format_set_num_format(lxw_format* format, const char* num_format) {
    CALL_VOID(format_set_num_format, (format, num_format));
}

lxw_error worksheet_set_column(lxw_worksheet* worksheet, lxw_col_t first_col, lxw_col_t last_col,
                               double width, lxw_format* format) {
    CALL(worksheet_set_column, LXW_ERROR_MEMORY_MALLOC_FAILED,
         (worksheet, first_col, last_col, width, format));
}

lxw_error worksheet_write_string(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col,
                                 const char* string, lxw_format* format) {
    CALL(worksheet_write_string, LXW_ERROR_MEMORY_MALLOC_FAILED,
         (worksheet, row, col, string, format));
}

void worksheet_freeze_panes(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col) {
    CALL_VOID(worksheet_freeze_panes, (worksheet, row, col));
}

lxw_error worksheet_autofilter(lxw_worksheet* worksheet, lxw_row_t first_row, lxw_col_t first_col,
                               lxw_row_t last_row, lxw_col_t last_col) {
    CALL(worksheet_autofilter, LXW_ERROR_MEMORY_MALLOC_FAILED,
         (worksheet, first_row, first_col, last_row, last_col));
}

lxw_error workbook_close(lxw_workbook* workbook) {
    CALL(workbook_close, LXW_ERROR_MEMORY_MALLOC_FAILED, (workbook));
}

char* lxw_strerror(lxw_error error_num) {
    static char unknown[] = "libxlsxwriter cannot be loaded";
    CALL(lxw_strerror, unknown, (error_num));
}
