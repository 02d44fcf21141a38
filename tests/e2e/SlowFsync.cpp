// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// Preloaded into the wizard (LD_PRELOAD), makes every fsync wait before it does its work, as a
// slow disk does, or F_FULLFSYNC on a Mac whose drive empties a full cache: the install then
// lasts while a person acts on the window.
//
// With QUOL_FSYNC_HOLD_FD, a socket the test holds the other end of, each fsync is held there
// until the test lets it go: the fsync sends the path of the file it syncs and a newline, and
// goes on once it has read a byte, or once the test has closed its end (or gone). The test then
// knows that the install is under way, and for how long, from the install itself. Without it,
// each fsync sleeps QUOL_SLOW_FSYNC_SECONDS, 2 when that is not set.

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

namespace {

void holdUntilLetGo(int socket, int fd)
{
    // One held fsync at a time, so that each answer lets go the fsync it was meant for.
    static std::mutex oneAtATime;
    const std::lock_guard<std::mutex> lock(oneAtATime);
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char message[PATH_MAX + 1];
    ssize_t length = readlink(link, message, PATH_MAX);
    if (length < 0)
        length = snprintf(message, sizeof message, "fd %d", fd);
    message[length++] = '\n';
    if (send(socket, message, static_cast<size_t>(length), MSG_NOSIGNAL) != length)
        return; // the test is gone: nothing holds the install any more
    char answer;
    while (recv(socket, &answer, 1, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

extern "C" int fsync(int fd)
{
    const int savedErrno = errno;
    static const int holdSocket = [] {
        const char* setting = getenv("QUOL_FSYNC_HOLD_FD");
        return setting ? atoi(setting) : -1;
    }();
    if (holdSocket >= 0) {
        holdUntilLetGo(holdSocket, fd);
    } else {
        static const long seconds = [] {
            const char* setting = getenv("QUOL_SLOW_FSYNC_SECONDS");
            return setting ? strtol(setting, nullptr, 10) : 2L;
        }();
        timespec pause{seconds, 0};
        while (nanosleep(&pause, &pause) != 0) {
        }
    }
    errno = savedErrno;
    using Fsync = int(int);
    static Fsync* const systemFsync = reinterpret_cast<Fsync*>(dlsym(RTLD_NEXT, "fsync"));
    return systemFsync(fd);
}
