// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// What a font folder holds, read without ever opening a named pipe or following a link, and files
// put there for a test.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

#ifdef QUOL_PAYLOAD_PATH
// The font payload, as the program carries it.
inline QByteArray payload()
{
    QFile file(QStringLiteral(QUOL_PAYLOAD_PATH));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
#endif

// The bytes of a regular file; for anything else a description of what is there.
inline QByteArray contents(const QString& path)
{
    struct stat status;
    if (::lstat(path.toUtf8().constData(), &status) != 0)
        return "<absent>";
    if (!S_ISREG(status.st_mode))
        return "<not a regular file, mode " + QByteArray::number(status.st_mode, 8) + '>';
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Everything in a folder, hidden files included, by name.
inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
}

inline void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    if (permissions) {
        ASSERT_TRUE(file.setPermissions(permissions));
    }
}
