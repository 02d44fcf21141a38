// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/ResourceStream.h"

#include "platform/Exceptions.h"
#include "platform/System.h"
#include "save/SaveFile.h"

#include <QCoreApplication>
#include <QResource>

#include <algorithm>
#include <cstring>
#include <span>

namespace platform {

namespace {

// Only A to Z fold; other letters are compared as they are.
QString foldAsciiCase(const QString& name)
{
    QString folded = name;
    for (QChar& c : folded) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return folded;
}

// A name is a single path element, so that it reaches nothing but named resources: no other
// folder of the image, and no number ("#999" is how numbers are stored).
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'#') && name != u"."
        && name != u"..";
}

} // namespace

QByteArrayView TResourceStream::lookUp(const QString& resourcePath, const QString& identifier)
{
    const QResource resource(resourcePath);
    // A compressed entry would have to be unpacked into a copy; ours are stored plain.
    if (!resource.isValid() || !resource.data()
        || resource.compressionAlgorithm() != QResource::NoCompression) {
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(identifier));
    }
    return QByteArrayView(resource.data(), resource.size());
}

TResourceStream::TResourceStream(const QString& name)
    : m_data(lookUp(isPlainName(name) ? QStringLiteral(":/RCDATA/") + foldAsciiCase(name) : QString(),
                    name))
{
}

TResourceStream TResourceStream::CreateFromID(int32_t number)
{
    const QString decimal = QString::number(number);
    return TResourceStream(lookUp(QStringLiteral(":/RCDATA/#") + decimal, decimal));
}

qint64 TResourceStream::Read(void* buffer, qint64 count)
{
    const qint64 n = std::clamp<qint64>(Size() - m_position, 0, std::max<qint64>(count, 0));
    std::memcpy(buffer, m_data.data() + m_position, size_t(n));
    m_position += n;
    return n;
}

qint64 TResourceStream::Write(const void*, qint64)
{
    throw EStreamError(QStringLiteral("Stream write error: a resource is read-only"));
}

namespace {

// Throws a failure whose last error code is the one given, whatever building its message did to
// errno, so that the caller reports the failure itself.
template <class Failure>
[[noreturn]] void fail(const QString& message, int code)
{
    Failure failure(message);
    SetLastError(code);
    throw failure;
}

} // namespace

void TResourceStream::SaveToFile(const QString& path) const
{
    const int codeBefore = GetLastError();
    // The files the save makes beside the target are named after the application.
    const save::Outcome outcome = save::SaveFile(path.toUtf8().toStdString(),
                                                 std::as_bytes(std::span(m_data.data(), size_t(m_data.size()))),
                                                 QCoreApplication::applicationName().toStdString());
    if (!outcome.failure) {
        SetLastError(outcome.folderSyncError != 0 ? outcome.folderSyncError : codeBefore);
        return;
    }
    const int code = outcome.failure->code;
    switch (outcome.failure->step) {
    case save::Failure::Create:
        fail<EFCreateError>(QStringLiteral("Cannot create file \"%1\"").arg(path), code);
    case save::Failure::Write:
        fail<EWriteError>(QStringLiteral("Error writing file \"%1\"").arg(path), code);
    case save::Failure::Close:
        fail<EWriteError>(QStringLiteral("Error closing file \"%1\"").arg(path), code);
    }
}

} // namespace platform
