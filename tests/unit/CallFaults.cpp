// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// Preloaded into a program (LD_PRELOAD), makes the system fail where a disk or a file server
// would, on the font's files only: those whose name contains "quol.ttf", the font itself and the
// save's temporary files. Everything else runs as usual.
//
//   CALL_FAULT=fsync|close|rename  that call fails with EIO. close still closes the descriptor
//                                  first, as the system's close does when it reports an error.
//   CALL_FAULT=folder-fsync        fsync of a folder fails with EIO (the file's own still works).
//   HOLD_FIRST_WRITE=FOLDER        the process's first write to such a file waits: it creates
//                                  FOLDER/<pid> and goes on once FOLDER/<pid>.go exists (at most
//                                  a minute), so that a test can order the writes of processes.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

template <class Function>
Function* next(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

bool isFontPath(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return std::strstr(slash ? slash + 1 : path, "quol.ttf") != nullptr;
}

bool isFontDescriptor(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    return isFontPath(path);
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

int failWithIoError()
{
    errno = EIO;
    return -1;
}

void holdFirstWrite(int fd)
{
    static bool held = false;
    const char* folder = std::getenv("HOLD_FIRST_WRITE");
    if (held || !folder || !isFontDescriptor(fd))
        return;
    held = true;
    const int savedErrno = errno;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%d", folder, int(getpid()));
    const int marker = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (marker >= 0)
        close(marker);
    std::snprintf(path, sizeof path, "%s/%d.go", folder, int(getpid()));
    for (int waited = 0; access(path, F_OK) != 0 && waited < 60000; ++waited)
        usleep(1000);
    errno = savedErrno;
}

} // namespace

extern "C" {

int fsync(int fd)
{
    if ((faulted("fsync") && isFontDescriptor(fd)) || (faulted("folder-fsync") && isFolderDescriptor(fd)))
        return failWithIoError();
    return next<int(int)>("fsync")(fd);
}

int close(int fd)
{
    const bool fail = faulted("close") && isFontDescriptor(fd);
    const int result = next<int(int)>("close")(fd);
    return fail ? failWithIoError() : result;
}

int rename(const char* from, const char* to)
{
    if (faulted("rename") && isFontPath(to))
        return failWithIoError();
    return next<int(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (faulted("rename") && isFontPath(to))
        return failWithIoError();
    return next<int(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
}

ssize_t write(int fd, const void* bytes, size_t count)
{
    holdFirstWrite(fd);
    return next<ssize_t(int, const void*, size_t)>("write")(fd, bytes, count);
}

} // extern "C"
