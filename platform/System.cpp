// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/System.h"

#include <cerrno>

namespace platform {

namespace {
QByteArray& programPath()
{
    static QByteArray path;
    return path;
}
} // namespace

int GetLastError()
{
    return errno;
}

void SetLastError(int code)
{
    errno = code;
}

QByteArray ProgramPath()
{
    return programPath();
}

void KeepProgramPath(const char* argv0)
{
    programPath() = argv0 ? QByteArray(argv0) : QByteArray();
}

} // namespace platform
