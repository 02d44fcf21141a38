// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

namespace platform {

// The calling thread's last operating-system error number (errno), untranslated.
int GetLastError();
void SetLastError(int code);

// The program's own path exactly as the process received it (argv[0]), as raw bytes: not made
// absolute, links not resolved. Kept by Application at start-up; empty before that.
QByteArray ProgramPath();
void KeepProgramPath(const char* argv0);

} // namespace platform
