// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "save/SystemCalls.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace save::system {

namespace {

// 0, or the errno of a call made until no signal interrupted it.
template <class Call>
int resultOf(Call call)
{
    return retried(call) == -1 ? errno : 0;
}

} // namespace

// fsync writes the data out and waits for the drive to have it.
int syncToDisk(int fd)
{
    return resultOf([fd] { return ::fsync(fd); });
}

// syncfs commits the whole file system that holds the file, its folders' names with it, and
// reports the errors of that writing back (Linux 5.8 and later).
int syncNamesOf(int fd)
{
    return resultOf([fd] { return ::syncfs(fd); });
}

int reserveSpace(int fd, off_t size, off_t currentSize)
{
    if (size <= currentSize)
        return 0;
    const int code = resultOf([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size); });
    return code == EOPNOTSUPP || code == ENOSYS ? 0 : code;
}

// O_PATH asks no right of the folder itself; the *at calls check the rights each step needs.
int openSearchOnly(const char* path)
{
    return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace save::system
