// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace platform {

// A read-only stream over one data resource (raw data, RCDATA) of the program image.
//
// The stream is a view of the bytes inside the image: opening copies nothing and the stream owns
// nothing but its position. A resource is found by number or by name; names are compared
// without regard to the case of the letters A to Z. A resource the image does not hold fails the
// open with EResNotFound, "Resource <number or name as given> not found".
//
// Resources travel as uncompressed Qt resources: number N at ":/RCDATA/#N", name NAME at
// ":/RCDATA/NAME" with NAME in upper case.
class TResourceStream
{
public:
    // Opens the resource with this name. Throws EResNotFound.
    explicit TResourceStream(const QString& name);
    // Opens the resource with this number. Throws EResNotFound.
    static TResourceStream CreateFromID(int32_t number);

    qint64 Size() const { return m_data.size(); }
    qint64 Position() const { return m_position; }
    QByteArrayView Data() const { return m_data; }

    // Copies up to count bytes from the current position and advances; returns the number copied.
    qint64 Read(void* buffer, qint64 count);
    // Resources are part of the program image: always throws EStreamError.
    [[noreturn]] qint64 Write(const void* buffer, qint64 count);

    // Saves the whole resource as the file at path (UTF-8 on disk), creating it with permission
    // bits 0666 less the file-creation mask or replacing the file there. save/SaveFile.h says
    // how: no partly written file is ever left under path, and no other file is written. The
    // files it makes beside path on the way are named after the application
    // (QCoreApplication::applicationName, the program's own name unless it sets another).
    //
    // On success the file holds the bytes, synced, and the last error code is as it was, unless
    // the folder could not be synced after the file took its name: the code is then that sync's.
    // On failure it throws EFCreateError (could not create or replace the file) or EWriteError
    // (write, sync or close failed) with the last error code left at the number of the failure.
    void SaveToFile(const QString& path) const;

private:
    TResourceStream(QByteArrayView data) : m_data(data) {}
    static QByteArrayView lookUp(const QString& resourcePath, const QString& identifier);

    QByteArrayView m_data;
    qint64 m_position = 0;
};

} // namespace platform
