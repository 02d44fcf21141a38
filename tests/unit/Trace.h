// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// The install in a program of its own under strace, and the system calls it made.

#include "ChildInstall.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

// One system call as strace -f shows it, joined where strace split it ("<unfinished ...>" and
// "<... resumed>"): the thread, the name, its number among the thread's calls of that name, and
// the call from its name on ("openat(...) = 3</...>").
struct Call
{
    QString thread;
    QString name;
    int ordinal;
    QString line;
};

// Every call of a strace -f log, in the order the calls began.
inline QList<Call> recordedCalls(const QStringList& log)
{
    static const QRegularExpression callLine(QStringLiteral("^(\\d+)\\s+([a-z_0-9]+)\\((.*)$"));
    static const QRegularExpression resumedLine(QStringLiteral("^(\\d+)\\s+<\\.\\.\\. ([a-z_0-9]+) resumed>(.*)$"));
    QList<Call> calls;
    QHash<QString, qsizetype> unfinished; // by thread: the call that waits for its rest
    QHash<QString, int> counts;
    const QString unfinishedMark = QStringLiteral(" <unfinished ...>");
    for (const QString& line : log) {
        if (const QRegularExpressionMatch resumed = resumedLine.match(line); resumed.hasMatch()) {
            if (const QString thread = resumed.captured(1); unfinished.contains(thread))
                calls[unfinished.take(thread)].line += resumed.captured(3);
            continue;
        }
        const QRegularExpressionMatch call = callLine.match(line);
        if (!call.hasMatch())
            continue;
        const QString thread = call.captured(1);
        const QString name = call.captured(2);
        QString text = line.mid(call.capturedStart(2));
        if (text.endsWith(unfinishedMark)) {
            text.chop(unfinishedMark.size());
            unfinished.insert(thread, calls.size());
        }
        calls.append({thread, name, ++counts[thread + u' ' + name], text});
    }
    return calls;
}

// Where strace is, or empty with why it cannot trace here. On Linux a missing strace is a
// failure: the test set-up installs it.
inline QString findStrace(QString& why)
{
#ifndef __linux__
    why = QStringLiteral("strace and its fault injection are Linux's");
    return {};
#endif
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        why = QStringLiteral("strace is not installed (tools/install-deps installs it)");
        ADD_FAILURE() << why.toStdString();
        return {};
    }
    QProcess probe;
    probe.start(strace, {"-qq", "-o", "/dev/null", "true"});
    if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        why = "strace cannot trace here: " + probe.readAllStandardError();
        return {};
    }
    return strace;
}

struct TracedRun
{
    bool endedNormally = false;
    InstallOutcome outcome;
    QStringList log;
};

// Runs the install into fontFolder in a program of its own under strace with options, its log
// at logPath, with settings added to its environment.
inline TracedRun runTraced(const QString& strace, const QString& logPath, const QString& fontFolder, User user,
                           const QStringList& options, const QStringList& settings = {})
{
    QProcess child;
    child.setProcessEnvironment(childEnvironment(settings, Tracer::Strace));
    child.start(strace, QStringList{"-f", "-qq", "-y", "-o", logPath} + options
                            + QStringList{"--", QStringLiteral(INSTALL_CHILD_PATH)}
                            + installChildArguments(fontFolder, user));
    TracedRun run;
    if (!waitForChild(child))
        return run;
    run.endedNormally = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (run.endedNormally)
        run.outcome = InstallOutcome::deserialized(child.readAllStandardOutput());
    QFile file(logPath);
    if (file.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}
