// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The install killed at each of its system calls in turn, and with each of them made to fail in
// turn, by strace's fault injection, on both ways the font is saved: a new file renamed into a
// folder the user may write, and the font overwritten in place in a folder the user may not
// write. After each: quol.ttf is absent, the old font whole or the new font whole; no file of
// anyone else's has changed; "Copied to" and the notice show only with the new font whole; and
// the next install leaves nothing but its font beside the others' files. A call that a signal
// interrupted (EINTR) is made again: but for close, which may not be repeated, the install then
// runs through.

#include "ChildInstall.h"
#include "Faults.h"
#include "FolderFiles.h"
#include "InstallFixture.h"
#include "Trace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kReboot = QStringLiteral("May need to reboot to take effect");

// Our temporary files' names, one for each user.
const QRegularExpression kOurTemporary(QStringLiteral("^\\.quol\\.ttf\\.QuolFontInstall-[0-9]+(\\.[0-9]+)?$"));

// What identifies a call across runs: its name and the arguments known on entry, without
// addresses or results.
QString signature(const QString& line)
{
    qsizetype end = line.size();
    for (const QString& stop : {QStringLiteral(" = "), QStringLiteral(" <unfinished"), QStringLiteral("{"),
                                QStringLiteral("0x")}) {
        const qsizetype at = line.indexOf(stop);
        if (at >= 0)
            end = std::min(end, at);
    }
    while (end > 0 && QStringView(u" ,)").contains(line[end - 1]))
        --end;
    return line.left(end);
}

class CallSweep : public TracedFolderTest
{
protected:
    // The folder before the install, and so with what a killed install of ours left.
    static Files withLeftover()
    {
        Files files = folderBeforeInstall();
        files.insert(QStringLiteral(".quol.ttf.QuolFontInstall-%1").arg(::geteuid()), payload().left(5000));
        return files;
    }

    // The call of a tampered run's log that strace tampered with, or empty.
    static QString tamperedCall(const QStringList& log, const Call& call)
    {
        for (const Call& made : processCalls(log)) {
            if (made.name == call.name && made.ordinal == call.ordinal)
                return made.line;
        }
        return {};
    }

    // Everything the sweep asks of the folder after one tampered run, and of the install after it.
    void checkAfter(Path path, const TracedRun& run)
    {
        const QString F = fontFolder();
        const QByteArray font = contents(F + "quol.ttf");
        EXPECT_TRUE(font == "<absent>" || font == kOldFont || font == payload())
            << "quol.ttf is neither absent nor a whole font (" << font.size() << " bytes)";
        if (run.outcome.status == "Copied to " + F + "quol.ttf" || run.outcome.notice == kReboot) {
            EXPECT_EQ(font, payload()) << "the copy was reported, the font is not there whole";
        }
        for (const QString& name : entries(m_folder)) {
            EXPECT_TRUE(name == u"quol.ttf" || othersFiles().contains(name) || kOurTemporary.match(name).hasMatch())
                << "a file that is not ours: " << name.toStdString();
        }
        const Files others = othersFiles();
        for (auto other = others.begin(); other != others.end(); ++other)
            EXPECT_EQ(contents(F + other.key()), other.value()) << other.key().toStdString() << " has changed";

        const InstallOutcome next = runNextInstall(path);
        EXPECT_EQ(next.status, "Copied to " + F + "quol.ttf") << "the next install";
        EXPECT_EQ(next.notice, kReboot) << "the next install";
        QStringList expected = othersFiles().keys() + QStringList{"quol.ttf"};
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(entries(m_folder), expected) << "after the next install";
        EXPECT_EQ(contents(F + "quol.ttf"), payload()) << "after the next install";
    }

    struct Swept
    {
        int calls = 0; // the install's calls tampered with
        int runs = 0;  // tampered runs checked, four a call
    };

    Swept sweep(Path path, const Files& before = folderBeforeInstall())
    {
        Swept swept;
        if (HasFatalFailure())
            return swept;
        fill(path, before);
        const TracedRun traced = runTraced(path, {"-e", "trace=all"});
        EXPECT_TRUE(traced.endedNormally) << "the untampered install";
        EXPECT_EQ(traced.outcome.status, "Copied to " + fontFolder() + "quol.ttf") << "the untampered install";
        const QList<Call> calls = installCalls(traced.log);
        EXPECT_FALSE(calls.isEmpty()) << "no call of the install was found in the trace";

        const QStringList tamperings = {"signal=SIGKILL", "error=EIO", "error=ENOSPC", "error=EINTR"};
        for (const Call& call : calls) {
            if (kMemoryCalls.contains(call.name))
                continue;
            ++swept.calls;
            for (const QString& tampering : tamperings) {
                const std::string what = call.name.toStdString() + " #" + std::to_string(call.ordinal) + " "
                    + tampering.toStdString() + ": " + call.line.left(160).toStdString();
                SCOPED_TRACE(what);
                fill(path, before);
                if (HasFatalFailure())
                    return swept;
                const TracedRun run = runTraced(path, {"-e", "trace=" + call.name, "-e",
                                                 QStringLiteral("inject=%1:%2:when=%3").arg(call.name, tampering).arg(call.ordinal)});
                // The tampered call is the one the untampered run made at this point.
                const QString tampered = tamperedCall(run.log, call);
                EXPECT_EQ(signature(tampered), signature(call.line));
                if (tampering.startsWith(u"error")) {
                    EXPECT_TRUE(tampered.contains(QStringLiteral("(INJECTED)"))) << tampered.toStdString();
                } else {
                    EXPECT_TRUE(std::any_of(run.log.begin(), run.log.end(), [](const QString& line) {
                        return line.endsWith(QStringLiteral("+++ killed by SIGKILL +++"));
                    })) << "the install was not killed";
                }
                if (tampering == u"error=EINTR" && call.name != u"close") {
                    EXPECT_EQ(run.outcome.status, "Copied to " + fontFolder() + "quol.ttf") << "the interrupted call made again";
                }
                checkAfter(path, run);
                ++swept.runs;
            }
        }
        return swept;
    }

};

TEST_F(CallSweep, killedOrFailedAtEachCall_onlyWholeFontsAndTrueReports)
{
    const Swept renamed = sweep(Path::Rename);
    const Swept overLeftover = sweep(Path::Rename, withLeftover());
    Swept inPlace;
    if (const QString why = faults::UnprivilegedUnavailableReason(); why.isEmpty())
        inPlace = sweep(Path::InPlace);
    else
        std::cout << "[ sweep    ] overwriting in place not swept: " << why.toStdString() << '\n';
    const int calls = renamed.calls + overLeftover.calls + inPlace.calls;
    std::cout << "[ sweep    ] " << calls << " calls of the install (" << renamed.calls << " saving through a new file, "
              << overLeftover.calls << " so where an earlier install left its file, " << inPlace.calls
              << " overwriting in place), each killed and failed with EIO, ENOSPC and EINTR: "
              << renamed.runs + overLeftover.runs + inPlace.runs << " runs\n";
    RecordProperty("calls", calls);
    EXPECT_GT(calls, 0);
}

} // namespace
