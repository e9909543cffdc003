/*
 * Why libxlsxwriter could not be loaded, when setconvert loads it as it
 * writes its first workbook (Linux: Debian's libxlsxwriter.so.4, so that a
 * run that writes none never loads it or what it needs); NULL when it was
 * loaded, or is linked in (Windows).
 */
#ifndef ORVANE_XLSXWRITER_LOADING_H
#define ORVANE_XLSXWRITER_LOADING_H

#ifdef __cplusplus
extern "C" {
#endif

const char* orvane_xlsxwriter_load_problem(void);

#ifdef __cplusplus
}
#endif

#endif
