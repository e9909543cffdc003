#include "OrvaneSettingsFileConverter.h"

// Placeholder of the exported entry point until the conversion driver is
// built: it reports a failure and touches none of its arguments.
extern "C" int ORVANE_SFC_CALL OrvaneSettingsFileConverter_convert(const char* /*inFileFullPath*/,
                                                                   const char* /*outPath*/,
                                                                   char* /*resultText*/) {
    return 1;
}
