/*
 * A host program in plain C, written as a host developer writes one: it loads
 * the library at run time (LoadLibrary and GetProcAddress on Windows, dlopen
 * and dlsym elsewhere) or, built with HOST_LINKED, calls the export linked
 * through the import library. It converts the files that write_host_fixtures
 * generated and checks what the library gives back.
 *
 *   host_program convert FIXTURES WORK   every family, a newest file, a bad file
 *   host_program cycles N FIXTURES WORK  load, convert and free N times; the
 *                                        process must not grow in handles or memory
 *   host_program version FILE            the version resource of the DLL or of
 *                                        setconvert.exe (Windows)
 *
 * Exit status 0 when every check held, 1 otherwise; each failed check prints a
 * line on standard error.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "OrvaneSettingsFileConverter.h"

#ifdef _WIN32
#    ifndef WIN32_LEAN_AND_MEAN
#        define WIN32_LEAN_AND_MEAN
#    endif
#    include <windows.h>
#else
#    include <dirent.h>
#    include <dlfcn.h>
#    include <malloc.h>
#    include <sys/stat.h>
#endif

typedef int(ORVANE_SFC_CALL* ConvertFunction)(const char* inFileFullPath, const char* outPath,
                                              char* resultText);

enum { kResultBufferSize = 256, kMaxPath = 1024, kMeasInfoLength = 64, kWarmUpCycles = 5 };

static const char kNotConverted[] =
    "The set file was not converted. Maybe this is already for the last version...";

static int failures = 0;

static void fail(const char* what, const char* detail) {
    fprintf(stderr, "FAILED: %s: %s\n", what, detail);
    ++failures;
}

/* ---- the library, as the host gets at it ---- */

#if defined(HOST_LINKED)

static ConvertFunction openLibrary(void) { return OrvaneSettingsFileConverter_convert; }
static void closeLibrary(void) {}

#else

static const char kExportName[] = "OrvaneSettingsFileConverter_convert";

#    if defined(_WIN32)

static const char kLibraryName[] = "OrvaneSettingsFileConverter.dll";
static HMODULE library = NULL;

static ConvertFunction openLibrary(void) {
    FARPROC function;
    /* A bare name: Windows looks in the program's folder first. */
    library = LoadLibraryA(kLibraryName);
    if (library == NULL) {
        fprintf(stderr, "LoadLibrary(%s) failed with error %lu\n", kLibraryName,
                (unsigned long)GetLastError());
        return NULL;
    }
    function = GetProcAddress(library, kExportName);
    if (function == NULL) {
        fprintf(stderr, "GetProcAddress(%s) failed with error %lu\n", kExportName,
                (unsigned long)GetLastError());
        return NULL;
    }
    return (ConvertFunction)(void (*)(void))function;
}

static void closeLibrary(void) {
    if (library != NULL && !FreeLibrary(library)) {
        fail("FreeLibrary", kLibraryName);
    }
    library = NULL;
}

static int libraryStillLoaded(void) { return GetModuleHandleA(kLibraryName) != NULL; }

/* The DLL keeps itself loaded from its first call on: FreeLibrary then only
   lowers the count. */
enum { kStaysLoadedAfterACall = 1 };

#    else

static void* library = NULL;

static ConvertFunction openLibrary(void) {
    void* function;
    library = dlopen(HOST_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "dlopen failed: %s\n", dlerror());
        return NULL;
    }
    function = dlsym(library, kExportName);
    if (function == NULL) {
        fprintf(stderr, "dlsym(%s) failed: %s\n", kExportName, dlerror());
        return NULL;
    }
    return *(ConvertFunction*)&function;
}

static void closeLibrary(void) {
    if (library != NULL && dlclose(library) != 0) {
        fail("dlclose", dlerror());
    }
    library = NULL;
}

enum { kStaysLoadedAfterACall = 0 };

static int libraryStillLoaded(void) {
    void* handle = dlopen(HOST_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle == NULL) {
        return 0;
    }
    dlclose(handle);
    return 1;
}

#    endif
#endif

/* ---- files ---- */

/* Reads a whole file into a new buffer; NULL when it cannot. */
static unsigned char* readFile(const char* path, long* size) {
    FILE* file = fopen(path, "rb");
    unsigned char* bytes;
    if (file == NULL) {
        return NULL;
    }
    fseek(file, 0, SEEK_END);
    *size = ftell(file);
    fseek(file, 0, SEEK_SET);
    bytes = (unsigned char*)malloc(*size > 0 ? (size_t)*size : 1);
    if (bytes != NULL && fread(bytes, 1, (size_t)*size, file) != (size_t)*size) {
        free(bytes);
        bytes = NULL;
    }
    fclose(file);
    return bytes;
}

static int fileExists(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == NULL) {
        return 0;
    }
    fclose(file);
    return 1;
}

/* Creates `folder` unless it exists. */
static void makeFolder(const char* folder) {
#ifdef _WIN32
    CreateDirectoryA(folder, NULL);
#else
    mkdir(folder, 0777);
#endif
}

static void joinPath(char* out, const char* folder, const char* name) {
    snprintf(out, kMaxPath, "%s/%s", folder, name);
}

/* ---- the conversions ---- */

struct Case {
    const char* file;    /* written by write_host_fixtures */
    const char* version; /* the input's version */
    const char* newest;  /* the newest version of its family */
    long outputSize;     /* header + settings data of the newest version + measInfo */
};

static const struct Case kCases[] = {
    {"2_08.set", "2.08", "2.17", 50 + 2740 + kMeasInfoLength},
    {"N1_03.set", "N1.03", "N1.08", 62 + 422 + kMeasInfoLength},
    {"2_53.set", "2.53", "2.59", 62 + 422 + kMeasInfoLength},
    {"3_25.set", "3.25", "3.28", 62 + 466 + kMeasInfoLength},
    {"2_17.set", "2.17", "2.17", 50 + 2740 + kMeasInfoLength},
};

static void expectedText(char* out, const char* from, const char* newest, int converted) {
    if (converted) {
        snprintf(out, kResultBufferSize,
                 "Found version: %s\nDevice name: HOST-DEVICE\nDevice id: 4711\n\n"
                 "Succesfully converted to v%s",
                 from, newest);
    } else {
        snprintf(out, kResultBufferSize,
                 "Found version: %s\nDevice name: HOST-DEVICE\nDevice id: 4711\n\n%s", from,
                 kNotConverted);
    }
}

/* Calls the export with a buffer filled with '#'; returns its result. */
static int callConvert(ConvertFunction convert, const char* in, const char* out, char* result) {
    memset(result, '#', kResultBufferSize);
    return convert(in, out, result);
}

static void checkCase(ConvertFunction convert, const struct Case* c, const char* fixtures,
                      const char* work) {
    char in[kMaxPath], out[kMaxPath], expected[kResultBufferSize], result[kResultBufferSize];
    unsigned char *input, *output;
    long inputSize = 0, outputSize = 0;
    const int converted = strcmp(c->version, c->newest) != 0;

    joinPath(in, fixtures, c->file);
    joinPath(out, work, c->file);
    if (callConvert(convert, in, out, result) != 0) {
        fail(c->file, "result is not 0");
        return;
    }
    expectedText(expected, c->version, c->newest, converted);
    if (memchr(result, '\0', kResultBufferSize) == NULL || strcmp(result, expected) != 0) {
        fail(c->file, "result text differs");
        fprintf(stderr, "  got:      %.255s\n  expected: %s\n", result, expected);
    }

    input = readFile(in, &inputSize);
    output = readFile(out, &outputSize);
    if (input == NULL || output == NULL) {
        fail(c->file, "cannot read the input or the output");
    } else {
        if (outputSize != c->outputSize) {
            fail(c->file, "output size differs");
            fprintf(stderr, "  got %ld, expected %ld\n", outputSize, c->outputSize);
        } else if (memcmp(output + 39, c->newest, strlen(c->newest)) != 0 ||
                   output[39 + strlen(c->newest)] != ' ') {
            fail(c->file, "output header does not name the newest version");
        }
        if (inputSize < kMeasInfoLength || outputSize < kMeasInfoLength ||
            memcmp(input + inputSize - kMeasInfoLength, output + outputSize - kMeasInfoLength,
                   kMeasInfoLength) != 0) {
            fail(c->file, "measInfo block not carried over");
        }
        if (!converted && (inputSize != outputSize || memcmp(input, output, inputSize) != 0)) {
            fail(c->file, "a file of the newest version is not copied unchanged");
        }
    }
    free(input);
    free(output);

    /* The output is a valid file of the newest version: the library reads it
       back (checksum included) and has nothing left to do. */
    joinPath(in, work, c->file);
    joinPath(out, work, "again.set");
    expectedText(expected, c->newest, c->newest, 0);
    if (callConvert(convert, in, out, result) != 0 || strcmp(result, expected) != 0) {
        fail(c->file, "the output does not read back as a file of the newest version");
    }
}

static void checkBadFile(ConvertFunction convert, const char* fixtures, const char* work) {
    char in[kMaxPath], out[kMaxPath], result[kResultBufferSize];
    int i;
    joinPath(in, fixtures, "bad_crc.set");
    joinPath(out, work, "bad_crc.set");
    if (callConvert(convert, in, out, result) != 1) {
        fail("bad_crc.set", "result is not 1");
    }
    for (i = 0; i < kResultBufferSize; ++i) {
        if (result[i] != '#') {
            fail("bad_crc.set", "result text touched");
            break;
        }
    }
    if (fileExists(out)) {
        fail("bad_crc.set", "an output was written");
    }
}

static int convertAll(ConvertFunction convert, const char* fixtures, const char* work) {
    size_t i;
    for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        checkCase(convert, &kCases[i], fixtures, work);
    }
    checkBadFile(convert, fixtures, work);
    return failures == 0 ? 0 : 1;
}

static int runConvert(const char* fixtures, const char* work) {
    ConvertFunction convert = openLibrary();
    int status;
    if (convert == NULL) {
        return 1;
    }
    status = convertAll(convert, fixtures, work);
    closeLibrary();
    printf("converted %u files, %d failed checks\n", (unsigned)(sizeof kCases / sizeof kCases[0]),
           failures);
    return failures == 0 ? status : 1;
}

/* ---- loading and unloading ---- */

#if !defined(HOST_LINKED)

struct Footprint {
    long handles;   /* open handles (Windows) or file descriptors */
    long heapBytes; /* bytes in use in the process's heaps */
    long tlsIndex;  /* the thread-local-storage index a new one would get */
};

#    ifdef _WIN32

static struct Footprint footprint(void) {
    struct Footprint f;
    HANDLE heaps[64];
    HANDLE probe;
    DWORD count = GetProcessHeaps(64, heaps), i, handles = 0, index;
    f.heapBytes = 0;
    for (i = 0; i < count && i < 64; ++i) {
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = NULL;
        if (!HeapLock(heaps[i])) {
            continue;
        }
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                f.heapBytes += (long)entry.cbData;
            }
        }
        HeapUnlock(heaps[i]);
    }
    /* Wine counts no handles; there a new handle takes the lowest free slot,
       so its value grows with every handle left open. */
    if (!GetProcessHandleCount(GetCurrentProcess(), &handles) || handles == 0) {
        probe = CreateEventA(NULL, FALSE, FALSE, NULL);
        handles = (DWORD)((ULONG_PTR)probe / 4);
        CloseHandle(probe);
    }
    f.handles = (long)handles;
    index = TlsAlloc();
    f.tlsIndex = (long)index;
    TlsFree(index);
    return f;
}

#    else

static struct Footprint footprint(void) {
    struct Footprint f;
    struct mallinfo2 info = mallinfo2();
    DIR* fds = opendir("/proc/self/fd");
    f.handles = 0;
    if (fds != NULL) {
        while (readdir(fds) != NULL) {
            ++f.handles;
        }
        closedir(fds);
    }
    f.heapBytes = (long)info.uordblks;
    f.tlsIndex = 0;
    return f;
}

#    endif

/* One cycle: load, convert the 2.08 file, free. */
static int cycle(const char* fixtures, const char* work) {
    char in[kMaxPath], out[kMaxPath], expected[kResultBufferSize], result[kResultBufferSize];
    ConvertFunction convert = openLibrary();
    int ok;
    if (convert == NULL) {
        return 0;
    }
    joinPath(in, fixtures, kCases[0].file);
    joinPath(out, work, kCases[0].file);
    expectedText(expected, kCases[0].version, kCases[0].newest, 1);
    ok = callConvert(convert, in, out, result) == 0 && strcmp(result, expected) == 0;
    closeLibrary();
    if (libraryStillLoaded() != kStaysLoadedAfterACall) {
        fail("cycle", kStaysLoadedAfterACall ? "the library was unloaded after a call"
                                             : "the library is still loaded after it was freed");
        ok = 0;
    }
    return ok;
}

/* Growth allowed over all cycles: none in handles and thread-local-storage
   indexes; in heap bytes 4 KiB, about 40 bytes a cycle, far less than anything
   a call builds (a logger, a converter map, a settings file). On Linux the test
   runs with glibc's per-thread cache of freed blocks off, which would
   otherwise count as in use. */
enum { kHeapGrowthAllowed = 4 * 1024 };

static int runCycles(int cycles, const char* fixtures, const char* work) {
    struct Footprint before, after;
    int i;
    for (i = 0; i < kWarmUpCycles; ++i) {
        if (!cycle(fixtures, work)) {
            fail("warm-up cycle", "conversion failed");
            return 1;
        }
    }
    before = footprint();
    for (i = 0; i < cycles; ++i) {
        if (!cycle(fixtures, work)) {
            fprintf(stderr, "cycle %d:\n", i + 1);
            fail("cycle", "conversion failed");
            return 1;
        }
    }
    after = footprint();
    printf(
        "%d cycles of load, convert, free: handles %ld -> %ld, heap bytes %ld -> %ld, "
        "next TLS index %ld -> %ld\n",
        cycles, before.handles, after.handles, before.heapBytes, after.heapBytes, before.tlsIndex,
        after.tlsIndex);
    if (after.handles > before.handles) {
        fail("cycles", "the process holds more handles");
    }
    if (after.tlsIndex > before.tlsIndex) {
        fail("cycles", "the process holds more thread-local-storage indexes");
    }
    if (after.heapBytes - before.heapBytes > kHeapGrowthAllowed) {
        fail("cycles", "the process's heap grew");
    }
    return failures == 0 ? 0 : 1;
}

#endif

/* ---- the version resource ---- */

#if defined(_WIN32) && !defined(HOST_LINKED)

static void checkVersionString(void* info, const char* name, const char* expected) {
    char query[128];
    char* value = NULL;
    UINT length = 0;
    snprintf(query, sizeof query, "\\StringFileInfo\\040904B0\\%s", name);
    if (!VerQueryValueA(info, query, (void**)&value, &length) || value == NULL) {
        fail("version resource lacks", name);
        return;
    }
    printf("%s: %s\n", name, value);
    if (expected != NULL && strcmp(value, expected) != 0) {
        fail("version resource differs in", name);
    } else if (value[0] == '\0') {
        fail("version resource has an empty", name);
    }
}

/* The resource of `dll`, a DLL or a program (.exe): 1.0.13, and its own file
   name and type. */
static int runVersion(const char* dll) {
    const char* name = strrchr(dll, '\\') != NULL ? strrchr(dll, '\\') + 1 : dll;
    const size_t nameLength = strlen(name);
    const int program = nameLength > 4 && strcmp(name + nameLength - 4, ".exe") == 0;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(dll, &ignored);
    void* info;
    VS_FIXEDFILEINFO* fixed = NULL;
    WORD* translation = NULL;
    UINT length = 0;
    if (size == 0) {
        fail("GetFileVersionInfoSize", dll);
        return 1;
    }
    info = malloc(size);
    if (info == NULL || !GetFileVersionInfoA(dll, 0, size, info)) {
        fail("GetFileVersionInfo", dll);
        free(info);
        return 1;
    }
    if (!VerQueryValueA(info, "\\", (void**)&fixed, &length) || fixed == NULL) {
        fail("version resource", "no fixed file info");
    } else {
        printf("FILEVERSION %lu.%lu.%lu.%lu PRODUCTVERSION %lu.%lu.%lu.%lu FILETYPE %lu\n",
               (unsigned long)HIWORD(fixed->dwFileVersionMS),
               (unsigned long)LOWORD(fixed->dwFileVersionMS),
               (unsigned long)HIWORD(fixed->dwFileVersionLS),
               (unsigned long)LOWORD(fixed->dwFileVersionLS),
               (unsigned long)HIWORD(fixed->dwProductVersionMS),
               (unsigned long)LOWORD(fixed->dwProductVersionMS),
               (unsigned long)HIWORD(fixed->dwProductVersionLS),
               (unsigned long)LOWORD(fixed->dwProductVersionLS), (unsigned long)fixed->dwFileType);
        if (fixed->dwFileVersionMS != MAKELONG(0, 1) || fixed->dwFileVersionLS != MAKELONG(0, 13) ||
            fixed->dwProductVersionMS != MAKELONG(0, 1) ||
            fixed->dwProductVersionLS != MAKELONG(0, 13)) {
            fail("version resource", "FILEVERSION or PRODUCTVERSION is not 1.0.13.0");
        }
        if (fixed->dwFileType != (program ? VFT_APP : VFT_DLL)) {
            fail("version resource",
                 program ? "FILETYPE is not VFT_APP" : "FILETYPE is not VFT_DLL");
        }
    }
    if (!VerQueryValueA(info, "\\VarFileInfo\\Translation", (void**)&translation, &length) ||
        translation == NULL || length < 4) {
        fail("version resource", "no Translation");
    } else {
        printf("Translation: 0x%04x, %u\n", translation[0], translation[1]);
        if (translation[0] != 0x0409 || translation[1] != 1200) {
            fail("version resource", "Translation is not 0x0409, 1200");
        }
    }
    checkVersionString(info, "FileVersion", "1.0.13");
    checkVersionString(info, "ProductVersion", "1.0.13");
    checkVersionString(info, "OriginalFilename", name);
    checkVersionString(info, "ProductName", NULL);
    checkVersionString(info, "FileDescription", NULL);
    free(info);
    return failures == 0 ? 0 : 1;
}

#endif

static int usage(void) {
    fprintf(stderr,
            "usage: host_program convert FIXTURES WORK\n"
            "       host_program cycles N FIXTURES WORK\n"
            "       host_program version FILE\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "convert") == 0) {
        makeFolder(argv[3]);
        return runConvert(argv[2], argv[3]);
    }
#if !defined(HOST_LINKED)
    if (argc == 5 && strcmp(argv[1], "cycles") == 0) {
        makeFolder(argv[4]);
        return runCycles(atoi(argv[2]), argv[3], argv[4]);
    }
#endif
#if defined(_WIN32) && !defined(HOST_LINKED)
    if (argc == 3 && strcmp(argv[1], "version") == 0) {
        return runVersion(argv[2]);
    }
#endif
    return usage();
}
