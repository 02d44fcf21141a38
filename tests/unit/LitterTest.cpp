// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// What killed installs leave in the kinds of folder that users have: twenty installs killed at
// calls chosen at random, then one that runs through. At no time does the folder hold more than
// one file of ours besides quol.ttf, the others' files never change, and once an install has run
// through none of ours is left, but where the folder keeps every name (append-only). On a file
// system without locks nothing of ours can be proven unused, so nothing is removed: each killed
// install leaves at most one file, and the one through adds none.

#include "Trace.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>

#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Kind {
    Writable,   // the user's own folder
    WriteOnly,  // the user's, which they may write and enter but not list (0300, a drop box)
    Sticky,     // root's, which everyone may add to, only owners remove from (1777)
    AppendOnly, // the user's, which keeps every name it has (chattr +a): nothing can be removed;
                // it holds a font already, since none can be created there
    Umask0477,  // the user's, the user's files made so that the owner may not read them
    Umask0222,  // the user's, the user's files made so that the owner may not write them
    NoLocks,    // the user's, on a file system without locks (flock refused, ENOLCK)
};

struct LitterCase
{
    const char* name;
    Kind kind;
    User user;
    int oursAfterRunThrough; // files of ours besides quol.ttf once an install has run through; for
                             // NoLocks, as many as the killed ones left
};

void PrintTo(const LitterCase& row, std::ostream* out)
{
    *out << row.name;
}

const LitterCase kLitterCases[] = {
    {"writableFolder", Kind::Writable, User::Root, 0},
    {"writeOnlyFolder", Kind::WriteOnly, User::Nobody, 0},
    {"stickyFolder", Kind::Sticky, User::Nobody, 0},
    {"appendOnlyFolder", Kind::AppendOnly, User::Root, 1},
    {"umask0477", Kind::Umask0477, User::Nobody, 0},
    {"umask0222", Kind::Umask0222, User::Nobody, 0},
    {"noLocks", Kind::NoLocks, User::Root, -1},
};

constexpr int kKills = 20;

class LitterTest : public TracedFolderTest, public ::testing::WithParamInterface<LitterCase>
{
protected:
    void TearDown() override
    {
        if (m_appendOnly)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-a"), m_folder});
        TracedFolderTest::TearDown();
    }

    // Makes the folder the row's kind, holding the others' files; or says why it cannot be here.
    QString makeFolder(const LitterCase& row)
    {
        if (row.user == User::Nobody) {
            if (const QString why = faults::UnprivilegedUnavailableReason(); !why.isEmpty())
                return why;
        }
        Files files = othersFiles();
        if (row.kind == Kind::AppendOnly)
            files.insert(QStringLiteral("quol.ttf"), kOldFont);
        fill(Path::Rename, files);
        const QByteArray folder = m_folder.toUtf8();
        if (row.user == User::Nobody && row.kind != Kind::Sticky) {
            EXPECT_EQ(::chown(folder.constData(), faults::NobodyUid(), faults::NobodyGid()), 0);
        }
        const mode_t mode = row.kind == Kind::WriteOnly ? 0300 : row.kind == Kind::Sticky ? 01777 : 0755;
        EXPECT_EQ(::chmod(folder.constData(), mode), 0);
        if (row.kind == Kind::AppendOnly) {
            QProcess chattr;
            chattr.start(QStringLiteral("chattr"), {QStringLiteral("+a"), m_folder});
            if (!chattr.waitForFinished() || chattr.exitStatus() != QProcess::NormalExit || chattr.exitCode() != 0)
                return "no append-only folders here: " + chattr.readAllStandardError();
            m_appendOnly = true;
        }
        return {};
    }

    TracedRun install(const LitterCase& row, const QStringList& options)
    {
        std::function<void()> setUmask;
        if (row.kind == Kind::Umask0477)
            setUmask = [] { ::umask(0477); };
        if (row.kind == Kind::Umask0222)
            setUmask = [] { ::umask(0222); };
        QStringList settings;
        if (row.kind == Kind::NoLocks)
            settings = {"LD_PRELOAD=" CALL_FAULTS_PATH, "CALL_FAULT=no-locks-enolck"};
        return runTraced(row.user, options, settings, setUmask);
    }

    // The files of ours besides quol.ttf; and every other file as it was.
    int oursLeft()
    {
        int ours = 0;
        const Files others = othersFiles();
        for (const QString& name : entries(m_folder)) {
            if (name.startsWith(QStringLiteral(".quol.ttf.QuolFontInstall")))
                ++ours;
            else
                EXPECT_TRUE(name == u"quol.ttf" || others.contains(name)) << "a file of no one: " << name.toStdString();
        }
        for (auto other = others.begin(); other != others.end(); ++other)
            EXPECT_EQ(contents(m_folder + u'/' + other.key()), other.value()) << other.key().toStdString() << " has changed";
        return ours;
    }

    bool m_appendOnly = false;
};

TEST_P(LitterTest, killedInstallsThenOneThrough_atMostOneFileOfOursAndNoneOnceThrough)
{
    const LitterCase& row = GetParam();
    if (const QString why = makeFolder(row); !why.isEmpty())
        GTEST_SKIP() << "cannot make the folder: " << why.toStdString();
    ASSERT_FALSE(HasFailure());
    const TracedRun traced = install(row, {"-e", "trace=all"});
    ASSERT_TRUE(traced.endedNormally) << "the untampered install";
    QList<Call> calls = installCalls(traced.log);
    calls.removeIf([](const Call& call) { return kMemoryCalls.contains(call.name); });
    ASSERT_FALSE(calls.isEmpty()) << "no call of the install was found in the trace";

    // The same calls every run, so that a failure can be had again.
    QRandomGenerator random(19);
    int mostOurs = 0;
    int ours = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const Call& call = calls[random.bounded(int(calls.size()))];
        SCOPED_TRACE("killed at " + call.name.toStdString() + " #" + std::to_string(call.ordinal));
        install(row, {"-e", "trace=" + call.name, "-e", QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(call.name).arg(call.ordinal)});
        const int before = ours;
        ours = oursLeft();
        if (row.kind == Kind::NoLocks) {
            EXPECT_LE(ours, before + 1) << "files of ours besides quol.ttf: at most one more a killed install";
        } else {
            EXPECT_LE(ours, 1) << "files of ours besides quol.ttf";
        }
        mostOurs = std::max(mostOurs, ours);
    }
    const int beforeThrough = ours;
    const TracedRun through = install(row, {"-e", "trace=none"});
    EXPECT_EQ(through.outcome.status, "Copied to " + fontFolder() + "quol.ttf") << "the install that runs through";
    ours = oursLeft();
    EXPECT_EQ(ours, row.kind == Kind::NoLocks ? beforeThrough : row.oursAfterRunThrough)
        << "files of ours besides quol.ttf once an install has run through";
    EXPECT_EQ(contents(m_folder + "/quol.ttf"), payload());
    std::cout << "[ litter   ] " << row.name << ": " << kKills << " installs killed at random calls of " << calls.size()
              << ", then one through: at most " << mostOurs << " of ours besides quol.ttf at a time, " << ours << " at the end\n";
}

INSTANTIATE_TEST_SUITE_P(Folders, LitterTest, ::testing::ValuesIn(kLitterCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
