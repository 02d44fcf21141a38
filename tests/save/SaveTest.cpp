// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The save's promise, row by row: a set-up of the folder, the step that fails (or none), its
// error code, and what the folder then holds. No partly written file under the target's name, no
// other file written, what takes the target's name has a new file's mode, and at most one file of
// ours, which the next save removes. Each row runs the save in a program of its own
// (save_child), as the user it names, with the row's fault; some rows first kill a save at its
// first write and say what that left. Then saves run side by side, ordered step by step.

#include "ChildEnvironment.h"
#include "Faults.h"
#include "FolderFiles.h"
#include "save/SaveFile.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/mount.h>
#include <sys/sysmacros.h>
#endif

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

// Which way a save that succeeds went: a new file renamed over the target, which has the mode a
// new file gets; or the target overwritten in place, which keeps its own.
enum class Path { Rename, InPlace };

constexpr char kTarget[] = "document";
// The caller's mark in the names of the save's files: not the program's, which the save knows
// nothing of.
constexpr char kMark[] = "Editor";

const QFile::Permissions kWritableByAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
    | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;

QByteArray local(const QString& path)
{
    return path.toUtf8();
}

// The mode bits of what is at path, or -1 when nothing is.
int modeOf(const QString& path)
{
    struct stat status;
    return ::lstat(local(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// A folder for the rows' files, another beside it whose files the save must never write, and one
// where saves held at their steps leave their markers (call_faults' HOLD).
class SaveFolderTest : public ::testing::Test
{
public:
    QString folder() const { return m_folder; }
    QString outside() const { return m_outside; }
    QString path(const QString& name) const { return m_folder + u'/' + name; }
    // Our index-th name for the target, of the user who saves ("T", "T.1" in the rows).
    QString ourName(int index = 0) const
    {
        const unsigned uid = m_user == User::Nobody ? faults::NobodyUid() : 0;
        QString name = QStringLiteral(".%1.%2-%3").arg(QLatin1String(kTarget), QLatin1String(kMark)).arg(uid);
        return index == 0 ? name : name + u'.' + QString::number(index);
    }
    QString temporary(int index = 0) const { return path(ourName(index)); }
    // The folder's entry that a row's name stands for: "T" and "T.1" for our names.
    QString entryOf(const QString& rowName) const
    {
        if (rowName == u"T")
            return ourName();
        if (rowName.startsWith(QStringLiteral("T.")))
            return ourName(rowName.mid(2).toInt());
        return rowName;
    }

    void giveFolderToNobody(mode_t mode)
    {
        ASSERT_EQ(::chown(local(m_folder).constData(), faults::NobodyUid(), faults::NobodyGid()), 0);
        ASSERT_EQ(::chmod(local(m_folder).constData(), mode), 0);
    }
    void chownToNobody(const QString& p)
    {
        ASSERT_EQ(::chown(local(p).constData(), faults::NobodyUid(), faults::NobodyGid()), 0) << p.toStdString();
    }
    // A file of nobody's with mode.
    void writeNobodysFile(const QString& p, const QByteArray& bytes, mode_t mode = 0644)
    {
        ASSERT_NO_FATAL_FAILURE(writeFile(p, bytes));
        ASSERT_NO_FATAL_FAILURE(chownToNobody(p));
        ASSERT_EQ(::chmod(local(p).constData(), mode), 0);
    }
    // Keeps a descriptor open until the test has run.
    void hold(int fd)
    {
        ASSERT_GE(fd, 0) << std::strerror(errno);
        m_held.append(fd);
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

    // Linux only: mount namespaces (a tiny disk, a file bound over a name) and device files.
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
#ifdef __linux__
        ASSERT_NO_FATAL_FAILURE(writeFile(name, {}));
        ASSERT_EQ(::mount(local(source).constData(), local(name).constData(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
        m_bound.append(name);
#endif
    }
    // The null device's twin at p.
    void makeNullDevice(const QString& p)
    {
#ifdef __linux__
        ASSERT_EQ(::mknod(local(p).constData(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
#else
        m_skip = QStringLiteral("device numbers are made here the Linux way");
#endif
    }

    // A save in a program of its own, as user, with settings (CALL_FAULT=..., HOLD_RENAMED=1)
    // added to what every save gets: call_faults, which ends it should it close a descriptor
    // twice, and HOLD, with which it waits at its first write and rename until let go.
    class SaveProcess
    {
    public:
        SaveProcess(const SaveFolderTest& test, User user, const QStringList& settings = {},
                    std::chrono::milliseconds lockWait = save::kLockWait, mode_t umask = 022,
                    const QString& target = {})
            : m_markers(test.m_markers)
        {
            QStringList environment = settings;
            environment << QStringLiteral("HOLD=") + m_markers;
            if (faults::CallFaultsUnavailableReason().isEmpty())
                environment << QStringLiteral("LD_PRELOAD=") + test.m_callFaults
                            << QStringLiteral("CALL_FAULT_FILES=%1").arg(QLatin1String(kTarget))
                            << QStringLiteral("CALL_CHECKS=close-twice");
            m_process.setProcessEnvironment(childEnvironment(environment));
            QStringList arguments = {QStringLiteral("--mark"), QLatin1String(kMark),
                                     QStringLiteral("--lock-wait-ms"), QString::number(lockWait.count()),
                                     QStringLiteral("--umask"), QString::number(umask, 8)};
            if (test.m_newSession)
                arguments << QStringLiteral("--new-session");
            arguments << (target.isEmpty() ? test.path(QLatin1String(kTarget)) : target) << test.m_source;
            if (user == User::Nobody) {
                m_process.start(QStringLiteral("setpriv"),
                                QStringList{QStringLiteral("--reuid=%1").arg(faults::NobodyUid()),
                                            QStringLiteral("--regid=%1").arg(faults::NobodyGid()),
                                            QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                            QStringLiteral(SAVE_CHILD_PATH)}
                                    + arguments);
            } else {
                m_process.start(QStringLiteral(SAVE_CHILD_PATH), arguments);
            }
            m_process.waitForStarted();
        }
        ~SaveProcess()
        {
            if (m_process.state() != QProcess::NotRunning) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }

        // Lets the save go on at step once it gets there ("write", "rename", "renamed").
        void letGo(const char* step) { writeFile(marker(step) + ".go", {}); }
        // Whether the save has got to step (and waits there, but at "lock-busy"); false when it
        // ended or the bound passed first.
        bool reached(const char* step)
        {
            const QDeadlineTimer deadline{std::chrono::seconds(faults::kChildBoundSeconds)};
            while (!QFileInfo::exists(marker(step))) {
                if (deadline.hasExpired() || m_process.waitForFinished(5))
                    return QFileInfo::exists(marker(step));
            }
            return true;
        }
        void kill()
        {
            m_process.kill();
            m_process.waitForFinished();
        }
        // What the save printed once it has ended, or why there is nothing.
        QString outcome()
        {
            if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(faults::kChildBoundSeconds * 1000)) {
                kill();
                return QStringLiteral("<no answer within %1 s>").arg(faults::kChildBoundSeconds);
            }
            if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
                return "<save_child failed: " + m_process.readAllStandardError() + '>';
            return QString::fromUtf8(m_process.readAllStandardOutput()).trimmed();
        }

    private:
        QString marker(const char* step) const
        {
            return m_markers + u'/' + QString::number(m_process.processId()) + u'.' + QLatin1String(step);
        }

        QString m_markers;
        QProcess m_process;
    };

protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Nobody must reach the folders, or every row fails the same.
        ASSERT_EQ(::chmod(local(m_root.path()).constData(), 0711), 0);
        m_folder = m_root.filePath(QStringLiteral("folder"));
        m_outside = m_root.filePath(QStringLiteral("outside"));
        m_markers = m_root.filePath(QStringLiteral("markers"));
        for (const QString& made : {m_folder, m_outside, m_markers})
            ASSERT_TRUE(QDir().mkpath(made));
        ASSERT_EQ(::chmod(local(m_markers).constData(), 0777), 0);
        m_source = m_root.filePath(QStringLiteral("source"));
        ASSERT_NO_FATAL_FAILURE(writeFile(m_source, savedBytes()));
        // The faults are preloaded from here, where nobody reaches them too: a build under a
        // folder only root may enter (/root) would have the loader pass them by unloaded, and the
        // rows that hold a save at its write would find it run through.
        m_callFaults = m_root.filePath(QStringLiteral("call_faults.so"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CALL_FAULTS_PATH), m_callFaults));
        ASSERT_EQ(::chmod(local(m_callFaults).constData(), 0755), 0);
    }
    void TearDown() override
    {
        for (const int fd : m_held)
            ::close(fd);
#ifdef __linux__
        for (const QString& name : m_bound)
            ::umount2(local(name).constData(), MNT_DETACH);
#endif
        if (m_appendOnly)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-a"), m_folder});
        if (m_mounted)
            faults::Unmount(m_folder);
    }

    // The folder's entries, sorted, and what each holds.
    QStringList sortedEntries() const
    {
        QStringList found = entries(m_folder);
        found.sort();
        return found;
    }
    QStringList sortedEntriesOf(const QStringList& rowNames) const
    {
        QStringList expected;
        for (const QString& name : rowNames)
            expected << entryOf(name);
        expected.sort();
        return expected;
    }

public:
    User m_user = User::Root;
    bool m_newSession = false;
    QString m_skip; // why the row's fault cannot be made here

protected:
    QTemporaryDir m_root;
    QString m_folder;
    QString m_outside;
    QString m_markers;
    QString m_callFaults;
    QString m_source;
    QList<int> m_held;
    QStringList m_bound;
    bool m_mounted = false;
    bool m_appendOnly = false;
};

class SaveFileTest;

struct SaveCase
{
    std::string name;
    User user;
    const char* callFault; // a setting of call_faults (CALL_FAULT=...), or empty
    // Fills the folder (which exists, empty, root's, mode 0755) and makes the fault.
    std::function<void(SaveFileTest& test)> prepare;
    QString outcome;          // as save_child prints it
    QStringList entriesAfter; // "T", "T.1" stand for our names
    QStringList holdingBytes = {kTarget}; // the entries that then hold the saved bytes; every
                                          // other file, here and outside, holds what it held
    // When set, a save is first killed at its first write, and the folder then holds these;
    // every file that was there holds what it held. The row's save runs after it.
    std::optional<QStringList> entriesAfterKill = {};
    Path path = Path::Rename;
    mode_t umask = 022;
    const char* target = kTarget; // the path saved to, in the folder
};

void PrintTo(const SaveCase& row, std::ostream* out)
{
    *out << row.name;
}

class SaveFileTest : public SaveFolderTest, public ::testing::WithParamInterface<SaveCase>
{
protected:
    using Snapshot = QMap<QString, QPair<QByteArray, int>>; // path: contents, mode

    Snapshot snapshot() const
    {
        Snapshot taken;
        for (const QString& folder : {m_folder, m_outside}) {
            for (const QString& name : entries(folder)) {
                const QString file = folder + u'/' + name;
                taken[file] = {contents(file), modeOf(file)};
            }
        }
        return taken;
    }

    // Whether the entry is a file of ours: a regular file of the user who saves, under our name.
    bool isOurFile(const QString& name) const
    {
        struct stat status;
        const unsigned uid = m_user == User::Nobody ? faults::NobodyUid() : 0;
        return name.startsWith(ourName()) && ::lstat(local(path(name)).constData(), &status) == 0
            && S_ISREG(status.st_mode) && status.st_uid == uid;
    }

    // Every file here holds what it held before (nothing, if it was not there), but the entries
    // that hold the saved bytes and, where a save was killed, the files of ours.
    void expectHeld(const Snapshot& before, const QStringList& holding, bool oursMayChange) const
    {
        for (const QString& name : entries(m_folder)) {
            const QString file = path(name);
            if (holding.contains(name)) {
                EXPECT_EQ(contents(file), savedBytes()) << name.toStdString() << " holds the saved bytes";
            } else if (!(oursMayChange && isOurFile(name))) {
                EXPECT_EQ(contents(file), before.value(file, {"<absent>", -1}).first)
                    << name.toStdString() << " holds what it held";
            }
        }
        for (const QString& name : entries(m_outside)) {
            const QString file = m_outside + u'/' + name;
            EXPECT_EQ(contents(file), before.value(file).first) << name.toStdString() << ", elsewhere, is never written";
        }
    }

    QString runSave(const SaveCase& row, std::chrono::milliseconds lockWait)
    {
        SaveProcess save(*this, row.user, settings(row), lockWait, row.umask, path(QLatin1String(row.target)));
        save.letGo("write");
        save.letGo("rename");
        return save.outcome();
    }
    // A save killed at its first write; empty, or why it was not.
    QString killAtFirstWrite(const SaveCase& row)
    {
        SaveProcess save(*this, row.user, settings(row), save::kLockWait, row.umask, path(QLatin1String(row.target)));
        if (!save.reached("write"))
            return "the save did not get to its write: " + save.outcome();
        save.kill();
        return {};
    }
    QStringList settings(const SaveCase& row) const
    {
        return *row.callFault ? QStringList{QStringLiteral("CALL_FAULT=%1").arg(QLatin1String(row.callFault))} : QStringList{};
    }

public:
    std::chrono::milliseconds m_lockWait = save::kLockWait;
};

void writeOld(SaveFileTest& test)
{
    writeFile(test.path(kTarget), "the old document");
}

void nothing(SaveFileTest&) {}

// The user's own folder, holding the user's old document.
void nobodysFolderAndDocument(SaveFileTest& t, mode_t mode = 0700)
{
    ASSERT_NO_FATAL_FAILURE(t.giveFolderToNobody(mode));
    ASSERT_NO_FATAL_FAILURE(t.writeNobodysFile(t.path(kTarget), "the user's old document"));
}

// A folder that the user may not write, holding a document of root's that anyone may write.
void folderNotWritableDocumentWritable(SaveFileTest& t, const QByteArray& old)
{
    ASSERT_NO_FATAL_FAILURE(writeFile(t.path(kTarget), old, kWritableByAll));
    ASSERT_EQ(::chmod(local(t.folder()).constData(), 0555), 0);
}

const QByteArray kShortOld = "the old document, which anyone may write";
// Longer than the saved bytes: overwritten in place, its tail must be cut.
const QByteArray kLongOld(80000, 'o');

std::vector<SaveCase> saveCases()
{
    std::vector<SaveCase> rows = {
        // The old file is replaced whole, by a file with a new file's mode.
        {"existingFile_replaced", User::Root, "", writeOld, saved(), {kTarget}},
        // Whatever mode the old file had: the new one has the file-creation mask's.
        {"existingFileWritableByAll_replacedWithTheMasksMode", User::Root, "",
         [](SaveFileTest& t) { writeFile(t.path(kTarget), "the old document", kWritableByAll); },
         saved(), {kTarget}, {kTarget}, {}, Path::Rename, 027},
        // What an earlier save left under our name, longer than the bytes, is removed and made
        // again.
        {"leftoverLongerThanTheBytes_madeAgain", User::Root, "",
         [](SaveFileTest& t) {
             writeOld(t);
             writeFile(t.temporary(), QByteArray(80000, 'l'));
         },
         saved(), {kTarget}, {kTarget}, {{"T", kTarget}}},
        // The user's own leftovers that the user may not write (made under umask 0222) or read
        // (umask 0477) are removed and made again, never a reason to write in place; the file
        // then has the mode of the mask of now (022).
        {"ownReadOnlyLeftover_madeAgain", User::Nobody, "",
         [](SaveFileTest& t) {
             ASSERT_NO_FATAL_FAILURE(nobodysFolderAndDocument(t));
             ASSERT_NO_FATAL_FAILURE(t.writeNobodysFile(t.temporary(), "an earlier save, under umask 0222", 0444));
         },
         saved(), {kTarget}, {kTarget}, {{"T", kTarget}}},
        {"ownLeftoverItsOwnerMayNotRead_madeAgainWithTheMasksMode", User::Nobody, "",
         [](SaveFileTest& t) {
             ASSERT_NO_FATAL_FAILURE(nobodysFolderAndDocument(t));
             ASSERT_NO_FATAL_FAILURE(t.writeNobodysFile(t.temporary(), "an earlier save, under umask 0477", 0200));
         },
         saved(), {kTarget}, {kTarget}, {{"T", kTarget}}},
        // A leftover with another name too (a backup made by linking) is not written through:
        // only our name goes.
        {"leftoverWithAnotherName_otherNameKeepsItsBytes", User::Root, "",
         [](SaveFileTest& t) {
             writeFile(t.outside() + "/backup", "an earlier save, backed up by a link");
             ASSERT_EQ(::link(local(t.outside() + "/backup").constData(), local(t.temporary()).constData()), 0);
         },
         saved(), {kTarget}},
        // Under our name, what is not a regular file of the user is passed by and left as it is:
        // a link (never followed), a named pipe (never opened), a device; the save takes our
        // next name.
        {"linkUnderOurName_passedBy", User::Root, "",
         [](SaveFileTest& t) {
             writeOld(t);
             writeFile(t.outside() + "/precious", "not to be written", kWritableByAll);
             ASSERT_EQ(::symlink(local(t.outside() + "/precious").constData(), local(t.temporary()).constData()), 0);
         },
         saved(), {"T", kTarget}, {kTarget}, {{"T", "T.1", kTarget}}},
        {"namedPipeUnderOurName_passedBy", User::Root, "",
         [](SaveFileTest& t) { ASSERT_EQ(::mkfifo(local(t.temporary()).constData(), 0666), 0); },
         saved(), {"T", kTarget}},
        {"deviceUnderOurName_passedBy", User::Root, "",
         [](SaveFileTest& t) {
             writeOld(t);
             t.makeNullDevice(t.temporary());
         },
         saved(), {"T", kTarget}},
        // Another save holds our file: this one waits for it a bounded time, then fails and
        // leaves both files as they were.
        {"anotherSaveHoldsTheLock_failsAfterTheWait", User::Root, "",
         [](SaveFileTest& t) {
             writeOld(t);
             writeFile(t.temporary(), "another save's file, half written");
             const int other = ::open(local(t.temporary()).constData(), O_RDONLY | O_CLOEXEC);
             ASSERT_NO_FATAL_FAILURE(t.hold(other));
             ASSERT_EQ(::flock(other, LOCK_EX), 0);
             t.m_lockWait = std::chrono::milliseconds(200);
         },
         failed(Failure::Create, EWOULDBLOCK), {"T", kTarget}, {}},
        // Where the folder may not be written, the file is overwritten in place, keeping its
        // mode; where there is none, nothing is saved, nor created.
        {"folderNotWritable_overwrittenInPlace", User::Nobody, "",
         [](SaveFileTest& t) { folderNotWritableDocumentWritable(t, kShortOld); }, saved(), {kTarget}, {kTarget},
         {{kTarget}}, Path::InPlace},
        {"folderNotWritableNoFile_refused", User::Nobody, "",
         [](SaveFileTest& t) { ASSERT_EQ(::chmod(local(t.folder()).constData(), 0555), 0); },
         failed(Failure::Create, EACCES), {}, {}},
        // A terminal in the file's place is refused, and the save does not take it for its
        // controlling terminal (whose hang-up would end it). The terminal is reached only through
        // its own file system: the name is bound to it.
        {"folderNotWritableTerminalInTheFilesPlace_notMadeTheControllingTerminal", User::Nobody, "",
         [](SaveFileTest& t) {
             const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
             ASSERT_NO_FATAL_FAILURE(t.hold(master));
             ASSERT_EQ(::grantpt(master), 0);
             ASSERT_EQ(::unlockpt(master), 0);
             ASSERT_EQ(::chmod(::ptsname(master), 0666), 0);
             ASSERT_NO_FATAL_FAILURE(t.bindOver(QString::fromUtf8(::ptsname(master)), t.path(kTarget)));
             ASSERT_EQ(::chmod(local(t.folder()).constData(), 0555), 0);
             t.m_newSession = true;
         },
         failed(Failure::Create, save::kNotARegularFile), {kTarget}, {}},
        // Our leftover in a folder that may no longer be written stays, and is not written in
        // place of the target: the target is.
        {"leftoverInAFolderNotWritable_targetOverwrittenInPlace", User::Nobody, "",
         [](SaveFileTest& t) {
             ASSERT_NO_FATAL_FAILURE(t.writeNobodysFile(t.temporary(), "an earlier save, when the folder was the user's"));
             folderNotWritableDocumentWritable(t, kShortOld);
         },
         saved(), {"T", kTarget}, {kTarget}, {}, Path::InPlace},
        // A sticky folder takes our file but will not let it replace someone else's target.
        {"stickyFolderSomeoneElsesTarget_overwrittenInPlace", User::Nobody, "",
         [](SaveFileTest& t) {
             writeFile(t.path(kTarget), kShortOld, kWritableByAll);
             ASSERT_EQ(::chmod(local(t.folder()).constData(), 01777), 0);
         },
         saved(), {kTarget}, {kTarget}, {}, Path::InPlace},
        // An append-only folder keeps every name it has: our file can be made, not renamed or
        // removed, and the target is written in place; the one file of ours stays, and the next
        // save, which cannot remove it, writes in place at once. Where there is no target, none
        // is created.
        {"appendOnlyFolder_overwrittenInPlaceOurFileStays", User::Root, "",
         [](SaveFileTest& t) {
             writeOld(t);
             t.makeAppendOnly();
         },
         saved(), {"T", kTarget}, {kTarget}, {{"T", kTarget}}, Path::InPlace},
        {"appendOnlyFolderNoFile_notCreated", User::Root, "", [](SaveFileTest& t) { t.makeAppendOnly(); },
         failed(Failure::Create, EPERM), {"T"}, {"T"}},
        {"folderMissing_notFound", User::Root, "", nothing, failed(Failure::Create, ENOENT), {}, {}, {}, Path::Rename,
         022, "missing/document"},
        // A search-only folder open refused (as macOS 12 may refuse O_SEARCH) goes by the path,
        // and reports what the path says.
        {"searchOnlyOpenRefused_savedByPath", User::Root, "folder-open", writeOld, saved(), {kTarget}},
        {"searchOnlyOpenRefusedFolderMissing_notFound", User::Root, "folder-open", nothing,
         failed(Failure::Create, ENOENT), {}, {}, {}, Path::Rename, 022, "missing/document"},
        // A folder that may be written and entered but not read (0300): the file is saved, and
        // the names are made durable through its file system, whose failure is told.
        {"writeOnlyFolder_saved", User::Nobody, "", [](SaveFileTest& t) { nobodysFolderAndDocument(t, 0300); },
         saved(), {kTarget}, {kTarget}, {{"T", kTarget}}},
        {"writeOnlyFolderFileSystemSyncFails_savedAndTold", User::Nobody, "syncfs",
         [](SaveFileTest& t) { nobodysFolderAndDocument(t, 0300); }, saved(EIO), {kTarget}},
        // A file system without locks (flock refused with ENOLCK or EOPNOTSUPP) takes the file;
        // nothing of ours is removed there, so what a killed save left stays, and the next save
        // takes our next name.
        {"fileSystemWithoutLocksEnolck_savedKilledSavesFileStays", User::Root, "no-locks-enolck", writeOld, saved(),
         {"T", kTarget}, {kTarget}, {{"T", kTarget}}},
        {"fileSystemWithoutLocksEopnotsupp_savedKilledSavesFileStays", User::Root, "no-locks", writeOld, saved(),
         {"T", kTarget}, {kTarget}, {{"T", kTarget}}},
        // Failures of the disk or the file server leave the old file whole and no file of ours.
        {"diskFull_oldFileKept", User::Root, "",
         [](SaveFileTest& t) {
             ASSERT_NO_FATAL_FAILURE(t.mountTinyDisk(32 * 1024));
             writeOld(t);
         },
         failed(Failure::Write, ENOSPC), {kTarget}, {}},
        {"syncFails_oldFileKept", User::Root, "fsync", writeOld, failed(Failure::Write, EIO), {kTarget}, {}},
        {"closeFails_oldFileKept", User::Root, "close", writeOld, failed(Failure::Close, EIO), {kTarget}, {}},
        {"renameFails_oldFileKept", User::Root, "rename", writeOld, failed(Failure::Create, EIO), {kTarget}, {}},
        // A write that moves nothing fails, as an I/O error, instead of being tried for ever.
        {"writeMovesNothing_failsAsAnIOError", User::Root, "write-zero", writeOld, failed(Failure::Write, EIO),
         {kTarget}, {}},
        // A step that fails after our file was made removes it.
        {"descriptorCannotBeDuplicated_ourFileRemoved", User::Root, "dup", writeOld, failed(Failure::Create, EMFILE),
         {kTarget}, {}},
        // Once the file has its name the save has succeeded; a folder sync that fails is told
        // beside it, one that the file system cannot do is made through the file system.
        {"folderSyncFails_savedAndTold", User::Root, "folder-fsync", writeOld, saved(EIO), {kTarget}},
        {"folderCannotBeSynced_savedThroughTheFileSystem", User::Root, "folder-fsync-einval", writeOld, saved(),
         {kTarget}},
        // Interrupted calls and partial writes are continued, on both ways.
        {"lockInterrupted_continued", User::Root, "flock-eintr", writeOld, saved(), {kTarget}},
        {"writeInterrupted_continued", User::Root, "write-eintr", writeOld, saved(), {kTarget}},
        {"shortWrites_continued", User::Root, "short-writes", writeOld, saved(), {kTarget}},
        {"inPlaceCutToLengthInterrupted_continued", User::Nobody, "ftruncate-eintr",
         [](SaveFileTest& t) { folderNotWritableDocumentWritable(t, kLongOld); }, saved(), {kTarget}, {kTarget}, {},
         Path::InPlace},
        {"inPlaceReservationInterrupted_continued", User::Nobody, "fallocate-eintr",
         [](SaveFileTest& t) { folderNotWritableDocumentWritable(t, kShortOld); }, saved(), {kTarget}, {kTarget}, {},
         Path::InPlace},
        // A file system that cannot reserve space takes the write unprotected, as any write.
        {"inPlaceReservationUnsupported_writtenAllTheSame", User::Nobody, "fallocate-unsupported",
         [](SaveFileTest& t) { folderNotWritableDocumentWritable(t, kShortOld); }, saved(), {kTarget}, {kTarget}, {},
         Path::InPlace},
    };

    // In a folder that others may add to, someone else's file, pipe or link under our name is
    // passed by and left as it is: a sticky folder of root's (1777), and one that the user's
    // group may write. The user's own document there is replaced through our next name.
    const struct
    {
        const char* name;
        mode_t mode;
        bool groupsFolder;
    } folders[] = {{"StickyFolder", 01777, false}, {"GroupWritableFolder", 0775, true}};
    const struct
    {
        const char* name;
        void (*make)(SaveFileTest& t);
    } things[] = {
        {"SomeoneElsesFile", [](SaveFileTest& t) { writeFile(t.temporary(), "root's notes"); }},
        {"SomeoneElsesFileWritableByAll",
         [](SaveFileTest& t) { writeFile(t.temporary(), "root's notes, which anyone may write", kWritableByAll); }},
        {"SomeoneElsesNamedPipe",
         [](SaveFileTest& t) {
             ASSERT_EQ(::mkfifo(local(t.temporary()).constData(), 0600), 0);
             ASSERT_EQ(::chmod(local(t.temporary()).constData(), 0666), 0);
         }},
        {"SomeoneElsesLink",
         [](SaveFileTest& t) {
             writeFile(t.outside() + "/precious", "not to be written", kWritableByAll);
             ASSERT_EQ(::symlink(local(t.outside() + "/precious").constData(), local(t.temporary()).constData()), 0);
         }},
    };
    for (const auto& folder : folders) {
        for (const auto& thing : things) {
            rows.push_back({std::string(thing.name) + "UnderOurNameIn" + folder.name + "_passedBy", User::Nobody, "",
                            [folder, make = thing.make](SaveFileTest& t) {
                                ASSERT_NO_FATAL_FAILURE(make(t));
                                ASSERT_NO_FATAL_FAILURE(t.writeNobodysFile(t.path(kTarget), "the user's old document"));
                                if (folder.groupsFolder) {
                                    ASSERT_EQ(::chown(local(t.folder()).constData(), 0, faults::NobodyGid()), 0);
                                }
                                ASSERT_EQ(::chmod(local(t.folder()).constData(), folder.mode), 0);
                            },
                            saved(), {"T", kTarget}, {kTarget}, {{"T", "T.1", kTarget}}});
        }
    }
    return rows;
}

TEST_P(SaveFileTest, keepsItsPromise)
{
    const SaveCase& row = GetParam();
    if (row.user == User::Nobody) {
        if (const QString why = faults::UnprivilegedUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }
    if (*row.callFault) {
        if (const QString why = faults::CallFaultsUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }
    m_user = row.user;
    ASSERT_NO_FATAL_FAILURE(row.prepare(*this));
    if (!m_skip.isEmpty())
        GTEST_SKIP() << "cannot make the fault: " << m_skip.toStdString();
    const QString target = path(QLatin1String(row.target));

    if (row.entriesAfterKill) {
        SCOPED_TRACE("a save killed at its first write");
        const Snapshot before = snapshot();
        const QString why = killAtFirstWrite(row);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        EXPECT_EQ(sortedEntries(), sortedEntriesOf(*row.entriesAfterKill));
        expectHeld(before, {}, true);
        EXPECT_EQ(modeOf(target), before.value(target, {{}, -1}).second) << "the target's mode";
    }

    const Snapshot before = snapshot();
    EXPECT_EQ(runSave(row, m_lockWait), row.outcome);

    EXPECT_EQ(sortedEntries(), sortedEntriesOf(row.entriesAfter));
    QStringList holding;
    for (const QString& name : row.holdingBytes)
        holding << entryOf(name);
    expectHeld(before, holding, false);
    const bool renamedOntoTarget = row.outcome.startsWith(QStringLiteral("saved")) && row.path == Path::Rename;
    EXPECT_EQ(modeOf(target), renamedOntoTarget ? int(0666 & ~row.umask) : before.value(target, {{}, -1}).second)
        << "the target's mode";
}

INSTANTIATE_TEST_SUITE_P(Rows, SaveFileTest, ::testing::ValuesIn(saveCases()),
                         [](const auto& info) { return info.param.name; });

// Saves side by side, each held at its steps until the test lets it go on.
class SavesSideBySide : public SaveFolderTest
{
protected:
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        if (const QString why = faults::CallFaultsUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        writeOld();
    }
    void writeOld() { ASSERT_NO_FATAL_FAILURE(writeFile(path(kTarget), "the old document")); }
};

// A lock let go while a save waits for it is taken within a pause of the wait, not at its end:
// with a wait longer than the bound on a child, a save that slept it out would not answer.
TEST_F(SavesSideBySide, lockLetGoDuringTheWait_takenAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(writeFile(temporary(), "an earlier save's file"));
    const int other = ::open(local(temporary()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    SaveProcess save(*this, User::Root, {}, std::chrono::minutes(10));
    save.letGo("write");
    save.letGo("rename");
    EXPECT_TRUE(save.reached("lock-busy"));
    ::close(other);

    EXPECT_EQ(save.outcome(), saved());
    EXPECT_EQ(sortedEntries(), QStringList{kTarget});
    EXPECT_EQ(contents(path(kTarget)), savedBytes());
}

// Without locks two saves at once each write a file of their own: the first, held at its rename
// with its file written and synced, renames its own file whole, whatever the second (held at its
// write) did meanwhile; a shared file would have been emptied under it.
TEST_F(SavesSideBySide, twoSavesWithoutLocks_eachWritesAFileOfItsOwn)
{
    for (const char* fault : {"no-locks-enolck", "no-locks"}) {
        SCOPED_TRACE(fault);
        const QStringList noLocks = {QStringLiteral("CALL_FAULT=") + QLatin1String(fault)};
        SaveProcess first(*this, User::Root, noLocks);
        first.letGo("write");
        ASSERT_TRUE(first.reached("rename"));
        SaveProcess second(*this, User::Root, noLocks);
        ASSERT_TRUE(second.reached("write"));
        EXPECT_EQ(sortedEntries(), sortedEntriesOf({"T", "T.1", kTarget})) << "both held";

        first.letGo("rename");
        EXPECT_EQ(first.outcome(), saved());
        EXPECT_EQ(contents(path(kTarget)), savedBytes()) << "the first save's file, while the second writes";
        second.letGo("write");
        second.letGo("rename");
        EXPECT_EQ(second.outcome(), saved());
        EXPECT_EQ(sortedEntries(), QStringList{kTarget});
        EXPECT_EQ(contents(path(kTarget)), savedBytes());
    }
}

// Once a save has renamed its file, our name is free and may at once be another save's: the first
// save, held right after its rename while the second makes and writes a file under that name,
// never removes it.
TEST_F(SavesSideBySide, nameFreedByARename_leftToTheNextSave)
{
    SaveProcess first(*this, User::Root, {QStringLiteral("HOLD_RENAMED=1")});
    first.letGo("write");
    first.letGo("rename");
    ASSERT_TRUE(first.reached("renamed"));
    SaveProcess second(*this, User::Root);
    ASSERT_TRUE(second.reached("write"));
    EXPECT_EQ(sortedEntries(), sortedEntriesOf({"T", kTarget}));

    first.letGo("renamed");
    EXPECT_EQ(first.outcome(), saved());
    second.letGo("write");
    second.letGo("rename");
    EXPECT_EQ(second.outcome(), saved());
    EXPECT_EQ(sortedEntries(), QStringList{kTarget});
    EXPECT_EQ(contents(path(kTarget)), savedBytes());
}

} // namespace
