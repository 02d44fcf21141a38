// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "save/SystemCalls.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace save::system {

// fsync writes the data out and waits for the drive to have it.
int syncToDisk(int fd)
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

int reserveSpace(int fd, off_t size, off_t currentSize)
{
    if (size <= currentSize)
        return 0;
    int result;
    do
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    while (result != 0 && errno == EINTR);
    return result == 0 || errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
}

// O_PATH asks no right of the folder itself; the *at calls check the rights each step needs.
int openSearchOnly(const char* path)
{
    return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace save::system
