// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "install/FontFolder.h"

#include "platform/System.h"

namespace install {

QString FontFolderFor(const QByteArray& programPath)
{
    static const QString usersPrefix = QStringLiteral("/Users/");
    const QString path = QString::fromUtf8(programPath);

    QString rest = path.left(path.lastIndexOf(u'/') + 1); // the folder part, with its last "/"
    if (rest.startsWith(usersPrefix))
        rest.remove(0, usersPrefix.size());
    const qsizetype slash = rest.indexOf(u'/');
    QString user = slash > 0 ? rest.left(slash) : QString();
    if (user == u"..")
        user.clear();

    return usersPrefix + user + QStringLiteral("/Library/Fonts/");
}

} // namespace install

QString get_font_folder()
{
    return install::FontFolderFor(platform::ProgramPath());
}
