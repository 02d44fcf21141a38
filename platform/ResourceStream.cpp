// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/ResourceStream.h"

#include "platform/Exceptions.h"
#include "platform/System.h"

#include <QResource>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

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

// Leaves errno at code after the clean-up calls, so the caller reports the failure itself.
[[noreturn]] void failSave(int fd, const QByteArray& path, const QString& shownPath, int code)
{
    ::close(fd);
    ::unlink(path.constData());
    EWriteError failure(QStringLiteral("Error writing file \"%1\"").arg(shownPath));
    SetLastError(code);
    throw failure;
}

} // namespace

void TResourceStream::SaveToFile(const QString& path) const
{
    const QByteArray encoded = path.toUtf8();
    const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          0666);
    if (fd < 0) {
        const int code = GetLastError();
        EFCreateError failure(QStringLiteral("Cannot create file \"%1\"").arg(path));
        SetLastError(code);
        throw failure;
    }

    const char* next = m_data.data();
    qint64 left = m_data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        // A write that moves nothing would loop for ever; it fails the save like an error.
        if (written <= 0)
            failSave(fd, encoded, path, GetLastError());
        next += written;
        left -= written;
    }
    if (::fsync(fd) != 0)
        failSave(fd, encoded, path, GetLastError());
    if (::close(fd) != 0) {
        // The descriptor is gone either way; only the clean-up remains.
        const int code = GetLastError();
        ::unlink(encoded.constData());
        EWriteError failure(QStringLiteral("Error closing file \"%1\"").arg(path));
        SetLastError(code);
        throw failure;
    }
}

} // namespace platform
