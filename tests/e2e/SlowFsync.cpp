// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// Preloaded into the wizard (LD_PRELOAD), makes every fsync take two seconds before it does its
// work, as a slow disk does, or F_FULLFSYNC on a Mac whose drive empties a full cache: the
// install, which runs inside the page change, then holds the window long enough for a person
// to click on it meanwhile.

#include <dlfcn.h>
#include <time.h>

extern "C" int fsync(int fd)
{
    timespec pause{2, 0};
    while (nanosleep(&pause, &pause) != 0) {
    }
    using Fsync = int(int);
    static Fsync* const systemFsync = reinterpret_cast<Fsync*>(dlsym(RTLD_NEXT, "fsync"));
    return systemFsync(fd);
}
