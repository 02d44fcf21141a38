// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The install in a program of its own, for tests that change what the program runs on (a library
// preloaded into it): runs install_files into the font folder given as the only argument and
// writes what the window shows, serialized, to standard output.

#include "InstallFixture.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const QByteArray outcome = RunInstall(QString::fromUtf8(argv[1])).serialized();
    QFile out;
    return out.open(stdout, QIODevice::WriteOnly) && out.write(outcome) == outcome.size() && out.flush() ? 0 : 1;
}
