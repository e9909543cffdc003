/* Loaded into a process with LD_PRELOAD by the power-cut tests: it writes
 * every operation that changes a file system, as the process made it and
 * once it succeeded, to the file that ORVANE_OPS_TRACE names, one line each,
 * so that a test can replay them and build the states that a power cut
 * could leave. Files and folders are named by their inode numbers, names in
 * a folder are written in hex:
 *
 *   create <folder> <name> <file>      a new file (open with O_CREAT, creat)
 *   mkdir <folder> <name> <new folder>
 *   write <file> <offset> <hex bytes>  write, pwrite, copy_file_range (the
 *                                      bytes copied, read back)
 *   truncate <file> <size>             ftruncate, open with O_TRUNC
 *   rename <from folder> <name> <to folder> <name> <file>
 *   link <folder> <name> <file>
 *   unlink <folder> <name> <file>      unlink, and rmdir of a folder
 *   fsync <file or folder>             fsync, fdatasync
 *   stdout <hex bytes>                 what the process printed (at the
 *                                      fwrite or putc to stdout, before
 *                                      the stream is flushed)
 *
 * Test code: never part of the library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

/* Appends `line` to the trace with system calls of its own, which are
 * neither traced nor numbered. */
static void emit(const char* line, size_t length) {
    /* Without a trace path the wrappers still pass their calls on and just record nothing. */
    const char* path = getenv("ORVANE_OPS_TRACE");
    if (path == NULL || *path == '\0') {
        return;
    }
    /* Calling open or write by name would land in the wrappers below and trace the trace itself.
       The file is opened anew for each line, so no descriptor stays behind in the host process,
       and O_APPEND puts lines from several threads or processes after one another. These calls can
       change errno, which is why the file operations below save it first. */
    const int fd = (int)syscall(SYS_open, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        syscall(SYS_write, fd, line, length);
        syscall(SYS_close, fd);
    }
}

static void emitf(const char* format, ...) {
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    const int n = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (n > 0) {
        /* vsnprintf returns the length the full text would have had, so a line that was cut is
           written with the 2047 characters that fit and without its newline. */
        emit(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    }
}

/* "<prefix> <hex of bytes>\n" */
static void emitBytes(const char* prefix, const void* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    const size_t prefixLength = strlen(prefix);
    /* The prefix brings its own trailing space. With "stdout " and the bytes 0x41 0x0A the line is
       "stdout 410a" and a newline, 7 + 4 + 1 = 12 bytes. It is built on the heap because a single
       write may be far larger than the buffer in emitf. */
    char* line = malloc(prefixLength + 2 * size + 2);
    if (line == NULL) {
        return;
    }
    memcpy(line, prefix, prefixLength);
    const unsigned char* at = bytes;
    for (size_t i = 0; i < size; ++i) {
        line[prefixLength + 2 * i] = digits[at[i] >> 4];
        line[prefixLength + 2 * i + 1] = digits[at[i] & 0xF];
    }
    line[prefixLength + 2 * size] = '\n';
    emit(line, prefixLength + 2 * size + 1);
    free(line);
}

/* The next definition of `name` after this shim's, into `function` (a
 * function pointer of `size` bytes). POSIX lets dlsym's object pointer carry
 * a function. */
static void nextDefinition(const char* name, void* function, size_t size) {
    /* RTLD_NEXT starts the search behind this library. An ordinary lookup could return the wrapper
       itself, which would then call itself without end. */
    void* symbol = dlsym(RTLD_NEXT, name);
    memcpy(function, &symbol, size);
}

/* Gives 0 when the descriptor cannot be examined; the callers use 0 as "no inode". */
static unsigned long inodeOf(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? (unsigned long)st.st_ino : 0;
}

/* The inode of the folder that holds `path` as resolved against `dirfd`,
 * and the last element of `path` in `name`. */
static unsigned long folderOf(int dirfd, const char* path, char* name, size_t size) {
    static const char digits[] = "0123456789abcdef";
    const char* slash = strrchr(path, '/');
    const unsigned char* last = (const unsigned char*)(slash != NULL ? slash + 1 : path);
    size_t at = 0;
    /* Leaves room for two digits and the terminator. With NAME_MAX at 255 the callers' buffers
       have 513 bytes: the last byte of a name goes in at 508, where 511 < 513 still holds, and the
       terminator follows at 510. */
    for (; *last != '\0' && at + 3 < size; ++last) {
        name[at++] = digits[*last >> 4];
        name[at++] = digits[*last & 0xF];
    }
    name[at] = '\0';
    struct stat st;
    /* A bare name lies directly in the folder that dirfd stands for. AT_FDCWD is no real
       descriptor, so the current folder is looked up by path instead. */
    if (slash == NULL) {
        if (dirfd == AT_FDCWD) {
            return stat(".", &st) == 0 ? (unsigned long)st.st_ino : 0;
        }
        return inodeOf(dirfd);
    }
    char folder[PATH_MAX];
    /* For "/a.set" the slash itself is the folder, so one character is kept instead of none.
       "/tmp/a.set" gives the folder "/tmp" and the name 612e736574. */
    const size_t length = slash == path ? 1 : (size_t)(slash - path);
    if (length >= sizeof folder) {
        return 0;
    }
    memcpy(folder, path, length);
    folder[length] = '\0';
    /* Links in the folder part are followed, so a folder reached through a symbolic link gets the
       same number as when it is reached directly. An absolute folder makes fstatat ignore dirfd. */
    return fstatat(dirfd, folder, &st, 0) == 0 ? (unsigned long)st.st_ino : 0;
}

static unsigned long inodeAt(int dirfd, const char* path) {
    struct stat st;
    /* The last element is not followed, because rename and unlink act on a symbolic link itself
       and not on its target. */
    return fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0 ? (unsigned long)st.st_ino : 0;
}

static int isRegular(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

/* After an open that succeeded with `fd`: a file made, or one cut to 0. */
static void traceOpen(int dirfd, const char* path, int flags, int existed, int fd) {
    /* O_TMPFILE contains the bit of O_DIRECTORY, so all its bits have to match; a test for any bit
       would also drop plain opens of folders. A file opened this way has no name to record. */
    if (fd < 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        return;
    }
    /* A new file is empty already, so O_CREAT together with O_TRUNC gives one create line and no
       truncate line. For a file that was there, only the cut is recorded. */
    if ((flags & O_CREAT) != 0 && !existed) {
        char name[2 * NAME_MAX + 3];
        const unsigned long folder = folderOf(dirfd, path, name, sizeof name);
        emitf("create %lu %s %lu\n", folder, name, inodeOf(fd));
    } else if ((flags & O_TRUNC) != 0 && isRegular(fd)) {
        emitf("truncate %lu 0\n", inodeOf(fd));
    }
}

/* Shared by the wrappers that can be expressed as an open relative to a folder; `symbol` picks the
   real function that does the work. */
static int openAt(int dirfd, const char* path, int flags, mode_t mode, const char* symbol) {
    typedef int (*function)(int, const char*, int, ...);
    function real;
    nextDefinition(symbol, &real, sizeof real);
    /* Has to be asked before the real open: afterwards the file exists in either case, and a new
       one could not be told from an old one. */
    const int existed = inodeAt(dirfd, path) != 0;
    const int fd = real(dirfd, path, flags, mode);
    /* The tracing makes system calls of its own, so the caller's errno is kept aside and put back
       after it. */
    const int error = errno;
    traceOpen(dirfd, path, flags, existed, fd);
    errno = error;
    return fd;
}

static mode_t modeOf(int flags, va_list arguments) {
    /* The caller passes a mode only with these flags, and reading an argument that was not passed
       is undefined behaviour. The wrapper that owns the list starts and ends it. */
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t)
                                                                      : 0;
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    typedef int (*function)(const char*, int, ...);
    function real;
    /* The real open takes no folder descriptor and so does not fit the function type in openAt;
       the steps are the same. */
    nextDefinition("open", &real, sizeof real);
    const int existed = inodeAt(AT_FDCWD, path) != 0;
    const int fd = real(path, flags, mode);
    const int error = errno;
    traceOpen(AT_FDCWD, path, flags, existed, fd);
    errno = error;
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    /* Opening relative to AT_FDCWD is the same as a plain open, so this can share openAt. */
    return openAt(AT_FDCWD, path, flags, mode, "openat64");
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openAt(dirfd, path, flags, mode, "openat");
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openAt(dirfd, path, flags, mode, "openat64");
}

int creat(const char* path, mode_t mode) {
    /* These flags are the definition of creat, so a new file is traced as create and an existing
       one as truncate. */
    return openAt(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, "openat");
}

/* Records the bytes that were really taken, not those asked for: when 100 of 4096 bytes were
   written, the line holds the first 100. Failed and empty writes leave no line. */
static void traceWrite(int fd, off_t offset, const void* bytes, ssize_t done) {
    if (done <= 0) {
        return;
    }
    /* Descriptor 1 counts as printed output whatever it leads to, so it is tested before the check
       for regular files. */
    if (fd == STDOUT_FILENO) {
        emitBytes("stdout ", bytes, (size_t)done);
        return;
    }
    /* Standard input and error are left out, as are pipes, sockets and devices, which hold no file
       content to replay. */
    if (fd <= STDERR_FILENO || !isRegular(fd)) {
        return;
    }
    char prefix[96];
    /* The format ends in a space because emitBytes puts the digits straight after the prefix. */
    snprintf(prefix, sizeof prefix, "write %lu %lld ", inodeOf(fd), (long long)offset);
    emitBytes(prefix, bytes, (size_t)done);
}

/* Where a write() at the file's position lands. */
static off_t positionOf(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    struct stat st;
    /* With O_APPEND the kernel writes at the end of the file whatever the current position is. For
       a file of 500 bytes with its position at 0, the data lands at 500, while lseek would report
       0. */
    if (flags >= 0 && (flags & O_APPEND) != 0 && fstat(fd, &st) == 0) {
        return st.st_size;
    }
    return lseek(fd, 0, SEEK_CUR);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    typedef ssize_t (*function)(int, const void*, size_t);
    function real;
    nextDefinition("write", &real, sizeof real);
    /* Taken before the write, which moves the position past the new bytes. */
    const off_t offset = positionOf(fd);
    const ssize_t done = real(fd, bytes, size);
    const int error = errno;
    traceWrite(fd, offset, bytes, done);
    errno = error;
    return done;
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
    typedef ssize_t (*function)(int, const void*, size_t, off_t);
    function real;
    nextDefinition("pwrite", &real, sizeof real);
    const ssize_t done = real(fd, bytes, size, offset);
    const int error = errno;
    traceWrite(fd, offset, bytes, done);
    errno = error;
    return done;
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) {
    typedef ssize_t (*function)(int, const void*, size_t, off_t);
    function real;
    nextDefinition("pwrite64", &real, sizeof real);
    const ssize_t done = real(fd, bytes, size, offset);
    const int error = errno;
    traceWrite(fd, offset, bytes, done);
    errno = error;
    return done;
}

ssize_t copy_file_range(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t size,
                        unsigned int flags) {
    typedef ssize_t (*function)(int, loff_t*, int, loff_t*, size_t, unsigned int);
    function real;
    nextDefinition("copy_file_range", &real, sizeof real);
    /* Both offsets are read before the call, because the kernel advances either the caller's
       variable or the descriptor's position by the bytes copied. */
    const off_t from = inOffset != NULL ? *inOffset : lseek(in, 0, SEEK_CUR);
    const off_t to = outOffset != NULL ? *outOffset : positionOf(out);
    const ssize_t done = real(in, inOffset, out, outOffset, size, flags);
    const int error = errno;
    if (done > 0) {
        char* bytes = malloc((size_t)done);
        /* The bytes come from the source, since the destination may be open for writing only.
           pread leaves the position alone, so the caller's next copy goes on where this one ended.
           If the bytes cannot all be read back, no line is written. */
        if (bytes != NULL && pread(in, bytes, (size_t)done, from) == done) {
            traceWrite(out, to, bytes, done);
        }
        free(bytes);
    }
    errno = error;
    return done;
}

int ftruncate(int fd, off_t size) {
    typedef int (*function)(int, off_t);
    function real;
    nextDefinition("ftruncate", &real, sizeof real);
    const int result = real(fd, size);
    const int error = errno;
    if (result == 0) {
        emitf("truncate %lu %lld\n", inodeOf(fd), (long long)size);
    }
    errno = error;
    return result;
}

static void traceRename(int fromDir, const char* from, int toDir, const char* to,
                        unsigned long file) {
    /* Two hex digits for each byte of the longest name, a terminator, and the slack that the loop
       in folderOf asks for. */
    char fromName[2 * NAME_MAX + 3];
    char toName[2 * NAME_MAX + 3];
    /* The folders can be looked up after the rename, because only the entries in them have
       changed. */
    const unsigned long fromFolder = folderOf(fromDir, from, fromName, sizeof fromName);
    const unsigned long toFolder = folderOf(toDir, to, toName, sizeof toName);
    emitf("rename %lu %s %lu %s %lu\n", fromFolder, fromName, toFolder, toName, file);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    typedef int (*function)(int, const char*, int, const char*, unsigned int);
    function real;
    nextDefinition("renameat2", &real, sizeof real);
    /* The old name is gone once the rename has succeeded, so the inode is read while it still
       leads to the file. The file keeps its number under the new name. */
    const unsigned long file = inodeAt(fromDir, from);
    const int result = real(fromDir, from, toDir, to, flags);
    const int error = errno;
    if (result == 0) {
        traceRename(fromDir, from, toDir, to, file);
    }
    errno = error;
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    typedef int (*function)(int, const char*, int, const char*);
    function real;
    nextDefinition("renameat", &real, sizeof real);
    const unsigned long file = inodeAt(fromDir, from);
    const int result = real(fromDir, from, toDir, to);
    const int error = errno;
    if (result == 0) {
        traceRename(fromDir, from, toDir, to, file);
    }
    errno = error;
    return result;
}

int rename(const char* from, const char* to) {
    typedef int (*function)(const char*, const char*);
    function real;
    nextDefinition("rename", &real, sizeof real);
    const unsigned long file = inodeAt(AT_FDCWD, from);
    const int result = real(from, to);
    const int error = errno;
    if (result == 0) {
        traceRename(AT_FDCWD, from, AT_FDCWD, to, file);
    }
    errno = error;
    return result;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    typedef int (*function)(int, const char*, int, const char*, int);
    function real;
    nextDefinition("linkat", &real, sizeof real);
    const unsigned long file = inodeAt(fromDir, from);
    const int result = real(fromDir, from, toDir, to, flags);
    const int error = errno;
    if (result == 0) {
        char name[2 * NAME_MAX + 3];
        /* Only the new name goes into the trace, as the old one stays valid. */
        const unsigned long folder = folderOf(toDir, to, name, sizeof name);
        emitf("link %lu %s %lu\n", folder, name, file);
    }
    errno = error;
    return result;
}

/* Goes through the wrapper above, which does the tracing, so it must not write a line of its own. */
int link(const char* from, const char* to) { return linkat(AT_FDCWD, from, AT_FDCWD, to, 0); }

static void traceUnlink(int dirfd, const char* path, unsigned long file) {
    char name[2 * NAME_MAX + 3];
    /* The entry is gone by now, but its folder is still there to be looked up. The file's inode
       cannot be found any more and has to come from the caller. */
    const unsigned long folder = folderOf(dirfd, path, name, sizeof name);
    emitf("unlink %lu %s %lu\n", folder, name, file);
}

/* With AT_REMOVEDIR this removes a folder, which gives the same kind of line. */
int unlinkat(int dirfd, const char* path, int flags) {
    typedef int (*function)(int, const char*, int);
    function real;
    nextDefinition("unlinkat", &real, sizeof real);
    /* Read before the removal, while the name still exists. A file system may later give a freed
       number to another file, so the order of the lines matters to whoever reads them. */
    const unsigned long file = inodeAt(dirfd, path);
    const int result = real(dirfd, path, flags);
    const int error = errno;
    if (result == 0) {
        traceUnlink(dirfd, path, file);
    }
    errno = error;
    return result;
}

int unlink(const char* path) {
    typedef int (*function)(const char*);
    function real;
    nextDefinition("unlink", &real, sizeof real);
    const unsigned long file = inodeAt(AT_FDCWD, path);
    const int result = real(path);
    const int error = errno;
    if (result == 0) {
        traceUnlink(AT_FDCWD, path, file);
    }
    errno = error;
    return result;
}

int rmdir(const char* path) {
    typedef int (*function)(const char*);
    function real;
    nextDefinition("rmdir", &real, sizeof real);
    const unsigned long file = inodeAt(AT_FDCWD, path);
    const int result = real(path);
    const int error = errno;
    if (result == 0) {
        traceUnlink(AT_FDCWD, path, file);
    }
    errno = error;
    return result;
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    typedef int (*function)(int, const char*, mode_t);
    function real;
    nextDefinition("mkdirat", &real, sizeof real);
    const int result = real(dirfd, path, mode);
    const int error = errno;
    if (result == 0) {
        char name[2 * NAME_MAX + 3];
        const unsigned long folder = folderOf(dirfd, path, name, sizeof name);
        /* The reverse of unlink: the new folder has an inode only after the call, so it is looked
           up here and not before. */
        emitf("mkdir %lu %s %lu\n", folder, name, inodeAt(dirfd, path));
    }
    errno = error;
    return result;
}

int mkdir(const char* path, mode_t mode) {
    typedef int (*function)(const char*, mode_t);
    function real;
    nextDefinition("mkdir", &real, sizeof real);
    const int result = real(path, mode);
    const int error = errno;
    if (result == 0) {
        char name[2 * NAME_MAX + 3];
        const unsigned long folder = folderOf(AT_FDCWD, path, name, sizeof name);
        emitf("mkdir %lu %s %lu\n", folder, name, inodeAt(AT_FDCWD, path));
    }
    errno = error;
    return result;
}

static int traceSync(int fd, const char* symbol) {
    typedef int (*function)(int);
    function real;
    nextDefinition(symbol, &real, sizeof real);
    const int result = real(fd);
    const int error = errno;
    /* A flush that failed promises nothing about the disk, so it leaves no line and a replay
       cannot count on it. */
    if (result == 0) {
        /* The descriptor may be that of a folder, so there is no check for a regular file here as
           there is for writes. */
        emitf("fsync %lu\n", inodeOf(fd));
    }
    errno = error;
    return result;
}

int fsync(int fd) { return traceSync(fd, "fsync"); }

int fdatasync(int fd) { return traceSync(fd, "fdatasync"); }

/* What the process prints through stdio: traced when it is handed to the
 * stream, which is no later than it reaches the terminal. */
size_t fwrite(const void* bytes, size_t size, size_t count, FILE* stream) {
    typedef size_t (*function)(const void*, size_t, size_t, FILE*);
    function real;
    nextDefinition("fwrite", &real, sizeof real);
    const size_t done = real(bytes, size, count, stream);
    if (stream == stdout && done > 0) {
        /* fwrite counts whole elements, not bytes: 3 elements of size 4 that were accepted make 12
           bytes of output. */
        emitBytes("stdout ", bytes, done * size);
    }
    return done;
}

static int tracePut(int ch, FILE* stream, const char* symbol) {
    typedef int (*function)(int, FILE*);
    function real;
    nextDefinition(symbol, &real, sizeof real);
    const int result = real(ch, stream);
    /* A byte of 0xFF comes back as 255 and differs from EOF, which is negative, so it is traced
       like other bytes. */
    if (stream == stdout && result != EOF) {
        /* The stream writes the value converted to unsigned char, and the trace has to show that
           same byte: 0x141 is printed as 0x41. */
        const unsigned char byte = (unsigned char)ch;
        emitBytes("stdout ", &byte, 1);
    }
    return result;
}

int putc(int ch, FILE* stream) { return tracePut(ch, stream, "putc"); }

/* A program may be bound to either name of putc, depending on the headers it was built with, so
   both are wrapped and each passes on to its own real function. */
int _IO_putc(int ch, FILE* stream) { return tracePut(ch, stream, "_IO_putc"); }

int fputc(int ch, FILE* stream) { return tracePut(ch, stream, "fputc"); }

int fputs(const char* text, FILE* stream) {
    typedef int (*function)(const char*, FILE*);
    function real;
    nextDefinition("fputs", &real, sizeof real);
    const int result = real(text, stream);
    if (stream == stdout && result != EOF) {
        /* Neither the terminator nor a newline is part of what fputs prints, so the trace holds
           just the characters of the text. */
        emitBytes("stdout ", text, strlen(text));
    }
    return result;
}
