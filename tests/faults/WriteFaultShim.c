/* Loaded into a host process with LD_PRELOAD by the write-fault tests: it
 * numbers the writes to regular files (standard input, output and error
 * aside) from 1 on, copies made by the system into them (copy_file_range)
 * among them, and makes the K-th fail as the environment says.
 *
 *   ORVANE_FAULT_AT     K; 0 or unset numbers the writes and fails none
 *   ORVANE_FAULT_MODE   full: write K and every later one fail with ENOSPC,
 *                             a disk that is full;
 *                       once: write K alone fails with EIO;
 *                       half: write K writes half of its bytes and says so,
 *                             every later one fails with ENOSPC, a disk
 *                             that fills during a write
 *   ORVANE_FAULT_TRACE  a file that gets one line per numbered write:
 *                       "<number> <bytes> <path>"
 *   ORVANE_FAULT_FLOCK  set: every flock fails with ENOLCK, as on a file
 *                       system that has no locks
 *   ORVANE_FAULT_HOLD_SYNC  a folder: the first fsync, as on a share that
 *                       hangs, makes the file "entered" there and waits until
 *                       a file "release" appears in it
 *   ORVANE_FAULT_SYNC_AT  K: the K-th fsync (of a file or a folder, numbered
 *                       from 1) fails with EIO and flushes nothing, as a disk
 *                       that fails its writes
 *   ORVANE_FAULT_SYNC_TRACE  a file that gets one line per fsync:
 *                       "<number> <path>"
 *
 * Test code: never part of the library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

typedef ssize_t (*write_function)(int, const void*, size_t);
typedef ssize_t (*copy_function)(int, loff_t*, int, loff_t*, size_t, unsigned int);

static unsigned long writes;
static int failing;

/* The next definition of `name` after this shim's, into `function` (a
 * function pointer of `size` bytes). POSIX lets dlsym's object pointer carry
 * a function. */
static void next_definition(const char* name, void* function, size_t size) {
    void* symbol = dlsym(RTLD_NEXT, name);
    memcpy(function, &symbol, size);
}

static write_function real_write(void) {
    static write_function real;
    if (real == NULL) {
        next_definition("write", &real, sizeof real);
    }
    return real;
}

static copy_function real_copy_file_range(void) {
    static copy_function real;
    if (real == NULL) {
        next_definition("copy_file_range", &real, sizeof real);
    }
    return real;
}

static unsigned long fault_at(void) {
    const char* at = getenv("ORVANE_FAULT_AT");
    return at != NULL ? strtoul(at, NULL, 10) : 0;
}

static const char* fault_mode(void) {
    const char* mode = getenv("ORVANE_FAULT_MODE");
    return mode != NULL ? mode : "full";
}

/* Appends "<number> [<bytes> ]<path of fd>" to the file that the variable
 * `variable` names, with system calls of its own, so that the trace is
 * neither numbered nor failed; `size` (SIZE_MAX: none) is the bytes. */
static void trace_to(const char* variable, unsigned long number, size_t size, int fd) {
    const char* path = getenv(variable);
    if (path == NULL || *path == '\0') {
        return;
    }
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    target[length > 0 ? length : 0] = '\0';
    char line[4200];
    const int n = size == SIZE_MAX
                      ? snprintf(line, sizeof line, "%lu %s\n", number, target)
                      : snprintf(line, sizeof line, "%lu %zu %s\n", number, size, target);
    const int trace_fd =
        (int)syscall(SYS_open, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (trace_fd >= 0) {
        syscall(SYS_write, trace_fd, line, (size_t)n);
        syscall(SYS_close, trace_fd);
    }
}

/* Numbers a write or copy of `size` bytes to `fd` and decides what becomes of
 * it: returns 0 with errno set when it fails, else 1 with the number of bytes
 * to pass on to the system (all of them, or half) in `passed`. */
static int numbered(int fd, size_t size, size_t* passed) {
    *passed = size;
    struct stat st;
    if (fd <= STDERR_FILENO || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return 1;
    }
    const unsigned long number = __atomic_add_fetch(&writes, 1, __ATOMIC_SEQ_CST);
    trace_to("ORVANE_FAULT_TRACE", number, size, fd);
    const unsigned long at = fault_at();
    const char* mode = fault_mode();
    if (failing) {
        errno = ENOSPC;
        return 0;
    }
    if (at == 0 || number != at) {
        return 1;
    }
    if (strcmp(mode, "once") == 0) {
        errno = EIO;
        return 0;
    }
    failing = 1;
    if (strcmp(mode, "half") == 0 && size / 2 > 0) {
        *passed = size / 2;
        return 1;
    }
    errno = ENOSPC;
    return 0;
}

ssize_t write(int fd, const void* bytes, size_t size) {
    size_t passed;
    if (!numbered(fd, size, &passed)) {
        return -1;
    }
    return real_write()(fd, bytes, passed);
}

/* A copy into a regular file is numbered and failed as a write is; "half"
 * copies half of the bytes asked for. */
ssize_t copy_file_range(int fd_in, loff_t* off_in, int fd_out, loff_t* off_out, size_t size,
                        unsigned int flags) {
    size_t passed;
    if (!numbered(fd_out, size, &passed)) {
        return -1;
    }
    return real_copy_file_range()(fd_in, off_in, fd_out, off_out, passed, flags);
}

/* A file system without locks (NFS without a lock service, some FUSE file
 * systems) refuses every flock. With ORVANE_FAULT_LOCK_TAKEN the first
 * flock without waiting of a file named *.lock finds it held, as when
 * another run's clean-up took a new lock between its making and its lock. */
int flock(int fd, int operation) {
    (void)fd;
    (void)operation;
    if (getenv("ORVANE_FAULT_FLOCK") != NULL) {
        errno = ENOLCK;
        return -1;
    }
    static int taken;
    if (getenv("ORVANE_FAULT_LOCK_TAKEN") != NULL && (operation & LOCK_NB) != 0 && !taken) {
        char link[64];
        char target[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(link, target, sizeof target - 1);
        const char suffix[] = ".lock";
        if (length >= (ssize_t)sizeof suffix &&
            memcmp(target + length - (sizeof suffix - 1), suffix, sizeof suffix - 1) == 0) {
            taken = 1;
            errno = EWOULDBLOCK;
            return -1;
        }
    }
    return (int)syscall(SYS_flock, fd, operation);
}

/* A share that hangs: the first fsync waits until the test lets it go. A
 * disk that fails: the K-th fsync fails. */
int fsync(int fd) {
    static int held;
    static unsigned long syncs;
    const unsigned long number = __atomic_add_fetch(&syncs, 1, __ATOMIC_SEQ_CST);
    trace_to("ORVANE_FAULT_SYNC_TRACE", number, SIZE_MAX, fd);
    const char* sync_at = getenv("ORVANE_FAULT_SYNC_AT");
    if (sync_at != NULL && strtoul(sync_at, NULL, 10) == number) {
        errno = EIO;
        return -1;
    }
    const char* gate = getenv("ORVANE_FAULT_HOLD_SYNC");
    if (gate != NULL && !held) {
        held = 1;
        char entered[4096];
        char release[4096];
        snprintf(entered, sizeof entered, "%s/entered", gate);
        snprintf(release, sizeof release, "%s/release", gate);
        const int mark = (int)syscall(SYS_open, entered, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (mark >= 0) {
            syscall(SYS_close, mark);
        }
        const struct timespec pause = {0, 1000000};
        struct stat st;
        while (stat(release, &st) != 0) {
            nanosleep(&pause, NULL);
        }
    }
    return (int)syscall(SYS_fsync, fd);
}
