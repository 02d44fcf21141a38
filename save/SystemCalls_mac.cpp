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

// fsync only hands the data to the drive, which may keep it in its cache and write it later, out
// of order; F_FULLFSYNC asks the drive to write it out. File systems that cannot do that
// (network, FAT) refuse it, and get the plain fsync.
int syncToDisk(int fd)
{
    const int code = resultOf([fd] { return ::fcntl(fd, F_FULLFSYNC); });
    if (code != ENOTSUP && code != EINVAL && code != ENOTTY)
        return code;
    return resultOf([fd] { return ::fsync(fd); });
}

// macOS has no call that syncs a file system through one of its files. F_FULLFSYNC on the file
// has the journalled file systems (APFS, HFS+) write out what they hold in their journal, and the
// drive its cache: the best there is, but no promise that it covers the folder's names (not
// verified on a Mac; save/README.md).
int syncNamesOf(int fd)
{
    return syncToDisk(fd);
}

// Allocates beyond the blocks the file has, all or nothing. APFS refuses some requests with
// EINVAL, which is taken as "cannot". APFS copies on write, so overwriting the old bytes needs
// free blocks of its own: the reservation covers the growth only.
int reserveSpace(int fd, off_t size, off_t currentSize)
{
    if (size <= currentSize)
        return 0;
    fstore_t store = {F_ALLOCATEALL, F_PEOFPOSMODE, 0, size - currentSize, 0};
    const int code = resultOf([&] { return ::fcntl(fd, F_PREALLOCATE, &store); });
    return code == ENOTSUP || code == EINVAL ? 0 : code;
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
