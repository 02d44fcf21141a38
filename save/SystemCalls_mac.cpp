// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "save/SystemCalls.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace save::system {

// fsync only hands the data to the drive, which may keep it in its cache and write it later, out
// of order; F_FULLFSYNC asks the drive to write it out. File systems that cannot do that
// (network, FAT) refuse it, and get the plain fsync.
int syncToDisk(int fd)
{
    if (::fcntl(fd, F_FULLFSYNC) == 0)
        return 0;
    if (errno != ENOTSUP && errno != EINVAL && errno != ENOTTY)
        return errno;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Allocates beyond the blocks the file has, all or nothing. APFS refuses some requests with
// EINVAL, which is taken as "cannot". APFS copies on write, so overwriting the old bytes needs
// free blocks of its own: the reservation covers the growth only.
int reserveSpace(int fd, off_t size, off_t currentSize)
{
    if (size <= currentSize)
        return 0;
    fstore_t store = {F_ALLOCATEALL, F_PEOFPOSMODE, 0, size - currentSize, 0};
    return ::fcntl(fd, F_PREALLOCATE, &store) == 0 || errno == ENOTSUP || errno == EINVAL ? 0 : errno;
}

// O_SEARCH (search only) comes with the macOS 13 headers. A macOS 12 kernel may ask for the right
// to read with it, or refuse it outright; the caller then goes by the path. Built with older
// headers, the folder is opened for reading, with the same way out.
int openSearchOnly(const char* path)
{
#if defined(O_SEARCH)
    return ::open(path, O_SEARCH | O_CLOEXEC);
#else
    return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

} // namespace save::system
