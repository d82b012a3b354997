/* The C library's calls that change files, replaced in a test program so
   that the crash tests can count them and kill the process at one of them,
   and the storage-failure tests can fail those of one kind on one path
   (FileCalls.h). Each calls the library's own function (found with
   RTLD_NEXT) unless the process is killed or the call failed first. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fnmatch.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

/* Seen by the shared libraries of the program, which the test program's
   hidden default would hide them from. */
#pragma GCC visibility push(default)

static int armed;
static char root[PATH_MAX];
static size_t rootLength;
static long killAt;
static long calls;
static char last[2 * PATH_MAX + 32];
static int failing;
static char failPath[PATH_MAX];
static char failWhat[32];
static int failError;
static long failed;

void quarnel_file_calls_arm(const char* folder, long at)
{
    snprintf(root, sizeof root, "%s", folder);
    rootLength = strlen(root);
    killAt = at;
    calls = 0;
    last[0] = '\0';
    armed = 1;
}

void quarnel_file_calls_disarm(void) { armed = 0; }

long quarnel_file_calls_count(void) { return calls; }

const char* quarnel_file_calls_last(void) { return last; }

void quarnel_file_calls_fail(const char* path, const char* what, int error)
{
    snprintf(failPath, sizeof failPath, "%s", path);
    snprintf(failWhat, sizeof failWhat, "%s", what);
    failError = error;
    failed = 0;
    failing = 1;
}

void quarnel_file_calls_stop_failing(void) { failing = 0; }

long quarnel_file_calls_failed(void) { return failed; }

static void* lookUp(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (!f)
        abort();
    return f;
}

/* The library's own function of that name, looked up once. */
#define REAL(name)                                                                                                     \
    static __typeof__(name)* real_##name;                                                                              \
    if (!real_##name)                                                                                                  \
        real_##name = (__typeof__(name)*)lookUp(#name)

static int endsWith(const char* name, const char* suffix)
{
    const size_t n = strlen(name), m = strlen(suffix);
    return n >= m && strcasecmp(name + n - m, suffix) == 0;
}

/* A path under the root that is no database file, journal or log. A
   relative path is taken from the current folder. */
static int counted(const char* path)
{
    char full[PATH_MAX];
    if (!path)
        return 0;
    if (path[0] != '/') {
        if (!getcwd(full, sizeof full))
            return 0;
        const size_t n = strlen(full);
        snprintf(full + n, sizeof full - n, "/%s", path);
        path = full;
    }
    if (strncmp(path, root, rootLength) != 0 || (path[rootLength] != '/' && path[rootLength] != '\0'))
        return 0;
    static const char* const databases[] = {".mdb", ".mdb-journal", ".mdb-wal", ".mdb-shm"};
    for (size_t i = 0; i < sizeof databases / sizeof databases[0]; ++i)
        if (endsWith(path, databases[i]))
            return 0;
    return 1;
}

static int pathOf(int fd, char* path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, size - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return 1;
}

/* Whether `path` is the path set to fail, a `*` in it standing for any one
   name of a path. */
static int matchesFailPath(const char* path)
{
    return strcmp(path, failPath) == 0 || (strchr(failPath, '*') && fnmatch(failPath, path, FNM_PATHNAME) == 0);
}

/* Whether `path` is the path set to fail: as it is given, or, given through
   a folder held open ("/proc/self/fd/<n>/name"), through that folder's own
   path. */
static int isFailPath(const char* path)
{
    static const char held[] = "/proc/self/fd/";
    char full[PATH_MAX];
    if (!path)
        return 0;
    if (matchesFailPath(path))
        return 1;
    if (strncmp(path, held, sizeof held - 1) != 0)
        return 0;
    char* end = NULL;
    const long fd = strtol(path + sizeof held - 1, &end, 10);
    if (end == path + sizeof held - 1 || (*end != '/' && *end != '\0') || !pathOf((int)fd, full, sizeof full))
        return 0;
    const size_t n = strlen(full);
    snprintf(full + n, sizeof full - n, "%s", end);
    return matchesFailPath(full);
}

/* Whether the calls set to fail name `what`: one kind, or several with a
   comma between them ("unlink,rename to"). */
static int failsCall(const char* what)
{
    const size_t n = strlen(what);
    for (const char* at = failWhat;;) {
        const char* comma = strchr(at, ',');
        const size_t length = comma ? (size_t)(comma - at) : strlen(at);
        if (length == n && strncmp(at, what, n) == 0)
            return 1;
        if (!comma)
            return 0;
        at = comma + 1;
    }
}

/* Counts a call on `path` (and `to`, for a rename); kills the process
   when it is the one to strike. Returns 1 when the call is to fail (its
   kind and path are those set to fail; errno is set), else 0. */
static int call(const char* what, const char* path, const char* to)
{
    /* "rename to": a rename onto the path (a file put in place under a
       temporary name of its own). */
    if (failing && ((strcmp(what, "rename") == 0 && failsCall("rename to") && isFailPath(to)) ||
                    (failsCall(what) && isFailPath(path)))) {
        ++failed;
        errno = failError;
        return 1;
    }
    if (!armed || !(counted(path) || (to && counted(to))))
        return 0;
    ++calls;
    snprintf(last, sizeof last, "%s %s%s%s", what, path, to ? " -> " : "", to ? to : "");
    if (killAt > 0 && calls == killAt)
        raise(SIGKILL);
    return 0;
}

static int callOnFd(const char* what, int fd)
{
    char path[PATH_MAX];
    struct stat st;
    if ((!armed && !failing) || fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) ||
        !pathOf(fd, path, sizeof path))
        return 0;
    return call(what, path, NULL);
}

static int callAt(const char* what, int dirfd, const char* path, int dirfd2, const char* to)
{
    char full[PATH_MAX], full2[PATH_MAX];
    if (!armed && !failing)
        return 0;
    if (path && path[0] != '/' && dirfd != AT_FDCWD && pathOf(dirfd, full, sizeof full)) {
        const size_t n = strlen(full);
        snprintf(full + n, sizeof full - n, "/%s", path);
        path = full;
    }
    if (to && to[0] != '/' && dirfd2 != AT_FDCWD && pathOf(dirfd2, full2, sizeof full2)) {
        const size_t n = strlen(full2);
        snprintf(full2 + n, sizeof full2 - n, "/%s", to);
        to = full2;
    }
    return call(what, path, to);
}

int rename(const char* from, const char* to)
{
    if (call("rename", from, to))
        return -1;
    REAL(rename);
    return real_rename(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (callAt("rename", fromDir, from, toDir, to))
        return -1;
    REAL(renameat);
    return real_renameat(fromDir, from, toDir, to);
}

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

/* Whether a call `what` on `path` (in the folder `dirfd`) is to fail, as
   one of the kind set to fail there is; uncounted. */
static int failsAt(const char* what, int dirfd, const char* path)
{
    char full[PATH_MAX];
    if (!failing || strcmp(what, failWhat) != 0 || !path)
        return 0;
    if (path[0] != '/' && dirfd != AT_FDCWD && pathOf(dirfd, full, sizeof full)) {
        const size_t n = strlen(full);
        snprintf(full + n, sizeof full - n, "/%s", path);
        path = full;
    }
    if (!isFailPath(path))
        return 0;
    ++failed;
    errno = failError;
    return 1;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    /* "rename noreplace": a rename that is to replace nothing, from the
       path, refused as a file system without it refuses it (EINVAL). */
    if ((flags & RENAME_NOREPLACE) && failsAt("rename noreplace", fromDir, from))
        return -1;
    if (callAt("rename", fromDir, from, toDir, to))
        return -1;
    REAL(renameat2);
    return real_renameat2(fromDir, from, toDir, to, flags);
}

int unlink(const char* path)
{
    if (call("unlink", path, NULL))
        return -1;
    REAL(unlink);
    return real_unlink(path);
}

int unlinkat(int dir, const char* path, int flags)
{
    if (callAt("unlink", dir, path, AT_FDCWD, NULL))
        return -1;
    REAL(unlinkat);
    return real_unlinkat(dir, path, flags);
}

int remove(const char* path)
{
    if (call("remove", path, NULL))
        return -1;
    REAL(remove);
    return real_remove(path);
}

int rmdir(const char* path)
{
    if (call("rmdir", path, NULL))
        return -1;
    REAL(rmdir);
    return real_rmdir(path);
}

int fsync(int fd)
{
    if (callOnFd("fsync", fd))
        return -1;
    REAL(fsync);
    return real_fsync(fd);
}

int fdatasync(int fd)
{
    if (callOnFd("fdatasync", fd))
        return -1;
    REAL(fdatasync);
    return real_fdatasync(fd);
}

ssize_t write(int fd, const void* buffer, size_t n)
{
    if (callOnFd("write", fd))
        return -1;
    REAL(write);
    return real_write(fd, buffer, n);
}

ssize_t writev(int fd, const struct iovec* v, int n)
{
    if (callOnFd("write", fd))
        return -1;
    REAL(writev);
    return real_writev(fd, v, n);
}

size_t fwrite(const void* buffer, size_t size, size_t n, FILE* file)
{
    if (callOnFd("write", fileno(file)))
        return 0;
    REAL(fwrite);
    return real_fwrite(buffer, size, n, file);
}

int ftruncate(int fd, off_t length)
{
    if (callOnFd("truncate", fd))
        return -1;
    REAL(ftruncate);
    return real_ftruncate(fd, length);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t n)
{
    if (callOnFd("copy", out))
        return -1;
    REAL(sendfile);
    return real_sendfile(out, in, offset, n);
}

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t n, unsigned flags)
{
    if (callOnFd("copy", out))
        return -1;
    REAL(copy_file_range);
    return real_copy_file_range(in, inOffset, out, outOffset, n, flags);
}

#pragma GCC visibility pop
