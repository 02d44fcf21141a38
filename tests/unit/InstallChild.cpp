// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The install in a program of its own, for tests that change what the program runs on (a library
// preloaded into it): runs install_files into the font folder given as the last argument and
// writes what the window shows, serialized, to standard output. With --as-nobody it first becomes
// the user nobody, once it has been started (as root, from a folder nobody may not reach). With
// ECHO_STATUS set it also writes each status text to standard error as it is set, so that a trace
// shows when each report appeared among the install's calls.
//
// With --save-to PATH it instead saves the font payload's stream as PATH (SaveToFile), the last
// error code set to EACCES before, and writes "saved" or the failure's class and message, then
// the last error code.

#include "Faults.h"
#include "InstallFixture.h"
#include "platform/Exceptions.h"
#include "platform/ResourceStream.h"
#include "platform/System.h"

#include <QApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int saveTo(const char* path)
{
    QString result = QStringLiteral("saved");
    platform::SetLastError(EACCES);
    try {
        platform::TResourceStream::CreateFromID(999).SaveToFile(QString::fromUtf8(path));
    } catch (const platform::Exception& failure) {
        result = failure.ClassName() + u' ' + failure.Message();
    }
    const QByteArray line = (result + u' ' + QString::number(platform::GetLastError()) + u'\n').toUtf8();
    return std::fwrite(line.constData(), 1, size_t(line.size()), stdout) == size_t(line.size()) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArrayView(argv[1]) == "--save-to") {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("QuolFontInstall"));
        return saveTo(argv[2]);
    }
    const bool asNobody = argc == 3 && QByteArrayView(argv[1]) == "--as-nobody";
    if (argc != 2 && !asNobody)
        return 2;
    if (asNobody && !faults::DropToNobody())
        return 3;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Under the program's name, which the save's files beside the font carry.
    QApplication::setApplicationName(QStringLiteral("QuolFontInstall"));
    std::function<void(const QString&)> echo;
    if (qEnvironmentVariableIsSet("ECHO_STATUS")) {
        echo = [](const QString& text) {
            const QByteArray line = text.toUtf8() + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        };
    }
    const QByteArray outcome = RunInstall(QString::fromUtf8(argv[argc - 1]), echo).serialized();
    QFile out;
    return out.open(stdout, QIODevice::WriteOnly) && out.write(outcome) == outcome.size() && out.flush() ? 0 : 1;
}
