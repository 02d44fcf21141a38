// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The install on the real file system: the promise is that the status line tells what happened,
// the reboot notice shows only when the font is on disk, and no partial or foreign file is left
// where the font belongs.

#include "ChildInstall.h"
#include "Faults.h"
#include "FolderFiles.h"
#include "InstallFixture.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kReboot = QStringLiteral("May need to reboot to take effect");

// Starts the install in a program of its own with call_faults preloaded, its settings (such as
// "CALL_FAULT=fsync") added to the environment.
void startInstallChild(QProcess& child, const QString& fontFolder, const QStringList& settings,
                       User user = User::Root)
{
    QProcessEnvironment environment = childEnvironment(settings);
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CALL_FAULTS_PATH));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(INSTALL_CHILD_PATH), installChildArguments(fontFolder, user));
}

InstallOutcome installWithCallFault(const QString& fontFolder, const char* call, User user = User::Root)
{
    QProcess child;
    startInstallChild(child, fontFolder, {QStringLiteral("CALL_FAULT=") + QLatin1String(call)}, user);
    return outcomeOf(child);
}

enum class Fault {
    None,
    Unprivileged,  // the install runs as the user nobody; the folder and what it holds belong to root
    StickyFolder,  // so, but everyone may add to the folder; only owners remove from it (mode 1777)
    ReadOnlyMount, // the folder is a read-only mount
    FullDisk,      // the folder is a tmpfs too small for the font
    FullDiskUnprivileged, // both: a tmpfs too small for the font, which nobody may write
    KilledMidWrite, // an install killed by the file-size limit mid-write; then one that runs through
    FailingFsync,   // in a program of its own, this call fails with EIO on the font's files
    FailingClose,
    FailingRename,
    FailingFsyncUnprivileged, // so, run as nobody in a folder of root's
    FailingCloseUnprivileged,
    FailingFolderFsync, // syncing the folder fails with EIO once the font has its name
    SearchOnlyOpenRefused, // opening the folder search-only fails with EINVAL (as macOS 12 may)
    WriteOnlyFolder,    // the install runs as nobody, in a folder of nobody's that it may write
                        // and enter but not list (mode 0300, a drop box)
    RsyncInProgress,    // the install starts while rsync copies a font into the folder, slowly
};

bool isCallFault(Fault fault)
{
    return fault == Fault::FailingFsync || fault == Fault::FailingClose || fault == Fault::FailingRename
        || fault == Fault::FailingFsyncUnprivileged || fault == Fault::FailingCloseUnprivileged
        || fault == Fault::FailingFolderFsync || fault == Fault::SearchOnlyOpenRefused;
}

bool isOnTinyDisk(Fault fault)
{
    return fault == Fault::FullDisk || fault == Fault::FullDiskUnprivileged;
}

// quol.ttf after the install: the payload, or exactly what was there before (nothing included).
enum class Font { Payload, Unchanged };

struct InstallCase
{
    const char* name;
    Fault fault;
    // Fills the font folder (which exists and is empty) before the fault is made.
    void (*prepare)(const QString& folder, const QString& outside);
    QString quolnReport; // "Delete F quoln.ttf : " + this
    QString quolReport;  // "Delete F quol.ttf : " + this
    QString finalStatus; // with F for the font folder
    QString notice;
    QStringList entriesAfter; // the folder's contents afterwards, hidden files included; all but
                              // quol.ttf hold what they held before
    Font fontAfter;
    QString copyToError = {}; // "Copy to F/quol.ttf: " + this, when the font was copied
};

void PrintTo(const InstallCase& row, std::ostream* out)
{
    *out << row.name;
}

const QFile::Permissions kReadOnlyFolder = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
const QFile::Permissions kWritableByAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
    | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;

void noFiles(const QString&, const QString&) {}

void olderFont(const QString& folder, const QString&)
{
    writeFile(folder + "/quol.ttf", "an older font");
}

// An earlier font that the user may write but not delete.
void fontWritableByAll(const QString& folder, const QString&)
{
    writeFile(folder + "/quol.ttf", QByteArray(500000, 'x'), kWritableByAll);
}

// The temporary file of ours, by its name: the one of the user who runs the install.
const QString kOurTemporary = QStringLiteral(".quol.ttf.QuolFontInstall-%1").arg(::geteuid());

void chownToNobody(const QString& path)
{
    ASSERT_EQ(::chown(path.toUtf8().constData(), faults::NobodyUid(), faults::NobodyGid()), 0) << path.toStdString();
}

const InstallCase kInstallCases[] = {
    // The first install: nothing to delete, the font written.
    {"FirstInstall_emptyFolder_fontWritten", Fault::None, noFiles,
     "FILE NOT FOUND", "FILE NOT FOUND", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, Font::Payload},
    // A reinstall deletes both earlier files; a deletion that works leaves no error text.
    {"Reinstall_bothFilesPresent_replaced", Fault::None,
     [](const QString& folder, const QString&) {
         writeFile(folder + "/quol.ttf", "an older font");
         writeFile(folder + "/quoln.ttf", "an even older font");
     },
     "", "", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, Font::Payload},
    // A directory in the font's place can be neither deleted nor written; it stays as it was.
    {"FontIsDirectory_reportedAndKept", Fault::None,
     [](const QString& folder, const QString&) { QDir(folder).mkpath("quol.ttf/inside"); },
     "FILE NOT FOUND", "I/O Error 21", "Copy F/quol.ttf: I/O Error 21", "", {"quol.ttf"}, Font::Unchanged},
    // Permission denied is error 13.
    {"FolderNotWritable_copyDenied", Fault::Unprivileged, noFiles,
     "FILE NOT FOUND", "FILE NOT FOUND", "Copy F/quol.ttf: Dos 4.0 Application", "", {}, Font::Unchanged},
    // An earlier font that may not be deleted but may be written is overwritten, to its new length.
    {"FontNotDeletableButWritable_overwritten", Fault::Unprivileged, fontWritableByAll,
     "FILE NOT FOUND", "Dos 4.0 Application", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, Font::Payload},
    // The same where the folder takes new files but keeps others' from being removed or replaced (1).
    {"FontNotDeletableInStickyFolder_overwritten", Fault::StickyFolder, fontWritableByAll,
     "FILE NOT FOUND", "I/O Error 1", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, Font::Payload},
    // A link left in the font's place is never written through: its target stays as it was.
    {"FontIsLinkThatCannotBeRemoved_targetUntouched", Fault::Unprivileged,
     [](const QString& folder, const QString& outside) {
         writeFile(outside + "/precious", "not a font", kWritableByAll);
         QFile::link(outside + "/precious", folder + "/quol.ttf");
     },
     "FILE NOT FOUND", "Dos 4.0 Application", "Copy F/quol.ttf: I/O Error 40", "", {"quol.ttf"}, Font::Unchanged},
    // A hard link is another name of one of the user's files: writing it would overwrite that
    // file, so it is refused as a file with too many links (31).
    {"FontIsHardLinkThatCannotBeRemoved_otherFileUntouched", Fault::Unprivileged,
     [](const QString& folder, const QString& outside) {
         writeFile(outside + "/precious", "a document", kWritableByAll);
         ASSERT_EQ(::link(qPrintable(outside + "/precious"), qPrintable(folder + "/quol.ttf")), 0);
     },
     "FILE NOT FOUND", "Dos 4.0 Application", "Copy F/quol.ttf: I/O Error 31", "", {"quol.ttf"}, Font::Unchanged},
    // A named pipe would take the write and hold the program for ever: it is refused at once, as
    // no regular file (19).
    {"FontIsNamedPipeThatCannotBeRemoved_refusedAtOnce", Fault::Unprivileged,
     [](const QString& folder, const QString&) {
         const QByteArray pipe = (folder + "/quol.ttf").toUtf8();
         ASSERT_EQ(::mkfifo(pipe.constData(), 0666), 0);
         ASSERT_EQ(::chmod(pipe.constData(), 0666), 0);
     },
     "FILE NOT FOUND", "Dos 4.0 Application", "Copy F/quol.ttf: I/O Error 19", "", {"quol.ttf"}, Font::Unchanged},
    // A read-only file system is error 30, for the deletions too.
    {"ReadOnlyMount_copyRefused", Fault::ReadOnlyMount, noFiles,
     "I/O Error 30", "I/O Error 30", "Copy F/quol.ttf: I/O Error 30", "", {}, Font::Unchanged},
    // A full disk is error 28, and the partly written font is removed.
    {"FullDisk_noPartialFontLeft", Fault::FullDisk, noFiles,
     "FILE NOT FOUND", "FILE NOT FOUND", "Copy F/quol.ttf: I/O Error 28", "", {}, Font::Unchanged},
    // An old font that may be written but not deleted, on a full disk: the save fails before it
    // changes a byte of it.
    {"FullDiskFontNotDeletable_oldFontKeptWhole", Fault::FullDiskUnprivileged,
     [](const QString& folder, const QString&) {
         writeFile(folder + "/quol.ttf", QByteArray(40000, 'x'), kWritableByAll);
     },
     "FILE NOT FOUND", "Dos 4.0 Application", "Copy F/quol.ttf: I/O Error 28", "", {"quol.ttf"}, Font::Unchanged},
    // Killed mid-write: no broken font is left under a font's name (checked in between), and the
    // next install leaves nothing of the killed one behind.
    {"KilledMidWrite_nextInstallLeavesOnlyItsFont", Fault::KilledMidWrite, olderFont,
     "FILE NOT FOUND", "FILE NOT FOUND", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, Font::Payload},
    // A disk or file server that fails the sync, the close or the rename (EIO, 5): the save has
    // failed, and no font or part of one is left.
    {"FsyncFails_reportedAndNoFontLeft", Fault::FailingFsync, noFiles,
     "FILE NOT FOUND", "FILE NOT FOUND", "Copy F/quol.ttf: FILE ACCESS DENIED", "", {}, Font::Unchanged},
    {"CloseFails_reportedAndNoFontLeft", Fault::FailingClose, noFiles,
     "FILE NOT FOUND", "FILE NOT FOUND", "Copy F/quol.ttf: FILE ACCESS DENIED", "", {}, Font::Unchanged},
    {"RenameFails_reportedAndNoFontLeft", Fault::FailingRename, noFiles,
     "FILE NOT FOUND", "FILE NOT FOUND", "Copy F/quol.ttf: FILE ACCESS DENIED", "", {}, Font::Unchanged},
    // Overwritten in place, the font has all its bytes; but they may not be on disk, and the
    // report says so.
    {"FsyncFailsOverwritingInPlace_reported", Fault::FailingFsyncUnprivileged, fontWritableByAll,
     "FILE NOT FOUND", "Dos 4.0 Application", "Copy F/quol.ttf: FILE ACCESS DENIED", "", {"quol.ttf"}, Font::Payload},
    {"CloseFailsOverwritingInPlace_reported", Fault::FailingCloseUnprivileged, fontWritableByAll,
     "FILE NOT FOUND", "Dos 4.0 Application", "Copy F/quol.ttf: FILE ACCESS DENIED", "", {"quol.ttf"}, Font::Payload},
    // Once the font has its name the folder holds it whole, and the reports say so; the sync's
    // error shows in the step report after the write.
    {"FolderSyncFailsAfterRename_fontInPlaceAndReported", Fault::FailingFolderFsync, olderFont,
     "FILE NOT FOUND", "", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, Font::Payload, "FILE ACCESS DENIED"},
    // Where the folder cannot be opened search-only, the install goes by its path.
    {"SearchOnlyFolderOpenRefused_oldFontReplaced", Fault::SearchOnlyOpenRefused, olderFont,
     "FILE NOT FOUND", "", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, Font::Payload},
    // A folder that may be written but not listed takes the font as a plain save would.
    {"WriteOnlyFolder_oldFontReplaced", Fault::WriteOnlyFolder, olderFont,
     "FILE NOT FOUND", "", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, Font::Payload},
    // Hidden files of the font's name that are not ours stay byte for byte: the user's backup,
    // and a file named as rsync names its own (and our temporary files once were), even holding
    // the beginning of the font.
    {"UsersBackupAndRsyncLikeName_keptByteForByte", Fault::None,
     [](const QString& folder, const QString&) {
         writeFile(folder + "/quol.ttf", "an older font");
         writeFile(folder + "/.quol.ttf.backup", "the user's copy of an older font");
         writeFile(folder + "/.quol.ttf.D19WDU", payload().left(8192));
     },
     "FILE NOT FOUND", "", "Copied to F/quol.ttf", kReboot, {".quol.ttf.backup", ".quol.ttf.D19WDU", "quol.ttf"},
     Font::Payload},
    // rsync, copying a font into the folder when the install starts, keeps its in-progress file
    // and completes (exit 0), its copy then replacing ours.
    {"RsyncCopyingIntoTheFolder_completes", Fault::RsyncInProgress, olderFont,
     "FILE NOT FOUND", "", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, Font::Payload},
    // What a killed install of ours left is removed.
    {"OurLeftover_removed", Fault::None,
     [](const QString& folder, const QString&) { writeFile(folder + u'/' + kOurTemporary, payload().left(5000)); },
     "FILE NOT FOUND", "FILE NOT FOUND", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, Font::Payload},
    // Named as our temporary files once were, but someone else's, or holding other bytes, or a
    // named pipe (which must neither be opened nor hold up the install): each stays.
    {"OurNameOnOthersFiles_kept", Fault::None,
     [](const QString& folder, const QString&) {
         const QString prefix = folder + "/.quol.ttf.QuolFontInstall-";
         writeFile(prefix + "nobodys1", payload().left(5000));
         ASSERT_NO_FATAL_FAILURE(chownToNobody(prefix + "nobodys1"));
         writeFile(prefix + "otherBy1", "not the font");
         ASSERT_EQ(::mkfifo((prefix + "aPipe123").toUtf8().constData(), 0600), 0);
     },
     "FILE NOT FOUND", "FILE NOT FOUND", "Copied to F/quol.ttf", kReboot,
     {".quol.ttf.QuolFontInstall-aPipe123", ".quol.ttf.QuolFontInstall-nobodys1",
      ".quol.ttf.QuolFontInstall-otherBy1", "quol.ttf"},
     Font::Payload},
};

// A font folder in a fresh temporary folder that the user nobody can reach, and another folder
// beside it for files that are not the install's.
class InstallFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The unprivileged user must be able to reach the folder, or every step fails the same.
        ASSERT_TRUE(QFile::setPermissions(m_root.path(), kReadOnlyFolder | QFile::WriteOwner));
        m_folder = m_root.filePath("Fonts");
        m_outside = m_root.filePath("elsewhere");
        ASSERT_TRUE(QDir().mkpath(m_folder));
        ASSERT_TRUE(QDir().mkpath(m_outside));
        ASSERT_TRUE(QFile::setPermissions(m_outside, kReadOnlyFolder | QFile::WriteOwner));
    }
    void TearDown() override
    {
        if (m_mounted)
            faults::Unmount(m_folder);
    }

    // Making a fault: where it cannot be had here (no root, not Linux) these give why, and the test
    // skips. A fault that can be had but whose making fails is a failure of the test instead.

    // Makes the font folder a mount of its own, by makeMount.
    QString mountFolder(const std::function<QString()>& makeMount)
    {
        if (QString why = faults::MountUnavailableReason(); !why.isEmpty())
            return why;
        const QString error = makeMount();
        m_mounted = error.isEmpty();
        EXPECT_TRUE(m_mounted) << "making the mount failed: " << error.toStdString();
        return {};
    }

    // Makes the font folder a tmpfs of the given size.
    QString mountTinyDisk(qint64 bytes)
    {
        return mountFolder([&] { return faults::MountTinyTmpfs(m_folder, bytes); });
    }

    QTemporaryDir m_root;
    QString m_folder;
    QString m_outside;
    bool m_mounted = false;
};

class InstallFilesTest : public InstallFolderTest, public ::testing::WithParamInterface<InstallCase>
{
protected:
    // Makes the row's fault for real once the folder is filled, or says why it cannot be made here.
    QString makeFault(Fault fault)
    {
        if (const QString why = faults::CallFaultsUnavailableReason(); !why.isEmpty() && isCallFault(fault))
            return why;
        switch (fault) {
        case Fault::Unprivileged:
        case Fault::FullDiskUnprivileged:
        case Fault::FailingFsyncUnprivileged:
        case Fault::FailingCloseUnprivileged:
        case Fault::StickyFolder:
        case Fault::WriteOnlyFolder: {
            if (QString why = faults::UnprivilegedUnavailableReason(); !why.isEmpty())
                return why;
            if (fault == Fault::WriteOnlyFolder) {
                // The folder and what it holds are the user's; the user may not list it.
                for (const QString& name : entries(m_folder))
                    chownToNobody(m_folder + u'/' + name);
                chownToNobody(m_folder);
            }
            // Read-only for nobody; or open to all to add to, but only owners remove (sticky).
            const mode_t mode = fault == Fault::StickyFolder ? 01777 : fault == Fault::WriteOnlyFolder ? 0300 : 0555;
            EXPECT_EQ(::chmod(m_folder.toUtf8().constData(), mode), 0) << "chmod failed";
            return {};
        }
        case Fault::ReadOnlyMount:
            return mountFolder([this] { return faults::BindReadOnly(m_folder); });
        default:
            return {};
        }
    }

    InstallOutcome install(Fault fault)
    {
        const QString fontFolder = m_folder + u'/';
        switch (fault) {
        case Fault::Unprivileged:
        case Fault::StickyFolder:
        case Fault::FullDiskUnprivileged:
        case Fault::WriteOnlyFolder:
            return RunInstallAsNobody(fontFolder);
        case Fault::KilledMidWrite:
            installKilledMidWrite(fontFolder);
            return RunInstall(fontFolder);
        case Fault::FailingFsync:
            return installWithCallFault(fontFolder, "fsync");
        case Fault::FailingClose:
            return installWithCallFault(fontFolder, "close");
        case Fault::FailingRename:
            return installWithCallFault(fontFolder, "rename");
        case Fault::FailingFsyncUnprivileged:
            return installWithCallFault(fontFolder, "fsync", User::Nobody);
        case Fault::FailingCloseUnprivileged:
            return installWithCallFault(fontFolder, "close", User::Nobody);
        case Fault::FailingFolderFsync:
            return installWithCallFault(fontFolder, "folder-fsync");
        case Fault::SearchOnlyOpenRefused:
            return installWithCallFault(fontFolder, "folder-open");
        case Fault::RsyncInProgress:
            return installDuringRsync(fontFolder);
        default:
            return RunInstall(fontFolder);
        }
    }

    // Runs an install that the kernel kills (SIGXFSZ) once the font it writes passes the file-size
    // limit, and checks that no file with a font's name holds anything but the whole font.
    void installKilledMidWrite(const QString& fontFolder)
    {
        const auto limitFileSize = [] {
            const rlimit noCore = {0, 0};
            const rlimit limit = {100000, 100000};
            // Ignored, the signal would only make the write fail (EFBIG) instead of killing.
            return ::signal(SIGXFSZ, SIG_DFL) != SIG_ERR && ::setrlimit(RLIMIT_CORE, &noCore) == 0
                && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        };
        const faults::ChildResult child = faults::RunInChild(
            limitFileSize, [&] { return RunInstall(fontFolder).serialized(); });
        EXPECT_EQ(child.signal, SIGXFSZ) << child.error.toStdString();
        const QStringList fonts = QDir(m_folder).entryList({"*.ttf"}, QDir::AllEntries | QDir::System | QDir::Hidden);
        for (const QString& name : fonts)
            EXPECT_EQ(contents(m_folder + u'/' + name), payload()) << name.toStdString() << " is not the whole font";
    }

    // Runs the install while rsync copies the font (from elsewhere) into the folder, slowed so
    // that the install starts and ends while rsync's in-progress file is there.
    InstallOutcome installDuringRsync(const QString& fontFolder)
    {
        const QString rsync = QStandardPaths::findExecutable(QStringLiteral("rsync"));
        if (rsync.isEmpty()) {
            ADD_FAILURE() << "rsync is not installed (tools/install-deps installs it)";
            return {};
        }
        writeFile(m_outside + "/quol.ttf", payload());
        QProcess copy;
        copy.start(rsync, {QStringLiteral("--bwlimit=64"), m_outside + "/quol.ttf", fontFolder});
        EXPECT_TRUE(copy.waitForStarted()) << "rsync: " << copy.errorString().toStdString();
        const QRegularExpression rsyncTemporary(QStringLiteral("^\\.quol\\.ttf\\.[A-Za-z0-9]{6}$"));
        QString inProgress;
        const QDeadlineTimer deadline{std::chrono::seconds(faults::kChildBoundSeconds)};
        while (inProgress.isEmpty() && !deadline.hasExpired() && copy.state() != QProcess::NotRunning) {
            const QStringList found = entries(m_folder).filter(rsyncTemporary);
            if (found.isEmpty())
                QThread::msleep(2);
            else
                inProgress = found.first();
        }
        if (inProgress.isEmpty()) {
            ADD_FAILURE() << "rsync did not start copying: " << copy.readAllStandardError().toStdString();
            copy.kill();
            copy.waitForFinished();
            return {};
        }

        const InstallOutcome outcome = RunInstall(fontFolder);

        EXPECT_EQ(copy.state(), QProcess::Running) << "rsync was still copying when the install ended";
        EXPECT_TRUE(QFileInfo::exists(m_folder + u'/' + inProgress)) << "rsync's in-progress file is kept";
        if (waitForChild(copy)) {
            EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(copy.exitCode(), 0) << "rsync: " << copy.readAllStandardError().toStdString();
        }
        return outcome;
    }
};

TEST_P(InstallFilesTest, reportsEveryStepAndLeavesOnlyAWholeFont)
{
    const InstallCase& row = GetParam();
    if (isOnTinyDisk(row.fault)) {
        if (const QString why = mountTinyDisk(64 * 1024); !why.isEmpty())
            GTEST_SKIP() << "cannot make the fault: " << why.toStdString();
    }
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(row.prepare(m_folder, m_outside));
    const QString font = m_folder + "/quol.ttf";
    const QByteArray fontBefore = contents(font);
    const QByteArray otherFileBefore = contents(m_outside + "/precious");
    QMap<QString, QByteArray> before;
    for (const QString& name : entries(m_folder))
        before[name] = contents(m_folder + u'/' + name);
    if (const QString why = makeFault(row.fault); !why.isEmpty())
        GTEST_SKIP() << "cannot make the fault: " << why.toStdString();
    ASSERT_FALSE(HasFailure()) << "the fault could not be made";

    const InstallOutcome outcome = install(row.fault);

    const QString F = m_folder;
    QString expectedStatus = row.finalStatus;
    expectedStatus.replace("F/", F + u'/');
    EXPECT_EQ(outcome.status, expectedStatus);
    EXPECT_EQ(outcome.notice, row.notice);
    EXPECT_EQ(outcome.progress, 3.0) << "the bar ends full";
    EXPECT_TRUE(outcome.reports.contains("Delete " + F + "/quoln.ttf : " + row.quolnReport))
        << outcome.reports.join(u'\n').toStdString();
    EXPECT_TRUE(outcome.reports.contains("Delete " + F + "/quol.ttf : " + row.quolReport))
        << outcome.reports.join(u'\n').toStdString();
    if (row.notice == kReboot) {
        EXPECT_TRUE(outcome.reports.contains("Copy to " + F + "/quol.ttf: " + row.copyToError))
            << outcome.reports.join(u'\n').toStdString();
    }

    EXPECT_EQ(entries(m_folder), row.entriesAfter);
    for (const QString& name : row.entriesAfter) {
        if (name != u"quol.ttf") {
            EXPECT_EQ(contents(m_folder + u'/' + name), before.value(name, "<absent>")) << name.toStdString();
        }
    }
    if (row.fontAfter == Font::Payload) {
        EXPECT_EQ(contents(font), payload());
    } else {
        EXPECT_EQ(contents(font), fontBefore) << "a save that fails leaves the font as it was";
    }
    EXPECT_EQ(contents(m_outside + "/precious"), otherFileBefore) << "another file is never written";
}

INSTANTIATE_TEST_SUITE_P(Faults, InstallFilesTest, ::testing::ValuesIn(kInstallCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two installs at once on a disk with room for one font. The first is held just before its
// rename, its file written and synced; the second starts then and must wait for the first's lock:
// taking the file while the first renames it would empty the font under its name. Once the first
// is through, the second writes into a new file, not into the one the first renamed (the font
// now), and runs out of space. While the second writes, the first's font is whole; and whatever
// each reports is true of the folder afterwards: "Copied to" and the notice only with the whole
// font there, and nothing else left.
TEST_F(InstallFolderTest, twoAtOnceOnANearlyFullDisk_eachReportIsTrue)
{
    if (const QString why = mountTinyDisk(600 * 1024); !why.isEmpty())
        GTEST_SKIP() << "cannot make the fault: " << why.toStdString();
    ASSERT_FALSE(HasFailure());
    const QString F = m_folder + u'/';
    // Each install leaves a marker in m_outside at its steps (call_faults' HOLD), and waits at
    // its first write and its rename until the marker's ".go" is there too.
    const QStringList hold = {"HOLD=" + m_outside};
    const auto marker = [this](const QProcess& install, const QString& step) {
        return m_outside + u'/' + QString::number(install.processId()) + u'.' + step;
    };
    // The first of steps that the install has reached, once it has reached one; empty if none
    // within the bound.
    const auto reached = [&](const QProcess& install, const QStringList& steps) {
        const QDeadlineTimer deadline{std::chrono::seconds(faults::kChildBoundSeconds)};
        while (!deadline.hasExpired()) {
            for (const QString& step : steps) {
                if (QFileInfo::exists(marker(install, step)))
                    return step;
            }
            QThread::msleep(5);
        }
        return QString();
    };
    const auto letGo = [&](const QProcess& install, const QString& step) {
        writeFile(marker(install, step) + ".go", "");
    };
    QProcess first, second;
    startInstallChild(first, F, hold);
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_EQ(reached(first, {"write"}), "write");
    ASSERT_NO_FATAL_FAILURE(letGo(first, "write"));
    ASSERT_EQ(reached(first, {"rename"}), "rename") << "the first install is about to rename its file";
    startInstallChild(second, F, hold);
    ASSERT_TRUE(second.waitForStarted());
    EXPECT_EQ(reached(second, {"lock-busy", "write"}), "lock-busy") << "the second waits for the first's lock";
    ASSERT_NO_FATAL_FAILURE(letGo(first, "rename"));
    const InstallOutcome firstOutcome = outcomeOf(first);
    EXPECT_EQ(reached(second, {"write"}), "write");
    EXPECT_EQ(contents(F + "quol.ttf"), payload()) << "the first install's font, while the second writes";
    ASSERT_NO_FATAL_FAILURE(letGo(second, "write"));
    ASSERT_NO_FATAL_FAILURE(letGo(second, "rename"));
    const InstallOutcome outcomes[] = {firstOutcome, outcomeOf(second)};

    const QString copied = "Copied to " + F + "quol.ttf";
    int copies = 0;
    for (const InstallOutcome& outcome : outcomes) {
        const bool copiedHere = outcome.status == copied;
        if (!copiedHere) {
            EXPECT_EQ(outcome.status, "Copy " + F + "quol.ttf: I/O Error 28");
        }
        EXPECT_EQ(outcome.notice, copiedHere ? kReboot : QString());
        copies += copiedHere;
    }
    EXPECT_LT(copies, 2) << "the disk has room for one font only";
    EXPECT_EQ(entries(m_folder), copies ? QStringList{"quol.ttf"} : QStringList{});
    if (copies) {
        EXPECT_EQ(contents(F + "quol.ttf"), payload());
    }
}

// The steps report in order, each carrying the code its own step left: the first report shows
// whatever code was current before the install, every later one only its own. A deletion that
// works leaves the code as it was, so each row has one deletion work right after a report that
// carried a code: only the clearing after that report keeps its code out of the next one.
TEST(InstallFiles, reportsStepsInOrderWithTheirOwnCodes)
{
    const struct
    {
        const char* present; // the one earlier file in the folder
        const char* quolnError;
        const char* quolError;
    } rows[] = {
        {"quoln.ttf", "", "FILE NOT FOUND"},
        {"quol.ttf", "FILE NOT FOUND", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.present);
        QTemporaryDir root;
        const QString F = root.path() + u'/';
        ASSERT_NO_FATAL_FAILURE(writeFile(F + QLatin1String(row.present), "an older font"));
        InstallPage page;
        StatusHistory history(page.statusLine);
        errno = EACCES;
        install::install_files(page.controls(), F);

        EXPECT_EQ(history.texts(), (QStringList{
                                       "Remove " + F + "quoln.ttf : Dos 4.0 Application",
                                       "Delete " + F + "quoln.ttf : " + QLatin1String(row.quolnError),
                                       "Delete " + F + "quol.ttf : " + QLatin1String(row.quolError),
                                       "Copy to " + F + "quol.ttf: ",
                                       "Add " + F + "quol.ttf: ",
                                       "Copied to " + F + "quol.ttf",
                                   }));
        EXPECT_EQ(page.noticeLine.text(), kReboot);
    }
}

// The folder that a program outside /Users/ gets does not exist on an ordinary system.
TEST(InstallFiles, folderOutsideUsers_reportsFileNotFoundAndCreatesNothing)
{
    const QString F = QStringLiteral("/Users//Library/Fonts/");
    if (QFileInfo::exists(QStringLiteral("/Users")))
        GTEST_SKIP() << "this machine has a /Users folder, so the missing folder cannot be had";

    const InstallOutcome outcome = RunInstall(F);

    EXPECT_EQ(outcome.status, "Copy " + F + "quol.ttf: FILE NOT FOUND");
    EXPECT_EQ(outcome.notice, "");
    EXPECT_EQ(outcome.progress, 3.0);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/Users")));
}

// The font is created with 0666 less the file-creation mask, like any file the user saves.
TEST(InstallFiles, newFont_permissionsFollowTheUmask)
{
    const struct
    {
        mode_t umask;
        QFile::Permissions expected;
    } rows[] = {
        {022, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
        {077, QFile::ReadOwner | QFile::WriteOwner},
        {0, kWritableByAll},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.umask);
        QTemporaryDir root;
        const mode_t previous = ::umask(row.umask);
        RunInstall(root.path() + u'/');
        ::umask(previous);
        const QFile::Permissions user = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        EXPECT_EQ(QFileInfo(root.filePath("quol.ttf")).permissions() & ~user, row.expected);
    }
}

// A resource the program does not hold fails before anything is written or reported.
TEST(CopyResourceToFile, missingResource_throwsAndTouchesNothing)
{
    QTemporaryDir root;
    InstallPage page;
    const QString target = root.filePath("quol.ttf");
    try {
        install::copy_resource_to_file(page.controls(), 12345, target);
        FAIL() << "no failure";
    } catch (const platform::EResNotFound& e) {
        EXPECT_EQ(e.Message(), "Resource 12345 not found");
    }
    EXPECT_EQ(page.statusLine.text(), "----");
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Called with an error code already set, the copy reports its own outcome only.
TEST(CopyResourceToFile, earlierErrorCode_reportsOnlyItsOwn)
{
    QTemporaryDir root;
    InstallPage page;
    StatusHistory history(page.statusLine);
    const QString target = root.filePath("quol.ttf");
    errno = EACCES;
    EXPECT_TRUE(install::copy_resource_to_file(page.controls(), 999, target));
    EXPECT_EQ(history.texts(), (QStringList{"Copy to " + target + ": ", "Add " + target + ": ", "Copied to " + target}));
    EXPECT_EQ(page.noticeLine.text(), ".") << "the notice is the caller's";

    const QString nowhere = root.filePath("no/such/quol.ttf");
    errno = EACCES;
    EXPECT_FALSE(install::copy_resource_to_file(page.controls(), 999, nowhere));
    EXPECT_EQ(page.statusLine.text(), "Copy " + nowhere + ": FILE NOT FOUND");
}

} // namespace
