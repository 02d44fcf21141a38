// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// Preloaded into a program (LD_PRELOAD), makes the system fail where a disk or a file server
// would, on the saved files only: those whose name contains "quol.ttf" (or CALL_FAULT_FILES),
// the file itself and the save's temporary file. Everything else runs as usual.
//
//   CALL_FAULT=fsync|close|rename  that call fails with EIO. close still closes the descriptor
//                                  first, as the system's close does when it reports an error.
//   CALL_FAULT=folder-fsync        fsync of a folder fails with EIO (the file's own still works).
//   CALL_FAULT=folder-fsync-einval fsync of a folder fails with EINVAL, as on a file system that
//                                  cannot sync a folder.
//   CALL_FAULT=folder-open         opening a folder search-only (O_PATH) fails with EINVAL, as
//                                  macOS 12 may answer its O_SEARCH.
//   CALL_FAULT=write-eintr         the first write is interrupted (EINTR) before it moves a byte.
//   CALL_FAULT=write-zero          every write moves nothing (returns 0), as a disk that takes no
//                                  more might.
//   CALL_FAULT=short-writes        every write moves at most 4096 bytes.
//   CALL_FAULT=no-locks            flock fails with EOPNOTSUPP, as on a file system without locks.
//   CALL_FAULT=no-locks-enolck     flock fails with ENOLCK, as on NFS without its lock daemon.
//   CALL_FAULT=flock-eintr         the first flock is interrupted (EINTR).
//   CALL_FAULT=dup                 duplicating a descriptor (fcntl F_DUPFD...) fails with EMFILE.
//   CALL_FAULT=ftruncate-eintr     the first ftruncate is interrupted (EINTR).
//   CALL_FAULT=fallocate-eintr     the first fallocate is interrupted (EINTR).
//   CALL_FAULT=fallocate-unsupported  fallocate fails with EOPNOTSUPP, as on a file system that
//                                  cannot reserve space.
//   CALL_FAULT=syncfs              syncfs fails with EIO.
//   CALL_FAULT_FILES=TEXT          the saved files are those whose name contains TEXT.
//   CALL_CHECKS=close-twice        a close of a descriptor that is not open (closed already: in a
//                                  program with threads, the number may be another's file by
//                                  then) ends the program at once with status 86.
//   HOLD=FOLDER                    the process's first write and its first rename wait: each
//                                  creates FOLDER/<pid>.write (.rename) and goes on once
//                                  FOLDER/<pid>.write.go (.rename.go) exists (at most a minute);
//                                  and the first flock refused because another process holds the
//                                  lock creates FOLDER/<pid>.lock-busy. So a test can order the
//                                  steps of processes.
//   HOLD_RENAMED=1                 with HOLD, the first rename that took place waits after it
//                                  too, as FOLDER/<pid>.renamed.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

template <class Function>
Function* next(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

bool isSavedPath(const char* path)
{
    const char* files = std::getenv("CALL_FAULT_FILES");
    const char* slash = std::strrchr(path, '/');
    return std::strstr(slash ? slash + 1 : path, files ? files : "quol.ttf") != nullptr;
}

bool isSavedDescriptor(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    return isSavedPath(path);
}

bool isFolderDescriptor(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

bool faulted(const char* call)
{
    const char* fault = std::getenv("CALL_FAULT");
    return fault && std::strcmp(fault, call) == 0;
}

int fail(int code)
{
    errno = code;
    return -1;
}

// Leaves HOLD/<pid>.<step>; with wait, goes on once HOLD/<pid>.<step>.go exists. Each step once.
void markStep(const char* step, bool& done, bool wait)
{
    const char* folder = std::getenv("HOLD");
    if (done || !folder)
        return;
    done = true;
    const int savedErrno = errno;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%d.%s", folder, int(getpid()), step);
    const int marker = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (marker >= 0)
        close(marker);
    std::snprintf(path, sizeof path, "%s/%d.%s.go", folder, int(getpid()), step);
    for (int waited = 0; wait && access(path, F_OK) != 0 && waited < 60000; ++waited)
        usleep(1000);
    errno = savedErrno;
}

// Whether a write or flock on fd is one this library changes: only then is fd's path looked up.
bool touchesSavedFile(int fd)
{
    return (std::getenv("HOLD") || std::getenv("CALL_FAULT")) && isSavedDescriptor(fd);
}

// The hold after a rename, for HOLD_RENAMED, with the rename's result kept.
int afterRename(int result)
{
    static bool held = false;
    if (result == 0 && std::getenv("HOLD_RENAMED"))
        markStep("renamed", held, true);
    return result;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    if (faulted("folder-open") && (flags & O_PATH) && (flags & O_DIRECTORY))
        return fail(EINVAL);
    return next<int(const char*, int, ...)>("open")(path, flags, mode);
}

// The same call under its other name, which programs built for large files call.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int fsync(int fd)
{
    if (faulted("fsync") && isSavedDescriptor(fd))
        return fail(EIO);
    if ((faulted("folder-fsync") || faulted("folder-fsync-einval")) && isFolderDescriptor(fd))
        return fail(faulted("folder-fsync") ? EIO : EINVAL);
    return next<int(int)>("fsync")(fd);
}

int close(int fd)
{
    const bool failing = faulted("close") && isSavedDescriptor(fd);
    const int result = next<int(int)>("close")(fd);
    if (result != 0 && errno == EBADF) {
        const char* checks = std::getenv("CALL_CHECKS");
        if (checks && std::strcmp(checks, "close-twice") == 0) {
            static const char message[] = "call_faults: close of a descriptor that is not open\n";
            next<ssize_t(int, const void*, size_t)>("write")(2, message, sizeof message - 1);
            _exit(86);
        }
    }
    return failing ? fail(EIO) : result;
}

int syncfs(int fd)
{
    if (faulted("syncfs"))
        return fail(EIO);
    return next<int(int)>("syncfs")(fd);
}

int ftruncate(int fd, off_t length)
{
    static bool interrupted = false;
    if (faulted("ftruncate-eintr") && !interrupted && isSavedDescriptor(fd)) {
        interrupted = true;
        return fail(EINTR);
    }
    return next<int(int, off_t)>("ftruncate")(fd, length);
}
int ftruncate64(int fd, off_t length) __attribute__((alias("ftruncate")));

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    static bool interrupted = false;
    if (isSavedDescriptor(fd)) {
        if (faulted("fallocate-eintr") && !interrupted) {
            interrupted = true;
            return fail(EINTR);
        }
        if (faulted("fallocate-unsupported"))
            return fail(EOPNOTSUPP);
    }
    return next<int(int, int, off_t, off_t)>("fallocate")(fd, mode, offset, length);
}
int fallocate64(int fd, int mode, off_t offset, off_t length) __attribute__((alias("fallocate")));

int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (faulted("dup") && (command == F_DUPFD || command == F_DUPFD_CLOEXEC) && isSavedDescriptor(fd))
        return fail(EMFILE);
    return next<int(int, int, ...)>("fcntl")(fd, command, argument);
}
int fcntl64(int fd, int command, ...) __attribute__((alias("fcntl")));

int rename(const char* from, const char* to)
{
    static bool held = false;
    if (isSavedPath(to))
        markStep("rename", held, true);
    if (faulted("rename") && isSavedPath(to))
        return fail(EIO);
    const int result = next<int(const char*, const char*)>("rename")(from, to);
    return isSavedPath(to) ? afterRename(result) : result;
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static bool held = false;
    if (isSavedPath(to))
        markStep("rename", held, true);
    if (faulted("rename") && isSavedPath(to))
        return fail(EIO);
    const int result = next<int(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
    return isSavedPath(to) ? afterRename(result) : result;
}

ssize_t write(int fd, const void* bytes, size_t count)
{
    static bool held = false;
    static bool interrupted = false;
    if (touchesSavedFile(fd)) {
        markStep("write", held, true);
        if (faulted("write-eintr") && !interrupted) {
            interrupted = true;
            return fail(EINTR);
        }
        if (faulted("write-zero") && count > 0)
            return 0;
        if (faulted("short-writes") && count > 4096)
            count = 4096;
    }
    return next<ssize_t(int, const void*, size_t)>("write")(fd, bytes, count);
}

int flock(int fd, int operation)
{
    static bool marked = false;
    static bool interrupted = false;
    if (!touchesSavedFile(fd))
        return next<int(int, int)>("flock")(fd, operation);
    if (faulted("no-locks"))
        return fail(EOPNOTSUPP);
    if (faulted("no-locks-enolck"))
        return fail(ENOLCK);
    if (faulted("flock-eintr") && !interrupted) {
        interrupted = true;
        return fail(EINTR);
    }
    const int result = next<int(int, int)>("flock")(fd, operation);
    if (result != 0 && errno == EWOULDBLOCK)
        markStep("lock-busy", marked, false);
    return result;
}

} // extern "C"
