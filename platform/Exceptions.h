// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <exception>

namespace platform {

// A failure of a platform operation. It carries the name of its class, so that a report of a
// failure that nobody handled can say what kind it was, and a message for the user.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);

    const QString& Message() const { return m_message; }
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A data resource that the program image does not hold.
class EResNotFound : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EResNotFound"); }
};

// A stream refused an operation or failed to move its bytes.
class EStreamError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EStreamError"); }
};

// A file that could not be created or opened for writing.
class EFCreateError : public EStreamError
{
public:
    using EStreamError::EStreamError;
    QString ClassName() const override { return QStringLiteral("EFCreateError"); }
};

// A file whose bytes could not all be written and made durable.
class EWriteError : public EStreamError
{
public:
    using EStreamError::EStreamError;
    QString ClassName() const override { return QStringLiteral("EWriteError"); }
};

// No window system to show the windows on: the display cannot be reached.
class EDisplayError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EDisplayError"); }
};

// The class name and message of the failure being handled, for reports; works for failures of
// any type, not only ours.
struct FailureDescription
{
    QString className;
    QString message;
};
FailureDescription DescribeFailure(std::exception_ptr failure);

} // namespace platform
