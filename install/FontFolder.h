// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The user's font folder, "/Users/" + user name + "/Library/Fonts/", with the user name taken
// from the path by which the program was started: the folder name that follows a leading
// "/Users/" in it. The system is not asked for the user; the folder is not checked.
QString get_font_folder();

namespace install {

// The font folder for a program started by this path (raw argv[0], decoded as UTF-8). Outside a
// folder /Users/name/ the user name is empty, or "." for a program started as ./name. A name of
// ".." would lead out of /Users into the system's own font folder, so it counts as no name.
QString FontFolderFor(const QByteArray& programPath);

} // namespace install
