// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// The install in a program of its own (install_child), for tests that change what the program
// runs on: a library preloaded into it, a tracer that kills it or fails its calls.

#include "ChildEnvironment.h"
#include "Faults.h"
#include "InstallFixture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

enum class User { Root, Nobody };

// The child's arguments: the font folder, and --as-nobody to become the user nobody once started.
inline QStringList installChildArguments(const QString& fontFolder, User user)
{
    QStringList arguments = {fontFolder};
    if (user == User::Nobody)
        arguments.prepend(QStringLiteral("--as-nobody"));
    return arguments;
}

// Waits for a child that runs an install; a child that has not ended within the bound is killed.
// False when it did not end by itself.
inline bool waitForChild(QProcess& child)
{
    if (child.waitForFinished(faults::kChildBoundSeconds * 1000))
        return true;
    child.kill();
    child.waitForFinished();
    ADD_FAILURE() << "the install did not finish within " << faults::kChildBoundSeconds << " s";
    return false;
}

// Runs the whole install into fontFolder in a child process as the user nobody.
inline InstallOutcome RunInstallAsNobody(const QString& fontFolder)
{
    const faults::ChildResult child = faults::RunAsUnprivileged([&] { return RunInstall(fontFolder).serialized(); });
    EXPECT_TRUE(child.error.isEmpty()) << child.error.toStdString();
    return InstallOutcome::deserialized(child.answer);
}

// What the window of an install child showed, for a child that is expected to end normally.
inline InstallOutcome outcomeOf(QProcess& child)
{
    if (!waitForChild(child))
        return {};
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    return InstallOutcome::deserialized(child.readAllStandardOutput());
}
