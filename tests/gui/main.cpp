// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "TestApplication.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>

// The windows run in process on Qt's offscreen platform unless a display is asked for, with the
// application's steady clock held still (TestApplication).
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!getenv("XDG_RUNTIME_DIR")) {
        const QByteArray runtime = QDir::tempPath().toUtf8() + "/quol-gui-tests-runtime";
        QDir().mkpath(QString::fromUtf8(runtime));
        QFile::setPermissions(QString::fromUtf8(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtime.constData(), 0);
    }
    guitest::TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
