// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// Preloaded into the wizard (LD_PRELOAD), makes every fsync take some seconds before it does its
// work, as a slow disk does, or F_FULLFSYNC on a Mac whose drive empties a full cache: the
// install then takes long enough for a person to act on the window meanwhile. The seconds are
// QUOL_SLOW_FSYNC_SECONDS, 2 when it is not set.

#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

extern "C" int fsync(int fd)
{
    static const long seconds = [] {
        const char* setting = getenv("QUOL_SLOW_FSYNC_SECONDS");
        return setting ? strtol(setting, nullptr, 10) : 2L;
    }();
    timespec pause{seconds, 0};
    while (nanosleep(&pause, &pause) != 0) {
    }
    using Fsync = int(int);
    static Fsync* const systemFsync = reinterpret_cast<Fsync*>(dlsym(RTLD_NEXT, "fsync"));
    return systemFsync(fd);
}
