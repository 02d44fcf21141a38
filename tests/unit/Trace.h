// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// The install in a program of its own under strace, in a font folder of its own, and the system
// calls it made.

#include "ChildInstall.h"
#include "FolderFiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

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
// at logPath, with settings added to its environment; inChild, when given, runs in the child
// before strace starts (to set its file-creation mask, say).
inline TracedRun runTraced(const QString& strace, const QString& logPath, const QString& fontFolder, User user,
                           const QStringList& options, const QStringList& settings = {},
                           const std::function<void()>& inChild = {})
{
    QProcess child;
    child.setProcessEnvironment(childEnvironment(settings, Tracer::Strace));
    if (inChild)
        child.setChildProcessModifier(inChild);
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

// A folder's files by name.
using Files = QMap<QString, QByteArray>;

// An earlier font, shorter than the payload: overwritten in place, a longer one would keep its
// tail until the file is cut to length, a step of its own (the install's table covers that case).
inline const QByteArray kOldFont(200000, 'o');

// Files of others that share the font's name: the user's backup, and an in-progress file named
// as rsync names its own, holding the beginning of the font.
inline Files othersFiles()
{
    return {{QStringLiteral(".quol.ttf.backup"), "the user's copy of an older font"},
            {QStringLiteral(".quol.ttf.D19WDU"), payload().left(8192)}};
}

// The folder before the install: the old font and the others' files.
inline Files folderBeforeInstall()
{
    Files files = othersFiles();
    files.insert(QStringLiteral("quol.ttf"), kOldFont);
    return files;
}

// The allocator's calls: no file changes there, so a kill there leaves the folder as a kill at
// the next file call does, and failing one is running out of memory, not a fault of a disk.
const QStringList kMemoryCalls = {"mmap", "munmap", "mremap", "brk", "madvise", "mprotect"};

enum class Path {
    Rename,  // the user's folder: a new file, renamed over the old font
    InPlace, // a folder of root's that the user may not write, holding a font the user may write
};

// A font folder that the user nobody can reach, for installs run under strace.
class TracedFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        m_strace = findStrace(why);
        if (m_strace.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(m_root.isValid());
        ASSERT_EQ(::chmod(m_root.path().toUtf8().constData(), 0711), 0);
        m_folder = m_root.filePath(QStringLiteral("Fonts"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    QString fontFolder() const { return m_folder + u'/'; }

    // Makes the folder hold files, and nothing else; overwriting in place, a folder the user may
    // not write, holding a font that the user may.
    void fill(Path path, const Files& files)
    {
        const QByteArray folder = m_folder.toUtf8();
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
        for (const QString& name : entries(m_folder))
            ASSERT_TRUE(QFile::remove(m_folder + u'/' + name)) << name.toStdString();
        for (auto file = files.begin(); file != files.end(); ++file)
            ASSERT_NO_FATAL_FAILURE(writeFile(m_folder + u'/' + file.key(), file.value()));
        if (path == Path::InPlace) {
            if (files.contains(QStringLiteral("quol.ttf"))) {
                ASSERT_EQ(::chmod((folder + "/quol.ttf").constData(), 0666), 0);
            }
            ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
        }
    }

    // Runs the install in a program of its own under strace with options: as the user in a
    // folder of theirs, as nobody in place.
    TracedRun runTraced(Path path, const QStringList& options, const QStringList& settings = {})
    {
        return runTraced(path == Path::InPlace ? User::Nobody : User::Root, options, settings);
    }
    TracedRun runTraced(User user, const QStringList& options, const QStringList& settings = {},
                        const std::function<void()>& inChild = {})
    {
        return ::runTraced(m_strace, m_root.filePath(QStringLiteral("strace.log")), fontFolder(), user, options,
                           settings, inChild);
    }

    // The calls of the program's own process, in order, each numbered among those of its name.
    static QList<Call> processCalls(const QStringList& log)
    {
        QList<Call> calls = recordedCalls(log);
        if (!calls.isEmpty()) {
            const QString process = calls.first().thread;
            calls.removeIf([&](const Call& call) { return call.thread != process; });
        }
        return calls;
    }

    // The install's own calls: from its first touch of the font folder to its last (the
    // program's start names the folder in its arguments, which is not a touch).
    QList<Call> installCalls(const QStringList& log) const
    {
        const QList<Call> calls = processCalls(log);
        const auto touches = [this](const Call& call) {
            return call.name != u"execve" && call.line.contains(m_folder);
        };
        const auto first = std::find_if(calls.begin(), calls.end(), touches);
        const auto last = std::find_if(calls.rbegin(), calls.rend(), touches);
        return first == calls.end() ? QList<Call>() : QList<Call>(first, last.base());
    }

    // The next install, in a program of its own where it runs as nobody.
    InstallOutcome runNextInstall(Path path) const
    {
        return path == Path::InPlace ? RunInstallAsNobody(fontFolder()) : RunInstall(fontFolder());
    }

    QString m_strace;
    QTemporaryDir m_root;
    QString m_folder;
};
