/* Loaded with LD_PRELOAD into setconvert and, through its environment, into
 * the processes that convert for a batch (the workers, started with
 * --batch-worker). In a worker it numbers the operations that change a file
 * system, each as the worker starts it: "create" (open or openat with
 * O_CREAT), "write" (write to a regular file), "fsync" (of a file or a
 * folder), "rename" (renameat, renameat2), "link" (linkat), "unlink"
 * (unlinkat). The first worker to reach its K-th operation does to itself
 * what the environment says, right before the operation, so that a test can
 * stop or kill a worker at a chosen moment of its own:
 *
 *   ORVANE_EVENT_GATE    a folder: the worker that acts makes "taken" there
 *                        (one worker acts in a run), then "entered", which
 *                        holds "<pid> <operation>"
 *   ORVANE_EVENT_AT      K, counted from 1 in each worker
 *   ORVANE_EVENT_ACTION  kill: SIGKILL to itself;
 *                        stop: SIGSTOP to itself (a share that hangs, a
 *                              debugger): it goes on after SIGCONT
 *   ORVANE_EVENT_TRACE   a file that gets "<pid> <number> <operation>" per
 *                        numbered operation of every worker
 *
 * The parent process is left alone. Test code: never part of the library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static unsigned long events;

/* Whether this process is a worker of a batch: its command line holds
 * --batch-worker. */
static int is_worker(void) {
    static int known = -1;
    if (known < 0) {
        char line[4096];
        const int fd = (int)syscall(SYS_open, "/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
        ssize_t length = fd >= 0 ? (ssize_t)syscall(SYS_read, fd, line, sizeof line - 1) : -1;
        if (fd >= 0) {
            syscall(SYS_close, fd);
        }
        known = 0;
        for (ssize_t i = 0; i < length; i += (ssize_t)strlen(line + i) + 1) {
            if (strcmp(line + i, "--batch-worker") == 0) {
                known = 1;
            }
        }
    }
    return known;
}

/* Writes `text` to the file `path` (created or truncated), with system
 * calls of its own that are neither numbered nor traced. */
static void write_file(const char* path, const char* text, int flags) {
    const int fd = (int)syscall(SYS_open, path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd >= 0) {
        syscall(SYS_write, fd, text, strlen(text));
        syscall(SYS_close, fd);
    }
}

/* Numbers an operation of a worker and acts on it as the environment says. */
static void event(const char* operation) {
    if (!is_worker()) {
        return;
    }
    const int saved = errno;
    const unsigned long number = __atomic_add_fetch(&events, 1, __ATOMIC_SEQ_CST);
    char line[256];
    const char* trace = getenv("ORVANE_EVENT_TRACE");
    if (trace != NULL && *trace != '\0') {
        snprintf(line, sizeof line, "%ld %lu %s\n", (long)getpid(), number, operation);
        write_file(trace, line, O_APPEND);
    }
    const char* at = getenv("ORVANE_EVENT_AT");
    const char* gate = getenv("ORVANE_EVENT_GATE");
    const char* action = getenv("ORVANE_EVENT_ACTION");
    if (at == NULL || gate == NULL || action == NULL || strtoul(at, NULL, 10) != number) {
        errno = saved;
        return;
    }
    char taken[4096];
    char entered[4096];
    char ready[4096];
    snprintf(taken, sizeof taken, "%s/taken", gate);
    snprintf(entered, sizeof entered, "%s/entered", gate);
    snprintf(ready, sizeof ready, "%s/entered.new", gate);
    const int fd = (int)syscall(SYS_open, taken, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        errno = saved;
        return; /* another worker acted */
    }
    syscall(SYS_close, fd);
    snprintf(line, sizeof line, "%ld %s\n", (long)getpid(), operation);
    write_file(ready, line, O_TRUNC);
    syscall(SYS_rename, ready, entered);
    if (strcmp(action, "kill") == 0) {
        syscall(SYS_kill, getpid(), SIGKILL);
    } else if (strcmp(action, "stop") == 0) {
        syscall(SYS_kill, getpid(), SIGSTOP);
    }
    errno = saved;
}

/* The next definition of `name` (the C library's) into the function
 * pointer at `function`. */
static void next(const char* name, void* function, size_t size) {
    void* symbol = dlsym(RTLD_NEXT, name);
    memcpy(function, &symbol, size);
}

/* The mode argument of an open that creates, which is then an operation. */
#define CREATION_MODE(flags, mode)                   \
    do {                                             \
        if ((flags) & (O_CREAT | O_TMPFILE)) {       \
            va_list arguments;                       \
            va_start(arguments, flags);              \
            (mode) = (mode_t)va_arg(arguments, int); \
            va_end(arguments);                       \
            event("create");                         \
        }                                            \
    } while (0)

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    CREATION_MODE(flags, mode);
    int (*real)(const char*, int, ...);
    next("open", &real, sizeof real);
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    CREATION_MODE(flags, mode);
    int (*real)(const char*, int, ...);
    next("open64", &real, sizeof real);
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    CREATION_MODE(flags, mode);
    int (*real)(int, const char*, int, ...);
    next("openat", &real, sizeof real);
    return real(folder, path, flags, mode);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    struct stat status;
    if (fd > STDERR_FILENO && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        event("write");
    }
    ssize_t (*real)(int, const void*, size_t);
    next("write", &real, sizeof real);
    return real(fd, bytes, size);
}

int fsync(int fd) {
    event("fsync");
    int (*real)(int);
    next("fsync", &real, sizeof real);
    return real(fd);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    event("rename");
    int (*real)(int, const char*, int, const char*);
    next("renameat", &real, sizeof real);
    return real(from_folder, from, to_folder, to);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to,
              unsigned int flags) {
    event("rename");
    int (*real)(int, const char*, int, const char*, unsigned int);
    next("renameat2", &real, sizeof real);
    return real(from_folder, from, to_folder, to, flags);
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    event("link");
    int (*real)(int, const char*, int, const char*, int);
    next("linkat", &real, sizeof real);
    return real(from_folder, from, to_folder, to, flags);
}

int unlinkat(int folder, const char* path, int flags) {
    event("unlink");
    int (*real)(int, const char*, int);
    next("unlinkat", &real, sizeof real);
    return real(folder, path, flags);
}
