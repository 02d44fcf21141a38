// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// Real faults for tests on the real file system: folders an unprivileged user may not write,
// read-only mounts, file systems that fill up. As root, permission bits alone stop nothing.

#include <QByteArray>
#include <QString>

#include <functional>

namespace faults {

// Moves this process into a mount namespace of its own, when it may (root, Linux). Call once,
// before any thread starts. Mounts made afterwards vanish with the process.
void EnterPrivateMountNamespace();
// Why mounts cannot be made here, or empty when they can.
QString MountUnavailableReason();

// Mounts a tmpfs of the given size in bytes at folder. Returns an error text, empty on success.
QString MountTinyTmpfs(const QString& folder, qint64 bytes);
// Makes folder a read-only view of itself. Returns an error text, empty on success.
QString BindReadOnly(const QString& folder);
void Unmount(const QString& folder);

// Runs work in a forked child process and gives what it returned, or an error text. prepare runs
// first, in the child, to change the child itself; it returns false when it cannot. A child that
// has not answered within kChildBoundSeconds is killed, so that a hang fails the test instead of
// stopping it. The answer travels through a pipe; neither function may touch gtest.
struct ChildResult
{
    QByteArray answer;
    QString error;  // empty when the child ran and answered
    int signal = 0; // the signal that ended the child, when one did
};
constexpr int kChildBoundSeconds = 30;
ChildResult RunInChild(const std::function<bool()>& prepare, const std::function<QByteArray()>& work);
// Runs work in a child process as the unprivileged user "nobody".
ChildResult RunAsUnprivileged(const std::function<QByteArray()>& work);
// Makes this process the user "nobody" for good; false when it cannot.
bool DropToNobody();
// Why an unprivileged user cannot be had here, or empty when it can.
QString UnprivilegedUnavailableReason();

// Why faults of single calls cannot be preloaded into a program here (call_faults, LD_PRELOAD),
// or empty when they can.
QString CallFaultsUnavailableReason();

// The uid and gid "nobody" runs with.
unsigned NobodyUid();
unsigned NobodyGid();

} // namespace faults
