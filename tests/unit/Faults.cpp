// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "Faults.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif

namespace faults {

namespace {
// This reason stands until EnterPrivateMountNamespace succeeds, so the mount helpers report
// themselves unavailable by default.
QString g_mountUnavailable = QStringLiteral("the mount namespace was not set up");

QString systemError(const char* what)
{
    // strerror reads errno straight after the failing call, before another call can overwrite it.
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(std::strerror(errno)));
}
} // namespace

QString MountUnavailableReason()
{
    return g_mountUnavailable;
}

#ifdef __linux__
void EnterPrivateMountNamespace()
{
    if (geteuid() != 0) {
        g_mountUnavailable = QStringLiteral("mounting needs root, and this test runs as uid %1").arg(geteuid());
        return;
    }
    if (unshare(CLONE_NEWNS) != 0) {
        g_mountUnavailable = systemError("unshare(CLONE_NEWNS)");
        return;
    }
    // Marking every mount under / private keeps mounts made in this namespace from propagating
    // back into the parent namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_mountUnavailable = systemError("making / private");
        return;
    }
    // The reason is cleared only after all three steps succeed; each early return leaves its own
    // reason behind.
    g_mountUnavailable.clear();
}

QString MountTinyTmpfs(const QString& folder, qint64 bytes)
{
    // For example, 4096 bytes gives the options "size=4096,mode=0755".
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (mount("tmpfs", folder.toUtf8().constData(), "tmpfs", 0, options.constData()) != 0)
        return systemError("mount tmpfs");
    return {};
}

QString BindReadOnly(const QString& folder)
{
    const QByteArray path = folder.toUtf8();
    if (mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return systemError("bind mount");
    // The read-only flag takes effect only in a separate remount of the bind. If that remount
    // fails, the bind is detached so that the folder is not left covered by a writable view of
    // itself.
    if (mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        const QString error = systemError("remount read-only");
        umount2(path.constData(), MNT_DETACH);
        return error;
    }
    return {};
}

void Unmount(const QString& folder)
{
    // MNT_DETACH detaches lazily, even while files below folder are open; a failure is ignored.
    umount2(folder.toUtf8().constData(), MNT_DETACH);
}
#else
// Mount namespaces are Linux's; elsewhere the tests that need them say so and skip.
void EnterPrivateMountNamespace()
{
    g_mountUnavailable = QStringLiteral("private mount namespaces exist only on Linux");
}
QString MountTinyTmpfs(const QString&, qint64)
{
    // On other systems the non-empty reason doubles as the error text, so callers treat every
    // mount as failed.
    return g_mountUnavailable;
}
QString BindReadOnly(const QString&)
{
    return g_mountUnavailable;
}
void Unmount(const QString&) {}
#endif

// The library is preloaded with LD_PRELOAD and finds the files of descriptors through
// /proc/self/fd.
QString CallFaultsUnavailableReason()
{
#ifdef __linux__
    return {};
#else
    return QStringLiteral("the call faults are preloaded with LD_PRELOAD and find their files "
                          "through /proc/self/fd, both Linux's");
#endif
}

unsigned NobodyUid()
{
    const passwd* entry = getpwnam("nobody");
    // Without a passwd entry named nobody, 65534 is used.
    return entry ? entry->pw_uid : 65534;
}

unsigned NobodyGid()
{
    const passwd* entry = getpwnam("nobody");
    return entry ? entry->pw_gid : 65534;
}

QString UnprivilegedUnavailableReason()
{
    if (geteuid() != 0)
        return QStringLiteral("changing to the user nobody needs root, and this test runs as uid %1").arg(geteuid());
    return {};
}

// The child exits with 3 when prepare fails, 4 when writing to the pipe fails and 0 after the
// whole answer is written; the parent collects the bytes until end of file or the deadline.
ChildResult RunInChild(const std::function<bool()>& prepare, const std::function<QByteArray()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {{}, systemError("pipe")};
    const pid_t child = fork();
    if (child < 0)
        return {{}, systemError("fork")};
    // _exit skips atexit handlers and static destructors, so the forked copy of the test process
    // runs no gtest teardown.
    if (child == 0) {
        close(fds[0]);
        if (!prepare())
            _exit(3);
        const QByteArray answer = work();
        const char* next = answer.constData();
        qsizetype left = answer.size();
        // write may accept only part of the buffer or be interrupted, so the loop resumes until
        // every byte is sent.
        while (left > 0) {
            const ssize_t n = write(fds[1], next, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(4);
            next += n;
            left -= n;
        }
        _exit(0);
    }
    // Closing the parent's write end lets read return 0 once the child's end closes; otherwise
    // reading would never see end of file.
    close(fds[1]);
    QByteArray answer;
    bool timedOut = false;
    const QDeadlineTimer deadline{std::chrono::seconds(kChildBoundSeconds)};
    for (;;) {
        pollfd readable = {fds[0], POLLIN, 0};
        // The remaining time shrinks on every pass, so many reads together still wait at most
        // kChildBoundSeconds.
        const int ready = poll(&readable, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    close(fds[0]);
    int status = 0;
    // The child is reaped in every case, also after SIGKILL, so no zombie is left.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The timeout is checked first, because the status then shows the SIGKILL sent above and would
    // otherwise read as a signal death.
    if (timedOut)
        return {{}, QStringLiteral("the child did not finish within %1 s").arg(kChildBoundSeconds), SIGKILL};
    if (WIFSIGNALED(status))
        return {{}, QStringLiteral("the child was killed by signal %1").arg(WTERMSIG(status)), WTERMSIG(status)};
    // Exit codes 3 and 4 end up here; the text carries the raw wait status, not the exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {{}, QStringLiteral("the child failed (status %1)").arg(status)};
    return {answer, {}};
}

bool DropToNobody()
{
    // The group must be changed before the user, since after setuid the process lacks the right to
    // call setgid.
    const gid_t gid = NobodyGid();
    const uid_t uid = NobodyUid();
    // The last call proves that the way back to root is closed.
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && setuid(0) != 0;
}

ChildResult RunAsUnprivileged(const std::function<QByteArray()>& work)
{
    if (const QString why = UnprivilegedUnavailableReason(); !why.isEmpty())
        return {{}, why};
    return RunInChild(DropToNobody, work);
}

} // namespace faults
