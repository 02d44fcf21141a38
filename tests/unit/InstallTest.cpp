// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The install on the real file system: the promise is that the status line tells what happened,
// the reboot notice shows only when the font is on disk, and no partial or foreign file is left
// where the font belongs.

#include "Faults.h"
#include "InstallFixture.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kReboot = QStringLiteral("May need to reboot to take effect");

QByteArray payload()
{
    QFile file(QStringLiteral(QUOL_PAYLOAD_PATH));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    if (permissions) {
        ASSERT_TRUE(file.setPermissions(permissions));
    }
}

enum class Fault {
    None,
    Unprivileged,  // the install runs as the user nobody; the folder belongs to root
    ReadOnlyMount, // the folder is a read-only mount
    FullDisk,      // the folder is a tmpfs too small for the font
};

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
    QStringList entriesAfter; // the folder's contents afterwards
    bool fontIsPayload;       // quol.ttf holds exactly the payload
};

void PrintTo(const InstallCase& row, std::ostream* out)
{
    *out << row.name;
}

const QFile::Permissions kReadOnlyFolder = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
const QFile::Permissions kWritableByAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
    | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;

const InstallCase kInstallCases[] = {
    // The first install: nothing to delete, the font written.
    {"FirstInstall_emptyFolder_fontWritten", Fault::None, [](const QString&, const QString&) {},
     "FILE NOT FOUND", "FILE NOT FOUND", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, true},
    // A reinstall deletes both earlier files; a deletion that works leaves no error text.
    {"Reinstall_bothFilesPresent_replaced", Fault::None,
     [](const QString& folder, const QString&) {
         writeFile(folder + "/quol.ttf", "an older font");
         writeFile(folder + "/quoln.ttf", "an even older font");
     },
     "", "", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, true},
    // A directory in the font's place can be neither deleted nor written; it stays as it was.
    {"FontIsDirectory_reportedAndKept", Fault::None,
     [](const QString& folder, const QString&) { QDir(folder).mkpath("quol.ttf/inside"); },
     "FILE NOT FOUND", "I/O Error 21", "Copy F/quol.ttf: I/O Error 21", "", {"quol.ttf"}, false},
    // Permission denied is error 13.
    {"FolderNotWritable_copyDenied", Fault::Unprivileged, [](const QString&, const QString&) {},
     "FILE NOT FOUND", "FILE NOT FOUND", "Copy F/quol.ttf: Dos 4.0 Application", "", {}, false},
    // An earlier font that may not be deleted but may be written is truncated and overwritten.
    {"FontNotDeletableButWritable_overwritten", Fault::Unprivileged,
     [](const QString& folder, const QString&) {
         writeFile(folder + "/quol.ttf", QByteArray(500000, 'x'), kWritableByAll);
     },
     "FILE NOT FOUND", "Dos 4.0 Application", "Copied to F/quol.ttf", kReboot, {"quol.ttf"}, true},
    // A link left in the font's place is never written through: its target stays as it was.
    {"FontIsLinkThatCannotBeRemoved_targetUntouched", Fault::Unprivileged,
     [](const QString& folder, const QString& outside) {
         writeFile(outside + "/precious", "not a font", kWritableByAll);
         QFile::link(outside + "/precious", folder + "/quol.ttf");
     },
     "FILE NOT FOUND", "Dos 4.0 Application", "Copy F/quol.ttf: I/O Error 40", "", {"quol.ttf"}, false},
    // A read-only file system is error 30, for the deletions too.
    {"ReadOnlyMount_copyRefused", Fault::ReadOnlyMount, [](const QString&, const QString&) {},
     "I/O Error 30", "I/O Error 30", "Copy F/quol.ttf: I/O Error 30", "", {}, false},
    // A full disk is error 28, and the partly written font is removed.
    {"FullDisk_noPartialFontLeft", Fault::FullDisk, [](const QString&, const QString&) {},
     "FILE NOT FOUND", "FILE NOT FOUND", "Copy F/quol.ttf: I/O Error 28", "", {}, false},
};

class InstallFilesTest : public ::testing::TestWithParam<InstallCase>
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

    // Makes the row's fault for real, or says why it cannot be made here.
    QString makeFault(Fault fault)
    {
        switch (fault) {
        case Fault::None:
            return {};
        case Fault::Unprivileged:
            if (QString why = faults::UnprivilegedUnavailableReason(); !why.isEmpty())
                return why;
            return QFile::setPermissions(m_folder, kReadOnlyFolder) ? QString()
                                                                    : QStringLiteral("chmod failed");
        case Fault::ReadOnlyMount:
        case Fault::FullDisk: {
            if (QString why = faults::MountUnavailableReason(); !why.isEmpty())
                return why;
            const QString error = fault == Fault::ReadOnlyMount
                ? faults::BindReadOnly(m_folder)
                : faults::MountTinyTmpfs(m_folder, 64 * 1024);
            m_mounted = error.isEmpty();
            return error;
        }
        }
        return QStringLiteral("unknown fault");
    }

    InstallOutcome install(Fault fault)
    {
        const QString fontFolder = m_folder + u'/';
        if (fault != Fault::Unprivileged)
            return RunInstall(fontFolder);
        const faults::ChildResult child = faults::RunAsUnprivileged(
            [&] { return RunInstall(fontFolder).serialized(); });
        EXPECT_TRUE(child.error.isEmpty()) << child.error.toStdString();
        return InstallOutcome::deserialized(child.answer);
    }

    QTemporaryDir m_root;
    QString m_folder;
    QString m_outside;
    bool m_mounted = false;
};

TEST_P(InstallFilesTest, reportsEveryStepAndLeavesOnlyAWholeFont)
{
    const InstallCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(row.prepare(m_folder, m_outside));
    const QByteArray linkTargetBefore = contents(m_outside + "/precious");
    if (const QString why = makeFault(row.fault); !why.isEmpty())
        GTEST_SKIP() << "cannot make the fault: " << why.toStdString();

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

    EXPECT_EQ(QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              row.entriesAfter);
    const QFileInfo font(m_folder + "/quol.ttf");
    if (row.fontIsPayload) {
        EXPECT_TRUE(font.isFile() && !font.isSymLink());
        EXPECT_EQ(contents(font.filePath()), payload());
    }
    EXPECT_EQ(contents(m_outside + "/precious"), linkTargetBefore) << "a link's target is never written";
}

INSTANTIATE_TEST_SUITE_P(Faults, InstallFilesTest, ::testing::ValuesIn(kInstallCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The steps report in order, each carrying the code its own step left: the first report shows
// whatever code was current before the install, every later one only its own.
TEST(InstallFiles, firstInstall_reportsStepsInOrderWithTheirOwnCodes)
{
    QTemporaryDir root;
    const QString F = root.path() + u'/';
    InstallPage page;
    StatusHistory history(page.statusLine);
    errno = EACCES;
    install::install_files(page.controls(), F);

    EXPECT_EQ(history.texts(), (QStringList{
                                   "Remove " + F + "quoln.ttf : Dos 4.0 Application",
                                   "Delete " + F + "quoln.ttf : FILE NOT FOUND",
                                   "Delete " + F + "quol.ttf : FILE NOT FOUND",
                                   "Copy to " + F + "quol.ttf: ",
                                   "Add " + F + "quol.ttf: ",
                                   "Copied to " + F + "quol.ttf",
                               }));
    EXPECT_EQ(page.noticeLine.text(), kReboot);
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

TEST(CopyResourceToFile, writtenFont_returnsTrueAndReportsCopied)
{
    QTemporaryDir root;
    InstallPage page;
    const QString target = root.filePath("quol.ttf");
    EXPECT_TRUE(install::copy_resource_to_file(page.controls(), 999, target));
    EXPECT_EQ(page.statusLine.text(), "Copied to " + target);
    EXPECT_EQ(page.noticeLine.text(), ".") << "the notice is the caller's";
    EXPECT_FALSE(install::copy_resource_to_file(page.controls(), 999, root.filePath("no/such/quol.ttf")));
    EXPECT_EQ(page.statusLine.text(), "Copy " + root.filePath("no/such/quol.ttf") + ": FILE NOT FOUND");
}

} // namespace
