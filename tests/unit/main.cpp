// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "Faults.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery during the build) needs no application; without one
    // it stays quiet where the session has no runtime folder.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Mounts made by the fault tests stay inside this process; this needs one thread, so it
    // comes before Qt starts any.
    faults::EnterPrivateMountNamespace();
    // The install reports on real labels and a real progress bar, which are never shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // The save names the files it makes beside the font after the application: the install runs
    // here under the program's name, as it does in the program.
    QApplication::setApplicationName(QStringLiteral("QuolFontInstall"));
    return RUN_ALL_TESTS();
}
