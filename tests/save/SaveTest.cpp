// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The save's promise, row by row: a set-up of the folder, the step that fails (or none), its
// error code, and what the folder then holds. No partly written file under the target's name,
// no other file written, and at most one temporary file of ours, which is reused. Each row runs
// the save in a program of its own (save_child), as the user it names, with the row's fault.

#include "ChildEnvironment.h"
#include "Faults.h"
#include "FolderFiles.h"
#include "save/SaveFile.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using save::Failure;

// What is saved: several pages of bytes that no row's other files hold.
QByteArray savedBytes()
{
    QByteArray bytes(50000, Qt::Uninitialized);
    quint32 state = 19;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

// What save_child prints.
QString saved(int folderSyncError = 0)
{
    return QStringLiteral("saved %1").arg(folderSyncError);
}

QString failed(Failure::Step step, int code)
{
    static const char* const steps[] = {"Create", "Write", "Close"};
    return QStringLiteral("failed %1 %2").arg(QLatin1String(steps[step])).arg(code);
}

enum class User { Root, Nobody };

constexpr char kTarget[] = "document";

const QFile::Permissions kWritableByAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
    | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;

class SaveFileTest;

struct SaveCase
{
    const char* name;
    User user;
    const char* callFault; // a setting of call_faults (CALL_FAULT=...), or empty
    // Fills the folder (which exists, empty, root's, mode 0755) and makes the fault.
    void (*prepare)(SaveFileTest& test);
    QString outcome;           // as save_child prints it
    QStringList entriesAfter;  // "T" stands for the temporary file's name
    QStringList holdingBytes = {kTarget}; // the entries that then hold the saved bytes; every
                                          // other file, here and outside, holds what it held
    const char* target = kTarget;         // the path saved to, in the folder
};

void PrintTo(const SaveCase& row, std::ostream* out)
{
    *out << row.name;
}

class SaveFileTest : public ::testing::TestWithParam<SaveCase>
{
public:
    QString folder() const { return m_folder; }
    QString outside() const { return m_outside; }
    QString path(const QString& name) const { return m_folder + u'/' + name; }
    // The temporary file of the row's user.
    QString temporary() const
    {
        const unsigned uid = GetParam().user == User::Nobody ? faults::NobodyUid() : 0;
        return path(QStringLiteral(".%1.QuolFontInstall-%2").arg(QLatin1String(kTarget)).arg(uid));
    }
    QByteArray local(const QString& p) const { return p.toUtf8(); }

    // Makes the folder nobody's, with mode.
    void giveFolderToNobody(mode_t mode)
    {
        ASSERT_EQ(::chown(local(m_folder).constData(), faults::NobodyUid(), faults::NobodyGid()), 0);
        ASSERT_EQ(::chmod(local(m_folder).constData(), mode), 0);
    }
    void chownToNobody(const QString& p)
    {
        ASSERT_EQ(::chown(local(p).constData(), faults::NobodyUid(), faults::NobodyGid()), 0);
    }
    // Keeps a descriptor open until the row has run.
    void hold(int fd)
    {
        ASSERT_GE(fd, 0) << std::strerror(errno);
        m_held.append(fd);
    }
    void mountTinyDisk(qint64 bytes)
    {
        if (const QString why = faults::MountUnavailableReason(); !why.isEmpty()) {
            m_skip = why;
            return;
        }
        const QString error = faults::MountTinyTmpfs(m_folder, bytes);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        m_mounted = true;
    }
    // Makes the file at name show what is at source, a mount of its own.
    void bindOver(const QString& source, const QString& name)
    {
        if (const QString why = faults::MountUnavailableReason(); !why.isEmpty()) {
            m_skip = why;
            return;
        }
        ASSERT_NO_FATAL_FAILURE(writeFile(name, {}));
        ASSERT_EQ(::mount(local(source).constData(), local(name).constData(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
        m_bound.append(name);
    }
    void makeAppendOnly()
    {
        const QString chattr = QStandardPaths::findExecutable(QStringLiteral("chattr"));
        QProcess process;
        process.start(chattr, {QStringLiteral("+a"), m_folder});
        if (chattr.isEmpty() || !process.waitForFinished() || process.exitCode() != 0) {
            m_skip = "no append-only folders here: " + process.readAllStandardError();
            return;
        }
        m_appendOnly = true;
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Nobody must reach the folder, or every row fails the same.
        ASSERT_EQ(::chmod(local(m_root.path()).constData(), 0711), 0);
        m_folder = m_root.filePath(QStringLiteral("folder"));
        m_outside = m_root.filePath(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        ASSERT_TRUE(QDir().mkpath(m_outside));
        m_source = m_root.filePath(QStringLiteral("source"));
        ASSERT_NO_FATAL_FAILURE(writeFile(m_source, savedBytes()));
    }
    void TearDown() override
    {
        for (const int fd : m_held)
            ::close(fd);
        for (const QString& name : m_bound)
            ::umount2(local(name).constData(), MNT_DETACH);
        if (m_appendOnly)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-a"), m_folder});
        if (m_mounted)
            faults::Unmount(m_folder);
    }

    // Runs save_child for the row; gives what it printed, or why it did not.
    QString runSave(const SaveCase& row)
    {
        QStringList settings;
        if (*row.callFault)
            settings << QStringLiteral("CALL_FAULT=%1").arg(QLatin1String(row.callFault))
                     << QStringLiteral("CALL_FAULT_FILES=%1").arg(QLatin1String(kTarget))
                     << QStringLiteral("LD_PRELOAD=" CALL_FAULTS_PATH);
        QProcess child;
        child.setProcessEnvironment(childEnvironment(settings));
        QStringList arguments = {QStringLiteral("--lock-wait-ms"), QString::number(m_lockWaitMs)};
        if (m_newSession)
            arguments << QStringLiteral("--new-session");
        arguments << path(QLatin1String(row.target)) << m_source;
        if (row.user == User::Nobody) {
            child.start(QStringLiteral("setpriv"),
                        QStringList{QStringLiteral("--reuid=%1").arg(faults::NobodyUid()),
                                    QStringLiteral("--regid=%1").arg(faults::NobodyGid()),
                                    QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                    QStringLiteral(SAVE_CHILD_PATH)}
                            + arguments);
        } else {
            child.start(QStringLiteral(SAVE_CHILD_PATH), arguments);
        }
        if (!child.waitForFinished(faults::kChildBoundSeconds * 1000)) {
            child.kill();
            child.waitForFinished();
            return QStringLiteral("<no answer within %1 s>").arg(faults::kChildBoundSeconds);
        }
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return "<save_child failed: " + child.readAllStandardError() + '>';
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    }

public:
    int m_lockWaitMs = int(save::kLockWait.count());
    bool m_newSession = false;
    QString m_skip; // why the row's fault cannot be made here

protected:
    QTemporaryDir m_root;
    QString m_folder;
    QString m_outside;
    QString m_source;
    QList<int> m_held;
    QStringList m_bound;
    bool m_mounted = false;
    bool m_appendOnly = false;
};

void writeOld(SaveFileTest& test)
{
    writeFile(test.path(kTarget), "the old document");
}

void nothing(SaveFileTest&) {}

const SaveCase kSaveCases[] = {
    // The old file is replaced whole.
    {"existingFile_replaced", User::Root, "", writeOld, saved(), {kTarget}},
    // What an earlier save left under our name, longer than the bytes, is emptied, written and
    // renamed away.
    {"leftoverLongerThanTheBytes_reusedToTheirLength", User::Root, "",
     [](SaveFileTest& t) {
         writeOld(t);
         writeFile(t.temporary(), QByteArray(80000, 'l'));
     },
     saved(), {kTarget}},
    // A leftover that its owner may not read (made under umask 0477) is reused all the same.
    {"leftoverThatItsOwnerMayNotRead_reused", User::Nobody, "",
     [](SaveFileTest& t) {
         ASSERT_NO_FATAL_FAILURE(t.giveFolderToNobody(0700));
         writeFile(t.temporary(), "the beginning of an earlier save");
         ASSERT_NO_FATAL_FAILURE(t.chownToNobody(t.temporary()));
         ASSERT_EQ(::chmod(t.local(t.temporary()).constData(), 0200), 0);
     },
     saved(), {kTarget}},
    // A leftover with another name too (a backup made by linking) is not written through: only
    // our name goes.
    {"leftoverWithAnotherName_otherNameKeepsItsBytes", User::Root, "",
     [](SaveFileTest& t) {
         writeFile(t.outside() + "/backup", "an earlier save, backed up by a link");
         ASSERT_EQ(::link(t.local(t.outside() + "/backup").constData(), t.local(t.temporary()).constData()), 0);
     },
     saved(), {kTarget}},
    // Under our name, what is not a regular file of the user is refused and left as it is: a
    // link (never followed), a named pipe (at once, without waiting for a reader), a device,
    // someone else's file in a folder that everyone may add to.
    {"linkUnderTheTemporaryName_notFollowed", User::Root, "",
     [](SaveFileTest& t) {
         writeOld(t);
         writeFile(t.outside() + "/precious", "not to be written");
         ASSERT_EQ(::symlink(t.local(t.outside() + "/precious").constData(), t.local(t.temporary()).constData()), 0);
     },
     failed(Failure::Create, ELOOP), {"T", kTarget}, {}},
    {"namedPipeUnderTheTemporaryName_refusedAtOnce", User::Root, "",
     [](SaveFileTest& t) { ASSERT_EQ(::mkfifo(t.local(t.temporary()).constData(), 0666), 0); },
     failed(Failure::Create, ENXIO), {"T"}, {}},
    {"deviceUnderTheTemporaryName_refused", User::Root, "",
     [](SaveFileTest& t) {
         writeOld(t);
         ASSERT_EQ(::mknod(t.local(t.temporary()).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
     },
     failed(Failure::Create, save::kNotARegularFile), {"T", kTarget}, {}},
    {"someoneElsesFileUnderTheTemporaryName_leftAlone", User::Nobody, "",
     [](SaveFileTest& t) {
         ASSERT_EQ(::chmod(t.local(t.folder()).constData(), 01777), 0);
         writeFile(t.temporary(), "root's notes, which anyone may write", kWritableByAll);
     },
     failed(Failure::Create, save::kNameTaken), {"T"}, {}},
    // Another save holds the temporary file: this one waits for it a bounded time, then fails
    // and leaves both files as they were.
    {"anotherSaveHoldsTheLock_failsAfterTheWait", User::Root, "",
     [](SaveFileTest& t) {
         writeOld(t);
         writeFile(t.temporary(), "another save's file, half written");
         const int other = ::open(t.local(t.temporary()).constData(), O_RDONLY | O_CLOEXEC);
         ASSERT_NO_FATAL_FAILURE(t.hold(other));
         ASSERT_EQ(::flock(other, LOCK_EX), 0);
         t.m_lockWaitMs = 200;
     },
     failed(Failure::Create, EWOULDBLOCK), {"T", kTarget}, {}},
    // A file system without locks takes the file all the same.
    {"fileSystemWithoutLocks_saved", User::Root, "no-locks", writeOld, saved(), {kTarget}},
    // Where the folder may not be written, the file is overwritten in place; where there is
    // none, nothing can be saved.
    {"folderNotWritable_overwrittenInPlace", User::Nobody, "",
     [](SaveFileTest& t) {
         writeFile(t.path(kTarget), "the old document, which anyone may write", kWritableByAll);
         ASSERT_EQ(::chmod(t.local(t.folder()).constData(), 0555), 0);
     },
     saved(), {kTarget}},
    // A terminal in the file's place is refused, and the save does not take it for its
    // controlling terminal (whose hang-up would end it). The terminal is reached only through its
    // own file system: the name is bound to it.
    {"folderNotWritableTerminalInTheFilesPlace_notMadeTheControllingTerminal", User::Nobody, "",
     [](SaveFileTest& t) {
         const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
         ASSERT_NO_FATAL_FAILURE(t.hold(master));
         ASSERT_EQ(::grantpt(master), 0);
         ASSERT_EQ(::unlockpt(master), 0);
         ASSERT_EQ(::chmod(::ptsname(master), 0666), 0);
         ASSERT_NO_FATAL_FAILURE(t.bindOver(QString::fromUtf8(::ptsname(master)), t.path(kTarget)));
         ASSERT_EQ(::chmod(t.local(t.folder()).constData(), 0555), 0);
         t.m_newSession = true;
     },
     failed(Failure::Create, save::kNotARegularFile), {kTarget}, {}},
    {"folderNotWritableNoFile_refused", User::Nobody, "",
     [](SaveFileTest& t) { ASSERT_EQ(::chmod(t.local(t.folder()).constData(), 0555), 0); },
     failed(Failure::Create, EACCES), {}, {}},
    // An append-only folder keeps every name it has: the temporary file cannot be renamed or
    // removed, and the file is written in place; the one temporary file stays, for the next save.
    {"appendOnlyFolder_overwrittenInPlaceTemporaryFileStays", User::Root, "",
     [](SaveFileTest& t) {
         writeOld(t);
         t.makeAppendOnly();
     },
     saved(), {"T", kTarget}, {"T", kTarget}},
    {"folderMissing_notFound", User::Root, "", nothing, failed(Failure::Create, ENOENT), {}, {}, "missing/document"},
    // A search-only folder open refused (as macOS 12 may refuse O_SEARCH) goes by the path, and
    // reports what the path says.
    {"searchOnlyOpenRefused_savedByPath", User::Root, "folder-open", writeOld, saved(), {kTarget}},
    {"searchOnlyOpenRefusedFolderMissing_notFound", User::Root, "folder-open", nothing,
     failed(Failure::Create, ENOENT), {}, {}, "missing/document"},
    // Failures of the disk or the file server leave the old file whole and no temporary file.
    {"diskFull_oldFileKept", User::Root, "",
     [](SaveFileTest& t) {
         ASSERT_NO_FATAL_FAILURE(t.mountTinyDisk(32 * 1024));
         writeOld(t);
     },
     failed(Failure::Write, ENOSPC), {kTarget}, {}},
    {"syncFails_oldFileKept", User::Root, "fsync", writeOld, failed(Failure::Write, EIO), {kTarget}, {}},
    {"closeFails_oldFileKept", User::Root, "close", writeOld, failed(Failure::Close, EIO), {kTarget}, {}},
    {"renameFails_oldFileKept", User::Root, "rename", writeOld, failed(Failure::Create, EIO), {kTarget}, {}},
    // Once the file has its name the save has succeeded; a folder sync that fails is told
    // beside it, one that the file system cannot do is not a failure.
    {"folderSyncFails_savedAndTold", User::Root, "folder-fsync", writeOld, saved(EIO), {kTarget}},
    {"folderCannotBeSynced_saved", User::Root, "folder-fsync-einval", writeOld, saved(), {kTarget}},
    // Interrupted calls and partial writes are continued.
    {"lockInterrupted_continued", User::Root, "flock-eintr", writeOld, saved(), {kTarget}},
    {"writeInterrupted_continued", User::Root, "write-eintr", writeOld, saved(), {kTarget}},
    {"shortWrites_continued", User::Root, "short-writes", writeOld, saved(), {kTarget}},
};

TEST_P(SaveFileTest, keepsItsPromise)
{
    const SaveCase& row = GetParam();
    if (row.user == User::Nobody) {
        if (const QString why = faults::UnprivilegedUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(row.prepare(*this));
    if (!m_skip.isEmpty())
        GTEST_SKIP() << "cannot make the fault: " << m_skip.toStdString();
    QMap<QString, QByteArray> before;
    for (const QString& name : entries(m_folder))
        before[name] = contents(path(name));
    for (const QString& name : entries(m_outside))
        before[m_outside + u'/' + name] = contents(m_outside + u'/' + name);

    EXPECT_EQ(runSave(row), row.outcome);

    const QString temporaryName = temporary().section(u'/', -1);
    QStringList expected;
    for (const QString& name : row.entriesAfter)
        expected << (name == u"T" ? temporaryName : name);
    QStringList found = entries(m_folder);
    expected.sort();
    found.sort();
    EXPECT_EQ(found, expected);
    for (const QString& name : found) {
        const bool holdsBytes = row.holdingBytes.contains(name == temporaryName ? QStringLiteral("T") : name);
        EXPECT_EQ(contents(path(name)), holdsBytes ? savedBytes() : before.value(name, "<absent>"))
            << name.toStdString() << (holdsBytes ? " holds the saved bytes" : " holds what it held");
    }
    for (const QString& name : entries(m_outside)) {
        const QString file = m_outside + u'/' + name;
        EXPECT_EQ(contents(file), before.value(file)) << name.toStdString() << ", elsewhere, is never written";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SaveFileTest, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
