// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// The calls of the save that each system makes its own way, one file per system
// (SystemCalls_linux.cpp, SystemCalls_mac.cpp). Each makes again what a signal interrupted.

#include <cerrno>

#include <sys/types.h>

namespace save::system {

// Makes a call again while a signal interrupted it (-1, EINTR), and gives its result. Not for
// close, which may not be made again.
template <class Call>
auto retried(Call call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

// Makes what was written to the file durable: on the disk itself, not only in a cache. Gives 0
// or the errno of the sync.
int syncToDisk(int fd);

// Makes the names in the file's folder durable, for a folder that cannot be synced itself (it may
// not be read, or its file system cannot sync a folder), through fd, a file in it. Gives 0 or the
// errno of the sync.
int syncNamesOf(int fd);

// Reserves the blocks for the first size bytes of the file, whose size is currentSize, without
// changing its size or content, so that a full disk fails here and not halfway through
// overwriting. Gives 0, also where the file system cannot reserve space (the write then goes on
// unprotected, as any write would), or the errno of a reservation that failed (ENOSPC).
int reserveSpace(int fd, off_t size, off_t currentSize);

// Opens the folder at path with no more right than to look names up in it: a descriptor, or -1
// with errno set. Where a system has no such open, or refuses it for a folder that may be
// searched, the caller goes by the folder's path instead.
int openSearchOnly(const char* path);

} // namespace save::system
