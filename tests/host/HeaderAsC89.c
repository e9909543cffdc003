/* The public header as a C89 compiler sees it: it must compile without
   warnings, with the declaration usable as a plain C function pointer. */
#include "OrvaneSettingsFileConverter.h"

typedef int(ORVANE_SFC_CALL* OrvaneConvertFunction)(const char*, const char*, char*);

OrvaneConvertFunction orvaneHeaderAsC89(void);

OrvaneConvertFunction orvaneHeaderAsC89(void) { return &OrvaneSettingsFileConverter_convert; }
